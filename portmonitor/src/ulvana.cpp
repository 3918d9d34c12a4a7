// Ulvana: the dialogs of the network port monitor. The monitor calls the two
// exports from a spooler thread; each runs its dialog on the user-interface
// thread and blocks its caller until the dialog closes.
#include "ulvana.h"
#include "file_version.h"

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "portpath.h"
#include "ulvana_resources.h"

PORTMON_VERSION_STAMP()

namespace ulvana {

namespace ui = platform::ui;
namespace sp = platform::spooler;
namespace smb = platform::smb;
namespace reg = platform::registry;
namespace text = platform::text;

namespace {

// The port key as the user interface spells it.
constexpr const char* kPortKeyPattern = "System\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port\\";

// Raising only changes the stacking order, so the window is activated as well to receive the
// keyboard. A null widget is ignored.
void bring_to_front(QWidget* w) {
  if (!w) return;
  w->raise();
  w->activateWindow();
}

// Only tells the user. Each caller still has to return its own failure value, or skip EndDialog,
// to keep the page or dialog open.
int stop(int id) { return ui::messages().Show(resources(), id, ui::MB_ICONSTOP); }

// The network provider's text for an error of the browse list.
void show_network_error(int32_t error) {
  const struct { int32_t code; const char* text; } kTexts[] = {
      {smb::kBadNetPath, "The network path was not found."},
      {smb::kBadNetName, "The network name cannot be found."},
      {smb::kAccessDenied, "Access is denied."},
      {smb::kNetworkBusy, "The network is busy."},
      {smb::kUnexpectedNetError, "An unexpected network error occurred."},
      {smb::kNotSupported, "The network request is not supported."},
  };
  // The text for a code missing from the table, so the user still sees the number: 1234 gives "A
  // network error occurred (1234)." A match in the loop replaces it.
  std::string message = "A network error occurred (" + std::to_string(error) + ").";
  for (const auto& t : kTexts) {
    if (t.code == error) message = t.text;
  }
  ui::messages().Show(message, resources().title(), ui::MB_ICONSTOP);
}

// Opens a path as a printer and closes it again: whether it is a printer.
bool opens_as_printer(const std::string& path) {
  // A missing share, an unreachable server and a share that is no printer all end as false; the
  // error code is not passed on, so callers show one message for all of them.
  sp::HANDLE h = nullptr;
  if (!sp::OpenPrinter(path.c_str(), &h, nullptr)) return false;
  sp::ClosePrinter(h);
  return true;
}

// Whether no port of the system, of any monitor, has the name.
bool is_port_name_unique(const std::string& device, const std::string& share) {
  // A one-byte buffer makes the first call fail on purpose with ERROR_INSUFFICIENT_BUFFER, which
  // delivers the size in needed. Any other error means the list cannot be read, and the name then
  // counts as not unique.
  uint8_t probe[1];
  uint32_t needed = 0, count = 0;
  if (sp::EnumPorts(nullptr, 1, probe, sizeof probe, &needed, &count)) return true;  // no ports at all
  if (sp::GetLastError() != sp::ERROR_INSUFFICIENT_BUFFER) {
    stop(IDS_PORT_LIST_FAILED);
    return false;
  }
  // The spare bytes keep the buffer non-empty whatever size was reported. Should the second call
  // fail too, for instance because the list grew in between, the user is told to try again and the
  // path is not accepted.
  std::vector<uint8_t> buffer(needed + 4);
  if (!sp::EnumPorts(nullptr, 1, buffer.data(), static_cast<uint32_t>(buffer.size()), &needed, &count)) {
    stop(IDS_PORT_LIST_FAILED);
    return false;
  }
  // Must be composed exactly as PortSpec::port_name() does it, because this is the name the new
  // port would get: device PRN1 and share PR_LPT1 are compared as PRN1-PR_LPT1.
  const std::string name = device + "-" + share;
  const auto* ports = reinterpret_cast<const sp::PORT_INFO_1*>(buffer.data());
  for (uint32_t i = 0; i < count; ++i) {
    // Case is ignored because the port name is also a registry subkey, and registry key names do
    // not differ by case: prn1-pr_lpt1 blocks PRN1-PR_LPT1.
    if (ports[i].pName && text::equal_nocase(ports[i].pName, name)) {
      stop(IDS_PORT_EXISTS);
      return false;
    }
  }
  return true;
}

// One image only, at index 0; BrowsePage::add passes that index for both image arguments of an
// item.
ui::ImageList tree_images() {
  ui::ImageList images(16, 16);
  images.Add(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
  return images;
}

QTreeWidget* tree_of(ui::DialogBase& page, int id) { return page.item<QTreeWidget>(id); }

void clear_tree(ui::DialogBase& page, int id) {
  if (auto* t = tree_of(page, id)) t->clear();
}

// An empty result means that nothing is selected, which the pages answer with a message. Qt hands
// the item text out as UTF-8, so it is converted back before it becomes part of a path.
std::string selected_text(ui::DialogBase& page, int id) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(page.GetDlgItem(id));
  if (!item) return {};
  return text::from_utf8(item->text(0).toStdString());
}

// ---- the browse wizard -------------------------------------------------------

class CPSAddPort;

// Common base of the three wizard pages. Each page fills one tree and, when the user moves on,
// stores the selected name in the sheet, from where the next page takes it. The sheet is held by
// reference and must outlive its pages.
class BrowsePage : public ui::PropertyPage {
 public:
  BrowsePage(CPSAddPort& sheet, int template_id, int tree_id)
      : ui::PropertyPage(resources(), template_id), sheet_(sheet), tree_id_(tree_id) {}
  // A page that overrides this has to call it first, otherwise its tree has no images and ignores
  // double clicks.
  bool OnInitDialog() override {
    ui::PropertyPage::OnInitDialog();
    ui::SetImageList(GetDlgItem(tree_id_), tree_images());
    MapCommand(tree_id_, ui::Notify::DblClk, [this] { on_double_click(); });
    return true;
  }

