// An SNMP sweep of 127.0.0.0/16 on loopback against one snmpd (on
// 127.0.0.1), on the real clock: how long the whole search takes, the
// requests sent per second, and the same figures the pacing of the search
// prescribes (a millisecond after each request, four seconds of collection
// after each batch of a thousand). BRELLOC_BENCH_SWEEP_BITS sets the prefix
// length of the swept network (default 16; 22 gives a quick run).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "manager.h"
#include "netware_client.h"
#include "platform/net.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "snmp_agent.h"
#include "snmp_discovery.h"
#include "snmpd_peer.h"
#include "transport.h"

namespace {

namespace net = platform::net;
namespace reg = platform::registry;


void SnmpSweepOfLoopback(benchmark::State& state) {
  int bits = 16;
  if (const char* v = std::getenv("BRELLOC_BENCH_SWEEP_BITS")) bits = std::atoi(v);
  if (bits < 16 || bits > 30) bits = 16;
  brelloc_test::SnmpdPeer snmpd(
      "rocommunity public 127.0.0.1\nsysName PRINTSERVER1\n"
      "sysObjectID .1.3.6.1.4.1.32473.2.4.11.2\n");
  if (!snmpd.running()) {
    state.SkipWithError("snmpd did not start");
    return;
  }
  brelloc_test::ScopedSnmpPort port(snmpd.port());
  auto root = std::filesystem::temp_directory_path() / "brelloc-sweep-bench";
  platform::paths::set_root(root);
  reg::use_memory_hives(true);
  const uint32_t first = 0x7F000000, last = first | ((1u << (32 - bits)) - 1);
  uint8_t entry[40] = {};
  for (int i = 0; i < 4; ++i) {
    entry[i] = static_cast<uint8_t>(first >> (24 - 8 * i));
    entry[4 + i] = static_cast<uint8_t>(last >> (24 - 8 * i));
  }
  std::memcpy(entry + 8, "public", 6);
  reg::HKEY key = nullptr;
  reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, sarvid::kSnmpRangesKey, &key);
  reg::RegSetValueEx(key, "Range0", reg::REG_BINARY, entry, sizeof entry);
  reg::RegCloseKey(key);

  net::MemoryLink hub;
  auto lo = net::MemoryLink::make_interface("lo", 0x7F000001, 0xFFFF0000);
  hub.add_local_interface(lo);
  sarvid::CommManager manager(sarvid::Settings{}, sarvid::netware_client(), hub);
  sarvid::NetbiosTransport transport(hub, lo, 0, true);
  const size_t targets =
      sarvid::sweep_targets({{htonl(first), htonl(last), "public"}}).size();
  size_t found = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    sarvid::CSnmpDiscovery search(transport, manager);
    search.run(true, false);
    found = search.found().size();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The agent on 127.0.0.1 is in the swept range: a sweep that missed it
    // measured nothing worth reporting.
    if (found != 1) {
      state.SkipWithError("the agent was not found");
      break;
    }
  }
  const double batches = static_cast<double>((targets + sarvid::kSnmpBatch - 1) / sarvid::kSnmpBatch);
  state.counters["targets"] = static_cast<double>(targets);
  state.counters["found"] = static_cast<double>(found);
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(targets), benchmark::Counter::kIsRate);
  state.counters["paced_seconds"] = targets * 0.001 + batches * 4.0;
  reg::use_memory_hives(false);
  platform::paths::set_root({});
  std::filesystem::remove_all(root);
}
BENCHMARK(SnmpSweepOfLoopback)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
