#include "rbl_pages.h"

#include <QApplication>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

#include "app_code.h"
#include "keslo.h"
#include "nt_sheet.h"
#include "platform/paths.h"
#include "platform/smb.h"

namespace palvor {

namespace smb = platform::smb;
namespace fs = std::filesystem;

namespace {

constexpr int kRadioNds = 1117;
constexpr int kRadioBindery = 1118;
constexpr int kRadioNetbios = 1119;
constexpr int kPrimaryPath = 1086;
constexpr int kPrimaryUser = 1098;
constexpr int kAlternatePath = 1087;
constexpr int kAlternateUser = 1097;
constexpr int kPrimaryTree = 1083;
constexpr int kAlternateTree = 1084;

std::string netbios_path(const DMRblNetbios& n) {
  return "\\\\" + field_text(n.szMachine) + "\\" + field_text(n.szShare);
}

bool fits(const std::string& utf8, size_t field_size) {
  return platform::text::from_utf8(utf8).size() < field_size;
}

// The first 90 bytes of a local file; empty when it cannot be read.
std::string read_start(const fs::path& path, size_t max) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string data(max, '\0');
  in.read(data.data(), static_cast<std::streamsize>(max));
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

// --- the page -----------------------------------------------------------------------------

CUiRblNetbios::CUiRblNetbios(DeviceRef* device, DMRblConfig* record, const DMRblConfig* copy)
    : SheetPage(kPageRblNetbios, device), record_(record), copy_(copy) {
  MapCommand(kPrimaryTree, ui::Notify::SelChange, [this] { OnSelect(kPrimaryTree, kPrimaryPath); });
  MapCommand(kAlternateTree, ui::Notify::SelChange,
             [this] { OnSelect(kAlternateTree, kAlternatePath); });
  MapCommand(kPrimaryTree, ui::Notify::DblClk, [this] { OnOpen(kPrimaryTree); });
  MapCommand(kAlternateTree, ui::Notify::DblClk, [this] { OnOpen(kAlternateTree); });
}

bool CUiRblNetbios::OnInitDialog() {
  SheetPage::OnInitDialog();
  CheckRadioButton(kRadioNds, kRadioNetbios, kRadioNetbios);
  // This library has no directory or bindery remote boot load page to
  // switch to: the page offers its own mode only.
  const uint32_t mode = record_->primary.mode;
  for (int radio : {kRadioNds, kRadioBindery}) {
    ShowDlgItem(radio, false);
    EnableDlgItem(radio, false);
  }
  if (mode == DM_RBL_NETBIOS) {
    SetDlgItemText(kPrimaryPath, netbios_path(record_->primary.netbios));
    SetDlgItemText(kPrimaryUser, field_text(record_->primary.netbios.szUser));
    SetDlgItemText(kAlternatePath, netbios_path(record_->alternate.netbios));
    SetDlgItemText(kAlternateUser, field_text(record_->alternate.netbios.szUser));
  }
  ui::WaitCursor wait;
  for (int tree : {kPrimaryTree, kAlternateTree}) {
    set_browse_images(GetDlgItem(tree));
    fill_browse_tree(GetDlgItem(tree), nullptr);
  }
  return true;
}

void CUiRblNetbios::OnSelect(int tree, int edit) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  if (item && ui::GetTreeItemData(item) == kImgShare)
    SetDlgItemText(edit, item->text(0).toStdString());
}

void CUiRblNetbios::OnOpen(int tree) {
  QTreeWidgetItem* item = ui::GetSelectedTreeItem(GetDlgItem(tree));
  if (!item) return;
  if (item->childCount() == 0) {
    ui::WaitCursor wait;
    fill_browse_tree(GetDlgItem(tree), item);
    item->setExpanded(true);
  }
  const bool children = item->childCount() > 0;
  switch (ui::GetTreeItemData(item)) {
    case kImgDomain: if (children) set_browse_image(item, kImgDomainOpen); break;
    case kImgDomainOpen: set_browse_image(item, kImgDomain); break;
    case kImgServer: if (children) set_browse_image(item, kImgServerOpen); break;
    case kImgServerOpen: set_browse_image(item, kImgServer); break;
    default: break;
  }
}

bool CUiRblNetbios::Take(int path_edit, int user_edit, Target* out) {
  const std::string text = GetDlgItemText(path_edit);
  const std::string user = GetDlgItemText(user_edit);
  // "\\computer\share\dir": the computer up to the next backslash, the rest
  // the share and its folders.
  const std::string rest = text.size() >= 2 ? text.substr(2) : std::string();
  const size_t sep = rest.find('\\');
  out->computer = rest.substr(0, sep);
  out->path = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
  out->user = user;
  const DMRblNetbios& n = record_->primary.netbios;
  if (!fits(out->computer, sizeof n.szMachine) || !fits(out->path, sizeof n.szShare) ||
      !fits(out->user, sizeof n.szUser)) {
    show_string(IDS_RBL_TOO_LONG, ui::MB_ICONHAND);
    GotoDlgCtrl(fits(out->user, sizeof n.szUser) ? path_edit : user_edit);
    return false;
  }
  if (text.rfind("\\\\", 0) != 0 || !rbl_server_dir(out->computer, out->path)) {
    show_text(fmt(IDS_APP_BAD_PATH, {text}), ui::MB_ICONHAND);
    GotoDlgCtrl(path_edit);
    return false;
  }
  return true;
}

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
  Target t;
  if (!primary.empty() && !Take(kPrimaryPath, kPrimaryUser, &t)) return false;
  if (!alternate.empty() && !Take(kAlternatePath, kAlternateUser, &t)) return false;
  return SheetPage::OnKillActive();
}

