// SNMPAccess against net-snmp's snmpd on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "snmp_agent.h"
#include "platform/clock.h"
#include "rostel.h"
#include "snmpd_peer.h"

namespace {

// Both communities are accepted from loopback only. sysLocation is left out because snmpd refuses
// to set a system value that its configuration fixes, and one test writes it.
const char* kConfig =
    "rocommunity public 127.0.0.1\n"
    "rwcommunity private 127.0.0.1\n"
    "sysName PRINTSERVER1\n"
    "sysObjectID .1.3.6.1.4.1.32473.2.4.11.2\n"
    "sysDescr Tarlinq print server\n";

// The leading 7 counts the sub-identifiers that follow.
const unsigned short kSystemBase[] = {7, 1, 3, 6, 1, 2, 1, 1};

// Gives each test its own daemon. Members are destroyed in reverse order, so the port override
// ends before the daemon it was taken from.
class RostelSnmpd : public testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed assertion here leaves SetUp at once, and the test body is not run.
    if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
    snmpd_ = std::make_unique<brelloc_test::SnmpdPeer>(kConfig);
    ASSERT_TRUE(snmpd_->running()) << "snmpd did not start";
    // The port is known only from the running daemon, so this has to follow its start.
    port_ = std::make_unique<brelloc_test::ScopedSnmpPort>(snmpd_->port());
    peer_.kind = GENADDR_UDP;
    // The address is kept in network byte order; 0x7F000001 is 127.0.0.1.
    peer_.ip = htonl(0x7F000001);
  }
  std::unique_ptr<brelloc_test::SnmpdPeer> snmpd_;
  std::unique_ptr<brelloc_test::ScopedSnmpPort> port_;
  platform::ScopedFakeClock clock_;
  GENADDR peer_;
};

}  // namespace

TEST_F(RostelSnmpd, GetReadsSystemGroup) {
  // The length cells hold the room on entry and the received length afterwards, which is why the
  // comparisons below use them. The uptime varies between runs and is not compared.
  uint32_t zero = 0, name_len = 64, oid_len = 32, uptime = 0;
  uint8_t name[64];
  uint16_t object_id[32];
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{5, 4, &name_len, name}, {2, 6, &oid_len, object_id},
                            {3, 0x43, &uptime, nullptr}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GET, peer_, "public", 0, kSystemBase, {index, 1, groups, 3}),
            0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), name_len), "PRINTSERVER1");
  EXPECT_EQ(std::vector<uint16_t>(object_id, object_id + oid_len),
            (std::vector<uint16_t>{1, 3, 6, 1, 4, 1, 32473, 2, 4, 11, 2}));
}

// The system group has no object 99, and version 1 agents answer that with error-status 2,
// noSuchName.
TEST_F(RostelSnmpd, UnknownObjectAnswersNoSuchName) {
  uint32_t zero = 0, value = 0;
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{99, 2, &value, nullptr}};
  SNMPAccess access;
  EXPECT_EQ(access.SNMPQuery(SNMP_OP_GET, peer_, "public", 0, kSystemBase, {index, 1, groups, 1}),
            2u);
}

TEST_F(RostelSnmpd, GetNextWalksTheInterfaceTable) {
  // ifDescr, indexed by ifIndex: a walk from index 0 visits each interface.
  const unsigned short if_entry[] = {9, 1, 3, 6, 1, 2, 1, 2, 2, 1};
  // Serves as input and output: each query starts after this index and stores the index of the row
  // it found, which moves the walk on.
  uint32_t if_index = 0;
  std::vector<uint32_t> seen;
  SNMPAccess access;
  // The bound ends the walk even if an agent never leaves the column.
  for (int i = 0; i < 64; ++i) {
    uint32_t descr_len = 64;
    uint8_t descr[64];
    SNMPListEntry index[] = {{0, 2, &if_index, nullptr}};
    SNMPListEntry groups[] = {{2, 4, &descr_len, descr}};
    unsigned long rc =
        access.SNMPQuery(SNMP_OP_GETNEXT, peer_, "public", 0, if_entry, {index, 1, groups, 1});
    if (rc == 2) break;  // left the column
    ASSERT_EQ(rc, 0u);
    if (!seen.empty()) {
      // GETNEXT answers in rising order, so an index that repeats or falls would mean the walk is
      // going in circles.
      ASSERT_GT(if_index, seen.back());
    }
    seen.push_back(if_index);
    // Finding the loopback interface is enough, so the end of the column need not be reached.
    if (std::string(reinterpret_cast<char*>(descr), descr_len) == "lo") break;
  }
  EXPECT_FALSE(seen.empty());
}

TEST_F(RostelSnmpd, SetThenGetSysLocation) {
  uint32_t zero = 0;
  // Not const, because the entry takes a writable data pointer.
  std::string where = "Second floor";
  uint32_t len = static_cast<uint32_t>(where.size());
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry set[] = {{6, 4, &len, where.data()}};
  SNMPAccess access;
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_SET, peer_, "private", 0, kSystemBase, {index, 1, set, 1}),
            0u);
  // Fresh cells make sure the text compared below came from the agent and not from the buffer that
  // was sent.
  uint32_t got_len = 64;
  uint8_t got[64];
  SNMPListEntry get[] = {{6, 4, &got_len, got}};
  ASSERT_EQ(access.SNMPQuery(SNMP_OP_GET, peer_, "public", 0, kSystemBase, {index, 1, get, 1}),
            0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), got_len), where);
  // The read community cannot write.
  EXPECT_NE(access.SNMPQuery(SNMP_OP_SET, peer_, "public", 0, kSystemBase, {index, 1, set, 1}),
            0u);
}

TEST_F(RostelSnmpd, CollectGetsTheAgentsAnswer) {
  uint32_t zero = 0, name_len = 64;
  uint8_t name[64];
  SNMPListEntry index[] = {{0, 2, &zero, nullptr}};
  SNMPListEntry groups[] = {{5, 4, &name_len, name}};
  struct Seen {
    int calls = 0;
    uint32_t sender = 0;
  } seen;
  // Captures nothing and reaches its state through the user pointer. Casting const away is valid
  // because seen itself is not const.
  auto cb = [](const void* user, GENADDR* sender, unsigned int*) {
    auto* s = static_cast<Seen*>(const_cast<void*>(user));
    ++s->calls;
    s->sender = ntohl(sender->ip);
    return 0;
  };
  SNMPAccess access;
  // The expected result is 27 although one answer arrived and filled the cells, so a nonzero
  // result of SNMPCollect does not by itself mean that no data came.
  EXPECT_EQ(access.SNMPCollect(cb, &seen, SNMP_OP_GET, peer_, "public", 0, kSystemBase,
                               {index, 1, groups, 1}),
            27u);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.sender, 0x7F000001u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name), name_len), "PRINTSERVER1");
}
