// Remote queues read through rpcclient kept connected to a real smbd on
// loopback: each query sees the queue as it is now, one rpcclient serves
// them all, a broken one is replaced, and none outlives the reader.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "smbd_peer.h"

namespace platform::smb {
namespace {

// The rpcclient processes this test process started that are still running.
std::vector<pid_t> rpcclient_children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ...": comm may hold spaces, so read after its ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(rpcclient)") == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid == ::getpid() && state != 'Z') out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

class QueueReaderSmbd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!brelloc_test::SmbdPeer::available()) return;
    peer_ = new brelloc_test::SmbdPeer({"PR_LPT1", "PR_LPT2"}, {}, true);
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    if (::access("/usr/bin/rpcclient", X_OK) != 0) GTEST_SKIP() << "rpcclient is not installed";
    ASSERT_TRUE(peer_->running()) << "smbd did not start:\n" << peer_->log();
    peer_->set_queue("PR_LPT1", "");
  }
  int32_t read(QueueReader& reader, const std::string& share, PrinterState* state) {
    return reader.read("127.0.0.1", share, peer_->port(), state);
  }
  // The printer's status once it is `want`: smbd may answer from its queue
  // cache a few times after the lpq text changed. Each query must succeed.
  uint32_t status_once(QueueReader& reader, uint32_t want) {
    PrinterState state;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(read(reader, "PR_LPT1", &state), kSuccess);
      if (state.status == want) break;
    }
    return state.status;
  }
  static inline brelloc_test::SmbdPeer* peer_ = nullptr;
};

TEST_F(QueueReaderSmbd, OneKeptRpcclientAnswersEachQueryWithTheQueueAsItIsNow) {
  {
    QueueReader reader;
    PrinterState state;
    ASSERT_EQ(read(reader, "PR_LPT1", &state), kSuccess);
    EXPECT_EQ(state.status, 0u);
    EXPECT_EQ(reader.kept(), 1u);
    const std::vector<pid_t> first = rpcclient_children();
    ASSERT_EQ(first.size(), 1u);

    peer_->set_queue("PR_LPT1", "Printer: PR_LPT1 is down\n");
    EXPECT_EQ(status_once(reader, PRINTER_STATUS_PAUSED), uint32_t{PRINTER_STATUS_PAUSED});
    peer_->set_queue("PR_LPT1", "");
    EXPECT_EQ(status_once(reader, 0), 0u);
    // Another printer of the same server, and one it does not have.
    EXPECT_EQ(read(reader, "PR_LPT2", &state), kSuccess);
    EXPECT_EQ(read(reader, "PR_LPT9", &state), kBadNetName);
    EXPECT_EQ(rpcclient_children(), first);
  }
  EXPECT_TRUE(rpcclient_children().empty());  // the reader ended it
}

TEST_F(QueueReaderSmbd, AKeptRpcclientThatDiedIsReplacedWithoutAFailedQuery) {
  QueueReader reader;
  PrinterState state;
  ASSERT_EQ(read(reader, "PR_LPT1", &state), kSuccess);
  const std::vector<pid_t> first = rpcclient_children();
  ASSERT_EQ(first.size(), 1u);
  ::kill(first[0], SIGKILL);
  peer_->set_queue("PR_LPT1", "Printer: PR_LPT1 is down\n");
  EXPECT_EQ(status_once(reader, PRINTER_STATUS_PAUSED), uint32_t{PRINTER_STATUS_PAUSED});
  const std::vector<pid_t> now = rpcclient_children();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], first[0]);
}

TEST_F(QueueReaderSmbd, AServerThatIsNotThereKeepsNothing) {
  QueueReader reader;
  PrinterState state;
  // A port nobody listens on: bound, never listening, so it stays free.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  EXPECT_EQ(reader.read("127.0.0.1", "PR_LPT1", ntohs(sa.sin_port), &state), kNotSupported);
  ::close(fd);
  EXPECT_EQ(reader.kept(), 0u);
  EXPECT_TRUE(rpcclient_children().empty());
}

TEST_F(QueueReaderSmbd, QueriesFromSeveralThreadsAllGetTheirAnswer) {
  QueueReader reader;
  // smbd starts its RPC service on the first query, and queries that come
  // while it starts find no printer: one query first, alone.
  PrinterState first;
  ASSERT_EQ(read(reader, "PR_LPT1", &first), kSuccess);
  std::vector<std::thread> threads;
  std::vector<int32_t> results(12, -1);
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < 3; ++i) {
        PrinterState state;
        results[t * 3 + i] = read(reader, t % 2 ? "PR_LPT2" : "PR_LPT1", &state);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(results, std::vector<int32_t>(12, kSuccess));
  // One server: one rpcclient is kept, the others that ran at once ended.
  EXPECT_EQ(reader.kept(), 1u);
  EXPECT_EQ(rpcclient_children().size(), 1u);
}

}  // namespace
}  // namespace platform::smb
