// Command exchanges per second over the in-process hub and over UDP on
// loopback, beside a plain UDP request/reply loop of the same sizes (the
// limit), and the cost of discovering 1,000 print servers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "brelloc_sim.h"
#include "platform/clock.h"
#include "../support/loopback_ports.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

std::optional<sim::Reply> echo(sim::Device&, const sim::Request& r) { return sim::Reply{0, r.data}; }

// NetBIOS only, through the first discovery's flags.
constexpr int kNetbiosOnly = QBC_DISCOVER_NBF | QBC_DISCOVER_NBT;

class UdpExchangeNet;
void drop_udp_net();

void run_exchanges(benchmark::State& state, const char* name) {
  std::vector<uint8_t> request(static_cast<size_t>(state.range(0)), 0x5A), reply(4096);
  for (auto _ : state) {
    uint16_t len = static_cast<uint16_t>(reply.size());
    if (QBCSendCommandEx(name, 5, 21, request.data(), static_cast<uint16_t>(request.size()), reply.data(), &len, 5,
                         1, 0, 0) != 0 ||
        len != request.size()) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ExchangeMemoryLink(benchmark::State& state) {
  drop_udp_net();
  net::MemoryLink hub;
  auto lan = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFFFF00);
  hub.add_local_interface(lan);
  net::ScopedLink scoped(hub);
  SarvidResetForTests();
  {
    sim::Simulator s(hub);
    s.add_segment(lan);
    s.add_handler(5, 21, echo);
    auto c = sim::default_device(sim::Family::Dunmar, "PR000001", 8);
    c.addresses = {0x0A000002};
    s.add(c);
    QBCDiscoverBrellocs(kNetbiosOnly, 0);
    run_exchanges(state, "PR000001");
    SarvidResetForTests();
  }
}

// Context switches of the whole process so far (every thread: ours, the
// simulated print server's, the echo thread's).
long context_switches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

// Processor time of the whole process so far.
std::chrono::microseconds process_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto us = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return us(u.ru_utime) + us(u.ru_stime);
}

// One simulated Dunmar on 127.0.0.2 over the UDP carriage, discovered once
// per process: a discovery takes its full window on the real clock, which
// would otherwise be paid again on every run the library makes to size the
// loop and on every repetition.
class UdpExchangeNet {
 public:
  UdpExchangeNet() {
    bench_support::use_loopback_ports();
    scoped_ = std::make_unique<net::ScopedLink>(udp_);
    SarvidResetForTests();
    sim_ = std::make_unique<sim::Simulator>(udp_);
    sim_->set_logging(false);  // the peer's test log is not what is measured
    sim_->add_handler(5, 21, echo);
    auto c = sim::default_device(sim::Family::Dunmar, "PR000001", 8);
    c.addresses = {0x7F000002};
    sim_->add(c);
    found_ = QBCDiscoverBrellocs(kNetbiosOnly, 0) == 1;
  }
  ~UdpExchangeNet() {
    SarvidResetForTests();
    sim_.reset();
  }
  bool found() const { return found_; }

 private:
  net::UdpLink udp_;
  std::unique_ptr<net::ScopedLink> scoped_;
  std::unique_ptr<sim::Simulator> sim_;
  bool found_ = false;
};

std::unique_ptr<UdpExchangeNet> g_udp;

UdpExchangeNet& udp_net() {
  if (!g_udp) g_udp = std::make_unique<UdpExchangeNet>();
  return *g_udp;
}
// The benchmarks over the hub install a link of their own.
void drop_udp_net() { g_udp.reset(); }

void BM_ExchangeUdp(benchmark::State& state) {
  if (!udp_net().found()) return state.SkipWithError("device not found");
  const long switches = context_switches();
  run_exchanges(state, "PR000001");
  state.counters["switches"] = benchmark::Counter(static_cast<double>(context_switches() - switches),
                                                  benchmark::Counter::kAvgIterations);
}

