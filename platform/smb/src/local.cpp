/*
 * Plays a network in memory: domains, servers and shares are plain lists, file and print data land
 * in ordinary folders, and a call fails on demand while a fault is armed for its share or
 * container. Setup comes through the local_* functions at the end, which hand it to the back end
 * in use, and the Backend calls then work from the same lists under one mutex. A server must be
 * added before its shares. An open file is known by its handle, and the share key kept with it
 * lets a later write meet the fault armed for that share.
 */
#include "local.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/text.h"

namespace platform::smb {

namespace fs = std::filesystem;

std::unique_ptr<Backend> make_local_backend() { return std::make_unique<LocalBackend>(); }

// The path is left out, so a fault armed with the name of one file strikes the whole share. Upper
// case gives \\srv\out and \\SRV\Out the one key SRV\OUT, as the fault maps match keys exactly.
std::string LocalBackend::key_of(const Unc& unc) { return text::upper(unc.server + "\\" + unc.share); }

// Sets *rc only on failure: kBadNetPath when the server is unknown, kBadNetName when the server is
// known but lacks the share. The pointer leads into the server's vector, which a later add_share
// may reallocate, so the caller must hold mutex_ for as long as it uses it.
LocalBackend::Share* LocalBackend::find_share(const Unc& unc, int32_t* rc) {
  for (auto& server : servers_) {
    if (!text::equal_nocase(server.name, unc.server)) continue;
    for (auto& share : server.shares) {
      if (text::equal_nocase(share.name, unc.share)) return &share;
    }
    *rc = kBadNetName;
    return nullptr;
  }
  *rc = kBadNetPath;
  return nullptr;
}

// Uses up one strike of a fault. With times at 2, two calls get the error and the third gets
// kSuccess; the spent entry stays in the map at 0. *after is set only when the fault strikes.
int32_t LocalBackend::take(std::map<std::string, Fault>& faults, const std::string& key, size_t* after) {
  auto it = faults.find(key);
  if (it == faults.end() || it->second.times <= 0) return kSuccess;
  --it->second.times;
  if (after) *after = it->second.after;
  return it->second.error;
}

int32_t LocalBackend::open(const Unc& unc, FileHandle* out) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  Share* share = find_share(unc, &rc);
  if (!share) return rc;
  const std::string key = key_of(unc);
  // Taken once the share is found, so a wrong server or share name uses up no strike. The checks
  // on type and path come later, so an open that they refuse has already had its fault looked up.
  if ((rc = take(open_faults_, key)) != kSuccess) return rc;
  fs::path target;
  if (unc.path.empty()) {
    if (share->type != RESOURCETYPE_PRINT) return kAccessDenied;
    char name[32];
    // One counter serves all shares: if the first job is job-0001.prn on one share, the next is
    // job-0002.prn even on another. A new back end starts at 1 again, and O_TRUNC below then
    // overwrites a job of that name left in the folder.
    std::snprintf(name, sizeof name, "job-%04u.prn", next_job_++);
    target = share->folder / name;
  } else {
    if (share->type != RESOURCETYPE_DISK) return kFileNotFound;
    target = below(*share, unc.path);
  }
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP, which is answered as
  // kAccessDenied like the other errors not named here.
  if (!fd.valid()) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kAccessDenied;
  *out = next_handle_++;
  files_[*out] = OpenFile{key, std::move(fd)};
  return kSuccess;
}

// The local network has no accounts: a connection needs only its share.
int32_t LocalBackend::add_connection(const Unc& unc, std::string_view, std::string_view) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  return find_share(unc, &rc) ? kSuccess : rc;
}

int32_t LocalBackend::cancel_connection(const Unc&) { return kSuccess; }

int32_t LocalBackend::check_write_access(const Unc& unc) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  Share* share = find_share(unc, &rc);
  if (!share) return rc;
  if (share->type != RESOURCETYPE_DISK) return kAccessDenied;
  // The same faults as for open and read, so a check made before an open uses up a strike: with
  // times at 1 the check fails and the open after it goes through.
  if ((rc = take(open_faults_, key_of(unc))) != kSuccess) return rc;
  const fs::path dir = below(*share, unc.path);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return kFileNotFound;
  return ::access(dir.c_str(), W_OK) == 0 ? kSuccess : kAccessDenied;
}

