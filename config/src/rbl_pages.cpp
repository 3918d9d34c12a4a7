/*
 * Edits the remote boot load record of one print server on one of three pages (NetBIOS, bindery,
 * directory) and then brings the application-code file on the chosen servers up to date.
 * make_rbl_page reads the record, keeps a copy as read and builds the page for the record's mode;
 * a radio click asks the sheet for another page, which edits the same record. A page's OnOK checks
 * its texts, fills the primary and alternate blocks and calls Save, which writes the record. Only
 * after a successful write does check_rbl_servers compare record and copy and run a copier for
 * each server that needs it.
 */
#include "rbl_pages.h"

#include <QApplication>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

#include "app_code.h"
#include "keslo.h"
#include "nt_sheet.h"
#include "nw_bindery.h"
#include "nw_dialogs.h"
#include "platform/paths.h"
#include "platform/smb.h"

namespace palvor {

namespace smb = platform::smb;
namespace fs = std::filesystem;

namespace {

// InitRadios hands the first and last of these to CheckRadioButton as a range, so the three ids
// must stay consecutive: 1117 to 1119 takes in 1118.
constexpr int kRadioNds = 1117;
constexpr int kRadioBindery = 1118;
constexpr int kRadioNetbios = 1119;
// The path and tree ids serve both the NetBIOS and the directory page; on the latter the path
// edits hold an object name with its context.
constexpr int kPrimaryPath = 1086;
constexpr int kPrimaryUser = 1098;
constexpr int kAlternatePath = 1087;
constexpr int kAlternateUser = 1097;
constexpr int kPrimaryTree = 1083;
constexpr int kAlternateTree = 1084;
constexpr int kPrimaryServerList = 1040;
constexpr int kAlternateServerList = 1036;
constexpr int kStrLoginDir = 4805;
constexpr int kStrLoginDir2 = 59196;
constexpr int kTreeDiffers = 1015;
constexpr int kNdsNotAvailable = -124;
// A result of NWCCOpenConnByName that CheckAndCopy accepts besides 0. CloseConnection treats the
// two differently: only a 0 is closed again.
constexpr uint16_t kAlreadyAttached = 0x8800;
constexpr uint16_t kNameFormatBindery = 2;
constexpr uint16_t kOpenPrivate = 1;
constexpr uint16_t kRightWrite = 0x2;
constexpr uint16_t kRightCreate = 0x8;
constexpr const char* kServerClass = "NCP Server";

// Joins what Take splits: machine PC1 and share field boot\qb show as \\PC1\boot\qb, the share
// field holding the folders too.
std::string netbios_path(const DMRblNetbios& n) {
  return "\\\\" + field_text(n.szMachine) + "\\" + field_text(n.szShare);
}

// Counts the text as converted for the record, not its UTF-8 bytes, and keeps one place for the
// terminator: a field of 48 takes 47 characters, and 48 are refused.
bool fits(const std::string& utf8, size_t field_size) {
  return platform::text::from_utf8(utf8).size() < field_size;
}

// The first 90 bytes of a local file; empty when it cannot be read.
std::string read_start(const fs::path& path, size_t max) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data(max, '\0');
  in.read(data.data(), static_cast<std::streamsize>(max));
  // A file shorter than max gives a shorter string, not one padded with zeros, so version_of
  // passes on the true length.
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

std::optional<std::string> version_of(const std::string& header) {
  return app_code_version(reinterpret_cast<const uint8_t*>(header.data()), header.size());
}

std::string fmt(int id, std::initializer_list<ui::FormatArg> args) {
  return ui::format_message(resources().string(id), args);
}

}  // namespace

// --- the pages -----------------------------------------------------------------------------

RblPage::RblPage(int template_id, DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
                 bool nds_allowed, bool netbios_allowed)
    : SheetPage(template_id, device), record_(record), copy_(copy), nds_allowed_(nds_allowed),
      netbios_allowed_(netbios_allowed) {
  MapCommand(kRadioNds, ui::Notify::Clicked, [this] { OnRadio(kRadioNds, DM_RBL_NDS); });
  MapCommand(kRadioBindery, ui::Notify::Clicked, [this] { OnRadio(kRadioBindery, DM_RBL_BINDERY); });
  MapCommand(kRadioNetbios, ui::Notify::Clicked, [this] { OnRadio(kRadioNetbios, DM_RBL_NETBIOS); });
}

// Remembers the page's own radio, which OnRadio needs to tell a real change of mode from a click
// on the current one. Call it from OnInitDialog, once the controls exist.
void RblPage::InitRadios(int own_radio, bool hide_nds, bool hide_bindery, bool hide_netbios) {
  own_radio_ = own_radio;
  CheckRadioButton(kRadioNds, kRadioNetbios, own_radio);
  for (auto [radio, hide] : {std::pair{kRadioNds, hide_nds}, std::pair{kRadioBindery, hide_bindery},
                             std::pair{kRadioNetbios, hide_netbios}}) {
    if (!hide) continue;
    ShowDlgItem(radio, false);
    EnableDlgItem(radio, false);
  }
}

void RblPage::OnRadio(int radio, uint32_t mode) {
  // The record keeps its mode until a page saves: only the page changes.
  if (radio == own_radio_ || !switch_mode) return;
  // This runs inside the page's own click handler while the sheet replaces the page; the sheet
  // holds the old page until it ends, so the return from here still has a live object.
  switch_mode(*this, mode);
}

// Expects record_ to be filled completely by the caller. A failed write is reported to the user
// and to the sheet page, and the servers are then left unchecked, because the print server did not
// take the new settings.
void RblPage::Save() {
  if (DMConfigRBL(name(), record_) != 0) {
    show_string(IDS_RBL_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
    return;
  }
  check_rbl_servers(*record_, *copy_, device());
}

CUiRblNetbios::CUiRblNetbios(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
                             bool nds_allowed, bool netbios_allowed)
    : RblPage(kPageRblNetbios, device, record, copy, nds_allowed, netbios_allowed) {
  MapCommand(kPrimaryTree, ui::Notify::SelChange, [this] { OnSelect(kPrimaryTree, kPrimaryPath); });
  MapCommand(kAlternateTree, ui::Notify::SelChange,
             [this] { OnSelect(kAlternateTree, kAlternatePath); });
  MapCommand(kPrimaryTree, ui::Notify::DblClk, [this] { OnOpen(kPrimaryTree); });
  MapCommand(kAlternateTree, ui::Notify::DblClk, [this] { OnOpen(kAlternateTree); });
}

bool CUiRblNetbios::OnInitDialog() {
  SheetPage::OnInitDialog();
  const uint32_t mode = record_->primary.mode;
  // The directory radio stays visible when the record itself is in that mode, even if it is not
  // offered here. The record keeps its mode until a save, so the user can still return to the page
  // of the configured mode.
  InitRadios(kRadioNetbios, !nds_allowed() && mode != DM_RBL_NDS, false, false);
  // Only a record in this mode has NetBIOS texts to show. After a switch from another mode nothing
  // is taken over from the record.
  if (mode == DM_RBL_NETBIOS) {
    SetDlgItemText(kPrimaryPath, netbios_path(record_->primary.netbios));
    SetDlgItemText(kPrimaryUser, field_text(record_->primary.netbios.szUser));
    SetDlgItemText(kAlternatePath, netbios_path(record_->alternate.netbios));
    SetDlgItemText(kAlternateUser, field_text(record_->alternate.netbios.szUser));
  }
  ui::WaitCursor wait;
  for (int tree : {kPrimaryTree, kAlternateTree}) {
    set_browse_images(GetDlgItem(tree));
    // Starts from the root of the tree, without a parent item; OnOpen fills in the levels below an
    // item when the user double-clicks it.
    fill_browse_tree(GetDlgItem(tree), nullptr);
  }
  return true;
}

// Only a share can be a target, so selecting a domain or a computer leaves the edit, and anything
// typed there, as it was.
void CUiRblNetbios::OnSelect(int tree, int edit) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  if (item && ui::GetTreeItemData(item) == kImgShare)
    SetDlgItemText(edit, item->text(0).toStdString());
}

void CUiRblNetbios::OnOpen(int tree) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  if (!item) return;
  // The network is asked only while the item has no children. An item that turned out empty is
  // therefore asked again at the next double click, while a filled one is not.
  if (item->childCount() == 0) {
    ui::WaitCursor wait;
    fill_browse_tree(GetDlgItem(tree), item);
    item->setExpanded(true);
  }
  const bool children = item->childCount() > 0;
  // The image records the open or closed state and flips at each double click. An item without
  // children never gets the open image, so a computer with no shares keeps looking closed.
  switch (ui::GetTreeItemData(item)) {
    case kImgDomain: if (children) set_browse_image(item, kImgDomainOpen); break;
    case kImgDomainOpen: set_browse_image(item, kImgDomain); break;
    case kImgServer: if (children) set_browse_image(item, kImgServerOpen); break;
    case kImgServerOpen: set_browse_image(item, kImgServer); break;
    default: break;
  }
}

