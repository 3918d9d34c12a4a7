/*
 * Runs four modal dialogs over the document's records and groups. The password and refused-server
 * dialogs change nothing in the document. Manage Groups keeps its working state in two list
 * widgets, whose rows carry record pointers, and writes to the document only in OnOK. Discovery
 * goes from Run through a worker thread that fills found_ to merge, which runs after the join, so
 * the document needs no lock.
 */
#include "dialogs.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

#include "palvor.h"
#include "pictures.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace ui = platform::ui;
using platform::text::compare_nocase;

// --- password ------------------------------------------------------------------

CUiPasswordDlg::CUiPasswordDlg(const CDeviceRecord& record, QWidget* parent)
    : ui::Dialog(resources(), IDD_PASSWORD, parent), record_(record) {}

bool CUiPasswordDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(1001, platform::text::to_utf8(record_.display_name()));
  GotoDlgCtrl(1003);
  return false;
}

void CUiPasswordDlg::OnOK() {
  const std::string password = platform::text::from_utf8(GetDlgItemText(1003));
  int rc;
  {
    ui::WaitCursor wait;
    rc = DMValidatePassword(record_.id().c_str(), password.c_str());
  }
  // Any non-zero result gets the same message and leaves the dialog open. Success shows only in
  // IDOK: the record is const here and keeps its accessGranted.
  if (rc != 0) {
    ui::messages().Show(resources(), 61449, ui::MB_OK | ui::MB_ICONERROR);
    GotoDlgCtrl(1003);
    return;
  }
  EndDialog(ui::IDOK);
}

// --- refused servers ----------------------------------------------------------------

CUiPasswordListDlg::CUiPasswordListDlg(const std::vector<CDeviceRecord*>& refused, int message_id,
                                       QWidget* parent)
    : ui::Dialog(resources(), IDD_REFUSED, parent), refused_(refused), message_id_(message_id) {}

bool CUiPasswordListDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(1000, text(message_id_).substr(0, 512));
  QWidget* list = GetDlgItem(1001);
  ui::InsertColumn(list, 0, text(61461), 110);
  ui::InsertColumn(list, 1, text(61462), 130);
  ui::InsertColumn(list, 2, text(61495), 120);
  if (auto* t = qobject_cast<QTreeWidget*>(list)) {
    QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [this](int c) {
      if (c == sort_column_) return;
      sort_column_ = c;
      fill();
    });
  }
  fill();
  return true;
}

void CUiPasswordListDlg::fill() {
  QWidget* list = GetDlgItem(1001);
  ui::DeleteAllItems(list);
  std::vector<CDeviceRecord*> rows = refused_;
  const int col = sort_column_;
  // Ties fall through to the ID. In column 2 a reachable of 1 sorts before 0, so the print servers
  // that answered come before those that did not.
  std::stable_sort(rows.begin(), rows.end(), [col](const CDeviceRecord* a, const CDeviceRecord* b) {
    if (col == 1) {
      int c = compare_nocase(a->alias(), b->alias());
      if (c != 0) return c < 0;
    } else if (col == 2 && a->reachable != b->reachable) {
      return a->reachable > b->reachable;
    }
    return compare_nocase(a->id(), b->id()) < 0;
  });
  int i = 0;
  for (CDeviceRecord* r : rows) {
    // A print server that did not answer is listed as such: a password would
    // not help it.
    ui::InsertItem(list, i, platform::text::to_utf8(r->id()));
    ui::SetItemText(list, i, 1, platform::text::to_utf8(r->alias()));
    ui::SetItemText(list, i, 2, text(r->reachable ? 61494 : 61493));
    ui::SetItemDataPtr(list, i, r);
    ++i;
  }
}

// --- Manage Groups --------------------------------------------------------------------

CUiManageGroupsDlg::CUiManageGroupsDlg(QWidget* parent, CUiDoc& doc, CDomain* group)
    : ui::Dialog(resources(), IDD_MANAGE_GROUPS, parent), doc_(doc), group_(group) {}

