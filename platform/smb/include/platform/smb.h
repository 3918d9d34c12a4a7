// The redirector and network browsing: print data written to \\server\share
// (a print job on a printable share, a file below a disk share), the state of
// a remote printer's queue, and the browse list of providers, domains,
// servers and shares.
//
// Two back ends answer the same calls:
// - Samba's libsmbclient (the default): real servers, reached on the port of
//   $BRELLOC_SMB_PORT (default 445), as guest. The password of a password
//   share travels inside its share name, so the layer takes no credentials.
//   Remote queues are read through the spoolss RPC service (over SMB2 and
//   later a queue is reachable only there), which libsmbclient does not
//   speak: Samba's rpcclient asks it, anonymously, one rpcclient kept
//   connected to each server that answered (ended after a minute unused,
//   and when the back end is dropped or the process ends). query_printer answers
//   kNotSupported when rpcclient is missing or the server does not offer
//   the service, kBadNetName when the server has no such printer.
// - a local network (use_local_network): servers whose shares are folders,
//   with printer states and faults set by the test.
//
// Results are the Windows error numbers that callers sort their retries by.
#pragma once

#include "platform/api.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform PLATFORM_API { namespace smb {

enum : int32_t {
  kSuccess = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotSupported = 50,
  kBadNetPath = 53,        // server unknown or unreachable
  kNetworkBusy = 54,
  kUnexpectedNetError = 59,
  kPrintQueueFull = 61,
  kBadNetName = 67,        // no such share on the server
  kSharingPaused = 70,
  kInvalidParameter = 87,
  kVcDisconnected = 240,   // the connection broke during the call
  kExtendedError = 1208,   // the provider's own error: get_last_error tells it
  kLogonFailure = 1326,    // unknown user name or bad password
};

// \\server\share[\path]. Server and share are non-empty and hold no '/',
// ':' or control characters; the path's components are neither empty, "."
// nor "..". Anything else is kInvalidParameter.
struct Unc {
  std::string server;
  std::string share;
  std::string path;  // below the share, '\' separated; empty for the share itself
};
int32_t parse_unc(std::string_view text, Unc* out);

// Writing. A UNC path without a path below the share opens a print job on
// that printable share; with one, it creates or truncates that file of a
// disk share. Handles are process-wide and are closed with close_file.
using FileHandle = int32_t;
constexpr FileHandle kInvalidFile = -1;
int32_t open_file(std::string_view unc, FileHandle* out);
// Writes all of count bytes; *written is the bytes that reached the file:
// count on success, what went before the failure otherwise.
int32_t write_file(FileHandle file, const void* data, size_t count, size_t* written);
int32_t close_file(FileHandle file);

// Reading: at most max_bytes from the start of a file below a disk share
// (\\server\share\path); fewer when the file is shorter. A UNC path without
// a path below the share is kInvalidParameter.
int32_t read_file(std::string_view unc, size_t max_bytes, std::string* out);

// Connecting as another user (the redirector's "connect as"): every later
// call on the server of \\server\share goes in as that user, until the
// connection is cancelled. The share is reached at once, so a refused user
// name or password is answered here (kLogonFailure, kAccessDenied) and
// nothing is kept. An empty user name connects with the layer's own guest
// login. user may name a domain ("DOMAIN\user"). The password is held in this
// layer's memory only, never logged, and wiped when the connection is
// cancelled or replaced, or the back end is dropped. The local network has
// no accounts: it accepts any user on a share it has.
int32_t add_connection(std::string_view unc, std::string_view user, std::string_view password);
// Forgets the user of the server of \\server\share[\path] (kSuccess when
// there was none) and closes the sessions made as that user.
int32_t cancel_connection(std::string_view unc);
// Whether the user the server is reached as may create and write files in a
// folder of a disk share (\\server\share[\path]): kSuccess when it may,
// kAccessDenied when the server refuses. It is tried: a probe file is
// created there and removed again.
int32_t check_write_access(std::string_view unc);

