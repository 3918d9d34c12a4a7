// Numbers of the driver, replace-driver, MS-DOS printing, printer name,
// test and setup program pages: their controls and their texts.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace jastel {

// Driver page.
inline constexpr int kManufacturerList = 1004;
inline constexpr int kModelList = 1005;
inline constexpr int kHaveDiskButton = 1006;
inline constexpr int kDriverInstruction = 1029;
inline constexpr int kSettingUpText = 1030;
inline constexpr int kDriverPicture = 1031;
// Replace-driver page.
inline constexpr int kReplaceModelText = 1009;
inline constexpr int kRadioKeepDriver = 1032;
inline constexpr int kRadioReplaceDriver = 1033;
inline constexpr int kReplacePicture = 1035;
// MS-DOS printing page.
inline constexpr int kRadioDosYes = 1023;
inline constexpr int kRadioDosNo = 1024;
inline constexpr int kDosPicture = 1025;
inline constexpr int kDosExplanation = 1026;
inline constexpr int kCaptureButton = 1027;
// Printer name page.
inline constexpr int kPrinterNameEdit = 1009;
inline constexpr int kRadioDefaultYes = 1010;
inline constexpr int kRadioDefaultNo = 1011;
inline constexpr int kResetButton = 1023;
inline constexpr int kNamePicture = 1036;
// Test page.
inline constexpr int kRadioTestYes = 1012;
inline constexpr int kRadioTestNo = 1013;
inline constexpr int kTestPicture = 1022;
// Setup program page.
inline constexpr int kSetupFileEdit = 1024;
inline constexpr int kSetupBrowseButton = 1025;
inline constexpr int kSetupPicture = 1026;

// The picture printed on the test page.
inline constexpr int kTestPageBitmap = 140;

enum : int {
  IDS_TEST_PAGE_TITLE = 32911,
  IDS_SETTING_UP = 32913,
  IDS_CHOOSE_DRIVER = 32914,
  IDS_PRESELECT_INSTALLED = 32915,
  IDS_PRESELECT_HAVE_DISK = 32916,
  IDS_PRESELECT_DETECTED = 32917,
  IDS_INSTALLED_LIST_ERROR = 32918,
  IDS_RESET_TIP = 32919,
  IDS_EXE_FILTER = 32920,
  IDS_DEFAULT_SETUP_FILE = 32921,
  IDS_FILE_NOT_FOUND = 32922,
  IDS_BAD_PATH = 32923,
  IDS_ACCESS_DENIED = 32924,
  IDS_DISK_FULL = 32925,
  IDS_INVALID_FILE = 32926,
  IDS_UNKNOWN_FILE_ERROR = 32927,
  IDS_INSTALLED_PRINTERS_CAUTION = 32933,
  IDS_CAPTURE_PASSWORD = 32935,
  IDS_PRINT_SERVER_NAME = 32936,
  IDS_OVERWRITE = 32937,
  // Captions the pages give their boxes and dialogs.
  IDS_CAUTION = 32960,
  IDS_BROWSE_TITLE = 32961,
};

// The texts and templates of these pages, added to the program's module.
std::vector<platform::ui::StringEntry> page_strings();
std::vector<platform::ui::DialogTemplate> page_templates();

}  // namespace jastel
