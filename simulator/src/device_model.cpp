// A simulated print server's answers to the management commands: records,
// status queries, reset and factory defaults.
#include "json_number.h"
#include "device_model.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "service_sim.h"

namespace brelloc_sim::mgmt {
namespace {

// Writes the low width bytes of v, lowest byte first: 0x0203 in two bytes gives 03 02. Bytes that
// would fall past the end of out are dropped without an error.
void put_le(std::vector<uint8_t>& out, size_t at, uint32_t v, size_t width) {
  for (size_t i = 0; i < width && at + i < out.size(); ++i)
    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text into a field of `width` bytes, always terminated within it.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
  // One byte is kept for the terminator, so "12345" in a field of 4 becomes "123" and a zero. The
  // caller must pass a width of at least 1 and a field that lies inside out.
  size_t n = std::min(text.size(), width - 1);
  std::copy_n(text.begin(), n, out.begin() + at);
  out[at + n] = 0;
}

// One status answer known by its size: status_data starts from that many zero bytes for the group
// and item unless the config supplies the data.
struct StatusLength {
  uint16_t group, item;
  uint32_t length;
};

const StatusLength kSharedStatus[] = {
    {50, 0, 102},   {37, 0, 87},    {40, 2017, 28}, {40, 2018, 59},  {40, 2019, 54},
    {40, 2020, 140}, {39, 32513, 195}, {24, 2, 96},  {21, 1, 512},    {21, 2, 130},
    {21, 3, 28},    {47, 2, 66},    {16, 1, 114},   {16, 2, 49},     {43, 512, 362},
    {43, 513, 40},  {43, 514, 43},  {43, 515, 250}, {43, 516, 98},   {27, 5, 464},
    {27, 6, 326},   {27, 7, 366},   {27, 8, 398},   {31, 2, 464},    {53, 2, 120},
    {17, 3, 259},   {17, 2, 19},    {17, 0, 20},    {45, 0, 381},    {45, 2, 112},
    {45, 3, 38},    {45, 4, 50},    {25, 1, 251},
};
const StatusLength kFirstGenStatus[] = {{29, 1, 82}, {33, 1, 126}};
const StatusLength kMiravoStatus[] = {{29, 1, 82}, {37, 1, 404}, {39, 4096, 464}, {40, 2034, 20}};
const StatusLength kDunmarStatus[] = {{29, 4096, 86}, {37, 1, 404},    {17, 5, 72},
                                      {39, 4096, 464}, {40, 2034, 20}, {53, 3, 18},
                                      {47, 4097, 138}, {47, 4098, 454}, {17, 8, 1034}};

std::span<const StatusLength> family_status(SimFamily f) {
  switch (f) {
    case SimFamily::FirstGen: return kFirstGenStatus;
    case SimFamily::Miravo: return kMiravoStatus;
    default: return kDunmarStatus;
  }
}

// The family's rows are searched first, so one of them would win over a shared row with the same
// group and item. No value means that the item is not served.
std::optional<uint32_t> status_length(SimFamily f, uint16_t group, uint16_t item) {
  for (const auto& s : family_status(f))
    if (s.group == group && s.item == item) return s.length;
  for (const auto& s : kSharedStatus)
    if (s.group == group && s.item == item) return s.length;
  return std::nullopt;
}

std::vector<uint8_t> hex_bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : hex)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2) throw std::runtime_error("odd number of hexadecimal digits: " + hex);
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// A number of a device file, written as a number or as text ("0x0200").
template <typename T = uint32_t>
T number(const nlohmann::json& v, const std::string& name) {
  return whole_number<T>(v, name, /*text_allowed=*/true);
}

}  // namespace

SimFamily parse_family(const std::string& name) {
  if (name == "colvy" || name == "sendra" || name == "firstgen") return SimFamily::FirstGen;
  if (name == "miravo") return SimFamily::Miravo;
  if (name == "dunmar") return SimFamily::Dunmar;
  if (name == "ostrana") return SimFamily::Ostrana;
  if (name == "peskel") return SimFamily::Peskel;
  throw std::runtime_error("unknown family: " + name);
}

