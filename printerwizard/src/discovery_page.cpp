/*
 * Finds print servers on the network, shows them with their ports in a tree, and turns the chosen
 * or typed path into printer setup data. The modal search fills a server table shared with the
 * page; the tree is built from that table, and a server's ports are read when its item is
 * expanded. Selection, typing and the browse dialog all feed one path field, which is read again
 * when the user presses Next. That step identifies the port, may warn about the printer and ask
 * for the port's password, then checks the port by LPR or by monitor before storing the result and
 * moving on to the driver page.
 */
#include "discovery_page.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <vector>

#include "browse_dialog.h"
#include "kestrad_records.h"
#include "palvor.h"
#include "password_dialog.h"
#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "probes.h"
#include "quenlin.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
namespace text = platform::text;

namespace {

// Staying on the page.
constexpr int kStay = -1;
// The device list asks for every family but the Pellant Ostrana.
constexpr uint32_t kListedFamilies = 2 | 4 | 8 | 32;
// NetBIOS and NetBIOS over TCP/IP.
constexpr int kDiscoveryTransports = 6;
// A device count beyond this is not believed: the list is read in one buffer.
constexpr int kMaxDevices = 4096;
// A print server still at its factory-default hardware address.
constexpr const char* kFactoryDefaultId = "PRFFFFFF";

// Each row ties a port type to the digit that starts its password share, its LPR queue, and the
// security record member holding its key. Types 2 and 4 share one row's worth of values, so both
// lead to LPT1_PASSTHRU and the first parallel key.
constexpr PortKind kPortKinds[] = {
    {1, "3", "COM1_PASSTHRU", &DMPortSecurityInfo::szKeySerial},
    {2, "1", "LPT1_PASSTHRU", &DMPortSecurityInfo::szKeyParallel1},
    {3, "2", "LPT2_PASSTHRU", &DMPortSecurityInfo::szKeyParallel2},
    {4, "1", "LPT1_PASSTHRU", &DMPortSecurityInfo::szKeyParallel1},
};

QTreeWidget* tree_of(const ui::DialogBase& d) { return d.item<QTreeWidget>(kServerTree); }

// Taking the array by reference keeps its length in the type, so field_view gets the whole
// fixed-size field and a plain char pointer will not compile here.
template <size_t N>
std::string field(const char (&f)[N]) {
  return std::string(text::field_view(f));
}

}  // namespace

// --- helpers -----------------------------------------------------------------

std::string port_unc(const std::string& server, const std::string& share) {
  return ui::format_message(resources().string(IDS_UNC_FORMAT), {server, share});
}

std::string DiscoveredServer::id() const { return field(entry.szName); }
std::string DiscoveredServer::alias() const { return field(entry.szAlias); }

// Null means an unknown type, and callers must test for it. A found row lies in the constant
// table, so the pointer stays valid.
const PortKind* port_kind(uint32_t port_type) {
  for (const PortKind& k : kPortKinds)
    if (k.type == port_type) return &k;
  return nullptr;
}

// Matches the share name exactly, case included. The digits agree with those in kPortKinds; any
// other share gives an empty string.
std::string share_digit(std::string_view share) {
  if (share == "PR_LPT1") return "1";
  if (share == "PR_LPT2") return "2";
  if (share == "PR_COM1") return "3";
  return {};
}

// Walks the semicolon-separated fields: "MFG:Acme;MDL:X1;" gives manufacturer "Acme" and model
// "X1". Keys are matched without regard to case, values are kept as they stand, and a later field
// with the same meaning overwrites an earlier one.
Ieee1284Id parse_1284_id(std::string_view id) {
  Ieee1284Id out;
  while (!id.empty()) {
    const size_t semi = id.find(';');
    std::string_view f = id.substr(0, semi);
    // The rest is cut off before the field is examined, so the continue below for a field without
    // a colon still moves the loop forward.
    id = semi == std::string_view::npos ? std::string_view{} : id.substr(semi + 1);
    // Splits at the first colon, so further colons stay part of the value.
    const size_t colon = f.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = f.substr(0, colon);
    while (!key.empty() && (key.front() == ' ' || key.front() == '\n' || key.front() == '\t')) key.remove_prefix(1);
    const std::string k = text::upper(key);
    const std::string value(f.substr(colon + 1));
    if (k == "MFG" || k == "MANUFACTURER") out.manufacturer = value;
    if (k == "MDL" || k == "MODEL") out.model = value;
  }
  return out;
}