 protected:
  // A double click presses the button instead of changing the page itself, so the checks in
  // OnWizardNext run on this way too. The last page overrides it to press Finish.
  virtual void on_double_click() { GetParentSheet()->PressButton(ui::PSBTN_NEXT); }
  void add(const std::string& name) { ui::InsertTreeItem(GetDlgItem(tree_id_), nullptr, name, 0, 0); }

  CPSAddPort& sheet_;
  int tree_id_;
};

// A sheet in wizard mode (deriving from the framework's Wizard would carry
// its type information out of this library).
class CPSAddPort : public ui::PropertySheet {
 public:
  CPSAddPort();
  // Written one by one as the pages are left. The device is stored without leading backslashes and
  // the share as the bare last part of its path; whoever builds a path adds the backslashes.
  std::string domain, device, share;
};

// First page. The network is walked in two levels, first the networks and then the domains inside
// each. It is filled once per wizard run, so coming back to it keeps the list.
class CPPSelectDomain : public BrowsePage {
 public:
  explicit CPPSelectDomain(CPSAddPort& s) : BrowsePage(s, kPageSelectDomain, kDomainTree) {}
  bool OnInitDialog() override {
    BrowsePage::OnInitDialog();
    // Filled once the page shows, so the wizard is on screen while the
    // network is asked.
    ui::post_to_ui_thread([this] { fill(); }, widget());
    return true;
  }
  bool OnSetActive() override {
    GetParentSheet()->SetWizardButtons(ui::PSWIZB_NEXT);
    return true;
  }
  // Returning -1 keeps the wizard on this page; 0 lets it go on. The domain is stored before that,
  // because the device page compares it as soon as it becomes active.
  int OnWizardNext() override {
    const std::string chosen = selected_text(*this, kDomainTree);
    if (chosen.empty()) {
      stop(IDS_NO_DOMAIN_SELECTED);
      return -1;
    }
    sheet_.domain = chosen;
    return 0;
  }

