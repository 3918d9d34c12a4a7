/*
 * Plays the FTP and LPD sides of the simulated print servers over real TCP sockets. start() turns
 * the devices' JSON settings into bound listeners, one for each address and enabled protocol, and
 * serve() waits on them in a single thread, giving each accepted connection a thread that runs
 * session(). The listeners are complete before that thread begins, so the sessions read them
 * without a lock. One eventfd stops it all: it is polled but not read, so a single write keeps it
 * readable for serve() and for the reads of the sessions.
 */
#include "tcp_services.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace brelloc_sim {

namespace {

// How long a session waits for its peer before it gives up, and the
// longest command line it takes.
constexpr int kIdleMs = 5000;
// The wait under this limit does not watch the stop signal, so it also adds to the time a shutdown
// may take.
constexpr int kConnectMs = 2000;
constexpr size_t kMaxLine = 512;
// Tested before each read, so a request can pass it by a chunk: 255 bytes held and 512 more read
// make 767.
constexpr size_t kMaxLpdRequest = 256;

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::vector<std::string> family_ports(Family f) {
  if (f == Family::Dunmar) return {"LPT1", "LPT2", "COM1"};
  return {"LPT1"};
}

// A missing key, a section that is no object and a value of the wrong type all give the fallback:
// "guest": "yes" reads as the default, not as an error.
template <typename T>
T setting(const nlohmann::json& j, const char* key, T fallback) {
  if (!j.is_object() || !j.contains(key)) return fallback;
  try {
    return j.at(key).get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

// One connection of a session: reads wait for data, the stop signal or the
// idle limit.
class Conn {
 public:
  // Both descriptors are borrowed: the caller keeps them open for as long as the Conn is used, and
  // closes its own.
  Conn(int fd, int stop) : fd_(fd), stop_(stop) {}

  // Appends what arrives; false when the peer closed, the services stop or
  // nothing came in time.
  bool read_some(std::string& buf, int ms = kIdleMs) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    const int n = ::poll(p, 2, ms);
    // The stop signal wins over data that arrived with it. A hang-up or error on the peer's socket
    // is not tested here, since recv reports it as 0 or -1.
    if (n <= 0 || (p[1].revents & POLLIN)) return false;
    char chunk[512];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buf.append(chunk, size_t(got));
    return true;
  }

  // send may take only part of the text, so the loop goes on from what is left. MSG_NOSIGNAL makes
  // a vanished peer an error return here, where SIGPIPE would by default end the whole process.
  bool send_all(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(size_t(n));
    }
    return true;
  }

  // Waits until the peer goes (a service told to say nothing).
  void wait_for_close() {
    // Cleared after each read so that a talkative peer does not fill memory. Each arrival also
    // starts the idle limit anew.
    std::string ignored;
    while (read_some(ignored)) ignored.clear();
  }

 private:
  int fd_, stop_;
};

// Connects to where a PORT command pointed, within the connect limit.
// A print server opens the data connection from its own address, as the
// client sees it on the control connection.
platform::UniqueFd connect_data(const sockaddr_in& to, uint32_t from) {
  // Non-blocking for the connect alone, so that poll can limit the wait for it.
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return {};
  sockaddr_in own{};
  own.sin_family = AF_INET;
  own.sin_addr.s_addr = htonl(from);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) return {};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    if (errno != EINPROGRESS) return {};
    // The socket turns writable when the connect fails as well as when it succeeds; only SO_ERROR
    // tells which.
    pollfd p{fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, kConnectMs) != 1) return {};
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return {};
  }
  // Blocking again, because send_all takes any error but EINTR, a full send buffer's EAGAIN
  // included, as the end of the connection.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// "h1,h2,h3,h4,p1,p2" of a PORT command.
std::optional<sockaddr_in> parse_port(const std::string& arg) {
  unsigned v[6];
  size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    size_t used = 0;
    // stoul would also take leading spaces and a sign, so each number must begin with a digit.
    if (at >= arg.size() || !std::isdigit(static_cast<unsigned char>(arg[at]))) return std::nullopt;
    unsigned long n = 0;
    try {
      n = std::stoul(arg.substr(at), &used);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (n > 255 || used > 3) return std::nullopt;
    v[i] = unsigned(n);
    at += used;
    if (i < 5) {
      if (at >= arg.size() || arg[at] != ',') return std::nullopt;
      ++at;
    }
  }
  if (at != arg.size()) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl((v[0] << 24) | (v[1] << 16) | (v[2] << 8) | v[3]);
  // The high byte comes first: 4 and 1 give port 4 * 256 + 1 = 1025.
  a.sin_port = htons(uint16_t(v[4] * 256 + v[5]));
  return a;
}

std::string listing(const FtpSettings& s) {
  std::string out;
  for (const std::string& p : s.ports) out += "-rw-rw-rw-   1 print    print           0 Jan  1 00:00 " + p + "\r\n";
  return out;
}

}  // namespace

