// The spooler against a real smbd on loopback: remote printers open only
// where the server answers with the share, and a captured LPT port prints to
// its share byte-exact.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "file_bytes.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "smbd_peer.h"

namespace platform::spooler {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;

// Lends the struct's own memory as the byte pointer that the level-numbered calls take. Nothing is
// copied, so the struct and the strings it points to must stay alive for the call.
template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

class SpoolerSmbd : public ::testing::Test {
 protected:
  // One smbd serves the whole suite, so its output directory carries over from test to test. Where
  // smbd is not installed, peer_ stays null.
  static void SetUpTestSuite() {
    if (!brelloc_test::SmbdPeer::available()) return;
    // Without the queue service, as the print servers offer none.
    peer_ = new brelloc_test::SmbdPeer({"PR_LPT1"}, {"DATA"});
    if (peer_->running()) ::setenv("BRELLOC_SMB_PORT", std::to_string(peer_->port()).c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    // This check has to come before any use of peer_, which is null when smbd is unavailable.
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    ASSERT_TRUE(peer_->running()) << peer_->log();
    std::string tmpl = (fs::temp_directory_path() / "brelloc-spooler-smbd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    paths::set_root(dir_);
    reg::use_memory_hives(true);
    reset_for_tests();
  }
  void TearDown() override {
    reset_for_tests();
    paths::set_root({});
    std::error_code ec;
    // TearDown runs after a skipped SetUp too, when dir_ is still empty. The error_code overload
    // keeps a failed removal from throwing.
    fs::remove_all(dir_, ec);
  }
  static inline brelloc_test::SmbdPeer* peer_ = nullptr;
  fs::path dir_;
};

size_t files_in(const fs::path& dir) {
  std::error_code ec;
  // A directory that can't be opened yields the end iterator, so it counts as 0 files.
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir, ec), fs::directory_iterator()));
}

TEST_F(SpoolerSmbd, ARemotePrinterOpensOnlyWhereTheServerAnswersWithTheShare) {
  // Counted relative to the start, because the other test leaves its output in the same directory.
  const size_t printed_before = files_in(peer_->out_dir("PR_LPT1"));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter("\\\\127.0.0.1\\PR_LPT1", &h, nullptr)) << GetLastError();
  ClosePrinter(h);
  struct Case { const char* name; uint32_t error; };
  const Case cases[] = {
      {"\\\\127.0.0.2\\PR_LPT1", ERROR_BAD_NETPATH},  // nothing listens there
      {"\\\\127.0.0.1\\PR_LPT9", ERROR_BAD_NET_NAME},
      {"\\\\127.0.0.1\\DATA", ERROR_BAD_NET_NAME},  // a disk, not a printer
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(OpenPrinter(c.name, &h, nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_EQ(files_in(peer_->out_dir("PR_LPT1")), printed_before) << "asking opens no print job";
}

TEST_F(SpoolerSmbd, ACapturedLptPortPrintsToTheShareByteExact) {
  EXPECT_FALSE(CapturePort("LPT2", "\\\\127.0.0.2\\PR_LPT1"));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
  // The same port is captured right after the refused attempt, so a failure must not leave LPT2
  // taken.
  ASSERT_TRUE(CapturePort("LPT2", "\\\\127.0.0.1\\PR_LPT1")) << GetLastError();

  DRIVER_INFO_3 d{};
  d.pName = const_cast<char*>("Tarlinq PS");
  d.pDriverPath = const_cast<char*>("PSCRIPT.DLL");
  ASSERT_TRUE(AddPrinterDriver(nullptr, 3, bytes(d)));
  PRINTER_INFO_2 p{};
  p.pPrinterName = const_cast<char*>("Dos printing");
  p.pPortName = const_cast<char*>("LPT2:");
  p.pDriverName = const_cast<char*>("Tarlinq PS");
  HANDLE h = AddPrinter(nullptr, 2, bytes(p));
  ASSERT_NE(h, nullptr) << GetLastError();
  std::string data(1 << 20, '\0');
  // The first term repeats every 256 bytes and the second changes every 2048, so shifted or
  // swapped blocks show up: byte 0 is 0, while byte 2048 is 0 ^ 1 = 1.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) ^ (i >> 11));
  DOC_INFO_1 doc{const_cast<char*>("dos job"), nullptr, nullptr};
  const uint32_t job = StartDocPrinter(h, 1, bytes(doc));
  ASSERT_NE(job, 0u);
  uint32_t written = 0;
  ASSERT_TRUE(WritePrinter(h, data.data(), static_cast<uint32_t>(data.size()), &written));
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(PrintJob(h, job)) << GetLastError();
  // Comparing inside EXPECT_TRUE keeps a mismatch from dumping a megabyte of binary into the test
  // log.
  EXPECT_TRUE(brelloc_test::SmbdPeer::printed_at_least(peer_->out_dir("PR_LPT1"), data.size()) == data);
  ClosePrinter(h);
  // The capture must replace the port's default target, not add to it, so no local file may
  // appear.
  EXPECT_FALSE(fs::exists(default_local_port_target("LPT2:")));
}

}  // namespace
}  // namespace platform::spooler