// Splits at the last backslash. "\\srv\PR_LPT1" and "srv\PR_LPT1" both give server "srv" and share
// "PR_LPT1"; text with no backslash is a share with an empty server.
SplitPath split_port_path(std::string_view path) {
  SplitPath out;
  const size_t last = path.rfind('\\');
  if (last == std::string_view::npos) {
    out.share = std::string(path);
    return out;
  }
  const size_t start = path.substr(0, 2) == "\\\\" ? 2 : 0;
  // For "\\x" the last backslash is at 1 but start is 2. Without this test the unsigned length
  // would wrap around; with it the server stays empty and the share is "x".
  if (last >= start) out.server = std::string(path.substr(start, last - start));
  out.share = std::string(path.substr(last + 1));
  return out;
}

// Looks up a bit mask under the section "manufacturer-model" and tests the bit of the running
// system: a value of 8 is true on Windows 2000 and false on NT 4.0. Both names are in-out: a
// failed first lookup may replace them with the file's own names, and they stay replaced even when
// the result is false.
bool is_host_based(const std::string& file, std::string& manufacturer, std::string& model) {
  namespace profile = platform::profile;
  // Captures by reference, so the second call builds its section from the replaced names. A
  // missing entry reads as -1, which the 0 to 15 range check rejects.
  auto host_based = [&] { return profile::get_int(file, manufacturer + "-" + model, "HostBased", -1); };
  auto known = [](int32_t v) { return v >= 0 && v <= 15; };
  int32_t bits = host_based();
  if (!known(bits)) {
    // The section is fixed from the original names before either is replaced, and the maker is
    // looked up under its original name too.
    const std::string section = manufacturer + "-" + model;
    const std::string other_model = profile::get_string(file, section, "ModelName", "");
    if (!other_model.empty()) model = other_model;
    const std::string other_maker = profile::get_string(file, "Manufacturers", manufacturer, "");
    if (!other_maker.empty()) manufacturer = other_maker;
    bits = host_based();
    if (!known(bits)) return false;
  }
  switch (GetWhichOS()) {
    case kOsWin95: return (bits & 0x1) != 0;
    case kOsWin98: return (bits & 0x2) != 0;
    // Either of the bits for Windows 95 and 98 is enough here.
    case kOsWinME: return (bits & 0x3) != 0;
    case kOsNT40: return (bits & 0x4) != 0;
    case kOsWin2000: return (bits & 0x8) != 0;
    default: return false;
  }
}

// --- search dialog -------------------------------------------------------------

CUiSearchServersDlg::CUiSearchServersDlg(ServerTable* table, QWidget* parent)
    : ui::Dialog(resources(), kSearchDialog, parent), table_(table) {}

bool CUiSearchServersDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(kSearchProgress, resources().string(IDS_FINDING));
  MapCommand(kSearchCancel, ui::Notify::Clicked, [this] { cancelFlag = 1; });
  // The search starts once the dialog shows and its modal loop runs, so it
  // is painted and can take a Cancel between two entries.
  QTimer::singleShot(0, widget(), [this] { QTimer::singleShot(0, widget(), [this] { discover(); }); });
  return true;
}

// Esc, Enter on Cancel, or the close box: the search stops after this entry.
void CUiSearchServersDlg::OnCancel() { cancelFlag = 1; }

