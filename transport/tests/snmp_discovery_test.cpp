// SNMP discovery, the name files and the router query, against small SNMP
// agents of the tests' own on loopback, on the fake clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <fstream>
#include <map>
#include <sstream>

#include "manager.h"
#include "netware_client.h"
#include "platform/clock.h"
#include "platform/fd.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/winver.h"
#include "sarvid.h"
#include "snmp_agent.h"
#include "snmp_discovery.h"
#include "transport.h"

// Checks which devices a search accepts as print servers, what it leaves in the name files and the
// session manager, and what a router's address table and its echo yield. The search tests share a
// fixture that keeps the registry in memory, the file tree in a temporary folder and the agents on
// one common UDP port. A test starts its agents and stores address ranges first, then runs a
// search, then compares the found list with the files, the names taught to the link and the
// sessions. The tests of the LMHOSTS editor need only a folder, and compare whole files byte for
// byte. Router discovery uses a fixed port and a multicast group, so it runs in a network
// namespace and is skipped where none can be made.
extern char** environ;

namespace net = platform::net;
namespace reg = platform::registry;
namespace fs = std::filesystem;
using namespace brelloc_test;

namespace {

// Identifiers are held as number vectors so they compare directly with the names decoded from a
// request. The closing 0 is the instance of a scalar object; without it a GET would not match.
const std::vector<uint32_t> kSysObjectId = {1, 3, 6, 1, 2, 1, 1, 2, 0};
const std::vector<uint32_t> kSysName = {1, 3, 6, 1, 2, 1, 1, 5, 0};
// Both print server identifiers share the prefix up to 2.4. The number after it selects the type:
// 11 gives 3, while 3 gives 0.
const std::vector<uint32_t> kPrintServer11 = {1, 3, 6, 1, 4, 1, 32473, 2, 4, 11, 2};
const std::vector<uint32_t> kPrintServer3 = {1, 3, 6, 1, 4, 1, 32473, 2, 4, 3};
// Lies outside the print server prefix, so a device with it answers properly and must still be
// passed over.
const std::vector<uint32_t> kOtherDevice = {1, 3, 6, 1, 4, 1, 8072, 3, 2, 10};


// The in-process link, with the names taught to it recorded.
class RecordingLink final : public net::Link {
 public:
  std::vector<net::Interface> interfaces() override { return hub.interfaces(); }
  // The opening calls go on to the hub unchanged, with the receiver moved along, so traffic
  // behaves as on the plain in-process link.
  std::unique_ptr<net::NetbiosEndpoint> open_netbios(const net::Interface& i, const net::NetbiosName& n,
                                                     net::NetbiosEndpoint::Receiver r,
                                                     const net::EndpointOptions& o) override {
    return hub.open_netbios(i, n, std::move(r), o);
  }
  std::unique_ptr<net::IpxEndpoint> open_ipx(const net::Interface& i, uint16_t s,
                                             net::IpxEndpoint::Receiver r,
                                             const net::EndpointOptions& o) override {
    return hub.open_ipx(i, s, std::move(r), o);
  }
  // Kept in the list and not handed to the hub. The name is stored as text so tests can compare it
  // with a plain string, and repeated names would each get an entry.
  void learn_name(const net::NetbiosName& name, uint32_t address, uint16_t port) override {
    learnt.push_back({net::netbios_text(name), address, port});
  }
  struct Learnt {
    std::string name;
    uint32_t address;
    uint16_t port;
  };
  net::MemoryLink hub;
  std::vector<Learnt> learnt;
};

// An agent that answers as a device with this sysObjectID and sysName.
FakeAgent::Handler device(std::vector<uint32_t> object_id, std::string name, bool foreign = false) {
  // Captures by copy because the handler is called long after the arguments of this function are
  // gone, from the agent's own thread.
  return [=](const Request& r) -> std::vector<Reply> {
    // 0xA0 is the tag of an SNMP GET. Anything else gets no reply at all, which the asker sees as
    // silence.
    if (!r.decoded || r.command != 0xA0) return {};
    std::vector<Bytes> b;
    // Answers follow the order of the question, and a name that is neither of the two is left out
    // without an error.
    for (const auto& v : r.bindings) {
      if (v.name == kSysObjectId) b.push_back(binding(v.name, oid(object_id)));
      if (v.name == kSysName) b.push_back(binding(v.name, octets(name)));
    }
    // Request id and community are echoed, as a matching answer needs them. The foreign flag makes
    // the agent send from its second address.
    return {Reply{response(r.reqid, b, 0, r.community), foreign}};
  };
}

// Builds a stored range value of 40 bytes: first address, last address, then the community padded
// with zeros to 32. The community must not exceed 32 bytes, as the copy has no bound of its own;
// at exactly 32 no terminator is left.
Bytes range(uint32_t first, uint32_t last, const std::string& community) {
  Bytes b;
  // The highest byte goes first, so 0x7F000001 is stored as 7F 00 00 01 whatever the byte order of
  // the host.
  for (uint32_t v : {first, last})
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  Bytes c(32, 0);
  std::copy(community.begin(), community.end(), c.begin());
  b.insert(b.end(), c.begin(), c.end());
  return b;
}

std::string read_file(const fs::path& p) {
  // Binary mode keeps CR LF apart from LF, which the name file tests depend on. A file that cannot
  // be opened reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class SnmpDiscoveryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Must come before the key is deleted: from here on registry calls work on memory, and the
    // deletion then clears what an earlier test left there.
    reg::use_memory_hives(true);
    reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral");
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("sarvid-snmp-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an earlier run is cleared before use.
    fs::remove_all(root);
    fs::create_directories(root);
    platform::paths::set_root(root);
    link.hub.add_local_interface(lo);
    // Every agent listens on the port the first one got. The kernel hands
    // out a port free on 127.0.0.99 only, and another test running at once
    // may hold it on an address the agents below take: such a port is
    // given back and another taken.
    for (int tries = 0; tries < 50; ++tries) {
      // The new agent is built before the old one is released by the assignment, so the refused
      // port is still taken and the kernel has to hand out a different one.
      first = std::make_unique<FakeAgent>(nullptr, 0x7F000063);  // 127.0.0.99, silent
      port = first->port();
      if (first->ok() && free_for_agents(port)) break;
    }
    // The loop also ends after 50 refusals, so the condition is tested once more. A fatal failure
    // in SetUp keeps the test body from running.
    ASSERT_TRUE(first->ok() && free_for_agents(port)) << "no port free for the agents";
    // Points the SNMP requests at the agents' port for as long as this object lives, so it is made
    // before any search or query.
    snmp_port = std::make_unique<ScopedSnmpPort>(port);
    manager = std::make_unique<sarvid::CommManager>(sarvid::Settings{}, sarvid::netware_client(), link);
    transport = std::make_unique<sarvid::NetbiosTransport>(link, lo, 0, true);
  }
  // Transport and manager both refer to the link, so they go while it still exists. The root and
  // the registry are switched back before the folder is deleted, leaving nothing pointed at it.
  void TearDown() override {
    transport.reset();
    manager.reset();
    agents.clear();
    platform::paths::set_root({});
    reg::use_memory_hives(false);
    fs::remove_all(root);
  }

  static bool free_for_agents(uint16_t port) {
    // Has to name each loopback host that a test starts an agent on, for example 0x20 for
    // 127.0.0.32. A test using a further address must add it here, or the port may turn out to be
    // taken there.
    for (uint32_t host : {2, 3, 4, 5, 6, 7, 0x20, 0x21, 0xFF}) {
      // The probe lives for one round only, so the port is free again when the agents come to bind
      // it.
      platform::net::UdpSocket probe;
      if (!probe.open(0x7F000000 | host, port, false, true)) return false;
    }
    return true;
  }
  // The agent listens on the common port at the given address; the foreign address is the source
  // for replies flagged as such. The returned reference stays valid while more agents are added,
  // since the vector holds pointers, and ends with agents.clear().
  FakeAgent& agent(uint32_t address, FakeAgent::Handler h, uint32_t foreign = 0x7F000002) {
    agents.push_back(std::make_unique<FakeAgent>(std::move(h), address, port, foreign));
    // A fatal assertion needs a function returning void, so this one only records the failure.
    EXPECT_TRUE(agents.back()->ok());
    return *agents.back();
  }
  // Stores one range under the given value name. The type can be overridden to put well-formed
  // bytes under a type the reader has to refuse.
  void set_range(const std::string& name, const Bytes& value, uint32_t type = reg::REG_BINARY) {
    reg::HKEY key = nullptr;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, sarvid::kSnmpRangesKey, &key), 0);
    ASSERT_EQ(reg::RegSetValueEx(key, name.c_str(), type, value.data(), value.size()), 0);
    reg::RegCloseKey(key);
  }
  // Each call uses a fresh discovery object, while manager, transport and files carry over, so a
  // second call shows what an earlier search left behind. The result is returned by value because
  // the object ends here.
  std::vector<sarvid::SnmpFoundDevice> run(bool sweep, bool broadcast) {
    sarvid::CSnmpDiscovery d(*transport, *manager);
    d.run(sweep, broadcast);
    return d.found();
  }
  fs::path etc() const { return root / "windows" / "system32" / "drivers" / "etc"; }

  // Declared first, so the fake time is in place before the other members are built and outlasts
  // them all.
  platform::ScopedFakeClock clock;
  fs::path root;
  RecordingLink link;
  // Refers to the link and therefore has to be declared after it.
  net::ScopedLink scoped{link};
  // A /24 on loopback: 127.0.0.255 is its broadcast address.
  net::Interface lo = net::MemoryLink::make_interface("lo", 0x7F000001, 0xFFFFFF00);
  std::unique_ptr<FakeAgent> first;
  uint16_t port = 0;
  std::unique_ptr<ScopedSnmpPort> snmp_port;
  std::vector<std::unique_ptr<FakeAgent>> agents;
  std::unique_ptr<sarvid::CommManager> manager;
  std::unique_ptr<sarvid::NetbiosTransport> transport;
};

}  // namespace

