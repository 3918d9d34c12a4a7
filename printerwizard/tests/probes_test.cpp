// The port probes against a scripted server on loopback: every answer a
// print server (or something pretending to be one) may give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/smb.h"

#include "platform/clock.h"
#include "platform/ui.h"
#include "probes.h"
#include "scripted_server.h"

namespace jastel_test {
namespace {

using jastel::PortFlags;
namespace ui = platform::ui;

// Drives the FTP and LPD probes against scripted servers on loopback, and the share access check
// against a local network made up of added servers and shares. A test starts a ScriptedServer,
// whose port the system picks, writes that port into the shared probe_settings() and then calls
// the probe, which talks to the script running on the server's thread. The settings and the
// message log outlive a test, so the fixture restores the one and clears the other. What a script
// stores in a test's variables is read after the server has been joined.
class Probes : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = jastel::probe_settings();
    ui::messages().set_recording(true);
    ui::messages().clear();
  }
  void TearDown() override {
    jastel::probe_settings() = saved_;
    ui::messages().clear();
    ui::messages().set_recording(false);
  }
  jastel::ProbeSettings saved_;
};

// A guest session that lists `listing` when the PORT reply is `port_reply`.
ScriptedServer::Script guest_session(std::string greeting, std::string port_reply, std::string listing) {
  // Captures by value, because the script runs later on the server's thread, when the arguments
  // given to this function are long gone.
  return [=](Session& s) {
    s.say(greeting);
    // An unexpected command ends the script early. The server then just waits for the probe to
    // close, so a wrong dialogue shows up as missing ports.
    if (s.line() != "USER guest") return;
    s.say("230 Guest login ok.\r\n");
    const std::string port = s.line();
    s.say(port_reply);
    if (s.line() != "LIST") return;
    s.say("150 Opening data connection.\r\n");
    // Connects from the server's own address, since the probe does not read a data connection from
    // another host. The port comes from the last two numbers of the PORT line: 200,10 means 200 *
    // 256 + 10 = 51210.
    UniqueFd data = s.data_to(port, s.own());
    ::send(data.get(), listing.data(), listing.size(), MSG_NOSIGNAL);
    // Closing the data connection marks the end of the listing, so it comes before the 226 reply.
    data.reset();
    s.say("226 Transfer complete.\r\n");
  };
}

TEST_F(Probes, FtpProbeReadsTheGreetingOrTheListing) {
  // Puts LPT2 at offset 256, just behind the first 256 bytes. The case expects no port, so a probe
  // that searched further would fail it.
  const std::string long_listing = std::string(256, 'x') + "LPT2\r\n";
  // The cases pin down what counts as success. A greeting needs the product and a port wording
  // together, and Single-port wins when 3-port is there too. The PORT reply is matched by its
  // text, not its code alone: "200 ok, port set" passes, while "200 Command okay." does not.
  struct Case {
    const char* what;
    ScriptedServer::Script script;
    std::string want;
    bool logs_in;
  } cases[] = {
      {"product, Single-port and 3-port",
       [](Session& s) { s.say("220 Tarlinq Single-port 3-port FTP server\r\n"); }, "LPT1 ", false},
      {"product and 3-port", [](Session& s) { s.say("220 Tarlinq 3-port FTP server\r\n"); }, "LPT1 LPT2 COM1 ",
       false},
      {"product alone", [](Session& s) { s.say("220 Tarlinq FTP server\r\n"); }, "", false},
      {"product in the second line of a multi-line greeting",
       [](Session& s) { s.say("220-Welcome\r\n220-Tarlinq 3-port\r\n220 ready\r\n"); }, "LPT1 LPT2 COM1 ", false},
      {"listing", guest_session("220 PR1 FTP server ready.\r\n", "200 OK\r\n", "LPT1\r\nCOM1\r\n"), "LPT1 COM1 ",
       true},
      {"PORT reply in any case", guest_session("220 ready\r\n", "200 ok, port set\r\n", "LPT2\r\n"), "LPT2 ", true},
      {"another reply of code 200", guest_session("220 ready\r\n", "200 Command okay.\r\n", "LPT1\r\n"), "", true},
      {"PORT refused", guest_session("220 ready\r\n", "500 No.\r\n", "LPT1\r\n"), "", true},
      {"listing past 256 bytes", guest_session("220 ready\r\n", "200 OK\r\n", long_listing), "", true},
      {"guest refused",
       [](Session& s) {
         s.say("220 ready\r\n");
         s.line();
         s.say("530 Not logged in.\r\n");
       },
       "", true},
      {"greeting and replies in pieces",
       [](Session& s) {
         // The pause after each piece makes it arrive as a receive of its own. The cuts fall
         // inside the reply code and between CR and LF, so the probe has to gather bytes until a
         // line is complete.
         s.say("2", true);
         s.say("20 re", true);
         s.say("ady\r", true);
         s.say("\n");
         s.line();
         // The hyphen marks a reply that goes on; the line with a space after 230 ends it. A probe
         // that took the first line as the whole reply would read "230 ok" as the answer to PORT.
         s.say("230-Guest\r\n", true);
         s.say("230 ok\r\n");
         const std::string port = s.line();
         s.say("200 O", true);
         s.say("K\r\n");
         s.line();
         // Here the data connection opens before the 150 reply, the reverse of guest_session, and
         // the listing comes as "LP" and "T1". The probe must cope with either order and join the
         // pieces before it looks for a name.
         UniqueFd data = s.data_to(port, s.own());
         s.say("150 go\r\n");
         ::send(data.get(), "LP", 2, MSG_NOSIGNAL);
         ::usleep(20000);
         ::send(data.get(), "T1", 2, MSG_NOSIGNAL);
       },
       "LPT1 ", true},
  };
  for (const Case& c : cases) {
    ScriptedServer server("127.0.0.61", c.script);
    // Must follow the server's construction, which is when the system chooses the port.
    jastel::probe_settings().ftp_port = server.port();
    PortFlags flags;
    EXPECT_EQ(jastel::ftp_port_probe("127.0.0.61", &flags), jastel::kProbeDone) << c.what;
    EXPECT_EQ(flags_text(flags), c.want) << c.what;
    // received() joins the server's thread first, so the script has finished and the list no
    // longer changes.
    const std::vector<std::string> got = server.received();
    EXPECT_EQ(!got.empty() && got[0] == "USER guest", c.logs_in) << c.what;
  }
}