 private:
  void fill() {
    ui::WaitCursor wait;
    clear_tree(*this, kDomainTree);
    std::vector<smb::NetResource> top;
    // A null parent asks for the root of the network, whose containers are the networks
    // themselves.
    if (int32_t rc = smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_ANY, smb::RESOURCEUSAGE_CONTAINER,
                                    nullptr, &top);
        rc != smb::kSuccess) {
      show_network_error(rc);
      // Without the top level there is nothing to select, so the whole wizard is cancelled and the
      // path field of the Add Port dialog keeps its text.
      GetParentSheet()->PressButton(ui::PSBTN_CANCEL);
      return;
    }
    for (const auto& network : top) {
      if (network.display_type != smb::RESOURCEDISPLAYTYPE_GENERIC &&
          network.display_type != smb::RESOURCEDISPLAYTYPE_NETWORK)
        continue;
      std::vector<smb::NetResource> children;
      if (int32_t rc = smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_ANY, smb::RESOURCEUSAGE_CONTAINER,
                                      &network, &children);
          rc != smb::kSuccess) {
        // One network that fails is reported and skipped; the domains of the others are still
        // listed.
        show_network_error(rc);
        continue;
      }
      for (const auto& d : children) {
        // Names beginning with '$' are kept out of the list, as are empty ones and entries that
        // are not domains.
        if (d.display_type == smb::RESOURCEDISPLAYTYPE_DOMAIN && !d.remote_name.empty() && d.remote_name[0] != '$')
          add(d.remote_name);
      }
    }
    if (auto* t = tree_of(*this, kDomainTree)) t->update();
  }
};

// Second page. Lists the servers of the chosen domain and lets the user go on only with one that
// opens under the identity share.
class CPPSelectBrelloc : public BrowsePage {
 public:
  explicit CPPSelectBrelloc(CPSAddPort& s) : BrowsePage(s, kPageSelectDevice, kDeviceTree) {}
  bool OnSetActive() override {
    GetParentSheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
    // The list is rebuilt only when the domain differs from the one listed, so Back and Next with
    // the same choice does not ask the network again. On the first visit listed_ is empty and the
    // domain is not, since the previous page refuses an empty one.
    if (!text::equal_nocase(listed_, sheet_.domain)) {
      listed_ = sheet_.domain;
      ui::post_to_ui_thread([this] { fill(); }, widget());
    }
    return true;
  }
  int OnWizardNext() override {
    const std::string chosen = selected_text(*this, kDeviceTree);
    if (chosen.empty()) {
      stop(IDS_NO_DEVICE_SELECTED);
      return -1;
    }
    // Checked here so that the port page is not reached with another kind of server. The message
    // has already been shown by then, and the selection stays for another try.
    if (!is_vendor_device(chosen)) return -1;
    sheet_.device = chosen;
    return 0;
  }
  // How many times the list was built (tests).
  int fills = 0;

 private:
  void fill() {
    ui::WaitCursor wait;
    ++fills;
    clear_tree(*this, kDeviceTree);
    // Only the name of the domain was kept from the first page, so the parent for the enumeration
    // is put together again by hand.
    smb::NetResource parent;
    parent.display_type = smb::RESOURCEDISPLAYTYPE_DOMAIN;
    parent.usage = smb::RESOURCEUSAGE_CONTAINER;
    parent.remote_name = listed_;
    std::vector<smb::NetResource> servers;
    if (int32_t rc = smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_ANY, 0, &parent, &servers);
        rc != smb::kSuccess) {
      show_network_error(rc);
      return;
    }
    for (const auto& s : servers) {
      // Server names come as \\PRN1 and are listed as PRN1. An entry without the two backslashes
      // is left out.
      if (s.display_type == smb::RESOURCEDISPLAYTYPE_SERVER && s.remote_name.starts_with("\\\\"))
        add(s.remote_name.substr(2));
    }
  }
  // A print server of the family offers the identity share.
  static bool is_vendor_device(const std::string& device) {
    ui::WaitCursor wait;
    if (opens_as_printer("\\\\" + device + "\\" + portmon::kIdentityShare)) return true;
    stop(IDS_NOT_A_PRINT_SERVER);
    return false;
  }
  // The domain the tree was last filled for; fill() reads it, so it is set before fill() is
  // posted.
  std::string listed_;
};