// ---- pieces ------------------------------------------------------------------

TEST(SnmpDiscoveryPieces, TypeNumbersAndPrefix) {
  // The prefix has to end at a whole number: 2.40.11 begins with the same characters as 2.4 and is
  // refused. The bare prefix and the unlisted number 15 are still print servers, of type 0.
  struct {
    const char* value;
    bool print_server;
    int16_t type;
  } cases[] = {
      {".1.3.6.1.4.1.32473.2.4.11.2", true, 3}, {".1.3.6.1.4.1.32473.2.4.3", true, 0},
      {".1.3.6.1.4.1.32473.2.4.4", true, 2},    {".1.3.6.1.4.1.32473.2.4.10.1", true, 2},
      {".1.3.6.1.4.1.32473.2.4.12", true, 5},   {".1.3.6.1.4.1.32473.2.4.13", true, 7},
      {".1.3.6.1.4.1.32473.2.4.14", true, 8},   {".1.3.6.1.4.1.32473.2.4.15", true, 0},
      {".1.3.6.1.4.1.32473.2.4", true, 0},      {".1.3.6.1.4.1.32473.2.40.11", false, 0},
      {".1.3.6.1.4.1.32473.2.3.11", false, 0},  {".1.3.6.1.4.1.8072.3.2.10", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so a type that was never written shows up as a
    // mismatch even where 0 is wanted.
    int16_t type = -1;
    EXPECT_EQ(sarvid::print_server_type(c.value, &type), c.print_server) << c.value;
    // For a refused identifier only the return value is checked; the type it leaves behind is not
    // part of the contract tested here.
    if (c.print_server) {
      EXPECT_EQ(type, c.type) << c.value;
    }
  }
}

TEST(SnmpDiscoveryPieces, LegalNames) {
  // Legal names end up as entries in a file in LMHOSTS form, where a # begins a comment or keyword
  // and a line break begins a new entry. Both are refused, as are blanks, tabs and the empty name.
  for (const char* ok : {"PRINTSER", "PS-1", "A"}) EXPECT_TRUE(sarvid::legal_netbios_name(ok)) << ok;
  for (const char* bad : {"", "PS ONE", "PS#1", "PS\t1", "A\r\nB", "PS\n"})
    EXPECT_FALSE(sarvid::legal_netbios_name(bad)) << bad;
}

TEST(SnmpDiscoveryPieces, SweepTargetsSkipNetworkAndBroadcastAddresses) {
  // 192.168.1.0 to 192.168.2.255.
  std::vector<sarvid::SnmpRangeEntry> ranges{{htonl(0xC0A80100), htonl(0xC0A802FF), "public"}};
  auto t = sarvid::sweep_targets(ranges);
  // The range spans 512 addresses. Each of its two blocks of 256 loses its .0 and its .255, which
  // leaves 508.
  ASSERT_EQ(t.size(), 508u);
  EXPECT_EQ(ntohl(t.front().address), 0xC0A80101u);
  EXPECT_EQ(ntohl(t.back().address), 0xC0A802FEu);
  EXPECT_EQ(t.front().community, "public");
  // A huge range is cut at the cap.
  ranges = {{htonl(0x0A000000), htonl(0x0AFFFFFF), "x"}};
  EXPECT_EQ(sarvid::sweep_targets(ranges).size(), sarvid::kMaxSnmpTargets);
}

TEST(SnmpDiscoveryPieces, RequestIsAGetOfObjectIdAndName) {
  uint8_t buf[4500];
  // The length goes in as the room in the buffer and comes out as the size of the message, so it
  // has to be set again before each call.
  size_t len = sizeof buf;
  long id = 0;
  const char* ids[] = {sarvid::kSysObjectId, "not.an.oid", sarvid::kSysName};
  // Three identifiers are passed, and the one that cannot be parsed does not make the call fail.
  // The argument after the count is 0 for a GET and 1 for a GETNEXT.
  ASSERT_EQ(sarvid::BuildSnmpRequest(buf, &len, "public", ids, 3, 0, &id), 1);
  Request r = decode_with_netsnmp(Bytes(buf, buf + len));
  ASSERT_TRUE(r.decoded);
  // Version 0 on the wire means SNMPv1.
  EXPECT_EQ(r.version, 0);
  EXPECT_EQ(r.command, 0xA0);
  EXPECT_EQ(r.reqid, id);
  ASSERT_EQ(r.bindings.size(), 2u);  // the identifier that does not parse is left out
  EXPECT_EQ(r.bindings[0].name, kSysObjectId);
  EXPECT_EQ(r.bindings[1].name, kSysName);
  len = sizeof buf;
  // The id is optional: a null pointer is accepted by callers that do not need it.
  ASSERT_EQ(sarvid::BuildSnmpRequest(buf, &len, "public", ids, 1, 1, nullptr), 1);
  EXPECT_EQ(decode_with_netsnmp(Bytes(buf, buf + len)).command, 0xA1);
  len = 10;  // too small
  EXPECT_EQ(sarvid::BuildSnmpRequest(buf, &len, "public", ids, 1, 0, nullptr), 0);
}

// ---- the name files -------------------------------------------------------------

class LmHostTest : public testing::Test {
 protected:
  // Creates the folder but not the file, so a test that writes nothing starts with the file
  // missing.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("lmhost-" + std::to_string(::getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    file = dir / "lmhosts";
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the editor opens the file. Earlier content is replaced.
  void write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  // The file `before` gets the include and reads `after`; a second run
  // finds it and changes nothing.
  void expect_edit(const std::string& before, const std::string& after) {
    // A case whose two texts are equal checks that the include is recognised and nothing is
    // written twice. The return value is 1 both when the file was edited and when there was
    // nothing to do.
    write(before);
    sarvid::CLmHost h(file);
    EXPECT_EQ(h.AddIncludeFile(inc), 1);
    EXPECT_EQ(read_file(file), after);
    EXPECT_EQ(h.AddIncludeFile(inc), 1);
    EXPECT_EQ(read_file(file), after) << "the second run";
  }
  fs::path dir, file;
  const std::string inc = "/x/etc/lmhosts.qbt";
};

TEST_F(LmHostTest, BlockIsAppendedOnceAfterAnEmptyLine) {
  write("10.0.0.9\tSERVER\r\n");
  sarvid::CLmHost h(file);
  EXPECT_EQ(h.AddIncludeFile(inc), 1);
  // The appended block brings two line ends of its own, so after a file whose last line is ended
  // there are two empty lines before it.
  const std::string want = "10.0.0.9\tSERVER\r\n\r\n\r\n#BEGIN_ALTERNATE\r\n#INCLUDE\t" + inc +
                           "\r\n#END_ALTERNATE\r\n";
  EXPECT_EQ(read_file(file), want);
  EXPECT_EQ(h.AddIncludeFile(inc), 1);
  EXPECT_EQ(read_file(file), want);
}

TEST_F(LmHostTest, MissingFileIsCreated) {
  sarvid::CLmHost h(file);
  EXPECT_EQ(h.AddIncludeFile(inc), 1);
  // The two leading line ends are written even when there is no text for them to set the block
  // apart from.
  EXPECT_EQ(read_file(file), "\r\n\r\n#BEGIN_ALTERNATE\r\n#INCLUDE\t" + inc + "\r\n#END_ALTERNATE\r\n");
}

TEST_F(LmHostTest, IncludeGoesBeforeTheEndAfterTheLastInclude) {
  // The comment stands between the last include and the end line, which shows that the new line
  // goes directly before the end line. The host entry after the block has no line end and must not
  // gain one.
  write("#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n#INCLUDE\t\\\\c\\d\r\n# comment\r\n#END_ALTERNATE\r\n1.2.3.4 X");
  sarvid::CLmHost h(file);
  EXPECT_EQ(h.AddIncludeFile(inc), 1);
  EXPECT_EQ(read_file(file),
            "#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n#INCLUDE\t\\\\c\\d\r\n# comment\r\n#INCLUDE\t" + inc +
                "\r\n#END_ALTERNATE\r\n1.2.3.4 X");
}

TEST_F(LmHostTest, AnUnclosedBlockIsClosedAfterItsIncludes) {
  // Has no line end here, since the cases close it in different ways.
  const std::string mine = "#INCLUDE\t" + inc;
  // The new end line goes after the includes and before the host entries, which stay outside the
  // block. With ours as an unended last line, the missing line end is added first. Where the file
  // has no line end to copy, CR LF is used.
  struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"other includes, then host lines",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n10.0.0.1\tHOST\r\n",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n" + mine +
           "\r\n#END_ALTERNATE\r\n10.0.0.1\tHOST\r\n"},
      {"ours already there, last line unended", "#BEGIN_ALTERNATE\n" + mine,
       "#BEGIN_ALTERNATE\n" + mine + "\n#END_ALTERNATE\n"},
      {"the begin line alone", "#BEGIN_ALTERNATE",
       "#BEGIN_ALTERNATE\r\n" + mine + "\r\n#END_ALTERNATE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_edit(c.before, c.after);
  }
}

