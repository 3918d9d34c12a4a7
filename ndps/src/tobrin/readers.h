// What the snap-in reads of its printer from the NDPS printer agent: the
// device record, the front-panel lines, the status list and its state code,
// the pause and spooling states, the printer information and the object
// lists of the information tree; and the operations it sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ndpsclient.h"

namespace tobrin {

// One field per attribute of the printer; texts in the local code page.
struct DeviceRecord {
  char text_a[50];
  uint32_t number_a;
  char text_b[50];
  char text_c[50];
  uint32_t number_b;
  uint32_t number_c;
  uint32_t number_d;
  char web_address[52];  // "http://" and the value; empty when the printer has none
  uint32_t details_present;
};
static_assert(sizeof(DeviceRecord) == 224);

struct FrontPanelLine {
  int panel = 0;
  std::string text;  // UTF-8
  int line = 0;
};

struct StatusEntry {
  int code = 0;
  std::string text;  // UTF-8
  uint32_t time = 0;
  uint32_t number1 = 0, number2 = 0;
  int parsed = 0;  // the number after the first word of the value's text
};

// The state codes of status values, and those of reads that fail.
inline constexpr int kStateUnknownValue = 106, kStateUnreadable = 101, kStateNotWalked = 6;

struct ObjectRecord {
  int unit = 0;
  int index = 0;
  std::array<std::string, 7> text{};      // fields 1 to 6, UTF-8
  std::array<uint32_t, 25> number{};      // fields by number
};

enum class ObjectList { A, B, C };

enum class Operation { Pause, Resume, DisableSpooling, EnableSpooling };

class CNdpsPrinter {
 public:
  CNdpsPrinter(const NDPSSession* session, uint32_t printer) : session_(session), printer_(printer) {}

  // Zeroes the record first; false when the read fails or gives no values.
  bool ReadDeviceRecord(DeviceRecord& record);
  // Up to three lines; objects with the same panel and text once.
  std::vector<FrontPanelLine> ReadFrontPanel();
  // Up to ten entries; one entry of code 101 when the status cannot be read.
  std::vector<StatusEntry> ReadStatusList();
  // The first entry's code; 0 when the list has none.
  int ReadStateCode();
  // Both false when the status cannot be read.
  void ReadPauseAndSpooling(bool& paused, bool& spooling_off);
  // Looks for the printer object of the page's printer text (kept: its
  // description) and shows each server name the printer's objects hold in
  // a box; then reads the information record. 0 on success (the agent's
  // name kept, extra_actions set), else the record read's result.
  int32_t ReadPrinterInformation(const std::string& printer_text, bool& extra_actions);
  const std::string& agent_name() const { return agent_name_; }
  // N.0.3.0.3 of the printer object whose N.0.3.2.35 is the page's printer
  // text; as before when none matched or the objects could not be read.
  const std::string& printer_description() const { return printer_description_; }
  std::vector<ObjectRecord> ReadObjectList(ObjectList which);
  int32_t SendPrinterOperation(Operation op);

  // UTF-16 to UTF-8 through the session's conversion; nullopt when it fails.
  std::optional<std::string> convert(const uint16_t* text, size_t max_units) const;

 private:
  const NDPSSession* session_;
  uint32_t printer_;
  std::string agent_name_;
  std::string printer_description_;
};

}  // namespace tobrin
