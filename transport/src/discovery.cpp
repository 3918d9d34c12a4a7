// Discovery: the queries, the answers, the bindery search and the run.
#include <algorithm>
#include <cctype>

#include "diagnostics.h"
#include "discovery.h"
#include "manager.h"
#include "netware_client.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace sarvid {

namespace net = platform::net;

// A model not listed here gives 0. Such a device is still filed, but add_device adds further paths
// only for types 3 and up, so it keeps the path of its first answer.
int16_t type_from_model(uint8_t model) {
  switch (model) {
    case 6: return 3;
    case 8: return 5;
    case 9: return 6;
    case 16: return 7;
    case 17: case 18: return 8;
    default: return 0;
  }
}

// The fields add up to 2 + 1 + 1 + 2 + 2 + 2 + 4 = 14 bytes. The command therefore lies at offset
// 8 and byte 3 is zero, which is the layout parse_answer expects of extended answers.
std::vector<uint8_t> discovery_query(uint8_t cls, uint16_t command) {
  platform::ByteWriter w;
  w.u16le(0xFFFF).u8(cls).u8(0).u16le(0).u16le(0).u16le(command).u32le(0);
  return w.take();
}

namespace {

// A device name from an answer: not empty, no longer than a device name
// can be, no control characters. (Over NetBIOS only its first 8 characters
// address the device, so the name may be longer than a NetBIOS name.)
bool plausible_name(const std::string& name) {
  if (name.empty() || name.size() > kMaxDeviceNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x20; });
}

}  // namespace

