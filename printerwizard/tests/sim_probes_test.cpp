// The probes against brelloc-sim's FTP and LPD services, started as its own
// process on loopback with one print server per answer the probes meet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/ui.h"
#include "probes.h"
#include "scripted_server.h"
#include "sim_process.h"

namespace jastel_test {
namespace {

// Runs the same probes against a simulator in a process of its own, which plays several print
// servers at once. The suite picks two free ports with this function, writes them with the list of
// devices into a JSON file and starts the simulator on it once for all tests. The devices share
// the two ports and differ by loopback address, so a test chooses a behaviour by the address it
// probes. Each test's set-up points the probe settings at those ports, and its tear-down puts the
// old ones back.
uint16_t free_tcp_port(const char* address) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = sockaddr_of(ip(address), 0);
  ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  // getsockname reads this as the size of the buffer and overwrites it with the length used, so it
  // must be set beforehand.
  socklen_t n = sizeof a;
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

class SimProbes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    brelloc_test::use_loopback_ports();
    ftp_ = free_tcp_port("127.0.0.71");
    lpd_ = free_tcp_port("127.0.0.71");
    dir_ = std::filesystem::temp_directory_path() / ("jastel-sim-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the simulator opens it. With ports 40001 and 40002 the text begins {"tcp": {"ftp":
    // 40001, "lpd": 40002}.
    std::ofstream(dir_ / "sim.json") << R"({"tcp": {"ftp": )" << ftp_ << R"(, "lpd": )" << lpd_ << R"(},
 "devices": [
  {"name": "PR000301", "family": "dunmar", "addresses": ["127.0.0.71"]},
  {"name": "PR000302", "family": "peskel", "addresses": ["127.0.0.72"]},
  {"name": "PR000303", "family": "dunmar", "addresses": ["127.0.0.73"],
   "ftp": {"greeting": "220 Tarlinq Single-port print server"}},
  {"name": "PR000304", "family": "dunmar", "addresses": ["127.0.0.74"],
   "ftp": {"guest": false}, "lpd": {"refuse": ["PR_LPT2"]}},
  {"name": "PR000305", "family": "dunmar", "addresses": ["127.0.0.75"], "ftp": {"refuse_port": true}},
  {"name": "PR000306", "family": "dunmar", "addresses": ["127.0.0.76"],
   "ftp": {"no_data": true}, "lpd": {"silent": true}},
  {"name": "PR000307", "family": "dunmar", "addresses": ["127.0.0.77"], "ftp": {"silent": true}}]})";
    sim_ = new brelloc_test::SimProcess;
    std::string error;
    // A failed start is only noted here. SetUp asserts on it, so each test reports the simulator's
    // error instead of a puzzling probe result.
    started_ = sim_->start(BRELLOC_SIM_PATH, (dir_ / "sim.json").string(), &error);
    error_ = error;
  }
  static void TearDownTestSuite() {
    // The simulator goes first, then the folder that holds its configuration.
    delete sim_;
    std::filesystem::remove_all(dir_);
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << error_;
    saved_ = jastel::probe_settings();
    jastel::probe_settings().ftp_port = ftp_;
    jastel::probe_settings().lpd_port = lpd_;
    platform::ui::messages().set_recording(true);
  }
  void TearDown() override {
    jastel::probe_settings() = saved_;
    platform::ui::messages().set_recording(false);
  }
  jastel::ProbeSettings saved_;
  static inline uint16_t ftp_ = 0, lpd_ = 0;
  static inline std::filesystem::path dir_;
  static inline brelloc_test::SimProcess* sim_ = nullptr;
  static inline bool started_ = false;
  static inline std::string error_;
};

TEST_F(SimProbes, FtpProbeFindsEachPrintServersPorts) {
  struct Case {
    const char* address;
    std::string want;
  } cases[] = {
      {"127.0.0.71", "LPT1 LPT2 COM1 "},  // guest login and listing
      {"127.0.0.72", "LPT1 "},
      {"127.0.0.73", "LPT1 "},  // the product's greeting names the ports
      {"127.0.0.74", ""},       // guest refused
      {"127.0.0.75", ""},       // PORT refused
  };
  for (const Case& c : cases) {
    // Fresh for each address, so ports found on one server cannot show up in the next result.
    jastel::PortFlags flags;
    EXPECT_EQ(jastel::ftp_port_probe(c.address, &flags), jastel::kProbeDone) << c.address;
    EXPECT_EQ(flags_text(flags), c.want) << c.address;
  }
}

TEST_F(SimProbes, SilentServicesEndOnTheTimeLimit) {
  platform::ScopedFakeClock fake;
  fake->set_grace_ms(200);
  jastel::PortFlags flags;
  // This device has sent its greeting, so the probe counts as done though no listing came; the
  // next one never greets and counts as no connection.
  EXPECT_EQ(jastel::ftp_port_probe("127.0.0.76", &flags), jastel::kProbeDone) << "no data connection";
  EXPECT_EQ(flags_text(flags), "");
  EXPECT_EQ(jastel::ftp_port_probe("127.0.0.77", &flags), jastel::kProbeNoConnection) << "no greeting";
  EXPECT_EQ(jastel::lpr_queue_probe("127.0.0.76", "PR_LPT1"), jastel::kProbeRefused) << "no LPD answer";
}

TEST_F(SimProbes, LprQueueProbeAndConnectionTest) {
  struct Case {
    const char* address;
    const char* queue;
    int want;
  } cases[] = {
      {"127.0.0.71", "PR_LPT1", jastel::kProbeDone},
      {"127.0.0.71", "PR_COM1", jastel::kProbeDone},
      {"127.0.0.74", "PR_LPT2", jastel::kProbeRefused},
      {"127.0.0.72", "PR_LPT2", jastel::kProbeRefused},
      {"127.0.0.72", "pr_lpt1", jastel::kProbeRefused},
      {"127.0.0.90", "PR_LPT1", jastel::kProbeNoConnection},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jastel::lpr_queue_probe(c.address, c.queue), c.want) << c.address << " " << c.queue;
  EXPECT_TRUE(jastel::lpr_connection_test("127.0.0.71"));
  EXPECT_FALSE(jastel::lpr_connection_test("127.0.0.90"));
}

}  // namespace
}  // namespace jastel_test