TEST_F(Probes, FtpCommandsEndInCrLfAndNameTheControlConnectionsAddress) {
  // Declared ahead of the server so that they are destroyed after it: its destructor joins the
  // thread that writes to them, even when the ASSERT below leaves the test early.
  std::string raw_user, raw_port, raw_list;
  ScriptedServer server("127.0.0.62", [&](Session& s) {
    s.say("220 ready\r\n");
    raw_user = s.line();
    s.say("230 ok\r\n");
    raw_port = s.line();
    s.say("200 OK\r\n");
    raw_list = s.line();
    UniqueFd data = s.data_to(raw_port, s.own());
    ::send(data.get(), "LPT1", 4, MSG_NOSIGNAL);
  });
  jastel::probe_settings().ftp_port = server.port();
  PortFlags flags;
  ASSERT_EQ(jastel::ftp_port_probe("127.0.0.62", &flags), jastel::kProbeDone);
  // The script fills the strings on another thread; joining it makes them complete and visible
  // here.
  server.join();
  EXPECT_EQ(flags_text(flags), "LPT1 ");
  // line() strips the CR of a CR LF; a bare LF or none would leave it or
  // run on, so exact texts prove the line ends.
  EXPECT_EQ(raw_user, "USER guest");
  EXPECT_EQ(raw_list, "LIST");
  unsigned a, b, c, d, hi, lo;
  ASSERT_EQ(std::sscanf(raw_port.c_str(), "PORT %u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &hi, &lo), 6) << raw_port;
  // sscanf stops after the sixth number and would not notice a stray CR behind it, hence the
  // separate check.
  EXPECT_EQ(raw_port.find('\r'), std::string::npos);
  EXPECT_EQ(a, 127u) << "the address the server sees us at, a loopback one here";
}

TEST_F(Probes, FtpDataConnectionFromAnotherHostIsNotRead) {
  ScriptedServer server("127.0.0.63", [](Session& s) {
    s.say("220 ready\r\n");
    s.line();
    s.say("230 ok\r\n");
    const std::string port = s.line();
    s.say("200 OK\r\n");
    s.line();
    // A third host gets in first with a listing of every port.
    UniqueFd foreign = s.data_to(port, ip("127.0.0.99"));
    ::send(foreign.get(), "LPT1 LPT2 COM1", 14, MSG_NOSIGNAL);
    ::usleep(50000);
    // The first connection is still open at this point, so the probe has to pass over it and go on
    // accepting. Had it read that one, the result would be "LPT1 LPT2 COM1 " instead of "COM1 ".
    UniqueFd data = s.data_to(port, s.own());
    ::send(data.get(), "COM1", 4, MSG_NOSIGNAL);
  });
  jastel::probe_settings().ftp_port = server.port();
  PortFlags flags;
  ASSERT_EQ(jastel::ftp_port_probe("127.0.0.63", &flags), jastel::kProbeDone);
  EXPECT_EQ(flags_text(flags), "COM1 ");
}

// Silence at each step ends the probe once its limit passes on the clock.
TEST_F(Probes, FtpSilenceEndsOnTheTimeLimit) {
  // The expected result depends on where the silence falls: before a complete greeting line it is
  // kProbeNoConnection, after it kProbeDone with no port found.
  struct Case {
    const char* what;
    ScriptedServer::Script script;
    int want;
  } cases[] = {
      {"no greeting", [](Session& s) { s.line(); }, jastel::kProbeNoConnection},
      {"no login reply",
       [](Session& s) {
         s.say("220 ready\r\n");
         s.until_closed();
       },
       jastel::kProbeDone},
      {"no data connection",
       [](Session& s) {
         s.say("220 ready\r\n");
         s.line();
         s.say("230 ok\r\n");
         s.line();
         s.say("200 OK\r\n");
         s.until_closed();
       },
       jastel::kProbeDone},
      {"a greeting that never ends its line",
       [](Session& s) {
         // Names the product and its ports but has no line end. The probe must not act on the
         // unfinished line, so no flag is set.
         s.say("220 Tarlinq 3-port");
         s.until_closed();
       },
       jastel::kProbeNoConnection},
  };
  for (const Case& c : cases) {
    platform::ScopedFakeClock fake;
    fake->set_grace_ms(50);
    ScriptedServer server("127.0.0.64", c.script);
    jastel::probe_settings().ftp_port = server.port();
    const uint64_t start = fake->now_ms();
    PortFlags flags;
    EXPECT_EQ(jastel::ftp_port_probe("127.0.0.64", &flags), c.want) << c.what;
    EXPECT_EQ(flags_text(flags), "") << c.what;
    // Measured on the fake clock. The lower bound shows that the probe waited out reply_ms instead
    // of giving up early.
    EXPECT_GE(fake->now_ms() - start, jastel::probe_settings().reply_ms) << c.what;
  }
}

TEST_F(Probes, FtpProbeWithoutAServer) {
  // A closed port answers at once; a name that does not resolve says so.
  jastel::probe_settings().ftp_port = 1;
  PortFlags flags;
  EXPECT_EQ(jastel::ftp_port_probe("127.0.0.65", &flags), jastel::kProbeNoConnection);
  EXPECT_TRUE(ui::messages().log().empty());
  // Names under .invalid are reserved and never resolve, so this does not depend on the network
  // the test runs in.
  EXPECT_EQ(jastel::ftp_port_probe("no-such-print-server.invalid", &flags), jastel::kProbeNoConnection);
  // The log was still empty after the closed port, so this one message belongs to the failed
  // lookup. The ASSERT also guards the index below.
  ASSERT_EQ(ui::messages().log().size(), 1u);
  EXPECT_EQ(ui::messages().log()[0].text,
            "Could not get IP address for the device no-such-print-server.invalid selected");
}

TEST_F(Probes, LprQueueProbeTakesEveryByteButARefusalAsAcceptance) {
  struct Case {
    const char* what;
    // The zero byte is built as std::string(1, '\0') in the table, because the literal "\0" would
    // convert to an empty string and mean no answer at all.
    std::string answer;  // empty: close without a byte
    bool silent;
    int want;
  } cases[] = {
      {"0x00", std::string(1, '\0'), false, jastel::kProbeDone},
      {"0x01", "\x01", false, jastel::kProbeRefused},
      {"0x02", "\x02", false, jastel::kProbeDone},
      {"text", "ok", false, jastel::kProbeDone},
      {"closed without a byte", "", false, jastel::kProbeRefused},
      {"silence", "", true, jastel::kProbeRefused},
  };
  for (const Case& c : cases) {
    platform::ScopedFakeClock fake;
    fake->set_grace_ms(100);
    std::string request;
    ScriptedServer server("127.0.0.66", [&](Session& s) {
      request = s.line();
      if (c.silent) return s.until_closed();
      if (!c.answer.empty()) s.say(c.answer);
    });
    jastel::probe_settings().lpd_port = server.port();
    const uint64_t start = fake->now_ms();
    EXPECT_EQ(jastel::lpr_queue_probe("127.0.0.66", "PR_LPT1"), c.want) << c.what;
    if (c.silent) {
      // The two bounds frame the wait: at least 500 ms, yet less than 600 on the fake clock, so a
      // second wait of the same length would fail.
      EXPECT_GE(fake->now_ms() - start, 500u) << "waits its 500 ms";
      EXPECT_LT(fake->now_ms() - start, 600u);
    }
    server.join();
    // The request is the command byte 2 followed directly by the queue name; line() has removed
    // the line end. The \x02 escape stops at P, which is not a hex digit.
    EXPECT_EQ(request, "\x02PR_LPT1") << c.what;
  }
}

TEST_F(Probes, LprQueueNamesThatWouldSplitTheCommandAreNotSent) {
  // A line feed would end the command, a space would end the queue name, and an empty name leaves
  // no queue. No test server is listening yet, so kProbeRefused rather than kProbeNoConnection
  // shows that the name is checked before connecting.
  for (const char* queue : {"PR_LPT1\nX", "PR LPT1", ""}) {
    EXPECT_EQ(jastel::lpr_queue_probe("127.0.0.67", queue), jastel::kProbeRefused) << queue;
  }
  jastel::probe_settings().lpd_port = 1;
  EXPECT_EQ(jastel::lpr_queue_probe("127.0.0.67", "PR_LPT1"), jastel::kProbeNoConnection);
  EXPECT_FALSE(jastel::lpr_connection_test("127.0.0.67"));
  EXPECT_FALSE(jastel::lpr_connection_test("not an address"));
  // The empty script sends nothing: an accepted connection is enough for lpr_connection_test.
  ScriptedServer server("127.0.0.67", [](Session&) {});
  jastel::probe_settings().lpd_port = server.port();
  EXPECT_TRUE(jastel::lpr_connection_test("127.0.0.67"));
}

TEST(IdentityPath, FormsTheServersIdentityShare) {
  // The share part is replaced by PSRVID, whatever it was, even if empty. A path needs two leading
  // backslashes and another one after the server name; otherwise there is no identity path.
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"\\\\PR000201\\PR_LPT1", "\\\\PR000201\\PSRVID"},
      {"\\\\PR000201\\1secret", "\\\\PR000201\\PSRVID"},
      {"\\\\PR000201\\", "\\\\PR000201\\PSRVID"},
      {"PR_LPT1", std::nullopt},
      {"\\PR000201\\PR_LPT1", std::nullopt},
      {"\\\\PR000201", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(jastel::identity_path(c.path), c.want) << c.path;
  EXPECT_FALSE(jastel::monitor_port_access("PR_LPT1", nullptr));
}

}  // namespace
}  // namespace jastel_test