// Reads the device list in one go, then looks up each alias and enters the server in the page's
// table under its id. The table is not cleared first, so servers from an earlier search remain; a
// repeated id replaces its entry.
void CUiSearchServersDlg::discover() {
  factory_default_ = false;
  std::vector<DMBrellocListEntry> list;
  int k = 0;
  {
    ui::WaitCursor wait;
    if (DMDiscoverBrellocs(kDiscoveryTransports, 0) == 0) {
      // The count sizes the buffer, so it is capped before the allocation; zero or a negative
      // count skips the read.
      const int n = std::min(DMGetNumBrellocs(), kMaxDevices);
      if (n > 0) {
        list.assign(static_cast<size_t>(n), DMBrellocListEntry{});
        k = DMGetBrellocListEx(kListedFamilies, 0, 0, 0, list.data(),
                               static_cast<uint32_t>(n * sizeof(DMBrellocListEntry)));
        // A negative result becomes 0 and a larger one is cut to n, which keeps the loop below
        // inside the list.
        k = std::clamp(k, 0, n);
      }
    }
  }
  for (int i = 0; i < k; ++i) {
    // Input that came in meanwhile: Esc or a click on Cancel sets the flag.
    QCoreApplication::processEvents();
    // A cancelled search keeps the servers entered so far, and Refresh will show them. It also
    // skips the factory-default step after the loop.
    if (cancelFlag) {
      cancelFlag = 0;
      EndDialog(0);
      return;
    }
    DMBrellocListEntry& e = list[static_cast<size_t>(i)];
    e.szName[sizeof e.szName - 1] = '\0';
    const std::string id = field(e.szName);
    SetDlgItemText(kSearchProgress,
                   ui::format_message(resources().string(IDS_PROCESSING), {ui::farg(i + 1), ui::farg(k)}));
    SetDlgItemText(kSearchDevice, ui::format_message(resources().string(IDS_DEVICE_LINE), {id}));
    if (QWidget* w = widget()) w->repaint();
    // A server with this id is kept out of the table. The flag lets the step after the loop run
    // once, however many such entries were listed.
    if (id == kFactoryDefaultId) {
      factory_default_ = true;
      continue;
    }
    if (id.empty()) continue;
    ui::WaitCursor wait;
    DMGetBrellocAlias(id.c_str(), e.szAlias, sizeof e.szAlias);
    e.szAlias[sizeof e.szAlias - 1] = '\0';
    DiscoveredServer s;
    s.entry = e;
    (*table_)[id] = s;
  }
  if (factory_default_) {
    // The user gives that print server a network address of its own.
    DeviceRef ref{};
    text::copy_field(ref.deviceId, kFactoryDefaultId);
    char out[16] = {};
    Palvor(&ref, PALVOR_INVALID_ADDRESS, reinterpret_cast<DeviceInfoRecord*>(out), nullptr);
  }
  EndDialog(0);
}

// --- the page -----------------------------------------------------------------

CUiNolvikDiscoveryPage::CUiNolvikDiscoveryPage(CJastelSheet& sheet)
    : CUiBasePage(sheet, kDiscoveryPage), printers_file(GetPrintersIniFilename()) {}

CUiNolvikDiscoveryPage::~CUiNolvikDiscoveryPage() = default;

bool CUiNolvikDiscoveryPage::OnInitDialog() {
  CUiBasePage::OnInitDialog();
  QTreeWidget* tree = tree_of(*this);
  ui::SetImageList(tree, tree_images());
  // The widget is the connection's context object, so Qt drops the connection when the widget goes
  // and the captured page pointer is not used after that.
  QObject::connect(tree, &QTreeWidget::itemExpanded, widget(), [this](QTreeWidgetItem* item) { on_expanding(item); });
  MapCommand(kServerTree, ui::Notify::SelChange, [this] { on_selection(); });
  MapCommand(kServerTree, ui::Notify::DblClk, [this] { on_double_click(); });
  MapCommand(kPathEdit, ui::Notify::Changed, [this] { on_path_changed(); });
  MapCommand(kRefreshButton, ui::Notify::Clicked, [this] { Refresh(); });
  MapCommand(kBrowseButton, ui::Notify::Clicked, [this] { Browse(); });
  return true;
}

bool CUiNolvikDiscoveryPage::OnSetActive() {
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  EnableDlgItem(kBrowseButton, sheet().tcpipPresent == 1);
  post_path_buttons();
  // The first search runs a modal dialog, so it is put off until the event loop is reached again
  // and activation has returned. The flag is cleared before Refresh because its modal loop could
  // run another queued call of this kind.
  QTimer::singleShot(0, widget(), [this] {
    if (!firstActivation) return;
    firstActivation = 0;
    Refresh();
  });
  return CUiBasePage::OnSetActive();
}

