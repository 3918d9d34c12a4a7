// The local port monitor every system has: the parallel and serial ports and
// FILE:, each writing its jobs to the file or device path its setting names,
// or to a share (an LPT port captured to one, or a setting that is a UNC path).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "internal.h"
#include "pack.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/text.h"

namespace platform::spooler {

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

enum class Kind { kDevice, kFile };

// The object behind a port HANDLE. At most one of fd and share is open; while both are unset no
// document is in progress, which is how StartLocalDoc and WriteLocalPort tell. A non-empty partial
// names a file this port created and still has to rename or delete.
struct LocalPort {
  std::string name;  // as listed, "LPT1:"
  Kind kind = Kind::kDevice;
  int fd = -1;
  smb::FileHandle share = smb::kInvalidFile;
  fs::path target;  // FILE:'s file, written as `partial` until the job ends
  fs::path partial;
  ~LocalPort() { close_all(); }
  // Can be called repeatedly, since each member is reset once released. A partial file still named
  // here belongs to an unfinished or failed job and is deleted; the error_code overload keeps a
  // failed removal from throwing out of the destructor.
  void close_all() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (share != smb::kInvalidFile) smb::close_file(share);
    share = smb::kInvalidFile;
    if (!partial.empty()) {
      std::error_code ec;
      fs::remove(partial, ec);
      partial.clear();
    }
  }
};


uint32_t from_errno(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: case ELOOP: case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return ERROR_ACCESS_DENIED;
    case ENOSPC: case EDQUOT: case EFBIG: return ERROR_DISK_FULL;
    case EBUSY: return ERROR_BUSY;
    case ENXIO: case ENODEV: return ERROR_NOT_READY;
    default: return ERROR_WRITE_FAULT;
  }
}

// Yields the spelling in kLocalPorts, which has static lifetime, so "lpt1:" becomes "LPT1:". The
// colon is required: "LPT1" gives null.
const char* listed_name(const char* name) {
  if (!name) return nullptr;
  for (const char* p : kLocalPorts) {
    if (text::equal_nocase(p, name)) return p;
  }
  return nullptr;
}

// "LPT1:" -> "LPT1".
std::string bare(const std::string& port) { return port.substr(0, port.find(':')); }

// Has two ways to answer: a file or device path, or an empty path with *unc filled in, so the
// caller must look at unc before using the path. A missing or empty setting gives the default
// target.
fs::path setting_target(const std::string& port, std::string* unc) {
  std::string value;
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, kLocalPortTargets, port, &value) == reg::kSuccess && !value.empty()) {
    if (value.compare(0, 2, "\\\\") == 0) {
      *unc = value;
      return {};
    }
    fs::path p(value);
    return p.is_absolute() ? p : paths::root() / p;
  }
  return default_local_port_target(port.c_str());
}

// FILE: writes beside its target and renames at the job's end, so a job
// that fails leaves the former file as it was.
uint32_t open_partial(LocalPort* port) {
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fs::path p = port->target;
    p += ".partial-" + std::to_string(random());
    // O_EXCL fails on an existing name, so the port does not write into, or later delete, a file
    // it did not create. The name is the target's plus a suffix, which keeps both in one
    // directory, as rename cannot cross file systems.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      port->fd = fd;
      port->partial = p;
      return 0;
    }
    if (errno != EEXIST) return from_errno(errno);
  }
  return ERROR_WRITE_FAULT;
}

// Picks the target in this order: the share an LPT port is captured to, the output file the job
// names (FILE: alone), the port's setting, the default. On success either fd or share is open; on
// failure the caller clears up with close_all.
uint32_t open_target(LocalPort* port, const uint8_t* doc_info, uint32_t level) {
  std::string unc;
  if (port->name.compare(0, 3, "LPT") == 0) {
    std::string remote;
    if (reg::read_string(reg::HKEY_CURRENT_USER, std::string(kCapturedPorts) + "\\" + bare(port->name), "RemotePath",
                         &remote) == reg::kSuccess && !remote.empty())
      unc = remote;
  }
  fs::path target;
  if (unc.empty()) {
    DOC_INFO_1 d{};
    // Copied because the bytes may not be aligned for the struct. Without level 1 data d stays
    // zeroed and no output file is named.
    if (doc_info && level == 1) std::memcpy(&d, doc_info, sizeof d);
    if (port->kind == Kind::kFile && d.pOutputFile && *d.pOutputFile) {
      target = fs::path(d.pOutputFile);
    } else {
      target = setting_target(port->name, &unc);
      // The default folder is created on demand; a setting that points into another, missing
      // folder fails with ERROR_PATH_NOT_FOUND.
      if (unc.empty() && target == default_local_port_target(port->name.c_str())) paths::ensure_dir(target.parent_path());
    }
  }
  if (!unc.empty()) {
    const int32_t rc = smb::open_file(unc, &port->share);
    return rc == smb::kSuccess ? 0 : static_cast<uint32_t>(rc);
  }
  struct stat st{};
  const bool device = ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  if (device) {
    if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    // O_NOCTTY keeps a serial line from becoming the process's controlling terminal. FILE: pointed
    // at a device also comes this way, with no partial file.
    port->fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return port->fd >= 0 ? 0 : from_errno(errno);
  }
  if (port->kind == Kind::kFile) {
    port->target = target;
    return open_partial(port);
  }
  // A parallel or serial port's file receives each job after the last, as
  // the device would.
  port->fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
  return port->fd >= 0 ? 0 : from_errno(errno);
}

