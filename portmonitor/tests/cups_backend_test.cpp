// The CUPS backend run as CUPS runs it: a program with the job's arguments
// and DEVICE_URI, its job on standard input or in a file, printing through a
// port of the monitor to a real smbd; what it says goes to stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "smbd_peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;

struct BackendRun {
  int exit_code = -1;
  std::string out, err;
};

std::string read_all(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

// Runs the backend with `args` after its name, `env` added to ours, and
// standard input from `input` (a file; empty: /dev/null), or with `feed`
// from a pipe that `feed` writes to (and the run closes after it).
BackendRun run_backend(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& input,
                       const std::function<void(int)>& feed = {}) {
  std::vector<std::string> argv_s = {CUPS_BACKEND_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Ours in place of the same names in the inherited environment.
  std::vector<std::string> env_s = env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& mine : env) overridden = overridden || mine.substr(0, mine.find('=')) == name;
    if (!overridden) env_s.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2], err[2], in[2] = {-1, -1};
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  if (feed) {
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (feed) {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid = -1;
  BackendRun r;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (in[0] >= 0) ::close(in[0]);
  if (rc != 0) {
    if (in[1] >= 0) ::close(in[1]);
    return r;
  }
  std::thread feeder;
  if (feed) {
    feeder = std::thread([&] {
      feed(in[1]);
      ::close(in[1]);
    });
  }
  std::thread t([&] { r.err = read_all(err[0]); });
  r.out = read_all(out[0]);
  t.join();
  if (feeder.joinable()) feeder.join();
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class CupsBackend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!brelloc_test::SmbdPeer::available()) return;
    peer_ = new brelloc_test::SmbdPeer({"PR_LPT1", "PR_LPT2", "2pass"}, {}, true);
  }
  static void TearDownTestSuite() {
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!brelloc_test::SmbdPeer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    ASSERT_TRUE(peer_->running()) << peer_->log();
    std::string tmpl = (fs::temp_directory_path() / "brelloc-cups-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The backend is another process: the registry lives in the root's files.
    platform::paths::set_root(root_);
    reg::use_memory_hives(false);
    sp::reset_for_tests();
    platform::smb::use_local_network(true);  // this process needs no connection
    sp::MONITOR_INFO_2 m{const_cast<char*>("Vextral Network Port"), nullptr, const_cast<char*>(NOLVIK_PATH)};
    ASSERT_TRUE(sp::AddMonitor(nullptr, 2, reinterpret_cast<const uint8_t*>(&m))) << sp::GetLastError();
    // A share the print server does not have, and a print server where
    // nothing answers (no smbd on 127.0.0.9).
    for (const char* path : {"\\\\127.0.0.1\\PR_LPT1", "\\\\127.0.0.1\\PR_LPT2@2pass", "\\\\127.0.0.1\\PR_NONE",
                             "\\\\127.0.0.9\\PR_LPT1"}) {
      sp::PORT_INFO_1 p{const_cast<char*>(path)};
      ASSERT_TRUE(sp::AddPortEx(nullptr, 1, reinterpret_cast<const uint8_t*>(&p), "Vextral Network Port"));
    }
    sp::reset_for_tests();
    env_ = {"BRELLOC_ROOT=" + root_.string(), "BRELLOC_SMB_PORT=" + std::to_string(peer_->port()),
            "PRINTER=office"};
  }
  void TearDown() override {
    sp::reset_for_tests();
    reg::use_memory_hives(true);
    platform::paths::set_root({});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static inline brelloc_test::SmbdPeer* peer_ = nullptr;
  fs::path root_;
  std::vector<std::string> env_;
};

TEST_F(CupsBackend, AJobOnStandardInputReachesTheShareByteExact) {
  std::string data(2 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) ^ (i >> 9));
  const fs::path job = root_ / "job.prn";
  brelloc_test::spit(job, data);
  auto env = env_;
  env.push_back("DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1");
  const BackendRun r = run_backend({"17", "alice", "report", "1", ""}, env, job);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(brelloc_test::SmbdPeer::printed_at_least(peer_->out_dir("PR_LPT1"), data.size()) == data);
  EXPECT_NE(r.err.find("STATE: +connecting-to-device\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("STATE: -connecting-to-device\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("INFO: "), std::string::npos);
}

TEST_F(CupsBackend, EveryJobOfAQueueReachesTheShareByteExact) {
  // CUPS runs each job of a queue with the same PRINTER: the second and later
  // jobs find the local printer that the first one created.
  auto env = env_;
  env.push_back("DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1");
  const fs::path out = peer_->out_dir("PR_LPT1");
  for (int n = 0; n < 3; ++n) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec)) fs::remove(e.path(), ec);
    std::string data(300 * 1024 + n, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7 + n) ^ (i >> 11));
    const fs::path job = root_ / ("job" + std::to_string(n) + ".prn");
    brelloc_test::spit(job, data);
    const BackendRun r = run_backend({std::to_string(30 + n), "frank", "ledger", "1", ""}, env, job);
    ASSERT_EQ(r.exit_code, 0) << "job " << n << "\n" << r.err;
    EXPECT_TRUE(brelloc_test::SmbdPeer::printed_at_least(out, data.size()) == data) << "job " << n;
  }
}