// Fills *out before it judges the text, so the values count only when it returns true. The lengths
// are tested first, then the form of the path.
bool CUiRblNetbios::Take(int path_edit, int user_edit, Target* out) {
  const std::string text = GetDlgItemText(path_edit);
  const std::string user = GetDlgItemText(user_edit);
  // "\\computer\share\dir": the computer up to the next backslash, the rest
  // the share and its folders.
  const std::string rest = text.size() >= 2 ? text.substr(2) : std::string();
  // For \\PC1\boot\qb the rest is PC1\boot\qb and the backslash is at 3, giving computer PC1 and
  // path boot\qb. Without a further backslash the whole rest is the computer and the path stays
  // empty.
  const size_t sep = rest.find('\\');
  out->computer = rest.substr(0, sep);
  out->path = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
  out->user = user;
  // Used for its field sizes alone; the alternate block has the same type, so the limits hold for
  // both servers.
  const DMRblNetbios& n = record_->primary.netbios;
  if (!fits(out->computer, sizeof n.szMachine) || !fits(out->path, sizeof n.szShare) ||
      !fits(out->user, sizeof n.szUser)) {
    show_string(IDS_RBL_TOO_LONG, ui::MB_ICONHAND);
    // If the user name fits, the path must be what is too long. When both are too long, the focus
    // goes to the user name.
    GotoDlgCtrl(fits(out->user, sizeof n.szUser) ? path_edit : user_edit);
    return false;
  }
  // The split above drops two characters without looking at them: PC1\boot would pass as computer
  // 1 with path boot. The test for the leading backslashes refuses such a text here.
  if (text.rfind("\\\\", 0) != 0 || !rbl_server_dir(out->computer, out->path)) {
    show_text(fmt(IDS_APP_BAD_PATH, {text}), ui::MB_ICONHAND);
    GotoDlgCtrl(path_edit);
    return false;
  }
  return true;
}

