// A CUPS backend that prints through a port of the network port monitor.
//
// CUPS runs a backend as
//   nolvik JOB USER TITLE COPIES OPTIONS [FILE]
// with DEVICE_URI=nolvik:/PORTNAME (the monitor's port name, DEVICE-SHARE:
// never the password, which lives only in the port's Destination), and with
// no arguments to list the devices it offers. The job is read from FILE, or
// from standard input, and handed to the monitor's port through OpenPort,
// StartDocPort, WritePort and EndDocPort, in the monitor that the spooler
// layer's Monitors key names. A local job of the spooler layer stands for
// the CUPS job, so the monitor can show the remote queue's state on it and
// see a cancel; its state goes to CUPS as STATE: and INFO: lines on stderr.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/text.h"

namespace {

namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace text = platform::text;

constexpr const char* kScheme = "nolvik";
constexpr const char* kMonitorName = "Vextral Network Port";
constexpr const char* kMonitorsKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
constexpr const char* kDriverName = "Vextral CUPS Raw";
constexpr size_t kMaxPortName = 32;
// What one WritePort hands the monitor, as the spooler's own print path
// does: libsmbclient sends a write as one request and waits for its answer,
// so a pipe's 64 KiB reads passed on one by one would cost a round trip each.
constexpr size_t kChunk = 4 * 1024 * 1024;

// CUPS's backend exit codes.
enum ExitCode { kOk = 0, kFailed = 1, kStop = 4, kCancel = 5, kRetry = 6 };

void report(const char* kind, const std::string& text) { std::fprintf(stderr, "%s: %s\n", kind, text.c_str()); }

template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

// The port name of a device URI: nolvik:/NAME or nolvik://NAME.
bool port_of_uri(const char* uri, std::string* port) {
  if (!uri) return false;
  std::string_view u(uri);
  const std::string prefix = std::string(kScheme) + ":";
  if (!u.starts_with(prefix)) return false;
  u.remove_prefix(prefix.size());
  while (u.starts_with("/")) u.remove_prefix(1);
  if (u.empty() || u.size() > kMaxPortName) return false;
  for (unsigned char c : u) {
    if (c < 0x21 || c == 0x7f || c == '/' || c == '\\' || c == '@' || c == '%') return false;
  }
  *port = std::string(u);
  return true;
}

// The monitor's library as the Monitors key names it.
std::string monitor_library() {
  std::string dll;
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorsKey) + "\\" + kMonitorName, "Driver", &dll) !=
          reg::kSuccess ||
      dll.empty())
    return {};
  std::filesystem::path p(dll);
  if (p.is_absolute()) return p.string();
  if (auto found = platform::paths::find_nocase(platform::paths::system_dir(), dll)) return found->string();
  return (platform::paths::system_dir() / dll).string();
}

// The monitor's ports, for the device list.
std::vector<std::string> monitor_ports() {
  std::vector<std::string> out;
  uint32_t needed = 0, count = 0;
  sp::EnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  if (!needed || !sp::EnumPorts(nullptr, 2, buf.data(), needed, &needed, &count)) return out;
  const auto* ports = reinterpret_cast<const sp::PORT_INFO_2*>(buf.data());
  for (uint32_t i = 0; i < count; ++i) {
    if (ports[i].pMonitorName && text::equal_nocase(ports[i].pMonitorName, kMonitorName))
      out.push_back(ports[i].pPortName);
  }
  return out;
}

// The local printer that stands for the CUPS queue, on the port.
sp::HANDLE local_printer(const std::string& name, const std::string& port) {
  sp::HANDLE h = nullptr;
  if (sp::OpenPrinter(name.c_str(), &h, nullptr)) return h;
  const char deps[] = "\0";
  sp::DRIVER_INFO_3 d{3, const_cast<char*>(kDriverName), nullptr, const_cast<char*>("RAW.DLL"),
                      const_cast<char*>("RAW.DAT"), const_cast<char*>("RAWUI.DLL"), nullptr,
                      const_cast<char*>(deps), nullptr, const_cast<char*>("RAW")};
  sp::AddPrinterDriver(nullptr, 3, bytes(d));
  sp::PRINTER_INFO_2 p{};
  p.pPrinterName = const_cast<char*>(name.c_str());
  p.pPortName = const_cast<char*>(port.c_str());
  p.pDriverName = const_cast<char*>(kDriverName);
  p.pDatatype = const_cast<char*>("RAW");
  return sp::AddPrinter(nullptr, 2, bytes(p));
}

