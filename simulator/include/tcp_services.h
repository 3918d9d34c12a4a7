// The TCP services a print server offers beside the device protocol: the FTP
// service that greets with the product and lists the ports as files (guest
// login, PORT, LIST), and the LPD service, which answers a receive-job
// command for a queue with one byte.
//
// Each device's settings come from its config object:
//   "ftp": {"greeting": "220 ...", "guest": true, "ports": ["LPT1", "COM1"],
//           "refuse_port": false, "silent": false, "no_data": false}
//   "lpd": {"refuse": ["PR_LPT2"], "passwords": {"LPT2": "secret"}, "silent": false}
// Defaults: a greeting without the product name, guest login allowed, the
// family's ports; LPD accepts the queues of each port ("PR_" + port and
// port + "_PASSTHRU"), a protected port only its password queue ("2Psecret@"),
// and refuses any other.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brelloc_sim.h"
#include "platform/fd.h"

namespace brelloc_sim BRELLOC_SIM_API {

struct FtpSettings {
  std::string greeting;            // without its line end
  bool guest = true;               // USER guest is accepted
  std::vector<std::string> ports;  // the files LIST shows
  bool refuse_port = false;        // PORT answered 500
  bool silent = false;             // connection accepted, nothing ever said
  bool no_data = false;            // LIST never opens the data connection
};

struct LpdSettings {
  std::vector<std::string> accept;  // queues answered 0x00
  bool silent = false;              // never answers
};

FtpSettings ftp_settings(const DeviceConfig& c);
LpdSettings lpd_settings(const DeviceConfig& c);

class TcpServices {
 public:
  // ftp_port / lpd_port: 0 opens any free port per device (tests ask
  // which), -1 leaves the service out.
  TcpServices(const std::vector<DeviceConfig>& devices, int ftp_port, int lpd_port);
  ~TcpServices();
  TcpServices(const TcpServices&) = delete;
  TcpServices& operator=(const TcpServices&) = delete;

  // Binds every listener and starts serving; false with errors() when a
  // listener could not be opened.
  bool start();
  std::vector<std::string> errors() const { return errors_; }

  // The port a device's service listens on (0 when it has none).
  uint16_t ftp_port(const std::string& device) const;
  uint16_t lpd_port(const std::string& device) const;

 private:
  enum class Kind { Ftp, Lpd };
  struct Listener {
    Kind kind;
    std::string device;
    uint32_t address;
    uint16_t port;
    platform::UniqueFd fd;
    FtpSettings ftp;
    LpdSettings lpd;
  };
  void serve();
  void session(const Listener& l, platform::UniqueFd conn);

  std::vector<DeviceConfig> devices_;
  int ftp_port_, lpd_port_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::string> errors_;
  platform::UniqueFd stop_;  // eventfd: set when the services stop
  std::thread server_;
  struct Session {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex sessions_mu_;
  std::vector<Session> sessions_;
};

}  // namespace brelloc_sim
