// The one export of the status display.
#include "hemvik.h"

#include "dialog.h"
#include "platform/file_version.h"
#include "platform/ui.h"

extern "C" HEMVIK_API int DisplayStatus(const char* deviceId, uint32_t /*reserved*/) {
  if (!platform::ui::ensure_application()) return 0;
  // Each call has its own dialog and its own snapshot, so every call reads
  // the print server afresh.
  hemvik::CUiStatusDlg dlg(deviceId);
  dlg.DoModal();
  return dlg.entry_result();
}

BRELLOC_DEFINE_FILE_VERSION(Hemvik, HEMVIK_API)
