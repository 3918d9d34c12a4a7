// The Communications sheet: how the transport reaches and finds print
// servers (protocols, retries, IPX search, the IP ranges of the SNMP sweep).
// The sheet only writes settings; the transport reads them at its next start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "sibrel.h"

namespace dravik32 {

inline constexpr int IDD_COMM_ADV = 566;
inline constexpr int IDD_RETRY = 594;
inline constexpr int IDD_QB_COMM = 565;
inline constexpr int IDD_SNMP_DISCOVERY = 591;
inline constexpr int IDD_RANGE = 592;
inline constexpr int IDD_FIND_SUBNETS = 593;
inline constexpr int IDS_COMM_CAPTION = 61474;
inline constexpr const char* kProtocolsKey = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";
inline constexpr const char* kSnmpRangesKey = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\SnmpRanges";
inline constexpr const char* kDefaultCommunity = "mardok";

// One setting of the Protocols key: its name and its value when missing.
struct CommSetting {
  const char* name;
  uint32_t missing;
};
uint32_t ReadCommSetting(const char* name);

// An IP range of the SNMP sweep with its read community.
struct SnmpRange {
  std::array<uint8_t, 4> first{};
  std::array<uint8_t, 4> last{};
  std::string community;  // at most 31 characters
  bool operator==(const SnmpRange&) const = default;
  uint32_t first_u32() const;
  uint32_t last_u32() const;
  // "a.b.c.d - e.f.g.h"
  std::string text() const;
};
inline constexpr size_t kRangeValueSize = 40;
// The 40-byte registry value: both addresses in address order, then the
// community, NUL-terminated and zero-filled.
std::vector<uint8_t> EncodeRange(const SnmpRange& r);
// Ranges as the key holds them, in enumeration order: each value's first 40
// bytes; a value shorter than 40 bytes is skipped; a value longer than 200
// bytes or a name of 40 characters or more ends the reading.
std::vector<SnmpRange> ReadRanges();
// Stores the ranges in this order. The new values are written first and
// the ones they replace removed after, so a failure leaves the old ranges
// (and removes what it wrote of the new). False on failure.
bool WriteRanges(const std::vector<SnmpRange>& ranges);
// Test support: the n-th value write of the next WriteRanges calls fails as
// a registry failure would (0: none).
void FailRangeValueWriteForTests(int n);
// The range of a router interface: its network, all addresses of it.
SnmpRange RangeOfInterface(uint32_t address_host_order, uint32_t mask_host_order);
// A community as a list shows it: never in the clear.
std::string MaskedCommunity(const std::string& community);

// The sheet (command 32822): four pages, run modally; on OK, message 61475.
int RunCommunicationsSheet(QWidget* parent);

class CUiRangeDlg : public platform::ui::Dialog {
 public:
  CUiRangeDlg(const SnmpRange* initial, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  const SnmpRange& range() const { return range_; }

 private:
  SnmpRange range_;
  bool editing_;
  CUiComCtrlEditSnmpCommunityName community_;
};

class CUiFindSubnetsDlg : public platform::ui::Dialog {
 public:
  CUiFindSubnetsDlg(std::string router, std::string community, QWidget* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  const std::string& router() const { return router_; }
  const std::string& community() const { return community_text_; }

 private:
  std::string router_;
  std::string community_text_;
  CUiComCtrlEditSnmpCommunityName community_;
};

class CUiSnmpDiscoveryPage : public platform::ui::PropertyPage {
 public:
  CUiSnmpDiscoveryPage();
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void OnOK() override;
  // The page's ranges, top row first.
  const std::vector<SnmpRange>& rows() const { return rows_; }
  // Adds a range at the top; false (and message 61483 unless quiet) when it
  // is there already.
  bool AddRange(const SnmpRange& r, bool quiet);
  void OnAdd();
  void OnEdit();
  void OnRemove();
  void OnFindSubnets();
  // A range found from a router that needs the administrator's word:
  // loopback, or a mask wider than /16 (tests answer it).
  bool ConfirmRouterRange(const SnmpRange& r, uint32_t mask_host_order);

 private:
  void refill();
  void enable();
  int selected() const;
  std::vector<SnmpRange> rows_;
  int enabled_ = 0;
};

}  // namespace dravik32
