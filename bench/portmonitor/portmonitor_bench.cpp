// 100 MB printed through a port of the monitor (the spooler's PrintJob:
// the monitor opens the print share and writes each spooler buffer to it)
// against smbclient's put of the same file to the same share, both to one
// smbd on loopback in the same run. The goal is at least 0.9 of smbclient's
// rate.
//
// Each side first prints one job untimed (`warmup_ms` is its time): the
// first print job of a freshly started smbd, and the start of the RPC
// service it launches on first use, cost about a second that would
// otherwise fall on whichever side runs first. Every job's output must
// match the file byte for byte.
//
// The server's memory is put in the same state before every timed job. On
// a virtual machine that hands free memory back to its host (free page
// reporting), memory that has been free for a couple of seconds costs
// about 4 ms per MiB when it is first touched again, against well under
// 1 ms for memory freed just before. smbd takes some 200 MB of fresh
// memory per job (the spool file, its receive buffers, the print
// command's copy), so without this, which side meets the slow memory
// depends only on the untimed steps before it (the port's job is spooled
// just before it prints, which uses up the recently freed memory). The
// two states give different pictures: smbclient keeps several writes in
// flight, so smbd overlaps receiving one with writing another and hides
// slow memory, while libsmbclient's write sends one request at a time and
// pays it in full; with memory refreshed (the state of a machine whose
// memory is its own) only the clients' own costs remain.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

constexpr size_t kJobSize = 100u << 20;

template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

enum class Memory { kRefreshed, kCold };

struct World {
  World() : peer({"PR_LPT1"}) {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-pmbench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    platform::paths::set_root(dir);
    reg::use_memory_hives(true);
    ::setenv("BRELLOC_SMB_PORT", std::to_string(peer.port()).c_str(), 1);
    platform::smb::use_local_network(false);
    sp::MONITOR_INFO_2 m{const_cast<char*>("Vextral Network Port"), nullptr, const_cast<char*>(NOLVIK_PATH)};
    sp::AddMonitor(nullptr, 2, bytes(m));
    sp::PORT_INFO_1 p{const_cast<char*>("\\\\127.0.0.1\\PR_LPT1")};
    sp::AddPortEx(nullptr, 1, bytes(p), "Vextral Network Port");
    const char deps[] = "\0";
    sp::DRIVER_INFO_3 d{3, const_cast<char*>("Generic"), nullptr, const_cast<char*>("RAW.DLL"),
                        const_cast<char*>("RAW.DAT"), const_cast<char*>("RAWUI.DLL"), nullptr,
                        const_cast<char*>(deps), nullptr, const_cast<char*>("RAW")};
    sp::AddPrinterDriver(nullptr, 3, bytes(d));
    sp::PRINTER_INFO_2 pi{};
    pi.pPrinterName = const_cast<char*>("Bench");
    pi.pPortName = const_cast<char*>("127.0.0.1-PR_LPT1");
    pi.pDriverName = const_cast<char*>("Generic");
    printer = sp::AddPrinter(nullptr, 2, bytes(pi));
    data.resize(kJobSize);
    uint32_t x = 1;
    for (auto& c : data) {
      x = x * 1664525 + 1013904223;
      c = static_cast<char>(x >> 24);
    }
    file = dir / "job.prn";
    brelloc_test::spit(file, data);
  }
  ~World() {
    platform::smb::use_local_network(true);
    sp::reset_for_tests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void clear_out() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(peer.out_dir("PR_LPT1"), ec)) fs::remove(e.path(), ec);
  }
  // Whether the print command's copy of the last job is the file, byte for
  // byte (it lands when the job closes; a short wait covers a slow copy).
  bool printed_exact() const {
    for (int i = 0; i < 400; ++i) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(peer.out_dir("PR_LPT1"), ec)) {
        if (fs::file_size(e.path(), ec) == data.size()) return brelloc_test::slurp(e.path()) == data;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  brelloc_test::SmbdPeer peer;
  fs::path dir, file;
  std::string data;
  sp::HANDLE printer = nullptr;
  Memory memory = Memory::kRefreshed;
};