// Next is offered only while the path has text, so each change of pathText by selection or typing
// ends with this call.
void CUiNolvikDiscoveryPage::post_path_buttons() {
  set_buttons(pathText.empty() ? ui::PSWIZB_BACK : ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
}

// The dialog's result is not looked at: what counts is whether the table holds servers, so a
// cancelled search still updates the tree.
void CUiNolvikDiscoveryPage::Refresh() {
  CUiSearchServersDlg search(&serverTable, widget());
  search.DoModal();
  if (serverTable.empty()) {
    jastel_help(ui::HELP_CONTEXT, kHelpNoPrintServer);
    return;
  }
  rebuild_tree();
}

void CUiNolvikDiscoveryPage::rebuild_tree() {
  QWidget* tree = GetDlgItem(kServerTree);
  if (!tree_of(*this)) return;
  tree_of(*this)->clear();
  // Sorted, and a label that is there already is not added again.
  std::vector<std::string> labels;
  // A server without an alias is shown by its id. Labels are compared exactly here, so "Lab" and
  // "lab" both appear, while the sort below ignores case and leaves such a pair in table order.
  for (const auto& [id, server] : serverTable) {
    const std::string label = text::to_utf8(server.alias().empty() ? id : server.alias());
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const std::string& a, const std::string& b) { return text::compare_nocase(a, b) < 0; });
  for (const std::string& label : labels) {
    QTreeWidgetItem* item = ui::InsertTreeItem(tree, nullptr, label, image_index(kBitmapServer),
                                               image_index(kBitmapServer));
    // The empty child makes the server expandable before its ports are known; on_expanding
    // replaces it with the real ports.
    ui::InsertTreeItem(tree, item, "", image_index(kBitmapPlaceholder), image_index(kBitmapPlaceholder));
  }
  if (tree_of(*this)->topLevelItemCount() > 0) tree_of(*this)->setCurrentItem(tree_of(*this)->topLevelItem(0));
}

// Matches either the id or the alias. Tree labels are looked up exactly, typed paths without
// regard to case. The pointer refers into serverTable and must not outlive its entry; null means
// no match.
const DiscoveredServer* CUiNolvikDiscoveryPage::find_server(std::string_view label, bool ignore_case) const {
  for (const auto& [id, s] : serverTable) {
    const std::string alias = s.alias();
    if (ignore_case ? (text::equal_nocase(id, label) || text::equal_nocase(alias, label))
                    : (id == label || alias == label))
      return &s;
  }
  return nullptr;
}

void CUiNolvikDiscoveryPage::on_expanding(QTreeWidgetItem* item) {
  if (!item || item->parent()) return;
  const DiscoveredServer* s = find_server(text::from_utf8(item->text(0).toStdString()), false);
  if (!s) return;
  const std::string id = s->id();
  ui::WaitCursor wait;
  DMPortList ports{};
  ports.size = sizeof ports;
  DMSmbPsConfig smb{};
  smb.size = sizeof smb;
  // Both reads must succeed before the old children are removed, so a failed read leaves the item
  // as it was.
  if (DMGetPorts(id.c_str(), &ports) != 0 || DMGetSMBPSStatus(id.c_str(), 0, &smb) != 0) return;
  // Each expansion reads the ports again: what an earlier one listed goes.
  for (QTreeWidgetItem* c : item->takeChildren()) delete c;
  if (DMIsBrellocAlive(id.c_str()) != 0) return;
  QTreeWidget* tree = tree_of(*this);
  // Both counts come from the device and are capped at 3 before they index the records.
  const uint32_t port_count = std::min<uint32_t>(ports.count, 3);
  const uint32_t share_count = std::min<uint32_t>(smb.count, 3);
  // Lists ports in the order of the port record and joins each to its share by type. With port
  // types 2, 1 and shares for 1, 2, the share for type 2 comes first. A port type with no matching
  // share adds no item.
  for (uint32_t p = 0; p < port_count; ++p) {
    const uint32_t type = ports.portType[p];
    if (!port_kind(type)) {
      ui::InsertTreeItem(tree, item, resources().string(IDS_UNKNOWN_PORT_TYPE), image_index(kBitmapPlaceholder),
                         image_index(kBitmapPlaceholder));
      continue;
    }
    for (uint32_t e = 0; e < share_count; ++e) {
      if (smb.port[e].portType != type) continue;
      const std::string share = field(smb.port[e].szShare);
      if (share.empty()) {
        ui::InsertTreeItem(tree, item, resources().string(IDS_NO_SHARE_NAME), image_index(kBitmapPlaceholder),
                           image_index(kBitmapPlaceholder));
      } else {
        QTreeWidgetItem* port = ui::InsertTreeItem(
            tree, item, text::to_utf8(ui::format_message(resources().string(IDS_SHARE_LABEL), {share})),
            image_index(kBitmapPort), image_index(kBitmapPort));
        // The stored type is nonzero for every known port, and on_selection uses that to tell a
        // real share from a server or a placeholder text.
        ui::SetTreeItemData(port, type);
      }
      break;
    }
  }
}

