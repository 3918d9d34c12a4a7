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

#include <chrono>
#include <filesystem>
#include <string>

#include "udp_update_fixture.h"
#include "update_file_builder.h"

namespace fs = std::filesystem;
using kestrad::test_files::UdpUpdateNet;

namespace {

constexpr size_t kImageBytes = 1 << 20;
constexpr size_t kMaxBlock = 400;  // the largest block any procedure sends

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

// What the print server's loader received of an image: the sections of a
// first-generation update (those that apply to its model), the file of the
// others.
size_t received_bytes(const brelloc_sim::firmware::ReceivedImage& image) {
  size_t n = image.file.size();
  for (const auto& section : image.sections) n += section.second.size();
  return n;
}

// What each procedure sends per block beyond the block's data: the first
// generation sends the data alone, the Miravo a block number, the Dunmar
// families the transfer operation's header.
struct Procedure {
  brelloc_sim::Family family;
  const char* name;     // the print server updated
  const char* partner;  // one of the same family, only exchanged with
  uint8_t model;
  uint16_t command;
  std::vector<uint8_t> block_header;
};

using Clock = std::chrono::steady_clock;

// The exchanges paired with an update's blocks: one after each block the
// update reports, so that both sides meet the same load from one block to
// the next (on a shared machine a round trip moves by a factor of four
// within a second).
struct Pairing {
  const Procedure* proc = nullptr;
  std::vector<uint8_t> block;
  uint32_t last_done = 0;
  size_t exchanges = 0;
  Clock::duration time{};  // inside the exchanges only
  bool failed = false;
};

// The update's progress report: every advance of the transfer is one block
// sent, answered by one exchange of a block request with the partner.
uint32_t exchange_beside_block(void* context, uint32_t, DMUpdateProgress* progress) {
  auto& pair = *static_cast<Pairing*>(context);
  if (progress->stage != DM_UPDATE_STAGE_TRANSFERRING || progress->doneBytes == pair.last_done) return 0;
  pair.last_done = progress->doneBytes;
  uint8_t reply[16];
  uint16_t len = sizeof reply;
  const auto t0 = Clock::now();
  const bool ok = QBCSendCommandEx(pair.proc->partner, pair.proc->command, 34, pair.block.data(),
                                   static_cast<uint16_t>(pair.block.size()), reply, &len, 5, 1, 0, 0) == 0;
  pair.time += Clock::now() - t0;
  ++pair.exchanges;
  if (!ok) pair.failed = true;
  return 0;
}

// Updates with, in the same run, exchanges of the update's block request
// with a print server of the same family, one after each block the update
// sent (see Pairing). `ratio` is the image bytes per second the print
// server's loader took over the block bytes per second of the exchanges (1
// is the limit): the update's time is its whole run less the time spent
// inside the paired exchanges; its fixed waits pass on the fake clock, what
// it adds is its own commands and work, the progress reports included.
void run_update(benchmark::State& state, const Procedure& proc) {
  UdpUpdateNet net;
  net.add(proc.family, proc.name, proc.model);
  net.add(proc.family, proc.partner, proc.model);
  if (net.discover() != 2) return state.SkipWithError("print servers not found");
  const auto image = image_for(proc.family);
  const fs::path file = fs::temp_directory_path() / ("firmware-bench-" + std::to_string(getpid()));
  kestrad::test_files::write_file(file, image);
  auto& loader = net.loader(proc.name);
  Pairing pair;
  pair.proc = &proc;
  pair.block = proc.block_header;
  pair.block.resize(pair.block.size() + kMaxBlock, 0x5A);
  size_t carried = 0, blocks = 0;  // what the print server's loader took, all updates
  Clock::duration update_time{};
  for (auto _ : state) {
    // Each update must program the image itself, not find it done by the last.
    loader.forget_image();
    pair.last_done = 0;
    const Clock::duration paired = pair.time;
    const auto t0 = Clock::now();
    DMUpdateProgress p{};
    p.size = 24;
    const bool updated = DMUpdateBrelloc(proc.name, file.c_str(), exchange_beside_block, &pair, 1050, &p) == 0;
    update_time += Clock::now() - t0 - (pair.time - paired);
    if (!updated || !loader.image().programmed) {
      state.SkipWithError("update failed");
      break;
    }
    if (pair.failed) {
      state.SkipWithError("exchange failed");
      break;
    }
    carried += received_bytes(loader.image());
    blocks += loader.image().blocks;
  }
  fs::remove(file);
  const double updates = static_cast<double>(state.iterations());
  const double update_s = std::chrono::duration<double>(update_time).count();
  const double exchange_s = std::chrono::duration<double>(pair.time).count();
  state.counters["update_ms"] = 1000 * update_s / updates;
  state.counters["exchanges_ms"] = 1000 * exchange_s / updates;
  // Exchanges per block sent: 1, or a little more where a report also
  // moved the count without a block (the Dunmar's last report counts in
  // the header): the rates compare per byte.
  state.counters["exchanges_per_block"] = static_cast<double>(pair.exchanges) / static_cast<double>(blocks);
  state.counters["ratio"] = (static_cast<double>(carried) / update_s) /
                            (static_cast<double>(pair.exchanges * kMaxBlock) / exchange_s);
}

void BM_UpdateFirstGenerationUdp(benchmark::State& state) {
  run_update(state, {brelloc_sim::Family::FirstGeneration, "QB000001", "QB000011", 1, 62, {}});
}
void BM_UpdateMiravoUdp(benchmark::State& state) {
  run_update(state, {brelloc_sim::Family::Miravo, "PR000002", "PR000012", 3, 62, {0, 0, 0, 0}});
}
void BM_UpdateDunmarUdp(benchmark::State& state) {
  // Transfer operation 2 (data), the block's length, 4 zero bytes.
  run_update(state, {brelloc_sim::Family::Dunmar, "PR000003", "PR000013", 8, 119,
                     {2, 0, static_cast<uint8_t>(kMaxBlock), static_cast<uint8_t>(kMaxBlock >> 8), 0, 0, 0, 0}});
}

// The limit: the transport's exchange of one 400-byte block with a short
// reply, in the plain exchange (first generation, Miravo) and the extended
// one (Dunmar families). Outside an update the loader answers at once.
void run_exchange(benchmark::State& state, brelloc_sim::Family family, const char* name,
                  uint8_t model, uint16_t command) {
  UdpUpdateNet net;
  net.add(family, name, model);
  if (net.discover() != 1) return state.SkipWithError("device not found");
  std::vector<uint8_t> block(kMaxBlock, 0x5A);
  uint8_t reply[16];
  for (auto _ : state) {
    uint16_t len = sizeof reply;
    if (QBCSendCommandEx(name, command, 34, block.data(), kMaxBlock, reply, &len, 5, 1, 0, 0) != 0) {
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
