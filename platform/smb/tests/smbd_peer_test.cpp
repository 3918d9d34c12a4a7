// The libsmbclient back end against a real smbd on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <thread>

#include "file_bytes.h"
#include "platform/smb.h"
#include "smbd_peer.h"

namespace platform::smb {
namespace {

using brelloc_test::slurp;

namespace fs = std::filesystem;

// The one file the print command copied into `dir`, once it is there.
std::string printed(const fs::path& dir) {
  // Up to 200 looks 25 ms apart, so about five seconds before the wait is given up.
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    // With the error code overload a folder that cannot be opened gives an empty range, so it
    // counts as "not printed yet" and the loop goes on.
    for (const auto& e : fs::directory_iterator(dir, ec)) return slurp(e.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // A text that equals no job, so the caller's comparison fails and shows why.
  return "<nothing printed>";
}

// One server serves the whole suite, so what a test prints stays in its share's folder. printed()
// returns the first file it meets, so each test that prints and then calls it needs a share of its
// own.
class Smbd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves peer_ null; SetUp then skips each test before anything dereferences it.
    if (!brelloc_test::SmbdPeer::available()) return;
    peer_ = new brelloc_test::SmbdPeer({"PR_LPT1", "PR_LPT2", "PR_COM1", "PR_LPT1PW7"}, {"FILES"});
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer_->port()).c_str(), 1);
    use_local_network(false);
  }
  static void TearDownTestSuite() {
    use_local_network(true);  // drops the libsmbclient context before smbd goes
    // Does nothing when smbd was not available, as peer_ is still null.
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    // A fatal failure in SetUp keeps the test body from running against a dead server.
    ASSERT_TRUE(peer_->running()) << "smbd did not start:\n" << peer_->log();
  }
  // Sends the data as one job: open, a single write, close. The first failing step gives the
  // result.
  int32_t print(std::string_view unc, const std::string& data) {
    FileHandle f = kInvalidFile;
    if (int32_t rc = open_file(unc, &f); rc != kSuccess) return rc;
    size_t written = 0;
    int32_t rc = write_file(f, data.data(), data.size(), &written);
    // Closed even after a failed write, so the handle does not leak; a failed close counts only
    // when the write succeeded.
    const int32_t closed = close_file(f);
    return rc != kSuccess ? rc : closed;
  }
  static inline brelloc_test::SmbdPeer* peer_ = nullptr;
};

TEST_F(Smbd, AMegabyteJobIsPrintedByteExact) {
  std::string job(1 << 20, '\0');
  // The factor is odd, so any 256 bytes within a 512-byte block take every value, control
  // characters included. The shift makes neighbouring blocks differ: byte 0 is 0 and byte 512 is
  // 1, so a swapped or repeated block shows up.
  for (size_t i = 0; i < job.size(); ++i) job[i] = static_cast<char>((i * 131) ^ (i >> 9));
  ASSERT_EQ(print("\\\\127.0.0.1\\PR_LPT2", job), kSuccess);
  // Compared inside EXPECT_TRUE so that a mismatch does not dump two megabytes into the test log.
  EXPECT_TRUE(printed(peer_->out_dir("PR_LPT2")) == job);
}

TEST_F(Smbd, APasswordShareIsJustAnotherShare) {
  ASSERT_EQ(print("\\\\127.0.0.1\\PR_LPT1PW7", "with password\f"), kSuccess);
  EXPECT_EQ(printed(peer_->out_dir("PR_LPT1PW7")), "with password\f");
}

TEST_F(Smbd, AnUnknownShareIsABadNetName) {
  FileHandle f = kInvalidFile;
  EXPECT_EQ(open_file("\\\\127.0.0.1\\PR_LPT9", &f), kBadNetName);
  EXPECT_EQ(f, kInvalidFile);
}

TEST_F(Smbd, TheServerBrowsesToItsPrintShares) {
  NetResource server;
  server.display_type = RESOURCEDISPLAYTYPE_SERVER;
  server.usage = RESOURCEUSAGE_CONTAINER;
  server.remote_name = "\\\\127.0.0.1";
  std::vector<NetResource> shares;
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_PRINT, 0, &server, &shares), kSuccess);
  std::vector<std::string> names;
  for (const auto& s : shares) names.push_back(s.remote_name);
  // The comparison covers the order too, and that FILES is absent; a print share added in
  // SetUpTestSuite must be added here in the same place.
  EXPECT_EQ(names, (std::vector<std::string>{"\\\\127.0.0.1\\PR_LPT1", "\\\\127.0.0.1\\PR_LPT2",
                                             "\\\\127.0.0.1\\PR_COM1", "\\\\127.0.0.1\\PR_LPT1PW7"}));
  // The same vector is passed again: the check below holds only if the four print shares are gone
  // from it.
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &server, &shares), kSuccess);
  names.clear();
  for (const auto& s : shares) names.push_back(s.remote_name);
  EXPECT_EQ(names, std::vector<std::string>{"\\\\127.0.0.1\\FILES"});
}

