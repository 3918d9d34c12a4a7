// Everything the status display shows of one print server, read in one
// pass before anything is drawn. Each record sits beside the result code of
// its read, so that the renderers can tell "not configured" (13), "not read
// in this collection" (2) and real failures apart.
//
// Each dialog owns its own snapshot, and every collection starts from
// zeroed records: a line can only ever come from a read of this collection
// that succeeded, never from an earlier device or an earlier refresh.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "kestrad.h"
#include "kestrad_records.h"
#include "records.h"

namespace hemvik {

// Result of a read that did not run in this collection.
inline constexpr int kNotRead = 2;
inline constexpr int kNotConfigured = 13;

// The Windows version the display reports, from the platform's setting.
struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platform = 0;  // 0 Win32s, 1 Windows 9x, 2 Windows NT
};

// The seven event notifications of the Alerts category, in its order.
enum EventFlag {
  kEvFrontPanel, kEvPrinterOffline, kEvOutOfPaper, kEvPsBadConnection, kEvPsConfigError,
  kEvRpBadConnection, kEvRpConfigError, kEventCount
};

// The capabilities the collection and the category list ask about.
inline constexpr uint32_t kCapLpd = 1;
inline constexpr uint32_t kCapRemoteBoot = 3;
inline constexpr uint32_t kCapNoEcp = 8;
inline constexpr uint32_t kCapWins = 25003;
inline constexpr uint32_t kCapSmbBurst = 25013;
inline constexpr uint32_t kCapNcpBurst = 25014;
inline constexpr uint32_t kCapEventlog = 25016;
inline constexpr uint32_t kCapTasks = 25018;
inline constexpr uint32_t kCapAccessKeys = 25020;

class CStatusSnapshot {
 public:
  CStatusSnapshot();
  ~CStatusSnapshot();
  CStatusSnapshot(const CStatusSnapshot&) = delete;
  CStatusSnapshot& operator=(const CStatusSnapshot&) = delete;

  // Collects unless this snapshot already holds a collection; returns the
  // collected flag (1 success, 0 the print server did not answer).
  int CollectStatus(const char* deviceId);
  // Collects again for the stored device ID: 1 on success, 0 when the print
  // server does not answer (the communication message has been shown).
  int Collect();
  // Zeroes every record and sets every result to "not read".
  void Reset();

  // Operating system, read when the snapshot is made.
  OsVersion os{};
  uint32_t versionValid = 0;
  uint32_t collected = 0;

  std::string alias;
  int aliasResult = kNotRead;
  std::string deviceId;  // at most 19 characters
  std::string mac;
  int macResult = kNotRead;
  std::string location;
  int locationResult = kNotRead;
  std::string contact;
  int contactResult = kNotRead;
  uint32_t psMode = 0;
  int psModeResult = kNotRead;
  uint32_t rpMode = 0;
  int rpModeResult = kNotRead;
  DMPrintServices services{};
  int servicesResult = kNotRead;
  DMBrellocStatus status{};
  int statusResult = kNotRead;
  DMIpxProtocolConfig ipx{};
  int ipxResult = kNotRead;
  uint32_t spxRetries = 0, spxTimeout = 0;
  int spxResult = kNotRead;
  uint32_t lipEnabled = 0, lipSize = 0;
  int lipResult = kNotRead;
  DMNetworkAdapterStatus tokenRing{};
  int tokenRingResult = kNotRead;
  DMNetworkAdapterStatus ethernet{};
  int ethernetResult = kNotRead;
  DMTcpipStatus tcpip0{};
  DMTcpipPortStatus tcpip1{};
  DMTcpipMethodStatus tcpip2{};
  std::array<int, 3> tcpipResult{kNotRead, kNotRead, kNotRead};
  uint32_t frameType = 0;
  int frameTypeResult = kNotRead;
  DMSnmpTrapsConfig traps{};
  int trapsResult = kNotRead;
  DMSnmpCommunityConfig communities{};
  int communitiesResult = kNotRead;
  DMPortList ports{};
  int portsResult = kNotRead;
  DMPortStatus portStatus{};
  int portStatusResult = kNotRead;
  DMPortConfig portConfig{};
  int portConfigResult = kNotRead;
  DMPrinterStatus printer0{};
  int printer0Result = kNotRead;
  DMPrinterPanelStatus printer1{};
  int printer1Result = kNotRead;
  DMSmbPsConfig smb0{};
  int smb0Result = kNotRead;
  DMSmbPsStatus smb1{};
  int smb1Result = kNotRead;
  DMApplePsStatus apple{};
  int appleResult = kNotRead;
  DMApplePsConfig appleConfig{};
  int appleConfigResult = kNotRead;
  NdsPsStatus0 nds0{};
  NdsPsStatus2 nds2{};
  NdsPsStatus3 nds3{};
  std::array<int, 4> ndsResult{kNotRead, kNotRead, kNotRead, kNotRead};
  DMNdsRpStatus ndsRp{};
  int ndsRpResult = kNotRead;
  DMBpsStatus0 bps0{};
  DMBpsStatus2 bps2{};
  DMBpsStatus3 bps3{};
  std::array<int, 4> bpsResult{kNotRead, kNotRead, kNotRead, kNotRead};
  DMBrpStatus brp{};
  int brpResult = kNotRead;
  DMRblStatus rblStatus{};
  int rblStatusResult = kNotRead;
  DMRblConfig rbl{};
  int rblResult = kNotRead;
  DMTrelsaConfig trelsa{};
  int trelsaResult = kNotRead;
  DMSendraLpdConfig lpd{};
  int lpdResult = kNotRead;
  DMNcpBurstConfig ncp{};
  int ncpResult = kNotRead;
  DMSmbBurstConfig smbBurst{};
  int smbBurstResult = kNotRead;
  uint32_t tasks = 0;
  int tasksResult = kNotRead;
  DMWinsStatus wins{};
  int winsResult = kNotRead;
  DMIpxStatus ipxStatus{};
  int ipxStatusResult = kNotRead;
  // The access keys themselves are never kept: only whether each is set
  // (parallel port 1 or the internal card, parallel port 2, serial port).
  std::array<bool, 3> keySet{};
  int keysResult = 1;
  std::array<uint32_t, kEventCount> events{};
  uint32_t eventState = 2;  // 0 read and not empty, 1 read failed, 2 not read or empty
  // How the NetWare client is reached: 2 directly, 1 through the helper, 0 not.
  uint16_t clientBinding = 0;
  // Capability values asked in this collection, by id.
  std::map<uint32_t, int> caps;

  int cap(uint32_t id) const {
    auto it = caps.find(id);
    return it == caps.end() ? 0 : it->second;
  }
  bool statusOk() const { return statusResult == 0; }
  bool servicesOk() const { return servicesResult == 0; }
  uint32_t serviceBits() const { return uint32_t(services.services); }
  uint32_t modelType() const { return uint32_t(status.modelType); }

 private:
  int run();
};

}  // namespace hemvik