TEST_F(LmHostTest, OnlyOurExactPathInsideOurBlockCountsAsPresent) {
  const std::string mine = "#INCLUDE\t" + inc + "\r\n";
  // The path is compared as a whole, and only on include lines between the begin and end lines. A
  // search for the text alone would find ours in /old/x/etc/lmhosts.qbt or in the .bak path and
  // leave the include out.
  struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"our path included after the block",
       "#BEGIN_ALTERNATE\r\n#END_ALTERNATE\r\n#INCLUDE\t" + inc + "\r\n",
       "#BEGIN_ALTERNATE\r\n" + mine + "#END_ALTERNATE\r\n#INCLUDE\t" + inc + "\r\n"},
      {"our path included before the block",
       "#INCLUDE\t" + inc + "\r\n#BEGIN_ALTERNATE\r\n#END_ALTERNATE\r\n",
       "#INCLUDE\t" + inc + "\r\n#BEGIN_ALTERNATE\r\n" + mine + "#END_ALTERNATE\r\n"},
      {"a longer path ending in ours",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t/old" + inc + "\r\n#END_ALTERNATE\r\n",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t/old" + inc + "\r\n" + mine + "#END_ALTERNATE\r\n"},
      {"a longer path starting with ours",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t" + inc + ".bak\r\n#END_ALTERNATE\r\n",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t" + inc + ".bak\r\n" + mine + "#END_ALTERNATE\r\n"},
      {"our path in a comment inside the block",
       "#BEGIN_ALTERNATE\r\n# #INCLUDE\t" + inc + "\r\n#END_ALTERNATE\r\n",
       "#BEGIN_ALTERNATE\r\n# #INCLUDE\t" + inc + "\r\n" + mine + "#END_ALTERNATE\r\n"},
      // Blanks around the path are the file's layout, not part of it.
      {"ours, separated by a space", "#BEGIN_ALTERNATE\r\n#INCLUDE " + inc + " \r\n#END_ALTERNATE\r\n",
       "#BEGIN_ALTERNATE\r\n#INCLUDE " + inc + " \r\n#END_ALTERNATE\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_edit(c.before, c.after);
  }
}

TEST_F(LmHostTest, AFileWithLfLineEndsKeepsThem) {
  // The added lines take the line end of the file's first line, and existing lines keep theirs. In
  // the mixed case the first line ends in LF, so ours do too, although the host entry after them
  // ends in CR LF.
  struct {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"no block yet", "10.0.0.9\tSERVER\n",
       "10.0.0.9\tSERVER\n\n\n#BEGIN_ALTERNATE\n#INCLUDE\t" + inc + "\n#END_ALTERNATE\n"},
      {"a block of other includes",
       "10.0.0.9\tSERVER\n#BEGIN_ALTERNATE\n#INCLUDE\t/etc/a\n#END_ALTERNATE\n",
       "10.0.0.9\tSERVER\n#BEGIN_ALTERNATE\n#INCLUDE\t/etc/a\n#INCLUDE\t" + inc +
           "\n#END_ALTERNATE\n"},
      // Ours go between the LF lines, in front of the CR LF one, with the
      // first line's end.
      {"an unclosed block in a file of mixed line ends",
       "#BEGIN_ALTERNATE\n#INCLUDE\t/etc/a\n10.0.0.1\tHOST\r\n",
       "#BEGIN_ALTERNATE\n#INCLUDE\t/etc/a\n#INCLUDE\t" + inc + "\n#END_ALTERNATE\n10.0.0.1\tHOST\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_edit(c.before, c.after);
  }
}

TEST_F(LmHostTest, ABlankAfterTheHashIsNoKeyword) {
  // "# BEGIN_ALTERNATE" is a comment: the block is appended.
  write("# BEGIN_ALTERNATE\r\n# END_ALTERNATE\r\n");
  sarvid::CLmHost h(file);
  EXPECT_EQ(h.AddIncludeFile(inc), 1);
  // The leading line ends are part of the searched text, which shows that a new block was appended
  // and the commented keywords were not taken for one.
  EXPECT_NE(read_file(file).find("\r\n\r\n#BEGIN_ALTERNATE\r\n#INCLUDE\t" + inc), std::string::npos);
}

TEST_F(LmHostTest, OnlyOurBlockDecidesWhereTheIncludeGoes) {
  const std::string mine = "#INCLUDE\t" + inc + "\r\n";
  // In the first case the last include of the file lies after the block, and placing ours behind
  // it would put it outside. In the second the comment mentions the end keyword earlier than the
  // real end line.
  struct {
    std::string before, after;
  } cases[] = {
      // An #INCLUDE of the system's own after the block.
      {"#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n#END_ALTERNATE\r\n#INCLUDE\t/etc/other\r\n",
       "#BEGIN_ALTERNATE\r\n#INCLUDE\t\\\\a\\b\r\n" + mine +
           "#END_ALTERNATE\r\n#INCLUDE\t/etc/other\r\n"},
      // A comment naming the keywords before a block that has no include yet.
      {"# The #BEGIN_ and #END_ALTERNATE keywords group #INCLUDE lines.\r\n"
       "#BEGIN_ALTERNATE\r\n#END_ALTERNATE\r\n",
       "# The #BEGIN_ and #END_ALTERNATE keywords group #INCLUDE lines.\r\n"
       "#BEGIN_ALTERNATE\r\n" + mine + "#END_ALTERNATE\r\n"},
  };
  for (const auto& c : cases) {
    write(c.before);
    sarvid::CLmHost h(file);
    EXPECT_EQ(h.AddIncludeFile(inc), 1) << c.before;
    EXPECT_EQ(read_file(file), c.after) << c.before;
  }
}

// ---- ranges ------------------------------------------------------------------------

TEST_F(SnmpDiscoveryTest, OnlyWellFormedRangesAreRead) {
  set_range("Range0", range(0x7F000001, 0x7F000005, "public"));
  set_range("Range1", range(0x7F000009, 0x7F000002, "public"));  // first above last
  // One byte short of the 40 a range takes. A value of the wrong length is dropped as a whole, not
  // read in part.
  Bytes short_value = range(0x7F000001, 0x7F000005, "public");
  short_value.pop_back();
  set_range("Range2", short_value);
  set_range("Range3", range(0x7F000001, 0x7F000005, "public"), reg::REG_SZ);
  // The name of the value plays no part in whether it is read. All 32 bytes of the community are
  // filled, so it is cut to 31 characters.
  set_range("Other name", range(0x7F000010, 0x7F000010, std::string(32, 'c')));  // no terminator
  std::vector<sarvid::SnmpRangeEntry> ranges;
  // The return value is the number of ranges accepted: the first one and the one under the other
  // name.
  ASSERT_EQ(sarvid::ReadSnmpRanges(&ranges), 2);
  EXPECT_EQ(ntohl(ranges[0].first), 0x7F000001u);
  EXPECT_EQ(ntohl(ranges[0].last), 0x7F000005u);
  EXPECT_EQ(ranges[0].community, "public");
  EXPECT_EQ(ranges[1].community, std::string(31, 'c'));
}

// ---- the search ------------------------------------------------------------------------

TEST_F(SnmpDiscoveryTest, SweepFindsPrintServersFilesThemAndGivesThemSessions) {
  // The name has twelve characters and comes back as its first eight, PRINTSER, in the list, the
  // file and the session.
  auto& ps1 = agent(0x7F000002, device(kPrintServer11, "PRINTSERVER1"));
  agent(0x7F000003, device(kOtherDevice, "LINUXBOX"));
  agent(0x7F000004, device(kPrintServer3, "PS-TWO"));
  set_range("Range0", range(0x7F000001, 0x7F000014, "public"));
  const uint64_t start = clock->now_ms();
  auto found = run(true, false);

  // The agents answer from threads of their own: the order of arrival is
  // theirs. Compare in address order.
  ASSERT_EQ(found.size(), 2u);
  // Remembered before the swap, because the file and the taught names keep the order of arrival
  // and are compared in that order further down.
  const bool swapped = ntohl(found[0].address) > ntohl(found[1].address);
  if (swapped) std::swap(found[0], found[1]);
  EXPECT_EQ(found[0].name, "PRINTSER");
  EXPECT_EQ(ntohl(found[0].address), 0x7F000002u);
  EXPECT_EQ(found[0].type, 3);
  EXPECT_EQ(found[1].name, "PS-TWO");
  // PS-TWO answers with the identifier ending in 4.3, which is a print server but has type 0.
  EXPECT_EQ(found[1].type, 0);
  // 20 requests a millisecond apart, then the 4-second collection.
  EXPECT_EQ(clock->now_ms() - start, 20u + 4000u);

  auto reqs = ps1.requests();
  // A target gets a single request that asks for both objects together.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].community, "public");
  EXPECT_EQ(reqs[0].command, 0xA0);
  ASSERT_EQ(reqs[0].bindings.size(), 2u);
  EXPECT_EQ(reqs[0].bindings[0].name, kSysObjectId);
  EXPECT_EQ(reqs[0].bindings[1].name, kSysName);

  // Each entry is preceded by its line end, so the file starts with an empty line and its last
  // entry is not ended.
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"),
            swapped ? "\r\n127.0.0.4\t\tPS-TWO\r\n127.0.0.2\t\tPRINTSER"
                    : "\r\n127.0.0.2\t\tPRINTSER\r\n127.0.0.4\t\tPS-TWO");
  EXPECT_NE(read_file(etc() / "lmhosts").find("#INCLUDE\t" + (etc() / "lmhosts.qbt").string()),
            std::string::npos);
  ASSERT_EQ(link.learnt.size(), 2u);
  const auto& learnt = link.learnt[swapped ? 1 : 0];
  EXPECT_EQ(learnt.name, "PRINTSER");
  EXPECT_EQ(learnt.address, 0x7F000002u);
  // The name is taught with the NetBIOS port in use, not with the port the SNMP answer came from.
  EXPECT_EQ(learnt.port, net::nbt_port());

  sarvid::Session* s = manager->find("PRINTSER");
  ASSERT_NE(s, nullptr);
  // The type decides the kind of session: type 3 gives an extended one, type 0 below a plain one.
  EXPECT_EQ(s->kind(), sarvid::Session::Kind::Extended);
  EXPECT_EQ(s->type(), 3);
  ASSERT_EQ(s->paths().size(), 1u);
  EXPECT_EQ(s->paths()[0].transport, transport.get());
  // The path leads to the NetBIOS name and not to the IP address; the link gets from one to the
  // other by the name it was taught.
  EXPECT_EQ(s->paths()[0].address, sarvid::address_of(net::netbios_name("PRINTSER")));
  sarvid::Session* plain = manager->find("PS-TWO");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->kind(), sarvid::Session::Kind::Plain);
}