FtpSettings ftp_settings(const DeviceConfig& c) {
  const nlohmann::json j = c.extra.contains("ftp") ? c.extra.at("ftp") : nlohmann::json::object();
  FtpSettings s;
  s.greeting = setting<std::string>(j, "greeting", "220 " + c.name + " FTP server ready.");
  s.guest = setting(j, "guest", true);
  s.ports = setting(j, "ports", family_ports(c.family));
  s.refuse_port = setting(j, "refuse_port", false);
  s.silent = setting(j, "silent", false);
  s.no_data = setting(j, "no_data", false);
  return s;
}

// Ports come from the FTP settings, so both services name the same ones. With no password LPT1
// accepts "PR_LPT1" and "LPT1_PASSTHRU"; with the password "abc" it accepts only "1Pabc@".
// Refusing "PR_LPT1" shuts the port altogether, its pass-through and password queues too.
LpdSettings lpd_settings(const DeviceConfig& c) {
  const nlohmann::json j = c.extra.contains("lpd") ? c.extra.at("lpd") : nlohmann::json::object();
  LpdSettings s;
  const auto refused = setting(j, "refuse", std::vector<std::string>{});
  const auto passwords = setting(j, "passwords", std::map<std::string, std::string>{});
  for (const std::string& p : ftp_settings(c).ports) {
    const std::string queue = "PR_" + p;
    if (std::find(refused.begin(), refused.end(), queue) != refused.end()) continue;
    // A protected port takes jobs only under its password queue, the port
    // digit, "P", the password and "@".
    if (auto pw = passwords.find(p); pw != passwords.end()) {
      const char* digit = p == "LPT1" ? "1" : p == "LPT2" ? "2" : "3";
      s.accept.push_back(std::string(digit) + "P" + pw->second + "@");
      continue;
    }
    s.accept.push_back(queue);
    s.accept.push_back(p + "_PASSTHRU");
  }
  s.silent = setting(j, "silent", false);
  return s;
}

TcpServices::TcpServices(const std::vector<DeviceConfig>& devices, int ftp_port, int lpd_port)
    : devices_(devices), ftp_port_(ftp_port), lpd_port_(lpd_port) {}

// The order matters: the signal first, then the accepting thread, which alone adds sessions, then
// the sessions themselves, which use the listeners and the eventfd until they end. Joining under
// the lock cannot deadlock, as a session never takes it.
TcpServices::~TcpServices() {
  if (stop_.valid()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stop_.get(), &one, sizeof one);
  }
  if (server_.joinable()) server_.join();
  std::lock_guard<std::mutex> g(sessions_mu_);
  for (Session& s : sessions_) s.thread.join();
}

