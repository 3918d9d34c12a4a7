// Listing and reading an INI file whose one section holds 1,000 to 100,000
// entries: in proportion to the file, not to its square.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile.h"

namespace fs = std::filesystem;
namespace profile = platform::profile;

namespace {

// Owns a temporary directory with one generated file in it; the destructor removes both, so an
// instance must outlive the loop that reads its path.
class IniFile {
 public:
  explicit IniFile(int64_t entries) {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    path_ = (dir_ / "BIG.INI").string();
    // The small section in front means a reader has to get past another header before it reaches
    // the big one.
    std::string text = "[Other]\r\nA=1\r\n\r\n[Ports]\r\n";
    for (int64_t i = 0; i < entries; ++i) text += "Port" + std::to_string(i) + "=LPT1:\r\n";
    // Binary mode keeps each \r\n as written, and the unnamed stream closes at the end of the
    // statement, so the file is complete before anything reads it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~IniFile() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  fs::path dir_;
  std::string path_;
};

void BM_ProfileListKeys(benchmark::State& state) {
  IniFile ini(state.range(0));
  for (auto _ : state) {
    // Asked for in lower case while the file says [Ports], so the count is right only if section
    // names match without regard to case.
    const auto keys = profile::keys(ini.path(), "ports");
    if (keys.size() != static_cast<size_t>(state.range(0))) {
      state.SkipWithError("wrong number of keys");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

void BM_ProfileReadLastKey(benchmark::State& state) {
  IniFile ini(state.range(0));
  // For 1,000 entries this is PORT999, the file's last line (Port999) in other case, so a scan
  // from the top passes every other entry first.
  const std::string last = "PORT" + std::to_string(state.range(0) - 1);
  for (auto _ : state) {
    if (profile::get_string(ini.path(), "Ports", last) != "LPT1:") {
      state.SkipWithError("the key is missing");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

// Runs at 1,000, 10,000 and 100,000 entries, then fits the times to a straight line in N.
BENCHMARK(BM_ProfileListKeys)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ProfileReadLastKey)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
