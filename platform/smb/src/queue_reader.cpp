// Reading a remote print queue through the spoolss RPC service, which every
// SMB2 server with printers offers. Samba's rpcclient speaks it; it runs
// with an argument vector (no shell) and takes its commands on standard
// input, and what it prints is parsed defensively: a line that does not
// read as expected is skipped, never trusted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backend.h"
#include "platform/clock.h"
#include "platform/text.h"

extern char** environ;

namespace platform::smb {

namespace {

constexpr const char* kRpcclient = "/usr/bin/rpcclient";
constexpr const char* kStdbuf = "/usr/bin/stdbuf";
constexpr size_t kMaxOutput = 1 << 20;
constexpr int kTimeoutMs = 15000;
constexpr uint64_t kIdleMs = 60000;  // a kept rpcclient unused this long is ended
constexpr size_t kMaxKept = 16;      // servers with an rpcclient kept at once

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

// One rpcclient connected to a server. Started through stdbuf: rpcclient
// reads its input with stdio, and a buffered stream would swallow the next
// commands while it waits for input on the descriptor; unbuffered, each
// command stays in the socket until it is read. Each batch of commands ends
// with a command rpcclient does not know, whose complaint marks the end of
// the batch's output. Without stdbuf the session serves one batch, ending
// with "quit", as a plain run of rpcclient.
class QueueReader::Session {
 public:
  enum class Outcome { kAnswered, kEnded, kTimedOut, kTooLong };

  static std::unique_ptr<Session> start(const std::string& server, uint16_t port) {
    const bool persistent = ::access(kStdbuf, X_OK) == 0;
    int in[2], outp[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return nullptr;
    if (::pipe2(outp, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return nullptr;
    }
    std::vector<std::string> args = {kRpcclient, "-N", "-U", "", "-p", std::to_string(port), server};
    if (persistent) args.insert(args.begin(), {kStdbuf, "-i0", "-oL"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[1], 0);
    posix_spawn_file_actions_adddup2(&actions, outp[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[1]);
    ::close(outp[1]);
    if (spawned != 0) {
      ::close(in[0]);
      ::close(outp[0]);
      return nullptr;
    }
    return std::unique_ptr<Session>(new Session(pid, in[0], outp[0], persistent));
  }

  ~Session() {
    ::close(in_);
    ::close(out_);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs `commands` (each ending in a newline); *out gets what they printed.
  Outcome run(const std::string& commands, std::string* out) {
    out->clear();
    std::string batch = commands;
    std::string end;
    if (persistent_) {
      const std::string marker = "brelloc_queue_end_" + nonce_ + "_" + std::to_string(++batches_);
      batch += marker + "\n";
      end = "command not found: " + marker + "\n";
    } else {
      batch += "quit\n";
    }
    // A session whose rpcclient went away fails to take it (no SIGPIPE).
    for (size_t sent = 0; sent < batch.size();) {
      const ssize_t n = ::send(in_, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Outcome::kEnded;
      sent += static_cast<size_t>(n);
    }
    if (!persistent_) ::shutdown(in_, SHUT_WR);
    // rpcclient answers in real time, whatever clock the caller runs on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    char buf[4096];
    size_t searched = 0;
    while (out->size() < kMaxOutput) {
      if (persistent_) {
        // The marker may straddle two reads: search from just before the new bytes.
        const size_t from = searched > end.size() ? searched - end.size() : 0;
        if (const size_t at = out->find(end, from); at != std::string::npos) {
          out->resize(at);
          return Outcome::kAnswered;
        }
        searched = out->size();
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Outcome::kTimedOut;
      pollfd p{out_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Outcome::kTimedOut;
      if (ready < 0) return Outcome::kEnded;
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Outcome::kEnded;
      out->append(buf, static_cast<size_t>(n));
    }
    return Outcome::kTooLong;
  }

  bool persistent() const { return persistent_; }
  uint64_t last_used = 0;

 private:
  Session(pid_t pid, int in, int out, bool persistent) : pid_(pid), in_(in), out_(out), persistent_(persistent) {
    // The server's texts (a printer's comment) pass through the same output:
    // a marker it cannot guess is one it cannot fake.
    std::random_device random;
    nonce_ = std::to_string(random()) + std::to_string(random());
  }

  pid_t pid_;
  int in_;
  int out_;
  bool persistent_;
  std::string nonce_;
  uint64_t batches_ = 0;
};

QueueReader::QueueReader() = default;
QueueReader::~QueueReader() = default;

size_t QueueReader::kept() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::unique_ptr<QueueReader::Session> QueueReader::take(const std::string& key) {
  std::vector<std::unique_ptr<Session>> stale;
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    // Read under the lock: a session kept meanwhile is never newer than now.
    const uint64_t now = platform::now_ms();
    for (auto it = idle_.begin(); it != idle_.end();) {
      if (now - it->second->last_used >= kIdleMs) {
        stale.push_back(std::move(it->second));
        it = idle_.erase(it);
      } else if (it->first == key) {
        session = std::move(it->second);
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return session;
}

void QueueReader::keep(const std::string& key, std::unique_ptr<Session> session) {
  session->last_used = platform::now_ms();
  std::unique_ptr<Session> dropped;
  std::lock_guard lock(mutex_);
  auto& slot = idle_[key];
  if (slot) {  // another query kept one meanwhile; this one goes
    dropped = std::move(session);
    return;
  }
  if (idle_.size() > kMaxKept) {
    auto oldest = idle_.end();
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->second && (oldest == idle_.end() || it->second->last_used < oldest->second->last_used)) oldest = it;
    }
    if (oldest != idle_.end()) {
      dropped = std::move(oldest->second);
      idle_.erase(oldest);
    }
  }
  slot = std::move(session);
}

int32_t QueueReader::read(const std::string& server, const std::string& share, uint16_t port, PrinterState* out) {
  *out = {};
  if (::access(kRpcclient, X_OK) != 0) return kNotSupported;
  if (!safe_name(server) || !safe_name(share)) return kNotSupported;
  const std::string key = platform::text::lower(server) + ":" + std::to_string(port);
  // The printer list needs no open printer handle, which smbd grants only
  // to administrators when rpcclient asks for it; the jobs need one, so
  // where they are refused only the printer's state is known.
  const std::string commands = "enumprinters 2\nenumjobs " + share + " 1\n";
  std::unique_ptr<Session> session = take(key);
  while (true) {
    const bool kept = session != nullptr;
    if (!session) session = Session::start(server, port);
    if (!session) return kNotSupported;
    std::string output;
    const Session::Outcome outcome = session->run(commands, &output);
    if (outcome == Session::Outcome::kTimedOut) return kNotSupported;
    const int32_t rc = parse_rpcclient_queue(share, output, out);
    // A kept connection that broke or lists nothing may be one to a server
    // that has restarted since: a new connection answers for the server.
    if (kept && (outcome != Session::Outcome::kAnswered || rc == kNotSupported)) {
      session.reset();
      continue;
    }
    if (outcome == Session::Outcome::kAnswered && session->persistent() && rc != kNotSupported)
      keep(key, std::move(session));
    return rc;
  }
}

}  // namespace platform::smb
