// The bindery print server's configure and read through the DM API, over a
// simulated print server on the in-process hub and the stand-in NetWare
// client bound in process: a print server with 3 printers and 32 queues on
// 8 file servers. Each benchmark reports the client calls one operation
// makes; they must not grow with the unrelated objects (other print
// servers, their printers, other queues and bindery objects) that each file
// server holds, which the argument sets.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "netware_binding.h"
#include "brelloc_sim.h"
#include "kestrad.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/nwworld.h"
#include "platform/registry.h"
#include "registry.h"
#include "sarvid.h"

namespace net = platform::net;
namespace reg = platform::registry;

namespace {

constexpr int kFileServers = 8;
constexpr int kQueuesPerServer = 4;
constexpr const char* kDevice = "PR000010";

// The world: FS1 to FS8 with four queues of the print server each, and
// `unrelated` of every other kind of object on each.
std::string world(int unrelated) {
  nlohmann::json servers = nlohmann::json::array(), attached = nlohmann::json::array();
  for (int s = 1; s <= kFileServers; ++s) {
    std::string fs = "FS" + std::to_string(s);
    attached.push_back(fs);
    nlohmann::json queues = nlohmann::json::array(), objects = nlohmann::json::array(),
                   print_servers = nlohmann::json::array();
    for (int q = 0; q < kQueuesPerServer; ++q) queues.push_back({{"name", "Q" + std::to_string(q)}});
    for (int u = 0; u < unrelated; ++u) {
      std::string n = std::to_string(u);
      queues.push_back({{"name", "OTHERQ" + n}});
      objects.push_back({{"name", "USER" + n}, {"type", "0x0100"}});
      print_servers.push_back({{"name", "OTHERPS" + n}, {"printers", {{{"name", "OTHERPS" + n}}}}});
    }
    servers.push_back({{"name", fs}, {"queues", queues}, {"objects", objects}, {"print_servers", print_servers}});
  }
  return nlohmann::json{{"attached", attached}, {"file_servers", servers}}.dump();
}

// Ports 1 to 3 get their queues round the file servers; one user of FS1 is
// notified for each port.
DMBinderyPsConfig config() {
  DMBinderyPsConfig c;
  std::memset(&c, 0, sizeof c);
  c.size = sizeof c;
  std::strcpy(c.primaryFileServer, "FS1");
  c.scanInterval = 10;
  c.queueCount = 32;
  for (uint32_t i = 0; i < 32; ++i) {
    DMBpsQueue& q = c.queues[i];
    q.portType = 1 + i % 3;
    std::snprintf(q.fileServer, sizeof q.fileServer, "FS%u", 1 + i % kFileServers);
    std::snprintf(q.queue, sizeof q.queue, "Q%u", i / kFileServers);
  }
  c.notifyCount = 3;
  for (uint32_t p = 0; p < 3; ++p) {
    c.notify[p] = {p + 1, 256, "FS1", "USER0"};
  }
  return c;
}

// One simulated Miravo on the hub, discovered, and the stand-in client
// bound in process.
class NetWareBench {
 public:
  explicit NetWareBench(int unrelated) {
    brelloc_test::bind_netware_client_in_process();
    hub_.add_local_interface(lan_);
    scoped_ = std::make_unique<net::ScopedLink>(hub_);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    sim_ = std::make_unique<brelloc_sim::Simulator>(hub_);
    sim_->add_segment(lan_);
    auto d = brelloc_sim::default_device(brelloc_sim::Family::Miravo, kDevice, 4);
    d.addresses = {0x0A000010};
    brelloc_sim::mgmt::DeviceConfig model;
    model.name = kDevice;
    model.family = brelloc_sim::mgmt::SimFamily::Miravo;
    model.model_code = 4;
    model.interface_code = 2;
    model.firmware = "V04.41a";
    brelloc_sim::mgmt::set_model(sim_->add(d), model);
    ok_ = DMDiscoverBrellocs(0, 0) == 0 && DMIsBrellocAlive(kDevice) == 0 &&
          nwworld::load_fixture_text(world(unrelated));
  }
  ~NetWareBench() {
    kestrad::manager().registry().clear();
    SarvidResetForTests();
    sim_.reset();
    scoped_.reset();
  }
  bool ok() const { return ok_; }

 private:
  platform::ScopedFakeClock clock_;
  net::MemoryLink hub_;
  net::Interface lan_ = net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00);
  std::unique_ptr<net::ScopedLink> scoped_;
  std::unique_ptr<brelloc_sim::Simulator> sim_;
  bool ok_ = false;
};

// Runs op once to count its client calls, then times it; the call log is
// emptied outside the timing.
template <class Op>
void run(benchmark::State& state, Op&& op) {
  nwworld::clear_call_log();
  if (op() != 0) {
    state.SkipWithError("the operation failed");
    return;
  }
  const double calls = static_cast<double>(nwworld::call_log().size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(op());
    state.PauseTiming();
    nwworld::clear_call_log();
    state.ResumeTiming();
  }
  state.counters["client_calls"] = calls;
  state.counters["unrelated_per_server"] = static_cast<double>(state.range(0));
}

void BM_ConfigureBinderyPs(benchmark::State& state) {
  NetWareBench bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("no print server or no world");
  DMBinderyPsConfig c = config();
  // The first configure finds no previous objects; time the steady state,
  // which removes them first.
  DMConfigBinderyPS(kDevice, &c);
  run(state, [&] {
    DMBinderyPsConfig again = c;
    return DMConfigBinderyPS(kDevice, &again);
  });
}
BENCHMARK(BM_ConfigureBinderyPs)->Arg(0)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_ReadBinderyPs(benchmark::State& state) {
  NetWareBench bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("no print server or no world");
  DMBinderyPsConfig c = config();
  if (DMConfigBinderyPS(kDevice, &c) != 0) return state.SkipWithError("the configure failed");
  run(state, [&] {
    DMBinderyPsConfig r;
    std::memset(&r, 0, sizeof r);
    r.size = sizeof r;
    int result = DMGetBinderyPSConfig(kDevice, &r);
    return result == 0 && r.queueCount == 32 && r.notifyCount == 3 ? 0 : 1;
  });
}
BENCHMARK(BM_ReadBinderyPs)->Arg(0)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
