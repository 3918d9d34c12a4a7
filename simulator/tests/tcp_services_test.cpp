// The FTP and LPD services of simulated print servers, spoken to over
// loopback as a client that probes a print server's ports does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

#include "brelloc_sim.h"
#include "platform/fd.h"
#include "tcp_services.h"

using namespace brelloc_sim;
using platform::UniqueFd;

namespace {

// Gives the address in host byte order, as connect_to and DataListener expect. The text must be a
// valid address, since the result is dereferenced unchecked.
uint32_t ip(const char* text) { return *platform::net::parse_ipv4(text); }

// Returns an empty descriptor when the connection fails, so callers that depend on it check
// valid(). The socket itself is closed by its owner on that path.
UniqueFd connect_to(uint32_t address, uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  return fd;
}

// Reads one reply line (up to CR LF).
std::string reply(int fd) {
  std::string line;
  char c;
  // Reads one byte at a time so that nothing after the line end is taken from the socket; two
  // replies may arrive together. If the peer closes first, whatever came so far is returned,
  // possibly nothing.
  while (::recv(fd, &c, 1, 0) == 1) {
    line += c;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      line.resize(line.size() - 2);
      break;
    }
  }
  return line;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE would
// end the whole test program.
void say(int fd, const std::string& text) { ASSERT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }

// Returns only when the peer closes or the read fails, so it also serves to check that the service
// ends the connection. On a connection left open it would block.
std::string read_all(int fd) {
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
  return out;
}

// A data listener on the client's own loopback address.
struct DataListener {
  UniqueFd fd;
  uint16_t port = 0;
  explicit DataListener(uint32_t address) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The port stays 0, so the system picks a free one, which is read back after the bind. Tests
    // running side by side do not collide.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd.get(), 5), 0);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  std::string port_command(const char* dotted) const {
    std::string h(dotted);
    for (char& c : h)
      if (c == '.') c = ',';
    return "PORT " + h + "," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n";
  }
};

// Builds devices on loopback addresses of their own and runs the services for them. A test calls
// start() first, since login() and the port lookups use services_.
class TcpServicesTest : public ::testing::Test {
 protected:
  DeviceConfig device(Family f, const char* name, const char* address, nlohmann::json extra = nlohmann::json::object()) {
    DeviceConfig d = default_device(f, name);
    d.addresses = {ip(address)};
    d.extra = std::move(extra);
    return d;
  }
  void start(std::vector<DeviceConfig> devices) {
    // No fixed port numbers are given. The tests ask ftp_port() and lpd_port() for the one in use
    // by each device.
    services_ = std::make_unique<TcpServices>(devices, 0, 0);
    ASSERT_TRUE(services_->start()) << (services_->errors().empty() ? "" : services_->errors()[0]);
  }
  // Logs in as guest; the control connection after the greeting and login.
  UniqueFd login(const char* device, const char* address, std::string* greeting = nullptr) {
    // The greeting has to be read before USER is sent, or it would be taken for the reply to the
    // login. Reply 230 comes straight after USER: guest needs no password.
    UniqueFd c = connect_to(ip(address), services_->ftp_port(device));
    EXPECT_TRUE(c.valid());
    const std::string g = reply(c.get());
    if (greeting) *greeting = g;
    say(c.get(), "USER guest\r\n");
    EXPECT_EQ(reply(c.get()).substr(0, 3), "230");
    return c;
  }
  std::unique_ptr<TcpServices> services_;
};

}  // namespace

TEST_F(TcpServicesTest, GuestListsTheFamilysPortsOverTheDataConnection) {
  start({device(Family::Dunmar, "PR000201", "127.0.0.21"), device(Family::Peskel, "PR000202", "127.0.0.22")});
  struct Case {
    const char* name;
    const char* address;
    std::string want;
  } cases[] = {{"PR000201", "127.0.0.21", "LPT1 LPT2 COM1 "}, {"PR000202", "127.0.0.22", "LPT1 "}};
  for (const Case& c : cases) {
    std::string greeting;
    UniqueFd ctl = login(c.name, c.address, &greeting);
    EXPECT_EQ(greeting, std::string("220 ") + c.name + " FTP server ready.");
    // The listener must exist before LIST is sent, because the print server is the side that opens
    // the data connection.
    DataListener data(ip("127.0.0.1"));
    say(ctl.get(), data.port_command("127.0.0.1"));
    EXPECT_EQ(reply(ctl.get()), "200 OK");
    // The probe sends LIST without a line end and waits for the listing.
    say(ctl.get(), "LIST");
    EXPECT_EQ(reply(ctl.get()).substr(0, 3), "150");
    // Accepted only after reply 150 has been read, which announces the connection. Reply 226
    // follows on the control connection once the listing is through.
    UniqueFd d(::accept(data.fd.get(), nullptr, nullptr));
    ASSERT_TRUE(d.valid());
    const std::string text = read_all(d.get());
    std::string names;
    // Picks the port name out of each listing line: the text between "00:00 ", six characters
    // long, and the line end. A space is added after each name, hence the one at the end of the
    // expected strings.
    for (size_t at = 0; (at = text.find("00:00 ", at)) != std::string::npos; at += 6)
      names += text.substr(at + 6, text.find("\r\n", at) - at - 6) + " ";
    EXPECT_EQ(names, c.want) << c.name;
    EXPECT_EQ(reply(ctl.get()).substr(0, 3), "226");
  }
}