void CUiRblNetbios::OnOK() {
  const bool have_primary = !GetDlgItemText(kPrimaryPath).empty();
  const bool have_alternate = !GetDlgItemText(kAlternatePath).empty();
  if (!have_primary && !have_alternate) return;
  Target primary, alternate;
  if (have_primary && !Take(kPrimaryPath, kPrimaryUser, &primary)) return;
  if (have_alternate && !Take(kAlternatePath, kAlternateUser, &alternate)) return;
  if (!have_primary) primary = alternate;
  if (!have_alternate) alternate = primary;
  record_->size = sizeof *record_;
  for (auto [server, t] : {std::pair{&record_->primary, &primary},
                           std::pair{&record_->alternate, &alternate}}) {
    std::memset(static_cast<void*>(server), 0, sizeof *server);
    server->mode = DM_RBL_NETBIOS;
    set_field(server->netbios.szMachine, t->computer);
    set_field(server->netbios.szShare, t->path);
    set_field(server->netbios.szUser, t->user);
  }
  if (DMConfigRBL(name(), record_) != 0) {
    show_string(IDS_RBL_SET_FAILED, ui::MB_ICONHAND);
    write_failed();
    return;
  }
  check_rbl_servers(*record_, *copy_, device());
}

std::unique_ptr<SheetPage> make_rbl_page(DeviceRef* device, DMRblConfig* record, DMRblConfig* copy) {
  const char* name = dm_name(device);
  if (DMGetBrellocCaps(name, DMCAP_RBL) == 0) return nullptr;
  const int modes = DMGetBrellocCaps(name, DMCAP_RBL_MODES);
  const bool client = NWCallsInit(nullptr, nullptr) == 0;
  const bool bindery = client;
  const bool nds = client && NWIsDSAuthenticated() == 1 && (modes & DM_RBL_NDS);
  const bool netbios = (modes & DM_RBL_NETBIOS) != 0;
  init_record(*record);
  if (DMGetRBLConfig(name, record) != 0) {
    init_record(*record);
    record->primary.mode = DM_RBL_BINDERY;
  }
  *copy = *record;
  switch (record->primary.mode) {
    case DM_RBL_BINDERY:
      if (!bindery) show_string(IDS_RBL_BINDERY_UNAVAILABLE, ui::MB_ICONHAND);
      return nullptr;
    case DM_RBL_NDS:
      if (!nds) show_string(IDS_RBL_NDS_UNAVAILABLE, ui::MB_ICONHAND);
      return nullptr;
    case DM_RBL_NETBIOS:
      if (!netbios) {
        show_string(IDS_RBL_NETBIOS_UNAVAILABLE, ui::MB_ICONHAND);
        return nullptr;
      }
      return std::make_unique<CUiRblNetbios>(device, record, copy);
    default: return nullptr;
  }
}

// --- the copier ----------------------------------------------------------------------------

void check_rbl_servers(const DMRblConfig& record, const DMRblConfig& copy, const DeviceRef* device) {
  if (std::memcmp(&record, &copy, sizeof record) == 0) return;
  CUiAppCodeCopier(false, record, device).CheckAndCopy();
  if (std::strncmp(record.alternate.netbios.szMachine, record.primary.netbios.szMachine,
                   sizeof record.primary.netbios.szMachine) != 0)
    CUiAppCodeCopier(true, record, device).CheckAndCopy();
}

