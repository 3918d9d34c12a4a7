// The manager's document at scale.
//
// A refresh round: every print server of the document refreshed once, one
// per tick of the refresh queue, as the background refresh works it off,
// against the same reads made directly through the DM API (reachability,
// status, location, alias: what the refresh asks of each print server), so
// that the ratio is what the document and its queue add. 1,000 simulated
// print servers on the in-process hub, through the real transport and
// device library, on the fake clock; per_device is seconds per print
// server (processor time), each run in a fresh process.
//
// The groups file and the device cache: save and load of 10,000 print
// servers in ten groups, beside 1,000, so that per_device shows whether the
// cost grows linearly (it should stay flat).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "brelloc_sim.h"
#include "document.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;
namespace fs = std::filesystem;
using dravik32::CDeviceRecord;
using dravik32::CUiDoc;

namespace {

constexpr int kNetbiosOnly = QBC_DISCOVER_NBF | QBC_DISCOVER_NBT;
// Longer than the device library's status cache: every round reads afresh.
constexpr uint64_t kBetweenRoundsMs = 10 * 60 * 1000;

size_t heap_in_use() { return mallinfo2().uordblks; }

std::string device_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "PR%06d", i);
  return name;
}

fs::path bench_dir(const char* what) {
  fs::path d = fs::temp_directory_path() / ("dravik32-bench-" + std::to_string(::getpid()) + "-" + what);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void per_device(benchmark::State& state, int count) {
  state.counters["per_device"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// count simulated print servers on the hub, discovered, and a document that
// holds a record of each, as start-up leaves it.
class Fleet {
 public:
  explicit Fleet(int count) : count_(count), sim_(hub_) {
    auto lan = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFF0000);
    hub_.add_local_interface(lan);
    scoped_ = std::make_unique<net::ScopedLink>(hub_);
    sim_.set_logging(false);
    sim_.add_segment(lan);
    for (int i = 0; i < count; ++i) {
      auto c = sim::default_device(i % 2 ? sim::Family::Peskel : sim::Family::Dunmar, device_name(i), i % 2 ? 17 : 8);
      c.addresses = {0x0A000100u + static_cast<uint32_t>(i)};
      c.extra["records"] = nlohmann::json::array({{{"type", "0x0084"}, {"text", "Hall 2"}},
                                                  {{"type", "0x0200"}, {"text", "Printer " + std::to_string(i)}}});
      sim_.add(c);
    }
    SarvidResetForTests();
    DMDiscoverBrellocs(kNetbiosOnly, 0);
    dir_ = bench_dir("refresh");
    doc_ = std::make_unique<CUiDoc>(dir_);
    doc_->OnNewDocument();
    const size_t before = heap_in_use();
    for (int i = 0; i < count; ++i) {
      DMBrellocListEntry e{};
      std::strncpy(e.szName, device_name(i).c_str(), sizeof e.szName - 1);
      DMBrellocStatus s{};
      s.size = sizeof s;
      CDeviceRecord* r = doc_->add_record(std::make_unique<CDeviceRecord>(e, s, "", 0));
      doc_->AddToModelGroups(r);
    }
    record_bytes_ = heap_in_use() - before;
  }
  ~Fleet() {
    doc_.reset();
    SarvidResetForTests();
    fs::remove_all(dir_);
  }
  bool found_all() const { return DMGetNumBrellocs() == count_; }
  CUiDoc& doc() { return *doc_; }
  size_t record_bytes() const { return record_bytes_; }

 private:
  int count_;
  platform::ScopedFakeClock clock_;
  net::MemoryLink hub_;
  std::unique_ptr<net::ScopedLink> scoped_;
  sim::Simulator sim_;
  fs::path dir_;
  std::unique_ptr<CUiDoc> doc_;
  size_t record_bytes_ = 0;
};

// Each run (each repetition, and each run the library makes to size its
// loop) starts afresh in a child process of its own: a new device registry
// with empty caches, a new transport and a fake clock from its start, so
// that no run is served from what an earlier one left. The child makes one
// untimed round (the print servers identified, as a running manager has
// them), lets the status cache run out on the fake clock, and times the
// second round as processor time of the whole process (the hub and the
// simulated print servers run in it, and the load of the machine does not
// move it); the parent reports that as the run's time.
struct RoundFigures {
  double seconds = -1;  // negative: the round failed
  double record_bytes = 0;
  double heap_growth = 0;
};

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Round>
RoundFigures in_fresh_process(int count, Round round) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    RoundFigures f;
    {
      Fleet fleet(count);
      if (fleet.found_all() && round(fleet) == count) {
        platform::clock().sleep_ms(kBetweenRoundsMs);
        const size_t before = heap_in_use();
        const double t0 = process_cpu_seconds();
        const int answered = round(fleet);
        const double t1 = process_cpu_seconds();
        if (answered == count) f.seconds = t1 - t0;
        f.heap_growth = static_cast<double>(heap_in_use() - before);
        f.record_bytes = static_cast<double>(fleet.record_bytes()) / count;
      }
    }
    (void)!::write(fds[1], &f, sizeof f);
    ::_exit(0);
  }
  ::close(fds[1]);
  RoundFigures f;
  if (child < 0 || ::read(fds[0], &f, sizeof f) != sizeof f) f = {};
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return f;
}

