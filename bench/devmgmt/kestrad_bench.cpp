// Status and record reads per second through the whole stack (DM API,
// transport, UDP on loopback, simulated print server), beside the
// transport's own exchange of the same status request (the limit). The
// memory a registered print server costs is memory_bench.cpp's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "registry.h"
#include "brelloc_sim.h"
#include "kestrad.h"
#include "../support/loopback_ports.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

constexpr int kNetbiosOnly = QBC_DISCOVER_NBF | QBC_DISCOVER_NBT;

// One simulated Dunmar on 127.0.0.2 over the UDP carriage, discovered once
// per process: a discovery takes its whole window on the real clock, which
// would otherwise be paid again on every run the library makes to size its
// loop and on every repetition.
class UdpBench {
 public:
  UdpBench() {
    bench_support::use_loopback_ports();
    scoped_ = std::make_unique<net::ScopedLink>(udp_);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    sim_ = std::make_unique<sim::Simulator>(udp_);
    auto c = sim::default_device(sim::Family::Dunmar, "PR000001", 8);
    c.addresses = {0x7F000002};
    c.extra["records"] = nlohmann::json::array({{{"type", "0x0084"}, {"text", "Hall 2"}}});
    sim_->add(c);
    DMDiscoverBrellocs(kNetbiosOnly, 0);
    ok_ = DMIsBrellocAlive("PR000001") == 0;
  }
  ~UdpBench() {
    kestrad::manager().registry().clear();
    SarvidResetForTests();
    sim_.reset();
  }
  bool ok() const { return ok_; }

 private:
  net::UdpLink udp_;
  std::unique_ptr<net::ScopedLink> scoped_;
  std::unique_ptr<sim::Simulator> sim_;
  bool ok_ = false;
};

std::unique_ptr<UdpBench> g_bench;

UdpBench& udp_bench() {
  if (!g_bench) g_bench = std::make_unique<UdpBench>();
  return *g_bench;
}

