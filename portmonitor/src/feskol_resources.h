// Feskol's resources and the numbers the code and the tests name them by.
#pragma once

#include "platform/ui.h"

namespace feskol {

platform::ui::Module& resources();

inline constexpr int kIntroPage = 129;
inline constexpr int kDonePage = 130;
inline constexpr int kDoneNt351Page = 139;
inline constexpr int kSetupWizard = 129;  // the sheet's modal id: its first page's caption
inline constexpr int kRestartYes = 1001;
inline constexpr int kRestartNo = 1002;

enum : int {
  IDS_OLD_MONITOR = 1,
  IDS_ADD_MONITOR_FAILED = 4,
  IDS_WRONG_SYSTEM = 5,
  IDS_NO_MEMORY = 10,
  IDS_MONITORS_UNKNOWN = 11,
  IDS_COPY_FAILED = 12,
  IDS_RUNONCE_WRITE = 13,
  IDS_RUNONCE_CLOSE = 14,
  IDS_RUNONCE_OPEN = 15,
  IDS_EXIT_WINDOWS = 16,
  IDS_OPEN_TOKEN = 17,
  IDS_ADJUST_PRIVILEGES = 18,
  IDS_MONITOR_NAME = 19,
};

inline constexpr uint32_t kHelp95 = 0x1100;
inline constexpr uint32_t kHelpNt351 = 0x1110;
inline constexpr uint32_t kHelpNt40 = 0x1120;
inline constexpr uint32_t kHelpIntro = 0x1000;

}  // namespace feskol
