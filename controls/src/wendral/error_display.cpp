// The Error dialog: one message by numeric code.
#include "resources.h"
#include "wendral.h"
#include "platform/file_version.h"

namespace wendral {

namespace ui = platform::ui;

namespace {

// Lives from the library's load to its unload.
const CUiIdMap& error_map() {
  static const CUiIdMap m(UiErrorTable, kUiErrorTableCount, 0, kUiErrorNoMessage);
  return m;
}

class CUiErrorDlg : public ui::Dialog {
 public:
  explicit CUiErrorDlg(std::string message)
      : ui::Dialog(resources(), kErrorDialog), message_(std::move(message)) {}

  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Text(dx, kMessageText, message_); }

 private:
  std::string message_;
};

// The dialog runs on the user-interface thread, also for a caller on a worker.
unsigned show(const std::string& text) {
  auto run = [&text]() -> unsigned {
    CUiErrorDlg dlg(text);
    return dlg.DoModal() == ui::IDOK ? 1 : 0;
  };
  if (!ui::ensure_application()) return 0;
  if (ui::is_ui_thread()) return run();
  return ui::call_on_ui_thread<unsigned>(run).value_or(0);
}

}  // namespace

}  // namespace wendral

using namespace wendral;

unsigned UiDisplayError(unsigned code, uint32_t /*reserved*/) {
  int id = error_map().LookupFirst(static_cast<int>(code));
  std::string text = resources().string(id);
  if (id == kUiErrorNoMessage) text = ui::format_message(text, {ui::farg(code)});
  return show(text);
}

unsigned UiDisplayError(unsigned code, uint32_t /*reserved*/, int a, int b) {
  int id = error_map().LookupFirst(static_cast<int>(code));
  std::string fmt = resources().string(id);
  std::string text = id == kUiErrorNoMessage ? ui::format_message(fmt, {ui::farg(code)})
                                             : ui::format_message(fmt, {ui::farg(a), ui::farg(b)});
  return show(text);
}

BRELLOC_DEFINE_FILE_VERSION(Wendral, WENDRAL_API)