TEST_F(Smbd, AFileWrittenBelowADiskShareReadsBack) {
  ASSERT_EQ(print("\\\\127.0.0.1\\FILES\\code.qbx", "application code"), kSuccess);
  // Read from the server's folder directly, so the write is checked without relying on read_file.
  EXPECT_EQ(slurp(peer_->disk_dir("FILES") / "code.qbx"), "application code");
  std::string got;
  // The limit of 11 cuts the 16 bytes of the file after "application".
  EXPECT_EQ(read_file("\\\\127.0.0.1\\FILES\\code.qbx", 11, &got), kSuccess);
  EXPECT_EQ(got, "application");
  EXPECT_EQ(read_file("\\\\127.0.0.1\\FILES\\absent.qbx", 11, &got), kFileNotFound);
}

}  // namespace
}  // namespace platform::smb

namespace platform::smb {
namespace {

// A share guests may read and only the peer's user may write.
class SmbdUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    // Started anew for each test, unlike in Smbd, so files and logins of one test do not reach the
    // next.
    peer_ = std::make_unique<brelloc_test::SmbdPeer>(std::vector<std::string>{}, std::vector<std::string>{},
                                                     false, std::vector<std::string>{"SYS"});
    ASSERT_TRUE(peer_->running()) << "smbd did not start:\n" << peer_->log();
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer_->port()).c_str(), 1);
    use_local_network(false);
    // Written on disk, as a guest could not create it through the share. The temporary stream
    // closes at the end of the statement, so the content is complete before the test reads it.
    std::ofstream(peer_->disk_dir("SYS") / "READ.ME") << "readable";
  }
  void TearDown() override {
    // Same order as in Smbd: the client lets go before the server ends. This also runs after a
    // skipped SetUp, when peer_ is empty.
    use_local_network(true);
    peer_.reset();
  }
  std::unique_ptr<brelloc_test::SmbdPeer> peer_;
};

TEST_F(SmbdUser, AConnectionAsAUserWritesWhereTheGuestMayOnlyRead) {
  const std::string user = brelloc_test::SmbdPeer::user(), password = brelloc_test::SmbdPeer::password();
  std::string text;
  // A limit above the file's size is no error: 100 is allowed and 8 bytes come back.
  ASSERT_EQ(read_file("\\\\127.0.0.1\\SYS\\READ.ME", 100, &text), kSuccess);
  EXPECT_EQ(text, "readable");
  EXPECT_EQ(check_write_access("\\\\127.0.0.1\\SYS"), kAccessDenied);
  EXPECT_EQ(add_connection("\\\\127.0.0.1\\SYS", user, "wrong"), kLogonFailure);
  EXPECT_EQ(check_write_access("\\\\127.0.0.1\\SYS"), kAccessDenied) << "a refused login is not kept";
  // Valid credentials on an unknown share report the share, not the login.
  EXPECT_EQ(add_connection("\\\\127.0.0.1\\NOSUCH", user, password), kBadNetName);
  ASSERT_EQ(add_connection("\\\\127.0.0.1\\SYS", user, password), kSuccess);
  EXPECT_EQ(check_write_access("\\\\127.0.0.1\\SYS"), kSuccess);
  FileHandle f = kInvalidFile;
  ASSERT_EQ(open_file("\\\\127.0.0.1\\SYS\\NEW.BIN", &f), kSuccess);
  size_t written = 0;
  EXPECT_EQ(write_file(f, "new", 3, &written), kSuccess);
  EXPECT_EQ(close_file(f), kSuccess);
  EXPECT_EQ(slurp(peer_->disk_dir("SYS") / "NEW.BIN"), "new");
  // The probe of the rights leaves nothing behind.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(peer_->disk_dir("SYS"))) files.push_back(e.path().filename().string());
  // Directory iteration has no defined order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"NEW.BIN", "READ.ME"}));
  ASSERT_EQ(cancel_connection("\\\\127.0.0.1\\SYS"), kSuccess);
  // Without the connection the guest's rights apply again, even to the file the user has just
  // created.
  EXPECT_EQ(check_write_access("\\\\127.0.0.1\\SYS"), kAccessDenied);
  EXPECT_EQ(open_file("\\\\127.0.0.1\\SYS\\NEW.BIN", &f), kAccessDenied);
}

}  // namespace
}  // namespace platform::smb