World* g_world = nullptr;

// Made on first use and ended at exit, so that the peer stops and the job
// file (100 MiB) and the root go with it.
World& world() {
  if (!g_world) {
    g_world = new World;
    std::atexit([] {
      delete g_world;
      g_world = nullptr;
    });
  }
  return *g_world;
}

using Clock = std::chrono::steady_clock;

// Leaves the server's memory before a timed job in the World's state:
// refreshed (a
// 256 MiB file written and removed on the server's file system right
// before, so that the job reuses memory freed a moment ago) or cold (left
// free long enough to have gone back to the host).
void settle_memory(const World& w) {
  if (w.memory == Memory::kCold) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    return;
  }
  constexpr size_t kScratch = 256u << 20, kPiece = 4u << 20;
  const std::string path = (w.peer.dir() / "scratch").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  for (size_t done = 0; done < kScratch; done += kPiece)
    if (::write(fd, w.data.data(), kPiece) != static_cast<ssize_t>(kPiece)) break;
  ::close(fd);
  ::unlink(path.c_str());
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One job through the monitor's port: spooled untimed, printed timed (its
// real time in *ms), then checked untimed.
bool print_through_port(World& w, benchmark::State* state, double* ms) {
  if (state) state->PauseTiming();
  w.clear_out();
  sp::DOC_INFO_1 doc{const_cast<char*>("bench"), nullptr, nullptr};
  const uint32_t job = sp::StartDocPrinter(w.printer, 1, bytes(doc));
  uint32_t written = 0;
  sp::WritePrinter(w.printer, w.data.data(), static_cast<uint32_t>(w.data.size()), &written);
  sp::EndDocPrinter(w.printer);
  settle_memory(w);
  if (state) state->ResumeTiming();
  const auto start = Clock::now();
  const bool printed = sp::PrintJob(w.printer, job);
  *ms = ms_since(start);
  if (state) state->PauseTiming();
  const bool exact = printed && w.printed_exact();
  if (state) state->ResumeTiming();
  return exact;
}

