/*
 * Keeps the discovery settings in memory and mirrors them in the registry under kSettingsKey.
 * load() fills the string and number arrays, creating absent values from kDefaults, and parses the
 * subnet text into a list. Getters read memory only; set_string() and set_number() change memory
 * and then the registry. One mutex guards the state, and as it is not recursive, no method may
 * call another locking one while holding it.
 */
#include "settings.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry.h"

namespace ormidel {
namespace reg = platform::registry;

namespace {

// One registry value: text says whether text_value or number is its default, and whether index
// points into strings_ or numbers_.
struct Default {
  int index;
  const char* name;
  bool text;
  const char* text_value;
  uint32_t number;
};

// In the order the values are read and created.
constexpr Default kDefaults[] = {
    {kReadCommunity, "SNMPCommunity1", true, "mardok", 0},
    {kWriteCommunity, "SNMPCommunity2", true, "tesvina", 0},
    {kMaxHopCount, "MaxHopCount", false, nullptr, 3},
    {kIpDiscovery, "IPDiscoveryEnabled", false, nullptr, 1},
    {kIpxDiscovery, "IPXDiscoveryEnabled", false, nullptr, 1},
    {kSubnetInfo, "SubnetInfo", true, "", 0},
};

// Null also for the two community copies, which have no row, so the setters refuse them.
const Default* find_default(int index) {
  for (const auto& d : kDefaults)
    if (d.index == index) return &d;
  return nullptr;
}

bool valid_string_index(int i) {
  return i == 1 || i == 2 || i == 6 || i == 11 || i == 12;
}
bool valid_number_index(int i) { return i >= 3 && i <= 5; }

}  // namespace

bool parse_dotted_quad(const std::string& text, uint8_t out[4]) {
  unsigned v[4];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
    return false;
  for (int i = 0; i < 4; ++i) {
    if (v[i] > 255) return false;
    out[i] = static_cast<uint8_t>(v[i]);
  }
  return true;
}

std::string dotted_quad(const uint8_t b[4]) {
  char s[16];
  std::snprintf(s, sizeof s, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return s;
}

std::vector<ConfiguredSubnet> parse_subnet_info(const std::string& text, size_t* rejected) {
  std::vector<ConfiguredSubnet> out;
  size_t bad = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(pos, end - pos);
    pos = end + 1;
    if (pair.empty()) continue;
    size_t comma = pair.find(',');
    ConfiguredSubnet s{};
    if (comma == std::string::npos || !parse_dotted_quad(pair.substr(0, comma), s.network) ||
        !parse_dotted_quad(pair.substr(comma + 1), s.mask) || out.size() >= kMaxConfiguredSubnets) {
      ++bad;
      continue;
    }
    out.push_back(s);
  }
  if (rejected) *rejected = bad;
  return out;
}

// Each pair ends in a semicolon, the last included, which parse_subnet_info() accepts.
std::string format_subnet_info(const std::vector<ConfiguredSubnet>& subnets) {
  std::string s;
  for (const auto& n : subnets) s += dotted_quad(n.network) + "," + dotted_quad(n.mask) + ";";
  return s;
}

void DiscoverySettings::load() {
  std::lock_guard<std::mutex> g(mu_);
  load_error_ = 0;
  reg::HKEY key = nullptr;
  uint32_t disposition = 0;
  int32_t rc = reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, kSettingsKey, &key, &disposition);
  // Keeps the first failure only; later ones do not replace it.
  auto note = [&](int32_t code) {
    if (code != reg::kSuccess && load_error_ == 0) load_error_ = code;
  };
  if (rc != reg::kSuccess) {
    // No key: the defaults serve, so that discovery still works.
    note(rc);
    for (const auto& d : kDefaults) {
      if (d.text) strings_[d.index] = d.text_value;
      else numbers_[d.index] = d.number;
    }
  } else {
    const bool created = disposition == reg::REG_CREATED_NEW_KEY;
    for (const auto& d : kDefaults) {
      if (d.text) {
        std::string value;
        // A key just created holds no values, so reading is skipped and the default is written at
        // once.
        int32_t r = created ? reg::kFileNotFound : reg::read_string(key, "", d.name, &value);
        if (r == reg::kFileNotFound) {
          value = d.text_value;
          note(reg::write_string(key, "", d.name, value));
        } else if (r != reg::kSuccess) {
          value = d.text_value;  // a value of another type: left as it is
        }
        strings_[d.index] = value;
      } else {
        uint32_t value = 0;
        int32_t r = created ? reg::kFileNotFound : reg::read_dword(key, "", d.name, &value);
        if (r == reg::kFileNotFound) {
          value = d.number;
          note(reg::write_dword(key, "", d.name, value));
        } else if (r != reg::kSuccess) {
          value = d.number;
        }
        numbers_[d.index] = value;
      }
      if (d.index == kWriteCommunity) {
        strings_[kReadCommunityCopy] = strings_[kReadCommunity];
        strings_[kWriteCommunityCopy] = strings_[kWriteCommunity];
      }
    }
    reg::RegCloseKey(key);
  }
  // Needed for the branch without a key, whose loop makes no copies.
  strings_[kReadCommunityCopy] = strings_[kReadCommunity];
  strings_[kWriteCommunityCopy] = strings_[kWriteCommunity];
  subnets_ = parse_subnet_info(strings_[kSubnetInfo]);
}

