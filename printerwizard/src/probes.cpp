/*
 * Finds out over the network which ports a print server has and whether they take jobs.
 * ftp_port_probe reads the FTP greeting and, when that does not show the product, logs in as guest
 * and reads a listing over a data connection it listens for. The two lpr functions use the LPD
 * port, and monitor_port_access asks the spooler. The sockets are non-blocking and wait in wait_fd
 * against a deadline of the platform clock, with ports and limits taken from probe_settings.
 */
#include "probes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ftp_reply.h"
#include "platform/clock.h"
#include "platform/fd.h"
#include "platform/spooler.h"
#include "platform/suite_values.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
namespace sp = platform::spooler;
using platform::UniqueFd;

namespace {

// The whole value must be a decimal number from 1 to 65535: "2121" is taken, while "21x", "0" and
// "70000" give the fallback. A number too long for strtol comes back as its largest or smallest
// value and fails the range test as well.
uint16_t port_from_env(const char* name, uint16_t fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n <= 0 || n > 65535) return fallback;
  return static_cast<uint16_t>(n);
}

// Waits until fd shows one of events or the clock reaches the deadline. On
// a fake clock the socket gets the clock's real-time grace, then time jumps
// to the deadline, so a silent peer costs no real seconds.
bool wait_fd(int fd, short events, uint64_t deadline) {
  platform::Clock& c = platform::clock();
  for (;;) {
    const uint64_t now = c.now_ms();
    if (now >= deadline) return false;
    const uint64_t left = deadline - now;
    pollfd p{fd, events, 0};
    // poll takes an int, so a longer wait is cut to INT_MAX and the loop goes round again. A
    // positive result can also mean an error or a hang-up on the socket, which the caller then
    // learns from its next socket call.
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<uint64_t>(c.real_wait_ms(left), INT_MAX)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
    if (rc == 0 && c.is_fake()) c.sleep_ms(left);
  }
}

sockaddr_in address_of(uint32_t host_order, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(host_order);
  a.sin_port = htons(port);
  return a;
}

// inet_pton takes only the full four-part form, so a host name or "10.1" gives nothing. The result
// is in host byte order, as address_of expects.
std::optional<uint32_t> parse_dotted(const std::string& dotted) {
  in_addr a{};
  if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

// A TCP connection within the time limit, left non-blocking.
UniqueFd connect_within(uint32_t address, uint16_t port, uint64_t limit_ms) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return {};
  const sockaddr_in a = address_of(address, port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
  if (errno != EINPROGRESS) return {};
  if (!wait_fd(fd.get(), POLLOUT, platform::now_ms() + limit_ms)) return {};
  // Becoming writable only says that the attempt has ended. SO_ERROR tells how: 0 for a
  // connection, an error code for one that was refused or failed.
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return {};
  return fd;
}

bool send_all(int fd, std::string_view bytes, uint64_t limit_ms) {
  // One deadline covers the whole text, however many partial sends it takes. MSG_NOSIGNAL turns a
  // connection closed by the peer into an error return, where a SIGPIPE would end the program.
  const uint64_t deadline = platform::now_ms() + limit_ms;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (!wait_fd(fd, POLLOUT, deadline)) return false;
  }
  return true;
}