uint8_t default_model_code(SimFamily f) {
  switch (f) {
    case SimFamily::FirstGen: return 2;
    case SimFamily::Miravo: return 4;
    case SimFamily::Dunmar: return 6;
    case SimFamily::Ostrana: return 9;
    case SimFamily::Peskel: return 16;
  }
  return 0;
}

DeviceConfig parse_device_config(const nlohmann::json& j) {
  DeviceConfig c;
  c.name = j.at("name").get<std::string>();
  std::string family = j.value("family", std::string("dunmar"));
  c.family = parse_family(family);
  c.model_code = default_model_code(c.family);
  // The order decides: the family's code, then 1 for sendra, then an explicit model, which beats
  // both.
  if (family == "sendra") c.model_code = 1;
  if (j.contains("model")) c.model_code = number<uint8_t>(j["model"], "model");
  if (j.contains("interface")) c.interface_code = number<uint16_t>(j["interface"], "interface");
  c.firmware = j.value("firmware", c.firmware);
  c.boot_version = j.value("boot_version", c.boot_version);
  c.serial = j.value("serial", c.serial);
  c.manufacturing = j.value("manufacturing", c.manufacturing);
  c.alias = j.value("alias", c.alias);
  if (j.contains("state")) c.device_state = number<uint16_t>(j["state"], "state");
  if (j.contains("uptime")) c.uptime_s = number<decltype(c.uptime_s)>(j["uptime"], "uptime");
  if (j.contains("ports"))
    for (const auto& p : j["ports"]) c.ports.push_back(number<decltype(c.ports)::value_type>(p, "ports"));
  if (j.contains("mac")) {
    c.mac = hex_bytes(j["mac"].get<std::string>());
    if (c.mac.size() != 6) throw std::runtime_error("mac needs 6 bytes");
  }
  if (j.contains("modules")) {
    c.modules.clear();
    for (const auto& m : j["modules"]) c.modules.push_back(number<uint16_t>(m, "modules"));
  }
  if (j.contains("reset_silence_ms")) c.reset_silence_ms = number<decltype(c.reset_silence_ms)>(j["reset_silence_ms"], "reset_silence_ms");
  if (j.contains("services")) {
    check_services_config(j["services"]);
    c.services = j["services"].dump();
  }
  if (j.contains("device_status")) c.device_status = number<uint16_t>(j["device_status"], "device_status");
  if (j.contains("refuse")) {
    for (const auto& r : j["refuse"]) {
      DeviceConfig::Refusal f;
      f.cls = r.contains("class") ? number<uint8_t>(r["class"], "class") : uint8_t{0x50};
      f.type = number<uint16_t>(r.at("type"), "type");
      f.status = number<uint16_t>(r.at("status"), "status");
      if (r.contains("ops")) {
        f.ops = 0;
        for (const auto& op : r["ops"]) {
          std::string o = op.get<std::string>();
          if (o == "read") f.ops |= RecordStore::kRead;
          else if (o == "write") f.ops |= RecordStore::kWrite;
          else if (o == "delete") f.ops |= RecordStore::kDelete;
          else throw std::runtime_error("unknown record operation: " + o);
        }
      }
      c.refusals.push_back(f);
    }
  }
  if (j.contains("records")) {
    for (const auto& r : j["records"]) {
      SeedRecord s;
      s.cls = r.contains("class") ? number<uint8_t>(r["class"], "class") : uint8_t{0x50};
      s.type = number<uint16_t>(r.at("type"), "type");
      if (r.contains("text")) {
        std::string t = r["text"].get<std::string>();
        s.data.assign(t.begin(), t.end());
        // Text is stored with a closing zero, so "AB" becomes 41 42 00. The hex form is stored as
        // written, and text wins when an entry has both.
        s.data.push_back(0);
      } else {
        s.data = hex_bytes(r.value("hex", std::string()));
      }
      c.records.push_back(std::move(s));
    }
  }
  if (j.contains("status")) {
    for (const auto& st : j["status"]) {
      SeedStatus s;
      s.group = number<uint16_t>(st.at("group"), "group");
      s.item = number<uint16_t>(st.at("item"), "item");
      s.data = hex_bytes(st.value("hex", std::string()));
      c.status.push_back(std::move(s));
    }
  }
  return c;
}

