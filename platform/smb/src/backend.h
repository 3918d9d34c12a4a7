// What each back end of the smb layer answers. smb.cpp checks arguments and
// picks the back end; the back ends see only well-formed UNC paths.
#pragma once

#include <memory>

#include "platform/smb.h"

namespace platform::smb {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int32_t open(const Unc& unc, FileHandle* out) = 0;
  virtual int32_t write(FileHandle file, const void* data, size_t count) = 0;
  virtual int32_t close(FileHandle file) = 0;
  // At most max bytes from the start of a file (unc.path is not empty).
  virtual int32_t read(const Unc&, size_t /*max*/, std::string* /*out*/) { return kNotSupported; }
  virtual int32_t query_printer(const Unc& unc, PrinterState* out) = 0;
  // Domains of the network (a workgroup counts as a domain).
  virtual int32_t list_domains(std::vector<NetResource>* out) = 0;
  virtual int32_t list_servers(const std::string& domain, std::vector<NetResource>* out) = 0;
  virtual int32_t list_shares(const std::string& server, std::vector<NetResource>* out) = 0;
};

std::unique_ptr<Backend> make_local_backend();
// The state and jobs of \\server\share read through the spoolss service with
// rpcclient (anonymous, the commands on its standard input so that a
// password share's name appears on no command line). kNotSupported when
// rpcclient is not installed or the names cannot be passed to it safely.
int32_t read_queue_with_rpcclient(const std::string& server, const std::string& share, uint16_t port,
                                  PrinterState* out);
// Parses what rpcclient printed for "enumprinters 2" and "enumjobs SHARE 1".
int32_t parse_rpcclient_queue(std::string_view share, std::string_view output, PrinterState* out);
std::unique_ptr<Backend> make_libsmbclient_backend();
// The local back end while it is in use, for the local_* calls (null otherwise).
class LocalBackend;
LocalBackend* local_backend();

}  // namespace platform::smb