// A path needs a user name, but an empty path is allowed and its user name is then ignored. The
// first of the two servers at fault gets the message and the focus.
bool CUiRblNetbios::OnKillActive() {
  const std::string primary = GetDlgItemText(kPrimaryPath);
  const std::string alternate = GetDlgItemText(kAlternatePath);
  int missing = 0;
  if (!primary.empty() && GetDlgItemText(kPrimaryUser).empty()) missing = kPrimaryPath;
  else if (!alternate.empty() && GetDlgItemText(kAlternateUser).empty()) missing = kAlternatePath;
  if (missing) {
    show_string(IDS_RBL_NO_USER, ui::MB_ICONHAND);
    GotoDlgCtrl(missing);
    return false;
  }
  // Serves only to run the checks of Take; OnOK reads the edits again when it saves.
  Target t;
  if (!primary.empty() && !Take(kPrimaryPath, kPrimaryUser, &t)) return false;
  if (!alternate.empty() && !Take(kAlternatePath, kAlternateUser, &t)) return false;
  return SheetPage::OnKillActive();
}

void CUiRblNetbios::OnOK() {
  const bool have_primary = !GetDlgItemText(kPrimaryPath).empty();
  const bool have_alternate = !GetDlgItemText(kAlternatePath).empty();
  // With both paths empty nothing is written, and the record keeps the mode and servers it had.
  if (!have_primary && !have_alternate) return;
  Target primary, alternate;
  // Both targets are taken before the record is touched, so a refusal of the second cannot leave a
  // half-changed record behind.
  if (have_primary && !Take(kPrimaryPath, kPrimaryUser, &primary)) return;
  if (have_alternate && !Take(kAlternatePath, kAlternateUser, &alternate)) return;
  // A single target is used for both servers: with only an alternate typed, the primary block gets
  // the same computer, path and user.
  if (!have_primary) primary = alternate;
  if (!have_alternate) alternate = primary;
  record_->size = sizeof *record_;
  for (auto [server, t] : {std::pair{&record_->primary, &primary},
                           std::pair{&record_->alternate, &alternate}}) {
    // Clears the whole block, with whatever another mode left in it, since check_rbl_servers
    // compares raw bytes. The mode has to be set after this.
    std::memset(static_cast<void*>(server), 0, sizeof *server);
    server->mode = DM_RBL_NETBIOS;
    set_field(server->netbios.szMachine, t->computer);
    set_field(server->netbios.szShare, t->path);
    set_field(server->netbios.szUser, t->user);
  }
  Save();
}

// --- bindery ----------------------------------------------------------------------------------

CUiRblBnd::CUiRblBnd(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
                     bool nds_allowed, bool netbios_allowed)
    : RblPage(kPageRblBindery, device, record, copy, nds_allowed, netbios_allowed) {}