TEST_F(SnmpDiscoveryTest, WithoutSweepOneRequestGoesToTheBroadcastAddress) {
  // A stored range that must be ignored, since the sweep is off; the agent behind it would
  // otherwise be asked.
  set_range("Range0", range(0x7F000002, 0x7F000002, "public"));
  auto& swept = agent(0x7F000002, device(kPrintServer11, "NOTASKED"));
  // Heard on the broadcast address, answered from a unicast one.
  auto& bcast = agent(0x7F0000FF, device(kPrintServer11, "BCASTPS", true), 0x7F000009);
  auto found = run(false, true);
  EXPECT_EQ(swept.request_count(), 0u);
  auto reqs = bcast.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The community used for broadcasts when none is configured. It does not come from the range,
  // which says public.
  EXPECT_EQ(reqs[0].community, "mardok");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "BCASTPS");
  // The device is listed under the address its answer came from, not under the broadcast address
  // that was asked.
  EXPECT_EQ(ntohl(found[0].address), 0x7F000009u);
}

TEST_F(SnmpDiscoveryTest, BroadcastCommunityIsASetting) {
  // Has to be stored before the search starts, and replaces the built-in community for the
  // broadcast.
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, sarvid::kProtocolsKey,
                              sarvid::kBroadcastCommunityValue, "campus"),
            0);
  auto& bcast = agent(0x7F0000FF, device(kPrintServer11, "BCASTPS", true), 0x7F000009);
  run(false, true);
  ASSERT_EQ(bcast.request_count(), 1u);
  EXPECT_EQ(bcast.requests()[0].community, "campus");
}

