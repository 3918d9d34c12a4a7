// StartSetupWizard: runs the wizard on one print server until the user
// closes it, resetting the print server after each save.
#include "gorlan.h"

#include <cstring>
#include <memory>

#include "resources.h"
#include "sheet.h"

using gorlan::CUiPropSheetBaseClass;
using gorlan::CUiResetDlg;

unsigned StartSetupWizard(void* device_arg, void* result_arg, void* known_arg) {
  if (!device_arg) return SETUP_WIZARD_CANCELLED;
  platform::ui::ensure_application();
  auto* device = static_cast<DeviceRef*>(device_arg);
  auto* result = static_cast<DeviceInfoRecord*>(result_arg);
  const auto* known = static_cast<const KnownServerList*>(known_arg);

  bool saved_once = false;
  for (;;) {
    auto sheet = std::make_unique<CUiPropSheetBaseClass>(gorlan::IDS_CAPTION, device, result,
                                                        known, nullptr, 0);
    CUiResetDlg reset;
    switch (sheet->DoModal()) {
      case CUiPropSheetBaseClass::kRunCancelled:
        return saved_once ? SETUP_WIZARD_SAVED : SETUP_WIZARD_CANCELLED;
      case CUiPropSheetBaseClass::kRunSavedClose:
        reset.DoModal();
        return SETUP_WIZARD_SAVED;
      case CUiPropSheetBaseClass::kRunSavedAgain:
        saved_once = true;
        if (reset.DoModal() != platform::ui::IDOK) return SETUP_WIZARD_SAVED;
        // The next run shows the name just saved.
        if (result) std::memcpy(device->name, result->name, sizeof device->name);
        break;
      default:
        // A failure after an earlier save still leaves that save on the device.
        return saved_once ? SETUP_WIZARD_SAVED : SETUP_WIZARD_FAILED;
    }
  }
}
