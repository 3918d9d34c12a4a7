// The read operations of the device management library, each called with a
// caller's record of exactly its size on the heap (so that a write past it
// is caught), and every result code a read may answer. Shared by the tests
// that feed the library hostile device replies.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "kestrad.h"

namespace dm_reads {

// A caller's record of exactly its size on the heap, with its size field set.
template <class T>
struct Heap {
  // The vector owns the record, so the pointer from get() is good only while this Heap lives.
  // Bytes other than the size field start at zero, so a field that a call leaves alone reads as 0.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(T), 0);
  Heap() {
    uint32_t size = sizeof(T);
    // The size goes into the first four bytes, which holds only for records that begin with a
    // 32-bit size field. For a plain uint32_t, as with DMGetAutoRecovery, those four bytes are the
    // whole buffer, so the call is handed a variable that starts at 4, not 0. A type under four
    // bytes stays all zero, since the copy would run past its end.
    if (sizeof(T) >= 4) std::memcpy(bytes.data(), &size, 4);
  }
  T* get() { return reinterpret_cast<T*>(bytes.data()); }
};

// Turns a read that takes a name and a record into one that takes the name alone, so that reads
// with different record types fit in one table. T appears in no parameter and must be spelled out
// by the caller; F is deduced, and may be an export itself or a lambda that fills in further
// arguments.
template <class T, class F>
std::function<int(const char*)> with(F f) {
  // f is captured by copy because the returned function outlives the argument, which is often a
  // temporary lambda.
  return [f](const char* n) {
    // A new record for each call keeps one reply's data from showing up in the next. It is freed
    // on return, so only the result code comes out.
    Heap<T> h;
    return f(n, h.get());
  };
}

using Read = std::pair<const char*, std::function<int(const char*)>>;

// The table is built on the first call and the same one is handed out afterwards. An export listed
// more than once has the number it is called with in its label, so that its entries can be told
// apart. In a new entry, the length passed must equal the length allocated, as with the 48 bytes
// for the alias, or an overrun could go unnoticed.
inline const std::vector<Read>& read_exports() {
  static const std::vector<Read> reads = {
      {"DMIsBrellocAlive", [](const char* n) { return DMIsBrellocAlive(n); }},
      {"DMGetBrellocStatus", with<DMBrellocStatus>(DMGetBrellocStatus)},
      {"DMGetBrellocAlias",
       [](const char* n) { std::vector<char> b(48); return DMGetBrellocAlias(n, b.data(), 48); }},
      {"DMGetBrellocLocation",
       [](const char* n) { std::vector<char> b(64); return DMGetBrellocLocation(n, b.data(), 64); }},
      {"DMGetBrellocContact",
       [](const char* n) { std::vector<char> b(64); return DMGetBrellocContact(n, b.data(), 64); }},
      {"DMHasPassword", [](const char* n) { return DMHasPassword(n); }},
      {"DMValidatePassword", [](const char* n) { return DMValidatePassword(n, "SECRET"); }},
      {"DMGetMACAddress",
       [](const char* n) { std::vector<char> b(13); return DMGetMACAddress(n, b.data()); }},
      {"DMGetAutoRecovery", with<uint32_t>(DMGetAutoRecovery)},
      {"DMGetPrintServers", with<DMPrintServices>(DMGetPrintServers)},
      {"DMReadMemory",
       [](const char* n) { std::vector<uint8_t> b(600); return DMReadMemory(n, 0, 600, b.data()); }},
      {"DMReadFlashRaw",
       [](const char* n) {
         std::vector<uint8_t> b(64);
         // Both are passed by address, so the call can change them; as locals they start from the
         // same values on each read.
         uint32_t type = 0xFFFE, handle = 0xFFFFFFFF;
         return DMReadFlashRaw(n, &type, b.data(), 64, 1, &handle);
       }},
      {"DMReadFlashRawEx",
       [](const char* n) {
         // Unlike DMReadFlashRaw, no argument here tells the call how large the buffer is: length
         // goes in as 0. The 1024 bytes therefore have to cover the most it may write.
         std::vector<uint8_t> b(1024);
         uint32_t type = 0xFFFE, handle = 0xFFFFFFFF, length = 0;
         return DMReadFlashRawEx(n, &type, 1, &handle, b.data(), &length);
       }},
      {"DMGetRMACounter", with<DMRmaCounter>(DMGetRMACounter)},
      {"DMGetPJLConfig",
       [](const char* n) { std::vector<uint8_t> b(12); return DMGetPJLConfig(n, b.data()); }},
      {"DMGetManufacturingInfo", with<DMManufacturingInfo>(DMGetManufacturingInfo)},
      {"DMGetConfigurationInfo", with<DMConfigurationInfo>(DMGetConfigurationInfo)},
      {"DMGetLastKnownDeviceIds", with<DMDeviceIds>(DMGetLastKnownDeviceIds)},
      {"DMGetInstalledDeviceIds", with<DMDeviceIds>(DMGetInstalledDeviceIds)},
      {"DMGetPorts", with<DMPortList>(DMGetPorts)},
      {"DMGetPortConfig", with<DMPortConfig>(DMGetPortConfig)},
      {"DMGetPortStatus 0",
       with<DMPortConfig>([](const char* n, DMPortConfig* c) { return DMGetPortStatus(n, 0, c); })},
      {"DMGetPortStatus 1",
       with<DMPortStatus>([](const char* n, DMPortStatus* c) { return DMGetPortStatus(n, 1, c); })},
      {"DMGet1284DeviceIds", with<DMDeviceIds>(DMGet1284DeviceIds)},
      {"DMGetPortSecurityInfo", with<DMPortSecurityInfo>(DMGetPortSecurityInfo)},
      {"DMGetTcpipConfig", with<DMTcpipConfig>([](const char* n, DMTcpipConfig* c) {
         // with supplies just the name and the record, so the lambda fixes the argument between
         // them.
         return DMGetTcpipConfig(n, 0, c);
       })},
      {"DMGetTcpipStatus 0", with<DMTcpipStatus>([](const char* n, DMTcpipStatus* c) {
         return DMGetTcpipStatus(n, 0, c);
       })},
      {"DMGetTcpipStatus 1", with<DMTcpipPortStatus>([](const char* n, DMTcpipPortStatus* c) {
         // The number selects the record: 0, 1 and 2 each go with a type of their own. The type
         // given to with must match it, because the buffer's length and size field both come from
         // that type.
         return DMGetTcpipStatus(n, 1, c);
       })},
      {"DMGetTcpipStatus 2", with<DMTcpipMethodStatus>([](const char* n, DMTcpipMethodStatus* c) {
         return DMGetTcpipStatus(n, 2, c);
       })},
      {"DMGetWINSConfig", with<DMWinsConfig>(DMGetWINSConfig)},
      {"DMGetWINSStatus", with<DMWinsStatus>([](const char* n, DMWinsStatus* c) {
         return DMGetWINSStatus(n, 0, c);
       })},
      {"DMGetSendraLPDConfig", with<DMSendraLpdConfig>(DMGetSendraLPDConfig)},
      {"DMGetSnmpTrapsConfig", with<DMSnmpTrapsConfig>([](const char* n, DMSnmpTrapsConfig* c) {
         return DMGetSnmpTrapsConfig(n, 0, c);
       })},
      {"DMGetSnmpCommunityConfig",
       with<DMSnmpCommunityConfig>([](const char* n, DMSnmpCommunityConfig* c) {
         return DMGetSnmpCommunityConfig(n, 0, c);
       })},
      {"DMGetSMBPSConfig", with<DMSmbPsConfig>([](const char* n, DMSmbPsConfig* c) {
         return DMGetSMBPSConfig(n, 0, c);
       })},
      {"DMGetSMBPSStatus 0", with<DMSmbPsConfig>([](const char* n, DMSmbPsConfig* c) {
         // Number 0 is read into the configuration record, and only number 1 into DMSmbPsStatus.
         return DMGetSMBPSStatus(n, 0, c);
       })},
      {"DMGetSMBPSStatus 1", with<DMSmbPsStatus>([](const char* n, DMSmbPsStatus* c) {
         return DMGetSMBPSStatus(n, 1, c);
       })},
      {"DMGetSMBBurstConfig", with<DMSmbBurstConfig>(DMGetSMBBurstConfig)},
      {"DMGetSMBBurstDefaults", with<DMSmbBurstConfig>(DMGetSMBBurstDefaults)},
      {"DMGetApplePSConfig", with<DMApplePsConfig>([](const char* n, DMApplePsConfig* c) {
         return DMGetApplePSConfig(n, 0, c);
       })},
      {"DMGetApplePSStatus 0", with<DMApplePsStatus>([](const char* n, DMApplePsStatus* c) {
         return DMGetApplePSStatus(n, 0, c);
       })},
      {"DMGetApplePSStatus 1",
       [](const char* n) {
         std::vector<uint8_t> b(300, 0);
         uint32_t size = 300;
         // The buffer is 300 bytes rather than the size of a type, so with does not fit, and the
         // size field is written by hand as Heap would do it. It must stay equal to the
         // allocation.
         std::memcpy(b.data(), &size, 4);
         return DMGetApplePSStatus(n, 1, b.data());
       }},
      {"DMGetIPXProtocolConfig",
       with<DMIpxProtocolConfig>([](const char* n, DMIpxProtocolConfig* c) {
         return DMGetIPXProtocolConfig(n, 0, c);
       })},
      {"DMGetIPXFrameTypeConfig", with<uint32_t>(DMGetIPXFrameTypeConfig)},
      {"DMGetLIPConfig",
       [](const char* n) {
         // Two separate outputs instead of one record, so this read is called directly.
         uint32_t a = 0, b = 0;
         return DMGetLIPConfig(n, &a, &b);
       }},
      {"DMGetIPXStatus",
       with<DMIpxStatus>([](const char* n, DMIpxStatus* c) { return DMGetIPXStatus(n, 0, c); })},
      {"DMGetSPXProtocolConfig",
       [](const char* n) {
         uint32_t a = 0, b = 0;
         return DMGetSPXProtocolConfig(n, &a, &b);
       }},
      {"DMGetNCPBurstConfig", with<DMNcpBurstConfig>(DMGetNCPBurstConfig)},
      {"DMGetNcpBurstDefaults", with<DMNcpBurstConfig>(DMGetNcpBurstDefaults)},
      {"DMGetAllEnabledTasks", with<uint32_t>(DMGetAllEnabledTasks)},
      {"DMIsTaskEnabled", [](const char* n) { return DMIsTaskEnabled(n, 1); }},
      {"DMGetNetworkAdapterStatus 1",
       with<DMNetworkAdapterStatus>([](const char* n, DMNetworkAdapterStatus* c) {
         return DMGetNetworkAdapterStatus(n, 1, c);
       })},
      {"DMGetNetworkAdapterStatus 2",
       with<DMNetworkAdapterStatus>([](const char* n, DMNetworkAdapterStatus* c) {
         return DMGetNetworkAdapterStatus(n, 2, c);
       })},
      {"DMGetTokenRingConfig", with<DMTokenRingConfig>(DMGetTokenRingConfig)},
      {"DMGetPrinterStatus 0", with<DMPrinterStatus>([](const char* n, DMPrinterStatus* c) {
         return DMGetPrinterStatus(n, 0, c);
       })},
      {"DMGetPrinterStatus 1",
       with<DMPrinterPanelStatus>([](const char* n, DMPrinterPanelStatus* c) {
         // The parameter is a DMPrinterStatus pointer whatever the number, hence the cast. The
         // buffer behind it is only as long as DMPrinterPanelStatus, and its size field says so.
         return DMGetPrinterStatus(n, 1, reinterpret_cast<DMPrinterStatus*>(c));
       })},
      {"DMGetRBLConfig", with<DMRblConfig>(DMGetRBLConfig)},
      {"DMGetRBLStatus", with<DMRblStatus>(DMGetRBLStatus)},
      {"DMGetTrelsaConfig", with<DMTrelsaConfig>(DMGetTrelsaConfig)},
      {"DMGetEventlogNotifyConfig", with<DMEventlogNotifyConfig>(DMGetEventlogNotifyConfig)},
      {"DMGetDiagPageConfig",
       [](const char* n) {
         uint32_t a = 0, b = 0;
         return DMGetDiagPageConfig(n, &a, &b);
       }},
  };
  return reads;
}

// Every answer a read export may give: not available, success, refused or
// unknown (the identification can fail on a garbled status), the wrong
// network type for the adapter reads, the record or port errors, and the
// mapped device statuses.
inline const std::set<int>& read_results() {
  // One set serves all the reads together, so a code that only some of them can give is accepted
  // from any. A code in a gap, such as 5, is not in the set; a new result code has to be added
  // here before a test that checks against it will accept it.
  static const std::set<int> results = {-1, 0, 1, 2, 3, 4, 13, 16, 17, 18, 20, 23, 24, 25, 28, 30};
  return results;
}

}  // namespace dm_reads
