// The check of the printer on the chosen parallel port: its IEEE 1284 device
// id, looked up in the printer capability file printers.dat, gives the
// port's bidirectional mode and speed on the print server and the warning
// about the systems on which the printer is host-based; the NDPS printer
// agent is adjusted for the one model that needs it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ndpsclient.h"
#include "ports.h"

namespace ormidel {

// What a device id names, by its keys (MANUFACTURER/MODEL or MFG/MDL).
struct DeviceId {
  std::string manufacturer, model;
  bool long_keys = false;  // "MANUFACTURER" and "MODEL"
};
DeviceId parse_device_id(const std::string& id);

// The printer's text from its model, manufacturer and the manufacturer's
// alternate name of printers.dat.
std::string printer_display_text(const std::string& model, const std::string& manufacturer,
                                 const std::string& alternate);

// What printers.dat says of a printer; found is false when it names no such
// manufacturer or its section has none of the three values.
struct PrinterCapabilities {
  bool found = false;
  std::string alternate;
  int32_t driver_bidi = 1, host_based = 0, port_speed = 0;
};
PrinterCapabilities look_up_printer(const std::string& file, const std::string& manufacturer,
                                    const std::string& model);

// The warning's text for a HostBased mask; empty when it names no system.
std::string host_based_warning(int32_t host_based);

// The printer agent's entry of the adjusted model, rewritten to the agent as
// its attribute: true when the entry was found and the write succeeded.
bool update_printer_agent(const NDPSSession* session, uint32_t printer_agent);

class CPrinterCompatibilityCheck {
 public:
  CPrinterCompatibilityCheck(std::string read_community, std::string write_community);
  // Checks the printer of `row` (parallel ports only); the device password,
  // when not empty, is the community of the port's settings.
  void Run(const PrintServerPortRow& row, const std::string& device_password);

  const std::string& device_id() const { return device_id_; }
  const std::string& display_text() const { return display_; }

 private:
  std::string read_community_, write_community_;
  std::string device_id_, display_;
};

}  // namespace ormidel