TEST_F(SnmpDiscoveryTest, OnlyAnswersToWhatWasAskedCount) {
  set_range("Range0", range(0x7F000005, 0x7F000007, "public"));
  // Asked, but answers from another address of the subnet.
  agent(0x7F000005, device(kPrintServer11, "FOREIGN", true), 0x7F000006);
  // Asked, answers with another request id (none that was sent).
  agent(0x7F000007, [](const Request& r) {
    // Only the id is wrong here: address, identifier and name would all pass. The step of 1000 is
    // far larger than the handful of requests sent.
    return std::vector<Reply>{
        {response(r.reqid + 1000, {binding(kSysObjectId, oid(kPrintServer11)),
                                binding(kSysName, octets("WRONGID"))}),
         false}};
  });
  // The broadcast answered from outside the transport's subnet.
  agent(0x7F0000FF, device(kPrintServer11, "OUTSIDE", true), 0x7F000109);
  // A datagram that is no SNMP at all, from an asked address.
  agent(0x7F000006, [](const Request&) { return std::vector<Reply>{{Bytes{1, 2, 3}, false}}; });
  auto found = run(true, true);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(manager->device_count(), 0u);
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "");
}

TEST_F(SnmpDiscoveryTest, IllegalNamesAreNeitherFiledNorGivenSessions) {
  // This name and the next are exactly eight characters long, so cutting to eight cannot remove
  // the blank or the line break before the name is judged.
  agent(0x7F000002, device(kPrintServer11, "BAD NAME"));
  agent(0x7F000003, device(kPrintServer11, "X\r\n1.2.3"));
  agent(0x7F000004, device(kPrintServer11, "GOOD"));
  set_range("Range0", range(0x7F000002, 0x7F000004, "public"));
  auto found = run(true, false);
  // The found list still holds all three. Names are judged later, when the file is written and the
  // sessions are made.
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "\r\n127.0.0.4\t\tGOOD");
  EXPECT_EQ(manager->device_count(), 1u);
  EXPECT_NE(manager->find("GOOD"), nullptr);
}