LocalPort* port_of(HANDLE h) { return static_cast<LocalPort*>(h); }

BOOL EnumLocalPorts(char*, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  if (needed) *needed = 0;
  if (level != 1 && level != 2) {
    if (returned) *returned = 0;
    return fail(ERROR_INVALID_LEVEL);
  }
  static const std::string kDescription = "Local Port";
  static const std::string kMonitor = kLocalPortMonitor;
  const size_t count = std::size(kLocalPorts);
  if (level == 1) {
    return pack<PORT_INFO_1>(buffer, size, needed, returned, count, [](size_t i, PORT_INFO_1& r, StringPlacer& put) {
      const std::string name = kLocalPorts[i];
      r.pName = put.put(&name);
    });
  }
  return pack<PORT_INFO_2>(buffer, size, needed, returned, count, [](size_t i, PORT_INFO_2& r, StringPlacer& put) {
    const std::string name = kLocalPorts[i];
    r.pPortName = put.put(&name);
    r.pMonitorName = put.put(&kMonitor);
    r.pDescription = put.put(&kDescription);
    r.fPortType = PORT_TYPE_WRITE;
  });
}

// Does not touch the target, so a bad path or unreachable share first shows in StartLocalDoc. The
// handle owns the LocalPort until CloseLocalPort deletes it.
BOOL OpenLocalPort(char* name, HANDLE* handle) {
  if (!handle) return fail(ERROR_INVALID_PARAMETER);
  *handle = nullptr;
  const char* listed = listed_name(name);
  if (!listed) return fail(ERROR_UNKNOWN_PORT);
  auto port = std::make_unique<LocalPort>();
  port->name = listed;
  port->kind = text::equal_nocase(listed, "FILE:") ? Kind::kFile : Kind::kDevice;
  *handle = port.release();
  return ok();
}

BOOL StartLocalDoc(HANDLE h, char*, uint32_t, uint32_t level, uint8_t* doc_info) {
  LocalPort* port = port_of(h);
  if (!port) return fail(ERROR_INVALID_HANDLE);
  if (port->fd >= 0 || port->share != smb::kInvalidFile) return fail(ERROR_BUSY);  // one document at a time
  if (const uint32_t err = open_target(port, doc_info, level); err != 0) {
    port->close_all();
    return fail(err);
  }
  return ok();
}

BOOL WriteLocalPort(HANDLE h, uint8_t* data, uint32_t count, uint32_t* written) {
  if (written) *written = 0;
  LocalPort* port = port_of(h);
  if (!port) return fail(ERROR_INVALID_HANDLE);
  if (!data && count) return fail(ERROR_INVALID_PARAMETER);
  if (port->share != smb::kInvalidFile) {
    size_t n = 0;
    const int32_t rc = smb::write_file(port->share, data, count, &n);
    if (rc != smb::kSuccess) return fail(static_cast<uint32_t>(rc));
  } else if (port->fd >= 0) {
    // write may accept fewer bytes than asked: if 3000 of 4096 go out, the next pass sends the
    // remaining 1096 from data + 3000. A failure midway leaves *written at 0, although earlier
    // pieces have gone out.
    for (uint32_t done = 0; done < count;) {
      const ssize_t n = ::write(port->fd, data + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(n < 0 ? from_errno(errno) : ERROR_WRITE_FAULT);
      done += static_cast<uint32_t>(n);
    }
  } else {
    return fail(ERROR_INVALID_HANDLE);  // no document started
  }
  if (written) *written = count;
  return ok();
}

// Finishes a FILE: job in a fixed order: sync, close, rename. The former file is replaced once the
// new one is complete on disk; after an error partial stays set, so the close_all at the end
// deletes it and the former file remains.
BOOL EndLocalDoc(HANDLE h) {
  LocalPort* port = port_of(h);
  if (!port) return fail(ERROR_INVALID_HANDLE);
  uint32_t err = 0;
  if (port->share != smb::kInvalidFile) {
    err = static_cast<uint32_t>(smb::close_file(port->share));
    port->share = smb::kInvalidFile;
  }
  if (port->fd >= 0) {
    if (!port->partial.empty() && ::fsync(port->fd) != 0) err = from_errno(errno);
    if (::close(port->fd) != 0 && !err) err = from_errno(errno);
    port->fd = -1;
  }
  if (!port->partial.empty()) {
    if (!err && ::rename(port->partial.c_str(), port->target.c_str()) != 0) err = from_errno(errno);
    if (!err) port->partial.clear();
  }
  port->close_all();
  return err ? fail(err) : ok();
}

// Closing amid a document drops a FILE: job, as the destructor deletes the partial file. A null
// handle is accepted.
BOOL CloseLocalPort(HANDLE h) {
  delete port_of(h);
  return ok();
}

}  // namespace