// The first two bytes choose the form. Offsets count from the start of the datagram, and r.ok() is
// tested after the reads and before their values are used, so a datagram too short for its form is
// refused.
std::optional<Answer> parse_answer(std::span<const uint8_t> datagram, bool ipx) {
  platform::ByteReader r(datagram);
  const uint16_t mark = r.u16le();
  r.u8();
  const uint8_t byte3 = r.u8();
  if (!r.ok() || byte3 != 0) return std::nullopt;
  Answer a;
  if (mark == 0x005C) {
    if (ipx) return std::nullopt;
    // The old form has an 8-byte name at offset 10, so it needs at least 18 bytes. It carries no
    // model that is read here; the type comes from the name's first two letters.
    r.seek(10);
    a.name = r.fixed_string(8);
    if (!r.ok()) return std::nullopt;
    a.extended = false;
    if (platform::text::starts_with_nocase(a.name, "QB"))
      a.type = 1;
    else if (platform::text::starts_with_nocase(a.name, "PR"))
      a.type = 2;
    else
      a.type = 0;
  } else if (mark == 0xFFFF) {
    r.seek(8);
    const uint16_t command = r.u16le();
    if (!r.ok()) return std::nullopt;
    a.extended = true;
    if (command == 122 || command == 130 || command == 132) {
      // The model is the byte at offset 36 and the name starts at offset 60. A model of 17, for
      // example, gives type 8.
      r.seek(36);
      const uint8_t model = r.u8();
      r.seek(60);
      // The name must end inside what was received.
      a.name = r.cstring();
      if (!r.ok()) return std::nullopt;
      a.type = type_from_model(model);
    } else if (command == 257 && ipx) {
      r.seek(14);
      a.name = r.fixed_string(8);
      if (!r.ok()) return std::nullopt;
      a.type = 2;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // All forms pass through this check, so no answer with an empty, overlong or unprintable name
  // reaches the sink.
  if (!plausible_name(a.name)) return std::nullopt;
  return a;
}

namespace {

// A session is made for every answer, even a repeated one. When the name is already known,
// add_device drops the new session and at most adds the path to the old one.
void file_answer(DeviceSink& sink, const Answer& a, const BrellocAddress& address, Transport* t) {
  Path path{address, t};
  sink.add_device(a.name, sink.make_session(a.extended, a.name, a.type, path), a.type, path);
}

}  // namespace

bool NetbiosTransport::broadcast_discover(const Settings&) {
  if (winsock_ && !registered()) return false;
  // Taken before the first query goes out, so that even an immediate answer counts as this run's
  // when poll_discovery compares arrival times.
  discovery_started_ms_ = platform::now_ms();
  const auto group = net::netbios_name("BRELLOC");
  for (uint16_t command : {121, 129, 131}) {
    if (registered()) endpoint_->send_group(group, discovery_query(47, command));
  }
  return true;
}

// The result says whether a datagram was taken from the queue, not whether it named a device.
// Rejected datagrams also return true, so that discover goes on to the next one without waiting.
bool NetbiosTransport::poll_discovery(DeviceSink& sink) {
  ReceivedDatagram d;
  if (!dequeue(&d)) return false;
  if (d.data.size() > 512) return true;  // larger than an answer can be
  auto a = parse_answer(d.data, false);
  if (!a) return true;
  // The path follows the name inside the answer, not the datagram's source; the two must agree
  // before the route is confirmed below.
  const BrellocAddress device = netbios_device_address(a->name);
  file_answer(sink, *a, device, this);
  // An answer to this run's queries, sent in the device's own name, tells
  // where the device lives now; an older one tells nothing.
  if (d.source == device && d.arrived_ms >= discovery_started_ms_) confirm_route(device, d.sender);
  return true;
}

bool IpxTransport::broadcast_discover(const Settings& s) {
  // With enable_mtx set, each adapter also has a transport on 0xE480. It sends no queries; only
  // the one on 0x87B8 does.
  if (socket_ != 0x87B8 || !s.broadcast_disc_ipx) return false;
  const BrellocAddress everyone = address_of(net::IpxAddress{0, net::kIpxBroadcastNode, 0x87B8});
  send(discovery_query(25, 256), everyone);
  for (uint16_t command : {121, 129, 131}) send(discovery_query(25, command), everyone);
  return true;
}

bool IpxTransport::poll_discovery(DeviceSink& sink) {
  ReceivedDatagram d;
  if (!dequeue(&d)) return false;
  if (d.data.size() > 2048) return true;
  auto a = parse_answer(d.data, true);
  if (!a) return true;
  BrellocAddress address = d.source;
  // An IPX address is 12 bytes long (network 4, node 6, socket 2). What follows in the source is
  // zeroed and does not enter the path.
  std::fill(address.begin() + 12, address.end(), 0);
  file_answer(sink, *a, address, this);
  return true;
}

// For type 0x8008 the object's name is the device's name. Otherwise it is cut up: "ABCDEF12345611"
// gives the name "PR123456" and model 0x11, which is 17 and so type 8.
std::optional<BinderyDevice> bindery_device(const std::string& object, uint16_t type) {
  BinderyDevice dev;
  if (type == 0x8008) {
    if (!plausible_name(object)) return std::nullopt;
    dev.name = object;
    dev.type = 2;
    return dev;
  }
  // "PR", the object name's characters 7 to 12, and its characters 13
  // and 14 as the model code in hexadecimal.
  if (object.size() < 14) return std::nullopt;
  const std::string hex = object.substr(12, 2);
  // Both digits are tested first because stoul throws when it finds no digit and stops early at a
  // bad second one: "1G" would pass as 1. Two hexadecimal digits fit the uint8_t below.
  if (!std::isxdigit(static_cast<unsigned char>(hex[0])) || !std::isxdigit(static_cast<unsigned char>(hex[1])))
    return std::nullopt;
  dev.name = "PR" + object.substr(6, 6);
  if (!plausible_name(dev.name)) return std::nullopt;
  dev.type = type_from_model(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
  return dev;
}

void IpxTransport::bindery_search(uint16_t socket, DeviceSink& sink) {
  // discover calls this for both socket numbers on each transport. The test lets a transport on
  // 0x87B8 search once and the others not at all.
  if (socket != socket_ || socket_ != 0x87B8) return;
  NetwareClient& nw = sink.netware();
  const uint32_t conn = sink.netware_connection();
  struct Listing {
    uint16_t type;
    const char* pattern;
  };
  for (const Listing& l : {Listing{0xFB03, "*"}, Listing{0x8008, "PR*"}}) {
    std::vector<std::string> names;
    uint32_t id = 0xFFFFFFFF;
    // The list ends when the client fails or hands back the same object;
    // a bound keeps a misbehaving client from holding discovery forever.
    for (int guard = 0; guard < 65536; ++guard) {
      // Starts out equal to id, so a client that reports success without moving on also ends the
      // scan.
      uint32_t next = id;
      std::string name;
      if (nw.scan_object(conn, l.pattern, l.type, &next, &name) != 0) break;
      if (next == id) break;
      id = next;
      names.push_back(name);
    }
    for (const std::string& object : names) {
      if (object.empty()) continue;
      // Cleared for each object, so bytes the client leaves unwritten read as zero and not as the
      // previous object's. Only the first 16 become the address.
      uint8_t value[128] = {};
      if (nw.read_property_value(conn, object.c_str(), l.type, "NET_ADDRESS", 1, value) != 0) continue;
      auto dev = bindery_device(object, l.type);
      if (!dev) continue;
      BrellocAddress address{};
      std::copy(value, value + 16, address.begin());
      Path path{address, this};
      // Bindery devices get an extended session whatever their type, including type 2 from 0x8008.
      sink.add_device(dev->name, sink.make_session(true, dev->name, dev->type, path), dev->type, path);
    }
  }
}

// One run at a time, since runs would take answers from each other's queues. The result counts all
// devices the manager knows, those of earlier runs included.
int CommManager::discover(int flags) {
  std::lock_guard<std::mutex> g(discover_mu_);
  if (!built_.load()) {
    // Nonzero flags replace all four settings together: QBC_DISCOVER_IPX alone switches the other
    // three off. Zero keeps the settings as read. Once the transports are built, flags have no
    // effect.
    if (flags != 0) {
      settings_.enable_ipx = flags & QBC_DISCOVER_IPX;
      settings_.enable_nbf = flags & QBC_DISCOVER_NBF;
      settings_.enable_nbt = flags & QBC_DISCOVER_NBT;
      settings_.enable_snmp_discovery = flags & QBC_DISCOVER_SNMP;
    }
    create_transports();
  }
  const auto set = transports();
  // Bindery devices are filed before any answer is polled, so for a name found both ways the
  // bindery's session is the one kept.
  for (Transport* t : set) {
    if (settings_.enable_sap_search && netware_present_) {
      t->bindery_search(0xE480, *this);
      t->bindery_search(0x87B8, *this);
    }
    t->broadcast_discover(settings_);
  }
  // Collect for the whole window, one answer per transport and pass.
  const uint64_t start = platform::now_ms();
  const uint64_t window = settings_.broadcast_disc_timeout;
  for (;;) {
    bool took = false;
    for (Transport* t : set) took |= t->poll_discovery(*this);
    const uint64_t spent = platform::now_ms() - start;
    // Tested before the shortcut for a taken answer, so a steady stream of datagrams cannot
    // stretch the run beyond its window.
    if (spent > window) break;
    if (took) continue;
    std::unique_lock<std::mutex> lock(activity_->mu);
    const uint64_t seen = activity_->generation;
    // The extra millisecond carries the wait past the window, as the loop ends only when spent
    // exceeds it: with 3000 and 2950 the wait is 51. The cap of 100 bounds the delay for anything
    // that arrived between the poll and the reading of generation.
    platform::clock().wait_for(lock, activity_->cv, std::min<uint64_t>(window - spent + 1, 100),
                               [&] { return activity_->generation != seen; });
  }
  for (Transport* t : set) t->snmp_discover(settings_.enable_snmp_discovery, true, *this);
  return static_cast<int>(device_count());
}

}  // namespace sarvid