// Last page. Lists the printer shares of the chosen device, refilled only when the device has
// changed, and offers Finish in place of Next.
class CPPSelectPort : public BrowsePage {
 public:
  explicit CPPSelectPort(CPSAddPort& s) : BrowsePage(s, kPageSelectPort, kPortTree) {}
  bool OnSetActive() override {
    GetParentSheet()->SetWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
    if (!text::equal_nocase(listed_, sheet_.device)) {
      listed_ = sheet_.device;
      fill();
    }
    return true;
  }
  // Here the result is a bool: false keeps the wizard open, true lets it end with ID_WIZFINISH and
  // the share stored.
  bool OnWizardFinish() override {
    const std::string chosen = selected_text(*this, kPortTree);
    if (chosen.empty()) {
      stop(IDS_NO_PORT_SELECTED);
      return false;
    }
    sheet_.share = chosen;
    return true;
  }

 protected:
  void on_double_click() override { GetParentSheet()->PressButton(ui::PSBTN_FINISH); }

 private:
  void fill() {
    clear_tree(*this, kPortTree);
    smb::NetResource parent;
    parent.display_type = smb::RESOURCEDISPLAYTYPE_SERVER;
    parent.usage = smb::RESOURCEUSAGE_CONTAINER;
    // The device was stored without its backslashes, and a server is enumerated by its full name,
    // so they are put back.
    parent.remote_name = "\\\\" + listed_;
    std::vector<smb::NetResource> shares;
    if (int32_t rc = smb::enumerate(smb::RESOURCE_GLOBALNET, smb::RESOURCETYPE_PRINT, 0, &parent, &shares);
        rc != smb::kSuccess) {
      show_network_error(rc);
      return;
    }
    // Every share the server lists, however many.
    for (const auto& s : shares) {
      // The share is the part after the last backslash: \\PRN1\PR_LPT1 gives PR_LPT1. A name
      // without any backslash is taken whole.
      const size_t slash = s.remote_name.rfind('\\');
      const std::string name = slash == std::string::npos ? s.remote_name : s.remote_name.substr(slash + 1);
      if (!name.empty()) add(name);
    }
  }
  std::string listed_;
};

CPSAddPort::CPSAddPort() : ui::PropertySheet(resources(), std::string()) {
  SetWizardMode();
  set_modal_id(kBrowseWizard);
  SetApplyButton(false);
  SetHelpButton(true);
}

// Runs the wizard; ID_WIZFINISH with the domain, device and share chosen.
int run_browse_wizard(std::string* device, std::string* share) {
  // Declared before the pages, so it is destroyed after them; they hold references to it, and it
  // is given their addresses.
  CPSAddPort sheet;
  CPPSelectDomain domains(sheet);
  CPPSelectBrelloc devices(sheet);
  CPPSelectPort ports(sheet);
  // The order of adding is the order of the steps. Each page depends on what the one before it
  // stored in the sheet.
  sheet.AddPage(&domains);
  sheet.AddPage(&devices);
  sheet.AddPage(&ports);
  const int result = sheet.DoModal();
  // After a cancel the outputs stay untouched, even if some pages had already stored a choice.
  if (result == ui::ID_WIZFINISH) {
    *device = sheet.device;
    *share = sheet.share;
  }
  return result;
}

// ---- the Add Port dialog -------------------------------------------------------

class CAddPortDlg : public ui::Dialog {
 public:
  CAddPortDlg() : ui::Dialog(resources(), kAddPortDialog) {}
  // OnOK fills path before checking it, so these count only when DoModal returned IDOK.
  std::string path, device, share;

  bool OnInitDialog() override {
    ui::Dialog::OnInitDialog();
    bring_to_front(widget());
    MapCommand(kBrowseButton, ui::Notify::Clicked, [this] { on_browse(); });
    MapCommand(kAddPortHelp, ui::Notify::Clicked,
               [] { ui::help().WinHelp(resources().help_file(), ui::HELP_CONTEXT, kAddPortTopic); });
    return true;
  }
  // The checks run from cheap to costly: empty text, form and length, opening over the network,
  // then the port list. Each failure shows its message and returns without EndDialog, so the user
  // can correct the path.
  void OnOK() override {
    ui::WaitCursor wait;
    path = GetDlgItemText(kPathEdit);
    if (path.empty()) {
      stop(IDS_PATH_EMPTY);
      return;
    }
    // Only a well-formed path that fits a port is taken, never a cut one.
    portmon::PortSpec spec;
    // A malformed path is refused before OpenPrinter is tried. The wide limits apply because the
    // path is returned as UTF-16, and false refuses the @PASSWORDSHARE form. Both failures show
    // the same message.
    if (portmon::split_port_path(path, portmon::kWideLimits, false, &spec) != portmon::PathError::kNone ||
        !opens_as_printer(path)) {
      stop(IDS_PRINTER_NOT_FOUND);
      GotoDlgCtrl(kPathEdit);
      return;
    }
    device = spec.device;
    share = spec.share;
    if (!is_port_name_unique(device, share)) return;
    EndDialog(ui::IDOK);
  }