TEST_F(TcpServicesTest, RefusalsOfTheFtpDialogue) {
  start({device(Family::Dunmar, "PR000211", "127.0.0.31"),
         device(Family::Dunmar, "PR000212", "127.0.0.32", {{"ftp", {{"guest", false}}}}),
         device(Family::Dunmar, "PR000213", "127.0.0.33", {{"ftp", {{"refuse_port", true}}}})});
  // One listener serves all the blocks. No data connection is made in this test, so it only
  // supplies a valid PORT command.
  DataListener data(ip("127.0.0.1"));
  {
    UniqueFd c = connect_to(ip("127.0.0.31"), services_->ftp_port("PR000211"));
    reply(c.get());
    say(c.get(), data.port_command("127.0.0.1"));
    EXPECT_EQ(reply(c.get()).substr(0, 3), "530") << "PORT before the login";
    say(c.get(), "USER guest\r\n");
    reply(c.get());
    // The order counts: LIST gets 425 only because the three PORT commands before it were all
    // refused. They fail for a number above 255, for five numbers instead of six, and for an
    // address that is not the client's.
    struct Case {
      std::string command, want;
    } cases[] = {
        {"PORT 127,0,0,1,300,1\r\n", "501"},
        {"PORT 127,0,0,1,1\r\n", "501"},
        {"PORT 10,1,2,3,4,5\r\n", "504"},  // data to a third host
        {"LIST\r\n", "425"},              // no PORT accepted yet
        {"RETR LPT1\r\n", "502"},
    };
    for (const Case& k : cases) {
      say(c.get(), k.command);
      EXPECT_EQ(reply(c.get()).substr(0, 3), k.want) << k.command;
    }
    say(c.get(), "QUIT\r\n");
    EXPECT_EQ(reply(c.get()).substr(0, 3), "221");
  }
  {
    UniqueFd c = connect_to(ip("127.0.0.32"), services_->ftp_port("PR000212"));
    reply(c.get());
    say(c.get(), "USER guest\r\n");
    EXPECT_EQ(reply(c.get()).substr(0, 3), "530") << "guest login refused";
  }
  {
    UniqueFd c = login("PR000213", "127.0.0.33");
    say(c.get(), data.port_command("127.0.0.1"));
    EXPECT_EQ(reply(c.get()).substr(0, 3), "500");
  }
  // A line without end, longer than any command, closes the session.
  UniqueFd c = login("PR000211", "127.0.0.31");
  // 600 bytes with no line end must not make the service wait for more. It answers 500, and the
  // empty read after that shows the connection has ended.
  say(c.get(), std::string(600, 'A'));
  EXPECT_EQ(reply(c.get()).substr(0, 3), "500");
  EXPECT_EQ(read_all(c.get()), "");
}

