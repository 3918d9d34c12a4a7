// The stand-in NetWare client's world fixture, as a test, a demo or the
// helper program's environment hands it over (`nwworld::load_fixture_text`),
// and a client that scans what it was given.
//
// A refused fixture names why and leaves the world empty; a loaded one loads
// again to the same world, and scanning every connection's bindery answers
// each object once, names within their 48 bytes, and then stops.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "platform/nwclient.h"
#include "platform/nwworld.h"

namespace {

// Bindery objects the scan of every connection answers, as server and name.
size_t scan_bindery() {
  size_t objects = 0;
  uint32_t refs = 0;
  NWCONN_REF ref = 0;
  for (int n = 0; n < 1000 && NWCCScanConnRefs(&refs, &ref) == 0; ++n) {
    NWCONN_HANDLE conn = 0;
    if (NWCCOpenConnByRef(ref, 0, 0, &conn) != 0) continue;
    uint32_t id = 0xFFFFFFFF;
    std::set<uint32_t> seen;
    for (;;) {
      char name[48 + 16];
      std::memset(name, 0x5A, sizeof name);
      uint16_t type = 0;
      uint8_t has_properties = 0, flags = 0, security = 0;
      if (NWScanObject(conn, "*", 0xFFFF, &id, name, &type, &has_properties, &flags, &security) != 0) break;
      FUZZ_CHECK(std::memchr(name, 0, 48) != nullptr);
      for (size_t i = 48; i < sizeof name; ++i) FUZZ_CHECK(name[i] == 0x5A);
      FUZZ_CHECK(seen.insert(id).second);
      ++objects;
    }
    NWCCCloseConn(conn);
  }
  return objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string empty_world = [] {
    FUZZ_CHECK(nwworld::load_fixture_text("{}"));
    return nwworld::print_services_snapshot();
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A call log is a file the world appends to: no fuzzed path gets written.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object() && j.contains("call_log")) return 0;

  std::string error;
  if (!nwworld::load_fixture_text(text, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(nwworld::print_services_snapshot() == empty_world);
    return 0;
  }
  const std::string snapshot = nwworld::print_services_snapshot();
  FUZZ_CHECK(!nlohmann::json::parse(snapshot, nullptr, false).is_discarded());
  const size_t objects = scan_bindery();
  FUZZ_CHECK(nwworld::load_fixture_text(text, &error));
  FUZZ_CHECK(nwworld::print_services_snapshot() == snapshot);
  FUZZ_CHECK(scan_bindery() == objects);
  return 0;
}