fs::path LocalBackend::below(const Share& share, std::string_view rest) {
  fs::path target = share.folder;
  while (!rest.empty()) {
    const size_t slash = rest.find('\\');
    // At the last part find gives npos, and substr(0, npos) takes all that is left. For a folder
    // /t the path a\b gives /t/a and then /t/a/b; an empty path gives the folder itself.
    target /= std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return target;
}

int32_t LocalBackend::read(const Unc& unc, size_t max, std::string* out) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  Share* share = find_share(unc, &rc);
  if (!share) return rc;
  if (share->type != RESOURCETYPE_DISK) return kFileNotFound;
  if ((rc = take(open_faults_, key_of(unc))) != kSuccess) return rc;
  UniqueFd fd(::open(below(*share, unc.path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kAccessDenied;
  // Sized for the most that may come, then cut to what came. One read may bring fewer bytes than
  // asked, so the loop runs to max or the end of the file; a longer file is cut at max without an
  // error.
  out->resize(max);
  size_t got = 0;
  while (got < max) {
    const ssize_t n = ::read(fd.get(), out->data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kUnexpectedNetError;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out->resize(got);
  return kSuccess;
}

int32_t LocalBackend::write(FileHandle file, const void* data, size_t count, size_t* done) {
  *done = 0;
  std::lock_guard lock(mutex_);
  auto it = files_.find(file);
  if (it == files_.end()) return kInvalidHandle;
  size_t after = 0;
  // The fault counts calls, not files, and its byte limit holds for this call alone. With the
  // limit at 4, a write of 10 bytes stores 4, sets *done to 4 and returns the error; a write of 3
  // stores all 3 and still returns the error.
  const int32_t fault = take(write_faults_, it->second.key, &after);
  // A fault set to strike part way lets that part through first, as a
  // server lost or filled in the middle of a write does.
  if (fault != kSuccess) count = std::min(count, after);
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(it->second.fd.get(), p, count);
    if (n < 0 && errno == EINTR) continue;
    // A real failure is answered in place of the injected one, and *done keeps the bytes of the
    // earlier rounds.
    if (n <= 0) return errno == ENOSPC ? kPrintQueueFull : kUnexpectedNetError;
    p += n;
    count -= static_cast<size_t>(n);
    *done += static_cast<size_t>(n);
  }
  return fault;
}

int32_t LocalBackend::close(FileHandle file) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(file);
  if (it == files_.end()) return kInvalidHandle;
  const int rc = it->second.fd.close();
  // The entry goes even when closing failed, so a second close of the handle gets kInvalidHandle.
  files_.erase(it);
  return rc == 0 ? kSuccess : kUnexpectedNetError;
}

int32_t LocalBackend::query_printer(const Unc& unc, PrinterState* out) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  Share* share = find_share(unc, &rc);
  if (!share) return rc;
  if (share->type != RESOURCETYPE_PRINT) return kInvalidParameter;
  *out = share->state;
  return kSuccess;
}

// Works like take, but the code and text go through provider_error, so the listing answers
// kExtendedError. A domain and a server of the same name share one entry; the empty name stands
// for the list of domains.
int32_t LocalBackend::take_list_fault(const std::string& container) {
  auto it = list_faults_.find(text::upper(container));
  if (it == list_faults_.end() || it->second.times <= 0) return kSuccess;
  --it->second.times;
  return provider_error(it->second.code, it->second.description);
}

int32_t LocalBackend::list_domains(std::vector<NetResource>* out) {
  std::lock_guard lock(mutex_);
  if (int32_t rc = take_list_fault(""); rc != kSuccess) return rc;
  for (const auto& d : domains_) {
    NetResource r;
    r.display_type = RESOURCEDISPLAYTYPE_DOMAIN;
    r.usage = RESOURCEUSAGE_CONTAINER;
    r.remote_name = d;
    out->push_back(std::move(r));
  }
  return kSuccess;
}

int32_t LocalBackend::list_servers(const std::string& domain, std::vector<NetResource>* out) {
  std::lock_guard lock(mutex_);
  if (int32_t rc = take_list_fault(domain); rc != kSuccess) return rc;
  // Tells an unknown domain, which is kBadNetPath, from a known one without servers, which is a
  // success that adds nothing to *out.
  bool known = false;
  for (const auto& d : domains_) known = known || text::equal_nocase(d, domain);
  if (!known) return kBadNetPath;
  for (const auto& s : servers_) {
    if (!text::equal_nocase(s.domain, domain)) continue;
    NetResource r;
    r.display_type = RESOURCEDISPLAYTYPE_SERVER;
    r.usage = RESOURCEUSAGE_CONTAINER;
    r.remote_name = "\\\\" + s.name;
    r.comment = s.comment;
    out->push_back(std::move(r));
  }
  return kSuccess;
}

int32_t LocalBackend::list_shares(const std::string& server, std::vector<NetResource>* out) {
  std::lock_guard lock(mutex_);
  if (int32_t rc = take_list_fault(server); rc != kSuccess) return rc;
  for (const auto& s : servers_) {
    if (!text::equal_nocase(s.name, server)) continue;
    for (const auto& share : s.shares) {
      NetResource r;
      r.type = share.type;
      r.display_type = RESOURCEDISPLAYTYPE_SHARE;
      r.usage = RESOURCEUSAGE_CONNECTABLE;
      // Built from the stored names, so the answer has the spelling given at setup, whatever case
      // the caller used.
      r.remote_name = "\\\\" + s.name + "\\" + share.name;
      r.comment = share.comment;
      out->push_back(std::move(r));
    }
    return kSuccess;
  }
  return kBadNetPath;
}

void LocalBackend::add_domain(std::string_view domain) {
  std::lock_guard lock(mutex_);
  for (const auto& d : domains_) {
    if (text::equal_nocase(d, domain)) return;
  }
  domains_.emplace_back(domain);
}

void LocalBackend::add_server(std::string_view domain, std::string_view server, std::string_view comment) {
  // Must stay ahead of the lock: add_domain locks mutex_ itself, and a std::mutex cannot be locked
  // twice by one thread.
  add_domain(domain);
  std::lock_guard lock(mutex_);
  for (auto& s : servers_) {
    if (text::equal_nocase(s.name, server)) {
      // Adding a known server again moves it to the new domain and keeps its shares.
      s.domain = domain;
      s.comment = comment;
      return;
    }
  }
  servers_.push_back(Server{std::string(server), std::string(domain), std::string(comment), {}});
}

void LocalBackend::add_share(std::string_view server, std::string_view share, uint32_t type,
                             const fs::path& folder, std::string_view comment) {
  std::error_code ec;
  // An error is dropped here and shows only when the share is used, for example as kFileNotFound
  // from open when the folder is missing. The folder is made even if the server turns out to be
  // unknown, in which case no share is recorded.
  fs::create_directories(folder, ec);
  std::lock_guard lock(mutex_);
  for (auto& s : servers_) {
    if (!text::equal_nocase(s.name, server)) continue;
    s.shares.push_back(Share{std::string(share), type, folder, std::string(comment), {}});
    return;
  }
}

int32_t LocalBackend::set_printer_state(const Unc& unc, const PrinterState& state) {
  std::lock_guard lock(mutex_);
  int32_t rc = kSuccess;
  Share* share = find_share(unc, &rc);
  if (!share) return rc;
  share->state = state;
  return kSuccess;
}

void LocalBackend::fail_opens(std::string key, int32_t error, int times) {
  std::lock_guard lock(mutex_);
  // Replaces what was armed for the key before. An error of 0 sets times to 0, which disarms the
  // fault.
  open_faults_[std::move(key)] = Fault{error, error ? times : 0};
}

void LocalBackend::fail_writes(std::string key, int32_t error, int times, size_t after) {
  std::lock_guard lock(mutex_);
  write_faults_[std::move(key)] = Fault{error, error ? times : 0, after};
}

void LocalBackend::fail_lists(std::string container, int32_t code, std::string description, int times) {
  std::lock_guard lock(mutex_);
  list_faults_[text::upper(container)] = ListFault{code, std::move(description), code ? times : 0};
}

// The local_* calls work on the local network; without it they do nothing.
namespace {
// On a malformed name *key stays unset and the caller arms nothing, without reporting it.
bool unc_key(std::string_view text, std::string* key, Unc* unc) {
  if (parse_unc(text, unc) != kSuccess) return false;
  *key = LocalBackend::key_of(*unc);
  return true;
}
}  // namespace

void local_reset() {
  use_local_network(false);
  use_local_network(true);
}
void local_add_domain(std::string_view domain) {
  if (auto* b = local_backend()) b->add_domain(domain);
}
void local_add_server(std::string_view domain, std::string_view server, std::string_view comment) {
  if (auto* b = local_backend()) b->add_server(domain, server, comment);
}
void local_add_share(std::string_view server, std::string_view share, uint32_t type,
                     const fs::path& folder, std::string_view comment) {
  if (auto* b = local_backend()) b->add_share(server, share, type, folder, comment);
}
int32_t local_set_printer_state(std::string_view text, const PrinterState& state) {
  Unc unc;
  // Parsed before the back end is looked up, so a malformed name gets its own error even when no
  // local network is in use.
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  auto* b = local_backend();
  return b ? b->set_printer_state(unc, state) : kNotSupported;
}
void local_fail_opens(std::string_view text, int32_t error, int times) {
  std::string key;
  Unc unc;
  if (auto* b = local_backend(); b && unc_key(text, &key, &unc)) b->fail_opens(key, error, times);
}
void local_fail_lists(std::string_view container, int32_t provider_code, std::string_view description,
                      int times) {
  // Listings look faults up by the bare name, so \\srv has to become srv here before fail_lists
  // makes it SRV.
  if (container.substr(0, 2) == "\\\\") container.remove_prefix(2);
  if (auto* b = local_backend()) b->fail_lists(std::string(container), provider_code, std::string(description), times);
}
void local_fail_writes(std::string_view text, int32_t error, int times, size_t after_bytes) {
  std::string key;
  Unc unc;
  if (auto* b = local_backend(); b && unc_key(text, &key, &unc)) b->fail_writes(key, error, times, after_bytes);
}

}  // namespace platform::smb