// One whole reply on the control connection, or false (silence past the
// limit, the connection closed or broken, a reply that is no FTP reply).
bool read_reply(int fd, FtpReplyReader& reader, uint64_t limit_ms) {
  // next drops the previous reply and scans the bytes that came along with it, so a second reply
  // received in the same piece is found without waiting. On a new reader it changes nothing.
  if (reader.next() == FtpReplyReader::State::Complete) return true;
  const uint64_t deadline = platform::now_ms() + limit_ms;
  while (reader.state() == FtpReplyReader::State::NeedMore) {
    if (!wait_fd(fd, POLLIN, deadline)) return false;
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    reader.feed(std::string_view(buf, static_cast<size_t>(n)));
  }
  return reader.state() == FtpReplyReader::State::Complete;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The data listener on the control connection's own address: the one the
// server sees us at, and the only one its data connection may come to.
struct DataListener {
  UniqueFd fd;
  uint32_t address = 0;
  uint16_t port = 0;
};

std::optional<DataListener> open_listener(int control) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(control, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET)
    return std::nullopt;
  DataListener l;
  l.fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!l.fd.valid()) return std::nullopt;
  // Port 0 lets the system pick a free port, and the second getsockname below reads which one it
  // chose. The address stays that of the control connection.
  local.sin_port = 0;
  if (::bind(l.fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return std::nullopt;
  if (::listen(l.fd.get(), 5) != 0) return std::nullopt;
  len = sizeof local;
  if (::getsockname(l.fd.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return std::nullopt;
  l.address = ntohl(local.sin_addr.s_addr);
  l.port = ntohs(local.sin_port);
  return l;
}

// Receives the listing: the first connection from the server's own
// address, read until it ends, 256 bytes have come or the limit passes.
// Connections from anywhere else are closed unread.
std::string receive_listing(const DataListener& l, uint32_t server, uint64_t limit_ms) {
  const uint64_t deadline = platform::now_ms() + limit_ms;
  UniqueFd data;
  // A connection from another address is closed when c leaves the loop body, and the deadline is
  // not renewed for it, so such connections cannot prolong the wait.
  while (!data.valid()) {
    if (!wait_fd(l.fd.get(), POLLIN, deadline)) return {};
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    UniqueFd c(::accept4(l.fd.get(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!c.valid()) continue;
    if (peer.sin_family == AF_INET && ntohl(peer.sin_addr.s_addr) == server) data = std::move(c);
  }
  std::string listing;
  constexpr size_t kListingBytes = 256;
  while (listing.size() < kListingBytes) {
    if (!wait_fd(data.get(), POLLIN, deadline)) break;
    char buf[kListingBytes];
    // Asking only for what is left of the 256 bytes keeps the listing within its bound. When the
    // limit passes or the connection breaks, the part received so far is still returned.
    const ssize_t n = ::recv(data.get(), buf, kListingBytes - listing.size(), 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      break;
    }
    listing.append(buf, static_cast<size_t>(n));
  }
  return listing;
}

void close_control(UniqueFd& fd) {
  if (!fd.valid()) return;
  ::shutdown(fd.get(), SHUT_RDWR);
  fd.reset();
}

bool opens_as_printer(const std::string& path) {
  sp::HANDLE h = nullptr;
  if (!sp::OpenPrinter(path.c_str(), &h, nullptr)) return false;
  sp::ClosePrinter(h);
  return true;
}

}  // namespace

ProbeSettings default_probe_settings() {
  ProbeSettings s;
  s.ftp_port = port_from_env("BRELLOC_FTP_PORT", 21);
  s.lpd_port = port_from_env("BRELLOC_LPD_PORT", 515);
  s.product = platform::kFtpProductName;
  return s;
}

// The environment is read once, on the first call. The reference lets a caller change the settings
// for later probes; ftp_port_probe and lpr_queue_probe work on a copy.
ProbeSettings& probe_settings() {
  static ProbeSettings settings = default_probe_settings();
  return settings;
}

// For \\srv\lp the search from index 2 finds the backslash at 5, so "srv" is kept and the identity
// share takes the place of "lp". A path without that second backslash gives nothing.
std::optional<std::string> identity_path(std::string_view unc) {
  if (unc.size() < 3 || unc[0] != '\\' || unc[1] != '\\') return std::nullopt;
  const size_t slash = unc.find('\\', 2);
  if (slash == std::string_view::npos) return std::nullopt;
  return "\\\\" + std::string(unc.substr(2, slash - 2)) + "\\" + platform::kIdentityShare;
}

bool monitor_port_access(const std::string& path, QWidget* /*owner*/) {
  const std::optional<std::string> identity = identity_path(path);
  if (!identity) return false;
  if (platform::is_win32s()) return true;
  // On every Windows the check asks the same of the network: that the
  // identity share and the port share both open as printers. Nothing is
  // created or deleted on the way.
  return opens_as_printer(*identity) && opens_as_printer(path);
}

// Connecting is the whole test: no byte is sent, and the descriptor closes on return.
bool lpr_connection_test(const std::string& dotted) {
  const std::optional<uint32_t> address = parse_dotted(dotted);
  if (!address) return false;
  const ProbeSettings& s = probe_settings();
  UniqueFd fd = connect_within(*address, s.lpd_port, s.connect_ms);
  return fd.valid();
}

std::optional<std::string> resolve_name(const std::string& server, bool quiet) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::optional<std::string> dotted;
  // An empty name skips the lookup and ends like an unknown one. Only IPv4 is asked for and the
  // first address found is used, copied into dotted before the list is freed.
  if (!server.empty() && ::getaddrinfo(server.c_str(), nullptr, &hints, &found) == 0 && found) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) dotted = text;
  }
  if (found) ::freeaddrinfo(found);
  if (!dotted && !quiet) {
    const std::string message = ui::format_message(resources().string(IDS_NO_IP_ADDRESS), {server});
    ui::messages().Show(message, resources().title(), ui::MB_OK);
  }
  return dotted;
}

// No value means the greeting is not the product's, and ftp_port_probe goes on to the listing. A
// greeting that has the product but neither phrase returns default flags and ends the probe. An
// empty product is refused first, because an empty text would be found in every greeting.
std::optional<PortFlags> ports_in_greeting(std::string_view greeting, std::string_view product) {
  if (product.empty() || !contains(greeting, product)) return std::nullopt;
  PortFlags f;
  if (contains(greeting, "Single-port")) {
    f.lpt1 = 1;
  } else if (contains(greeting, "3-port")) {
    f.lpt1 = f.lpt2 = f.com1 = 1;
  }
  return f;
}

PortFlags ports_in_listing(std::string_view listing) {
  listing = listing.substr(0, std::min<size_t>(listing.size(), 256));
  PortFlags f;
  if (contains(listing, "LPT1")) f.lpt1 = 1;
  if (contains(listing, "LPT2")) f.lpt2 = 1;
  if (contains(listing, "COM1")) f.com1 = 1;
  return f;
}

// kProbeNoConnection covers a failed lookup, connection or greeting; after the greeting the result
// is kProbeDone even when the server refuses a step. flags is written only for a recognised
// greeting or a listing that is not empty, so the caller has to set it beforehand.
int ftp_port_probe(const std::string& server, PortFlags* flags) {
  const ProbeSettings s = probe_settings();
  const std::optional<std::string> dotted = resolve_name(server);
  if (!dotted) return kProbeNoConnection;
  const std::optional<uint32_t> address = parse_dotted(*dotted);
  if (!address) return kProbeNoConnection;
  UniqueFd control = connect_within(*address, s.ftp_port, s.connect_ms);
  if (!control.valid()) return kProbeNoConnection;

  FtpReplyReader reader;
  if (!read_reply(control.get(), reader, s.reply_ms)) {
    close_control(control);
    return kProbeNoConnection;
  }
  if (const std::optional<PortFlags> announced = ports_in_greeting(reader.text(), s.product)) {
    *flags = *announced;
    close_control(control);
    return kProbeDone;
  }
  // Guest login; no password is sent. A refusal ends the probe with no ports.
  if (!send_all(control.get(), "USER guest\r\n", s.reply_ms) || !read_reply(control.get(), reader, s.reply_ms) ||
      reader.code() >= 400) {
    close_control(control);
    return kProbeDone;
  }
  // The listener must be open before PORT announces it, as the server may connect as soon as it
  // has LIST.
  std::optional<DataListener> listener = open_listener(control.get());
  if (!listener) {
    close_control(control);
    return kProbeDone;
  }
  const uint32_t a = listener->address;
  const std::string port_command = ui::format_message(
      "PORT %u,%u,%u,%u,%u,%u\r\n", {ui::farg(a >> 24), ui::farg((a >> 16) & 0xFF), ui::farg((a >> 8) & 0xFF),
                                     ui::farg(a & 0xFF), ui::farg(listener->port / 256),
                                     ui::farg(listener->port % 256)});
  // Each step runs only if the one before succeeded, and the length is tested before the first six
  // characters are compared. LIST is sent only after the reply to PORT has been accepted.
  if (send_all(control.get(), port_command, s.reply_ms) && read_reply(control.get(), reader, s.reply_ms) &&
      reader.text().size() >= 6 && platform::text::equal_nocase(std::string_view(reader.text()).substr(0, 6), "200 OK") &&
      send_all(control.get(), "LIST\r\n", s.reply_ms)) {
    const std::string listing = receive_listing(*listener, *address, s.data_ms);
    if (!listing.empty()) *flags = ports_in_listing(listing);
  }
  close_control(control);
  return kProbeDone;
}

int lpr_queue_probe(const std::string& dotted, const std::string& queue) {
  // The queue name travels inside the command line: one that could end the
  // line or split it is never sent.
  if (queue.empty() || queue.size() > 255) return kProbeRefused;
  // Taken as unsigned, bytes from 0x80 up are not below the blank and so pass; control characters,
  // blanks and DEL do not.
  for (unsigned char c : queue)
    if (c <= ' ' || c == 0x7F) return kProbeRefused;
  const std::optional<uint32_t> address = parse_dotted(dotted);
  if (!address) return kProbeNoConnection;
  const ProbeSettings s = probe_settings();
  UniqueFd fd = connect_within(*address, s.lpd_port, s.connect_ms);
  if (!fd.valid()) return kProbeNoConnection;
  // The result starts as refused, so a failed send, silence past the limit and a connection closed
  // without an answer all count as a refusal.
  int result = kProbeRefused;
  // In LPD, command byte 2 asks to send a job to the named queue, and a line feed ends it: "lp"
  // travels as 02 6C 70 0A. No job follows, as only the answer byte is wanted.
  if (send_all(fd.get(), "\x02" + queue + "\n", s.connect_ms)) {
    const uint64_t deadline = platform::now_ms() + s.lpd_answer_ms;
    for (;;) {
      if (!wait_fd(fd.get(), POLLIN, deadline)) break;
      unsigned char answer = 0xFF;
      const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      // 0x01 is the print server's refusal of a queue it protects; any other
      // byte means the queue is there to take the job.
      if (n == 1 && answer != 0x01) result = kProbeDone;
      break;
    }
  }
  ::shutdown(fd.get(), SHUT_RDWR);
  return result;
}

}  // namespace jastel