void CUiNolvikDiscoveryPage::on_selection() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kServerTree));
  if (!item) return;
  const std::string label = text::from_utf8(item->text(0).toStdString());
  if (item->parent() && ui::GetTreeItemData(item) != 0) {
    serverName = text::from_utf8(item->parent()->text(0).toStdString());
    portShare = label;
    pathText = port_unc(serverName, portShare);
  } else {
    // A server or placeholder has no port, so the path is emptied, which also turns Next off.
    pathText.clear();
    serverName = label;
    portShare.clear();
    portType = 0;
  }
  SetDlgItemText(kPathEdit, text::to_utf8(pathText));
  post_path_buttons();
}

void CUiNolvikDiscoveryPage::on_double_click() {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(kServerTree));
  // A server with children just expands on a double click; an item without children counts as a
  // choice and presses Next.
  if (item && item->childCount() == 0) sheet().PressButton(ui::PSBTN_NEXT);
}

void CUiNolvikDiscoveryPage::on_path_changed() {
  pathText = text::from_utf8(GetDlgItemText(kPathEdit));
  post_path_buttons();
}

void CUiNolvikDiscoveryPage::Browse() {
  CUiNetworkBrowseDlg browse(widget());
  browse.data = data();
  if (browse.DoModal() != ui::IDOK) return;
  // The path is remembered as browsedPath so that OnWizardNext can skip its own checks while the
  // field still holds it.
  pathText = browsedPath = browse.chosenPath;
  SetDlgItemText(kPathEdit, text::to_utf8(pathText));
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
}

void CUiNolvikDiscoveryPage::path_unreachable() {
  ui::messages().Show(resources(), IDS_PATH_NOT_FOUND, ui::MB_OK | ui::MB_ICONERROR);
}

// Returns true when the wizard may go on: no known device or port type, no readable or set key, or
// a confirmed password. False means the dialog was not confirmed. portType must be set before the
// call.
bool CUiNolvikDiscoveryPage::ask_port_password(const std::string& device_id) {
  passwordShare.clear();
  const PortKind* kind = port_kind(portType);
  if (device_id.empty() || !kind) return true;
  DMPortSecurityInfo keys;
  std::memset(&keys, 0, sizeof keys);
  // A print server whose keys cannot be read has no password to ask for.
  std::string password;
  if (DMGetPortSecurityInfo(device_id.c_str(), &keys) == 0) password = field(keys.*(kind->key));
  platform::secure_wipe(&keys, sizeof keys);
  if (password.empty()) return true;
  CUiPrinterPasswordDlg dlg(widget());
  dlg.acceptAny = 0;
  dlg.expectedPassword = password;
  const bool confirmed = dlg.DoModal() == ui::IDOK;
  platform::secure_wipe(dlg.expectedPassword.data(), dlg.expectedPassword.size());
  platform::secure_wipe(dlg.password.data(), dlg.password.size());
  // The share is the port's digit followed by the key: digit "1" and key "abc" give "1abc". It
  // must be built before the key is wiped on the next line.
  if (confirmed) passwordShare = kind->digit + password;
  platform::secure_wipe(password.data(), password.size());
  return confirmed;
}