bool CUiRblBnd::OnInitDialog() {
  SheetPage::OnInitDialog();
  const uint32_t mode = record_->primary.mode;
  // The bindery radio goes too when neither other mode is offered: on a record in bindery mode all
  // three radios are then hidden, as there is nothing to choose.
  InitRadios(kRadioBindery, !nds_allowed() && mode != DM_RBL_NDS, !nds_allowed() && !netbios_allowed(),
             !netbios_allowed());
  ui::WaitCursor wait;
  NwNameList servers;
  ListNetworkFileServers(servers);
  for (int list : {kPrimaryServerList, kAlternateServerList})
    for (const std::string& server : servers) ui::AddString(GetDlgItem(list), server);
  for (auto [list, server] : {std::pair{kPrimaryServerList, &record_->primary},
                              std::pair{kAlternateServerList, &record_->alternate}}) {
    QWidget* box = GetDlgItem(list);
    // The record names no bindery server in this case, so both lists start at their first entry.
    if (mode != DM_RBL_BINDERY) {
      ui::SetCurSel(box, 0);
      continue;
    }
    const std::string wanted = field_text(server->szFileServer);
    if (wanted.empty()) continue;
    int at = -1;
    for (int i = 0; i < ui::GetCount(box) && at < 0; ++i) {
      const std::string entry = ui::GetItemText(box, i);
      if (entry.size() >= wanted.size() &&
          platform::text::equal_nocase(entry.substr(0, wanted.size()), wanted))
        at = i;
    }
    // A configured server that is not in the list just now is added to it, so that opening and
    // saving the page does not lose its name.
    if (at < 0) at = ui::AddString(box, wanted);
    ui::SetCurSel(box, at);
  }
  return true;
}

void CUiRblBnd::OnOK() {
  for (auto [list, server] : {std::pair{kPrimaryServerList, &record_->primary},
                              std::pair{kAlternateServerList, &record_->alternate}}) {
    // Both blocks carry the mode, although the pages and the copier look at the primary's alone.
    server->mode = DM_RBL_BINDERY;
    QWidget* box = GetDlgItem(list);
    const int at = ui::GetCurSel(box);
    if (at < 0) continue;
    const std::string entry = ui::GetItemText(box, at);
    // Names come from the file servers' bindery (47 characters at most), so
    // they fit; one that did not would be refused rather than cut.
    if (!fits(entry, sizeof server->szFileServer)) continue;
    // Empties the full field first, so that no end of a longer earlier name can remain after the
    // new one.
    std::memset(server->szFileServer, 0, sizeof server->szFileServer);
    set_field(server->szFileServer, entry);
  }
  record_->size = sizeof *record_;
  Save();
}

// --- directory --------------------------------------------------------------------------------

CUiRblNds::CUiRblNds(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy,
                     bool nds_allowed, bool netbios_allowed)
    : RblPage(kPageRblNds, device, record, copy, nds_allowed, netbios_allowed) {
  MapCommand(kPrimaryTree, ui::Notify::SelChange, [this] { OnSelect(kPrimaryTree, kPrimaryPath); });
  MapCommand(kAlternateTree, ui::Notify::SelChange,
             [this] { OnSelect(kAlternateTree, kAlternatePath); });
  MapCommand(kPrimaryTree, ui::Notify::DblClk, [this] { OnOpen(kPrimaryTree); });
  MapCommand(kAlternateTree, ui::Notify::DblClk, [this] { OnOpen(kAlternateTree); });
}

