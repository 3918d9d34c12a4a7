// What each back end of the smb layer answers. smb.cpp checks arguments and
// picks the back end; the back ends see only well-formed UNC paths.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/smb.h"

namespace platform::smb {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int32_t open(const Unc& unc, FileHandle* out) = 0;
  // *done: the bytes that reached the file, on failure too.
  virtual int32_t write(FileHandle file, const void* data, size_t count, size_t* done) = 0;
  virtual int32_t close(FileHandle file) = 0;
  // At most max bytes from the start of a file (unc.path is not empty).
  virtual int32_t read(const Unc&, size_t /*max*/, std::string* /*out*/) { return kNotSupported; }
  virtual int32_t add_connection(const Unc& unc, std::string_view user, std::string_view password) = 0;
  virtual int32_t cancel_connection(const Unc& unc) = 0;
  virtual int32_t check_write_access(const Unc& unc) = 0;
  virtual int32_t query_printer(const Unc& unc, PrinterState* out) = 0;
  // Domains of the network (a workgroup counts as a domain).
  virtual int32_t list_domains(std::vector<NetResource>* out) = 0;
  virtual int32_t list_servers(const std::string& domain, std::vector<NetResource>* out) = 0;
  virtual int32_t list_shares(const std::string& server, std::vector<NetResource>* out) = 0;
};

// Records the provider's own error for get_last_error on the calling
// thread; returns kExtendedError for the back end to answer.
int32_t provider_error(int32_t code, std::string description);

std::unique_ptr<Backend> make_local_backend();
// The state and jobs of \\server\share read through the spoolss service with
// rpcclient (anonymous, the commands on its standard input so that a
// password share's name appears on no command line). kNotSupported when
// rpcclient is not installed or the names cannot be passed to it safely.
//
// Starting rpcclient and connecting costs far more than the queries (about
// a tenth of a second against a few milliseconds), and every print job asks
// at its start: so one rpcclient per server stays connected and takes each
// query's commands as they come, until it has been idle for a minute, its
// connection breaks, or the reader goes.
class QueueReader {
 public:
  QueueReader();
  ~QueueReader();
  QueueReader(const QueueReader&) = delete;
  QueueReader& operator=(const QueueReader&) = delete;

  int32_t read(const std::string& server, const std::string& share, uint16_t port, PrinterState* out);
  // rpcclient processes kept connected now.
  size_t kept() const;

 private:
  class Session;
  std::unique_ptr<Session> take(const std::string& key);
  void keep(const std::string& key, std::unique_ptr<Session> session);

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Session>> idle_;
};
// Parses what rpcclient printed for "enumprinters 2" and "enumjobs SHARE 1".
int32_t parse_rpcclient_queue(std::string_view share, std::string_view output, PrinterState* out);
std::unique_ptr<Backend> make_libsmbclient_backend();
// The local back end while it is in use, for the local_* calls (null otherwise).
class LocalBackend;
LocalBackend* local_backend();

}  // namespace platform::smb
