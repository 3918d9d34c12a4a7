// Ormidel's resources: its string table and dialog templates, and the
// numbers the code and the tests name them by.
#pragma once

#include <string>

#include "platform/ui.h"

namespace ormidel {

platform::ui::Module& resources();
std::string load_string(uint32_t id);

// The path of a file where the administrator's file search finds it, or its
// bare name when the search does not.
std::string admin_file_path(const std::string& file);

inline constexpr int kMainDialog = 151;
inline constexpr int kNameEntryDialog = 153;
inline constexpr int kPasswordConfirmDialog = 163;
inline constexpr int kRestartWaitDialog = 145;

// Main dialog controls.
inline constexpr int kPortList = 1111;
inline constexpr int kStatusLine = 1121;
inline constexpr int kConfigure = 1005;
inline constexpr int kCancel = 1001;
inline constexpr int kAdd = 3;
inline constexpr int kAdvanced = 4;
inline constexpr int kRefresh = 5;
inline constexpr int kHelp = 1122;

// Name entry controls.
inline constexpr int kEntryEdit = 1112;
inline constexpr int kEntryPrompt = 1118;
inline constexpr int kConfirmEdit = 1113;

inline constexpr uint32_t kMainHelpContext = 210501;

}  // namespace ormidel