namespace {

// "SERVER.CONTEXT" as the page shows a server object; the context alone
// when the object name is empty, so that what the page saved reads back.
std::string object_text(const DMRblNds& n) {
  const std::string object = field_text(n.szServer);
  const std::string context = field_text(n.szContext);
  if (object.empty()) return context;
  return object + "." + context;
}

// The text split at its first dot: the object name before, the context
// after. A text without a dot is all context, so nothing typed is lost.
std::pair<std::string, std::string> split_object(const std::string& text) {
  // Contexts contain dots themselves, so only the first one separates: FS1.SALES.ACME gives FS1
  // and SALES.ACME.
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return {std::string(), text};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

}  // namespace

bool CUiRblNds::OnInitDialog() {
  SheetPage::OnInitDialog();
  const uint32_t mode = record_->primary.mode;
  InitRadios(kRadioNds, false, false, !netbios_allowed());
  ui::WaitCursor wait;
  if (mode == DM_RBL_NDS) {
    // Taken from the record before any of the early returns below, because OnOK saves tree_name_
    // even when no tree could be browsed.
    tree_name_ = field_text(record_->primary.nds.szTree);
    SetDlgItemText(kPrimaryPath, object_text(record_->primary.nds));
    SetDlgItemText(kAlternatePath, object_text(record_->alternate.nds));
  }
  for (int tree : {kPrimaryTree, kAlternateTree}) ui::SetImageList(GetDlgItem(tree), LoadDirectoryImages());
  // The message does not close the page: the name edits can still be changed and saved, only the
  // trees stay empty.
  if (!nds_allowed()) {
    show_directory_result(kNdsNotAvailable);
    return true;
  }
  std::string logged_tree, context;
  if (!GetCurrentTreeAndContext(logged_tree, context)) return true;
  context = platform::text::upper(context);
  if (mode == DM_RBL_NDS && !platform::text::equal_nocase(tree_name_, logged_tree)) {
    // The print server boots from another tree than the one logged into:
    // its tree name stays, and there is nothing here to browse.
    show_general_result(kTreeDiffers);
    return true;
  }
  // Reached when the record is in another mode or names this same tree. A later save writes the
  // name as the login spells it, which may differ in case from the record.
  tree_name_ = logged_tree;
  for (int tree : {kPrimaryTree, kAlternateTree}) FillTree(tree, context);
  return true;
}

// Builds the path from the tree name down to the current context and lists the containers and file
// servers below its end. Deeper levels wait for OnOpen.
void CUiRblNds::FillTree(int tree, const std::string& context) {
  QWidget* t = GetDlgItem(tree);
  QTreeWidgetItem* at = InsertContextPath(t, tree_name_, context);
  if (!at) return;
  ListBelow(t, at, {{nullptr, kImgContainer}, {kServerClass, kImgFileServer}},
            *sheet_dialogs().reporter);
  at->setExpanded(true);
  if (auto* w = qobject_cast<QTreeWidget*>(t); w && w->topLevelItemCount() > 0)
    w->setCurrentItem(w->topLevelItem(0));
}

void CUiRblNds::OnSelect(int tree, int edit) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  // Containers are only steps on the way, so selecting one leaves the edit alone.
  if (item && item_image(item) == kImgFileServer) SetDlgItemText(edit, GetItemFullName(item));
}

void CUiRblNds::OnOpen(int tree) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  if (!item) return;
  ui::WaitCursor wait;
  const int image = item_image(item);
  // Only the tree, organizations and containers are listed; a double click on a file server ends
  // here.
  if (image != kImgTree && image != kImgOrganization && image != kImgContainer) return;
  relist_or_forget(item, [&] {
    ListBelow(GetDlgItem(tree), item, {{nullptr, kImgContainer}, {kServerClass, kImgFileServer}},
              *sheet_dialogs().reporter);
  });
}

// Splits the text the same way as OnOK, so what passes here is what gets stored. The tree name is
// tested along with it, though it does not come from the edit; an overlong one refuses either
// edit.
bool CUiRblNds::Fits(int edit) {
  const auto [object, context] = split_object(GetDlgItemText(edit));
  const DMRblNds& n = record_->primary.nds;
  if (fits(object, sizeof n.szServer) && fits(context, sizeof n.szContext) &&
      fits(tree_name_, sizeof n.szTree))
    return true;
  show_string(IDS_RBL_NDS_TOO_LONG, ui::MB_ICONHAND);
  GotoDlgCtrl(edit);
  return false;
}

bool CUiRblNds::OnKillActive() {
  if (!Fits(kPrimaryPath) || !Fits(kAlternatePath)) return false;
  return SheetPage::OnKillActive();
}

void CUiRblNds::OnOK() {
  if (!Fits(kPrimaryPath) || !Fits(kAlternatePath)) return;
  std::string primary = GetDlgItemText(kPrimaryPath);
  std::string alternate = GetDlgItemText(kAlternatePath);
  // One text serves both servers: FS1.SALES with an empty alternate stores FS1 and SALES in both
  // blocks, and check_rbl_servers then sees no second server to check.
  if (primary.empty()) primary = alternate;
  else if (alternate.empty()) alternate = primary;
  record_->size = sizeof *record_;
  for (auto [server, text] : {std::pair{&record_->primary, &primary},
                              std::pair{&record_->alternate, &alternate}}) {
    server->mode = DM_RBL_NDS;
    std::memset(&server->nds, 0, sizeof server->nds);
    set_field(server->nds.szTree, tree_name_);
    // Both texts are empty here. The block is still saved in directory mode with its tree name,
    // but without object and context.
    if (text->empty()) continue;
    const auto [object, context] = split_object(*text);
    set_field(server->nds.szServer, object);
    set_field(server->nds.szContext, context);
  }
  Save();
}

