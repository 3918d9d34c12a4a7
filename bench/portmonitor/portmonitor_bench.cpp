// 100 MB printed through a port of the monitor (the spooler's PrintJob:
// the monitor opens the print share and writes each spooler buffer to it)
// against smbclient's put of the same file to the same share, both to one
// smbd on loopback in the same run. The goal is at least 0.9 of smbclient's
// rate.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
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
  brelloc_test::SmbdPeer peer;
  fs::path dir, file;
  std::string data;
  sp::HANDLE printer = nullptr;
};

World& world() {
  static World* w = new World;
  return *w;
}

void BM_MonitorPort(benchmark::State& state) {
  World& w = world();
  if (!w.peer.running() || !w.printer) {
    state.SkipWithError("smbd or the monitor did not start");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    w.clear_out();
    sp::DOC_INFO_1 doc{const_cast<char*>("bench"), nullptr, nullptr};
    const uint32_t job = sp::StartDocPrinter(w.printer, 1, bytes(doc));
    uint32_t written = 0;
    sp::WritePrinter(w.printer, w.data.data(), static_cast<uint32_t>(w.data.size()), &written);
    sp::EndDocPrinter(w.printer);
    state.ResumeTiming();
    if (!sp::PrintJob(w.printer, job)) {
      state.SkipWithError("the job did not print");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

void BM_SmbclientPut(benchmark::State& state) {
  World& w = world();
  if (!w.peer.running()) {
    state.SkipWithError("smbd did not start");
    return;
  }
  const std::string command = "put " + w.file.string() + " bench";
  std::vector<std::string> args = {"/usr/bin/smbclient", "//127.0.0.1/PR_LPT1", "-p", std::to_string(w.peer.port()),
                                   "-N", "-c", command};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    w.clear_out();
    state.ResumeTiming();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      state.SkipWithError("smbclient failed");
      return;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kJobSize));
}

BENCHMARK(BM_MonitorPort)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmbclientPut)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