// The limit: a blocking UDP request/reply loop on loopback with an echo
// thread, the same payload plus the same 14-byte header. Blocking receives
// give up after a second: a lost datagram fails the run instead of hanging it.
class PlainEcho {
 public:
  PlainEcho() {
    if (!server_.open(0x7F000003, 0, false, false) || !client_.open(0x7F000001, 0, false, false)) return;
    timeval tv{1, 0};
    for (int fd : {server_.fd(), client_.fd()}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    port_ = server_.local_port();
    thread_ = std::thread([this] {
      std::vector<uint8_t> buf(65536);
      sockaddr_in from{};
      while (!stop_) {
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(server_.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        sendto(server_.fd(), buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    });
  }
  ~PlainEcho() {
    if (!thread_.joinable()) return;
    stop_ = true;
    const uint8_t wake = 0;
    client_.send_to(0x7F000003, port_, {&wake, 1});  // or its time-out ends the wait
    thread_.join();
  }
  bool ok() const { return thread_.joinable(); }
  // One request and its echo; false when the echo did not come.
  bool round_trip(std::span<const uint8_t> request, std::vector<uint8_t>& reply) {
    client_.send_to(0x7F000003, port_, request);
    return recv(client_.fd(), reply.data(), reply.size(), 0) > 0;
  }

 private:
  net::UdpSocket server_, client_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_PlainUdpLoop(benchmark::State& state) {
  PlainEcho echo;
  if (!echo.ok()) return state.SkipWithError("no sockets");
  std::vector<uint8_t> request(static_cast<size_t>(state.range(0)) + 14, 0x5A), reply(65536);
  const long switches = context_switches();
  for (auto _ : state) {
    if (!echo.round_trip(request, reply)) {
      state.SkipWithError("no echo");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["switches"] = benchmark::Counter(static_cast<double>(context_switches() - switches),
                                                  benchmark::Counter::kAvgIterations);
}

// Both sides in one loop: batches of exchanges and of plain round trips of
// the same sizes take turns, so that a change in the machine's load moves
// both alike. `ratio` is the exchange's rate over the plain loop's (1 is the
// limit); `exchange_us` and `plain_us` are the mean round trips, `..._cpu_us`
// the processor time of the whole process per round trip.
void BM_ExchangeOverPlainUdp(benchmark::State& state) {
  if (!udp_net().found()) return state.SkipWithError("device not found");
  PlainEcho echo;
  if (!echo.ok()) return state.SkipWithError("no sockets");
  constexpr int kBatch = 50;
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> request(size, 0x5A), plain(size + 14, 0x5A), reply(4096), echoed(65536);
  using clock = std::chrono::steady_clock;
  clock::duration exchange_time{}, plain_time{};
  std::chrono::microseconds exchange_cpu{}, plain_cpu{};
  for (auto _ : state) {
    const auto c0 = process_cpu();
    const auto t0 = clock::now();
    for (int i = 0; i < kBatch; ++i) {
      uint16_t len = static_cast<uint16_t>(reply.size());
      if (QBCSendCommandEx("PR000001", 5, 21, request.data(), static_cast<uint16_t>(size), reply.data(), &len, 5,
                           1, 0, 0) != 0 ||
          len != size)
        return state.SkipWithError("exchange failed");
    }
    const auto t1 = clock::now();
    const auto c1 = process_cpu();
    for (int i = 0; i < kBatch; ++i)
      if (!echo.round_trip(plain, echoed)) return state.SkipWithError("no echo");
    plain_time += clock::now() - t1;
    plain_cpu += process_cpu() - c1;
    exchange_time += t1 - t0;
    exchange_cpu += c1 - c0;
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ratio"] = std::chrono::duration<double>(plain_time) / std::chrono::duration<double>(exchange_time);
  state.counters["exchange_us"] = std::chrono::duration<double, std::micro>(exchange_time).count() / n;
  state.counters["plain_us"] = std::chrono::duration<double, std::micro>(plain_time).count() / n;
  // Processor time of every thread per round trip: the work each side adds.
  state.counters["exchange_cpu_us"] = static_cast<double>(exchange_cpu.count()) / n;
  state.counters["plain_cpu_us"] = static_cast<double>(plain_cpu.count()) / n;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

// Discovery of a number of print servers on the hub; the collection window
// passes on the fake clock, so what is measured is the handling of the
// answers. Time per server should not grow with their number.
void BM_Discover(benchmark::State& state) {
  drop_udp_net();
  const int count = static_cast<int>(state.range(0));
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  auto lan = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFF0000);
  hub.add_local_interface(lan);
  net::ScopedLink scoped(hub);
  sim::Simulator s(hub);
  s.set_logging(false);
  s.add_segment(lan);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PR%06d", i);
    auto c = sim::default_device(i % 2 ? sim::Family::Peskel : sim::Family::Dunmar, name, i % 2 ? 17 : 8);
    c.addresses = {0x0A000100u + static_cast<uint32_t>(i)};
    s.add(c);
  }
  size_t heap = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SarvidResetForTests();
    const size_t before = heap_in_use();
    state.ResumeTiming();
    if (QBCDiscoverBrellocs(kNetbiosOnly, 0) != count) state.SkipWithError("not all found");
    state.PauseTiming();
    heap = heap_in_use() - before;
    state.ResumeTiming();
  }
  state.counters["heap_bytes"] = static_cast<double>(heap);
  state.counters["bytes_per_device"] = static_cast<double>(heap) / count;
  // Seconds per server (printed with an SI prefix: 20u is 20 microseconds).
  state.counters["per_server"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SarvidResetForTests();
}

}  // namespace

BENCHMARK(BM_ExchangeMemoryLink)->Arg(16)->Arg(512);
BENCHMARK(BM_ExchangeUdp)->Arg(16)->Arg(512)->UseRealTime();
BENCHMARK(BM_PlainUdpLoop)->Arg(16)->Arg(512)->UseRealTime();
BENCHMARK(BM_ExchangeOverPlainUdp)->Arg(16)->Arg(512)->UseRealTime();
BENCHMARK(BM_Discover)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  drop_udp_net();  // its threads end before the libraries' own state goes
  benchmark::Shutdown();
  return 0;
}
