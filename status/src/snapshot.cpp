// The collection pass: one read per record that the print server's
// services, modes, model and capabilities make meaningful, each result kept
// beside its record.
#include "snapshot.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "keslo.h"
#include "palvor.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winver.h"

namespace hemvik {

namespace {

// The Windows version record as the configured version would fill it.
OsVersion os_version() {
  // Each case fills major, minor, build and platform in that order, where platform is 0 for
  // Win32s, 1 for Windows 9x and 2 for NT; Win98, for example, gives 4.10 build 1998 on platform
  // 1.
  switch (platform::winver()) {
    case platform::WinVer::Win32s: return {3, 10, 0, 0};
    case platform::WinVer::Win95: return {4, 0, 950, 1};
    case platform::WinVer::Win98: return {4, 10, 1998, 1};
    case platform::WinVer::WinME: return {4, 90, 3000, 1};
    case platform::WinVer::NT351: return {3, 51, 1057, 2};
    case platform::WinVer::NT40: return {4, 0, 1381, 2};
    case platform::WinVer::Win2000: return {5, 0, 2195, 2};
  }
  // A value outside the cases gives an all-zero record, whose platform 0 reads the same as Win32s.
  return {};
}

// Clears a record and stamps its own byte size into it. The size has to come after the memset,
// which would wipe it, and the record must be a plain one, because its bytes are overwritten
// directly.
template <class T>
void zero_sized(T& record) {
  std::memset(&record, 0, sizeof record);
  record.size = sizeof record;
}

// A text the library wrote into a buffer, up to its terminator or the end.
std::string text_of(const char* buffer, size_t size) {
  return std::string(platform::text::field_view(buffer, size));
}

// Indexed by EventFlag: the position of an ID here is the position of its flag in events, so both
// orders must change together.
constexpr uint32_t kEventIds[kEventCount] = {0x2B000001, 0x1D000001, 0x1D000002, 0x1B000001,
                                             0x1B000002, 0x1F000003, 0x1F000004};

}  // namespace

CStatusSnapshot::CStatusSnapshot() : os(os_version()), versionValid(1) { Reset(); }

CStatusSnapshot::~CStatusSnapshot() { Reset(); }

// Leaves deviceId, collected, os and versionValid alone. run() depends on this, since it resets
// first and then reads for the stored device ID.
void CStatusSnapshot::Reset() {
  alias.clear();
  mac.clear();
  location.clear();
  contact.clear();
  aliasResult = macResult = locationResult = contactResult = kNotRead;
  psMode = rpMode = 0;
  psModeResult = rpModeResult = kNotRead;
  zero_sized(services);
  zero_sized(status);
  zero_sized(ipx);
  spxRetries = spxTimeout = lipEnabled = lipSize = frameType = tasks = 0;
  zero_sized(tokenRing);
  zero_sized(ethernet);
  zero_sized(tcpip0);
  zero_sized(tcpip1);
  zero_sized(tcpip2);
  zero_sized(traps);
  zero_sized(communities);
  zero_sized(ports);
  zero_sized(portStatus);
  zero_sized(portConfig);
  zero_sized(printer0);
  zero_sized(printer1);
  zero_sized(smb0);
  zero_sized(smb1);
  zero_sized(apple);
  zero_sized(appleConfig);
  zero_sized(nds0);
  zero_sized(nds2);
  zero_sized(nds3);
  zero_sized(ndsRp);
  zero_sized(bps0);
  zero_sized(bps2);
  zero_sized(bps3);
  zero_sized(brp);
  zero_sized(rblStatus);
  zero_sized(rbl);
  zero_sized(trelsa);
  zero_sized(lpd);
  zero_sized(ncp);
  zero_sized(smbBurst);
  zero_sized(wins);
  zero_sized(ipxStatus);
  for (int* r : {&servicesResult, &statusResult, &ipxResult, &spxResult, &lipResult,
                 &tokenRingResult, &ethernetResult, &frameTypeResult, &trapsResult,
                 &communitiesResult, &portsResult, &portStatusResult, &portConfigResult,
                 &printer0Result, &printer1Result, &smb0Result, &smb1Result, &appleResult,
                 &appleConfigResult, &ndsRpResult, &brpResult, &rblStatusResult, &rblResult,
                 &trelsaResult, &lpdResult, &ncpResult, &smbBurstResult, &tasksResult,
                 &winsResult, &ipxStatusResult})
    *r = kNotRead;
  tcpipResult.fill(kNotRead);
  ndsResult.fill(kNotRead);
  bpsResult.fill(kNotRead);
  keySet.fill(false);
  // Access keys and events do not use kNotRead: 1 is the key result when no read ran, and
  // eventState 2 stands for not read or empty.
  keysResult = 1;
  events.fill(0);
  eventState = 2;
  // With the map empty, cap() answers 0 for each ID, so no capability carries over from an earlier
  // device.
  caps.clear();
  clientBinding = 0;
}

// Once a collection has succeeded, the argument is ignored and the stored flag comes back without
// any read, even for another ID. A failed run leaves the flag 0, so the next call tries again. A
// null ID becomes an empty one, and a long ID is cut to 19 characters.
int CStatusSnapshot::CollectStatus(const char* id) {
  if (collected == 0) {
    Reset();
    deviceId = id ? std::string(platform::text::field_view(id, 19)) : std::string();
    collected = static_cast<uint32_t>(run());
  }
  return static_cast<int>(collected);
}

// Clears the flag and does not set it again, even on success, so a later CollectStatus reads
// afresh.
int CStatusSnapshot::Collect() {
  collected = 0;
  return run();
}

int CStatusSnapshot::run() {
  platform::ui::WaitCursor wait;
  psMode = 0;
  Reset();
  // Holds the 19 characters a device ID may have plus the terminator.
  char name[20] = {};
  platform::text::copy_field(name, deviceId);

  // Despite the name, a nonzero result means no answer. Leaving here, right after the reset, keeps
  // every device result at its unread value.
  if (DMIsBrellocAlive(name) != 0) {
    PalvorDisplayError(16, platform::ui::MB_ICONERROR);
    return 0;
  }

  // The services and the two modes come first because they decide which of the reads below run.
  servicesResult = DMGetPrintServers(name, &services);
  psModeResult = DMGetNWPSOperatingMode(name, &psMode);
  rpModeResult = DMGetNWRPOperatingMode(name, &rpMode);
  {
    char buffer[100] = {};
    // The alias and the MAC address are taken whatever the result, unlike location and contact,
    // which stay empty on failure. The zeroed buffer yields an empty text when the call writes
    // nothing.
    aliasResult = DMGetBrellocAlias(name, buffer, sizeof buffer);
    alias = text_of(buffer, sizeof buffer);
  }
  {
    char buffer[13] = {};
    macResult = DMGetMACAddress(name, buffer);
    mac = text_of(buffer, sizeof buffer);
  }
  {
    char buffer[258] = {};
    locationResult = DMGetBrellocLocation(name, buffer, sizeof buffer);
    if (locationResult == 0) location = text_of(buffer, sizeof buffer);
  }
  {
    char buffer[258] = {};
    contactResult = DMGetBrellocContact(name, buffer, sizeof buffer);
    if (contactResult == 0) contact = text_of(buffer, sizeof buffer);
  }
  lipResult = DMGetLIPConfig(name, &lipEnabled, &lipSize);
  frameTypeResult = DMGetIPXFrameTypeConfig(name, &frameType);
  statusResult = DMGetBrellocStatus(name, &status);
  ipxResult = DMGetIPXProtocolConfig(name, 0, &ipx);
  spxResult = DMGetSPXProtocolConfig(name, &spxRetries, &spxTimeout);
  portConfigResult = DMGetPortConfig(name, &portConfig);

  // The network type means something only if the status read succeeded. Type 1 fills the token
  // ring record, 2 or 4 the Ethernet one; with another type both results stay kNotRead.
  if (statusOk()) {
    const uint32_t net = uint32_t(status.networkType);
    if (net == 1) tokenRingResult = DMGetNetworkAdapterStatus(name, 1, &tokenRing);
    if (net == 2 || net == 4) ethernetResult = DMGetNetworkAdapterStatus(name, 0, &ethernet);
  }

  printer0Result = DMGetPrinterStatus(name, 0, &printer0);
  // Level 1 fills a different record through the same function, hence the cast; printer1 carries
  // its own size from Reset.
  printer1Result = DMGetPrinterStatus(name, 1, reinterpret_cast<DMPrinterStatus*>(&printer1));
  portsResult = DMGetPorts(name, &ports);
  portStatusResult = DMGetPortStatus(name, 1, &portStatus);
  trelsaResult = DMGetTrelsaConfig(name, &trelsa);

  // A failed services read counts as no services, so each read gated by a bit is skipped. Bits
  // 0x52, for example, open TCP/IP with SNMP (0x40), SMB (0x10) and, if psMode is 2, NDS (0x2).
  const uint32_t bits = servicesOk() ? serviceBits() : 0;
  if (bits & 0x40) {
    tcpipResult[0] = DMGetTcpipStatus(name, 0, &tcpip0);
    tcpipResult[1] = DMGetTcpipStatus(name, 1, &tcpip1);
    tcpipResult[2] = DMGetTcpipStatus(name, 2, &tcpip2);
    trapsResult = DMGetSnmpTrapsConfig(name, 0, &traps);
    communitiesResult = DMGetSnmpCommunityConfig(name, 0, &communities);
  }
  if (bits & 0x10) {
    smb0Result = DMGetSMBPSStatus(name, 0, &smb0);
    smb1Result = DMGetSMBPSStatus(name, 1, &smb1);
  }
  if (bits & 0x20) {
    appleResult = DMGetApplePSStatus(name, 0, &apple);
    appleConfigResult = DMGetApplePSConfig(name, 0, &appleConfig);
  }
  if (statusOk() && (modelType() == 8 || modelType() == 4)) {
    rblStatusResult = DMGetRBLStatus(name, &rblStatus);
    rblResult = DMGetRBLConfig(name, &rbl);
  }
  // The mode picks one NetWare family and the service bit must agree: with bits 0x3 and psMode 1
  // only the bindery records are read. The result index is the level asked for, so slot 1 stays
  // kNotRead in both arrays.
  if (psModeResult == 0 && psMode == 2 && (bits & 0x2)) {
    ndsResult[0] = DMGetNDSPSStatus(name, 0, &nds0);
    ndsResult[2] = DMGetNDSPSStatus(name, 2, &nds2);
    ndsResult[3] = DMGetNDSPSStatus(name, 3, &nds3);
  } else if (psModeResult == 0 && psMode == 1 && (bits & 0x1)) {
    bpsResult[0] = DMGetBinderyPSStatus(name, 0, &bps0);
    bpsResult[2] = DMGetBinderyPSStatus(name, 2, &bps2);
    bpsResult[3] = DMGetBinderyPSStatus(name, 3, &bps3);
  }
  if (rpModeResult == 0 && rpMode == 2 && (bits & 0x8)) {
    ndsRpResult = DMGetNDSRPStatus(name, 0, &ndsRp);
  } else if (rpModeResult == 0 && rpMode == 1 && (bits & 0x4)) {
    brpResult = DMGetBRPStatus(name, 0, &brp);
  }

  // Must run before the cap() tests below, which see 0 for an ID that has not been asked. The IDs
  // not tested here are stored for later users of the snapshot.
  for (uint32_t id : {kCapLpd, kCapRemoteBoot, kCapNoEcp, kCapWins, kCapSmbBurst, kCapNcpBurst,
                      kCapEventlog, kCapTasks, kCapAccessKeys})
    caps[id] = DMGetBrellocCaps(name, id);
  if (cap(kCapLpd)) lpdResult = DMGetSendraLPDConfig(name, &lpd);
  if (cap(kCapNcpBurst)) ncpResult = DMGetNCPBurstConfig(name, &ncp);
  if (cap(kCapSmbBurst)) smbBurstResult = DMGetSMBBurstConfig(name, &smbBurst);
  if (cap(kCapWins)) winsResult = DMGetWINSStatus(name, 0, &wins);
  if (cap(kCapTasks) && statusOk()) tasksResult = DMGetAllEnabledTasks(name, &tasks);

  ipxStatusResult = DMGetIPXStatus(name, 0, &ipxStatus);

  KesloClientInfo client{};
  // This describes the workstation, not the print server. Without a return of 1 the binding keeps
  // the 0 from Reset.
  if (KesloGetClientInfo(&client) == 1) clientBinding = uint16_t(client.binding);

  if (cap(kCapAccessKeys)) {
    // Only whether each key is set is kept; the keys are wiped at once.
    DMPortSecurityInfo keys{};
    keysResult = DMGetPortSecurityInfo(name, &keys);
    keySet = {keys.szKeyParallel1[0] != 0, keys.szKeyParallel2[0] != 0, keys.szKeySerial[0] != 0};
    // A plain memset of a local about to go out of scope may be optimized away; explicit_bzero is
    // not.
    explicit_bzero(&keys, sizeof keys);
  } else {
    keysResult = 1;
  }

  auto list = std::make_unique<DMEventlogNotifyConfig>();
  std::memset(list.get(), 0, sizeof *list);
  list->size = sizeof *list;
  // A failure here does not fail the collection: only eventState records it, and the other records
  // stay valid.
  if (DMGetEventlogNotifyConfig(name, list.get()) != 0) {
    eventState = 1;
    return 1;
  }
  // The count comes from the read, so it is capped before it bounds the loop. The unsigned cast
  // turns a negative count into a huge one, which the cap also catches.
  const uint32_t count = std::min<uint32_t>(uint32_t(list->count), 256);
  if (count != 0) eventState = 0;
  // Unknown IDs are passed over and repeats set the same flag again, so order does not matter. The
  // entries 0x1D000001, 0x12345678, 0x1D000001 set only events[1], kEvPrinterOffline.
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t id = uint32_t(list->entry[i].eventId);
    for (int e = 0; e < kEventCount; ++e)
      if (kEventIds[e] == id) events[e] = 1;
  }
  return 1;
}

}  // namespace hemvik