std::string DiscoverySettings::get_string(int index) const {
  std::lock_guard<std::mutex> g(mu_);
  return valid_string_index(index) ? strings_[index] : std::string();
}

uint32_t DiscoverySettings::get_number(int index) const {
  std::lock_guard<std::mutex> g(mu_);
  return valid_number_index(index) ? numbers_[index] : 0;
}

// Memory changes first, and the registry is written after the lock is released. If that write
// fails, the new value still holds in memory and the caller gets the error code. The community
// copies keep their old values until reload().
int32_t DiscoverySettings::set_string(int index, const std::string& value) {
  const Default* d = find_default(index);
  if (!d || !d->text) return reg::kInvalidParameter;
  {
    std::lock_guard<std::mutex> g(mu_);
    strings_[index] = value;
    if (index == kSubnetInfo) subnets_ = parse_subnet_info(value);
  }
  return reg::write_string(reg::HKEY_LOCAL_MACHINE, kSettingsKey, d->name, value);
}

int32_t DiscoverySettings::set_number(int index, uint32_t value) {
  const Default* d = find_default(index);
  if (!d || d->text) return reg::kInvalidParameter;
  {
    std::lock_guard<std::mutex> g(mu_);
    numbers_[index] = value;
  }
  return reg::write_dword(reg::HKEY_LOCAL_MACHINE, kSettingsKey, d->name, value);
}

// Does not read the registry: it only brings the copies level with the current communities.
void DiscoverySettings::reload() {
  std::lock_guard<std::mutex> g(mu_);
  strings_[kReadCommunityCopy] = strings_[kReadCommunity];
  strings_[kWriteCommunityCopy] = strings_[kWriteCommunity];
}

// Returns a copy, so the caller can walk it without the lock.
std::vector<ConfiguredSubnet> DiscoverySettings::configured_subnets() const {
  std::lock_guard<std::mutex> g(mu_);
  return subnets_;
}

// Changes only the parsed list, cut to the maximum; the stored text changes through set_string().
void DiscoverySettings::set_configured_subnets(const std::vector<ConfiguredSubnet>& subnets) {
  std::lock_guard<std::mutex> g(mu_);
  subnets_.assign(subnets.begin(),
                  subnets.begin() + std::min(subnets.size(), kMaxConfiguredSubnets));
}

int32_t DiscoverySettings::load_error() const {
  std::lock_guard<std::mutex> g(mu_);
  return load_error_;
}

DiscoverySettings& settings() {
  static DiscoverySettings s;
  return s;
}

}  // namespace ormidel
