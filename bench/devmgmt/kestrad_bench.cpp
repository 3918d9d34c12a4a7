// Status and record reads per second through the whole stack (DM API,
// transport, UDP on loopback, simulated print server), beside the
// transport's own exchange of the same status request (the limit). The
// memory a registered print server costs is memory_bench.cpp's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "registry.h"
#include "brelloc_sim.h"
#include "kestrad.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

constexpr int kNetbiosOnly = QBC_DISCOVER_NBF | QBC_DISCOVER_NBT;

uint16_t free_port() {
  net::UdpSocket s;
  return s.open(0x7F000001, 0, false, false) ? s.local_port() : 0;
}

// One simulated Dunmar on 127.0.0.2 over the UDP carriage, discovered.
class UdpBench {
 public:
  UdpBench() {
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
    setenv("BRELLOC_NBT_PORT", std::to_string(free_port()).c_str(), 1);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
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

// The full status request, as the library sends it.
void BM_TransportStatusExchangeUdp(benchmark::State& state) {
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  const uint8_t request[10] = {1, 0, 0, 0, 0, 0, 0, 0, 25, 0};
  uint8_t reply[261];
  for (auto _ : state) {
    uint16_t len = sizeof reply;
    if (QBCSendCommandEx("PR000001", 56, 25, request, sizeof request, reply, &len, 5, 1, 0, 0) != 0)
      state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// One status query per call through the DM API.
void BM_StatusReadUdp(benchmark::State& state) {
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  for (auto _ : state)
    if (DMIsBrellocAlive("PR000001") != 0) state.SkipWithError("status read failed");
  state.SetItemsProcessed(state.iterations());
}

// The status record served from its 96-second cache.
void BM_StatusRecordCached(benchmark::State& state) {
  UdpBench bench;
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
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  kestrad::CDMBrelloc* device = kestrad::manager().registry().find("PR000001", true);
  char text[255];
  for (auto _ : state) {
    device->flush_record_cache();
    if (DMGetBrellocLocation("PR000001", text, sizeof text) != 0) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TransportStatusExchangeUdp)->UseRealTime();
BENCHMARK(BM_StatusReadUdp)->UseRealTime();
BENCHMARK(BM_StatusRecordCached)->UseRealTime();
BENCHMARK(BM_RecordReadUdp)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