// ---------------------------------------------------------------------------

DeviceModel::DeviceModel(DeviceConfig config)
    : config_(std::move(config)), store_(config_.family) {
  // The boot time is set back by the configured uptime, so that uptime_s() starts from it: at
  // clock 1000000 with an uptime of 60 it is 940000. The arithmetic is signed because the uptime
  // may reach back past the clock's zero.
  boot_ms_ = static_cast<int64_t>(platform::now_ms()) - static_cast<int64_t>(config_.uptime_s) * 1000;
  device_status_ = config_.device_status;
  for (const auto& r : config_.refusals) store_.refuse(r.cls, r.type, r.status, r.ops);
  seed();
}

// Starts the store over with the hardware address, under class 0x50 for the first generation and
// 0x60 for the rest, followed by the configured records in their given order.
void DeviceModel::seed() {
  store_.clear();
  uint8_t mac_class = config_.family == SimFamily::FirstGen ? 0x50 : 0x60;
  store_.put(mac_class, 0x0080, config_.mac);
  for (const SeedRecord& r : config_.records) store_.put(r.cls, r.type, r.data);
}

bool DeviceModel::silent() const { return platform::now_ms() < silent_until_ms_; }

uint32_t DeviceModel::uptime_s() const {
  int64_t now = static_cast<int64_t>(platform::now_ms());
  // Right after a restart boot_ms_ can lie in the future, and without the comparison the negative
  // difference would turn into a huge unsigned uptime. Part seconds are cut: 2999 ms counts as 2.
  return now > boot_ms_ ? static_cast<uint32_t>((now - boot_ms_) / 1000) : 0;
}

// Counts what is still in log_; entries that handle() has trimmed away are no longer included.
size_t DeviceModel::count(uint16_t command, uint8_t cls) const {
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const LoggedCommand& c) {
    return c.command == command && c.cls == cls;
  }));
}

// The fields are placed by hand and follow one another from offset 18 to 109: the alias, for
// example, ends at 55 + 48 = 103, where the interface code starts. The two bytes at 249 end the
// 251-byte answer exactly, so a changed width has to be carried through the offsets after it.
// Bytes not written stay zero.
std::vector<uint8_t> DeviceModel::full_status() const {
  std::vector<uint8_t> r(251, 0);
  put_text(r, 18, config_.manufacturing, 4);
  r[22] = config_.model_code;
  put_text(r, 23, config_.firmware, 16);
  put_text(r, 39, config_.serial, 16);
  // The alias the device reports is its alias record when it holds one.
  std::string alias = config_.alias;
  if (const auto* rec = store_.find(0x50, 0x0200)) {
    alias.assign(rec->begin(), std::find(rec->begin(), rec->end(), uint8_t{0}));
  }
  put_text(r, 55, alias, 48);
  put_le(r, 103, config_.interface_code, 2);
  put_le(r, 105, uptime_s(), 4);
  put_text(r, 241, config_.boot_version, 8);
  put_le(r, 249, config_.device_state, 2);
  return r;
}

std::vector<uint8_t> DeviceModel::status_data(uint16_t group, uint16_t item, bool* served) const {
  *served = true;
  // Built fresh at each query, since it holds the uptime and the alias record. It comes before the
  // configured items, which therefore cannot replace it.
  if (group == 25 && item == 1) return full_status();
  for (const SeedStatus& s : config_.status)
    if (s.group == group && s.item == item) return s.data;
  auto length = status_length(config_.family, group, item);
  if (!length) {
    *served = false;
    return {};
  }
  std::vector<uint8_t> data(*length, 0);
  if (group == 21 && item == 2) {
    // The module list: a count, then one id every 4 bytes from offset 4.
    size_t n = std::min<size_t>(config_.modules.size(), (data.size() - 4) / 4);
    // The 130-byte answer has room for (130 - 4) / 4 = 31 ids; further modules are left out of
    // both the count and the list.
    data[0] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) put_le(data, 4 + 4 * i, config_.modules[i], 2);
  }
  return data;
}

