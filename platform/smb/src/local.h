// The local network of the smb layer: servers, shares kept in folders,
// printer states and injected faults, all set by the tests.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>

#include "backend.h"
#include "platform/fd.h"

namespace platform::smb {

// The public methods that touch the network's state lock mutex_ themselves, so none of them may be
// called with it held. The private helpers that reach that state take no lock and rely on their
// caller's.
class LocalBackend : public Backend {
 public:
  int32_t open(const Unc& unc, FileHandle* out) override;
  int32_t write(FileHandle file, const void* data, size_t count, size_t* done) override;
  int32_t close(FileHandle file) override;
  int32_t read(const Unc& unc, size_t max, std::string* out) override;
  int32_t add_connection(const Unc& unc, std::string_view user, std::string_view password) override;
  int32_t cancel_connection(const Unc& unc) override;
  int32_t check_write_access(const Unc& unc) override;
  int32_t query_printer(const Unc& unc, PrinterState* out) override;
  int32_t list_domains(std::vector<NetResource>* out) override;
  int32_t list_servers(const std::string& domain, std::vector<NetResource>* out) override;
  int32_t list_shares(const std::string& server, std::vector<NetResource>* out) override;

  void add_domain(std::string_view domain);
  void add_server(std::string_view domain, std::string_view server, std::string_view comment);
  void add_share(std::string_view server, std::string_view share, uint32_t type,
                 const std::filesystem::path& folder, std::string_view comment);
  int32_t set_printer_state(const Unc& unc, const PrinterState& state);
  // The key must come from key_of, since it is stored as given; fail_lists, in contrast, puts its
  // container in upper case itself. Reads and write checks use up these strikes too.
  void fail_opens(std::string key, int32_t error, int times);
  void fail_writes(std::string key, int32_t error, int times, size_t after);
  void fail_lists(std::string container, int32_t code, std::string description, int times);
  static std::string key_of(const Unc& unc);  // upper-case "SERVER\SHARE"

 private:
  // The folder holds the files of a disk share or receives the jobs of a printer share. The state
  // is what set_printer_state stored last; print jobs do not change it.
  struct Share {
    std::string name;
    uint32_t type = RESOURCETYPE_DISK;
    std::filesystem::path folder;
    std::string comment;
    PrinterState state;
  };
  struct Server {
    std::string name, domain, comment;
    std::vector<Share> shares;
  };
  // Strikes while times is above 0 and loses one at each strike.
  struct Fault {
    int32_t error = 0;
    int times = 0;
    size_t after = 0;  // a failing write first writes this many bytes
  };
  struct OpenFile {
    // Kept because write is given only a handle, yet has to find the fault of the share.
    std::string key;
    UniqueFd fd;
  };
  Share* find_share(const Unc& unc, int32_t* rc);
  static std::filesystem::path below(const Share& share, std::string_view path);
  static int32_t take(std::map<std::string, Fault>& faults, const std::string& key, size_t* after = nullptr);
  // kSuccess, or the provider error of a failing listing of the container.
  int32_t take_list_fault(const std::string& container);

  // Guards all the fields below, and is held through the file reads and writes as well, so calls
  // on different files wait for each other.
  std::mutex mutex_;
  std::vector<std::string> domains_;
  // Listings follow the order in which servers and shares were added.
  std::vector<Server> servers_;
  std::map<std::string, Fault> open_faults_, write_faults_;
  struct ListFault {
    int32_t code = 0;
    std::string description;
    int times = 0;
  };
  std::map<std::string, ListFault> list_faults_;  // by upper-case container name
  std::map<FileHandle, OpenFile> files_;
  // Only counts up, so the handle of a closed file does not come to mean a newer one.
  FileHandle next_handle_ = 1;
  unsigned next_job_ = 1;
};

}  // namespace platform::smb
