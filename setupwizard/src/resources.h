// Gorlan's resources: its string table and dialog templates, and the
// numbers the code and the tests name them by.
#pragma once

#include "platform/ui.h"

namespace gorlan {

// Shared by reference: the sheet and its dialogs pass this module to their base constructors, and
// the code looks its strings up by the IDS_ numbers below.
platform::ui::Module& resources();

// Pages (the template id is also the page id the router speaks).
inline constexpr int kPageWelcome = 107;
// The values don't follow the order of the wizard; NextPage decides that order. They must stay
// distinct, because NextPage uses them as case labels and as keys in its fork table.
inline constexpr int kPageName = 1027;
inline constexpr int kPageService = 1023;
inline constexpr int kPageMsDomain = 1028;
inline constexpr int kPageNovellType = 1033;
inline constexpr int kPageAtkZone = 1037;
inline constexpr int kPageIpAddress = 1030;
inline constexpr int kPageNdsContext = 1034;
inline constexpr int kPageBinderyFs = 1036;
inline constexpr int kPagePortSelect = 1024;
inline constexpr int kPageMsPortName = 1029;
inline constexpr int kPageNdsQueue = 1043;
inline constexpr int kPageBinderyQueue = 1035;
inline constexpr int kPageAtkPort = 1038;
inline constexpr int kPageLptSpeed = 1025;
inline constexpr int kPageComPort = 1026;
inline constexpr int kPageFinish = 1040;

// Template of CUiResetDlg. It carries the kResetClose button and the kResetProgress bar defined
// further down.
inline constexpr int kResetDialog = 149;

// The NetWare queue dialogs.
inline constexpr int kNdsContextDlg = 147;
inline constexpr int kNdsNewQueuePage = 148;
inline constexpr int kConnectDlg = 151;
inline constexpr int kNewBndQueueDlg = 153;
inline constexpr int kResetClose = 1246;
inline constexpr int kResetProgress = 1055;

// Strings named by the code.
enum : int {
  // No string has the number 0, so lookup helpers in the sheet can return 0 for "no string for
  // this port".
  IDS_CAPTION = 1,
  IDS_WORKGROUP = 59189,
  IDS_SHARE_LPT1 = 59190,
  IDS_SHARE_LPT2 = 59191,
  IDS_SHARE_COM1 = 59192,
  IDS_THE_PARALLEL_PORT = 59193,
  // Used when the device has more than one port; a lone parallel port 1 gets IDS_THE_PARALLEL_PORT
  // instead.
  IDS_PARALLEL_PORT_1 = 59194,
  IDS_PARALLEL_PORT_2 = 59195,
  IDS_THE_SERIAL_PORT = 59196,
  IDS_SPEED_FOR = 59197,
  IDS_SPEED_END = 59201,
  IDS_MS_HEADING = 59203,
  IDS_NEW_NDS_QUEUE = 59204,
  IDS_NDS_HEADING = 59205,
  IDS_BINDERY_HEADING = 59206,
  IDS_ZONE_TEXT = 59207,
  IDS_ZONE_ALL_PORTS = 59208,
  IDS_ATK_HEADING = 59209,
  // Endings that MakeChooserNames appends to the printer's name, one for each port type.
  IDS_CHOOSER_P1 = 59210,
  IDS_CHOOSER_P2 = 59211,
  IDS_CHOOSER_S1 = 59212,
  IDS_FONT_STANDARD35 = 59213,
  IDS_FONT_STANDARD13 = 59214,
  IDS_FONT_IBM17 = 59215,
  IDS_FONT_IBM39 = 59216,
  IDS_FONT_NONE = 59217,
  IDS_FONT_AUTO = 59218,
  IDS_CONNECT_TEXT = 59219,
  IDS_COLUMN_QUEUE = 59220,
  IDS_COLUMN_SERVER = 59221,
  IDS_PRIMARY_UNSERVED = 59222,
  IDS_PRINTER_LPT1 = 59226,
  IDS_PRINTER_LPT2 = 59227,
  IDS_PRINTER_COM1 = 59228,
  IDS_TITLE_SEPARATOR = 59229,
  IDS_HELP_FILE = 59230,
  IDS_SUMMARY_START = 59231,
  IDS_SUMMARY_ON = 59232,
  IDS_SUMMARY_END = 59233,
  IDS_SUMMARY_ATK = 59234,
  IDS_SUMMARY_IP = 59235,
  IDS_SUMMARY_MS = 59236,
  IDS_SUMMARY_BINDERY = 59237,
  IDS_SUMMARY_NDS = 59238,
};

}  // namespace gorlan