// round(fleet) makes one round over the fleet and gives the count of print
// servers that answered.
template <typename Round>
void run_rounds(benchmark::State& state, Round round) {
  const int count = static_cast<int>(state.range(0));
  RoundFigures f;
  for (auto _ : state) {
    f = in_fresh_process(count, round);
    if (f.seconds < 0) return state.SkipWithError("not every print server was found and answered");
    state.SetIterationTime(f.seconds);
  }
  state.counters["record_bytes_per_device"] = f.record_bytes;
  state.counters["round_heap_growth"] = f.heap_growth;
  per_device(state, count);
}

// One round of the background refresh: the queue of every print server
// worked off one per tick.
void BM_RefreshRound(benchmark::State& state) {
  run_rounds(state, [](Fleet& fleet) {
    CUiDoc& doc = fleet.doc();
    doc.QueueAllDevices();
    while (!doc.refresh_queue().empty()) doc.ProcessRefreshQueue();
    int answered = 0;
    for (const auto& [id, r] : doc.records()) answered += r->reachable;
    return answered;
  });
}

// The refresh's baseline: the same reads of every print server made
// directly through the DM API, as the refresh makes them (reachability,
// status, location, alias), into the same records.
void BM_DirectReadsRound(benchmark::State& state) {
  run_rounds(state, [](Fleet& fleet) {
    int answered = 0;
    for (const auto& [id, r] : fleet.doc().records()) {
      if (DMIsBrellocAlive(id.c_str()) != 0) continue;
      DMBrellocStatus s{};
      s.size = sizeof s;
      if (DMGetBrellocStatus(id.c_str(), &s) != 0) continue;
      r->status = s;
      if (DMGetBrellocLocation(id.c_str(), r->location, sizeof r->location) != 0) r->location[0] = '\0';
      if (DMGetBrellocAlias(id.c_str(), r->entry.szAlias, sizeof r->entry.szAlias) != 0) r->entry.szAlias[0] = '\0';
      ++answered;
    }
    return answered;
  });
}

// The DM status read alone of every print server of the same fleet: the
// refresh's main exchange.
void BM_StatusReadRound(benchmark::State& state) {
  run_rounds(state, [](Fleet& fleet) {
    int answered = 0;
    for (const auto& [id, r] : fleet.doc().records()) {
      DMBrellocStatus s{};
      s.size = sizeof s;
      answered += DMGetBrellocStatus(id.c_str(), &s) == 0;
    }
    return answered;
  });
}

// A document of count print servers in ten groups of their own.
void fill(CUiDoc& doc, int count) {
  doc.OnNewDocument();
  std::vector<dravik32::CDomain*> groups;
  for (int g = 0; g < 10; ++g) groups.push_back(doc.add_user_group("Floor " + std::to_string(g)));
  for (int i = 0; i < count; ++i) {
    DMBrellocListEntry e{};
    std::strncpy(e.szName, device_name(i).c_str(), sizeof e.szName - 1);
    std::snprintf(e.szAlias, sizeof e.szAlias, "Printer %d", i);
    e.familyMask = DM_FAMILY_DUNMAR;
    DMBrellocStatus s{};
    s.size = sizeof s;
    s.modelType = DM_MODEL_DUNMAR_3PORT;
    std::strncpy(s.szAppVersion, "V05.50a", sizeof s.szAppVersion - 1);
    CDeviceRecord* r = doc.add_record(std::make_unique<CDeviceRecord>(e, s, "Building 2, floor 3", 1000000 + i));
    doc.AddToModelGroups(r);
    groups[static_cast<size_t>(i % 10)]->members.push_back(r);
  }
}

