/*
 * Compares the firmware of a group's print servers with the files in the update folder and flashes
 * those that are behind. CheckGroup scans into listed_ and runs the dialog only if that list is
 * not empty. OnInitDialog looks up each file again and keeps its path in shown_files_, which runs
 * index for index with listed_. OnOK turns both lists into device references and a matching array
 * of file names for QbUpdateFiles.
 */
#include "reflash.h"

#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <tuple>

#include "device_refs.h"
#include "dialogs.h"
#include "mainframe.h"
#include "palvor.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace fs = std::filesystem;
namespace ui = platform::ui;
namespace reg = platform::registry;

fs::path UpdateFolder() {
  std::string folder;
  // A missing value and an empty one both lead to the default folder.
  if (reg::read_string(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager", "UpdateFolder", &folder) == 0 &&
      !folder.empty())
    return fs::path(folder);
  return platform::paths::root() / "updates";
}

std::string UpdateFile::version() const { return std::string(platform::text::field_view(info.szVersion)); }

int CompareVersions(uint32_t am, uint32_t an, uint32_t al, uint32_t bm, uint32_t bn, uint32_t bl) {
  // Tuples compare from left to right as numbers, so a later part counts only when the earlier
  // ones are equal: 7, 2, 5 is lower than 7, 10, 0 because 2 < 10.
  const auto a = std::make_tuple(am, an, al);
  const auto b = std::make_tuple(bm, bn, bl);
  return a < b ? -1 : (b < a ? 1 : 0);
}

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = platform::text::to_lower(c);
  return s;
}

// Which names in the folder fit a print server's family: an extension, or
// (first generation) one name per model and network type, with or without
// ".qbx".
struct Pattern {
  // Lower case with its dot, since fits lowers only the file's side. It is compared only when base
  // is empty.
  std::string extension;
  std::string base;
};

std::optional<Pattern> pattern_for(const CDeviceRecord& r) {
  const uint32_t family = r.entry.familyMask;
  // The bits are tested in this order, so the first match decides if a mask has several.
  if (family & DM_FAMILY_MIRAVO) return Pattern{".upd", {}};
  if (family & (DM_FAMILY_DUNMAR | DM_FAMILY_PESKEL)) return Pattern{".fw", {}};
  if (!(family & DM_FAMILY_FIRST_GEN)) return std::nullopt;
  std::string base;
  if (r.type_code() == DM_MODEL_COLVY) base = "en";
  else if (r.type_code() == DM_MODEL_SENDRA) base = "tn";
  else return std::nullopt;
  // A DM_MODEL_COLVY device with networkType 1 gets "enl" and so takes a file named enl or
  // ENL.QBX, but not en.qbx.
  if (r.status.networkType == 1) base += "l";
  return Pattern{{}, base};
}

bool fits(const Pattern& p, const fs::path& file) {
  const std::string name = lower(file.filename().string());
  if (!p.base.empty()) return name == p.base || name == p.base + ".qbx";
  return lower(file.extension().string()) == p.extension;
}

}  // namespace

std::optional<UpdateFile> FindUpdateFile(const CDeviceRecord& r, const fs::path& folder) {
  const auto pattern = pattern_for(r);
  if (!pattern) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be opened counts as having no update file.
  if (ec) return std::nullopt;
  std::optional<UpdateFile> best;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec) || !fits(*pattern, entry.path())) continue;
    UpdateFile f;
    f.path = entry.path();
    f.info.size = sizeof f.info;
    // 0 means the file was read. A file whose name fits but whose details cannot be read is passed
    // over and cannot win.
    if (DMUpdateFileGetInfo(f.path.string().c_str(), &f.info) != 0) continue;
    // Forces an end inside the array, even if the version text fills it.
    f.info.szVersion[sizeof f.info.szVersion - 1] = '\0';
    // The highest version wins; between equal versions, the first name in
    // sort order, so the choice does not depend on the directory's order.
    if (!best) {
      best = f;
      continue;
    }
    const int c = CompareVersions(f.info.major, f.info.minor, f.info.letter, best->info.major, best->info.minor,
                                  best->info.letter);
    if (c > 0 || (c == 0 && f.path.filename() < best->path.filename())) best = f;
  }
  return best;
}

CUiReflashDlg::CUiReflashDlg(CUiDoc& doc, QWidget* parent)
    : ui::Dialog(resources(), IDD_REFLASH, parent), doc_(doc), folder_(UpdateFolder()) {}