int CUiNolvikDiscoveryPage::OnWizardNext() {
  pathText = text::from_utf8(GetDlgItemText(kPathEdit));
  // The browse dialog has checked the port and filled the setup already.
  if (!browsedPath.empty() && text::equal_nocase(browsedPath, pathText)) return kDriverPage;
  // Results of an earlier pass are cleared first, so going back and choosing another port cannot
  // carry over its printer names, password share or type.
  data()->Set1284Manufacturer("");
  data()->Set1284Model("");
  passwordShare.clear();
  portType = 0;
  const SplitPath path = split_port_path(pathText);
  if (!path.server.empty()) {
    // A server that is not in the table leaves id empty; the port queries are then skipped and
    // ask_port_password lets the path through to the connection check.
    const DiscoveredServer* s = find_server(path.server, true);
    const std::string id = s ? s->id() : std::string();
    if (s) {
      DMSmbPsConfig smb{};
      smb.size = sizeof smb;
      if (DMGetSMBPSStatus(id.c_str(), 0, &smb) == 0) {
        for (uint32_t e = 0; e < std::min<uint32_t>(smb.count, 3); ++e) {
          if (text::equal_nocase(field(smb.port[e].szShare), path.share)) {
            portType = smb.port[e].portType;
            break;
          }
        }
      }
      auto ids = std::make_unique<DMDeviceIds>();
      std::memset(ids.get(), 0, sizeof *ids);
      ids->size = sizeof *ids;
      if (DMGet1284DeviceIds(id.c_str(), ids.get()) == 0) {
        std::string device_id;
        for (uint32_t e = 0; e < std::min<uint32_t>(ids->count, 3); ++e) {
          // The id text is picked by the port type found from the share above. With no match it
          // stays empty and both printer names come out empty.
          if (ids->entry[e].portType == portType) {
            device_id = field(ids->entry[e].text);
            break;
          }
        }
        Ieee1284Id printer = parse_1284_id(device_id);
        // This call may rename the manufacturer and model, so the names stored below are the ones
        // from the printers file where it has replacements. The warning appears only for a
        // host-based printer, and Cancel stays on the page before anything is stored.
        if (is_host_based(printers_file, printer.manufacturer, printer.model) &&
            ui::messages().Show(resources(), IDS_HOST_BASED, ui::MB_OKCANCEL | ui::MB_ICONWARNING) == ui::IDCANCEL)
          return kStay;
        data()->Set1284Manufacturer(printer.manufacturer);
        data()->Set1284Model(printer.model);
      }
    }
    if (!ask_port_password(id)) return kStay;
  }
  if (data()->GetChoosenPrintMode() == kPrintModeLpr) return next_lpr(path);
  return next_monitor(path);
}

int CUiNolvikDiscoveryPage::next_lpr(const SplitPath& path) {
  // The status query takes an id, so an alias is translated through the table; a name that matches
  // no alias is used as typed.
  std::string id = path.server;
  for (const auto& [key, s] : serverTable) {
    if (s.alias() == path.server) {
      id = key;
      break;
    }
  }
  DMTcpipStatus status{};
  status.size = sizeof status;
  // Without the print server's own answer there is no address to print to:
  // a zeroed record is no address either.
  const int rc = DMGetTcpipStatus(id.c_str(), 0, &status);
  const uint8_t* a = status.address;
  if (rc != 0 || (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0)) {
    path_unreachable();
    return kStay;
  }
  lprAddress = ui::format_message("%d.%d.%d.%d", {ui::farg(a[0]), ui::farg(a[1]), ui::farg(a[2]), ui::farg(a[3])});
  const PortKind* kind = port_kind(portType);
  // An unknown port type leaves the queue name empty; type 1 gives COM1_PASSTHRU.
  lprQueue = kind ? kind->lpr_queue : "";
  {
    ui::WaitCursor wait;
    if (!lpr_connection_test(lprAddress)) {
      path_unreachable();
      return kStay;
    }
  }
  data()->SetLPRServerName(lprAddress);
  data()->SetLPRPrinterName(lprQueue);
  // Puts a "P" after the digit and "@" at the end: "1abc" becomes "1Pabc@". The setup data is
  // written only after the connection test has passed.
  data()->SetPasswordShareName(passwordShare.empty() ? std::string()
                                                     : ui::format_message("%sP%s@", {passwordShare.substr(0, 1),
                                                                                     passwordShare.substr(1)}));
  return kDriverPage;
}

int CUiNolvikDiscoveryPage::next_monitor(const SplitPath& path) {
  {
    ui::WaitCursor wait;
    // With a password the check goes to the password share, such as "1abc", in place of the plain
    // share name. The setup data still gets the plain share as port name and the password share
    // separately.
    const std::string target = port_unc(path.server, passwordShare.empty() ? path.share : passwordShare);
    // The empty tests come first, so the port is not tried with half a path.
    if (path.server.empty() || path.share.empty() || !monitor_port_access(target, widget())) {
      path_unreachable();
      return kStay;
    }
  }
  // The port is the one in the Path field, typed or picked in the tree.
  serverName = path.server;
  portShare = path.share;
  data()->SetDeviceName(serverName);
  data()->SetPortName(portShare);
  data()->SetPasswordShareName(passwordShare);
  return kDriverPage;
}

}  // namespace jastel