void BM_SaveGroupsAndCache(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = bench_dir("save");
  {
    CUiDoc doc(dir);
    fill(doc, count);
    for (auto _ : state) {
      doc.set_cache_dirty();
      if (!doc.SaveDeviceCache() || !doc.SaveGroupFile()) state.SkipWithError("a file was not written");
    }
    state.counters["bytes_per_device"] = static_cast<double>(
        (fs::file_size(doc.cache_file_path()) + fs::file_size(doc.group_file_path())) / static_cast<size_t>(count));
  }
  per_device(state, count);
  fs::remove_all(dir);
}

void BM_LoadGroupsAndCache(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = bench_dir("load");
  {
    CUiDoc doc(dir);
    fill(doc, count);
    doc.set_cache_dirty();
    doc.SaveAll();
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CUiDoc>(dir);
    doc->OnNewDocument();
    state.ResumeTiming();
    const auto cache = doc->LoadDeviceCache();
    const auto groups = doc->LoadGroupFile();
    state.PauseTiming();
    const dravik32::CDomain* last = doc->find_group("Floor 9");
    const bool whole = cache.loaded == count && cache.skipped == 0 && groups.skipped == 0 && last &&
                       last->members.size() == static_cast<size_t>(count / 10);
    if (!whole)
      std::fprintf(stderr, "loaded %d skipped %d/%d, last group %zu\n", cache.loaded, cache.skipped,
                   groups.skipped, last ? last->members.size() : 0);
    // Its destructor writes both files again; not part of a load.
    doc.reset();
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the files did not load whole");
      break;
    }
  }
  per_device(state, count);
  fs::remove_all(dir);
}

// A groups file of many groups, one member each: every group line looks its
// name up among the groups read so far.
void BM_LoadManyGroups(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = bench_dir("groups");
  std::string text;
  for (int i = 0; i < count; ++i) {
    char id[20];
    std::snprintf(id, sizeof id, "PR%07d", i);
    text += "1 Group " + std::to_string(i) + "\r\n2 " + id + "\r\n";
  }
  std::ofstream(dir / "Dravik32.DMN", std::ios::binary) << text;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<CUiDoc>(dir);
    doc->OnNewDocument();
    state.ResumeTiming();
    const auto rep = doc->LoadGroupFile();
    state.PauseTiming();
    const bool whole = rep.loaded == 2 * count && doc->groups().size() == static_cast<size_t>(count) + 8;
    doc.reset();
    // Its destructor saved the groups again, with the current group's line.
    std::ofstream(dir / "Dravik32.DMN", std::ios::binary | std::ios::trunc) << text;
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the groups did not load whole");
      break;
    }
  }
  per_device(state, count);
  fs::remove_all(dir);
}

// The save after a cancelled discovery: every member the file named that the
// discovery did not reach is written back once.
void BM_SaveUnreachedMembers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path dir = bench_dir("pending");
  std::string text = "1 Floor\r\n";
  for (int i = 0; i < count; ++i) {
    char id[20];
    std::snprintf(id, sizeof id, "PR%07d", i);
    text += std::string("2 ") + id + "\r\n";
  }
  std::ofstream(dir / "Dravik32.DMN", std::ios::binary) << text;
  {
    CUiDoc doc(dir);
    doc.OnNewDocument();
    doc.LoadGroupFile();
    doc.set_last_discovery_cancelled(true);
    for (auto _ : state)
      if (!doc.SaveGroupFile()) state.SkipWithError("the groups file was not written");
    if (fs::file_size(doc.group_file_path()) != text.size() + std::string("3 Floor\r\n").size())
      state.SkipWithError("the unreached members were not written back once each");
  }
  per_device(state, count);
  fs::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_RefreshRound)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadsRound)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusReadRound)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The saves write and sync their files: wall time, not the processor's.
BENCHMARK(BM_SaveGroupsAndCache)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGroupsAndCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadManyGroups)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveUnreachedMembers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
