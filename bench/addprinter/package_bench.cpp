// The automatic printer setup package of 40 MB of driver files, against
// `gcab -c` (MSZIP) of the same files in the same run: time of the package
// over time of gcab. The files are half text-like (compressible) and half
// random, as drivers are.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <string>

#include "platform/paths.h"
#include "quenlin.h"

namespace fs = std::filesystem;

namespace {

// Builds one set of driver-like files on disk and times two ways of packing it, so that both
// benchmarks read identical input. The constructor writes everything under a fresh temporary
// directory, and the destructor deletes that directory with all the outputs placed in it. Both
// benchmarks reach the one instance through files() before their timed loops, which keeps the file
// creation out of the results.
struct Files {
  fs::path dir;
  std::list<std::string> components;
  std::string stub, installer;
  Files() {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-package-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real directory name only after this
    // call.
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    std::mt19937 rng(42);
    constexpr size_t kFiles = 40, kSize = 1 << 20;  // 40 files of 1 MB
    for (size_t i = 0; i < kFiles; ++i) {
      std::string data(kSize, '\0');
      if (i % 2) {
        for (auto& c : data) c = static_cast<char>(rng());
      } else {
        static const char kWords[] = "PrinterDriver DEVMODE PostScript ResolutionDPI ";
        // The phrase has 47 characters and the modulus leaves out its terminating NUL; at j = 46 a
        // jitter of 2 gives 48 % 47 = 1, the 'r'.
        for (size_t j = 0; j < data.size(); ++j) data[j] = kWords[(j + rng() % 3) % (sizeof kWords - 1)];
      }
      const fs::path p = dir / ("DRV" + std::to_string(i) + ".DLL");
      std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
      components.push_back(p.string());
    }
    stub = (dir / "Pelrane.exe").string();
    installer = (dir / "Twarnel.exe").string();
    std::ofstream(stub, std::ios::binary) << std::string(64 * 1024, 'S');
    std::ofstream(installer, std::ios::binary) << std::string(128 * 1024, 'T');
    platform::paths::set_root(dir / "root");
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Files& files() {
  static Files f;
  return f;
}

void BM_Package40MB(benchmark::State& state) {
  Files& f = files();
  const std::string out = (f.dir / "setup.exe").string();
  for (auto _ : state) {
    CSelfExtractor builder(out, &f.components, f.stub, f.installer);
    if (builder.MakeSelfExtractingExe() != 0) state.SkipWithError("package not built");
  }
  // Counts only the components, 41,943,040 bytes per iteration, leaving out the stub and
  // installer.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 40 * (1 << 20));
}
BENCHMARK(BM_Package40MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GcabCreate40MB(benchmark::State& state) {
  Files& f = files();
  std::string command = "gcab -c -z '" + (f.dir / "gcab.cab").string() + "' '" + f.installer + "'";
  for (const auto& c : f.components) command += " '" + c + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gcab failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 40 * (1 << 20));
}
// Wall time is needed here because gcab runs in a child process, whose work this process's CPU
// time would miss.
BENCHMARK(BM_GcabCreate40MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
