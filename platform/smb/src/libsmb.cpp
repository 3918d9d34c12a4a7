// The libsmbclient back end. One context for the process, used under one
// lock (a context is not safe to share between threads). Only the context
// API is used: the compat calls keep their own descriptor table, which the
// context's print-job handles are not part of.
#include <libsmbclient.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "backend.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace platform::smb {

namespace {

uint16_t smb_port() {
  const char* env = std::getenv("BRELLOC_SMB_PORT");
  if (!env || !*env) return 445;
  char* end = nullptr;
  const long port = std::strtol(env, &end, 10);
  return (*end == '\0' && port > 0 && port < 65536) ? static_cast<uint16_t>(port) : 445;
}

// The user a server is reached as, after a connection as another user.
// The password lives in a buffer of its own, which is wiped before it goes.
struct Credentials {
  std::string workgroup, user;
  std::vector<char> password;  // terminated
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() { platform::secure_wipe(password.data(), password.size()); }
};

void put_text(char* out, int size, const char* text) {
  if (size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", text);
}

int32_t from_errno(int e) {
  switch (e) {
    case ENOENT: case ENODEV: return kBadNetName;
    case EACCES: case EPERM: return kAccessDenied;
    case ECONNREFUSED: case EHOSTUNREACH: case ENETUNREACH: case ETIMEDOUT: case ENXIO:
    case EHOSTDOWN: return kBadNetPath;
    case EPIPE: case ECONNRESET: case ECONNABORTED: return kVcDisconnected;
    case EBADF: return kInvalidHandle;
    case EBUSY: case EAGAIN: return kNetworkBusy;
    case ENOSPC: case EDQUOT: return kPrintQueueFull;
    case EINVAL: return kInvalidParameter;
    default: return kUnexpectedNetError;
  }
}

std::string url_of(const std::string& server, const std::string& share = {}, const std::string& path = {}) {
  std::string url = "smb://" + server;
  if (!share.empty()) url += "/" + share;
  if (!path.empty()) {
    url += "/";
    for (char c : path) url += c == '\\' ? '/' : c;
  }
  return url;
}

class LibsmbBackend : public Backend {
 public:
  LibsmbBackend() : ctx_(new_context()) {}
  ~LibsmbBackend() override {
    if (!ctx_) return;
    for (auto& [handle, file] : files_) smbc_getFunctionClose(ctx_)(ctx_, file);
    smbc_free_context(ctx_, 1);
  }

  int32_t open(const Unc& unc, FileHandle* out) override {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    const std::string url = url_of(unc.server, unc.share, unc.path);
    errno = 0;
    SMBCFILE* file = unc.path.empty()
                         ? smbc_getFunctionOpenPrintJob(ctx_)(ctx_, url.c_str())
                         : smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!file) return from_errno(errno);
    *out = next_handle_++;
    files_[*out] = file;
    return kSuccess;
  }

  int32_t read(const Unc& unc, size_t max, std::string* out) override {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    const std::string url = url_of(unc.server, unc.share, unc.path);
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), O_RDONLY, 0);
    if (!file) return errno == ENOENT ? kFileNotFound : from_errno(errno);
    out->resize(max);
    size_t got = 0;
    int32_t rc = kSuccess;
    while (got < max) {
      errno = 0;
      const ssize_t n = smbc_getFunctionRead(ctx_)(ctx_, file, out->data() + got, max - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        rc = from_errno(errno ? errno : EIO);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    smbc_getFunctionClose(ctx_)(ctx_, file);
    out->resize(rc == kSuccess ? got : 0);
    return rc;
  }

  int32_t write(FileHandle handle, const void* data, size_t count, size_t* done) override {
    *done = 0;
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) return kInvalidHandle;
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
      errno = 0;
      const ssize_t n = smbc_getFunctionWrite(ctx_)(ctx_, it->second, p, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return from_errno(errno ? errno : EIO);
      p += n;
      count -= static_cast<size_t>(n);
      *done += static_cast<size_t>(n);
    }
    return kSuccess;
  }

  int32_t close(FileHandle handle) override {
    std::lock_guard lock(mutex_);
    auto it = files_.find(handle);
    if (it == files_.end()) return kInvalidHandle;
    errno = 0;
    const int rc = smbc_getFunctionClose(ctx_)(ctx_, it->second);
    files_.erase(it);
    return rc == 0 ? kSuccess : from_errno(errno);
  }