// The requests the library sends for a status query and for a read of
// record 0x0084 of class 0x50 (up to 255 bytes, from the start).
constexpr uint8_t kStatusRequest[10] = {1, 0, 0, 0, 0, 0, 0, 0, 25, 0};
constexpr uint8_t kRecordRequest[9] = {0x50, 0x84, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// The transport's own exchange of one of them.
bool exchange(uint16_t command, uint8_t cls, std::span<const uint8_t> request) {
  uint8_t reply[512];
  uint16_t len = sizeof reply;
  return QBCSendCommandEx("PR000001", command, cls, request.data(), static_cast<uint16_t>(request.size()), reply,
                          &len, 5, 1, 0, 0) == 0;
}

void run_exchanges(benchmark::State& state, uint16_t command, uint8_t cls, std::span<const uint8_t> request) {
  if (!udp_bench().ok()) return state.SkipWithError("device not found");
  for (auto _ : state)
    if (!exchange(command, cls, request)) state.SkipWithError("exchange failed");
  state.SetItemsProcessed(state.iterations());
}

void BM_TransportStatusExchangeUdp(benchmark::State& state) { run_exchanges(state, 56, 25, kStatusRequest); }
void BM_TransportRecordExchangeUdp(benchmark::State& state) { run_exchanges(state, 5, 21, kRecordRequest); }

// One status query per call through the DM API.
void BM_StatusReadUdp(benchmark::State& state) {
  UdpBench& bench = udp_bench();
  if (!bench.ok()) return state.SkipWithError("device not found");
  for (auto _ : state)
    if (DMIsBrellocAlive("PR000001") != 0) state.SkipWithError("status read failed");
  state.SetItemsProcessed(state.iterations());
}

// The status record served from its 96-second cache.
void BM_StatusRecordCached(benchmark::State& state) {
  UdpBench& bench = udp_bench();
  if (!bench.ok()) return state.SkipWithError("device not found");
  DMBrellocStatus st{};
  for (auto _ : state) {
    st.size = sizeof st;
    if (DMGetBrellocStatus("PR000001", &st) != 0) state.SkipWithError("status failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// One record read from the device per call (the cache flushed each time).
void BM_RecordReadUdp(benchmark::State& state) {
  UdpBench& bench = udp_bench();
  if (!bench.ok()) return state.SkipWithError("device not found");
  kestrad::CDMBrelloc* device = kestrad::manager().registry().find("PR000001", true);
  char text[255];
  for (auto _ : state) {
    device->flush_record_cache();
    if (DMGetBrellocLocation("PR000001", text, sizeof text) != 0) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// Both sides in one loop: batches of DM reads and of the transport's
// exchanges of the same request take turns, so that a change in the
// machine's load moves both alike. `ratio` is the DM read's rate over the
// exchange's (1 is the limit).
template <typename Read, typename Exchange>
void run_side_by_side(benchmark::State& state, Read read_once, Exchange exchange_once) {
  UdpBench& bench = udp_bench();
  if (!bench.ok()) return state.SkipWithError("device not found");
  constexpr int kBatch = 50;
  using clock = std::chrono::steady_clock;
  clock::duration read_time{}, exchange_time{};
  for (auto _ : state) {
    const auto t0 = clock::now();
    for (int i = 0; i < kBatch; ++i)
      if (!read_once()) return state.SkipWithError("read failed");
    const auto t1 = clock::now();
    for (int i = 0; i < kBatch; ++i)
      if (!exchange_once()) return state.SkipWithError("exchange failed");
    exchange_time += clock::now() - t1;
    read_time += t1 - t0;
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ratio"] = std::chrono::duration<double>(exchange_time) / std::chrono::duration<double>(read_time);
  state.counters["read_us"] = std::chrono::duration<double, std::micro>(read_time).count() / n;
  state.counters["exchange_us"] = std::chrono::duration<double, std::micro>(exchange_time).count() / n;
}

void BM_StatusReadOverExchangeUdp(benchmark::State& state) {
  run_side_by_side(
      state, [] { return DMIsBrellocAlive("PR000001") == 0; }, [] { return exchange(56, 25, kStatusRequest); });
}

void BM_RecordReadOverExchangeUdp(benchmark::State& state) {
  kestrad::CDMBrelloc* device = kestrad::manager().registry().find("PR000001", true);
  if (!device) return state.SkipWithError("device not registered");
  char text[255];
  run_side_by_side(
      state,
      [&] {
        device->flush_record_cache();
        return DMGetBrellocLocation("PR000001", text, sizeof text) == 0;
      },
      [] { return exchange(5, 21, kRecordRequest); });
}

// Registration: the device registry filing count listed print servers as
// a discovery hands them over (each looked up first, then an object of its
// type created and filed), the registry cleared before each run and the
// freed memory handed back to the system (malloc_trim), untimed, so that
// every run at every count creates its objects in fresh memory, as a
// discovery's first registration does (without it glibc keeps a small
// count's freed objects for the next run but returns a large count's, and
// only the large count pays the page faults). Time per device (real time:
// filing touches fresh memory) should stay flat from 1,000 to 100,000.
std::vector<kestrad::DiscoveredDevice> listed_devices(size_t count) {
  std::vector<kestrad::DiscoveredDevice> list(count);
  char name[24];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "PR%06zu", i);
    list[i].name = name;
    list[i].type = i % 2 ? 8 : 5;  // three-port Peskels and Dunmars
  }
  return list;
}

void per_device(benchmark::State& state, size_t count) {
  state.counters["per_device"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RegisterDevices(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<kestrad::DiscoveredDevice> list = listed_devices(count);
  kestrad::CDMDeviceRegistry& registry = kestrad::manager().registry();
  for (auto _ : state) {
    state.PauseTiming();
    registry.clear();
    ::malloc_trim(0);
    state.ResumeTiming();
    registry.add_discovered(list);
    if (registry.count() != count) state.SkipWithError("not every device was registered");
  }
  registry.clear();
  per_device(state, count);
}

// The floor of the registration: the same device objects created from the
// same list into a vector reserved ahead, with no index and no look-up,
// the objects freed before each run as above, untimed. What growth this shows is
// the memory the objects themselves take (fresh pages, caches), which no
// index can take away; registration over this is what the registry adds.
void BM_CreateDeviceObjects(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const std::vector<kestrad::DiscoveredDevice> list = listed_devices(count);
  std::vector<std::unique_ptr<kestrad::CDMBrelloc>> objects;
  objects.reserve(count);
  for (auto _ : state) {
    state.PauseTiming();
    objects.clear();
    ::malloc_trim(0);
    state.ResumeTiming();
    for (const kestrad::DiscoveredDevice& d : list)
      objects.push_back(kestrad::create_for_discovered_type(d.type, d.name, d.address));
    benchmark::DoNotOptimize(objects.data());
  }
  per_device(state, count);
}

BENCHMARK(BM_RegisterDevices)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateDeviceObjects)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportStatusExchangeUdp)->UseRealTime();
BENCHMARK(BM_TransportRecordExchangeUdp)->UseRealTime();
BENCHMARK(BM_StatusReadUdp)->UseRealTime();
BENCHMARK(BM_StatusRecordCached)->UseRealTime();
BENCHMARK(BM_RecordReadUdp)->UseRealTime();
BENCHMARK(BM_StatusReadOverExchangeUdp)->UseRealTime();
BENCHMARK(BM_RecordReadOverExchangeUdp)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  g_bench.reset();  // its threads end before the libraries' own state goes
  benchmark::Shutdown();
  return 0;
}
