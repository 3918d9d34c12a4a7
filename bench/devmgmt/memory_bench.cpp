// Memory a registered print server costs the whole process: its entry in the
// device registry and the transport's session, with its status table and a
// record read and kept, at 1,000, 10,000 and 60,000 print servers (the
// transport hands the device library its list with a 16-bit count, so no
// more than 65,535 can be registered through discovery).
//
// Each count is measured in a fresh child process, from the resident set
// (every heap and mapping, not one allocator's view): once the simulated
// print servers stand ready, and again after they are discovered,
// registered and read. The difference, per print server, is the figure.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "brelloc_sim.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs in the child: bytes per registered print server, or a negative value
// when not every print server was registered and read.
double measure(int count) {
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  // The answers to one discovery all arrive at once on the hub, and a
  // transport's discovery queue holds 8,192: a segment (and a transport on
  // it) per 4,096 print servers.
  constexpr int kPerSegment = 4096;
  sim::Simulator s(hub);
  s.set_logging(false);
  for (int k = 0; k * kPerSegment < count; ++k) {
    auto lan = net::MemoryLink::make_interface("lan" + std::to_string(k), 0x0A000001u + (k << 16), 0xFFFF0000);
    hub.add_local_interface(lan);
    s.add_segment(lan);
  }
  net::ScopedLink scoped(hub);
  SarvidResetForTests();
  char name[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "PR%06d", i);
    auto c = sim::default_device(sim::Family::Dunmar, name, 8);
    c.addresses = {0x0A000100u + (static_cast<uint32_t>(i / kPerSegment) << 16) + static_cast<uint32_t>(i % kPerSegment)};
    c.extra["records"] = nlohmann::json::array({{{"type", "0x0084"}, {"text", "Hall 2"}}});
    s.add(c);
  }
  const size_t before = resident_bytes();
  DMDiscoverBrellocs(QBC_DISCOVER_NBF | QBC_DISCOVER_NBT, 0);
  if (DMGetNumBrellocs() != count) return -1;
  char text[255];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "PR%06d", i);
    DMBrellocStatus st{};
    st.size = sizeof st;
    if (DMGetBrellocStatus(name, &st) != 0 || DMGetBrellocLocation(name, text, sizeof text) != 0) return -2;
  }
  const size_t after = resident_bytes();
  return static_cast<double>(after - before) / count;
}

void BM_MemoryPerRegisteredDevice(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  double per_device = 0;
  for (auto _ : state) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return state.SkipWithError("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      const double result = measure(count);
      (void)!::write(pipe_fds[1], &result, sizeof result);
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    double result = -3;
    if (child < 0 || ::read(pipe_fds[0], &result, sizeof result) != sizeof result) result = -3;
    ::close(pipe_fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (result < 0) return state.SkipWithError("not every print server was registered and read");
    per_device = result;
  }
  state.counters["bytes_per_device"] = per_device;
}

}  // namespace

BENCHMARK(BM_MemoryPerRegisteredDevice)->Arg(1000)->Arg(10000)->Arg(60000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