bool put_with_smbclient(World& w) {
  const std::string command = "put " + w.file.string() + " bench";
  std::vector<std::string> args = {"/usr/bin/smbclient", "//127.0.0.1/PR_LPT1", "-p", std::to_string(w.peer.port()),
                                   "-N", "-c", command};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int status = 0;
  const bool ok = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

bool put_checked(World& w, benchmark::State* state, double* ms) {
  if (state) state->PauseTiming();
  w.clear_out();
  settle_memory(w);
  if (state) state->ResumeTiming();
  const auto start = Clock::now();
  const bool put = put_with_smbclient(w);
  *ms = ms_since(start);
  if (state) state->PauseTiming();
  const bool exact = put && w.printed_exact();
  if (state) state->ResumeTiming();
  return exact;
}

// The untimed first job; its real time in milliseconds, or a negative value
// when it failed.
template <class Job>
double warm_up(World& w, Job job) {
  double ms = 0;
  return job(w, nullptr, &ms) ? ms : -1;
}

void BM_MonitorPort(benchmark::State& state) {
  World& w = world();
  w.memory = Memory::kRefreshed;
  if (!w.peer.running() || !w.printer) {
    state.SkipWithError("smbd or the monitor did not start");
    return;
  }
  const double warmup = warm_up(w, print_through_port);
  if (warmup < 0) {
    state.SkipWithError("the job did not print byte-exact");
    return;
  }
  double ms = 0;
  for (auto _ : state) {
    if (!print_through_port(w, &state, &ms)) {
      state.SkipWithError("the job did not print byte-exact");
      return;
    }
  }
  state.counters["warmup_ms"] = warmup;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

void BM_SmbclientPut(benchmark::State& state) {
  World& w = world();
  w.memory = Memory::kRefreshed;
  if (!w.peer.running()) {
    state.SkipWithError("smbd did not start");
    return;
  }
  const double warmup = warm_up(w, put_checked);
  if (warmup < 0) {
    state.SkipWithError("smbclient failed or its job was not byte-exact");
    return;
  }
  double ms = 0;
  for (auto _ : state) {
    if (!put_checked(w, &state, &ms)) {
      state.SkipWithError("smbclient failed or its job was not byte-exact");
      return;
    }
  }
  state.counters["warmup_ms"] = warmup;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

// Both sides in one loop, a job through the port and a put, taking turns
// at going first (whatever the job before leaves behind on the server
// falls on both alike), so that the machine's load moves both alike:
// `ratio` is the port's rate over smbclient's (the put's time over the
// port's), the figure to quote with the server's memory refreshed; with it
// cold, the figure shows what smbclient's writes in flight win back.
void BM_PortAgainstPut(benchmark::State& state, Memory memory) {
  World& w = world();
  w.memory = memory;
  if (!w.peer.running() || !w.printer) {
    state.SkipWithError("smbd or the monitor did not start");
    return;
  }
  if (warm_up(w, print_through_port) < 0 || warm_up(w, put_checked) < 0) {
    state.SkipWithError("a warm-up job failed or was not byte-exact");
    return;
  }
  double port_ms = 0, put_ms = 0;
  bool port_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      double ms = 0;
      if ((turn == 0) == port_first) {
        if (!print_through_port(w, &state, &ms)) {
          state.SkipWithError("the job did not print byte-exact");
          return;
        }
        port_ms += ms;
      } else {
        if (!put_checked(w, &state, &ms)) {
          state.SkipWithError("smbclient failed or its job was not byte-exact");
          return;
        }
        put_ms += ms;
      }
    }
    port_first = !port_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["port_ms"] = port_ms / n;
  state.counters["put_ms"] = put_ms / n;
  state.counters["ratio"] = port_ms > 0 ? put_ms / port_ms : 0;
}

// A Linux job as a user meets it: the CUPS backend (`nolvik`, a process per
// job, as CUPS starts it: the monitor loaded, the port opened, the job
// printed from standard input, the port closed) against `smbclient -c
// 'print FILE'` of the same file to the same share of the same smbd, taking
// turns at going first, the server's memory refreshed before each timed job
// (as above). The backend's system root is one of its own with file hives
// (the backend is another process), set up once the port benchmarks above
// are done with theirs. `ratio` is the backend's time over smbclient's
// (the goal 1.1 at most); at 0 bytes both are the fixed cost of a job.
struct BackendRoot {
  BackendRoot() {
    World& w = world();
    std::string tmpl = (fs::temp_directory_path() / "brelloc-pmbench-cups-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    sp::reset_for_tests();
    platform::paths::set_root(dir);
    reg::use_memory_hives(false);
    platform::smb::use_local_network(true);  // this process needs no connection
    sp::MONITOR_INFO_2 m{const_cast<char*>("Vextral Network Port"), nullptr, const_cast<char*>(NOLVIK_PATH)};
    sp::PORT_INFO_1 p{const_cast<char*>("\\\\127.0.0.1\\PR_LPT1")};
    ok = sp::AddMonitor(nullptr, 2, bytes(m)) && sp::AddPortEx(nullptr, 1, bytes(p), "Vextral Network Port");
    sp::reset_for_tests();
    env = {"BRELLOC_ROOT=" + dir.string(), "BRELLOC_SMB_PORT=" + std::to_string(w.peer.port()),
           "DEVICE_URI=nolvik:/127.0.0.1-PR_LPT1"};
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "BRELLOC_ROOT" && name != "BRELLOC_SMB_PORT" && name != "PRINTER" && name != "DEVICE_URI")
        env.push_back(entry);
    }
  }
  fs::path dir;
  bool ok = false;
  std::vector<std::string> env;
};

BackendRoot* g_backend_root = nullptr;

BackendRoot& backend_root() {
  if (!g_backend_root) {
    g_backend_root = new BackendRoot;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(g_backend_root->dir, ec);
    });
  }
  return *g_backend_root;
}