bool CUiManageGroupsDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Both lists draw from the device image list, as the print-server pane does.
  ui::ImageList pictures;
  for (int i = kIconMiravo; i <= kIconDunmarDown; ++i) pictures.Add(DevicePicture(i));
  for (int id : {2007, 2008}) {
    QWidget* list = GetDlgItem(id);
    ui::SetImageList(list, pictures);
    ui::InsertColumn(list, 0, text(61461), 110);
    ui::InsertColumn(list, 1, text(61462), 160);
    if (auto* t = qobject_cast<QTreeWidget*>(list)) {
      // Qt's own sorting could move rows while add_row still fills them by index; sort() orders
      // the records and rebuilds the list instead.
      t->setSortingEnabled(false);
      QObject::connect(t->header(), &QHeaderView::sectionClicked, t, [this, id](int c) { sort(id, c); });
      QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [this, id] {
        // Both buttons follow the list that changed last: a selection in 2007 enables 2005 and
        // greys 2006, even if 2008 still has one.
        const bool any = !ui::GetSelectedItems(GetDlgItem(id)).empty();
        EnableDlgItem(2005, id == 2007 && any);
        EnableDlgItem(2006, id == 2008 && any);
      });
      QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this, id] {
        move_selected(id, id == 2007 ? 2008 : 2007);
      });
    }
  }
  if (auto* e = item<QLineEdit>(2004)) e->setMaxLength(64);
  if (group_) {
    SetDlgItemText(2004, platform::text::to_utf8(group_->name));
    if (auto* e = item<QLineEdit>(2004)) e->setReadOnly(true);
  }
  // Only reachable print servers are offered. Members are added below whether reachable or not,
  // because OnOK replaces the member list with those rows and would drop any left out.
  for (const auto& [id, r] : doc_.records()) {
    if (group_ && group_->has(r.get())) continue;
    if (r->reachable) add_row(2007, r.get());
  }
  if (group_)
    for (CDeviceRecord* m : group_->members) add_row(2008, m);
  sort(2007, 1);
  sort(2008, 1);
  EnableDlgItem(2005, false);
  EnableDlgItem(2006, false);
  MapCommand(2005, ui::Notify::Clicked, [this] { move_selected(2007, 2008); });
  MapCommand(2006, ui::Notify::Clicked, [this] { move_selected(2008, 2007); });
  // A context-menu request anywhere in the dialog (the lists pass theirs on)
  // deselects both lists.
  widget()->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget(), &QWidget::customContextMenuRequested, widget(), [this] { Deselect(); });
  return true;
}

void CUiManageGroupsDlg::Deselect() {
  for (int id : {2007, 2008}) {
    QWidget* list = GetDlgItem(id);
    for (int i = 0; i < ui::GetCount(list); ++i) ui::SetItemSelected(list, i, false);
  }
  EnableDlgItem(2005, false);
  EnableDlgItem(2006, false);
}

// The pointer stored with the row is how rows() finds the record again, so no record may be freed
// while the dialog is open.
void CUiManageGroupsDlg::add_row(int list, CDeviceRecord* r) {
  QWidget* w = GetDlgItem(list);
  const int i = ui::InsertItem(w, ui::GetCount(w), platform::text::to_utf8(r->id()), CUiDoc::GetDeviceIcon(*r));
  ui::SetItemText(w, i, 1, platform::text::to_utf8(r->display_name()));
  ui::SetItemDataPtr(w, i, r);
}

std::vector<CDeviceRecord*> CUiManageGroupsDlg::rows(int list) const {
  std::vector<CDeviceRecord*> out;
  QWidget* w = GetDlgItem(list);
  for (int i = 0; i < ui::GetCount(w); ++i) out.push_back(static_cast<CDeviceRecord*>(ui::GetItemDataPtr(w, i)));
  return out;
}
std::vector<CDeviceRecord*> CUiManageGroupsDlg::members() const { return rows(2008); }
std::vector<CDeviceRecord*> CUiManageGroupsDlg::available() const { return rows(2007); }

// Reads the rows back as records, orders them and builds the list anew, which also loses the
// selection. Column 1 compares the shown names and settles equal ones by ID; any other column
// compares IDs alone.
void CUiManageGroupsDlg::sort(int list, int column) {
  std::vector<CDeviceRecord*> r = rows(list);
  std::stable_sort(r.begin(), r.end(), [column](const CDeviceRecord* a, const CDeviceRecord* b) {
    if (column == 1) {
      int c = compare_nocase(a->display_name(), b->display_name());
      if (c != 0) return c < 0;
    }
    return compare_nocase(a->id(), b->id()) < 0;
  });
  ui::DeleteAllItems(GetDlgItem(list));
  for (CDeviceRecord* x : r) add_row(list, x);
}

void CUiManageGroupsDlg::move_selected(int from, int to) {
  QWidget* w = GetDlgItem(from);
  std::vector<int> sel = ui::GetSelectedItems(w);
  std::vector<CDeviceRecord*> moving;
  for (int i : sel) moving.push_back(static_cast<CDeviceRecord*>(ui::GetItemDataPtr(w, i)));
  // Rows are deleted from the bottom up so that the remaining indices stay right. With rows 1 and
  // 3 selected, 3 goes first and 1 is still in place; the other way round, row 3 would have become
  // row 2.
  std::sort(sel.rbegin(), sel.rend());
  for (int i : sel) ui::DeleteItem(w, i);
  for (CDeviceRecord* r : moving) add_row(to, r);
  sort(to, 1);
  EnableDlgItem(2005, false);
  EnableDlgItem(2006, false);
}