// Tries every listener even after one fails, so that errors_ names each failure, but starts the
// thread only when there was none.
bool TcpServices::start() {
  stop_.reset(::eventfd(0, EFD_CLOEXEC));
  if (!stop_.valid()) {
    errors_.push_back(std::string("eventfd: ") + std::strerror(errno));
    return false;
  }
  for (const DeviceConfig& d : devices_) {
    for (uint32_t address : d.addresses) {
      for (Kind kind : {Kind::Ftp, Kind::Lpd}) {
        const int port = kind == Kind::Ftp ? ftp_port_ : lpd_port_;
        // A negative port turns that service off.
        if (port < 0) continue;
        auto l = std::make_unique<Listener>();
        l->kind = kind;
        l->device = d.name;
        l->address = address;
        l->ftp = ftp_settings(d);
        l->lpd = lpd_settings(d);
        l->fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(l->fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(uint16_t(port));
        socklen_t len = sizeof a;
        if (!l->fd.valid() || ::bind(l->fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(l->fd.get(), 16) != 0 || ::getsockname(l->fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
          errors_.push_back(d.name + ": " + (kind == Kind::Ftp ? "FTP" : "LPD") + " port " + std::to_string(port) +
                            ": " + std::strerror(errno));
          continue;
        }
        // Port 0 lets the system choose, so the port actually bound is read back with getsockname.
        l->port = ntohs(a.sin_port);
        listeners_.push_back(std::move(l));
      }
    }
  }
  if (!errors_.empty()) return false;
  server_ = std::thread([this] { serve(); });
  return true;
}

// Gives the first match when a device has several addresses, and 0 when it has no FTP listener.
// With port 0 asked for, its other addresses may have other ports.
uint16_t TcpServices::ftp_port(const std::string& device) const {
  for (const auto& l : listeners_)
    if (l->kind == Kind::Ftp && l->device == device) return l->port;
  return 0;
}

uint16_t TcpServices::lpd_port(const std::string& device) const {
  for (const auto& l : listeners_)
    if (l->kind == Kind::Lpd && l->device == device) return l->port;
  return 0;
}

void TcpServices::serve() {
  std::vector<pollfd> fds;
  // fds[i] belongs to listeners_[i], and the stop signal comes last; the accept loop relies on
  // both.
  for (const auto& l : listeners_) fds.push_back({l->fd.get(), POLLIN, 0});
  fds.push_back({stop_.get(), POLLIN, 0});
  for (;;) {
    for (pollfd& p : fds) p.revents = 0;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds.back().revents & POLLIN) return;
    for (size_t i = 0; i + 1 < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      platform::UniqueFd conn(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!conn.valid()) continue;
      const Listener* l = listeners_[i].get();
      std::lock_guard<std::mutex> g(sessions_mu_);
      // Sessions that ended are joined here, so a long run keeps no threads.
      std::erase_if(sessions_, [](Session& s) {
        // The flag is the last thing a session's thread sets, so this join hardly waits. It runs
        // only when a connection comes in, so ended sessions stay until the next one.
        if (!*s.done) return false;
        s.thread.join();
        return true;
      });
      auto done = std::make_shared<std::atomic<bool>>(false);
      sessions_.push_back({std::thread([this, l, done, c = std::move(conn)]() mutable {
                             session(*l, std::move(c));
                             *done = true;
                           }),
                           done});
    }
  }
}

void TcpServices::session(const Listener& l, platform::UniqueFd fd) {
  Conn conn(fd.get(), stop_.get());
  if (l.kind == Kind::Lpd) {
    std::string req;
    while (req.find('\n') == std::string::npos && req.size() < kMaxLpdRequest)
      if (!conn.read_some(req)) return;
    if (l.lpd.silent) return conn.wait_for_close();
    const size_t lf = req.find('\n');
    bool ok = false;
    if (lf != std::string::npos && !req.empty() && req[0] == '\x02') {
      // For "\x02PR_LPT1\n" lf is 8, and the 7 characters from offset 1 are the queue name.
      const std::string queue = req.substr(1, lf - 1);
      ok = std::find(l.lpd.accept.begin(), l.lpd.accept.end(), queue) != l.lpd.accept.end();
    }
    // LPD answers with one byte, zero to accept. It needs a string with a length, as a plain
    // literal would end at the zero. The session ends here, before any job data.
    conn.send_all(std::string(1, ok ? '\x00' : '\x01'));
    return;
  }

  const FtpSettings& s = l.ftp;
  if (s.silent) return conn.wait_for_close();
  if (!conn.send_all(s.greeting + "\r\n")) return;
  sockaddr_in peer{};
  socklen_t plen = sizeof peer;
  ::getpeername(fd.get(), reinterpret_cast<sockaddr*>(&peer), &plen);
  bool logged_in = false;
  std::optional<sockaddr_in> data;

  // Returns false to end the session, after QUIT or when an answer cannot be sent.
  auto handle = [&](const std::string& line) -> bool {
    const size_t sp = line.find(' ');
    const std::string verb = upper(line.substr(0, sp));
    const std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (verb == "USER") {
      // USER alone logs in, with no password asked; a later USER that fails logs the client out
      // again.
      logged_in = s.guest && (upper(arg) == "GUEST" || upper(arg) == "ANONYMOUS");
      return conn.send_all(logged_in ? "230 Guest login ok.\r\n" : "530 Login incorrect.\r\n");
    }
    if (verb == "QUIT") {
      conn.send_all("221 Goodbye.\r\n");
      return false;
    }
    if (!logged_in) return conn.send_all("530 Please login with USER.\r\n");
    if (verb == "PORT") {
      if (s.refuse_port) return conn.send_all("500 PORT refused.\r\n");
      const auto to = parse_port(arg);
      if (!to) return conn.send_all("501 Syntax error in PORT.\r\n");
      // Data goes back to the client only, never to a third host.
      if (to->sin_addr.s_addr != peer.sin_addr.s_addr) return conn.send_all("504 PORT to another host refused.\r\n");
      data = to;
      return conn.send_all("200 OK\r\n");
    }
    if (verb == "LIST" || verb == "NLST") {
      if (!data) return conn.send_all("425 Use PORT first.\r\n");
      const sockaddr_in to = *data;
      // A PORT serves one listing, even one that fails; the next needs a new PORT.
      data.reset();
      if (!conn.send_all("150 Opening data connection.\r\n")) return false;
      if (s.no_data) return true;
      platform::UniqueFd d = connect_data(to, l.address);
      if (!d.valid()) return conn.send_all("425 Cannot open data connection.\r\n");
      Conn(d.get(), stop_.get()).send_all(listing(s));
      // Closing the data connection is what marks the end of the listing, so it comes before the
      // 226.
      d.close();
      return conn.send_all("226 Transfer complete.\r\n");
    }
    return conn.send_all("502 Command not implemented.\r\n");
  };

  std::string buf;
  while (conn.read_some(buf)) {
    // One read may bring several commands or part of one: full lines run in order, and the rest
    // waits in buf for more.
    for (size_t lf; (lf = buf.find('\n')) != std::string::npos;) {
      std::string line = buf.substr(0, lf);
      buf.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!handle(line)) return;
    }
    // A client that sends its last command without a line end and waits.
    if (upper(buf) == "LIST") {
      buf.clear();
      if (!handle("LIST")) return;
    }
    // Measures only the unfinished line, so a longer one that arrived with its line end has
    // already been handled.
    if (buf.size() > kMaxLine) {
      conn.send_all("500 Line too long.\r\n");
      return;
    }
  }
}

}  // namespace brelloc_sim
