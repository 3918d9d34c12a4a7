// Jobs printed through a port of the monitor to a real smbd on loopback:
// the bytes that reach the print command, a paused queue read over spoolss,
// the password share.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "file_bytes.h"
#include "monitor_fixture.h"
#include "smbd_peer.h"

namespace portmon_test {
namespace {

// The one file the print command copied into `dir`, once it is there (the
// copy is smbd's, after the job closed).
std::string user_name() {
  const char* u = getenv("USER");
  return u && *u ? u : "root";
}

class NolvikSmbd : public MonitorFixture {
 protected:
  static void SetUpTestSuite() {
    if (!brelloc_test::SmbdPeer::available()) return;
    peer_ = new brelloc_test::SmbdPeer({"PR_LPT1", "PR_LPT2", "PR_COM1", "1secret"}, {}, true);
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer_->port()).c_str(), 1);
  }
  static void TearDownTestSuite() {
    smb::use_local_network(true);  // drops the libsmbclient context before smbd goes
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    MonitorFixture::SetUp();
    ASSERT_TRUE(peer_->running()) << "smbd did not start:\n" << peer_->log();
    smb::use_local_network(false);
    add_monitor(NOLVIK_PATH);
  }
  sp::HANDLE printer_on(const std::string& path, const char* printer) {
    EXPECT_TRUE(add_port(path)) << sp::GetLastError();
    const std::string name = "127.0.0.1-" + path.substr(12, path.find('@') == std::string::npos
                                                                  ? std::string::npos
                                                                  : path.find('@') - 12);
    sp::HANDLE h = add_printer(printer, name.c_str());
    EXPECT_NE(h, nullptr) << sp::GetLastError();
    return h;
  }
  static inline brelloc_test::SmbdPeer* peer_ = nullptr;
};

TEST_F(NolvikSmbd, AJobOfSomeMegabytesReachesThePrintShareByteExact) {
  sp::HANDLE printer = printer_on("\\\\127.0.0.1\\PR_LPT2", "Office");
  std::string data(4 << 20, '\0');
  uint32_t x = 12345;
  for (auto& c : data) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  const uint32_t job = spool(printer, data);
  ASSERT_TRUE(sp::PrintJob(printer, job)) << sp::GetLastError();
  const std::string got = peer_->printed("PR_LPT2");
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(NolvikSmbd, APausedQueueIsWaitedOnAndOurJobShowsPaused) {
  sp::HANDLE printer = printer_on("\\\\127.0.0.1\\PR_LPT1", "Office");
  const uint32_t job = spool(printer, "after the pause", "memo");
  // The lpq text smbd reads: the queue is down, our job waits in it.
  peer_->set_queue("PR_LPT1", "Printer: PR_LPT1 is down\n"
                              "Rank   Owner   Job  Files    Total Size\n"
                              "1st    " + user_name() + "   12   memo   15 bytes\n");
  std::vector<uint32_t> seen;
  clock_.on_sleep = [&](size_t n) {
    seen.push_back(job_status(printer, job));
    if (n == 2) peer_->set_queue("PR_LPT1", "");
  };
  ASSERT_TRUE(sp::PrintJob(printer, job)) << sp::GetLastError();
  // smbd may answer from its queue cache once more after the change.
  ASSERT_GE(clock_.sleeps.size(), 2u);
  EXPECT_LE(clock_.sleeps.size(), 4u);
  for (uint64_t s : clock_.sleeps) EXPECT_EQ(s, 10000u);
  EXPECT_EQ(seen[0] & 0x73, sp::JOB_STATUS_PAUSED);
  EXPECT_EQ(seen[1] & 0x73, sp::JOB_STATUS_PAUSED);
  EXPECT_EQ(peer_->printed("PR_LPT1"), "after the pause");
}

TEST_F(NolvikSmbd, ThePasswordShareIsAcceptedAndAWrongPasswordRefused) {
  sp::HANDLE good = printer_on("\\\\127.0.0.1\\PR_LPT1@1secret", "Protected");
  uint32_t job = spool(good, "secret job");
  ASSERT_TRUE(sp::PrintJob(good, job)) << sp::GetLastError();
  EXPECT_EQ(peer_->printed("1secret"), "secret job");

  // The same port with a wrong password: the print server has no such share.
  EXPECT_FALSE(add_port("\\\\127.0.0.1\\PR_LPT1@1wrong"));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_ALREADY_EXISTS);
  job = spool(good, "refused");
  EXPECT_FALSE(sp::PrintJob(good, job));
  EXPECT_EQ(sp::GetLastError(), static_cast<uint32_t>(smb::kBadNetName));
  EXPECT_NE(job_status(good, job), ~0u);  // the spooler keeps the job
}

}  // namespace
}  // namespace portmon_test