// The checks run in order: length, empty name, and for a new group no members and name in use.
// Nothing in the document changes until those that apply have passed.
void CUiManageGroupsDlg::OnOK() {
  const std::string name = platform::text::from_utf8(GetDlgItemText(2004));
  if (name.size() > kMaxGroupName) {
    ui::messages().Show("Enter no more than 48 characters.", resources().title(), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    GotoDlgCtrl(2004);
    return;
  }
  if (name.empty()) {
    if (ui::messages().Show(resources(), 61487, ui::MB_YESNO | ui::MB_ICONERROR) == ui::IDYES)
      EndDialog(ui::IDCANCEL);
    return;
  }
  std::vector<CDeviceRecord*> m = members();
  if (group_) {
    group_->members = m;
    // Emptying a user group deletes it and frees what group_ points to, so a pointer to it must
    // not be used after IDOK.
    if (m.empty()) doc_.delete_group(group_);
    EndDialog(ui::IDOK);
    return;
  }
  if (m.empty()) {
    EndDialog(ui::IDCANCEL);
    return;
  }
  if (doc_.find_group(name)) {
    ui::messages().Show(resources(), 32845, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    GotoDlgCtrl(2004);
    if (auto* e = item<QLineEdit>(2004)) e->selectAll();
    return;
  }
  CDomain* g = doc_.add_user_group(name);
  g->members = m;
  doc_.set_current_group(g);
  doc_.UpdateAllViews(nullptr);
  EndDialog(ui::IDOK);
}

// --- discovery ----------------------------------------------------------------------

namespace {
constexpr uint32_t kDiscoveryFamilies = DM_FAMILY_FIRST_GEN | DM_FAMILY_MIRAVO | DM_FAMILY_DUNMAR | DM_FAMILY_PESKEL;
constexpr const char* kFactoryDefaultId = "PRFFFFFF";
}  // namespace

CUiDiscoverDlg::CUiDiscoverDlg(CUiDoc& doc, bool refresh_all, QWidget* parent)
    : ui::Dialog(resources(), IDD_DISCOVER, parent), doc_(doc), refresh_all_(refresh_all) {}

CUiDiscoverDlg::~CUiDiscoverDlg() {
  // The worker uses members of this object, and destroying a std::thread that is still joinable
  // ends the program, so it is stopped and joined first.
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

bool CUiDiscoverDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  SetDlgItemText(2055, text(32842));
  MapCommand(2049, ui::Notify::Clicked, [this] { cancel_ = true; });
  // Posts to the window run only while it is there: the dialog may close
  // before the worker has seen the cancel flag.
  guard_ = std::make_shared<QPointer<QWidget>>(widget());
  worker_ = std::thread([this] {
    // The result is stored before done_ is raised, so whoever sees done_ set can rely on
    // completed_.
    completed_ = work();
    done_ = true;
    ui::post_to_ui_thread(
        [this, guard = guard_] {
          if (!*guard) return;
          if (factory_default_seen_ && !cancel_) {
            // A print server still at its factory-default address gets a
            // proper one before the progress closes.
            DeviceRef ref{};
            platform::text::copy_field(ref.deviceId, kFactoryDefaultId);
            DeviceInfoRecord out{};
            Palvor(&ref, PALVOR_INVALID_ADDRESS, &out, nullptr);
          }
          if (is_running()) EndDialog(ui::IDOK);
        });
  });
  return true;
}

// Only raises the flag. A library call in progress runs to its end, and the dialog closes when the
// worker's last post arrives.
void CUiDiscoverDlg::OnCancel() { cancel_ = true; }

bool CUiDiscoverDlg::work() {
  if (DMDiscoverBrellocs(0, 0) != 0) return !cancel_;
  const int n = DMGetNumBrellocs();
  if (cancel_) return false;
  if (n <= 0) return true;
  std::vector<DMBrellocListEntry> list(static_cast<size_t>(n));
  int got = DMGetBrellocListEx(kDiscoveryFamilies, 0, 0, 0, list.data(),
                               static_cast<uint32_t>(list.size() * sizeof(DMBrellocListEntry)));
  // The count is held between 0 and the entries allocated, so neither a negative result nor a
  // larger number leads the loop out of the list: with n = 5, -1 gives 0 and 7 gives 5.
  got = std::clamp(got, 0, n);
  bool rebuild_all = refresh_all_;
  for (int i = 0; i < got; ++i) {
    if (cancel_) return false;
    DMBrellocListEntry& e = list[static_cast<size_t>(i)];
    e.szName[sizeof e.szName - 1] = '\0';
    e.szAlias[sizeof e.szAlias - 1] = '\0';
    const std::string id(e.szName);
    const std::string progress = ui::format_message(text(32844), {ui::farg(i + 1), ui::farg(got)});
    const std::string device = ui::format_message(text(32843), {platform::text::to_utf8(id)});
    ui::post_to_ui_thread([this, guard = guard_, progress, device] {
      if (!*guard) return;
      SetDlgItemText(2055, progress);
      SetDlgItemText(2057, device);
    });
    if (id == kFactoryDefaultId) {
      factory_default_seen_ = true;
      continue;
    }
    if (id.empty()) continue;
    Found f;
    f.entry = e;
    // A known print server is only marked reachable and regrouped, unless
    // this run rebuilds it (refresh-all, or a known record of unknown type
    // met here or earlier in the list).
    if (auto k = known_types_.find(id); k != known_types_.end()) {
      // The flag stays set for the rest of the list. If the third of five known entries has type
      // 0, the first two are only marked and the last three are read.
      if (k->second == 0) rebuild_all = true;
      if (!rebuild_all) {
        found_.push_back(f);
        continue;
      }
    }
    f.read = true;
    f.status.size = sizeof f.status;
    f.status_ok = DMGetBrellocStatus(id.c_str(), &f.status) == 0;
    f.time = static_cast<uint32_t>(platform::wall_time());
    // The list's alias is discarded and the print server itself is asked; without an answer the
    // alias stays empty and display_name() shows the ID.
    std::memset(f.entry.szAlias, 0, sizeof f.entry.szAlias);
    if (f.status_ok) {
      if (DMGetBrellocLocation(id.c_str(), f.location, sizeof f.location) != 0)
        std::memset(f.location, 0, sizeof f.location);
      if (DMGetBrellocAlias(id.c_str(), f.entry.szAlias, sizeof f.entry.szAlias) != 0)
        std::memset(f.entry.szAlias, 0, sizeof f.entry.szAlias);
    }
    f.location[sizeof f.location - 1] = '\0';
    f.entry.szAlias[sizeof f.entry.szAlias - 1] = '\0';
    f.status.szAppVersion[sizeof f.status.szAppVersion - 1] = '\0';
    found_.push_back(f);
  }
  return true;
}

void CUiDiscoverDlg::merge(Found& f) {
  const std::string id(f.entry.szName);
  CDeviceRecord* known = doc_.find(id);
  std::vector<CDomain*> groups;
  if (known) {
    if (known->type_code() == 0) refresh_all_ = true;
    // A known record is not rebuilt without data read from it, even when refresh_all_ is set: that
    // would replace its details with blanks.
    if (!refresh_all_ || !f.read) {
      known->reachable = 1;
      doc_.AddToModelGroups(known);
      return;
    }
    // The model groups go first, so that DetachFromGroups collects user groups alone; otherwise
    // the new record would be put back into the model group of its old type. The groups must be
    // collected before delete_record, which takes the record out of all of them and frees it.
    doc_.RemoveFromModelGroups(known);
    doc_.DetachFromGroups(known, groups);
    doc_.delete_record(id);
  }
  if (!f.read) return;
  // The blank status still carries its size, because LoadDeviceCache refuses a record whose status
  // has another size.
  if (!f.status_ok) {
    f.status = DMBrellocStatus{};
    f.status.size = sizeof f.status;
  }
  auto rec = std::make_unique<CDeviceRecord>(f.entry, f.status, std::string(f.location), f.time);
  rec->reachable = f.status_ok ? 1 : 0;
  CDeviceRecord* r = doc_.add_record(std::move(rec));
  doc_.AddToModelGroups(r);
  doc_.ReattachToGroups(r, groups);
  doc_.set_cache_dirty();
}

int CUiDiscoverDlg::Run() {
  known_types_.clear();
  for (const auto& [id, r] : doc_.records()) known_types_[id] = r->type_code();
  DoModal();
  // Closed before the worker finished (Cancel, or the window went): wait
  // for it to stop at its next entry.
  if (!done_) cancel_ = true;
  // After the join no other thread touches found_, so it is read without a lock.
  if (worker_.joinable()) worker_.join();
  int merged = 0;
  for (Found& f : found_) {
    merge(f);
    ++merged;
  }
  // After a cancelled run SaveGroupFile keeps the members that were not met, which would otherwise
  // drop out of the groups file.
  doc_.set_last_discovery_cancelled(!completed_);
  return merged;
}

}  // namespace dravik32
