// Ulvana's resources: its string table and dialog templates, and the
// numbers the code and the tests name them by.
#pragma once

#include "platform/ui.h"

namespace ulvana {

platform::ui::Module& resources();

inline constexpr int kAddPortDialog = 134;
inline constexpr int kPageSelectDomain = 129;
inline constexpr int kPageSelectDevice = 132;
inline constexpr int kPageSelectPort = 136;
inline constexpr int kPasswordDialog = 141;
// The browse wizard has no caption; the modal driver knows it by this id.
inline constexpr int kBrowseWizard = 130;

// Controls.
inline constexpr int kPathEdit = 1008;
inline constexpr int kBrowseButton = 1009;
inline constexpr int kAddPortHelp = 1007;
inline constexpr int kDomainTree = 1002;
inline constexpr int kDeviceTree = 1003;
inline constexpr int kPortTree = 1010;
inline constexpr int kPasswordEdit = 1011;
inline constexpr int kConfirmEdit = 1012;
inline constexpr int kPasswordHelp = 1013;

// Messages.
enum : int {
  IDS_PRINTER_NOT_FOUND = 2,
  IDS_PORT_LIST_FAILED = 3,
  IDS_PORT_EXISTS = 4,
  IDS_PATH_EMPTY = 5,
  IDS_NO_PORT_SELECTED = 8,
  IDS_TITLE = 9,
  IDS_NOTHING_TO_CONFIGURE = 10,
  IDS_NO_DOMAIN_SELECTED = 11,
  IDS_NOT_A_PRINT_SERVER = 13,
  IDS_NO_DEVICE_SELECTED = 14,
  IDS_NO_MEMORY = 15,
  IDS_PASSWORDS_DIFFER = 18,
  IDS_REMOVE_PASSWORD = 19,
  IDS_PASSWORD_CHARACTERS = 20,
};

// Help topics.
inline constexpr uint32_t kAddPortTopic = 0x2000;
inline constexpr uint32_t kPasswordTopic = 0x3000;

}  // namespace ulvana
