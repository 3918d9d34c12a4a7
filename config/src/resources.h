// Palvor's resources: its string table and dialog templates, and the
// numbers the code and the tests name them by.
#pragma once

#include "platform/ui.h"

namespace palvor {

platform::ui::Module& resources();

// Dialogs and sheets (a sheet's modal id is its caption string).
inline constexpr int kResetDialog = 227;
inline constexpr int kOpResultsDialog = 173;
inline constexpr int kInvalidAddrDialog = 1026;
inline constexpr int kNetUpdateDialog = 166;
inline constexpr int kUnixSheetCaption = 61499;
inline constexpr int kQbPropCaption = 59189;
inline constexpr int kSecurityCaption = 61672;

// Pages of the TCP/IP and SNMP sheet.
inline constexpr int kPageUnixIP = 152;
inline constexpr int kPageSNMPCmnty = 153;
inline constexpr int kPageSNMPTraps = 155;
inline constexpr int kPageSendraTcp = 215;
inline constexpr int kPageSendraLpd = 106;
inline constexpr int kPageWins = 226;
inline constexpr int kPageAlerts = 228;

// Pages of the device properties sheet.
inline constexpr int kPageDevInfo = 205;
inline constexpr int kPageParallel = 195;
inline constexpr int kPageSerial = 203;
inline constexpr int kPageMio = 221;
inline constexpr int kPageTokenRing = 220;
inline constexpr int kPageDiag = 222;

// Pages of the passwords sheet.
inline constexpr int kPageDevPwd = 206;
inline constexpr int kPageKeyParallel2 = 1027;
inline constexpr int kPageKeySerial = 1028;
inline constexpr int kPageKeyParallel1 = 1029;
inline constexpr int kPageKeyInternal = 1030;
inline constexpr int kPageOldFwParallel1 = 1032;
inline constexpr int kPageOldFwParallel2 = 1033;
inline constexpr int kPageOldFwSerial = 1034;
inline constexpr int kPageOldFwInternal = 1035;
inline constexpr int kPageUnsupParallel1 = 1031;
inline constexpr int kPageUnsupParallel2 = 1036;
inline constexpr int kPageUnsupSerial = 1037;
inline constexpr int kPageUnsupInternal = 1038;

// Strings named by the code.
enum : int {
  IDS_NOT_SUPPORTED = 4819,
  IDS_SERVER_NAME_FMT = 4820,
  IDS_NAME_IN_USE = 4821,
  IDS_SERVER_ALIAS_FMT = 4822,
  IDS_HELP_FILE = 4823,
  IDS_LABEL_NDS_PS = 59142,
  IDS_LABEL_NDS_RP = 59143,
  IDS_LABEL_BINDERY_PS = 59144,
  IDS_LABEL_BINDERY_RP = 59145,
  IDS_LABEL_SMB = 59146,
  IDS_LABEL_TCPIP = 59151,
  IDS_LABEL_APPLETALK = 59152,
  IDS_PORT_PARALLEL1 = 59153,
  IDS_PORT_PARALLEL2 = 59154,
  IDS_PORT_SERIAL = 59155,
  IDS_PORT_INTERNAL = 59156,
  IDS_BAUD_300 = 59170,
  IDS_BAUD_9600 = 59175,
  IDS_HS_DTR = 59179,
  IDS_HS_RTS = 59180,
  IDS_HS_DTR_RTS = 59181,
  IDS_PARITY_EVEN = 59186,
  IDS_PARITY_ODD = 59187,
  IDS_PARITY_NONE = 59188,
  IDS_ECP_WARNING = 59198,
  IDS_UNIX_CAPTION = 61499,
  IDS_UNCFG_CONFIRM = 61502,
  IDS_TCPIP_SET_FAILED = 61509,
  IDS_SNMP_SET_FAILED = 61510,
  IDS_TCPIP_GET_FAILED = 61511,
  IDS_COMMUNITY_GET_FAILED = 61512,
  IDS_TRAPS_GET_FAILED = 61513,
  IDS_TRAPS_SET_FAILED = 61514,
  IDS_UPD_RESETTING = 61527,
  IDS_UPD_DOWNLOADING = 61528,
  IDS_UPD_PROGRAMMING = 61529,
  IDS_UPD_INITIATING = 61530,
  IDS_UPD_NO_STATUS = 61533,
  IDS_UPD_CANCEL_CONFIRM = 61538,
  IDS_UPD_FILE_UNUSABLE = 61539,
  IDS_UPD_CONNECTING = 61542,
  IDS_OP_SUCCESSFUL = 61543,
  IDS_OP_FAILED = 61544,
  IDS_UNKNOWN_APP_ERROR = 61556,
  IDS_NOT_AUTHENTICATED = 61592,
  IDS_PWD_MISMATCH = 61627,
  IDS_DIAG_NO_PORTS = 61629,
  IDS_LAA_INVALID = 61630,
  IDS_OCTET_INVALID = 61634,
  IDS_COMM_FAILED = 61640,
  IDS_UPD_FILTER = 61671,
  IDS_SECURITY_CAPTION = 61672,
  IDS_SECURITY_SET_FAILED = 61673,
  IDS_HS_NONE = 61674,
  IDS_QBPROP_CAPTION = 59189,
};

// Help commands of the sheets and dialogs go to the library's help file.
std::string help_file();

}  // namespace palvor
