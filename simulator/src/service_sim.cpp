/*
 * Answers the status queries and commands that the record store does not cover. A status query is
 * logged, then looked up among forced failures and given rows, and only then built from the
 * store's records, the port list and the settable lists. Commands take queued replies first, then
 * the built-in answers, some of which keep what was sent for later inspection. An empty result
 * leaves the request to the caller. The settings come from the "services" text of the device's
 * configuration, parsed when the service side is first asked for.
 */
#include "json_number.h"
#include "service_sim.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "device_model.h"
#include "management.h"

namespace brelloc_sim::mgmt {
namespace {

// Never grows the buffer, unlike the record store's function of the same name: bytes past the end
// are dropped, so a row keeps its fixed length.
void put_le(std::vector<uint8_t>& out, size_t at, uint32_t v, size_t width) {
  for (size_t i = 0; i < width && at + i < out.size(); ++i)
    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A null record, or one that is too short, reads as zeros, so rows can be built whether or not the
// record was ever written.
uint32_t get_le(const std::vector<uint8_t>* rec, size_t at, size_t width) {
  uint32_t v = 0;
  if (!rec) return 0;
  for (size_t i = 0; i < width && at + i < rec->size(); ++i)
    v |= static_cast<uint32_t>((*rec)[at + i]) << (8 * i);
  return v;
}

// Turns a configured port type into the port code used in status rows and as their instance.
// 0xFFFF marks an unknown type.
uint16_t code_of_type(uint32_t type) {
  switch (type) {
    case 1: return 0;
    case 2: return 16;
    case 3: return 17;
    case 4: return 256;
    default: return 0xFFFF;
  }
}

// The length of a status row of the family, as the record store's tables
// give it for the device.
uint32_t row_length(uint16_t group, uint16_t item) {
  struct L {
    uint16_t g, i;
    uint32_t n;
  };
  // Each row that status() builds needs its length here, because the code there writes into the
  // buffer by index. The lengths follow the layouts: 259 is 1 + 3 * 86, and 1034 is 10 + 1024.
  static const L kRows[] = {
      {40, 2019, 54}, {40, 2034, 20}, {47, 4097, 138}, {47, 4098, 454}, {37, 1, 404},
      {17, 3, 259},   {17, 5, 72},
      {17, 0, 20},    {17, 8, 1034},  {39, 32513, 195}, {39, 4096, 464}, {53, 3, 18},
  };
  for (const L& l : kRows)
    if (l.g == group && l.i == item) return l.n;
  // An unlisted row gives an empty buffer, which no branch of status() then touches.
  return 0;
}

}  // namespace

// Ports named in the configuration win over the family's defaults. The order matters, since the
// LPD rows pick a port by its index: a first-generation device with model code 2 gets types 2 and
// 3, so codes 16 and 17.
std::vector<uint16_t> model_port_codes(const DeviceModel& d) {
  const DeviceConfig& c = d.config();
  std::vector<uint32_t> types = c.ports;
  if (types.empty()) {
    switch (c.family) {
      case SimFamily::FirstGen: types = c.model_code == 2 ? std::vector<uint32_t>{2, 3}
                                                          : std::vector<uint32_t>{2, 3, 1}; break;
      case SimFamily::Miravo:
        types = c.model_code == 3 ? std::vector<uint32_t>{4}
                : c.model_code == 5 ? std::vector<uint32_t>{2}
                                    : std::vector<uint32_t>{2, 3, 1};
        break;
      case SimFamily::Ostrana: types = {2, 3}; break;
      case SimFamily::Dunmar: types = c.model_code == 8 ? std::vector<uint32_t>{2, 3, 1}
                                                        : std::vector<uint32_t>{2}; break;
      case SimFamily::Peskel: types = c.model_code == 16 ? std::vector<uint32_t>{2}
                                                         : std::vector<uint32_t>{2, 3, 1}; break;
    }
  }
  std::vector<uint16_t> codes;
  for (uint32_t t : types) codes.push_back(code_of_type(t));
  return codes;
}

namespace {

// A number of a status file, written as a number or as text ("0x0200").
template <typename T = uint32_t>
T json_number(const nlohmann::json& v, const std::string& name) {
  // Text takes its base from its prefix: "0x0200" is 512, and "010" is octal 8.
  return whole_number<T>(v, name, /*text_allowed=*/true);
}

std::vector<uint8_t> json_hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  // Counted after the white space is gone, so "01 ff" and "01ff" are the same two bytes.
  if (digits.size() % 2) throw std::runtime_error("odd number of hexadecimal digits");
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::array<uint8_t, 4> json_address(const std::string& text) {
  std::array<uint8_t, 4> a{};
  unsigned v[4];
  char extra;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4 ||
      v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] > 255)
    throw std::runtime_error("not an IPv4 address: " + text);
  for (int i = 0; i < 4; ++i) a[i] = static_cast<uint8_t>(v[i]);
  return a;
}

// Stores into s, or nowhere when s is null, which is how check_services_config() calls it. Each
// key is optional.
void apply_services(const nlohmann::json& j, ServiceSim* s) {
  if (!j.is_object()) throw std::runtime_error("services must be an object");
  if (j.contains("device_ids")) {
    for (const auto& [type, id] : j["device_ids"].items()) {
      // The file names ports by type but the map is keyed by port code, as a status query asks for
      // it: "2" is stored under 16.
      uint16_t code = code_of_type(static_cast<uint32_t>(std::stoul(type)));
      if (code == 0xFFFF) throw std::runtime_error("unknown port type: " + type);
      if (s) s->device_ids[code] = id.get<std::string>();
    }
  }
  if (j.contains("zones")) {
    for (const auto& z : j["zones"]) {
      std::string zone = z.get<std::string>();
      if (s) s->zones.push_back(zone);
    }
  }
  if (j.contains("wins_servers"))
    for (const auto& a : j["wins_servers"]) {
      auto address = json_address(a.get<std::string>());
      if (s) s->wins_servers.push_back(address);
    }
  if (j.contains("status"))
    for (const auto& r : j["status"]) {
      // Without an instance, the row answers every instance that has no row of its own.
      uint32_t instance = r.contains("instance") ? json_number(r["instance"], "instance") : ServiceSim::kAnyInstance;
      auto data = json_hex(r.at("hex").get<std::string>());
      if (s)
        s->set_status(json_number<uint16_t>(r.at("group"), "group"),
                      json_number<uint16_t>(r.at("item"), "item"), instance, std::move(data));
    }
}

}  // namespace