fs::path default_local_port_target(const char* port) {
  const char* listed = listed_name(port);
  if (!listed) return {};
  return paths::spool_dir() / "ports" / bare(listed);
}

// One table for the life of the process, filled in MONITOR's slot order. The null slots, such as
// ReadPort and the add, configure and delete calls, mark operations these fixed ports do not
// offer.
MONITOREX* local_port_monitor() {
  static MONITOREX table{sizeof(MONITOR),
                         {EnumLocalPorts, OpenLocalPort, nullptr, StartLocalDoc, WriteLocalPort, nullptr, EndLocalDoc,
                          CloseLocalPort, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
  return &table;
}

// ---- the LPT ports' connections ------------------------------------------------

namespace {

// "LPT1", "lpt2:" ... -> "LPT1"; empty for anything else.
std::string lpt_name(const char* port) {
  if (!port) return {};
  std::string p = text::upper(port);
  // Removes one colon at most: "lpt2:" passes as LPT2, "LPT2::" does not.
  if (!p.empty() && p.back() == ':') p.pop_back();
  return p == "LPT1" || p == "LPT2" || p == "LPT3" ? p : std::string();
}

}  // namespace

// Nothing is stored until the share has answered. open_target reads the key at the start of each
// LPT job, so a capture affects the next document and not one already open.
BOOL CapturePort(const char* port, const char* remote) {
  const std::string lpt = lpt_name(port);
  if (lpt.empty() || !remote) return fail(ERROR_INVALID_PARAMETER);
  smb::Unc unc;
  if (smb::parse_unc(remote, &unc) != smb::kSuccess || !unc.path.empty()) return fail(ERROR_BAD_NET_NAME);
  if (const uint32_t err = check_remote_printer(remote); err != 0) return fail(err);
  const std::string key = std::string(kCapturedPorts) + "\\" + lpt;
  const int32_t rc = reg::write_values(reg::HKEY_CURRENT_USER, key,
                                      {reg::string_value("RemotePath", remote), reg::dword_value("ConnectionType", 2)});
  return rc == reg::kSuccess ? ok() : fail(static_cast<uint32_t>(rc));
}

BOOL ReleasePort(const char* port) {
  const std::string lpt = lpt_name(port);
  if (lpt.empty()) return fail(ERROR_INVALID_PARAMETER);
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, kCapturedPorts, &key) != reg::kSuccess)
    return fail(ERROR_NOT_CONNECTED);
  const int32_t rc = reg::RegDeleteKey(key, lpt.c_str());
  reg::RegCloseKey(key);
  return rc == reg::kSuccess ? ok() : fail(rc == reg::kFileNotFound ? ERROR_NOT_CONNECTED : static_cast<uint32_t>(rc));
}

BOOL GetCapturedPort(const char* port, char* remote, uint32_t size, uint32_t* needed) {
  if (needed) *needed = 0;
  const std::string lpt = lpt_name(port);
  if (lpt.empty()) return fail(ERROR_INVALID_PARAMETER);
  std::string path;
  if (reg::read_string(reg::HKEY_CURRENT_USER, std::string(kCapturedPorts) + "\\" + lpt, "RemotePath", &path) !=
          reg::kSuccess ||
      path.empty())
    return fail(ERROR_NOT_CONNECTED);
  // Set before the size test so that a call with a null buffer learns the size. \\srv\laser has 11
  // characters, so 12 with the NUL.
  if (needed) *needed = static_cast<uint32_t>(path.size() + 1);
  if (!remote || size < path.size() + 1) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(remote, path.c_str(), path.size() + 1);
  return ok();
}

}  // namespace platform::spooler
