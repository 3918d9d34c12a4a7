// SNMP discovery: print servers behind routers, which the NetBIOS and IPX
// broadcasts do not reach, are asked for their sysObjectID and sysName over
// SNMP (a broadcast, and a sweep of the IP ranges the manager configured);
// those under the maker's arc are written to an LMHOSTS include file, their
// names are taught to the NetBIOS name table, and each gets a session by
// NetBIOS name on the transport that ran the search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sarvid {

class DeviceSink;
class NetbiosTransport;

inline constexpr const char* kSnmpRangesKey =
    "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\SnmpRanges";
// The community of the broadcast, a string value under the Protocols key.
inline constexpr const char* kBroadcastCommunityValue = "SnmpBroadcastCommunity";
inline constexpr const char* kDefaultBroadcastCommunity = "mardok";
// The maker's enterprise arc followed by ".2.4", as identifiers print.
inline constexpr const char* kDevicePrefix = ".1.3.6.1.4.1.32473.2.4";
inline constexpr const char* kSysObjectId = ".1.3.6.1.2.1.1.2.0";
inline constexpr const char* kSysName = ".1.3.6.1.2.1.1.5.0";

inline constexpr size_t kSnmpBatch = 1000;
inline constexpr uint64_t kSnmpCollectMs = 4000;
inline constexpr size_t kSnmpBufferSize = 4500;
// The most sweep targets one run takes (a /16 and then some): the ranges
// come from the registry, and each target costs a request and a millisecond.
inline constexpr size_t kMaxSnmpTargets = 65536;
inline constexpr size_t kFoundNameLength = 8;

// One IP range, 40 bytes as the manager stores it (REG_BINARY).
struct SnmpRangeEntry {
  uint32_t first = 0;  // network byte order
  uint32_t last = 0;   // network byte order
  std::string community;
};

struct SnmpTarget {
  uint32_t address = 0;  // network byte order
  std::string community;
  bool broadcast = false;  // answered by anyone on the transport's subnet
};

struct SnmpFoundDevice {
  std::string name;      // at most 8 characters
  uint32_t address = 0;  // network byte order, the answer's source
  int16_t type = 0;
};

// Every value under the SnmpRanges key that is a valid range: REG_BINARY
// of exactly 40 bytes, first not above last. Returns the number read.
int ReadSnmpRanges(std::vector<SnmpRangeEntry>* ranges);

// The sweep's targets: every address of each range in order, those ending
// in 0 or 255 skipped, at most kMaxSnmpTargets.
std::vector<SnmpTarget> sweep_targets(const std::vector<SnmpRangeEntry>& ranges);

// Encodes one SNMPv1 GetRequest (kind 0) or GetNextRequest (kind 1) for the
// identifiers (dotted text; those that do not parse are left out). *length
// is the capacity on entry and the message size on return; *request_id the
// id the message carries. 1 when the encoding succeeded.
int BuildSnmpRequest(uint8_t* buffer, size_t* length, const char* community,
                     const char* const* identifiers, int count, int kind, long* request_id);

// The type number after the device prefix, as a device type.
int16_t brelloc_type_of_snmp(int number);
// The type of a sysObjectID value: true and *type for a print server's.
bool print_server_type(std::string_view object_id, int16_t* type);
// A name that can stand in the name file and the NetBIOS name table.
bool legal_netbios_name(std::string_view name);

// The folder of the LMHOSTS files: the Windows folder, on Windows NT its
// system32\drivers\etc.
std::filesystem::path lmhosts_folder();

// Replaces the file with `text` in one step; false when it could not.
bool write_whole_file(const std::filesystem::path& path, const std::string& text);

class CLmHost {
 public:
  explicit CLmHost(std::filesystem::path lmhosts);
  // Creates the system LMHOSTS file empty when missing; true when it is there.
  bool OpenLmHostFile();
  // Makes the LMHOSTS file include `include_path` inside its alternate
  // block; 1 when the include line is present afterwards.
  int AddIncludeFile(const std::string& include_path);

  static constexpr const char* kInclude = "#INCLUDE";
  static constexpr const char* kBeginAlternate = "#BEGIN_ALTERNATE";
  static constexpr const char* kEndAlternate = "#END_ALTERNATE";

 private:
  std::filesystem::path lmhosts_;
};

// One SNMP search on one NetBIOS transport.
class CSnmpDiscovery {
 public:
  CSnmpDiscovery(NetbiosTransport& transport, DeviceSink& sink);
  void run(bool sweep, bool broadcast);
  const std::vector<SnmpFoundDevice>& found() const { return found_; }

 private:
  void search(const std::vector<SnmpTarget>& targets);
  void update_name_files();
  void add_sessions();

  NetbiosTransport& transport_;
  DeviceSink& sink_;
  std::vector<SnmpFoundDevice> found_;
};

}  // namespace sarvid
