// Install From Disk: the manufacturer's folder of printer INF files, which
// switches the printer-setup object into custom INF mode.
#include <filesystem>

#include "inf_text.h"
#include "platform/registry.h"
#include "platform/setupapi.h"
#include "platform/text.h"
#include "quenlin.h"
#include "resources.h"

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace text = platform::text;
namespace fs = std::filesystem;
using namespace quenlin;

namespace {

// The history's values hold at most this many bytes.
constexpr uint32_t kLocationRoom = 260;

// MRUList holds one letter per value, most recent first, so "ba" returns the data of value b and
// then that of a. A missing key or list gives an empty history, and values of another type or over
// kLocationRoom bytes are skipped.
std::vector<std::string> location_history() {
  std::vector<std::string> out;
  reg::HKEY key = nullptr;
  if (reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, "InstallLocationsMRU", &key) != reg::kSuccess) return out;
  std::string order;
  reg::Value v;
  if (reg::query_value(key, "MRUList", &v) == reg::kSuccess && v.type == reg::REG_SZ)
    order.assign(v.data.begin(), v.data.end());
  for (char letter : order) {
    if (letter == '\0') break;
    reg::Value loc;
    if (reg::query_value(key, std::string(1, letter), &loc) != reg::kSuccess || loc.type != reg::REG_SZ) continue;
    if (loc.data.size() > kLocationRoom) continue;
    std::string s(loc.data.begin(), loc.data.end());
    // Cuts the text at its first NUL, since registry data can carry the terminator within its
    // size.
    s = s.c_str();
    if (!s.empty()) out.push_back(s);
  }
  reg::RegCloseKey(key);
  return out;
}

class HaveDiskDialog : public ui::Dialog {
 public:
  explicit HaveDiskDialog(QWidget* parent) : ui::Dialog(resources(), kDlgHaveDisk, parent) {
    MapCommand(kCtlBrowse, ui::Notify::Clicked, [this] { OnBrowse(); });
  }
  bool OnInitDialog() override {
    QWidget* combo = GetDlgItem(kCtlLocation);
    const std::string def = str(47);
    bool has_default = false;
    for (const auto& l : location_history()) {
      ui::AddString(combo, text::to_utf8(l));
      has_default |= text::starts_with_nocase(l, def);
    }
    if (!has_default) ui::AddString(combo, text::to_utf8(def));
    ui::SetCurSel(combo, ui::FindStringExact(combo, text::to_utf8(def)));
    return true;
  }
  // Takes the typed folder before the base class closes the dialog and drops one trailing
  // separator, so "D:\drv\" becomes "D:\drv" and file names can be joined to it.
  void OnOK() override {
    location = text::from_utf8(GetDlgItemText(kCtlLocation));
    if (!location.empty() && (location.back() == '\\' || location.back() == '/')) location.pop_back();
    ui::Dialog::OnOK();
  }
  void OnBrowse() {
    ui::FileDialogRequest r;
    r.filter = str(46);
    r.initial_file = str(48);
    const std::string selected = GetDlgItemText(kCtlLocation);
    r.initial_dir = selected.empty() ? str(47) : selected;
    r.parent = widget();
    auto chosen = ui::file_dialogs().Run(r);
    if (chosen) {
      const std::string path = text::from_utf8(*chosen);
      const size_t sep = path.find_last_of("\\/");
      // The user picks a file but the folder is what counts: "C:\drv\x.inf" gives "C:\drv".
      location = sep == std::string::npos ? std::string() : path.substr(0, sep);
      // Ends the dialog directly, because going through OnOK would overwrite location with the
      // text of the combo box.
      EndDialog(ui::IDOK);
      return;
    }
    GotoDlgCtrl(kCtlLocation);
  }
  std::string location;
};

// Needs both the Printer class in the Version section and the section named by string 9. The class
// alone is not enough to mark a file usable.
bool is_printer_inf(const fs::path& path) {
  platform::setupapi::InfSet inf;
  if (inf.open(path) != 0) return false;
  const auto cls = inf.field("Version", "Class", 1);
  if (!cls || !text::equal_nocase(*cls, "Printer")) return false;
  InfText f;
  return f.open(path.string()) && f.skip_to(str(9));
}

}  // namespace

void CAddPrinterData::FreeCustomInfFileInfoList(std::vector<CustomInfFileInfo>& list) { list.clear(); }

// Drops the previous folder and list before asking, so a cancelled dialog leaves both empty.
// Custom mode is switched on only after at least one usable INF was found.
t_UsingHaveDiskRC CAddPrinterData::UseHaveDisk() {
  FreeCustomInfFileInfoList(m_CustomInfs);
  m_HaveDiskFolder.clear();
  HaveDiskDialog dlg(nullptr);
  if (dlg.DoModal() != ui::IDOK) return kHaveDiskNone;
  m_HaveDiskFolder = dlg.location;
  std::error_code ec;
  std::vector<std::string> names;
  // With the error code overload, an empty or unreadable folder yields no entries instead of
  // throwing, and the user then gets the error box below.
  for (const auto& e : fs::directory_iterator(m_HaveDiskFolder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string name = e.path().filename().string();
    // The length test keeps substr in range and also rejects a file called just ".inf".
    if (name.size() > 4 && text::equal_nocase(std::string_view(name).substr(name.size() - 4), ".inf"))
      names.push_back(name);
  }
  // Directory order is unspecified. Sorting fixes the order in which the lists read these files,
  // and so which of two equal names is met first.
  std::sort(names.begin(), names.end());
  bool any = false;
  for (const auto& n : names) {
    CustomInfFileInfo info{n, is_printer_inf(fs::path(m_HaveDiskFolder) / n) ? 1 : 0};
    any |= info.usable != 0;
    // Unusable files are stored too, and the list builders skip them by the usable flag.
    m_CustomInfs.push_back(info);
  }
  if (!any) {
    show_box(str(32), ui::MB_OK | ui::MB_ICONERROR);
    return kHaveDiskNone;
  }
  m_CustomInfMode = 1;
  return kHaveDiskUsed;
}