TEST_F(CupsBackend, AFileArgumentIsSentOncePerCopyAndThePasswordIsNeverShown) {
  const fs::path job = root_ / "job.txt";
  brelloc_test::spit(job, "copy;");
  auto env = env_;
  env.push_back("DEVICE_URI=nolvik://127.0.0.1-PR_LPT2");
  const BackendRun r = run_backend({"18", "bob", "memo", "3", "", job.string()}, env, {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(brelloc_test::SmbdPeer::printed_at_least(peer_->out_dir("2pass"), 15), "copy;copy;copy;");
  EXPECT_EQ(r.err.find("pass"), std::string::npos) << r.err;
}

TEST_F(CupsBackend, AnEmptyJobToAServerThatDoesNotAnswerIsNotReportedPrinted) {
  // Nothing listens on 127.0.0.2: the Destination does not open as a printer.
  sp::PORT_INFO_1 p{const_cast<char*>("\\\\127.0.0.2\\PR_LPT1")};
  ASSERT_TRUE(sp::AddPortEx(nullptr, 1, reinterpret_cast<const uint8_t*>(&p), "Vextral Network Port"));
  sp::reset_for_tests();
  auto env = env_;
  env.push_back("DEVICE_URI=nolvik:/127.0.0.2-PR_LPT1");
  const BackendRun r = run_backend({"20", "dave", "empty", "1", ""}, env, {});
  EXPECT_NE(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("The job was sent"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("53"), std::string::npos) << r.err;
  // The same empty job to a server that answers is sent.
  env = env_;
  env.push_back("DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1");
  const BackendRun sent = run_backend({"21", "dave", "empty", "1", ""}, env, {});
  EXPECT_EQ(sent.exit_code, 0) << sent.err;
}

TEST_F(CupsBackend, ABadUriOrUnknownPortStopsTheQueueWithAnError) {
  const struct { const char* uri; int code; } cases[] = {
      {"DEVICE_URI=socket://127.0.0.1", 4},
      {"DEVICE_URI=nolvik:/", 4},
      {"DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1@1pw", 4},
      {"DEVICE_URI=nolvik:/NOSUCH-PR_LPT1", 4},
  };
  for (const auto& c : cases) {
    auto env = env_;
    env.push_back(c.uri);
    const BackendRun r = run_backend({"19", "carol", "t", "1", ""}, env, {});
    EXPECT_EQ(r.exit_code, c.code) << c.uri << r.err;
    EXPECT_NE(r.err.find("ERROR: "), std::string::npos) << c.uri;
  }
  const BackendRun usage = run_backend({"1", "2"}, env_, {});
  EXPECT_EQ(usage.exit_code, 1);
}

TEST_F(CupsBackend, WithoutArgumentsItListsTheMonitorsPorts) {
  const BackendRun r = run_backend({}, env_, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("network nolvik:/127.0.0.1-PR_LPT1 \"Unknown\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("network nolvik:/127.0.0.1-PR_LPT2 "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("pass"), std::string::npos);
}

// Whether smbd has begun to spool a job: a file with data in its spool folder.
bool spooling(const brelloc_test::SmbdPeer& peer) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(peer.dir() / "spool", ec)) {
    if (e.is_regular_file(ec) && e.file_size(ec) > 0) return true;
  }
  return false;
}

TEST_F(CupsBackend, AFailureSaysItsCauseInWordsAndThenItsNumber) {
  const fs::path job = root_ / "job.prn";
  brelloc_test::spit(job, std::string(4096, 'j'));
  const struct { const char* uri; const char* text; } cases[] = {
      {"DEVICE_URI=nolvik:/127.0.0.1-PR_NONE", "ERROR: The share does not exist on the print server (error 67).\n"},
      {"DEVICE_URI=nolvik:/127.0.0.9-PR_LPT1", "ERROR: The print server does not answer (error 53).\n"},
  };
  for (const auto& c : cases) {
    auto env = env_;
    env.push_back(c.uri);
    const BackendRun r = run_backend({"20", "dave", "t", "1", ""}, env, job);
    EXPECT_EQ(r.exit_code, 6) << c.uri << r.err;  // CUPS tries the job again later
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.uri << "\n" << r.err;
    EXPECT_EQ(r.err.find("The job was sent"), std::string::npos) << r.err;
  }
}

TEST_F(CupsBackend, APrintServerLostMidJobIsSaidToHaveLostTheConnection) {
  // A print server of this test's own, stopped while it takes the job.
  auto lost = std::make_unique<brelloc_test::SmbdPeer>(std::vector<std::string>{"PR_LPT1"},
                                                       std::vector<std::string>{}, true);
  ASSERT_TRUE(lost->running()) << lost->log();
  auto env = env_;
  env.push_back("DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1");
  for (auto& e : env) {
    if (e.starts_with("BRELLOC_SMB_PORT=")) e = "BRELLOC_SMB_PORT=" + std::to_string(lost->port());
  }
  const std::string chunk(256 * 1024, 'm');
  bool stopped = false;
  const BackendRun r = run_backend({"21", "erin", "long", "1", ""}, env, {}, [&](int fd) {
    std::signal(SIGPIPE, SIG_IGN);  // the backend stops reading when it gives up
    auto put = [fd](const std::string& data) {
      for (size_t at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
      }
      return true;
    };
    if (!put(chunk)) return;
    // The print server has the job's first bytes; then it goes.
    for (int i = 0; i < 400 && !spooling(*lost); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    lost.reset();
    stopped = true;
    for (int i = 0; i < 64 && put(chunk); ++i) {
    }
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(r.exit_code, 6) << r.err;
  // The redirector reports the broken connection as such (240) or, when the
  // socket's error says less, as an unexpected network error (59).
  const bool said = r.err.find("ERROR: The connection to the print server was lost (error 240).\n") != std::string::npos ||
                    r.err.find("ERROR: The connection to the print server was lost (error 59).\n") != std::string::npos;
  EXPECT_TRUE(said) << r.err;
  EXPECT_EQ(r.err.find("The job was sent"), std::string::npos) << r.err;
}

}  // namespace