// The state of a remote printer (its share's queue).
enum : uint32_t { PRINTER_STATUS_PAUSED = 0x1 };
enum : uint32_t { JOB_STATUS_PAUSED = 0x1, JOB_STATUS_ERROR = 0x2, JOB_STATUS_PRINTING = 0x10 };
struct RemoteJob {
  uint32_t id = 0;
  std::string document;
  std::string user;
  uint64_t size = 0;
  uint32_t status = 0;      // JOB_STATUS_* bits
  std::string status_text;  // empty: none
};
struct PrinterState {
  uint32_t status = 0;  // PRINTER_STATUS_* bits
  std::vector<RemoteJob> jobs;  // in queue order
};
// \\server\share of a printable share.
int32_t query_printer(std::string_view unc, PrinterState* out);

// Browsing, in the network provider interface's terms.
enum : uint32_t { RESOURCE_CONNECTED = 1, RESOURCE_GLOBALNET = 2, RESOURCE_REMEMBERED = 3,
                  RESOURCE_CONTEXT = 5 };
enum : uint32_t { RESOURCETYPE_ANY = 0, RESOURCETYPE_DISK = 1, RESOURCETYPE_PRINT = 2 };
enum : uint32_t { RESOURCEUSAGE_CONNECTABLE = 1, RESOURCEUSAGE_CONTAINER = 2 };
enum : uint32_t { RESOURCEDISPLAYTYPE_GENERIC = 0, RESOURCEDISPLAYTYPE_DOMAIN = 1,
                  RESOURCEDISPLAYTYPE_SERVER = 2, RESOURCEDISPLAYTYPE_SHARE = 3,
                  RESOURCEDISPLAYTYPE_NETWORK = 6 };
// The provider's name, as the top level of the browse list shows it.
extern const char* const kProviderName;  // "Microsoft Windows Network"

struct NetResource {
  uint32_t scope = RESOURCE_GLOBALNET;
  uint32_t type = RESOURCETYPE_ANY;
  uint32_t display_type = RESOURCEDISPLAYTYPE_GENERIC;
  uint32_t usage = 0;
  std::string local_name;
  std::string remote_name;  // provider name, domain name, \\server, \\server\share
  std::string comment;
  std::string provider = kProviderName;
};

// The children of `parent` (null: the top of the network, which is the
// provider; scope RESOURCE_CONTEXT lists the domains of the own network
// neighbourhood instead). `type` keeps only shares of that type (containers
// always pass); `usage` RESOURCEUSAGE_CONTAINER keeps only containers,
// RESOURCEUSAGE_CONNECTABLE only shares, 0 keeps all. A parent that is not a
// container is kInvalidParameter; an unknown one kBadNetPath.
int32_t enumerate(uint32_t scope, uint32_t type, uint32_t usage, const NetResource* parent,
                  std::vector<NetResource>* out);

// The network provider's last error on the calling thread, as the last call
// that answered kExtendedError left it: the provider's own code, its
// description and the provider's name. Code 0 and empty texts when no call
// of this thread has had one. kInvalidParameter for a null argument.
int32_t get_last_error(int32_t* code, std::string* description, std::string* provider);

// The local network. Switching back ends drops every open handle.
void use_local_network(bool local);
// Forgets every server, domain, state and fault of the local network.
void local_reset();
void local_add_domain(std::string_view domain);
void local_add_server(std::string_view domain, std::string_view server, std::string_view comment = {});
// A share of an existing server kept in `folder` (created when missing).
// Print jobs on a printable share land in the folder as "job-NNNN.prn".
void local_add_share(std::string_view server, std::string_view share, uint32_t type,
                     const std::filesystem::path& folder, std::string_view comment = {});
int32_t local_set_printer_state(std::string_view unc, const PrinterState& state);
// The next `times` opens (or writes) on `unc` fail with `error` (0 clears);
// a failing write first writes up to `after_bytes` of its data.
void local_fail_opens(std::string_view unc, int32_t error, int times);
void local_fail_writes(std::string_view unc, int32_t error, int times, size_t after_bytes = 0);
// The next `times` listings of a container (a domain, a server as \\server;
// empty: the domains) fail with the provider's own error: kExtendedError,
// with the code and description that get_last_error then tells (0 clears).
void local_fail_lists(std::string_view container, int32_t provider_code, std::string_view description,
                      int times);

}  // namespace smb
}  // namespace platform
