// The gateway command string and the entry's message protocol.
#include <gtest/gtest.h>

#include <cstring>

#include "command.h"
#include "ormidel.h"
#include "ports.h"

using namespace ormidel;

namespace {

// A complete LPR configuration in which only queue and port vary, so a test can spoil one field
// and know that the rest is valid.
Configuration lpr(const std::string& queue, const std::string& port) {
  Configuration c;
  c.mode = kModeLpr;
  c.read_community = "mardok";
  c.write_community = "tesvina";
  c.address = "10.0.0.5";
  c.lpr_queue = queue;
  c.port = port;
  return c;
}

class Entry : public testing::Test {
 protected:
  // The plug-in's state outlives a call, and a finished configuration changes how message 801 is
  // answered. Starting each test from a fresh state keeps the tests independent of their order.
  void SetUp() override { plugin_state() = PluginState(); }
  // The runners capture locals of the test body by reference, so they must not stay installed once
  // the test is over.
  void TearDown() override { set_configure_runner(nullptr); }
  // Passes only the message and its three parameters; pointers travel as integers, as the entry
  // expects.
  uint32_t call(uint32_t message, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    return DPSConfigurePDSDlg(0, message, 0, a, b, c, 0);
  }
};

}  // namespace

TEST(CommandString, GoldenTexts) {
  EXPECT_EQ(command_string(lpr(lpr_queue_text(2, "LP2", kPortParallel, 2), port_text(1, 2))),
            "VEXTRALGW TYPE=LPR IP=10.0.0.5 COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 "
            "LPRQUEUE=2PLP2@ QBPORT=LPT2");
  // With no device queue name, the queue text is built from the port instead: LPT2 gives
  // LPT2_PASSTHRU.
  EXPECT_EQ(command_string(lpr(lpr_queue_text(2, "", kPortParallel, 2), port_text(1, 2))),
            "VEXTRALGW TYPE=LPR IP=10.0.0.5 COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 "
            "LPRQUEUE=LPT2_PASSTHRU QBPORT=LPT2");
  Configuration q;
  q.mode = kModeQueue;
  q.read_community = "public";
  q.write_community = "private";
  q.address = "0000abcd:00c0ffee0001";
  // Written in hexadecimal: 42 appears as QID=2a. This mode also names its address IPX and has no
  // LPRQUEUE.
  q.queue_id = 42;
  q.port = "COM1";
  EXPECT_EQ(command_string(q),
            "VEXTRALGW TYPE=QUEUE IPX=0000abcd:00c0ffee0001 COMMUNITY1=public "
            "COMMUNITY2=private VERSION=2.0 QID=2a QBPORT=COM1");
}

