// What a simulated print server does with the datagrams it receives: one
// print server of each family on the in-process hub, and a client that
// sends them requests over NetBIOS (to one of them, or to the group all
// join) and over IPX (to either of a print server's sockets).
//
// The input is a run of datagrams, each a control byte (low three bits: the
// print server, 5 and above the group; bit 3: over IPX; bit 4: the second
// IPX socket), a 16-bit little-endian length and the datagram; the print
// servers keep their state from one datagram to the next, and start afresh
// for every input.
//
// No print server answers one datagram more than once; every answer carries
// its own length, and a reply repeats the request's command, class and
// (extended) sequence.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brelloc_sim.h"
#include "fuzz_check.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace net = platform::net;
namespace sim = brelloc_sim;

namespace {

using Bytes = std::vector<uint8_t>;

struct Server {
  sim::Family family;
  const char* name;
  uint32_t address;
};
constexpr Server kServers[] = {
    {sim::Family::FirstGeneration, "QB000001", 0x0A000002}, {sim::Family::Miravo, "PR000002", 0x0A000003},
    {sim::Family::Dunmar, "PR000003", 0x0A000004},          {sim::Family::Peskel, "PR000004", 0x0A000005},
    {sim::Family::PellantOstrana, "PR000005", 0x0A000006},
};

uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

bool is_query(uint16_t command, bool over_ipx) {
  return command == 121 || command == 129 || command == 131 || (command == 256 && over_ipx);
}

// One answer to `request` from a print server.
void check_answer(const Bytes& request, bool over_ipx, const Bytes& answer) {
  FUZZ_CHECK(answer.size() >= 6);
  const bool extended = le16(request, 0) == 0xFFFF;
  if (le16(answer, 0) == 0x005C) {  // the old-form discovery answer
    FUZZ_CHECK(extended && answer.size() == 64);
    return;
  }
  FUZZ_CHECK(le16(answer, 0) == le16(request, 0));
  FUZZ_CHECK(answer[2] == request[2]);
  if (!extended) {
    FUZZ_CHECK(le16(answer, 4) == answer.size() - 6);
    return;
  }
  FUZZ_CHECK(answer.size() >= 14 && le16(answer, 4) == answer.size() - 14);
  FUZZ_CHECK(le16(answer, 6) == le16(request, 6));
  const uint16_t command = le16(request, 8);
  if (is_query(command, over_ipx))
    FUZZ_CHECK(le16(answer, 8) == (command == 256 ? 257 : command + 1));
  else
    FUZZ_CHECK(le16(answer, 8) == command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ScopedFakeClock clock;
  net::MemoryLink hub;
  const net::Interface lan = net::MemoryLink::make_interface("lan", 0x0A000001, 0xFFFFFF00);
  std::map<std::string, std::vector<Bytes>> got;  // by sender
  auto simulator = std::make_unique<sim::Simulator>(hub);
  simulator->add_segment(lan);
  for (const Server& s : kServers) {
    sim::DeviceConfig c = sim::default_device(s.family, s.name);
    c.addresses = {s.address};
    FUZZ_CHECK(simulator->add(c).attached());
  }
  auto client = hub.open_netbios(lan, net::netbios_name("QBCFUZZ"),
                                 [&](const net::NetbiosName& from, auto&, auto, std::span<const uint8_t> d) {
                                   got[net::netbios_text(from)].emplace_back(d.begin(), d.end());
                                 });
  auto ipx = hub.open_ipx(lan, 0x4000, [&](const net::IpxAddress& from, std::span<const uint8_t> d) {
    got[net::ipv4_text(*net::ipv4_of_node(from.node))].emplace_back(d.begin(), d.end());
  });
  FUZZ_CHECK(client->ok() && ipx->ok());

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
    const Bytes request(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    const unsigned which = control & 7;
    const bool over_ipx = control & 8;
    got.clear();
    if (over_ipx) {
      const uint16_t socket = control & 16 ? 0xE480 : 0x87B8;
      if (which < 5)
        ipx->send({0, net::ipx_node_for(kServers[which].address), socket}, request);
      else
        ipx->send({0, net::kIpxBroadcastNode, socket}, request);
    } else if (which < 5) {
      client->send_unique(net::netbios_name(kServers[which].name), request);
    } else {
      client->send_group(net::netbios_name("BRELLOC"), request);
    }
    for (const auto& [from, answers] : got) {
      FUZZ_CHECK(answers.size() == 1);
      FUZZ_CHECK(request.size() >= 6);
      check_answer(request, over_ipx, answers[0]);
    }
  }
  simulator.reset();
  return 0;
}
