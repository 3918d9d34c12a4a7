// One full status snapshot of a print server over UDP on loopback, beside
// the same reads made directly through the DM API (the display should add
// little over the device round trips), and the rendering of every category
// from a snapshot.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "brelloc_sim.h"
#include "kestrad.h"
#include "../support/loopback_ports.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "render.h"
#include "sarvid.h"
#include "snapshot.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

constexpr const char* kId = "PR000001";

// One simulated Dunmar on 127.0.0.2 over the UDP carriage, discovered.
class UdpBench {
 public:
  // The order matters: the link is installed and the print server added before the discovery,
  // which would otherwise have nobody to answer it. A constructor cannot return a failure, so the
  // outcome is kept in ok_ and each benchmark checks it first.
  UdpBench() {
    // Set before the application is created, because Qt chooses its platform plugin then. The 0
    // keeps a value that is already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench_support::use_loopback_ports();
    platform::ui::ensure_application();
    // A print server that stops answering is counted, not shown.
    platform::ui::messages().set_recording(true);
    scoped_ = std::make_unique<net::ScopedLink>(udp_);
    SarvidResetForTests();
    sim_ = std::make_unique<sim::Simulator>(udp_);
    auto c = sim::default_device(sim::Family::Dunmar, kId, 8);
    c.addresses = {0x7F000002};
    sim_->add(c);
    DMDiscoverBrellocs(QBC_DISCOVER_NBF | QBC_DISCOVER_NBT, 0);
    ok_ = DMIsBrellocAlive(kId) == 0;
  }
  // The library's state is reset while the simulated print server and the link still exist; the
  // simulator goes next, and the members' own destruction ends with the link.
  ~UdpBench() {
    SarvidResetForTests();
    sim_.reset();
  }
  bool ok() const { return ok_; }

 private:
  // Declared first so that it is destroyed last: the scoped link and the simulator are both built
  // on it.
  net::UdpLink udp_;
  std::unique_ptr<net::ScopedLink> scoped_;
  std::unique_ptr<sim::Simulator> sim_;
  bool ok_ = false;
};

// The discovery and the first collection stay outside the timed loop. Collect takes no device ID,
// so CollectStatus has to come first with kId.
void BM_SnapshotUdp(benchmark::State& state) {
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  auto s = std::make_unique<hemvik::CStatusSnapshot>();
  if (s->CollectStatus(kId) != 1) return state.SkipWithError("collection failed");
  for (auto _ : state)
    if (s->Collect() != 1) state.SkipWithError("collection failed");
  state.SetItemsProcessed(state.iterations());
}

// The reads a snapshot of this print server makes, straight through the DM
// API into records of the caller's.
void BM_DirectReadsUdp(benchmark::State& state) {
  // These calls have to follow the reads of the snapshot: one added there and not here would show
  // up as overhead of the display.
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  auto r = std::make_unique<hemvik::CStatusSnapshot>();  // only as room for the records
  for (auto _ : state) {
    r->Reset();
    // Scratch room shared by several reads, each overwriting the last; only the time of the calls
    // counts. 258 is the largest length passed below.
    char text[258];
    uint32_t a = 0, b = 0;
    DMIsBrellocAlive(kId);
    DMGetPrintServers(kId, &r->services);
    DMGetNWPSOperatingMode(kId, &a);
    DMGetNWRPOperatingMode(kId, &b);
    DMGetBrellocAlias(kId, text, 100);
    DMGetMACAddress(kId, text);
    DMGetBrellocLocation(kId, text, 258);
    DMGetBrellocContact(kId, text, 258);
    DMGetLIPConfig(kId, &a, &b);
    DMGetIPXFrameTypeConfig(kId, &a);
    DMGetBrellocStatus(kId, &r->status);
    DMGetIPXProtocolConfig(kId, 0, &r->ipx);
    DMGetSPXProtocolConfig(kId, &a, &b);
    DMGetPortConfig(kId, &r->portConfig);
    DMGetNetworkAdapterStatus(kId, 0, &r->ethernet);
    DMGetPrinterStatus(kId, 0, &r->printer0);
    // printer1 is declared with another type than printer0, so its address is cast to what the
    // call expects.
    DMGetPrinterStatus(kId, 1, reinterpret_cast<DMPrinterStatus*>(&r->printer1));
    DMGetPorts(kId, &r->ports);
    DMGetPortStatus(kId, 1, &r->portStatus);
    DMGetTrelsaConfig(kId, &r->trelsa);
    DMGetTcpipStatus(kId, 0, &r->tcpip0);
    DMGetTcpipStatus(kId, 1, &r->tcpip1);
    DMGetTcpipStatus(kId, 2, &r->tcpip2);
    DMGetSnmpTrapsConfig(kId, 0, &r->traps);
    DMGetSnmpCommunityConfig(kId, 0, &r->communities);
    DMGetSMBPSStatus(kId, 0, &r->smb0);
    DMGetSMBPSStatus(kId, 1, &r->smb1);
    DMGetApplePSStatus(kId, 0, &r->apple);
    DMGetApplePSConfig(kId, 0, &r->appleConfig);
    for (uint32_t cap : {hemvik::kCapLpd, hemvik::kCapRemoteBoot, hemvik::kCapNoEcp, hemvik::kCapWins,
                         hemvik::kCapSmbBurst, hemvik::kCapNcpBurst, hemvik::kCapEventlog,
                         hemvik::kCapTasks, hemvik::kCapAccessKeys})
      DMGetBrellocCaps(kId, cap);
    DMGetNCPBurstConfig(kId, &r->ncp);
    DMGetSMBBurstConfig(kId, &r->smbBurst);
    DMGetWINSStatus(kId, 0, &r->wins);
    DMGetAllEnabledTasks(kId, &a);
    DMGetIPXStatus(kId, 0, &r->ipxStatus);
    DMPortSecurityInfo keys{};
    DMGetPortSecurityInfo(kId, &keys);
    // Allocated in every pass, so the allocation is part of the measured time. make_unique zeroes
    // the record, and its size is filled in before the call.
    auto events = std::make_unique<DMEventlogNotifyConfig>();
    events->size = sizeof *events;
    DMGetEventlogNotifyConfig(kId, events.get());
  }
  state.SetItemsProcessed(state.iterations());
}

// Only the rendering is timed: the snapshot and the category list are made once, before the loop.
void BM_RenderEveryCategory(benchmark::State& state) {
  UdpBench bench;
  if (!bench.ok()) return state.SkipWithError("device not found");
  auto s = std::make_unique<hemvik::CStatusSnapshot>();
  if (s->CollectStatus(kId) != 1) return state.SkipWithError("collection failed");
  const auto list = hemvik::BuildCategoryList(*s);
  size_t lines = 0;
  for (auto _ : state) {
    for (unsigned bit : list) {
      auto root = hemvik::RenderCategory(bit, *s);
      lines += root->children.size();
      benchmark::DoNotOptimize(root);
    }
  }
  // One item is one category, while the time per iteration covers the whole list: with 10
  // categories, 1000 iterations count as 10000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
  state.counters["categories"] = static_cast<double>(list.size());
}

}  // namespace

// Each benchmark builds its own UdpBench as a local, so one link and simulator are gone before the
// next benchmark sets up its own.
BENCHMARK(BM_SnapshotUdp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectReadsUdp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderEveryCategory)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
