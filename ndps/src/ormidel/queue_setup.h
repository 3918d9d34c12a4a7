// NetWare queue mode: the print server, printer and queue objects in the
// directory, the queue's id on its host server, and the queue-mode values
// written to the print server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "platform/nwclient.h"
#include "ports.h"

class QWidget;

namespace ormidel {

// The name of the first volume object in the directory, searched from
// [Root]; empty when there is none or the directory cannot be searched.
std::string find_volume();

// The administrator's text that the print server keeps in NetWare queue
// mode; empty when the library gives none.
std::string queue_mode_text();

// The printer configuration block handed to the print services as a
// printer's attribute 3.
inline constexpr size_t kPrinterBlockSize = 1072;
std::vector<uint8_t> printer_block(uint8_t port_kind, uint16_t port_number);

class CQueueModeSetup {
 public:
  struct Params {
    std::string context_name;  // the administrator's directory context
    std::string display_name;  // of the chosen print server
    std::string printer_name;  // "display-port"
    std::string queue_base;    // the gateway's first text
    std::string volume_name;   // as found, may be empty
    std::string write_community;
    // The device password read and confirmed in the configure step: the
    // community of the device's writes when not empty.
    std::string device_password;
    PeerAddress peer;
    uint8_t model = 0;
    uint8_t port_kind = kPortUnknown;
    uint16_t port_number = 0;
  };

  // Holds a directory context and checks the volume, the queue name and the
  // volume's host server; a failure is kept in message() and error_code().
  explicit CQueueModeSetup(const Params& p);
  ~CQueueModeSetup();
  CQueueModeSetup(const CQueueModeSetup&) = delete;
  CQueueModeSetup& operator=(const CQueueModeSetup&) = delete;

  // The print server object (created, or its password checked) and the
  // printer object in it, carrying the configuration block.
  void PrintServerAndPrinterStep();
  // The queue (created when absent), tied to the printer, and its id read
  // on the host server.
  void QueueStep();
  // The queue-mode values written to the print server; SNMP result.
  unsigned long DeviceStep();
  // Restarts the print server; SNMP result.
  unsigned long Restart();

  bool failed() const { return message_ != 0 || error_ != 0; }
  uint32_t message() const { return message_; }
  int32_t error_code() const { return error_; }
  uint32_t queue_id() const { return queue_id_; }

  const std::string& context_name() const { return context_name_; }
  const std::string& print_server_object() const { return print_server_; }
  const std::string& printer_object() const { return printer_; }
  const std::string& queue_name() const { return queue_; }
  const std::string& volume_name() const { return volume_; }
  const std::string& host_server() const { return host_server_; }

 private:
  bool fail(uint32_t message, int32_t code);
  void release_context();
  bool read_host_server();
  void make_print_server();
  void make_printer();
  std::string device_community() const;

  PeerAddress peer_;
  NWDSContextHandle context_ = 0;
  std::string context_name_;
  std::string print_server_;
  std::string host_server_;
  std::string printer_;
  std::string volume_;
  std::string queue_;
  uint32_t queue_id_ = 0;
  std::string write_community_;
  std::string device_password_;
  uint8_t model_ = 0;
  uint8_t port_kind_ = kPortUnknown;
  uint16_t port_number_ = 0;
  bool context_released_ = true;
  int32_t error_ = 0;
  uint32_t message_ = 0;
  std::string object_password_;  // the print server object's
};

// What message 801 does in queue mode after the main dialog: runs the
// configure step's setup (taken from the plug-in's state), shows what went
// wrong, and gives the queue id in c. False when the configuration fails.
bool run_queue_setup(Configuration& c);

}  // namespace ormidel
