// Firmware update throughput: a 1 MB image through the whole stack (DM API,
// transport, UDP on loopback, simulated print server with its loader) for
// each of the three procedures, beside the transport's own exchange of a
// 400-byte block (the limit: every procedure sends its image in blocks of at
// most 400 bytes, one exchange each).
//
// The procedures' fixed waits (30 s after a restart, the Colvy's pauses) pass
// on the fake clock; what is measured is the exchanges.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../devmgmt/src/registry.h"
#include "brelloc_sim.h"
#include "firmware_module.h"
#include "kestrad.h"
#include "management.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"
#include "update_file_builder.h"

namespace net = platform::net;
namespace fs = std::filesystem;

namespace {

constexpr size_t kImageBytes = 1 << 20;
// Real time a wait gives a UDP reply before the fake clock moves on; a wait
// for a print server that is restarting costs this much real time.
constexpr uint64_t kGraceMs = 100;

// One simulated print server of a family on 127.0.0.2 over the UDP carriage,
// discovered, with its update file.
class UpdateBench {
 public:
  UpdateBench(brelloc_sim::Family family, const std::string& name, uint8_t model) {
    clock_->set_grace_ms(kGraceMs);
    net::UdpSocket probe;
    const uint16_t port = probe.open(0x7F000001, 0, false, false) ? probe.local_port() : 0;
    probe.close();
    setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
    setenv("BRELLOC_NBT_PORT", std::to_string(port).c_str(), 1);
    setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
    scoped_ = std::make_unique<net::ScopedLink>(udp_);
    SarvidResetForTests();
    kestrad::manager().registry().clear();
    sim_ = std::make_unique<brelloc_sim::Simulator>(udp_);
    auto c = brelloc_sim::default_device(family, name, model);
    c.addresses = {0x7F000002};
    c.extra["reset_silence_ms"] = 2000u;
    if (family == brelloc_sim::Family::FirstGeneration) {
      nlohmann::json records = nlohmann::json::array();
      for (const char* type : {"0x8000", "0x8010", "0x8021", "0x8022", "0xC000", "0x8023"}) {
        records.push_back({{"type", type}, {"hex", std::string(68, '0')}});
      }
      c.extra["records"] = records;
    }
    device_ = &sim_->add(c);
    name_ = name;
    DMDiscoverBrellocs(QBC_DISCOVER_NBF | QBC_DISCOVER_NBT, 0);
    ok_ = DMIsBrellocAlive(name.c_str()) == 0;

    file_ = fs::temp_directory_path() / ("firmware-bench-" + std::to_string(::getpid()));
    std::vector<uint8_t> image;
    switch (family) {
      case brelloc_sim::Family::FirstGeneration: {
        kestrad::test_files::FirstGenerationFile f;
        const uint32_t section = (kImageBytes - 2506) / 4;
        for (uint16_t i = 0; i < 4; ++i) {
          f.sections.push_back({static_cast<uint16_t>(0xC001 + i), 3, 2, 1, section});
        }
        image = f.build();
        break;
      }
      case brelloc_sim::Family::Miravo:
        image = kestrad::test_files::simple_file(0xDEAD, kImageBytes);
        break;
      default:
        image = kestrad::test_files::simple_file(0x2BAD, kImageBytes);
        break;
    }
    kestrad::test_files::write_file(file_, image);
    bytes_ = image.size();
  }
  ~UpdateBench() {
    kestrad::manager().registry().clear();
    SarvidResetForTests();
    sim_.reset();
    fs::remove(file_);
  }
  bool ok() const { return ok_; }
  size_t bytes() const { return bytes_; }
  // One whole update; false when it did not succeed or the image differs.
  bool update() {
    DMUpdateProgress p{};
    p.size = 24;
    if (DMUpdateBrelloc(name_.c_str(), file_.c_str(), nullptr, nullptr, 1050, &p) != 0) {
      return false;
    }
    return brelloc_sim::firmware::loader_of(*device_).image().programmed;
  }
  const std::string& name() const { return name_; }

 private:
  platform::ScopedFakeClock clock_;
  net::UdpLink udp_;
  std::unique_ptr<net::ScopedLink> scoped_;
  std::unique_ptr<brelloc_sim::Simulator> sim_;
  brelloc_sim::Device* device_ = nullptr;
  std::string name_;
  fs::path file_;
  size_t bytes_ = 0;
  bool ok_ = false;
};

void run_update(benchmark::State& state, brelloc_sim::Family family, const char* name,
                uint8_t model) {
  UpdateBench bench(family, name, model);
  if (!bench.ok()) return state.SkipWithError("device not found");
  for (auto _ : state) {
    if (!bench.update()) return state.SkipWithError("update failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench.bytes()));
}

void BM_UpdateFirstGenerationUdp(benchmark::State& state) {
  run_update(state, brelloc_sim::Family::FirstGeneration, "QB000001", 1);
}
void BM_UpdateMiravoUdp(benchmark::State& state) {
  run_update(state, brelloc_sim::Family::Miravo, "PR000002", 3);
}
void BM_UpdateDunmarUdp(benchmark::State& state) {
  run_update(state, brelloc_sim::Family::Dunmar, "PR000003", 8);
}

// The limit: the transport's exchange of one 400-byte block with a short
// reply, in the plain exchange (first generation, Miravo) and the extended
// one (Dunmar families). Outside an update the loader answers at once.
void run_exchange(benchmark::State& state, brelloc_sim::Family family, const char* name,
                  uint8_t model, uint16_t command) {
  UpdateBench bench(family, name, model);
  if (!bench.ok()) return state.SkipWithError("device not found");
  std::vector<uint8_t> block(400, 0x5A);
  uint8_t reply[16];
  for (auto _ : state) {
    uint16_t len = sizeof reply;
    if (QBCSendCommandEx(name, command, 34, block.data(), 400, reply, &len, 5, 1, 0, 0) != 0) {
      return state.SkipWithError("exchange failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}

void BM_Exchange400PlainUdp(benchmark::State& state) {
  run_exchange(state, brelloc_sim::Family::Miravo, "PR000004", 3, 62);
}
void BM_Exchange400ExtendedUdp(benchmark::State& state) {
  run_exchange(state, brelloc_sim::Family::Dunmar, "PR000005", 8, 119);
}

}  // namespace

// Rates over real time: the exchanges wait on the network, not the processor.
BENCHMARK(BM_Exchange400PlainUdp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Exchange400ExtendedUdp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UpdateFirstGenerationUdp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UpdateMiravoUdp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UpdateDunmarUdp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