 private:
  void on_browse() {
    std::string d, s;
    // The choice only lands in the edit field, as \\PRN1\PR_LPT1 for example. OnOK later checks it
    // like a typed path.
    if (run_browse_wizard(&d, &s) == ui::ID_WIZFINISH) SetDlgItemText(kPathEdit, "\\\\" + d + "\\" + s);
  }
};

// ---- the printer-password dialog -------------------------------------------------

class CPrinterPasswordDlg : public ui::Dialog {
 public:
  CPrinterPasswordDlg() : ui::Dialog(resources(), kPasswordDialog) {}
  // After IDOK an empty text means that the password is to be removed; after a cancel it is empty
  // too, so the result of DoModal has to be looked at first.
  std::string password;

  bool OnInitDialog() override {
    ui::Dialog::OnInitDialog();
    bring_to_front(widget());
    MapCommand(kPasswordHelp, ui::Notify::Clicked,
               [] { ui::help().WinHelp(resources().help_file(), ui::HELP_CONTEXT, kPasswordTopic); });
    return true;
  }
  void OnOK() override {
    // Both entries are lowered before they are compared, so Abc1 and aBC1 match, and the password
    // is handed on in lower case.
    const std::string first = text::lower(GetDlgItemText(kPasswordEdit));
    const std::string second = text::lower(GetDlgItemText(kConfirmEdit));
    auto alnum = [](const std::string& s) {
      // isalnum is undefined for negative values, hence the unsigned char. An empty entry passes
      // this test and is dealt with below.
      return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    };
    if (!alnum(first) || !alnum(second)) {
      stop(IDS_PASSWORD_CHARACTERS);
      return;
    }
    // Only two empty fields ask for removal. With just one of them empty the entries differ and
    // are refused as a mismatch.
    if (first.empty() && second.empty()) {
      if (ui::messages().Show(resources(), IDS_REMOVE_PASSWORD, ui::MB_YESNO | ui::MB_ICONINFORMATION) !=
          ui::IDYES) {
        GotoDlgCtrl(kPasswordEdit);
        return;
      }
    } else if (first != second) {
      stop(IDS_PASSWORDS_DIFFER);
      GotoDlgCtrl(kConfirmEdit);
      return;
    }
    // The edit fields already limit their input to the same length; the cut keeps the limit
    // whatever the template says. It comes after the comparison, so full entries are compared.
    password = first.substr(0, portmon::kMaxPasswordLength);
    EndDialog(ui::IDOK);
  }
};

// Runs fn on the user-interface thread and waits for it: the dialogs need
// its message loop, whichever spooler thread called.
template <class Fn>
void on_ui_thread(Fn fn) {
  // The application has to exist before it can be asked which thread is its own.
  ui::ensure_application();
  // Already on that thread, fn is called directly: waiting there for a queued call would block the
  // very loop that has to run it.
  if (ui::is_ui_thread()) {
    fn();
  } else {
    ui::run_on_ui_thread(fn);
  }
}

// The Destination after the password dialog: the password replaces the part
// after the port digit, or, removed, the plain share of the port name comes
// back.
std::string new_destination(const std::string& destination, const std::string& port_name,
                            const std::string& password) {
  const size_t d = destination.rfind('\\');
  // The last hyphen separates the share, so a device name may contain hyphens itself:
  // PRN-1-PR_LPT1 gives PR_LPT1.
  const size_t e = port_name.rfind('-');
  if (d == std::string::npos || e == std::string::npos) return destination;
  const std::string share = port_name.substr(e + 1);
  // Keeps everything up to and including the backslash: \\PRN1\2old with port name PRN1-PR_LPT2
  // becomes \\PRN1\PR_LPT2.
  if (password.empty()) return destination.substr(0, d + 1) + share;
  const bool has_digit = d + 1 < destination.size() && destination[d + 1] >= '1' && destination[d + 1] <= '3';
  // Keeps the digit as well: \\PRN1\2old with the password abc becomes \\PRN1\2abc.
  if (has_digit) return destination.substr(0, d + 2) + password;
  // A port marked protected whose Destination still names the plain share:
  // its digit comes from the share, so the share is not cut into.
  const int digit = portmon::port_digit(share);
  // A share that is no device port has no digit to put before a password, so the Destination stays
  // as it is. For PR_COM1 the digit is 3, and the password abc gives \\PRN1\3abc.
  if (!digit) return destination;
  return destination.substr(0, d + 1) + std::to_string(digit) + password;
}

}  // namespace

}  // namespace ulvana

