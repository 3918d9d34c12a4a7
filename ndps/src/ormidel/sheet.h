// The advanced settings: the default settings page, the subnet page and the
// subnet entry dialog.
#pragma once

#include <string>

#include "platform/ui.h"
#include "settings.h"

namespace ormidel {

inline constexpr int kDefaultSettingPage = 156;
inline constexpr int kIpDiscoveryPage = 157;
inline constexpr int kSubnetEntryDialog = 164;
inline constexpr int kAdvancedSheetCaption = 57344;

inline constexpr int kReadCommunityEdit = 101, kWriteCommunityEdit = 102, kHopCountEdit = 104;
inline constexpr int kIpDiscoveryCheck = 1117, kIpxDiscoveryCheck = 1118;
inline constexpr int kSubnetList = 1066, kSubnetAdd = 1116, kSubnetRemove = 1118;
inline constexpr int kSubnetNetwork = 1101, kSubnetMask = 1123;
inline constexpr int kNetworkParts[4] = {1131, 1132, 1133, 1134};
inline constexpr int kMaskParts[4] = {1141, 1142, 1143, 1144};
inline constexpr int kMinHops = 0, kMaxHops = 10;

class CSubnetEntryDlg : public platform::ui::Dialog {
 public:
  explicit CSubnetEntryDlg(QWidget* parent = nullptr);
  void OnOK() override;
  uint8_t network[4] = {};  // masked
  uint8_t mask[4] = {};
};

class CDefaultSettingPage : public platform::ui::PropertyPage {
 public:
  explicit CDefaultSettingPage(DiscoverySettings& settings);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  bool OnApply() override;

 private:
  // The hop count field as a number, or a message shown and nothing.
  bool read_hops(uint32_t* hops);
  void save();
  DiscoverySettings& settings_;
};

class CIPDiscoveryPage : public platform::ui::PropertyPage {
 public:
  explicit CIPDiscoveryPage(DiscoverySettings& settings);
  bool OnInitDialog() override;
  void OnOK() override;  // Cancel keeps what was stored: nothing is written

 private:
  void on_add();
  void on_remove();
  void insert_top(const std::string& network, const std::string& mask);
  DiscoverySettings& settings_;
};

class CAdvancedPropertySheet : public platform::ui::PropertySheet {
 public:
  CAdvancedPropertySheet(DiscoverySettings& settings, QWidget* parent = nullptr);
  int DoModal() override;

 private:
  CDefaultSettingPage defaults_;
  CIPDiscoveryPage subnets_;
};

// Reports a registry write that failed ("ERROR CODE: n").
void report_write_failure(int32_t code);

}  // namespace ormidel
