// What an FTP server says to the add printer wizard's port probe: its
// replies, cut into pieces where the first byte says, and its port listing.
// A complete reply has a three-digit code and a text that ends its last
// line; nothing grows past the reader's bound; the listing is searched only
// in its first 256 bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp_reply.h"
#include "fuzz_check.h"
#include "platform/suite_values.h"
#include "probes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  jastel::FtpReplyReader reader;
  size_t complete = 0;
  for (size_t at = 0; at < text.size() && reader.state() != jastel::FtpReplyReader::State::Malformed;
       at += piece) {
    reader.feed(text.substr(at, piece));
    while (reader.state() == jastel::FtpReplyReader::State::Complete) {
      FUZZ_CHECK(reader.code() >= 0 && reader.code() <= 999);
      FUZZ_CHECK(reader.text().size() >= 6 && reader.text().size() <= jastel::FtpReplyReader::kMaxReplyBytes);
      FUZZ_CHECK(reader.text().ends_with("\r\n"));
      FUZZ_CHECK(text.find(reader.text()) != std::string_view::npos);
      ++complete;
      FUZZ_CHECK(complete <= text.size() / 6);
      reader.next();
    }
  }
  const jastel::PortFlags all = jastel::ports_in_listing(text);
  const jastel::PortFlags head = jastel::ports_in_listing(text.substr(0, std::min<size_t>(text.size(), 256)));
  FUZZ_CHECK(all.lpt1 == head.lpt1 && all.lpt2 == head.lpt2 && all.com1 == head.com1);
  if (const auto g = jastel::ports_in_greeting(text, platform::kFtpProductName)) {
    FUZZ_CHECK(text.find(platform::kFtpProductName) != std::string_view::npos);
    FUZZ_CHECK(g->lpt2 == g->com1);
  }
  return 0;
}