std::atomic<bool> g_cancelled{false};
int g_signal_pipe[2] = {-1, -1};
void on_term(int) {
  g_cancelled = true;
  const char c = 'x';
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &c, 1);
}

// Reports the local job's state (the remote queue's, as the monitor mirrors
// it) and turns a cancel from CUPS into the deletion of the local job, which
// ends the monitor's waits and retries.
class JobWatch {
 public:
  JobWatch(sp::HANDLE printer, uint32_t job) : printer_(printer), job_(job) {
    thread_ = std::thread([this] { run(); });
  }
  ~JobWatch() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    const char c = 'q';
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &c, 1);
    thread_.join();
  }

 private:
  void run() {
    uint32_t shown = 0;
    std::thread cancel([this] {
      char c = 0;
      while (::read(g_signal_pipe[0], &c, 1) == 1 || errno == EINTR) {
        if (g_cancelled) sp::SetJob(printer_, job_, 0, nullptr, sp::JOB_CONTROL_DELETE);
        std::lock_guard lock(mutex_);
        if (done_) return;
      }
    });
    std::unique_lock lock(mutex_);
    while (!done_) {
      lock.unlock();
      std::vector<uint8_t> buf(4096);
      uint32_t needed = 0;
      uint32_t status = 0;
      if (sp::GetJob(printer_, job_, 1, buf.data(), static_cast<uint32_t>(buf.size()), &needed))
        status = reinterpret_cast<const sp::JOB_INFO_1*>(buf.data())->Status & 0x73;
      if (status != shown) {
        show(shown, status);
        shown = status;
      }
      lock.lock();
      platform::clock().wait_for(lock, cv_, 1000, [this] { return done_; });
    }
    lock.unlock();
    cancel.join();
  }
  static void show(uint32_t before, uint32_t now) {
    const struct { uint32_t bit; const char* reason; const char* info; } kStates[] = {
        {sp::JOB_STATUS_PAUSED, "paused", "The print server's queue is paused."},
        {sp::JOB_STATUS_PAPEROUT, "media-empty-error", "The printer is out of paper."},
        {sp::JOB_STATUS_ERROR, "other-error", "The print server's queue cannot be read."},
    };
    for (const auto& s : kStates) {
      if ((now & s.bit) && !(before & s.bit)) {
        report("STATE", std::string("+") + s.reason);
        report("INFO", s.info);
      } else if (!(now & s.bit) && (before & s.bit)) {
        report("STATE", std::string("-") + s.reason);
      }
    }
  }

  sp::HANDLE printer_;
  uint32_t job_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Reads what the input has for buf: waits for the first bytes, then takes
// more only while more is there at once, so a slow writer's data goes out as
// it comes and a file's in whole buffers. The count read (0 at the end), or -1.
ssize_t fill(int fd, std::vector<uint8_t>& buf) {
  size_t got = 0;
  while (got < buf.size()) {
    if (got > 0) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) break;
    }
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool send_all(const sp::MONITOR& m, sp::HANDLE port, int fd, uint32_t* error) {
  std::vector<uint8_t> buf(kChunk);
  while (true) {
    const ssize_t n = fill(fd, buf);
    if (n < 0) {
      *error = sp::ERROR_INVALID_HANDLE;
      return false;
    }
    if (n == 0) return true;
    uint32_t left = static_cast<uint32_t>(n);
    uint8_t* at = buf.data();
    while (left > 0) {
      uint32_t written = 0;
      if (!m.pfnWritePort(port, at, left, &written) || written == 0) {
        *error = sp::GetLastError();
        return false;
      }
      written = std::min(written, left);
      at += written;
      left -= written;
    }
  }
}

// Why the print server did not take the job, in words, with the Windows
// error number after it for whoever reads the log further.
std::string failure_text(uint32_t error) {
  const struct { uint32_t error; const char* cause; } kCauses[] = {
      {53, "The print server does not answer"},
      {67, "The share does not exist on the print server"},
      {240, "The connection to the print server was lost"},
      {59, "The connection to the print server was lost"},
      {6, "The connection to the print server was lost"},
      {54, "The network is busy"},
      {61, "The print server's queue is full"},
      {70, "The print server's share is paused"},
      {5, "The print server refused access to the share"},
      {86, "The print server refused the printer password"},
  };
  std::string cause = "The print server did not take the job";
  for (const auto& c : kCauses) {
    if (c.error == error) cause = c.cause;
  }
  return cause + " (error " + std::to_string(error) + ").";
}