TEST_F(SnmpDiscoveryTest, ADeviceAnsweringTwiceIsFiledTwiceAndKnownOnce) {
  // Heard both by the sweep and on the broadcast address.
  agent(0x7F000002, device(kPrintServer11, "TWICE"));
  // Replies from the same address as the swept agent, so one device answers two different
  // requests.
  agent(0x7F0000FF, device(kPrintServer11, "TWICE", true), 0x7F000002);
  set_range("Range0", range(0x7F000002, 0x7F000002, "public"));
  auto found = run(true, true);
  // One entry for each request answered; the two are not merged even though name and address
  // agree. The manager goes by name and ends with one device.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "\r\n127.0.0.2\t\tTWICE\r\n127.0.0.2\t\tTWICE");
  EXPECT_EQ(manager->device_count(), 1u);
}

TEST_F(SnmpDiscoveryTest, AnAnswerRepeatedIsOneDevice) {
  // Wraps a handler so that each of its replies goes out three times, with the same id and source,
  // as a repeated datagram would.
  auto thrice = [](FakeAgent::Handler h) {
    return [h](const Request& r) {
      auto once = h(r);
      std::vector<Reply> out;
      for (int i = 0; i < 3; ++i) out.insert(out.end(), once.begin(), once.end());
      return out;
    };
  };
  agent(0x7F000002, thrice(device(kPrintServer11, "SWEPT")));
  agent(0x7F0000FF, thrice(device(kPrintServer11, "BCAST", true)), 0x7F000003);
  set_range("Range0", range(0x7F000002, 0x7F000002, "public"));
  auto found = run(true, true);
  // One device for the swept request and one for the broadcast, out of six datagrams.
  ASSERT_EQ(found.size(), 2u);
  // The sweep's and the broadcast's answers share one collection window, so
  // either may be filed first; each must be filed exactly once.
  const std::string file = read_file(etc() / "lmhosts.qbt");
  EXPECT_TRUE(file == "\r\n127.0.0.2\t\tSWEPT\r\n127.0.0.3\t\tBCAST" ||
              file == "\r\n127.0.0.3\t\tBCAST\r\n127.0.0.2\t\tSWEPT")
      << file;
}

TEST_F(SnmpDiscoveryTest, TargetsGoInBatchesOfAThousand) {
  set_range("Range0", range(0x7F010001, 0x7F0109D6, "public"));
  const auto targets = sarvid::sweep_targets({{htonl(0x7F010001), htonl(0x7F0109D6), "p"}});
  ASSERT_EQ(targets.size(), 2500u);
  const uint64_t start = clock->now_ms();
  // No agent listens in this range, so the time measured is sending and waiting alone.
  run(true, false);
  // 1000, 1000 and 500 requests, each batch followed by its collection.
  EXPECT_EQ(clock->now_ms() - start, 2500u + 3 * 4000u);
}

TEST_F(SnmpDiscoveryTest, TheNameFileIsReplacedWholeNotWrittenThroughALink) {
  agent(0x7F000002, device(kPrintServer11, "LINKED"));
  set_range("Range0", range(0x7F000002, 0x7F000002, "public"));
  // The folder is normally made by the search itself; here the link has to be in it beforehand.
  fs::create_directories(etc());
  const fs::path other = root / "other-file";
  std::ofstream(other, std::ios::binary) << "keep me";
  fs::create_symlink(other, etc() / "lmhosts.qbt");
  run(true, false);
  // The link itself gives way to a new regular file and its target keeps its content. The .new
  // file must be gone once the search is over.
  EXPECT_EQ(read_file(other), "keep me");
  EXPECT_FALSE(fs::is_symlink(etc() / "lmhosts.qbt"));
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "\r\n127.0.0.2\t\tLINKED");
  EXPECT_FALSE(fs::exists(etc() / "lmhosts.qbt.new"));
}

TEST_F(SnmpDiscoveryTest, TheNameFileListsOnlyTheLatestSearch) {
  agent(0x7F000002, device(kPrintServer11, "FIRST"));
  set_range("Range0", range(0x7F000002, 0x7F000002, "public"));
  run(true, false);
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "\r\n127.0.0.2\t\tFIRST");
  // With the agents gone the second search finds nothing, and the list is rewritten as empty
  // instead of keeping the first result.
  agents.clear();
  run(true, false);
  EXPECT_EQ(read_file(etc() / "lmhosts.qbt"), "");
  // The LMHOSTS block was written once.
  const std::string lmhosts = read_file(etc() / "lmhosts");
  // The first and the last occurrence are at the same place only if there is no second block.
  EXPECT_EQ(lmhosts.find("#BEGIN_ALTERNATE"), lmhosts.rfind("#BEGIN_ALTERNATE"));
}

TEST_F(SnmpDiscoveryTest, WindowsNinetyFiveKeepsLmhostsInTheWindowsFolder) {
  // Has to stay in scope during the search, since the folder is chosen from the version in force
  // at that time.
  platform::ScopedWinVer v(platform::WinVer::Win98);
  // Neither sweep nor broadcast is asked for, and both files are written all the same.
  run(false, false);
  EXPECT_TRUE(fs::exists(root / "windows" / "lmhosts"));
  EXPECT_TRUE(fs::exists(root / "windows" / "lmhosts.qbt"));
}

TEST_F(SnmpDiscoveryTest, AnInterfaceThatIsNotThisHostsSendsNothing) {
  // The in-process hub's 10.0.0.1 is no address of this host.
  auto lan = net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  link.hub.add_local_interface(lan);
  // Uses the same link as the fixture's transport but another interface, and the search below is
  // given this transport instead.
  sarvid::NetbiosTransport elsewhere(link, lan, 1, true);
  auto& bcast = agent(0x7F0000FF, device(kPrintServer11, "BCASTPS", true), 0x7F000009);
  const uint64_t start = clock->now_ms();
  sarvid::CSnmpDiscovery d(elsewhere, *manager);
  d.run(false, true);
  EXPECT_TRUE(d.found().empty());
  EXPECT_EQ(bcast.request_count(), 0u);
  // The fake clock has not moved at all, so the search ended without sending anything and without
  // a collection wait.
  EXPECT_EQ(clock->now_ms(), start);
}