using namespace ulvana;

extern "C" {

// The size is in bytes, not characters. A cancel leaves the buffer as it was; otherwise it is
// cleared first, so a path that does not fit leaves an empty text and not part of one.
int32_t UlvanaAddPort(void*, char16_t* buffer, uint32_t size) {
  if (!buffer) return kUlvanaCancelled;
  resources().set_help_file("ULVANA.HLP>CUE");
  int result = ui::IDCANCEL;
  std::string path;
  // Capturing locals by reference is sound because on_ui_thread returns only after the dialog has
  // closed.
  on_ui_thread([&] {
    CAddPortDlg dlg;
    result = dlg.DoModal();
    path = dlg.path;
  });
  if (result != ui::IDOK) return kUlvanaCancelled;
  std::memset(buffer, 0, size);
  const std::u16string units = portmon::to_utf16(path);
  // Two bytes per unit and one more unit for the terminator: \\PRN1\PR_LPT1 has 14 characters and
  // needs 30 bytes.
  if (2 * (units.size() + 1) > size) return kUlvanaPathTooLong;
  std::memcpy(buffer, units.c_str(), 2 * (units.size() + 1));
  return kUlvanaPathReturned;
}

// Returns 0 in every case. What the user changed shows in the Destination field of config and,
// when the password is removed, in the registry. The buffer must have the full kConfigBufferSize
// bytes in the UTF-16 layout.
int32_t UlvanaConfigurePort(void* owner, uint8_t* config) {
  if (!config) return 0;
  const std::string name = portmon::get_config_text(config, 0, portmon::kConfigDestinationOffset, true);
  const std::string destination =
      portmon::get_config_text(config, portmon::kConfigDestinationOffset,
                               portmon::kConfigBufferSize - portmon::kConfigDestinationOffset, true);
  // A name that is no single subkey opens nothing.
  if (name.empty() || name.find('\\') != std::string::npos) return 0;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kPortKeyPattern) + name).c_str(), &key) != reg::kSuccess)
    return 0;
  uint32_t protected_port = 0, type = 0, size = sizeof protected_port;
  // A value that is missing, unreadable or not a REG_DWORD counts as no password.
  if (reg::RegQueryValueEx(key, portmon::kPortPasswordValue, &type, &protected_port, &size) != reg::kSuccess ||
      type != reg::REG_DWORD)
    protected_port = 0;
  if (!protected_port) {
    on_ui_thread([&] {
      ui::messages().Show(resources().string(IDS_NOTHING_TO_CONFIGURE), resources().string(IDS_TITLE),
                          ui::MB_ICONINFORMATION);
    });
    reg::RegCloseKey(key);
    return 0;
  }
  (void)owner;
  int result = ui::IDCANCEL;
  std::string password;
  on_ui_thread([&] {
    CPrinterPasswordDlg dlg;
    result = dlg.DoModal();
    password = dlg.password;
  });
  if (result == ui::IDOK) {
    const std::string updated = new_destination(destination, name, password);
    // Without this value the port counts as unprotected, and the next call shows the "nothing to
    // configure" message. The new Destination is not written to the registry here; it goes back in
    // the buffer.
    if (password.empty()) reg::RegDeleteValue(key, portmon::kPortPasswordValue);
    portmon::put_config_text(config, portmon::kConfigDestinationOffset,
                             portmon::kConfigBufferSize - portmon::kConfigDestinationOffset, updated, true);
  }
  reg::RegCloseKey(key);
  return 0;
}

}  // extern "C"
