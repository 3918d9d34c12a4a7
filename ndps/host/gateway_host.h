// A stand-in for the NDPS gateway: loads the gateway plug-in with dlopen,
// calls its entry as the gateway does (800, 803, 804, then 801) and, when
// asked, works its dialogs offscreen through the modal driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ormidel_host {

struct HostOptions {
  std::string plugin;             // path of the plug-in library
  std::string queue_base = "NDPS";
  uint32_t printer_agent = 0;     // the printer agent handed over with the session
  int choose = -1;                // list item to configure; -1 shows the dialog to a person
  std::string password;           // typed into the device password entry
  std::string queue_name;         // typed into the LPR queue name entry
  std::string object_password;    // NetWare queue mode: the print server object's password
  std::string screenshot_prefix;  // saves each dialog as <prefix>_<what>.png when set
};

struct HostResult {
  bool loaded = false;
  std::string error;
  std::string display_name;
  uint32_t result = 0;  // of message 801
  std::string command;  // the command string written, empty when none
  std::vector<std::string> listed;  // the main dialog's items: "port | address"
  std::vector<std::string> messages;  // message boxes answered on the way
};

HostResult run_gateway(const HostOptions& options);

}  // namespace ormidel_host
