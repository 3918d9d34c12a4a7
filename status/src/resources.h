// Hemvik's resources: its string table and its dialog template, and the
// numbers the code and the tests name them by.
#pragma once

#include <string>

#include "platform/ui.h"

namespace hemvik {

platform::ui::Module& resources();
// A string of the table.
std::string text(int id);

inline constexpr int kStatusDialog = 2034;
inline constexpr int kCategoryList = 1028;
inline constexpr int kStatusTree = 1029;

// Commands (buttons and the context menu).
inline constexpr int kCmdClose = 2030;
inline constexpr int kCmdPrint = 2032;
inline constexpr int kCmdPrintAll = 2033;
inline constexpr int kCmdCopy = 2034;
inline constexpr int kCmdCopyAll = 2035;
inline constexpr int kCmdRefresh = 2037;
inline constexpr int kCmdExpand = 2039;
inline constexpr int kCmdCollapse = 2040;
inline constexpr int kCmdHelp = 57670;

enum : int {
  IDS_HELP_FILE = 2056,
  IDS_CAPTION = 5212,
  IDS_PAGE_NUMBER = 5213,
  IDS_DOCUMENT = 5144,
  IDS_LIST_COLUMN = 5330,
};

}  // namespace hemvik