void check_services_config(const nlohmann::json& j) {
  try {
    apply_services(j, nullptr);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("services: ") + e.what());
  }
}

ServiceSim::ServiceSim(const std::string& config) {
  apply_services(nlohmann::json::parse(config), this);
}

void ServiceSim::set_status(uint16_t group, uint16_t item, uint32_t instance,
                            std::vector<uint8_t> data) {
  // The data is sent as given, whatever length the family's row has. A later call for the same key
  // replaces it.
  given_[{group, item, instance}] = std::move(data);
}

void ServiceSim::force_reply(uint16_t command, uint8_t cls, std::vector<uint8_t> reply) {
  // Replies queue up per command and class; each is used once, in the order added.
  forced_[{command, cls}].push_back(std::move(reply));
}

void ServiceSim::fail_status(uint16_t group, uint16_t item, uint16_t device_status) {
  // Applies to all instances of the row and wins over rows given with set_status().
  failing_[{group, item}] = device_status;
}

std::optional<StatusAnswer> ServiceSim::status(DeviceModel& d, uint16_t group, uint16_t item,
                                               uint16_t instance) {
  // Logged before anything else, so failed and unanswered queries show up too.
  status_log.emplace_back(group, item, instance);
  if (auto f = failing_.find({group, item}); f != failing_.end())
    return StatusAnswer{f->second, {}};
  // The exact instance is tried before the row for any instance, so one port can differ from the
  // rest.
  if (auto g = given_.find({group, item, instance}); g != given_.end())
    return StatusAnswer{0, g->second};
  if (auto g = given_.find({group, item, kAnyInstance}); g != given_.end())
    return StatusAnswer{0, g->second};

  const RecordStore& store = d.store();
  uint32_t length = row_length(group, item);
  std::vector<uint8_t> out(length, 0);
  std::vector<uint16_t> ports = model_port_codes(d);

  if (group == 40 && (item == 2019 || item == 2034)) {
    // Per-port LPD status, one port an instance, starting at 0xFFFF.
    size_t index = instance == 0xFFFF ? 0 : instance;
    if (index >= ports.size()) return StatusAnswer{0, out};  // valid byte 0
    // The row carries the next instance to ask for. With two ports, 0xFFFF gives port 0 and the
    // number 1, 1 gives port 1 and the number 2, and 2 gets the all-zero row that ends the walk.
    put_le(out, 0, static_cast<uint32_t>(index + 1), 2);
    out[3] = 1;
    put_le(out, 4, ports[index], 2);
    // Both rows carry the same two values, at 8 and 18 in the short row and at 30 and 53 in the
    // long one.
    if (item == 2034) {
      put_le(out, 8, 5, 2);   // waiting for a job
      out[18] = 0;            // printer online
    } else {
      put_le(out, 30, 5, 2);
      out[53] = 0;
    }
    return StatusAnswer{0, out};
  }
  if (group == 17 && item == 5) {
    // Port settings of one port (Dunmar families), from the port record
    // (32-byte entries from offset 2) or the device's own defaults.
    const auto* rec = store.find(0x50, 0x0405);
    // The instance is a port code here, not an index; 0 is the code of port type 1.
    bool serial = instance == 0;
    size_t entry = SIZE_MAX;
    // Looks through at most three entries, each only if it lies wholly within the record. SIZE_MAX
    // remains when no entry has this port code.
    for (size_t i = 0; rec && i < 3; ++i)
      if (2 + 32 * i + 32 <= rec->size() && get_le(rec, 2 + 32 * i, 2) == instance) entry = 2 + 32 * i;
    if (entry != SIZE_MAX) {
      if (serial) {
        // Serial settings keep their order: two bytes from entry offset 2, then the six bytes from
        // offset 4, land at 8 to 15.
        put_le(out, 8, get_le(rec, entry + 2, 2), 2);
        for (size_t k = 0; k < 6; ++k) out[10 + k] = (*rec)[entry + 4 + k];
      } else {
        // For other ports the order is reversed: the four bytes at entry offset 4 come first, then
        // the two at offset 2.
        put_le(out, 8, get_le(rec, entry + 4, 4), 4);
        put_le(out, 12, get_le(rec, entry + 2, 2), 2);
      }
    } else if (serial) {
      put_le(out, 8, 5, 2);  // 9600
      out[10] = 8;
      out[11] = 1;
      out[13] = 1;           // XON/XOFF off
      out[14] = out[15] = 1; // no handshake
    } else {
      put_le(out, 8, 0x01, 4);  // bidirectional, speed set by software
    }
    return StatusAnswer{0, out};
  }
  if (group == 17 && item == 3) {
    // Port settings of every port (Miravo): the port record's 29-byte
    // entries as 86-byte entries, their fields from offset 5 on shifted by 57.
    const auto* rec = store.find(0x50, 0x0405);
    // The row has room for three entries, 1 + 3 * 86 = 259 bytes, however many ports are
    // configured.
    size_t n = std::min<size_t>(ports.size(), 3);
    out[0] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
      size_t at = 1 + 86 * i;
      size_t e = 2 + 29 * i;
      // Without a complete entry in the record, only the port code is filled in and the rest stays
      // zero.
      if (rec && e + 29 <= rec->size()) {
        put_le(out, at, get_le(rec, e, 2), 2);
        // Entry offset 5 lands at 62 and offset 28 at 85, the last byte of the 86-byte entry.
        for (size_t k = 5; k < 29; ++k) out[at + k + 57] = (*rec)[e + k];
      } else {
        put_le(out, at, ports[i], 2);
      }
    }
    return StatusAnswer{0, out};
  }
  if (group == 47 && item == 4097) {
    const auto* rec = store.find(0x50, 0x2201);
    out[0] = static_cast<uint8_t>(get_le(rec, 0, 1));
    put_le(out, 1, get_le(rec, 1, 4), 4);
    return StatusAnswer{0, out};
  }
  if (group == 47 && item == 4098) {
    size_t start = instance == 0xFFFF ? 0 : instance;
    // At most (454 - 12) / 6 = 73 entries fit. At least one is sent even if the setting is 0, so a
    // client that follows the replies gets to the end.
    size_t per = std::max<size_t>(1, std::min<size_t>(wins_per_reply, (length - 12) / 6));
    size_t n = start < wins_servers.size() ? std::min(per, wins_servers.size() - start) : 0;
    // Where the next query should start. With 5 servers and 2 per reply, the replies carry 2, 4
    // and 5, and the flag at 2 is 1, 1 and 0.
    put_le(out, 0, static_cast<uint32_t>(start + n), 2);
    out[2] = start + n < wins_servers.size() ? 1 : 0;
    out[3] = static_cast<uint8_t>(n);
    // The address fills the last four bytes of each 6-byte entry; the first two stay 0.
    for (size_t k = 0; k < n; ++k)
      std::copy(wins_servers[start + k].begin(), wins_servers[start + k].end(),
                out.begin() + 12 + 6 * k + 2);
    return StatusAnswer{0, out};
  }
  if (group == 37 && item == 1) {
    size_t start = instance;
    size_t at = 4, n = 0;
    // The added 1 is room for the zero that ends each name; the buffer is already zeroed, so it is
    // never written. A name that does not fit waits for the next reply.
    while (start + n < zones.size() && n < zones_per_reply &&
           at + zones[start + n].size() + 1 <= out.size()) {
      const std::string& z = zones[start + n];
      std::copy(z.begin(), z.end(), out.begin() + at);
      at += z.size() + 1;
      ++n;
    }
    put_le(out, 0, static_cast<uint32_t>(start + n), 2);
    out[2] = start + n < zones.size() ? 1 : 0;
    out[3] = static_cast<uint8_t>(n);
    return StatusAnswer{0, out};
  }
  if (group == 17 && item == 0) {
    // count() comes first because operator[] alone would add an entry for every port asked about.
    PortState s = port_state.count(instance) ? port_state[instance] : PortState{};
    put_le(out, 0, s.flags, 2);
    put_le(out, 2, s.counter1, 4);
    put_le(out, 6, s.counter2, 4);
    return StatusAnswer{0, out};
  }
  if (group == 17 && item == 8) {
    auto it = device_ids.find(instance);
    // A port without an ID gets a status of its own, not a row of zeros.
    if (it == device_ids.end()) return StatusAnswer{kStatusNotServed, {}};
    // Longer IDs are cut to the 1024 bytes left after the 10-byte header.
    size_t n = std::min(it->second.size(), out.size() - 10);
    put_le(out, 8, static_cast<uint32_t>(n), 2);
    std::copy_n(it->second.begin(), n, out.begin() + 10);
    return StatusAnswer{0, out};
  }
  if (group == 39 && (item == 32513 || item == 4096)) {
    const auto* ip = store.find(0x50, 0x0e01);
    const auto* mask = store.find(0x50, 0x0e02);
    const auto* gw = store.find(0x50, 0x0e05);
    bool ext = item == 4096;
    put_le(out, 24, ext ? 4 : 0, 2);  // running
    // The gateway follows the mask directly only in the extended row; in the short one it stands
    // apart at 47. Missing records leave zeros.
    size_t a = ext ? 34 : 26, m = ext ? 38 : 30, g = ext ? 42 : 47;
    put_le(out, a, get_le(ip, 0, 4), 4);
    put_le(out, m, get_le(mask, 0, 4), 4);
    put_le(out, g, get_le(gw, 0, 4), 4);
    return StatusAnswer{0, out};
  }
  if (group == 53 && item == 3) {
    put_le(out, 6, 1440, 2);
    put_le(out, 8, 16384, 2);
    return StatusAnswer{0, out};
  }
  return std::nullopt;  // the device model's own rows
}

