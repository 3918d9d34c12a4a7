// Reading a remote print queue through the spoolss RPC service, which every
// SMB2 server with printers offers. Samba's rpcclient speaks it; it runs
// with an argument vector (no shell) and takes its commands on standard
// input, and what it prints is parsed defensively: a line that does not
// read as expected is skipped, never trusted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend.h"

extern char** environ;

namespace platform::smb {

namespace {

constexpr const char* kRpcclient = "/usr/bin/rpcclient";
constexpr size_t kMaxOutput = 1 << 20;
constexpr int kTimeoutMs = 15000;

// Names passed on rpcclient's command line and in its commands: what its
// command parser would split or interpret is refused.
bool safe_name(const std::string& s) {
  if (s.empty() || s.size() > 255) return false;
  for (unsigned char c : s) {
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '$')) return false;
  }
  return true;
}

bool parse_hex(std::string_view s, uint32_t* out) {
  if (s.size() < 3 || s.size() > 10 || s.substr(0, 2) != "0x") return false;
  uint32_t v = 0;
  for (char c : s.substr(2)) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                              : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

bool parse_uint(std::string_view s, uint32_t* out) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  *out = v;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// "POS: jobid[ID]: USER DOCUMENT [STATUS TEXT] DONE/TOTAL pages"
bool parse_job_line(std::string_view line, RemoteJob* job) {
  const size_t open = line.find(": jobid[");
  if (open == std::string_view::npos) return false;
  uint32_t position = 0;
  if (!parse_uint(trim(line.substr(0, open)), &position)) return false;
  line.remove_prefix(open + 8);
  const size_t close = line.find("]: ");
  if (close == std::string_view::npos || !parse_uint(line.substr(0, close), &job->id)) return false;
  line.remove_prefix(close + 3);
  const size_t pages = line.rfind(" pages");
  if (pages == std::string_view::npos) return false;
  line = line.substr(0, pages);
  const size_t counts = line.rfind(' ');
  if (counts == std::string_view::npos) return false;
  line = trim(line.substr(0, counts));
  const size_t user_end = line.find(' ');
  job->user = std::string(line.substr(0, user_end));
  job->document = user_end == std::string_view::npos ? std::string() : std::string(trim(line.substr(user_end)));
  return !job->user.empty();
}

}  // namespace

int32_t parse_rpcclient_queue(std::string_view share, std::string_view output, PrinterState* out) {
  *out = {};
  bool found = false, listed = false;
  bool in_share = false;
  while (!output.empty()) {
    const size_t nl = output.find('\n');
    const std::string_view line = trim(output.substr(0, nl));
    output = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
    // The printer list: one block a printer, its share name before its status.
    if (line.starts_with("sharename:[") && line.ends_with("]")) {
      const std::string_view name = line.substr(11, line.size() - 12);
      in_share = name.size() == share.size() &&
                 std::equal(name.begin(), name.end(), share.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                 });
      found = found || in_share;
      listed = true;
      continue;
    }
    if (in_share && line.starts_with("status:[") && line.ends_with("]")) {
      uint32_t status = 0;
      if (parse_hex(line.substr(8, line.size() - 9), &status))
        out->status = (status & PRINTER_STATUS_PAUSED) ? uint32_t{PRINTER_STATUS_PAUSED} : 0u;
      in_share = false;
      continue;
    }
    RemoteJob job;
    if (parse_job_line(line, &job) && out->jobs.size() < 4096) out->jobs.push_back(std::move(job));
  }
  // A listed printer: its state (the jobs only where the server let us read
  // them). None: the server has no such printer, or offers no list.
  if (found) return kSuccess;
  return listed ? kBadNetName : kNotSupported;
}

int32_t read_queue_with_rpcclient(const std::string& server, const std::string& share, uint16_t port,
                                  PrinterState* out) {
  *out = {};
  if (::access(kRpcclient, X_OK) != 0) return kNotSupported;
  if (!safe_name(server) || !safe_name(share)) return kNotSupported;
  int in[2], outp[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return kUnexpectedNetError;
  if (::pipe2(outp, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return kUnexpectedNetError;
  }
  std::vector<std::string> args = {kRpcclient, "-N", "-U", "", "-p", std::to_string(port), server};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outp[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, kRpcclient, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(outp[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(outp[0]);
    return kNotSupported;
  }
  // The printer list needs no open printer handle, which smbd grants only
  // to administrators when rpcclient asks for it; the jobs need one, so
  // where they are refused only the printer's state is known.
  const std::string commands = "enumprinters 2\nenumjobs " + share + " 1\nquit\n";
  // A peer that went away must not end this process.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  [[maybe_unused]] const ssize_t sent = ::write(in[1], commands.data(), commands.size());
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(in[1]);
  std::string output;
  char buf[4096];
  bool timed_out = false;
  while (output.size() < kMaxOutput) {
    pollfd p{outp[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, kTimeoutMs);
    if (ready == 0) {
      timed_out = true;
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t n = ::read(outp[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(outp[0]);
  if (timed_out || output.size() >= kMaxOutput) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return kNotSupported;
  return parse_rpcclient_queue(share, output, out);
}

}  // namespace platform::smb