// Status query: item (2), instance (2), 0 (2), time (2), group (2). The reply
// is a 10-byte header with the device status at offset 4, then the data.
std::vector<uint8_t> DeviceModel::status_reply(std::span<const uint8_t> request) {
  std::vector<uint8_t> out(10, 0);
  if (request.size() < 10) {
    put_le(out, 4, kStatusNotServed, 2);
    return out;
  }
  uint16_t item = static_cast<uint16_t>(request[0] | request[1] << 8);
  uint16_t group = static_cast<uint16_t>(request[8] | request[9] << 8);
  put_le(out, 0, item, 2);
  put_le(out, 8, group, 2);
  // A device status other than 0 answers any query of at least 10 bytes with the header alone,
  // ahead of services and tables.
  if (device_status_ != 0) {
    put_le(out, 4, device_status_, 2);
    return out;
  }
  uint16_t instance = static_cast<uint16_t>(request[2] | request[3] << 8);
  // The services are asked before the configured and built-in items, and their data is sent only
  // with a device status of 0.
  if (auto answer = services().status(*this, group, item, instance)) {
    put_le(out, 4, answer->device_status, 2);
    if (answer->device_status == 0) out.insert(out.end(), answer->data.begin(), answer->data.end());
    return out;
  }
  bool served = false;
  std::vector<uint8_t> data = status_data(group, item, &served);
  if (!served) {
    put_le(out, 4, kStatusNotServed, 2);
    return out;
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::optional<std::vector<uint8_t>> DeviceModel::handle(uint16_t command, uint8_t cls,
                                                        std::span<const uint8_t> request) {
  if (silent()) return std::nullopt;
  if (log_.size() >= kMaxLog) log_.erase(log_.begin(), log_.begin() + kMaxLog / 2);
  log_.push_back({command, cls, std::vector<uint8_t>(request.begin(), request.end())});
  if (cls == 25 && command == 56) return status_reply(request);
  // Services come before the class 21 commands below and can answer one of them in place of the
  // record store.
  if (auto reply = services().command(*this, command, cls, request)) return reply;
  if (cls != 21) return std::nullopt;
  switch (command) {
    case 5: return store_.read(request);
    case 7: return store_.write_new(request);
    case 9: return store_.rewrite(request);
    case 11: return store_.remove(request);
    case 13:
      // Factory defaults: every record goes; the hardware address stays.
      ++factory_resets_;
      store_.clear();
      // seed() would bring the configured records back, so the address is put here alone. It comes
      // from config_.mac, which a reset may have changed since the start.
      store_.put(config_.family == SimFamily::FirstGen ? 0x50 : 0x60, 0x0080, config_.mac);
      return std::vector<uint8_t>(10, 0);
    case 23: {
      ++resets_;
      // The value is read low byte first, 03 01 being 0x0103, and a request too short to hold one
      // counts as 0. The firmware module uses it together with the reset count to decide whether
      // the loader starts.
      last_reset_value_ = request.size() >= 2 ? static_cast<uint16_t>(request[0] | request[1] << 8)
                                              : 0;
      // A hardware address written as a record is copied into the config at the restart, and later
      // factory defaults then put back the new one. A record that is not 6 bytes long is ignored.
      if (const auto* mac = store_.find(config_.family == SimFamily::FirstGen ? 0x50 : 0x60, 0x0080);
          mac && mac->size() == 6)
        config_.mac = *mac;
      // The device answers, then restarts: silent for a while, then a new uptime.
      uint64_t now = platform::now_ms();
      // This reply is still returned because silent() was tested on entry. With now at 10000 and a
      // silence of 3000, commands go unanswered until 13000, which is also the boot time, so
      // uptime begins at 0 there.
      silent_until_ms_ = now + config_.reset_silence_ms;
      boot_ms_ = static_cast<int64_t>(silent_until_ms_);
      return std::vector<uint8_t>(10, 0);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace brelloc_sim::mgmt