TEST_F(TcpServicesTest, ConfiguredGreetingAndSilentFaults) {
  start({device(Family::Dunmar, "PR000221", "127.0.0.41", {{"ftp", {{"greeting", "220 Tarlinq 3-port FTP"}}}}),
         device(Family::Dunmar, "PR000222", "127.0.0.42", {{"ftp", {{"no_data", true}}}}),
         device(Family::Dunmar, "PR000223", "127.0.0.43", {{"ftp", {{"silent", true}}}, {"lpd", {{"silent", true}}}})});
  {
    UniqueFd c = connect_to(ip("127.0.0.41"), services_->ftp_port("PR000221"));
    EXPECT_EQ(reply(c.get()), "220 Tarlinq 3-port FTP");
  }
  {
    UniqueFd c = login("PR000222", "127.0.0.42");
    // Made non-blocking on the next line, so that the accept at the end returns at once when no
    // connection is waiting.
    DataListener data(ip("127.0.0.1"));
    ::fcntl(data.fd.get(), F_SETFL, O_NONBLOCK);
    say(c.get(), data.port_command("127.0.0.1"));
    reply(c.get());
    say(c.get(), "LIST\r\n");
    EXPECT_EQ(reply(c.get()).substr(0, 3), "150");
    // QUIT is sent to have a point in time: its reply proves that the session has finished with
    // LIST.
    say(c.get(), "QUIT\r\n");
    EXPECT_EQ(reply(c.get()).substr(0, 3), "221");
    // The session answered QUIT after LIST, so a connection it made would be here.
    EXPECT_LT(::accept(data.fd.get(), nullptr, nullptr), 0) << "no data connection was opened";
  }
  {
    // The sending side is shut down next, so the service sees the end of input and closes.
    // Otherwise read_all would wait on a service that says nothing.
    UniqueFd c = connect_to(ip("127.0.0.43"), services_->ftp_port("PR000223"));
    ::shutdown(c.get(), SHUT_WR);
    EXPECT_EQ(read_all(c.get()), "") << "a silent service says nothing, not even a greeting";
    UniqueFd l = connect_to(ip("127.0.0.43"), services_->lpd_port("PR000223"));
    say(l.get(), std::string("\x02PR_LPT1\n"));
    ::shutdown(l.get(), SHUT_WR);
    EXPECT_EQ(read_all(l.get()), "");
  }
}

// A request is one command byte, the queue name and a line feed. The answer is a single byte, 0 to
// accept and 1 to refuse, after which the service closes the connection.
TEST_F(TcpServicesTest, LpdAnswersTheReceiveJobQuestionWithOneByte) {
  start({device(Family::Dunmar, "PR000231", "127.0.0.51", {{"lpd", {{"refuse", {"PR_LPT2"}}}}}),
         device(Family::Peskel, "PR000232", "127.0.0.52")});
  // The queue name is PR_ and a port of that device, compared with case. Peskel has only LPT1, so
  // PR_LPT2 is refused there without any setting, while on the Dunmar device it is refused by
  // configuration.
  struct Case {
    const char* device;
    const char* address;
    std::string request;
    char want;
  } cases[] = {
      {"PR000231", "127.0.0.51", std::string("\x02PR_LPT1\n"), '\x00'},
      {"PR000231", "127.0.0.51", std::string("\x02PR_COM1\n"), '\x00'},
      {"PR000231", "127.0.0.51", std::string("\x02PR_LPT2\n"), '\x01'},  // a refused queue
      {"PR000232", "127.0.0.52", std::string("\x02PR_LPT2\n"), '\x01'},  // not a port of this one
      {"PR000232", "127.0.0.52", std::string("\x03PR_LPT1\n"), '\x01'},  // another command
      {"PR000232", "127.0.0.52", std::string("\x02pr_lpt1\n"), '\x01'},
  };
  for (const Case& c : cases) {
    UniqueFd l = connect_to(ip(c.address), services_->lpd_port(c.device));
    ASSERT_TRUE(l.valid());
    say(l.get(), c.request);
    // The expected string is built with a length because a zero byte would end a C string early.
    // The message leaves out the first byte of the request, which is not printable.
    EXPECT_EQ(read_all(l.get()), std::string(1, c.want)) << c.request.substr(1);
  }
}

TEST(TcpServicesConfig, PortsComeFromTheConfigAndAreChecked) {
  // In this notation a list holding one string becomes an array, so the device has an array of one
  // address, as the parser requires.
  const nlohmann::json device = {{"name", "PR1"}, {"addresses", {"127.0.0.2"}}};
  EXPECT_EQ(parse_config({{"devices", {device}}}).ftp_port, -1) << "off unless asked for";
  // Port 0 is a valid setting and differs from -1, which stands for a service that is off.
  const SimConfig c = parse_config({{"devices", {device}}, {"tcp", {{"ftp", 2121}, {"lpd", 0}}}});
  EXPECT_EQ(c.ftp_port, 2121);
  EXPECT_EQ(c.lpd_port, 0);
  // 70000 does not fit a 16-bit port; cut to size it would be 4464. The parser must refuse it, as
  // it must a "tcp" entry that is a plain number.
  EXPECT_THROW(parse_config({{"devices", {device}}, {"tcp", {{"ftp", 70000}}}}), std::runtime_error);
  EXPECT_THROW(parse_config({{"devices", {device}}, {"tcp", 21}}), std::runtime_error);
}