// The caller owns the page, but the page keeps the plain pointers to device, record and copy, so
// these must outlive it.
std::unique_ptr<RblPage> make_rbl_page_of(uint32_t mode, DeviceRef* device, DMRblConfig* record,
                                          const DMRblConfig* copy, bool nds_allowed,
                                          bool netbios_allowed) {
  switch (mode) {
    case DM_RBL_BINDERY:
      return std::make_unique<CUiRblBnd>(device, record, copy, nds_allowed, netbios_allowed);
    case DM_RBL_NDS:
      return std::make_unique<CUiRblNds>(device, record, copy, nds_allowed, netbios_allowed);
    case DM_RBL_NETBIOS:
      return std::make_unique<CUiRblNetbios>(device, record, copy, nds_allowed, netbios_allowed);
    default: return nullptr;
  }
}

// Returns null without a message when the model has no such setting or its mode is unknown, and
// with one when the configured mode cannot be served here. The record may already have been read
// by then.
std::unique_ptr<RblPage> make_rbl_page(DeviceRef* device, DMRblConfig* record, DMRblConfig* copy) {
  const char* name = dm_name(device);
  if (DMGetBrellocCaps(name, DMCAP_RBL) == 0) return nullptr;
  // A mask of modes. The DM_RBL constants for the directory and NetBIOS serve both as bits here
  // and as the mode values in the switch below.
  const int modes = DMGetBrellocCaps(name, DMCAP_RBL_MODES);
  const bool client = NWCallsInit(nullptr, nullptr) == 0;
  const bool bindery = client;
  // The order matters: the directory is asked about the login only after NWCallsInit has
  // succeeded, and the model must support the mode as well.
  const bool nds = client && NWIsDSAuthenticated() == 1 && (modes & DM_RBL_NDS);
  const bool netbios = (modes & DM_RBL_NETBIOS) != 0;
  init_record(*record);
  if (DMGetRBLConfig(name, record) != 0) {
    // The failed call may have filled part of the record, so it starts afresh, with bindery as the
    // mode to offer.
    init_record(*record);
    record->primary.mode = DM_RBL_BINDERY;
  }
  *copy = *record;
  const uint32_t mode = record->primary.mode;
  switch (mode) {
    case DM_RBL_BINDERY:
      if (!bindery) {
        show_string(IDS_RBL_BINDERY_UNAVAILABLE, ui::MB_ICONHAND);
        return nullptr;
      }
      break;
    case DM_RBL_NDS:
      if (!nds) {
        show_string(IDS_RBL_NDS_UNAVAILABLE, ui::MB_ICONHAND);
        return nullptr;
      }
      break;
    case DM_RBL_NETBIOS:
      if (!netbios) {
        show_string(IDS_RBL_NETBIOS_UNAVAILABLE, ui::MB_ICONHAND);
        return nullptr;
      }
      break;
    default: return nullptr;
  }
  return make_rbl_page_of(mode, device, record, copy, nds, netbios);
}

// --- the copier ----------------------------------------------------------------------------

void check_rbl_servers(const DMRblConfig& record, const DMRblConfig& copy, const DeviceRef* device) {
  // Compares every byte, unused ends of fields included. An unchanged record ends the check before
  // any server is contacted.
  if (std::memcmp(&record, &copy, sizeof record) == 0) return;
  // The copier is a temporary, so its destructor has closed the primary's connections before the
  // alternate is looked at. The result is not used, as the record is already saved.
  CUiAppCodeCopier(false, record, device).CheckAndCopy();
  // The alternate is checked when it names another server: another name
  // text, or another server object.
  const bool other_object =
      std::strncmp(record.alternate.nds.szServer, record.primary.nds.szServer,
                   sizeof record.primary.nds.szServer) != 0;
  const bool other_name = std::strncmp(record.alternate.nds.szTree, record.primary.nds.szTree,
                                       sizeof record.primary.nds.szTree) != 0;
  if (other_object || other_name) CUiAppCodeCopier(true, record, device).CheckAndCopy();
}

// Only works out names and paths; no server is contacted before CheckAndCopy.
CUiAppCodeCopier::CUiAppCodeCopier(bool alternate, const DMRblConfig& record,
                                   const DeviceRef* device) {
  file_name_ = resources().string(app_code_file_string(device->typeCode, device->networkType));
  local_dir_ = platform::paths::program_dir().string();
  // An existing file is used under the spelling it has on disk. If there is none, the path is
  // where CheckAndCopy will put a file the user picks.
  const auto found = platform::paths::find_nocase(platform::paths::program_dir(), file_name_);
  local_file_ = (found ? *found : platform::paths::program_dir() / file_name_).string();
  const DMRblServer& block = alternate ? record.alternate : record.primary;
  mode_ = record.primary.mode;
  if (mode_ == DM_RBL_NETBIOS) {
    server_ = field_text(block.netbios.szMachine);
    const std::string path = field_text(block.netbios.szShare);
    // The directory comes from the print server's record: it must name a
    // share on that computer and nothing else.
    const auto dir = rbl_server_dir(server_, path);
    dir_ok_ = dir.has_value();
    // A refused directory is still put together, because the messages show it; dir_ok_ keeps
    // CheckAndCopy from using it.
    server_dir_ = dir ? *dir : "\\\\" + server_ + "\\" + path;
  } else {
    server_ = mode_ == DM_RBL_BINDERY ? field_text(block.szFileServer)
                                      : field_text(block.nds.szServer);
    dir_ok_ = netware_server_name_ok(server_);
    server_dir_ = "\\\\" + server_ + resources().string(kStrLoginDir);
    // A second spelling of the login directory, with one leading backslash and its own resource
    // text. Reading and copying fall back to it when the first path fails.
    server_dir2_ = "\\" + server_ + resources().string(kStrLoginDir2);
    server_file2_ = server_dir2_ + "\\" + file_name_;
  }
  server_file_ = server_dir_ + "\\" + file_name_;
}