// ---- router query --------------------------------------------------------------------

namespace {

// A router's ipAddrTable: ipAdEntNetMask rows by address.
FakeAgent::Handler router(std::vector<std::pair<std::vector<uint32_t>, std::vector<uint8_t>>> rows) {
  return [rows](const Request& r) -> std::vector<Reply> {
    // 0xA1 is the tag of a GETNEXT, the only request that can walk a table.
    if (!r.decoded || r.command != 0xA1 || r.bindings.empty()) return {};
    const auto& asked = r.bindings[0].name;
    // Returns the first row whose name is greater than the one asked for, so rows must be listed
    // in ascending order. Vectors compare number by number, as identifiers do: the bare column is
    // smaller than any of its rows and leads to the first one.
    for (const auto& row : rows) {
      std::vector<uint32_t> name = {1, 3, 6, 1, 2, 1, 4, 20, 1, 3};
      name.insert(name.end(), row.first.begin(), row.first.end());
      if (name > asked)
        return {Reply{response(r.reqid, {binding(name, tlv(0x40, row.second))}, 0, r.community), false}};
    }
    // Past the table: the next object of the agent.
    return {Reply{response(r.reqid, {binding({1, 3, 6, 1, 2, 1, 4, 21, 1, 1, 0}, tlv(0x40, {0, 0, 0, 0}))}, 0,
                           r.community),
                  false}};
  };
}

// In ascending order, as the handler above needs them. Each row is an address, which serves as the
// index, and its netmask.
const std::vector<std::pair<std::vector<uint32_t>, std::vector<uint8_t>>> kThreeRows = {
    {{10, 1, 0, 1}, {255, 255, 0, 0}},
    {{127, 0, 0, 1}, {255, 0, 0, 0}},
    {{192, 168, 7, 1}, {255, 255, 255, 0}}};

}  // namespace

TEST_F(SnmpDiscoveryTest, RouterWithThreeAddressesGivesThreeInterfaces) {
  auto& r = agent(0x7F000020, router(kThreeRows));
  tagRouterInterface out[8] = {};
  CRouterSnmpQuery q;
  ASSERT_EQ(q.GetRouterInterfaces("127.0.0.32", "public", out, 8), 3u);
  EXPECT_EQ(ntohl(out[0].address), 0x0A010001u);
  EXPECT_EQ(ntohl(out[0].netmask), 0xFFFF0000u);
  EXPECT_EQ(ntohl(out[1].address), 0x7F000001u);
  EXPECT_EQ(ntohl(out[1].netmask), 0xFF000000u);
  EXPECT_EQ(ntohl(out[2].address), 0xC0A80701u);
  EXPECT_EQ(ntohl(out[2].netmask), 0xFFFFFF00u);
  // The fourth get-next left the column.
  auto reqs = r.requests();
  // Three rows cost four requests, because the end of the table shows only when an answer lies
  // outside the column.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].bindings[0].name, (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 4, 20, 1, 3}));
  // Each request asks for what follows the name returned last, here the third row.
  EXPECT_EQ(reqs[3].bindings[0].name,
            (std::vector<uint32_t>{1, 3, 6, 1, 2, 1, 4, 20, 1, 3, 192, 168, 7, 1}));
  EXPECT_EQ(reqs[0].community, "public");
}

TEST_F(SnmpDiscoveryTest, RouterInterfacesAreBoundedByTheCaller) {
  auto& r = agent(0x7F000020, router(kThreeRows));
  // One element more than the query is allowed to fill, to show that it stops in time.
  tagRouterInterface out[3] = {};
  CRouterSnmpQuery q;
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.32", "public", out, 2), 2u);
  EXPECT_EQ(out[2].address, 0u);
  // The walk stops as soon as the room is used up, without a further request to see whether more
  // rows follow.
  EXPECT_EQ(r.request_count(), 2u);
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.32", "public", out, 0), 0u);
  // The count is unchanged, so a limit of zero sends no request.
  EXPECT_EQ(r.request_count(), 2u);
}

TEST_F(SnmpDiscoveryTest, RouterWhoseGetNextDoesNotMoveOnEndsTheList) {
  // One agent gives the same row again, the other an earlier one.
  const std::vector<uint32_t> column = {1, 3, 6, 1, 2, 1, 4, 20, 1, 3};
  auto row = [&](std::vector<uint32_t> index) {
    std::vector<uint32_t> name = column;
    name.insert(name.end(), index.begin(), index.end());
    return name;
  };
  auto& same = agent(0x7F000020, [&](const Request& r) -> std::vector<Reply> {
    return {Reply{response(r.reqid, {binding(row({10, 0, 0, 1}), tlv(0x40, {255, 0, 0, 0}))}), false}};
  });
  auto& back = agent(0x7F000021, [&](const Request& r) -> std::vector<Reply> {
    const bool first = r.bindings[0].name == column;
    return {Reply{response(r.reqid, {binding(row({first ? 10u : 9u, 0, 0, 1}),
                                             tlv(0x40, {255, 0, 0, 0}))}),
                  false}};
  });
  tagRouterInterface out[8] = {};
  CRouterSnmpQuery q;
  // The first row is kept; the answer that fails to move on is dropped and ends the walk after two
  // requests.
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.32", "public", out, 8), 1u);
  EXPECT_EQ(same.request_count(), 2u);
  EXPECT_EQ(q.GetRouterInterfaces("127.0.0.33", "public", out, 8), 1u);
  EXPECT_EQ(back.request_count(), 2u);
  EXPECT_EQ(ntohl(out[0].address), 0x0A000001u);
}