std::optional<std::vector<uint8_t>> ServiceSim::command(DeviceModel& d, uint16_t command,
                                                        uint8_t cls,
                                                        std::span<const uint8_t> request) {
  // Comes before the family check, so a queued reply works for commands the family would not
  // answer itself.
  if (auto f = forced_.find({command, cls}); f != forced_.end() && !f->second.empty()) {
    std::vector<uint8_t> reply = std::move(f->second.front());
    f->second.erase(f->second.begin());
    return reply;
  }
  bool newer = d.config().family != SimFamily::FirstGen && d.config().family != SimFamily::Miravo;
  // Reads a little-endian field, or 0 when it runs past the end of the request, so short requests
  // need no check of their own.
  auto u16 = [&](size_t at) -> uint16_t {
    return at + 2 <= request.size() ? static_cast<uint16_t>(request[at] | request[at + 1] << 8)
                                    : 0;
  };
  // Placed before the test of newer, so all families answer it.
  if (command == 111 && cls == 60) {
    diag_requests.emplace_back(request.begin(), request.end());
    return std::vector<uint8_t>(4, 0);
  }
  if (!newer) return std::nullopt;
  if (command == 115 && cls == 21) {
    // {u32 0, u32 address, u16 length}: the bytes of the memory image.
    uint32_t address = static_cast<uint32_t>(u16(4) | u16(6) << 16);
    // The cap of 502 keeps the reply, with its 10-byte header, within 512 bytes.
    size_t length = std::min<size_t>(u16(8), 502);
    std::vector<uint8_t> out(10 + length, 0);
    for (size_t i = 0; i < length; ++i)
      if (address + i < memory.size()) out[10 + i] = memory[address + i];
    return out;
  }
  if (command == 123 && cls == 64) {
    // A request without the full header or the marker is not recorded. Its reply has 2 at offset
    // 6, where print_result goes otherwise.
    if (request.size() < 16 || u16(2) != 0xDEAD) return std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 2, 0};
    // The stated length is cut to what arrived: 100 stated with 40 bytes after the header keeps
    // 40.
    size_t n = std::min<size_t>(u16(14), request.size() - 16);
    printed.push_back({u16(0), std::vector<uint8_t>(request.begin() + 16, request.begin() + 16 + n)});
    std::vector<uint8_t> out(8, 0);
    put_le(out, 6, print_result, 2);
    return out;
  }
  if (command == 125 && cls == 16) {
    nic_speed.push_back(u16(0));
    std::vector<uint8_t> out(2, 0);
    put_le(out, 0, nic_reply, 2);
    return out;
  }
  // Shares nic_reply with command 125, but answers with 4 bytes, not 2.
  if (command == 127 && cls == 16) {
    nic_connector.push_back(u16(0));
    std::vector<uint8_t> out(4, 0);
    put_le(out, 0, nic_reply, 2);
    return out;
  }
  return std::nullopt;
}

// The commands outside the record store reach the device model, which asks
// its service side first.
std::optional<Reply> answer_service(Device& device, const Request& request) {
  // Unlike the handler in management.cpp, this one does not watch for a changed hardware address.
  auto reply = model_of(device).handle(request.command, request.cls, request.data);
  if (!reply) return std::nullopt;
  return Reply{0, std::move(*reply)};
}
BRELLOC_SIM_HANDLER(111, 60, answer_service);
BRELLOC_SIM_HANDLER(115, 21, answer_service);
BRELLOC_SIM_HANDLER(123, 64, answer_service);
BRELLOC_SIM_HANDLER(125, 16, answer_service);
BRELLOC_SIM_HANDLER(127, 16, answer_service);

ServiceSim& DeviceModel::services() {
  // Made on the first call, so a services text that cannot be parsed throws here and not when the
  // model is built.
  if (!services_)
    services_ = config_.services.empty() ? std::make_shared<ServiceSim>()
                                         : std::make_shared<ServiceSim>(config_.services);
  return *services_;
}

}  // namespace brelloc_sim::mgmt