namespace jastel_test {
namespace {

namespace smb = platform::smb;

// The access check over the local network: a print server offers the
// identity share and the port share; another computer only the port share.
TEST(MonitorPortAccess, NeedsTheIdentityShareAndThePortShare) {
  // The process id keeps test runs at the same time out of each other's folders.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("jastel-access-" + std::to_string(::getpid()));
  smb::use_local_network(true);
  smb::local_reset();
  smb::local_add_domain("WORKGROUP");
  smb::local_add_server("WORKGROUP", "PR000401");
  smb::local_add_server("WORKGROUP", "OTHER");
  smb::local_add_share("PR000401", "PSRVID", smb::RESOURCETYPE_PRINT, dir / "id");
  smb::local_add_share("PR000401", "PR_LPT1", smb::RESOURCETYPE_PRINT, dir / "lpt1");
  smb::local_add_share("PR000401", "1secret", smb::RESOURCETYPE_PRINT, dir / "pw");
  // Same share name as on PR000401 but no PSRVID beside it, so a refusal for OTHER can only come
  // from the missing identity share.
  smb::local_add_share("OTHER", "PR_LPT1", smb::RESOURCETYPE_PRINT, dir / "other");
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"\\\\PR000401\\PR_LPT1", true},  {"\\\\PR000401\\1secret", true}, {"\\\\PR000401\\1wrong", false},
      {"\\\\PR000401\\PR_LPT2", false}, {"\\\\OTHER\\PR_LPT1", false},    {"\\\\NOBODY\\PR_LPT1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(jastel::monitor_port_access(c.path, nullptr), c.want) << c.path;
  // Only opened: the port shares' folders hold nothing afterwards.
  for (const char* sub : {"id", "lpt1", "pw"})
    EXPECT_TRUE(std::filesystem::is_empty(dir / sub)) << sub;
  // Clears the shares before their folders are deleted, and switches the local network off for
  // whatever test follows in this process.
  smb::local_reset();
  smb::use_local_network(false);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jastel_test