TEST_F(SnmpDiscoveryTest, TransactTakesOnlyTheAnswerFromTheHostWithItsId) {
  // Read by the agent's thread while the test changes it.
  std::atomic<int> mode{0};
  agent(0x7F000020, [&](const Request& r) -> std::vector<Reply> {
    // Carries the request's own id and is a proper answer in itself, so in mode 1 the source
    // address is the only thing wrong with it.
    Bytes good = response(r.reqid, {binding({1, 3, 6, 1, 2, 1, 4, 20, 1, 3, 10, 0, 0, 1},
                                            tlv(0x40, {255, 0, 0, 0}))});
    if (mode == 1) return {{good, true}};  // from another address
    if (mode == 2)
      return {{response(r.reqid + 1, {binding({1, 3, 6, 1, 2, 1, 4, 20, 1, 3, 10, 0, 0, 1}, tlv(0x40, {255, 0, 0, 0}))}),
               false}};
    return {{good, false}};
  });
  uint8_t request[4500];
  size_t len = sizeof request;
  const char* ids[] = {".1.3.6.1.2.1.4.20.1.3"};
  // Built once and sent again for each mode. No id is taken out here, so the query has to find the
  // id to expect in the message it is given.
  ASSERT_EQ(sarvid::BuildSnmpRequest(request, &len, "public", ids, 1, 1, nullptr), 1);
  // Transact is told no size for its text buffers, so both are made with the size its class
  // declares.
  char oid_text[CRouterSnmpQuery::kTextSize], value_text[CRouterSnmpQuery::kTextSize];
  CRouterSnmpQuery q;
  ASSERT_EQ(q.Transact("127.0.0.32", "public", request, static_cast<int>(len), oid_text, value_text), 1);
  EXPECT_STREQ(oid_text, ".1.3.6.1.2.1.4.20.1.3.10.0.0.1");
  EXPECT_STREQ(value_text, "255.0.0.0");
  for (int m : {1, 2}) {
    mode = m;
    const uint64_t start = clock->now_ms();
    EXPECT_EQ(q.Transact("127.0.0.32", "public", request, static_cast<int>(len), oid_text, value_text), 0) << m;
    // A refused answer does not end the wait: the query goes on listening for the right one until
    // its two seconds are over.
    EXPECT_EQ(clock->now_ms() - start, 2000u);
  }
  // An address that cannot be parsed gives 0, the same result as no answer.
  EXPECT_EQ(q.Transact("not an address", "public", request, static_cast<int>(len), oid_text, value_text), 0);
}

// ---- router discovery, in a network namespace of the test's own -------------

namespace {

// Runs fn on a thread of its own inside a new network namespace with lo up
// and the multicast range routed to lo, so that nothing leaves the host.
// False when the namespace cannot be made (not privileged).
bool in_network_namespace(const std::function<void()>& fn) {
  bool made = false;
  // A namespace change applies to the calling thread only, so the rest of the process keeps its
  // network. Threads and child processes started from here inherit the new one.
  std::thread t([&] {
    if (::unshare(CLONE_NEWNET) != 0) return;
    for (const char* ip : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
      if (::access(ip, X_OK) != 0) continue;
      auto run = [&](std::vector<std::string> args) {
        std::vector<char*> argv;
        // The argument list points into the strings held by args, which live until the child has
        // been waited for.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (::posix_spawn(&pid, ip, nullptr, nullptr, argv.data(), environ) != 0) return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Only a normal exit with status 0 counts; a child ended by a signal is a failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      };
      // The order matters, since a route over lo can be added only once lo is up.
      made = run({ip, "link", "set", "lo", "up"}) &&
             run({ip, "route", "add", "224.0.0.0/4", "dev", "lo"});
      // The first tool found decides the outcome, and the other paths are not tried if its
      // commands fail.
      break;
    }
    if (made) fn();
  });
  // The thread works on local variables by reference, so it has to end before they do. The join
  // also makes what fn stored visible to the caller.
  t.join();
  return made;
}

// An echo responder in the all-routers group on lo.
class EchoRouter {
 public:
  explicit EchoRouter(bool echo_back = true) {
    fd_.reset(::socket(AF_INET, SOCK_DGRAM, 0));
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The address stays zero, which binds to any local address, so datagrams sent to the group are
    // received as well. Port 7 is the echo service.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(7);
    ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ip_mreq m{};
    m.imr_multiaddr.s_addr = htonl(0xE0000002);
    m.imr_interface.s_addr = htonl(0x7F000001);
    ok_ = ::setsockopt(fd_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    // Started last, when the socket is bound and in the group, so a datagram sent right after
    // construction waits in the socket even if the thread is not yet running.
    thread_ = std::thread([this, echo_back] {
      pollfd p{fd_.get(), POLLIN, 0};
      // This wait runs on real time, not on the fake clock. It limits how long the destructor can
      // be held up when nothing arrives.
      if (::poll(&p, 1, 3000) <= 0) return;
      uint8_t buf[64];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = ::recvfrom(fd_.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) return;
      // Stored before the echo is sent, so the count is set by the time the sender has its answer.
      received_ = static_cast<int>(n);
      if (!echo_back) buf[0] = 0x55;  // not an echo of what came
      ::sendto(fd_.get(), buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    });
  }
  ~EchoRouter() {
    // The thread uses the descriptor, which is closed only after this body, when the members are
    // destroyed.
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_; }
  int received() const { return received_; }

 private:
  platform::UniqueFd fd_;
  bool ok_ = false;
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace

TEST(DiscoverRouter, TheFirstEchoFromTheAllRoutersGroupNamesTheRouter) {
  platform::ScopedFakeClock clock;
  int result = -1, received = 0;
  bool joined = false;
  // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator. The starting
  // text shows whether the buffer was written.
  char address[16] = "untouched";
  if (!in_network_namespace([&] {
        // Made inside the function so that its socket belongs to the new namespace, where the
        // query is sent from.
        EchoRouter router;
        joined = router.ok();
        result = DiscoverRouter(address);
        received = router.received();
      }))
    GTEST_SKIP() << "no network namespace";
  ASSERT_TRUE(joined);
  EXPECT_EQ(received, 32);  // 32 zero bytes to the echo port
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(address, "127.0.0.1");
}

TEST(DiscoverRouter, NoRouterGivesZeroAfterTwoSecondsAndLeavesTheBuffer) {
  platform::ScopedFakeClock clock;
  int silent = -1, wrong = -1;
  uint64_t waited = 0;
  char address[16] = "untouched";
  if (!in_network_namespace([&] {
        const uint64_t start = clock->now_ms();
        // Asked while no responder exists yet, so the full wait of two seconds passes on the fake
        // clock.
        silent = DiscoverRouter(address);
        waited = clock->now_ms() - start;
        // Returns the datagram with its first byte changed from 0 to 0x55. An answer of the right
        // length from the right port is still refused when its content differs.
        EchoRouter not_an_echo(false);
        wrong = DiscoverRouter(address);
      }))
    GTEST_SKIP() << "no network namespace";
  EXPECT_EQ(silent, 0);
  EXPECT_EQ(waited, 2000u);
  EXPECT_EQ(wrong, 0);
  // Neither the silence nor the wrong echo may touch the buffer, so a caller keeps what it had
  // there.
  EXPECT_STREQ(address, "untouched");
}
