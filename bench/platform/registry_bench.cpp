// Reading and changing a hive whose one key holds 1,000 to 100,000 values,
// or whose one key has that many subkeys: both should grow in proportion
// to the file, not to its square.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
namespace reg = platform::registry;

namespace {

// A system root of its own for one benchmark, holding a hive file.
class Root {
 public:
  explicit Root(const std::string& hive_text) {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
    platform::paths::set_root(path_);
    reg::use_memory_hives(false);
    fs::create_directories(path_ / "registry");
    std::ofstream(path_ / "registry" / "HKEY_LOCAL_MACHINE.reg", std::ios::binary) << hive_text;
  }
  ~Root() {
    reg::use_memory_hives(false);
    platform::paths::set_root({});
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
};

std::string hive_with_values(int64_t n) {
  std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Big]\r\n";
  for (int64_t i = 0; i < n; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:00000001\r\n";
  return text;
}

std::string hive_with_subkeys(int64_t n) {
  std::string text = "REGEDIT4\r\n\r\n";
  for (int64_t i = 0; i < n; ++i) {
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Big\\Key" + std::to_string(i) + "]\r\n\"v\"=dword:1\r\n\r\n";
  }
  return text;
}

// Parsing the file: the cache is dropped before each read, and the memory
// it held handed back to the system (malloc_trim), so that every read at
// every count builds its tree in fresh memory, as a process's first read of
// a hive does. Without that the allocator keeps a small tree's memory for
// the next read but returns a large one's (glibc trims a free top of the
// heap larger than its threshold), and the large count alone would pay a
// page fault per 4 KiB of its tree.
void read_after_reload(benchmark::State& state, const std::string& text) {
  Root root(text);
  for (auto _ : state) {
    state.PauseTiming();
    reg::use_memory_hives(false);
    ::malloc_trim(0);
    state.ResumeTiming();
    uint32_t subkeys = 0, values = 0;
    reg::HKEY k = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", &k) != reg::kSuccess ||
        reg::RegQueryInfoKey(k, &subkeys, nullptr, &values, nullptr, nullptr) != reg::kSuccess) {
      state.SkipWithError("the hive did not read");
      break;
    }
    benchmark::DoNotOptimize(subkeys + values);
    reg::RegCloseKey(k);
  }
  state.SetComplexityN(state.range(0));
}

void BM_RegistryParseValuesOfOneKey(benchmark::State& state) {
  read_after_reload(state, hive_with_values(state.range(0)));
}

void BM_RegistryParseSubkeysOfOneKey(benchmark::State& state) {
  read_after_reload(state, hive_with_subkeys(state.range(0)));
}

// One changed value written to a hive that is already cached: the whole
// file is written out (that is the format), but it is not parsed again.
void BM_RegistryWriteOneValue(benchmark::State& state) {
  Root root(hive_with_values(state.range(0)));
  uint32_t d = 0;
  if (reg::read_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", "Value0", &d) != reg::kSuccess) {
    state.SkipWithError("the hive did not read");
    return;
  }
  uint32_t next = 2;
  for (auto _ : state) {
    if (reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", "value0", next++) != reg::kSuccess) {
      state.SkipWithError("the write failed");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

// Looking up the last of many values in a cached hive.
void BM_RegistryQueryInABigKey(benchmark::State& state) {
  Root root(hive_with_values(state.range(0)));
  const std::string last = "VALUE" + std::to_string(state.range(0) - 1);
  reg::HKEY k = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", &k) != reg::kSuccess) {
    state.SkipWithError("the hive did not read");
    return;
  }
  for (auto _ : state) {
    uint32_t d = 0, size = 4;
    if (reg::RegQueryValueEx(k, last.c_str(), nullptr, &d, &size) != reg::kSuccess) {
      state.SkipWithError("the value is missing");
      break;
    }
    benchmark::DoNotOptimize(d);
  }
  reg::RegCloseKey(k);
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_RegistryParseValuesOfOneKey)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RegistryParseSubkeysOfOneKey)->RangeMultiplier(10)->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
// The write replaces the file and syncs it: wall time, not the processor's.
BENCHMARK(BM_RegistryWriteOneValue)->RangeMultiplier(10)->Range(1000, 100000)
    ->UseRealTime()->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RegistryQueryInABigKey)->RangeMultiplier(10)->Range(1000, 100000)
    ->Complexity(benchmark::o1);

BENCHMARK_MAIN();