void CUiReflashDlg::Scan() {
  listed_.clear();
  found_file_ = false;
  if (!group_) return;
  for (const CDeviceRecord* m : group_->members) {
    const auto file = FindUpdateFile(*m, folder_);
    if (!file) continue;
    // Set before the versions are compared, so found_file() can be true while listed() is empty:
    // files exist, but nothing is behind.
    found_file_ = true;
    if (CompareVersions(m->status.appMajor, m->status.appMinor, m->status.appLetter, file->info.major,
                        file->info.minor, file->info.letter) < 0) {
      // The change to reachable stays in the copy; the group's own record keeps its state.
      CDeviceRecord copy = *m;
      copy.reachable = 1;
      listed_.push_back(copy);
    }
  }
}

void CUiReflashDlg::CheckGroup(CDomain* group) {
  group_ = group;
  Scan();
  if (!listed_.empty()) DoModal();
}

bool CUiReflashDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  QWidget* list = GetDlgItem(2040);
  ui::InsertColumn(list, 0, text(32852), 170);
  ui::InsertColumn(list, 1, text(32829), 122);
  ui::InsertColumn(list, 2, text(32830), 122);
  ui::InsertColumn(list, 3, text(32831), 125);
  int row = 0;
  shown_files_.clear();
  for (const CDeviceRecord& r : listed_) {
    const auto file = FindUpdateFile(r, folder_);
    // Pushed even when no file is found, because OnOK pairs the two lists by index.
    shown_files_.push_back(file ? file->path.string() : std::string());
    ui::InsertItem(list, row, platform::text::to_utf8(r.display_name()));
    ui::SetItemText(list, row, 1, platform::text::to_utf8(r.version()));
    ui::SetItemText(list, row, 2, file ? platform::text::to_utf8(file->name()) : std::string());
    ui::SetItemText(list, row, 3, file ? platform::text::to_utf8(file->version()) : std::string());
    ++row;
  }
  if (auto* t = qobject_cast<QTreeWidget*>(list)) {
    // Sorts the rows of the widget only. listed_ and shown_files_ keep the scan order, so a row's
    // position must not be used as an index into them.
    t->sortItems(0, Qt::AscendingOrder);
    t->setFocusPolicy(Qt::NoFocus);
  }
  return true;
}

// Called on both ways out, before the dialog ends, so the tick also counts after Cancel.
void CUiReflashDlg::read_check_box() { dont_show_ = IsDlgButtonChecked(2047) != 0; }

void CUiReflashDlg::OnOK() {
  read_check_box();
  // Each print server is flashed with the file its row shows, not with
  // whatever its default file name finds.
  std::vector<CDeviceRecord*> records;
  std::map<std::string, std::string> file_of;
  for (size_t i = 0; i < listed_.size() && i < shown_files_.size(); ++i) {
    if (shown_files_[i].empty()) continue;
    // Points into listed_, which must not be changed until the refused list has been shown.
    records.push_back(&listed_[i]);
    // Keyed by the lower-case ID, so a reference finds its file whatever its position in refs.
    file_of[lower(listed_[i].id())] = shown_files_[i];
  }
  OwnedRefList refs;
  std::vector<CDeviceRecord*> refused;
  BuildRefList(records, refs, refused);
  // Holds bare pointers into the strings of file_of, which must therefore outlive the
  // QbUpdateFiles call. Entry i belongs to reference i.
  std::vector<const char*> files;
  for (int i = 0; i < refs.size(); ++i)
    files.push_back(file_of[lower(std::string(platform::text::field_view(refs.at(i).deviceId)))].c_str());
  if (refs.size() > 0 && QbUpdateFiles(refs.list(), files.data()) == 1) {
    auto* frame = static_cast<CMainFrame*>(doc_.frame());
    if (frame) {
      std::vector<std::string> ids;
      for (int i = 0; i < refs.size(); ++i) ids.emplace_back(platform::text::field_view(refs.at(i).deviceId));
      // Runs only after QbUpdateFiles returned 1, and before refs is cleared, since the IDs are
      // read from it.
      frame->servers.MarkUpdating(ids);
    }
  }
  refs.clear();
  if (!refused.empty()) {
    CUiPasswordListDlg dlg(refused, 61451, widget());
    dlg.DoModal();
  }
  EndDialog(ui::IDOK);
}

void CUiReflashDlg::OnCancel() {
  read_check_box();
  EndDialog(ui::IDCANCEL);
}

}  // namespace dravik32
