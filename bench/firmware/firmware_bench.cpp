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

#include <filesystem>
#include <string>

#include "udp_update_fixture.h"
#include "update_file_builder.h"

namespace fs = std::filesystem;
using kestrad::test_files::UdpUpdateNet;

namespace {

constexpr size_t kImageBytes = 1 << 20;

std::vector<uint8_t> image_for(brelloc_sim::Family family) {
  switch (family) {
    case brelloc_sim::Family::FirstGeneration: {
      kestrad::test_files::FirstGenerationFile f;
      const uint32_t section = (kImageBytes - 2506) / 4;
      for (uint16_t i = 0; i < 4; ++i) {
        f.sections.push_back({static_cast<uint16_t>(0xC001 + i), 3, 2, 1, section});
      }
      return f.build();
    }
    case brelloc_sim::Family::Miravo:
      return kestrad::test_files::simple_file(0xDEAD, kImageBytes);
    default:
      return kestrad::test_files::simple_file(0x2BAD, kImageBytes);
  }
}

void run_update(benchmark::State& state, brelloc_sim::Family family, const char* name,
                uint8_t model) {
  UdpUpdateNet net;
  net.add(family, name, model);
  if (net.discover() != 1) return state.SkipWithError("device not found");
  const auto image = image_for(family);
  const fs::path file = fs::temp_directory_path() / ("firmware-bench-" + std::to_string(getpid()));
  kestrad::test_files::write_file(file, image);
  auto& loader = net.loader(name);
  for (auto _ : state) {
    // Each update must program the image itself, not find it done by the last.
    state.PauseTiming();
    loader.forget_image();
    state.ResumeTiming();
    DMUpdateProgress p{};
    p.size = 24;
    if (DMUpdateBrelloc(name, file.c_str(), nullptr, nullptr, 1050, &p) != 0 || !loader.image().programmed) {
      state.SkipWithError("update failed");
      break;
    }
  }
  fs::remove(file);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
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
  UdpUpdateNet net;
  net.add(family, name, model);
  if (net.discover() != 1) return state.SkipWithError("device not found");
  std::vector<uint8_t> block(400, 0x5A);
  uint8_t reply[16];
  for (auto _ : state) {
    uint16_t len = sizeof reply;
    if (QBCSendCommandEx(name, command, 34, block.data(), 400, reply, &len, 5, 1, 0, 0) != 0) {
      state.SkipWithError("exchange failed");
      break;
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
