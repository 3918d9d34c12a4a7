// Whatever a printer agent answers (its attributes, status values, panel and
// list objects, given as the stand-in world's printer members) read by
// every reader of the snap-in.
//
// Record texts stay terminated in their fields, the web address is empty or
// starts with "http://", panel lines and status entries stay within their
// room, object lists within their capacity.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "platform/ndpsworld.h"
#include "platform/ui.h"
#include "readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NDPSSession session{1, 1, 0};
  ndpsworld::load_fixture_text(R"({"printers": [{"handle": 7}]})");
  if (!ndpsworld::update_printer(7, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  tobrin::CNdpsPrinter p(&session, 7);
  tobrin::DeviceRecord r;
  if (p.ReadDeviceRecord(r)) {
    for (const char* field : {r.text_a, r.text_b, r.text_c}) FUZZ_CHECK(strnlen(field, 50) < 50);
    const size_t web = strnlen(r.web_address, sizeof r.web_address);
    FUZZ_CHECK(web < sizeof r.web_address);
    FUZZ_CHECK(web == 0 || std::strncmp(r.web_address, "http://", 7) == 0);
  }
  const auto lines = p.ReadFrontPanel();
  FUZZ_CHECK(lines.size() <= 3);
  for (const auto& l : lines) FUZZ_CHECK(l.text.size() <= 64 * 3);
  const auto status = p.ReadStatusList();
  FUZZ_CHECK(status.size() <= 10);
  bool paused = false, off = false;
  p.ReadPauseAndSpooling(paused, off);
  bool extra = false;
  // The server names it shows are recorded, not shown.
  platform::ui::messages().set_recording(true);
  p.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT1", extra);
  platform::ui::messages().clear();
  FUZZ_CHECK(p.agent_name().size() <= 255 * 3);
  FUZZ_CHECK(p.ReadObjectList(tobrin::ObjectList::A).size() <= 10);
  FUZZ_CHECK(p.ReadObjectList(tobrin::ObjectList::B).size() <= 5);
  FUZZ_CHECK(p.ReadObjectList(tobrin::ObjectList::C).size() <= 10);
  return 0;
}
