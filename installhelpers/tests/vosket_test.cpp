/*
 * Runs the library's two checks against a table of pretended layers and then against the machine's
 * real sockets. The overrides last for the whole process, so the fixture puts them back after each
 * test. The baseline count is 1, not 0, because theApp holds its own start-up.
 */
#include "vosket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "winsock.h"

namespace {

class Vosket : public ::testing::Test {
 protected:
  void TearDown() override {
    vosket::set_highest_version(vosket::make_version(2, 2));
    // An empty probe makes can_open try real sockets again.
    vosket::set_socket_probe({});
  }
};

TEST_F(Vosket, LoadStartsVersionOneOneOnce) {
  EXPECT_TRUE(theApp.started);
  EXPECT_EQ(theApp.version, vosket::make_version(1, 1));
  EXPECT_EQ(vosket::active_startups(), 1);
}

TEST_F(Vosket, ChecksTable) {
  // Without TCP the version check still gives 1, because startup only opens a UDP socket.
  struct Case {
    const char* what;
    uint16_t highest;
    bool udp, tcp;
    int tcpip, winsock2;
  } cases[] = {
      {"a current layer", vosket::make_version(2, 2), true, true, 1, 1},
      {"exactly 2.0", vosket::make_version(2, 0), true, true, 1, 1},
      {"1.1 only", vosket::make_version(1, 1), true, true, 1, 0},
      {"no TCP", vosket::make_version(2, 2), true, false, 0, 1},
      {"no sockets at all", vosket::make_version(2, 2), false, false, 0, 0},
  };
  for (const Case& c : cases) {
    vosket::set_highest_version(c.highest);
    // Captures the loop's case by reference, so it must be replaced or cleared before it is called
    // after the loop.
    vosket::set_socket_probe([&](int, int type, int) { return type == SOCK_STREAM ? c.tcp : c.udp; });
    EXPECT_EQ(IsTcpIpInstalled(), c.tcpip) << c.what;
    EXPECT_EQ(IsWinsockVersionAcceptable(), c.winsock2) << c.what;
    EXPECT_EQ(vosket::active_startups(), 1) << c.what << ": each check cleans up after itself";
  }
}

TEST_F(Vosket, RealSocketsOnThisMachine) {
  EXPECT_EQ(IsTcpIpInstalled(), 1);
  EXPECT_EQ(IsWinsockVersionAcceptable(), 1);
}

}  // namespace