// A named queue becomes the overall number, P, the name and @, so 3 and Q3 give 3PQ3@. Without a
// name the port's text is used, and an unknown kind gives UNKNOWN for both.
TEST(CommandString, QueueAndPortTexts) {
  struct Case {
    uint16_t overall;
    const char* device_queue;
    uint8_t kind;
    uint16_t number;
    const char* queue;
    const char* port;
  } cases[] = {
      {3, "Q3", kPortSerial, 2, "3PQ3@", "COM2"},
      {3, "", kPortSerial, 2, "COM2_PASSTHRU", "COM2"},
      {1, "", kPortParallel, 1, "LPT1_PASSTHRU", "LPT1"},
      {1, "", kPortUnknown, 1, "UNKNOWN", "UNKNOWN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lpr_queue_text(c.overall, c.device_queue, c.kind, c.number), c.queue);
    EXPECT_EQ(port_text(c.kind, c.number), c.port);
  }
}

// A command over the limit comes back empty, not shortened. 200 characters of community are too
// many, 100 still fit.
TEST(CommandString, TooLongIsRefusedNotCut) {
  Configuration c = lpr("LPT1_PASSTHRU", "LPT1");
  c.read_community = std::string(200, 'r');
  EXPECT_EQ(command_string(c), "");
  c.read_community = std::string(100, 'r');
  EXPECT_LE(command_string(c).size(), kMaxCommandLength);
  EXPECT_FALSE(command_string(c).empty());
}

TEST_F(Entry, DisplayNameAndTheMessagesThatDoNothing) {
  char buffer[256] = "untouched";
  EXPECT_EQ(call(800, reinterpret_cast<uintptr_t>(buffer)), 1u);
  // Only a change and a non-empty text are checked, so the display name can be reworded without
  // touching this test.
  EXPECT_STRNE(buffer, "untouched");
  EXPECT_GT(std::strlen(buffer), 0u);
  for (uint32_t m : {802u, 799u, 805u, 0u}) {
    char b[256] = "untouched";
    EXPECT_EQ(call(m, reinterpret_cast<uintptr_t>(b)), 0u) << m;
    EXPECT_STREQ(b, "untouched") << m;
  }
}

TEST_F(Entry, HostValuesAndTextsAreKeptWithinTheirRoom) {
  int session = 0;
  EXPECT_EQ(call(803, reinterpret_cast<uintptr_t>(&session), 7, 9), 1u);
  EXPECT_EQ(plugin_state().session, reinterpret_cast<uintptr_t>(&session));
  // The third parameter of message 803 is the printer agent; the second, 7 here, is not checked.
  EXPECT_EQ(plugin_state().printer_agent, 9u);
  std::string longer(200, 'Q');
  EXPECT_EQ(call(804, reinterpret_cast<uintptr_t>("LAB"), reinterpret_cast<uintptr_t>(longer.c_str())),
            1u);
  EXPECT_EQ(plugin_state().queue_base, "LAB");
  // 200 characters go in and 63 are kept.
  EXPECT_EQ(plugin_state().second_text.size(), 63u);
}

TEST_F(Entry, CancelLeavesTheBufferAndAsksAgain) {
  int runs = 0;
  set_configure_runner([&]() -> std::optional<Configuration> {
    ++runs;
    return std::nullopt;
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(call(801, reinterpret_cast<uintptr_t>(buffer)), 0u);
  EXPECT_EQ(call(801, reinterpret_cast<uintptr_t>(buffer)), 0u);
  // A cancelled run is not remembered: each 801 asks the runner again, returns 0 and writes
  // nothing.
  EXPECT_EQ(runs, 2);
  EXPECT_STREQ(buffer, "untouched");
}

TEST_F(Entry, ConfiguredOnceThenAnsweredAtOnce) {
  int runs = 0;
  set_configure_runner([&]() -> std::optional<Configuration> {
    ++runs;
    return lpr("2PLP2@", "LPT2");
  });
  char buffer[256] = {};
  EXPECT_EQ(call(801, reinterpret_cast<uintptr_t>(buffer)), 1u);
  EXPECT_STREQ(buffer,
               "VEXTRALGW TYPE=LPR IP=10.0.0.5 COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 "
               "LPRQUEUE=2PLP2@ QBPORT=LPT2");
  char second[256] = "untouched";
  EXPECT_EQ(call(801, reinterpret_cast<uintptr_t>(second)), 1u);
  // The second call reports success without running the dialog or writing the command again, so a
  // host has to keep the text from the first.
  EXPECT_STREQ(second, "untouched");
  EXPECT_EQ(runs, 1);
}

TEST_F(Entry, ACommandTooLongForTheGatewayFailsTheConfiguration) {
  set_configure_runner([&]() -> std::optional<Configuration> {
    Configuration c = lpr("LPT1_PASSTHRU", "LPT1");
    // The runner itself succeeds here; it is the 250-character community that makes the command
    // too long, so the call returns 0 and the buffer stays as it was.
    c.write_community = std::string(250, 'w');
    return c;
  });
  char buffer[256] = "untouched";
  EXPECT_EQ(call(801, reinterpret_cast<uintptr_t>(buffer)), 0u);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(plugin_state().configure_state, 13u);
}