CUiAppCodeCopier::CUiAppCodeCopier(bool alternate, const DMRblConfig& record,
                                   const DeviceRef* device) {
  file_name_ = resources().string(app_code_file_string(device->typeCode, device->networkType));
  local_dir_ = platform::paths::program_dir().string();
  const auto found = platform::paths::find_nocase(platform::paths::program_dir(), file_name_);
  local_file_ = (found ? *found : platform::paths::program_dir() / file_name_).string();
  const DMRblNetbios& n = (alternate ? record.alternate : record.primary).netbios;
  server_ = field_text(n.szMachine);
  const std::string path = field_text(n.szShare);
  // The directory comes from the print server's record: it must name a
  // share on that computer and nothing else.
  const auto dir = rbl_server_dir(server_, path);
  dir_ok_ = dir.has_value();
  server_dir_ = dir ? *dir : "\\\\" + server_ + "\\" + path;
  server_file_ = server_dir_ + "\\" + file_name_;
}

bool CUiAppCodeCopier::CopyToServer() {
  ui::Dialog progress(resources(), kCopyProgressDialog);
  ui::WaitCursor wait;
  progress.Create();
  if (QWidget* w = progress.widget()) w->show();
  QApplication::processEvents();
  std::ifstream in(local_file_, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  bool ok = in.good() || in.eof();
  smb::FileHandle f = smb::kInvalidFile;
  if (ok) ok = smb::open_file(server_file_, &f) == smb::kSuccess;
  if (ok) {
    size_t written = 0;
    ok = smb::write_file(f, data.data(), data.size(), &written) == smb::kSuccess;
    ok = smb::close_file(f) == smb::kSuccess && ok;
  }
  progress.DestroyWindow();
  return ok;
}

int CUiAppCodeCopier::CheckAndCopy() {
  if (server_.empty()) return 1;
  if (!dir_ok_) {
    show_text(fmt(IDS_APP_BAD_PATH, {server_dir_}), ui::MB_ICONEXCLAMATION);
    show_text(fmt(IDS_APP_NOT_COPIED, {file_name_, server_dir_}), ui::MB_ICONEXCLAMATION);
    return 0;
  }
  const auto local = version_of(read_start(local_file_, kAppCodeHeader));
  std::string header;
  std::optional<std::string> server;
  if (smb::read_file(server_file_, kAppCodeHeader, &header) == smb::kSuccess)
    server = version_of(header);

  int result = 1;
  if (server && !local) {
    result = 1;
  } else if (local && !server) {
    const std::string q = fmt(IDS_APP_MISSING_SERVER, {file_name_, server_dir_}) +
                          resources().string(IDS_APP_INSTALL_NOW);
    result = show_text(q, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES && CopyToServer() ? 1 : 0;
    if (result) show_text(fmt(IDS_APP_INSTALLED, {file_name_, server_dir_}), ui::MB_ICONINFORMATION);
  } else if (!local && !server) {
    const std::string q = fmt(IDS_APP_MISSING_BOTH, {file_name_, server_dir_, local_dir_}) +
                          resources().string(IDS_APP_INSTALL_NOW);
    const bool yes = show_text(q, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    ui::FileDialogRequest request;
    request.filter = resources().string(IDS_APP_FILTER);
    request.initial_file = file_name_;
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
      result = in && platform::paths::replace_file(local_file_, data, 0644) && CopyToServer() ? 1 : 0;
      if (result)
        show_text(fmt(IDS_APP_INSTALLED_BOTH, {server_dir_, local_dir_}), ui::MB_ICONINFORMATION);
    }
  } else if (compare_app_code_versions(*server, *local) < 0) {
    if (show_text(fmt(IDS_APP_NEWER, {local_dir_, server_dir_}), ui::MB_YESNO | ui::MB_ICONQUESTION) !=
        ui::IDYES)
      return 1;
    result = CopyToServer() ? 1 : 0;
    if (result) show_text(fmt(IDS_APP_UPDATED, {file_name_, server_dir_}), ui::MB_ICONINFORMATION);
  }
  if (result == 0)
    show_text(fmt(IDS_APP_NOT_COPIED, {file_name_, server_dir_}), ui::MB_ICONEXCLAMATION);
  return result;
}

}  // namespace palvor
