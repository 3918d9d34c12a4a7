// The wizard's own checks of a print server's ports, outside the device
// management interface: the FTP service's port list, a port share reached
// through the spooler, the LPR port and an LPR queue's answer to a
// receive-job command.
//
// Every wait is bounded on the suite's clock, so a print server that never
// answers holds the wizard no longer than the limits below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace jastel {

struct ProbeSettings {
  uint16_t ftp_port = 21;   // $BRELLOC_FTP_PORT
  uint16_t lpd_port = 515;  // $BRELLOC_LPD_PORT
  uint64_t connect_ms = 5000;
  uint64_t reply_ms = 5000;    // each FTP reply
  uint64_t data_ms = 5000;     // the data connection and its listing
  uint64_t lpd_answer_ms = 500;
  std::string product;         // looked for in the FTP greeting
};
// The defaults, with the ports taken from the environment when set there.
ProbeSettings default_probe_settings();
// The settings the probes use; tests replace them.
ProbeSettings& probe_settings();

// The ports the FTP probe found: parallel port 1, parallel port 2, serial
// port 1 (the shares "PR_LPT1", "PR_LPT2", "PR_COM1").
struct PortFlags {
  int lpt1 = 0;
  int lpt2 = 0;
  int com1 = 0;
};

// \\SERVER\<identity share> of a UNC path \\SERVER\REST; none for a path
// without the two backslashes or without a backslash after the server.
std::optional<std::string> identity_path(std::string_view unc);

// Whether a port share (plain, or its password share) can be reached: the
// server offers the identity share and the path opens as a printer. Only
// opens and closes; nothing on this computer or the server changes.
bool monitor_port_access(const std::string& path, QWidget* owner);

// Whether the address accepts a connection on the LPR port.
bool lpr_connection_test(const std::string& dotted);

// The first IPv4 address of a server name, dotted. On failure shows
// message 107 with the name (unless quiet) and answers nullopt.
std::optional<std::string> resolve_name(const std::string& server, bool quiet = false);

enum : int { kProbeDone = 0, kProbeNoConnection = 2, kProbeRefused = 3 };

// Asks the server's FTP service which ports it has. kProbeDone (the flags
// tell what was found) or kProbeNoConnection.
int ftp_port_probe(const std::string& server, PortFlags* flags);

// Asks an LPR queue whether it takes a job: kProbeDone when it answers any
// byte but 0x01, kProbeNoConnection, or kProbeRefused (0x01, silence, no
// byte, or a queue name that would not travel as one).
int lpr_queue_probe(const std::string& dotted, const std::string& queue);

// The port flags a listing names (searched in its first 256 bytes).
PortFlags ports_in_listing(std::string_view listing);
// The port flags a greeting with the product name announces; nullopt when
// the greeting does not carry the product name.
std::optional<PortFlags> ports_in_greeting(std::string_view greeting, std::string_view product);

}  // namespace jastel