CUiAppCodeCopier::~CUiAppCodeCopier() { CloseConnection(); }

void CUiAppCodeCopier::CloseConnection() {
  // Only a connection this check opened is closed; one the user was already
  // attached through stays.
  if (open_result_ == 0) NWCCCloseConn(conn_);
  // Together with the cleared list this makes a second call harmless, which is needed because
  // CheckAndCopy closes at its end and the destructor calls again.
  open_result_ = -1;
  // A user entered for the copy is forgotten with it, password and all.
  for (const std::string& folder : connected_) smb::cancel_connection(folder);
  connected_.clear();
}

namespace {

// Copies the local file over a server file; false when either side fails.
bool copy_file_to(const std::string& local, const std::string& target) {
  // The local file is read completely before the server file is opened, so an unreadable source
  // leaves the target untouched.
  std::ifstream in(local, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return false;
  smb::FileHandle f = smb::kInvalidFile;
  if (smb::open_file(target, &f) != smb::kSuccess) return false;
  size_t written = 0;
  bool ok = smb::write_file(f, data.data(), data.size(), &written) == smb::kSuccess &&
            written == data.size();
  // The close comes first in the expression, so the handle is released even after a failed write.
  // A short write or a failing close also counts as failure.
  ok = smb::close_file(f) == smb::kSuccess && ok;
  return ok;
}

// The version of a server file: none when it cannot be opened or read.
std::optional<std::string> server_version(const std::string& unc) {
  std::string header;
  if (unc.empty() || smb::read_file(unc, kAppCodeHeader, &header) != smb::kSuccess)
    return std::nullopt;
  return version_of(header);
}

}  // namespace

bool CUiAppCodeCopier::HaveRights() {
  uint16_t rights = 0;
  // Both bits are required, 0x2 and 0x8, together 0xA: rights of 0xB pass, while 0x2 alone does
  // not. A failing call counts as too few rights.
  const bool enough = NWGetEffectiveRights(conn_, 0, "\\SYS\\LOGIN", &rights) == 0 &&
                      (rights & (kRightWrite | kRightCreate)) == (kRightWrite | kRightCreate);
  if (enough) return true;
  show_text(fmt(IDS_APP_NO_RIGHTS, {server_dir_, file_name_}), ui::MB_ICONEXCLAMATION);
  if (!ConnectAsAnotherUser()) return false;
  // The user entered is known to the redirector's connection alone, through
  // which the file is copied: the rights to write and create files in the
  // directory are tried there.
  return smb::check_write_access(server_dir_) == smb::kSuccess;
}

bool CUiAppCodeCopier::ConnectAsAnotherUser() {
  smb::Unc unc;
  if (smb::parse_unc(server_dir_, &unc) != smb::kSuccess) return false;
  // The dialog connects to the share as a whole, so the folders below it are cut off.
  const std::string share = "\\\\" + unc.server + "\\" + unc.share;
  const auto connect = [this](const ui::NetworkConnectionEntry& e) {
    const int32_t rc = smb::add_connection(e.folder, e.user, e.password);
    // Only folders really connected are noted, so CloseConnection cancels exactly those. The
    // dialog gets the result code either way.
    if (rc == smb::kSuccess) connected_.push_back(e.folder);
    return rc;
  };
  return ui::ConnectionDialog(QApplication::activeWindow(), share, connect) == ui::IDOK;
}

bool CUiAppCodeCopier::CopyToServer() {
  // Rights are looked up for NetWare servers alone; on a NetBIOS share missing rights show up as a
  // failed copy.
  if (netware() && !HaveRights()) return false;
  ui::Dialog progress(resources(), kCopyProgressDialog);
  ui::WaitCursor wait;
  progress.Create();
  if (QWidget* w = progress.widget()) w->show();
  // The copy below blocks the event loop, so the progress window must be given the chance to paint
  // itself first.
  QApplication::processEvents();
  bool ok = copy_file_to(local_file_, server_file_);
  if (!ok && netware()) ok = copy_file_to(local_file_, server_file2_);
  progress.DestroyWindow();
  return ok;
}

// Returns early only for an empty server name, a refused directory, a failed connection or a
// declined update; the remaining cases end in the common failure message and the closing of
// connections. Missing versions are sorted out first, so that the comparison at the end has both.
int CUiAppCodeCopier::CheckAndCopy() {
  if (server_.empty()) return 1;
  if (!dir_ok_) {
    show_text(fmt(IDS_APP_BAD_PATH, {server_dir_}), ui::MB_ICONEXCLAMATION);
    show_text(fmt(IDS_APP_NOT_COPIED, {file_name_, server_dir_}), ui::MB_ICONEXCLAMATION);
    return 0;
  }
  if (netware()) {
    {
      ui::WaitCursor wait;
      open_result_ = NWCCOpenConnByName(0, platform::text::from_utf8(server_).c_str(),
                                        kNameFormatBindery, kOpenPrivate, 0, &conn_);
    }
    if (open_result_ != 0 && open_result_ != kAlreadyAttached) {
      // Marks that there is no connection to close.
      open_result_ = -1;
      show_text(fmt(IDS_APP_UNABLE_TO_CONNECT, {server_}), ui::MB_ICONEXCLAMATION);
      return 0;
    }
  }
  const auto local = version_of(read_start(local_file_, kAppCodeHeader));
  std::optional<std::string> server = server_version(server_file_);
  if (!server && netware()) server = server_version(server_file2_);

  int result = 1;
  // Without a local file there is nothing to compare with, so the server's own file is accepted as
  // it is.
  if (server && !local) {
    result = 1;
  } else if (local && !server) {
    const std::string q = fmt(IDS_APP_MISSING_SERVER, {file_name_, server_dir_}) +
                          resources().string(IDS_APP_INSTALL_NOW);
    // The conditional takes in the whole condition: the copy is tried only after Yes, and the
    // result is 1 only if it succeeds.
    result = show_text(q, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES && CopyToServer() ? 1 : 0;
    if (result) show_text(fmt(IDS_APP_INSTALLED, {file_name_, server_dir_}), ui::MB_ICONINFORMATION);
  } else if (!local && !server) {
    const std::string q = fmt(IDS_APP_MISSING_BOTH, {file_name_, server_dir_, local_dir_}) +
                          resources().string(IDS_APP_INSTALL_NOW);
    const bool yes = show_text(q, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    ui::FileDialogRequest request;
    request.filter = resources().string(IDS_APP_FILTER);
    request.initial_file = file_name_;
    // Answering No and cancelling the file dialog both leave this empty and count as not copied.
    const auto chosen = yes ? ui::file_dialogs().Run(request) : std::nullopt;
    if (!chosen) {
      result = 0;
    } else if (!platform::text::equal_nocase(fs::path(*chosen).filename().string(), file_name_)) {
      show_text(fmt(IDS_APP_WRONG_FILE, {file_name_}), ui::MB_ICONEXCLAMATION);
      result = 0;
    } else {
      std::ifstream in(*chosen, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), {});
      platform::paths::ensure_dir(platform::paths::program_dir());
      // Reading through the buffer iterator leaves the stream state alone, so in tells whether the
      // file could be opened. The file is stored locally first, because CopyToServer reads it from
      // there; if the server copy then fails, the local one stays.
      result = in && platform::paths::replace_file(local_file_, data, 0644) && CopyToServer() ? 1 : 0;
      if (result)
        show_text(fmt(IDS_APP_INSTALLED_BOTH, {server_dir_, local_dir_}), ui::MB_ICONINFORMATION);
    }
  } else if (compare_app_code_versions(*server, *local) < 0) {
    // Asked only when the server's version is lower than the local one; an equal or newer file is
    // kept without a question. After No the older file is still usable, so the result is 1 and no
    // failure message appears.
    if (show_text(fmt(IDS_APP_NEWER, {local_dir_, server_dir_}), ui::MB_YESNO | ui::MB_ICONQUESTION) !=
        ui::IDYES) {
      CloseConnection();
      return 1;
    }
    result = CopyToServer() ? 1 : 0;
    if (result) show_text(fmt(IDS_APP_UPDATED, {file_name_, server_dir_}), ui::MB_ICONINFORMATION);
  }
  if (result == 0)
    show_text(fmt(IDS_APP_NOT_COPIED, {file_name_, server_dir_}), ui::MB_ICONEXCLAMATION);
  CloseConnection();
  return result;
}

}  // namespace palvor
