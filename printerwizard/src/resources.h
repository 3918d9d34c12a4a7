// Jastel's resources: its string table and dialog templates, and the
// numbers the code and the tests name them by.
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace jastel {

platform::ui::Module& resources();

// Dialogs and wizard pages.
inline constexpr int kPasswordDialog = 157;
inline constexpr int kIntroPage = 129;
inline constexpr int kPrintModePage = 10007;
inline constexpr int kDiscoveryPage = 102;
inline constexpr int kDriverPage = 563;
inline constexpr int kReplaceDriverPage = 10003;
inline constexpr int kDosPrintingPage = 565;
inline constexpr int kPrinterNamePage = 10005;
inline constexpr int kTestPage = 10006;
inline constexpr int kSetupProgramPage = 10009;
// The sheet has no template; the modal driver knows it by this id.
inline constexpr int kWizardSheet = 32849;

// Controls.
inline constexpr int kPasswordEdit = 1027;
inline constexpr int kPasswordText = 1028;
inline constexpr int kIntroText = 1029;
inline constexpr int kRadioMonitor = 1014;
inline constexpr int kRadioLpr = 1015;
inline constexpr int kRadioShared = 1016;
inline constexpr int kRadioNetWare = 1017;

// Help topics the pages open themselves.
inline constexpr uint32_t kHelpNoPrintServer = 0x40000;
inline constexpr uint32_t kHelpNetWare = 0x40010;
inline constexpr uint32_t kHelpShared = 0x40020;
inline constexpr uint32_t kHelpLpr = 0x40030;

// Messages.
enum : int {
  IDS_NO_IP_ADDRESS = 107,
  IDS_NO_TCPIP = 111,
  IDS_TITLE = 32849,
  IDS_HELP_FILE = 32902,
  IDS_WRONG_PASSWORD = 32930,
  IDS_TITLE_AUTOMATIC = 32931,
  IDS_INTRO_AUTOMATIC = 32932,
  IDS_NO_LPD_SERVICE = 32934,
  // A typed printer password holds letters and digits only, as the port
  // monitor's own password dialog requires.
  IDS_PASSWORD_CHARACTERS = 32940,
};

}  // namespace jastel
