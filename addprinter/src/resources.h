// The engine's resources and the small helpers every step shares.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui.h"

namespace quenlin {

platform::ui::Module& resources();

// Dialog templates and control ids.
enum : int {
  kDlgQuestion = 129,
  kDlgWorking = 130,
  kDlgFailure = 131,
  kDlgSuccess = 132,
  kDlgProgress = 133,
  kDlgHaveDisk = 135,
  kDlgCapture = 140,
  kCtlYes = 1000,
  kCtlNo = 1001,
  kCtlQuestionText = 1002,
  kCtlFixedText = 1003,
  kCtlText = 1008,
  kCtlPlaceholder = 1012,
  kCtlWorkingGroup = 1020,
  kCtlResultGroup = 1021,
  kCtlFailGroup = 1022,
  kCtlLocation = 1002,
  kCtlBrowse = 3,
  kCtlLptPort = 1030,
  kCtlRemoteName = 1031,
};

// Texts of our own beyond the numbered ones the engine always had.
enum : int { kStrPasswordInPackage = 300, kStrCapturePort = 301, kStrCapturePath = 302 };

// The help file and topic that the test-page question's No opens.
inline constexpr const char* kWizardHelpFile = "Jastel.hlp";
inline constexpr uint32_t kTestPageHelpContext = 0x40040;

// Status values of the step messages.
enum : unsigned {
  kStepPort = 1,
  kStepDriver = 2,
  kStepPrinter = 3,
  kStepTestPage = 4,
  kStatusPortFailed = 5,
  kStatusDriverFailed = 6,
  kStatusPrinterFailed = 7,
  kStatusDriverCancelled = 8,
  kStepDone = 9,
  kStepPackage = 10,
  kStatusName = 0,
};

inline std::string str(int id) { return resources().string(id); }
// The message box of the engine (captioned with the application name set
// through QbSrvcsSetAppName); safe from the worker thread.
int show_box(const std::string& text, unsigned flags);
void set_app_name(const std::string& name);

// Windows error codes the engine uses itself.
enum : uint32_t { kErrorCancelled = 1223, kErrorFileNotFound = 2, kErrorInvalidParameter = 87 };

// Lower-case helper over the one case mapping.
std::string lower(std::string_view s);
std::string trim(std::string_view s);

}  // namespace quenlin
