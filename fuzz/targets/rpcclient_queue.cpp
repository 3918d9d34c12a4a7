// What rpcclient printed for a print server's printer list and queue, which
// the server controls: the first byte picks the share asked for, the rest is
// the output.
#include <cstdint>
#include <string>
#include <string_view>

#include "backend.h"
#include "fuzz_check.h"

namespace smb = platform::smb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kShares[] = {"PR_LPT1", "PR_LPT2", "PR_COM1", "1secret"};
  const std::string_view share = kShares[data[0] % 4];
  const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
  smb::PrinterState st;
  const int32_t rc = smb::parse_rpcclient_queue(share, output, &st);
  FUZZ_CHECK(rc == smb::kSuccess || rc == smb::kBadNetName || rc == smb::kNotSupported);
  FUZZ_CHECK((st.status & ~uint32_t{smb::PRINTER_STATUS_PAUSED}) == 0);
  FUZZ_CHECK(st.jobs.size() <= 4096);
  for (const auto& j : st.jobs) {
    FUZZ_CHECK(!j.user.empty() && j.user.size() < size && j.document.size() < size);
    FUZZ_CHECK(j.user.find('\n') == std::string::npos && j.document.find('\n') == std::string::npos);
  }
  if (rc != smb::kSuccess) FUZZ_CHECK(st.status == 0);
  return 0;
}