// Runs a program with stdin from `input`, its output thrown away and what it
// says on stderr into `said`; true when it exited 0.
bool run_quietly(std::vector<std::string> args, std::vector<std::string> env, const fs::path& input,
                 const fs::path& said) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int status = 0;
  const bool ok = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0 &&
                  ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// One timed job of either side (its real time in *ms), the share emptied
// and the memory settled before it and the output checked after it, untimed.
template <class Job>
bool timed_job(World& w, const std::string& data, benchmark::State* state, double* ms, Job job) {
  if (state) state->PauseTiming();
  w.clear_out();
  settle_memory(w);
  if (state) state->ResumeTiming();
  const auto start = Clock::now();
  const bool done = job();
  *ms = ms_since(start);
  if (state) state->PauseTiming();
  bool exact = done;
  if (done && !data.empty()) {
    exact = false;
    for (int i = 0; i < 400 && !exact; ++i) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(w.peer.out_dir("PR_LPT1"), ec))
        if (fs::file_size(e.path(), ec) == data.size()) exact = brelloc_test::slurp(e.path()) == data;
      if (!exact) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  if (state) state->ResumeTiming();
  return exact;
}

void BM_BackendAgainstPrint(benchmark::State& state) {
  World& w = world();
  w.memory = Memory::kRefreshed;
  const size_t size = static_cast<size_t>(state.range(0)) << 20;
  if (!w.peer.running()) return state.SkipWithError("smbd did not start");
  BackendRoot& root = backend_root();
  if (!root.ok) return state.SkipWithError("the backend's port was not set up");
  const std::string data = w.data.substr(0, size);
  const fs::path file = root.dir / ("job-" + std::to_string(state.range(0)) + ".prn");
  brelloc_test::spit(file, data);
  // Each job its own number, as CUPS gives them, all through one CUPS queue.
  static int job_id = 100;
  std::vector<std::string> env = root.env;
  env.push_back("PRINTER=bench");
  auto backend = [&] {
    ++job_id;
    return run_quietly({CUPS_BACKEND_PATH, std::to_string(job_id), "bench", "bench", "1", ""}, env, file,
                       root.dir / "said");
  };
  auto print = [&] {
    return run_quietly({"/usr/bin/smbclient", "//127.0.0.1/PR_LPT1", "-p", std::to_string(w.peer.port()), "-N", "-c",
                        "print " + file.string()},
                       root.env, "/dev/null", root.dir / "said");
  };
  double ms = 0;
  if (!timed_job(w, data, nullptr, &ms, print) || !timed_job(w, data, nullptr, &ms, backend))
    return state.SkipWithError("a warm-up job failed or was not byte-exact");
  double backend_ms = 0, print_ms = 0;
  bool backend_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_backend = (turn == 0) == backend_first;
      if (!timed_job(w, data, &state, &ms, [&] { return is_backend ? backend() : print(); })) {
        std::fprintf(stderr, "%s\n", brelloc_test::slurp(root.dir / "said").c_str());
        return state.SkipWithError(is_backend ? "the backend's job failed or was not byte-exact"
                                              : "smbclient failed or its job was not byte-exact");
      }
      (is_backend ? backend_ms : print_ms) += ms;
    }
    backend_first = !backend_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["backend_ms"] = backend_ms / n;
  state.counters["print_ms"] = print_ms / n;
  state.counters["ratio"] = print_ms > 0 ? backend_ms / print_ms : 0;
}

BENCHMARK(BM_MonitorPort)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmbclientPut)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PortAgainstPut, refreshed_memory, Memory::kRefreshed)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PortAgainstPut, cold_memory, Memory::kCold)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Last: it moves the process to the backend's system root.
BENCHMARK(BM_BackendAgainstPrint)->Arg(20)->Arg(0)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