  // libsmbclient reads no queue state (its print-job list is the LAN Manager
  // call, SMB1 only and without job states), so the queue is read over the
  // spoolss RPC service by Samba's rpcclient; see queue_reader.cpp.
  // A job's start asks several times in a row: an answer serves for a
  // second, and a server that does not offer the service is not asked again
  // for a while.
  int32_t add_connection(const Unc& unc, std::string_view user, std::string_view password) override {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    const std::string server = platform::text::lower(unc.server);
    forget(server);
    if (!user.empty()) {
      auto c = std::make_unique<Credentials>();
      const size_t slash = user.find('\\');
      if (slash != std::string_view::npos) {
        c->workgroup.assign(user.substr(0, slash));
        user.remove_prefix(slash + 1);
      }
      c->user.assign(user);
      // Room for the terminator first: a growing buffer would leave a copy
      // of the password behind, unwiped.
      c->password.reserve(password.size() + 1);
      c->password.assign(password.begin(), password.end());
      c->password.push_back('\0');
      users_[server] = std::move(c);
    }
    // Reached at once, so that a refused login is answered here: without
    // the library's fallback to an anonymous login, which would take a
    // wrong password for a connection.
    errno = 0;
    if (!user.empty()) smbc_setOptionNoAutoAnonymousLogin(ctx_, 1);
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx_)(ctx_, url_of(unc.server, unc.share).c_str());
    smbc_setOptionNoAutoAnonymousLogin(ctx_, 0);
    if (!dir) {
      const int e = errno;
      forget(server);
      // The library tells a refused login by EACCES or EPERM.
      if ((e == EPERM || e == EACCES) && !user.empty()) return kLogonFailure;
      return e == ENOENT ? kBadNetName : from_errno(e);
    }
    smbc_getFunctionClosedir(ctx_)(ctx_, dir);
    return kSuccess;
  }

  int32_t cancel_connection(const Unc& unc) override {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    forget(platform::text::lower(unc.server));
    return kSuccess;
  }

  int32_t check_write_access(const Unc& unc) override {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    char name[48];
    std::snprintf(name, sizeof name, "~brl%ld-%u.tmp", static_cast<long>(::getpid()), probes_++);
    const std::string url = url_of(unc.server, unc.share, unc.path.empty() ? name : unc.path + "\\" + name);
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!file) return errno == ENOENT ? kFileNotFound : from_errno(errno);
    smbc_getFunctionClose(ctx_)(ctx_, file);
    smbc_getFunctionUnlink(ctx_)(ctx_, url.c_str());
    return kSuccess;
  }

  int32_t query_printer(const Unc& unc, PrinterState* out) override {
    const std::string key = platform::text::lower(unc.server + "\\" + unc.share);
    const std::string server = platform::text::lower(unc.server);
    const uint64_t now = platform::now_ms();
    {
      std::lock_guard lock(queue_mutex_);
      if (auto it = no_service_.find(server); it != no_service_.end() && now - it->second < kNoServiceMs)
        return kNotSupported;
      if (auto it = answers_.find(key); it != answers_.end() && now - it->second.at < kAnswerMs) {
        *out = it->second.state;
        return it->second.rc;
      }
    }
    const int32_t rc = queues_.read(unc.server, unc.share, smb_port(), out);
    std::lock_guard lock(queue_mutex_);
    if (rc == kNotSupported) {
      no_service_[server] = now;
    } else {
      no_service_.erase(server);
      answers_[key] = {now, rc, *out};
    }
    if (answers_.size() > 256) answers_.clear();
    return rc;
  }

  int32_t list_domains(std::vector<NetResource>* out) override {
    return list("smb://", out);
  }
  int32_t list_servers(const std::string& domain, std::vector<NetResource>* out) override {
    return list(url_of(domain), out);
  }
  int32_t list_shares(const std::string& server, std::vector<NetResource>* out) override {
    return list(url_of(server), out, server);
  }

 private:
  // Guest (an unknown user without password, which a server that maps bad
  // users to guest accepts), unless the server was connected as a user.
  // Called inside the library's calls, which run under mutex_.
  static void auth(SMBCCTX* ctx, const char* server, const char*, char* workgroup, int workgroup_len,
                   char* user, int user_len, char* password, int password_len) {
    auto* self = static_cast<LibsmbBackend*>(smbc_getOptionUserData(ctx));
    const Credentials* c = nullptr;
    if (self && server) {
      const auto it = self->users_.find(platform::text::lower(server));
      if (it != self->users_.end()) c = it->second.get();
    }
    if (!c) {
      put_text(user, user_len, "guest");
      put_text(password, password_len, "");
      return;
    }
    if (!c->workgroup.empty()) put_text(workgroup, workgroup_len, c->workgroup.c_str());
    put_text(user, user_len, c->user.c_str());
    put_text(password, password_len, c->password.data());
  }

  // Drops the user of a server, and the sessions the library keeps idle, so
  // that the next call on it logs in afresh. The library looks for a kept
  // session by the context's own user name before it asks for a login,
  // and so would take a guest session for one of the user: none is kept.
  void forget(const std::string& server) {
    users_.erase(server);
    smbc_getFunctionPurgeCachedServers(ctx_)(ctx_);
  }

  SMBCCTX* new_context() {
    SMBCCTX* ctx = smbc_new_context();
    if (!ctx) return nullptr;
    smbc_setOptionUserData(ctx, this);
    smbc_setDebug(ctx, 0);
    smbc_setPort(ctx, smb_port());
    smbc_setFunctionAuthDataWithContext(ctx, auth);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    if (!smbc_init_context(ctx)) {
      smbc_free_context(ctx, 1);
      return nullptr;
    }
    return ctx;
  }

  int32_t list(const std::string& url, std::vector<NetResource>* out, const std::string& server = {}) {
    std::lock_guard lock(mutex_);
    if (!ctx_) return kUnexpectedNetError;
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx_)(ctx_, url.c_str());
    if (!dir) {
      const int e = errno;
      const int32_t rc = from_errno(e);
      if (rc == kBadNetName) return kBadNetPath;
      // An error with no Windows number of its own is the provider's: its
      // text travels to get_last_error.
      if (rc == kUnexpectedNetError && e != 0) {
        char text[256] = {};
        return provider_error(e, strerror_r(e, text, sizeof text));
      }
      return rc;
    }
    while (struct smbc_dirent* e = smbc_getFunctionReaddir(ctx_)(ctx_, dir)) {
      NetResource r;
      const std::string name(e->name);  // terminated by the library
      if (e->comment) r.comment = e->comment;
      switch (e->smbc_type) {
        case SMBC_WORKGROUP:
          r.display_type = RESOURCEDISPLAYTYPE_DOMAIN;
          r.usage = RESOURCEUSAGE_CONTAINER;
          r.remote_name = name;
          break;
        case SMBC_SERVER:
          r.display_type = RESOURCEDISPLAYTYPE_SERVER;
          r.usage = RESOURCEUSAGE_CONTAINER;
          r.remote_name = "\\\\" + name;
          break;
        case SMBC_FILE_SHARE:
        case SMBC_PRINTER_SHARE:
          r.type = e->smbc_type == SMBC_PRINTER_SHARE ? RESOURCETYPE_PRINT : RESOURCETYPE_DISK;
          r.display_type = RESOURCEDISPLAYTYPE_SHARE;
          r.usage = RESOURCEUSAGE_CONNECTABLE;
          r.remote_name = "\\\\" + server + "\\" + name;
          break;
        default:
          continue;  // IPC$, comms shares, files
      }
      out->push_back(std::move(r));
    }
    smbc_getFunctionClosedir(ctx_)(ctx_, dir);
    return kSuccess;
  }

  static constexpr uint64_t kAnswerMs = 1000;
  static constexpr uint64_t kNoServiceMs = 30000;
  struct Answer {
    uint64_t at;
    int32_t rc;
    PrinterState state;
  };
  QueueReader queues_;
  std::mutex queue_mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, uint64_t> no_service_;

  std::mutex mutex_;
  SMBCCTX* ctx_ = nullptr;
  std::map<std::string, std::unique_ptr<Credentials>> users_;  // by lower-case server
  unsigned probes_ = 0;
  std::map<FileHandle, SMBCFILE*> files_;
  FileHandle next_handle_ = 1;
};

}  // namespace

std::unique_ptr<Backend> make_libsmbclient_backend() { return std::make_unique<LibsmbBackend>(); }

}  // namespace platform::smb
