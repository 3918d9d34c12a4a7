// The texts and dialog templates of the protocol sheets (Microsoft
// networking, AppleTalk, IPX, protocol tasks, alerts, remote boot load), and
// the numbers the code and the tests name them by.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace palvor {

// Both functions return vectors by value, so each call hands the caller a list of its own. The
// constants below are the keys into them: sheet captions and IDS_ numbers name strings, dialog and
// page numbers name templates. A number changed here has to change in the matching table too.
std::vector<platform::ui::StringEntry> protocol_strings();
std::vector<platform::ui::DialogTemplate> protocol_templates();

// Sheets (by caption string) and dialogs.
inline constexpr int kProtocolSheetCaption = 61593;
// Captions share one number range with the IDS_ values below: 61451 and 61456 lie on either side
// of IDS_ATK_CHOOSER_IN_USE, 61454. A new string number must therefore be checked against both
// lists.
inline constexpr int kProSheetCaption = 61456;
inline constexpr int kAtkSheetCaption = 61451;
inline constexpr int kNtSheetCaption = 61474;
inline constexpr int kAlertServerDialog = 165;
inline constexpr int kCopyProgressDialog = 1020;

// Pages.
inline constexpr int kPageProtocolEnable = 1025;
// Page numbers interleave with the dialog numbers above, as 165 falls between 164 and 167, so the
// two groups must stay free of duplicates together.
inline constexpr int kPageProIPX = 161;
inline constexpr int kPageProSAP = 162;
inline constexpr int kPageProNCP = 163;
inline constexpr int kPageProSPX = 164;
inline constexpr int kPageProLIP = 209;
inline constexpr int kPageNcpBurst = 1023;
inline constexpr int kPageAtkDevice = 216;
inline constexpr int kPageAtkPort = 217;
inline constexpr int kPageNtName = 171;
inline constexpr int kPageNtParallel1 = 167;
inline constexpr int kPageNtSerial = 168;
inline constexpr int kPageNtParallel2 = 169;
inline constexpr int kPageNtInternal = 170;
inline constexpr int kPageSmbBurst = 1024;
inline constexpr int kPageRblNetbios = 135;
inline constexpr int kPageRblBindery = 136;
inline constexpr int kPageRblNds = 137;

// Unscoped with int beneath, so an enumerator passes as a plain int string number without a cast.
// The entries are grouped by sheet, not sorted: the last one is 61303 while 61675 is already
// taken, so the end of the list does not show the next free number.
enum : int {
  IDS_ATK_FONT_AUTO = 61615,
  IDS_ATK_GET_FAILED = 61614,
  IDS_ATK_NO_MEMORY = 61616,
  IDS_ATK_SET_FAILED = 61617,
  IDS_ATK_NO_CHOOSER = 61479,
  IDS_ATK_CHOOSER_IN_USE = 61454,
  IDS_PRO_GET_FAILED = 61516,
  IDS_PRO_FRAME_FAILED = 61525,
  IDS_PRO_SET_FAILED = 61524,
  IDS_PRO_SPX_FAILED = 61526,
  IDS_TASKS_WARNING = 61675,
  IDS_TASKS_SET_FAILED = 61631,
  IDS_ALERT_NO_INI = 61465,
  IDS_ALERT_CONTINUE = 61466,
  IDS_ALERT_SAVED = 61467,
  IDS_ALERT_REMOVE_CONFIRM = 61468,
  IDS_ALERT_REMOVED = 61473,
  IDS_ALERT_NO_SERVER = 61464,
  IDS_ALERT_INI_FILE = 61470,
  IDS_ALERT_INI_SECTION = 61471,
  IDS_ALERT_INI_KEY = 61472,
  IDS_NT_GET_FAILED = 61515,
  IDS_NT_SET_FAILED = 61508,
  IDS_NT_BAD_DOMAIN = 61476,
  IDS_NT_BAD_PORT = 61477,
  IDS_NT_SHARE_NOT_UNIQUE_1 = 61599,
  IDS_NT_SHARE_NOT_UNIQUE_2 = 61600,
  IDS_NT_WORKGROUP = 61498,
  IDS_RBL_SET_FAILED = 61613,
  IDS_RBL_NO_USER = 61644,
  IDS_RBL_BINDERY_UNAVAILABLE = 61611,
  IDS_RBL_NDS_UNAVAILABLE = 61612,
  IDS_RBL_NETBIOS_UNAVAILABLE = 61610,
  IDS_APP_UNABLE_TO_CONNECT = 58112,
  IDS_APP_MISSING_SERVER = 61291,
  IDS_APP_INSTALL_NOW = 61287,
  IDS_APP_MISSING_BOTH = 61292,
  IDS_APP_NEWER = 61293,
  IDS_APP_INSTALLED = 61295,
  IDS_APP_INSTALLED_BOTH = 61296,
  IDS_APP_UPDATED = 61298,
  IDS_APP_NOT_COPIED = 61299,
  IDS_APP_FILTER = 61300,
  IDS_APP_WRONG_FILE = 59190,
  IDS_APP_NO_RIGHTS = 59191,
  IDS_APP_FILE_EN = 4806,
  IDS_APP_FILE_TN = 4807,
  IDS_APP_FILE_ENL = 61310,
  IDS_APP_FILE_TNL = 61311,
  IDS_APP_BAD_PATH = 61301,
  IDS_RBL_TOO_LONG = 61302,
  IDS_RBL_NDS_TOO_LONG = 61303,
};

}  // namespace palvor
