// Command exchanges per second over the in-process hub and over UDP on
// loopback, beside a plain UDP request/reply loop of the same sizes (the
// limit), and the cost of discovering 1,000 print servers.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "brelloc_sim.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

std::optional<sim::Reply> echo(sim::Device&, const sim::Request& r) { return sim::Reply{0, r.data}; }

// NetBIOS only, through the first discovery's flags.
constexpr int kNetbiosOnly = QBC_DISCOVER_NBF | QBC_DISCOVER_NBT;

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

uint16_t free_port() {
  net::UdpSocket s;
  return s.open(0x7F000001, 0, false, false) ? s.local_port() : 0;
}

void udp_environment() {
  setenv("BRELLOC_BROADCAST", "127.255.255.255", 1);
  setenv("BRELLOC_NBT_PORT", std::to_string(free_port()).c_str(), 1);
  setenv("BRELLOC_NBT_LOCAL_PORT", "0", 1);
}

void BM_ExchangeUdp(benchmark::State& state) {
  udp_environment();
  net::UdpLink udp;
  net::ScopedLink scoped(udp);
  SarvidResetForTests();
  {
    sim::Simulator s(udp);
    s.set_logging(false);  // the peer's test log is not what is measured
    s.add_handler(5, 21, echo);
    auto c = sim::default_device(sim::Family::Dunmar, "PR000001", 8);
    c.addresses = {0x7F000002};
    s.add(c);
    if (QBCDiscoverBrellocs(kNetbiosOnly, 0) != 1) state.SkipWithError("device not found");
    run_exchanges(state, "PR000001");
    SarvidResetForTests();
  }
}

// Blocking receives give up after a second: a lost datagram fails the run
// instead of hanging it.
void set_receive_timeout(int fd) {
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// The limit: a blocking UDP request/reply loop on loopback with an echo
// thread, the same payload plus the same 14-byte header.
void BM_PlainUdpLoop(benchmark::State& state) {
  net::UdpSocket server, client;
  if (!server.open(0x7F000003, 0, false, false) || !client.open(0x7F000001, 0, false, false))
    return state.SkipWithError("no sockets");
  set_receive_timeout(server.fd());
  set_receive_timeout(client.fd());
  const uint16_t port = server.local_port();
  std::atomic<bool> stop{false};
  std::thread echo_thread([&] {
    std::vector<uint8_t> buf(65536);
    sockaddr_in from{};
    while (!stop) {
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(server.fd(), buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      sendto(server.fd(), buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  });
  std::vector<uint8_t> request(static_cast<size_t>(state.range(0)) + 14, 0x5A), reply(65536);
  for (auto _ : state) {
    client.send_to(0x7F000003, port, request);
    if (recv(client.fd(), reply.data(), reply.size(), 0) <= 0) {
      state.SkipWithError("no echo");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  stop = true;
  client.send_to(0x7F000003, port, request);  // wake the echo thread (or its time-out does)
  echo_thread.join();
}

size_t heap_in_use() { return mallinfo2().uordblks; }

// Discovery of a number of print servers on the hub; the collection window
// passes on the fake clock, so what is measured is the handling of the
// answers. Time per server should not grow with their number.
void BM_Discover(benchmark::State& state) {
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
BENCHMARK(BM_Discover)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
