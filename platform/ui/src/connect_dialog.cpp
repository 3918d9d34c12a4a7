// The network connection dialog for disk resources, in place of the
// system's: the folder to connect and, to connect as another user, the
// user's name and password. The connection itself is the caller's (the
// redirector lives in another layer); this dialog only asks and reports.
#include <QLineEdit>

#include "platform/bytes.h"
#include "platform/ui.h"

namespace platform::ui {

namespace {

constexpr int kFolderEdit = 1001;
constexpr int kUserEdit = 1003;
constexpr int kPasswordEdit = 1005;
constexpr int kFailedOther = 1;

// The system's texts for the answers a connection gives.
const StringEntry kStrings[] = {
    {5, "Access is denied."},
    {53, "The network path was not found."},
    {67, "The network name cannot be found."},
    {86, "The specified network password is not correct."},
    {87, "The folder must be given as \\\\server\\share."},
    {1326, "Logon failure: unknown user name or bad password."},
    {kFailedOther, "The network folder could not be connected."},
};

DialogTemplate connection_template() {
  return {kConnectionDialog, "Connect Network Folder", 0, 0,
          {
              {.id = 1000, .kind = Kind::Static,
               .text = "Type the network folder and, to connect as another user, that user's "
                       "name and password."},
              {.id = 1010, .kind = Kind::Static, .text = "&Folder:"},
              {.id = kFolderEdit, .kind = Kind::Edit, .limit = 259, .place = Place::Beside, .width = 140},
              {.id = 1011, .kind = Kind::Static, .text = "Example: \\\\server\\share"},
              {.id = 1002, .kind = Kind::Static, .text = "&User name:"},
              {.id = kUserEdit, .kind = Kind::Edit, .limit = 256, .place = Place::Beside, .width = 140},
              {.id = 1004, .kind = Kind::Static, .text = "&Password:"},
              {.id = kPasswordEdit, .kind = Kind::Edit, .style = ES_PASSWORD, .limit = 256,
               .place = Place::Beside, .width = 140},
              {.id = IDOK, .kind = Kind::Button, .text = "OK", .style = BS_DEFPUSHBUTTON,
               .place = Place::ButtonRow},
              {.id = IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
          }};
}

// Built on the first call and then kept. The registrar below is handed the function, not the
// object, and kStrings stands above both, so its entries are initialised before the registrar
// could ask for the module.
Module& module() {
  static Module m = [] {
    Module built("Connect Network Folder", {std::begin(kStrings), std::end(kStrings)},
                 {connection_template()});
    built.set_title("Connect Network Folder");
    return built;
  }();
  return m;
}
const ModuleRegistrar registered(&module);

// Holds connect_ by reference, so the caller's function must outlive the object; ConnectionDialog
// keeps to this by running the dialog to its end before it returns.
class ConnectionDialogImpl : public Dialog {
 public:
  ConnectionDialogImpl(QWidget* owner, std::string folder,
                       const std::function<int32_t(const NetworkConnectionEntry&)>& connect)
      : Dialog(module(), kConnectionDialog, owner), folder_(std::move(folder)), connect_(connect) {}

  // The base version, which would run a data exchange, is not called. With a folder given, the
  // focus goes to the user name, the next thing to type; without one, to the folder.
  bool OnInitDialog() override {
    SetDlgItemText(kFolderEdit, folder_);
    GotoDlgCtrl(folder_.empty() ? kFolderEdit : kUserEdit);
    return true;
  }

  // Replaces the base's exchange-and-close: the dialog stays open until an attempt returns 0, so
  // the user can correct the entry and press OK again.
  void OnOK() override {
    NetworkConnectionEntry entry;
    entry.folder = GetDlgItemText(kFolderEdit);
    entry.user = GetDlgItemText(kUserEdit);
    entry.password = GetDlgItemText(kPasswordEdit);
    // The edit keeps no password once it has been tried.
    if (auto* e = item<QLineEdit>(kPasswordEdit)) e->clear();
    const int32_t rc = connect_ ? connect_(entry) : kFailedOther;
    // Done before the result is looked at, so the success return and the failure path both leave
    // entry.password wiped.
    secure_wipe(entry.password.data(), entry.password.size());
    if (rc == 0) {
      EndDialog(IDOK);
      return;
    }
    // A code without a text of its own falls back to the general one: 1326 shows its own line,
    // while 1219, not in kStrings, shows that of kFailedOther.
    const int id = GetModule().has_string(rc) ? rc : kFailedOther;
    messages().Show(GetModule(), id, MB_OK | MB_ICONEXCLAMATION);
    // 53, 67 and 87 concern the folder; other codes, 86 for example, lead to the password, which
    // was emptied above and must be typed again.
    GotoDlgCtrl(rc == 53 || rc == 67 || rc == 87 ? kFolderEdit : kPasswordEdit);
  }

 private:
  std::string folder_;
  const std::function<int32_t(const NetworkConnectionEntry&)>& connect_;
};

}  // namespace

Module& connection_module() { return module(); }

// Returns IDOK after a connection, IDCANCEL when the user gives up, and -1 when the dialog could
// not be started.
int ConnectionDialog(QWidget* owner, const std::string& folder,
                     const std::function<int32_t(const NetworkConnectionEntry&)>& connect) {
  ConnectionDialogImpl dialog(owner, folder, connect);
  return dialog.DoModal();
}

}  // namespace platform::ui