int list_devices() {
  for (const auto& port : monitor_ports()) {
    std::printf("network %s:/%s \"Unknown\" \"%s (%s)\"\n", kScheme, port.c_str(), port.c_str(), kMonitorName);
  }
  if (monitor_ports().empty()) std::printf("network %s \"Unknown\" \"%s\"\n", kScheme, kMonitorName);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return list_devices();
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return kFailed;
  }
  std::string port;
  if (!port_of_uri(std::getenv("DEVICE_URI"), &port)) {
    report("ERROR", "The device URI does not name a port of the Vextral Network Port monitor (nolvik:/DEVICE-SHARE).");
    return kStop;
  }
  char* end = nullptr;
  const long copies_arg = std::strtol(argv[4], &end, 10);
  const long copies = (*end == '\0' && copies_arg >= 1 && copies_arg <= 9999) ? copies_arg : 1;
  int fd = 0;
  if (argc == 7) {
    fd = ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      report("ERROR", "Unable to open the print file.");
      return kFailed;
    }
  }

  const std::string library = monitor_library();
  void* lib = library.empty() ? nullptr : ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto init = lib ? reinterpret_cast<sp::InitializePrintMonitorFn>(::dlsym(lib, "InitializePrintMonitor")) : nullptr;
  if (!init) {
    report("ERROR", "The Vextral Network Port monitor is not installed.");
    return kStop;
  }
  const std::string root = std::string(kMonitorsKey) + "\\" + kMonitorName;
  sp::MONITOREX* table = init(root.c_str());
  const sp::MONITOR& m = table->Monitor;

  const char* queue = std::getenv("PRINTER");
  const std::string printer_name = std::string("CUPS ") + (queue && *queue ? queue : port.c_str());
  sp::HANDLE printer = local_printer(printer_name, port);
  if (!printer) {
    report("ERROR", "The port " + port + " is not a port of the Vextral Network Port monitor.");
    return kStop;
  }
  ::pipe2(g_signal_pipe, O_CLOEXEC);
  struct sigaction sa {};
  sa.sa_handler = on_term;
  ::sigaction(SIGTERM, &sa, nullptr);

  const std::string title = argv[3];
  std::string document = title.empty() ? std::string("CUPS job ") + argv[1] : title;
  sp::DOC_INFO_1 doc{document.data(), nullptr, const_cast<char*>("RAW")};
  const uint32_t job = sp::StartDocPrinter(printer, 1, bytes(doc));
  if (!job || !sp::EndDocPrinter(printer)) {
    report("ERROR", "Unable to create the local job.");
    return kFailed;
  }

  sp::HANDLE port_handle = nullptr;
  if (!m.pfnOpenPort(port.data(), &port_handle)) {
    report("ERROR", "The port " + port + " is not a port of the Vextral Network Port monitor.");
    return kStop;
  }
  report("STATE", "+connecting-to-device");
  report("INFO", "Connecting to the print server of " + port + ".");
  bool ok = true;
  uint32_t error = 0;
  {
    JobWatch watch(printer, job);
    // Copies of a file are sent one after the other in one document, as
    // CUPS's network backends send them.
    const long passes = argc == 7 ? copies : 1;
    if (!m.pfnStartDocPort(port_handle, const_cast<char*>(printer_name.c_str()), job, 1, nullptr)) {
      error = sp::GetLastError();
      ok = false;
    } else {
      report("STATE", "-connecting-to-device");
      report("INFO", "Printing to " + port + ".");
      for (long pass = 0; ok && pass < passes; ++pass) {
        if (pass > 0 && ::lseek(fd, 0, SEEK_SET) != 0) break;
        ok = send_all(m, port_handle, fd, &error);
      }
      m.pfnEndDocPort(port_handle);
    }
  }
  if (m.pfnClosePort) m.pfnClosePort(port_handle);
  sp::ClosePrinter(printer);
  if (fd > 0) ::close(fd);
  if (g_cancelled) {
    report("INFO", "The job was cancelled.");
    return kCancel;
  }
  if (!ok) {
    report("STATE", "-connecting-to-device");
    report("ERROR", failure_text(error));
    // A server that may take the job later: CUPS tries again. A connection
    // lost mid-job shows as 240 or, when the redirector cannot tell, 59.
    const bool later = error == 53 || error == 54 || error == 59 || error == 61 || error == 67 || error == 70 ||
                       error == 240;
    return later ? kRetry : kFailed;
  }
  report("INFO", "The job was sent to " + port + ".");
  return kOk;
}
