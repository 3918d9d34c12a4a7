// The plug-in's discovery settings in the registry key
// HKLM "SOFTWARE\Vextral\Configuration Utility", cached by index.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ormidel {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Vextral\\Configuration Utility";

// String indexes 1, 2, 6, 11, 12; number indexes 3, 4, 5.
enum SettingIndex : int {
  kReadCommunity = 1,
  kWriteCommunity = 2,
  kMaxHopCount = 3,
  kIpDiscovery = 4,
  kIpxDiscovery = 5,
  kSubnetInfo = 6,
  kReadCommunityCopy = 11,
  kWriteCommunityCopy = 12,
};

struct ConfiguredSubnet {
  uint8_t network[4];
  uint8_t mask[4];
};

inline constexpr size_t kMaxConfiguredSubnets = 100;

// Splits "net,mask;net,mask;" into pairs. Pairs that are not two dotted
// quads are left out (and counted in *rejected); at most 100 are kept.
std::vector<ConfiguredSubnet> parse_subnet_info(const std::string& text, size_t* rejected = nullptr);
std::string format_subnet_info(const std::vector<ConfiguredSubnet>& subnets);
bool parse_dotted_quad(const std::string& text, uint8_t out[4]);
std::string dotted_quad(const uint8_t bytes[4]);

class DiscoverySettings {
 public:
  // Creates or opens the key; writes the default of every missing value. The
  // first registry failure is kept (load_error) for the caller to report;
  // the defaults serve all the same.
  void load();
  std::string get_string(int index) const;
  uint32_t get_number(int index) const;
  // Cache first, then the registry; the registry's result is returned.
  int32_t set_string(int index, const std::string& value);
  int32_t set_number(int index, uint32_t value);
  // Copies the communities into their copies (11, 12) again.
  void reload();
  // The configured subnets, as parsed from SubnetInfo at load or as last
  // set from the subnet page.
  std::vector<ConfiguredSubnet> configured_subnets() const;
  void set_configured_subnets(const std::vector<ConfiguredSubnet>& subnets);
  int32_t load_error() const;

 private:
  mutable std::mutex mu_;
  std::string strings_[13];
  uint32_t numbers_[6] = {};
  std::vector<ConfiguredSubnet> subnets_;
  int32_t load_error_ = 0;
};

// The plug-in's one settings object.
DiscoverySettings& settings();

}  // namespace ormidel
