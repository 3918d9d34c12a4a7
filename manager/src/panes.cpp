/*
 * Fills and runs the two list panes of the main window, one of groups and one of the current
 * group's print servers. Picking a group stores it in the document and updates the views, and the
 * server pane then rebuilds its rows from that group's members; picking one row makes it the
 * document's current device. Rows hold plain pointers to the document's objects, and filling_
 * keeps a rebuild from being taken for user input. Device-changing commands check access first,
 * call the configuration, reset or update entry, and then in most cases queue the devices and
 * restart the frame's refresh timer.
 */
#include "panes.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>
#include <functional>

#include "dialogs.h"
#include "gorlan.h"
#include "hemvik.h"
#include "mainframe.h"
#include "palvor.h"
#include "pictures.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace ui = platform::ui;
using platform::text::compare_nocase;
using platform::text::to_utf8;

namespace {

// Item data slot holding the row's pointer as a quintptr. The row does not own the object, so the
// pointer is good only as long as the document keeps it.
constexpr int kRecordRole = Qt::UserRole;

struct ModelNameRow {
  int type;
  int string_id;
};
// Matched by exact value, not as bit flags: a code without a row here, such as 2048, gets the
// fallback text of ModelName.
constexpr ModelNameRow kModelNames[] = {
    {4, 32834},    {8, 32835},    {16, 32836},   {32, 32837},   {64, 32838},    {128, 32839},
    {256, 32840},  {512, 32841},  {1024, 61477}, {4096, 61478}, {8192, 61479},
};

// Both trees use the same role and the cast is unchecked, so this one must be given items of the
// server tree, and group_of items of the group tree.
CDeviceRecord* record_of(QTreeWidgetItem* it) {
  return it ? reinterpret_cast<CDeviceRecord*>(it->data(0, kRecordRole).value<quintptr>()) : nullptr;
}
CDomain* group_of(QTreeWidgetItem* it) {
  return it ? reinterpret_cast<CDomain*>(it->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

// Enter on a list runs what a double click runs.
class EnterKey : public QObject {
 public:
  EnterKey(QObject* parent, std::function<void()> on_enter) : QObject(parent), on_enter_(std::move(on_enter)) {}
  // Returning true swallows the key, so the tree never sees Enter; other keys and events pass
  // through to it unchanged.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    on_enter_();
    return true;
  }

 private:
  std::function<void()> on_enter_;
};

// Both values are widened to signed 64 bits before the subtraction, so an up time beyond the
// refresh time gives a negative moment instead of wrapping: 1000 - 1500 is -500.
int64_t boot_moment(const CDeviceRecord& r) {
  return static_cast<int64_t>(r.lastRefresh) - static_cast<int64_t>(r.status.upTime);
}

// The column numbers follow the cells built in OnUpdate. Column 2 orders by type code, not by the
// model name shown, and the last column by the boot moment, not by its text, so the date format
// has no effect on the order.
bool less_by(int column, const CDeviceRecord* a, const CDeviceRecord* b) {
  switch (column) {
    case 0: return compare_nocase(a->display_name(), b->display_name()) < 0;
    case 1: return compare_nocase(a->id(), b->id()) < 0;
    case 2: return a->type_code() < b->type_code();
    case 3: return compare_nocase(a->version(), b->version()) < 0;
    case 4: return compare_nocase(a->location_text(), b->location_text()) < 0;
    default: return boot_moment(*a) < boot_moment(*b);
  }
}

}  // namespace

// The group image list: a model group shows the picture of its print
// servers (the Dunmars and the Peskels share theirs); All and the user's
// groups show a folder of the desktop's icon theme.
QIcon GroupIcon(int index) {
  if (index == kGroupAll)
    return QIcon::fromTheme("folder-remote", QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon));
  // The second argument is what Qt falls back to when the icon theme has no such icon, so a
  // picture does not depend on the desktop's theme.
  if (index >= kGroupUser || index < 0)
    return QIcon::fromTheme("folder", QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  return GroupPicture(index);
}

std::string ModelName(int type_code) {
  for (const auto& m : kModelNames)
    if (m.type == type_code) return text(m.string_id);
  return text(32833);
}

// Gives an empty text for a record with no refresh yet, since without lastRefresh there is no
// moment to count the up time back from.
std::string UpSinceText(const CDeviceRecord& r) {
  if (r.lastRefresh == 0) return {};
  std::time_t t = static_cast<std::time_t>(boot_moment(r));
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  const std::string fmt = text(32848);
  // strftime returns 0 when the result does not fit the 96 bytes, and the buffer's content is then
  // undefined, so it must not be returned.
  if (std::strftime(buf, sizeof buf, fmt.c_str(), &tm) == 0) return {};
  return buf;
}

// Groups type codes for the update command: devices may be updated together only within one
// non-zero family. Types 16 and 256 both give 2 and go together; 4 and 16 give 1 and 2 and do not;
// 128 gives 0, which rules out an update of several.
int UpdateFamily(int t) {
  switch (t) {
    case 4: case 8: return 1;
    case 16: case 32: case 64: case 256: return 2;
    case 512: case 1024: case 4096: case 8192: return 3;
    default: return 0;
  }
}

// The reload, the queueing and the redraw happen however the dialog ends, as its result is not
// looked at.
void FindPrintServers(CUiDoc& doc, QWidget* parent) {
  CUiDiscoverDlg dlg(doc, false, parent);
  dlg.Run();
  doc.LoadGroupFile();
  doc.QueueAllDevices();
  doc.UpdateAllViews(nullptr);
}

// --- the print-server pane ------------------------------------------------------

CUiBrellocListView::CUiBrellocListView() {
  // Commands on one print server through the configuration entries.
  OnCommandRange(ID_CONFIG_NDS_PS, ID_CONFIG_APPLETALK, [this](int id) {
    // The check rebuilds the rows, which clears current_ and sets it and ref_ again from the
    // restored selection. That is why the handlers here read both after the check and not before.
    if (!one() || !CheckDeviceAccess(*current_)) return;
    // Command numbers start at 1: ID_CONFIG_NDS_PS gives 1, the next ID gives 2. The menu IDs must
    // therefore stay consecutive and in the order of the entry's commands.
    const int command = id - ID_CONFIG_NDS_PS + 1;
    if (command != PALVOR_SMB) {
      Palvor(&ref_, command, nullptr, nullptr);
      return;
    }
    DeviceInfoRecord out{};
    // Preset to "not saved", so an entry that returns without touching the record counts as
    // cancelled and the alias stays as it was.
    out.notSaved = 1;
    CDeviceRecord* r = current_;
    Palvor(&ref_, command, &out, nullptr);
    if (out.notSaved == 0 && doc().find(r->id()) == r) {
      // Ends the text by force, so that a name filling the whole array cannot make the copy read
      // past it.
      out.name[sizeof out.name - 1] = '\0';
      platform::text::copy_field(r->entry.szAlias, out.name);
      doc().UpdateAllViews(nullptr);
    }
  });
  OnCommandRange(ID_UNCONFIG_NDS_PS, ID_UNCONFIG_APPLETALK, [this](int id) {
    if (!one() || !CheckDeviceAccess(*current_)) return;
    // Numbered from 1 like the configuration commands, so these IDs must keep consecutive values
    // too.
    QbUncfg(&ref_, id - ID_UNCONFIG_NDS_PS + 1);
  });
  auto one_only = [this](ui::CmdUI& c) { c.Enable(one()); };
  // One range spans both the configure and the unconfigure commands, so it relies on the
  // unconfigure IDs coming after the others; an ID placed between them is enabled by the same
  // rule.
  OnUpdateRange(ID_CONFIG_NDS_PS, ID_UNCONFIG_APPLETALK, one_only);
  OnUpdateId(ID_DEVICE_PROPERTIES, one_only);
  OnCommandId(ID_DEVICE_PROPERTIES, [this] {
    if (!one() || !CheckDeviceAccess(*current_)) return;
    CDeviceRecord* r = current_;
    OwnedKnownList known;
    BuildKnownList(doc(), known);
    DeviceInfoRecord out{};
    out.notSaved = 1;
    Palvor(&ref_, PALVOR_DEVICE_PROPERTIES, &out, known.list());
    if (out.notSaved != 0 || doc().find(r->id()) != r) return;
    out.name[sizeof out.name - 1] = '\0';
    out.location[sizeof out.location - 1] = '\0';
    // The comparison ignores case, so a change of letter case alone leaves the stored alias and
    // location as they are. If either differs, both are copied.
    if (compare_nocase(r->alias(), out.name) != 0 || compare_nocase(r->location_text(), out.location) != 0) {
      platform::text::copy_field(r->entry.szAlias, out.name);
      platform::text::copy_field(r->location, out.location);
    }
    doc().QueueRefresh(r, true, true);
    // Restarts the timer at 25 seconds, so the record just queued need not wait out the regular
    // period of 300 seconds.
    frame()->ArmRefresh(kAfterChangeMs);
    r->reachable = 1;
    doc().UpdateAllViews(nullptr);
  });
  // The report of the current group.
  auto while_group = [this](ui::CmdUI& c) { c.Enable(doc().current_group() != nullptr); };
  OnCommandId(ui::ID_FILE_PRINT, [this] { OnFilePrint(); });
  OnCommandId(ui::ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(true); });
  OnCommandId(ui::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  for (int id : {ui::ID_FILE_PRINT, ui::ID_FILE_PRINT_DIRECT, ui::ID_FILE_PRINT_PREVIEW}) OnUpdateId(id, while_group);
  OnCommandId(ID_PRINTER_FONT, [this] { OnPrinterFont(); });
  // Status asks for no password: the display only reads. Its answer says
  // whether the print server was reached.
  OnUpdateId(ID_STATUS, one_only);
  OnCommandId(ID_STATUS, [this] {
    if (!one()) return;
    CDeviceRecord* r = current_;
    const int32_t reached = DisplayStatus(ref_.deviceId, 0) == 1 ? 1 : 0;
    // An answer that matches the record ends here, which spares a rebuild of the rows when nothing
    // has changed.
    if (doc().find(r->id()) != r || r->reachable == reached) return;
    r->reachable = reached;
    doc().UpdateAllViews(nullptr);
  });
  // The quick setup wizard, for print servers of a known type that have one.
  OnUpdateId(ID_CONFIG_WIZARD, [this](ui::CmdUI& c) {
    // With no single row selected the type counts as 0, the same value that stands for an unknown
    // model, so both cases disable the wizard.
    const int type = one() ? current_->type_code() : 0;
    c.Enable(one() && type != 0 && type != 4 && type != 8);
  });
  OnCommandId(ID_CONFIG_WIZARD, [this] {
    if (!one() || !CheckDeviceAccess(*current_)) return;
    CDeviceRecord* r = current_;
    OwnedKnownList known;
    BuildKnownList(doc(), known);
    DeviceInfoRecord out{};
    out.notSaved = 1;
    // Any result other than SETUP_WIZARD_SAVED leaves the record alone. After a save only the name
    // is taken over here, while the properties command also copies the location.
    if (StartSetupWizard(&ref_, &out, known.list()) != SETUP_WIZARD_SAVED || doc().find(r->id()) != r) return;
    out.name[sizeof out.name - 1] = '\0';
    if (compare_nocase(r->alias(), out.name) != 0) platform::text::copy_field(r->entry.szAlias, out.name);
    doc().QueueRefresh(r, true, true);
    frame()->ArmRefresh(kAfterChangeMs);
    r->reachable = 1;
    doc().UpdateAllViews(nullptr);
  });
  OnUpdateId(ID_NOVELL_COMM, [this](ui::CmdUI& c) {
    c.Enable(one() && current_->type_code() != 4 && current_->type_code() != 8);
  });
  OnCommandId(ID_NOVELL_COMM, [this] {
    if (one() && CheckDeviceAccess(*current_)) Palvor(&ref_, PALVOR_IPX_PROTOCOLS, nullptr, nullptr);
  });
  OnUpdateId(ID_TRELSA, [this](ui::CmdUI& c) {
    // The two capability tests have opposite senses: this command needs 25016 to read 0, while the
    // protocols command below needs 25018 to be non-zero.
    c.Enable(one() && DMGetBrellocCaps(ref_.deviceId, 25016) == 0);
  });
  OnCommandId(ID_TRELSA, [this] {
    if (one() && CheckDeviceAccess(*current_)) Palvor(&ref_, PALVOR_ALERT_SERVER, nullptr, nullptr);
  });
  OnUpdateId(ID_PROTOCOLS, [this](ui::CmdUI& c) {
    c.Enable(one() && DMGetBrellocCaps(ref_.deviceId, 25018) != 0);
  });
  OnCommandId(ID_PROTOCOLS, [this] {
    if (one() && CheckDeviceAccess(*current_)) Palvor(&ref_, PALVOR_PROTOCOLS, nullptr, nullptr);
  });
  OnUpdateId(ID_PASSWORDS, one_only);
  OnCommandId(ID_PASSWORDS, [this] {
    if (one() && CheckDeviceAccess(*current_)) Palvor(&ref_, PALVOR_PASSWORDS, nullptr, nullptr);
  });

  // Commands on one or several print servers.
  auto some = [this](ui::CmdUI& c) { c.Enable(selected_ >= 1); };
  for (int id : {ID_RESET, ID_RESET_ONE, ID_RESET_SEL}) {
    OnUpdateId(id, some);
    OnCommandId(id, [this] {
      // The first text asks about one server, the second about several; the last number is the
      // text for servers that refused access.
      multi(61490, 61491, ui::MB_YESNO | ui::MB_ICONQUESTION, ui::IDYES, &QbReset, 61450);
    });
  }
  for (int id : {ID_FACTORY, ID_FACTORY_ONE, ID_FACTORY_SEL}) {
    OnUpdateId(id, some);
    OnCommandId(id, [this] {
      // The expected answer must be a button that the flags show: IDYES goes with MB_YESNO above,
      // IDOK with MB_OKCANCEL here.
      multi(61448, 61448, ui::MB_OKCANCEL | ui::MB_ICONQUESTION, ui::IDOK, &QbFactoryDefaults, 61452);
    });
  }
  for (int id : {ID_UPDATE, ID_UPDATE_ONE, ID_UPDATE_SEL}) {
    OnUpdateId(id, [this](ui::CmdUI& c) {
      // A single server may be updated whatever its family; the family test below matters only for
      // several.
      if (selected_ == 1) return c.Enable(current_ != nullptr);
      if (selected_ < 1) return c.Enable(false);
      // -1 means that no row has been looked at yet. Types 16 and 32 give 2 and 2 and leave ok
      // true; 16 and 512 give 2 and 3 and clear it. Once cleared, ok is not set again.
      int family = -1;
      bool ok = true;
      for (const CDeviceRecord* r : selected_rows()) {
        const int f = UpdateFamily(r->type_code());
        if (f == 0 || (family >= 0 && f != family)) ok = false;
        family = f;
      }
      c.Enable(ok);
    });
    OnCommandId(id, [this] { update_firmware(); });
  }
  for (int id : {ID_REFRESH, ID_REFRESH_ONE, ID_REFRESH_SEL}) {
    OnUpdateId(id, some);
    OnCommandId(id, [this] {
      std::vector<CDeviceRecord*> set = selected_rows();
      const bool single = set.size() == 1;
      const int answered = doc().RefreshNow(set);
      // Only a lone server that does not answer brings up the error; for several, the number of
      // answers is dropped.
      if (single && answered == 0) PalvorDisplayError(DM_ERR_COMM, ui::MB_ICONERROR);
    });
  }
  OnCommandId(ID_FIND, [this] { FindPrintServers(doc(), widget()); });
  OnUpdateId(ID_CONFIGURE, [this](ui::CmdUI& c) {
    c.Enable(one());
    // Once its menu and the command chosen there are over, the button comes
    // up.
    if (!dropdown_ || configure_menu_open_) return;
    dropdown_ = false;
    if (ui::ToolBar* bar = frame()->ToolBarInUse()) bar->PressButton(ID_CONFIGURE, false);
  });
  OnCommandId(ID_CONFIGURE, [this] { OnConfigure(); });
  OnUpdateId(ID_BROWSE, one_only);
  OnUpdateId(ID_BROWSE_ONE, one_only);
}

// The cast is unchecked: the pane must live in a CMainFrame.
CMainFrame* CUiBrellocListView::frame() const { return static_cast<CMainFrame*>(GetParentFrame()); }

QWidget* CUiBrellocListView::CreateWidget(QWidget* parent) {
  tree_ = new QTreeWidget(parent);
  tree_->setObjectName("print_servers");
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setUniformRowHeights(true);
  tree_->setToolTip(QString::fromStdString(text(61473)));
  // These headers, the widths, the cells in OnUpdate and the cases of less_by share one column
  // order. MarkUpdating also relies on it: it reads the ID from column 1 and writes to column 3.
  const int headers[] = {61462, 61461, 32847, 61463, 61464, 61465};
  const int widths[] = {160, 110, 100, 70, 320, 200};
  QStringList labels;
  for (int h : headers) labels << QString::fromStdString(text(h));
  tree_->setHeaderLabels(labels);
  for (int i = 0; i < 6; ++i) tree_->header()->resizeSection(i, widths[i]);
  tree_->header()->setSectionsClickable(true);
  // Naming tree_ as the context object makes Qt drop the connection when the widget is destroyed.
  QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_, [this](int c) { SortBy(c); });
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] { OnItemChanged(); });
  auto status = [this] {
    if (selected_ == 1) GetParentFrame()->UserCommand(ID_STATUS);
  };
  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, tree_, status);
  tree_->installEventFilter(new EnterKey(tree_, status));
  return tree_;
}

void CUiBrellocListView::OnInitialUpdate() {
  MakeDefaultFonts();
  OnUpdate(nullptr, 0);
}

// Rebuilds the rows from the current group and selects the document's current device again. It
// brings back one row at most: with several selected, the document's current device is null, so
// callers that must keep such a selection save it first and call Select afterwards.
void CUiBrellocListView::OnUpdate(ui::View*, long) {
  if (!tree_) return;
  // Clearing and selecting rows both raise the selection signal. Without this flag OnItemChanged
  // would run on the emptied tree and set the document's current device to null before the loop
  // below could find its row.
  filling_ = true;
  tree_->clear();
  selected_ = 0;
  current_ = nullptr;
  std::vector<CDeviceRecord*> members;
  // A copy, so sorting the rows leaves the member order of the group itself untouched.
  if (CDomain* g = doc().current_group()) members = g->members;
  const int col = sort_column_;
  // A stable sort keeps rows that compare equal, such as two of the same model, in the group's
  // order.
  std::stable_sort(members.begin(), members.end(),
                   [col](const CDeviceRecord* a, const CDeviceRecord* b) { return less_by(col, a, b); });
  QTreeWidgetItem* first_selected = nullptr;
  for (CDeviceRecord* r : members) {
    auto* it = new QTreeWidgetItem(QStringList{
        QString::fromStdString(to_utf8(r->display_name())), QString::fromStdString(to_utf8(r->id())),
        QString::fromStdString(ModelName(r->type_code())), QString::fromStdString(to_utf8(r->version())),
        QString::fromStdString(to_utf8(r->location_text())), QString::fromStdString(UpSinceText(*r))});
    it->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(r)));
    it->setIcon(0, DevicePicture(CUiDoc::GetDeviceIcon(*r)));
    // Only the name cell is greyed for a server that was not reached.
    if (!r->reachable) it->setForeground(0, tree_->palette().color(QPalette::Disabled, QPalette::Text));
    tree_->addTopLevelItem(it);
    if (r == doc().current_device()) {
      it->setSelected(true);
      if (!first_selected) first_selected = it;
    }
  }
  // Must be cleared before OnItemChanged, which returns at once while it is set. That call then
  // sets selected_, current_ and ref_, and if the current device is not in this group, the
  // document's current device becomes null.
  filling_ = false;
  OnItemChanged();
  if (first_selected) tree_->scrollToItem(first_selected);
  if (ui::FrameWindow* f = GetParentFrame(); f && f->GetStatusBar()) {
    ui::StatusBar* sb = f->GetStatusBar();
    const std::string t = ui::format_message(text(32812), {ui::farg(static_cast<long long>(members.size()))});
    const int pane = sb->CommandToIndex(ID_COUNT_PANE);
    sb->SetPaneText(pane, t);
    // Sized anew each time, because the text grows with the digits of the count.
    sb->SetPaneInfo(pane, ID_COUNT_PANE, sb->TextWidth(t) + 8);
  }
}

// Gives the records in the order shown, and an empty list before the widget is made.
std::vector<CDeviceRecord*> CUiBrellocListView::rows() const {
  std::vector<CDeviceRecord*> out;
  for (int i = 0; tree_ && i < tree_->topLevelItemCount(); ++i) out.push_back(record_of(tree_->topLevelItem(i)));
  return out;
}

std::vector<CDeviceRecord*> CUiBrellocListView::selected_rows() const {
  std::vector<CDeviceRecord*> out;
  for (int i = 0; tree_ && i < tree_->topLevelItemCount(); ++i)
    if (tree_->topLevelItem(i)->isSelected()) out.push_back(record_of(tree_->topLevelItem(i)));
  return out;
}

// The pointers are only compared with those of the rows, so a record without a row is passed over.
// The flag holds back the signals of the single steps, and OnItemChanged then runs once on the
// finished selection.
void CUiBrellocListView::Select(const std::vector<CDeviceRecord*>& records) {
  filling_ = true;
  tree_->clearSelection();
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = tree_->topLevelItem(i);
    if (std::find(records.begin(), records.end(), record_of(it)) != records.end()) it->setSelected(true);
  }
  filling_ = false;
  OnItemChanged();
}

void CUiBrellocListView::SortBy(int column) {
  // A second click on the same header does nothing; the order is not reversed.
  if (column == sort_column_) return;
  sort_column_ = column;
  // Saved as records, not as tree items, because OnUpdate destroys the items.
  std::vector<CDeviceRecord*> sel = selected_rows();
  OnUpdate(nullptr, 0);
  Select(sel);
}

void CUiBrellocListView::OnItemChanged() {
  if (filling_) return;
  std::vector<CDeviceRecord*> sel = selected_rows();
  selected_ = static_cast<int>(sel.size());
  if (selected_ == 1) {
    current_ = sel[0];
    FillDeviceRef(ref_, *current_);
    doc().set_current_device(current_);
  } else {
    // current_ and ref_ keep their last values here, so they may be used only while exactly one
    // row is selected.
    doc().set_current_device(nullptr);
  }
}

void CUiBrellocListView::OnContextMenu(QPoint global) {
  if (selected_ == 1) GetParentFrame()->TrackPopupMenu(IDR_ONE_MENU, 0, global);
  else if (selected_ > 1) GetParentFrame()->TrackPopupMenu(IDR_SEVERAL_MENU, 0, global);
}

// Returns 1 when commands may run on the device. Access once granted stays in the record, so the
// password is not asked for again until the device fails to answer or the record's flag is
// cleared.
int CUiBrellocListView::CheckDeviceAccess(CDeviceRecord& r) {
  const std::string id = r.id();
  int alive;
  {
    // The inner block ends the wait cursor before a message or the password dialog opens.
    ui::WaitCursor wait;
    alive = DMIsBrellocAlive(id.c_str());
  }
  // Here 0 means that the device answered. Any other value also withdraws the access granted
  // earlier.
  if (alive != 0) {
    r.reachable = 0;
    r.accessGranted = 0;
    PalvorDisplayError(DM_ERR_COMM, ui::MB_ICONERROR);
  } else {
    r.reachable = 1;
    if (!r.accessGranted) {
      int has;
      {
        ui::WaitCursor wait;
        has = DMHasPassword(id.c_str());
      }
      // 2 grants access without asking, 0 asks for the password, and any other value refuses with
      // a message.
      if (has == 2) {
        r.accessGranted = 1;
      } else if (has == 0) {
        CUiPasswordDlg dlg(r, widget());
        r.accessGranted = dlg.DoModal() == ui::IDOK ? 1 : 0;
      } else {
        r.accessGranted = 0;
        ui::messages().Show(resources(), 61476, ui::MB_OK | ui::MB_ICONERROR);
      }
    }
  }
  const int granted = r.accessGranted;
  // The rows are rebuilt: keep the selection the command runs on.
  std::vector<CDeviceRecord*> sel = selected_rows();
  doc().UpdateAllViews(nullptr);
  Select(sel);
  return granted;
}

void CUiBrellocListView::OnConfigure() {
  if (!one()) return;
  ui::ToolBar* bar = frame()->ToolBarInUse();
  if (!bar) return;
  // A click while the button is still down only raises it and opens no second menu.
  if (dropdown_) {
    dropdown_ = false;
    bar->PressButton(ID_CONFIGURE, false);
    return;
  }
  dropdown_ = true;
  bar->PressButton(ID_CONFIGURE, true);
  // The menu is placed at top plus height because QRect::bottom() lies one pixel higher: for top 4
  // and height 24 the menu starts at 28, while bottom() gives 27.
  const QRect button = bar->GetButtonRect(ID_CONFIGURE);
  // Below the button's lower left corner; the chosen command goes to the
  // main window, as from the menu bar.
  configure_menu_open_ = true;
  frame()->TrackPopupMenu(IDR_MAINFRAME, kConfigureMenuIndex, QPoint(button.left(), button.top() + button.height()));
  // dropdown_ stays set on purpose: the next update of ID_CONFIGURE sees the menu closed, raises
  // the button and clears it. While the menu was up, this flag held that back.
  configure_menu_open_ = false;
}

// Runs a device entry on the selection after a question. One server goes through
// CheckDeviceAccess, which can ask for its password; several go through BuildRefList, which sets
// aside those that refuse, and the entry gets the rest.
void CUiBrellocListView::multi(int confirm_one, int confirm_several, unsigned flags, int answer,
                               void (*entry)(DeviceRefList*), int refused_message) {
  std::vector<CDeviceRecord*> sel = selected_rows();
  if (sel.empty()) return;
  if (sel.size() == 1) {
    // sel holds records, not rows, so it outlives the rebuild inside CheckDeviceAccess.
    CDeviceRecord* r = sel[0];
    if (!CheckDeviceAccess(*r)) return;
    if (ui::messages().Show(resources(), confirm_one, flags) != answer) return;
    OwnedRefList refs;
    refs.add(*r);
    entry(refs.list());
    doc().QueueRefresh(r, true, true);
    frame()->ArmRefresh(kAfterChangeMs);
    return;
  }
  OwnedRefList refs;
  std::vector<CDeviceRecord*> refused;
  // When no server is left to act on, the question is not asked.
  if (BuildRefList(sel, refs, refused) > 0 &&
      ui::messages().Show(resources(), confirm_several, flags) == answer) {
    entry(refs.list());
    // Each goes to the head: the bottom row is refreshed first.
    for (CDeviceRecord* r : sel) doc().QueueRefresh(r, true, true);
    frame()->ArmRefresh(kAfterChangeMs);
  }
  // The refused servers are shown even if the question was answered with no.
  if (!refused.empty()) {
    CUiPasswordListDlg dlg(refused, refused_message, widget());
    dlg.DoModal();
  }
  doc().UpdateAllViews(nullptr);
}

// Changes the version cell of the row and not the record, so the next rebuild shows the stored
// version again. It must therefore come after any update of the views.
void CUiBrellocListView::MarkUpdating(const std::vector<CDeviceRecord*>& set) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = tree_->topLevelItem(i);
    if (std::find(set.begin(), set.end(), record_of(it)) != set.end())
      it->setText(3, QString::fromStdString(text(32846)));
  }
}

void CUiBrellocListView::MarkUpdating(const std::vector<std::string>& ids) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = tree_->topLevelItem(i);
    // The cell holds UTF-8, so it is turned back into the encoding of the records before the
    // comparison, which ignores case.
    const std::string id = platform::text::from_utf8(it->text(1).toStdString());
    if (std::any_of(ids.begin(), ids.end(), [&](const std::string& x) { return compare_nocase(x, id) == 0; }))
      it->setText(3, QString::fromStdString(text(32846)));
  }
}

// Unlike multi, this asks no question of its own, and only a result of 1 from QbUpdate queues the
// refresh and marks the rows. No update of the views follows the marking, since that would wipe it
// out.
void CUiBrellocListView::update_firmware() {
  std::vector<CDeviceRecord*> sel = selected_rows();
  if (sel.empty()) return;
  if (sel.size() == 1) {
    CDeviceRecord* r = sel[0];
    if (!CheckDeviceAccess(*r)) return;
    OwnedRefList refs;
    refs.add(*r);
    if (QbUpdate(refs.list()) != 1) return;
    doc().QueueRefresh(r, true, true);
    frame()->ArmRefresh(kAfterUpdateMs);
    MarkUpdating({r});
    return;
  }
  OwnedRefList refs;
  std::vector<CDeviceRecord*> refused;
  if (BuildRefList(sel, refs, refused) > 0 && QbUpdate(refs.list()) == 1) {
    for (CDeviceRecord* r : sel) doc().QueueRefresh(r, true, true);
    frame()->ArmRefresh(kAfterUpdateMs);
    MarkUpdating(sel);
  }
  if (!refused.empty()) {
    CUiPasswordListDlg dlg(refused, 61451, widget());
    dlg.DoModal();
  }
}

// --- the group pane -------------------------------------------------------------

CUiDomainListView::CUiDomainListView() {
  // Built-in groups cannot be modified, deleted or renamed; the handlers test this again for
  // themselves.
  auto user_group = [this](ui::CmdUI& c) {
    CDomain* g = selected_group();
    c.Enable(g && !g->builtIn);
  };
  OnCommandId(ID_GROUP_NEW, [this] {
    CUiManageGroupsDlg dlg(widget(), doc(), nullptr);
    if (dlg.DoModal() == ui::IDOK) doc().UpdateAllViews(nullptr);
  });
  OnUpdateId(ID_GROUP_MODIFY, user_group);
  OnCommandId(ID_GROUP_MODIFY, [this] {
    CDomain* g = selected_group();
    if (!g || g->builtIn) return;
    CUiManageGroupsDlg dlg(widget(), doc(), g);
    if (dlg.DoModal() == ui::IDOK) doc().UpdateAllViews(nullptr);
  });
  OnUpdateId(ID_GROUP_DELETE, user_group);
  OnCommandId(ID_GROUP_DELETE, [this] {
    CDomain* g = selected_group();
    if (!g || g->builtIn) return;
    doc().delete_group(g);
    // The old rows still point to the deleted group, so they are rebuilt before the top one is
    // read. That group becomes the current one before the other views are updated, and so the
    // server pane fills from it.
    OnUpdate(nullptr, 0);
    if (tree_->topLevelItemCount() > 0) {
      CDomain* first = group_of(tree_->topLevelItem(0));
      doc().set_current_group(first);
    }
    doc().UpdateAllViews(nullptr);
  });
  OnUpdateId(ID_GROUP_RENAME, user_group);
  OnCommandId(ID_GROUP_RENAME, [this] {
    CDomain* g = selected_group();
    if (!g || g->builtIn) return;
    // Only opens the editor in the row; the itemChanged handler takes the new name and calls
    // Rename.
    if (QTreeWidgetItem* it = tree_->currentItem()) tree_->editItem(it, 0);
  });
  auto any_group = [this](ui::CmdUI& c) { c.Enable(selected_group() != nullptr); };
  for (int id : {ID_RESET, ID_GROUP_RESET}) {
    OnUpdateId(id, any_group);
    OnCommandId(id, [this] { group_command(61488, &QbReset, 61450); });
  }
  for (int id : {ID_FACTORY, ID_GROUP_FACTORY}) {
    OnUpdateId(id, any_group);
    OnCommandId(id, [this] { group_command(61447, &QbFactoryDefaults, 61452); });
  }
  for (int id : {ID_UPDATE, ID_GROUP_UPDATE}) {
    OnUpdateId(id, [this](ui::CmdUI& c) {
      CDomain* g = selected_group();
      // Here the family test holds for a single member too: a group with one device of type 128
      // gives family 0 and stays disabled, although the server pane would enable that device when
      // selected alone.
      bool ok = g && !g->members.empty();
      int family = -1;
      for (const CDeviceRecord* r : g ? g->members : std::vector<CDeviceRecord*>{}) {
        const int f = UpdateFamily(r->type_code());
        if (f == 0 || (family >= 0 && f != family)) ok = false;
        family = f;
      }
      c.Enable(ok);
    });
    // A null entry tells group_command to update the firmware; the confirmation text 0 is then not
    // used.
    OnCommandId(id, [this] { group_command(0, nullptr, 61451); });
  }
  for (int id : {ID_REFRESH, ID_GROUP_REFRESH}) {
    OnUpdateId(id, any_group);
    OnCommandId(id, [this] {
      if (CDomain* g = selected_group()) doc().RefreshNow(g->members, this);
    });
  }
  OnCommandId(ID_FIND, [this] { FindPrintServers(doc(), widget()); });
}

CMainFrame* CUiDomainListView::frame() const { return static_cast<CMainFrame*>(GetParentFrame()); }

QWidget* CUiDomainListView::CreateWidget(QWidget* parent) {
  tree_ = new QTreeWidget(parent);
  tree_->setObjectName("groups");
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setHeaderLabels({QString::fromStdString(text(61460))});
  tree_->header()->resizeSection(0, 200);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_, [this](int) {
    sort_ = 0;
    OnUpdate(nullptr, 0);
  });
  QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
    if (filling_) return;
    CDomain* g = selected_group();
    // An empty selection or the group already current changes nothing, which spares a rebuild of
    // the server pane.
    if (g && g != doc().current_group()) {
      doc().set_current_group(g);
      doc().UpdateAllViews(this);
    }
  });
  QObject::connect(tree_, &QTreeWidget::itemChanged, tree_, [this](QTreeWidgetItem* it, int) {
    if (filling_) return;
    CDomain* g = group_of(it);
    const std::string name = platform::text::from_utf8(it->text(0).toStdString());
    // A successful Rename updates the views and may destroy this row, so the item is touched again
    // only on failure. The old name is then put back, with the flag set so that this is not taken
    // for another edit.
    if (g && name != g->name && !Rename(g, name)) {
      filling_ = true;
      it->setText(0, QString::fromStdString(to_utf8(g->name)));
      filling_ = false;
    }
  });
  return tree_;
}

void CUiDomainListView::OnInitialUpdate() { OnUpdate(nullptr, 0); }

void CUiDomainListView::OnUpdate(ui::View*, long) {
  if (!tree_) return;
  filling_ = true;
  tree_->clear();
  std::vector<CDomain*> shown;
  for (const auto& g : doc().groups())
    if (!g->members.empty()) shown.push_back(g.get());
  // Any other value of sort_ leaves the groups in the document's order.
  if (sort_ == 0)
    std::stable_sort(shown.begin(), shown.end(),
                     [](const CDomain* a, const CDomain* b) { return compare_nocase(a->name, b->name) < 0; });
  for (CDomain* g : shown) {
    auto* it = new QTreeWidgetItem(QStringList{QString::fromStdString(to_utf8(g->name))});
    it->setData(0, kRecordRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(g)));
    it->setIcon(0, GroupIcon(g->icon));
    // Only rows with this flag can be edited in place, which keeps the edit key from working on
    // built-in groups.
    if (!g->builtIn) it->setFlags(it->flags() | Qt::ItemIsEditable);
    tree_->addTopLevelItem(it);
    if (g == doc().current_group()) {
      it->setSelected(true);
      tree_->setCurrentItem(it);
    }
  }
  filling_ = false;
}

std::vector<CDomain*> CUiDomainListView::rows() const {
  std::vector<CDomain*> out;
  for (int i = 0; tree_ && i < tree_->topLevelItemCount(); ++i) out.push_back(group_of(tree_->topLevelItem(i)));
  return out;
}

CDomain* CUiDomainListView::selected_group() const {
  if (!tree_) return nullptr;
  auto sel = tree_->selectedItems();
  return sel.isEmpty() ? nullptr : group_of(sel.front());
}

// filling_ is not set here, so the selection handler runs as for a click and makes the group
// current. A group without a row changes nothing.
void CUiDomainListView::SelectGroup(CDomain* g) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = tree_->topLevelItem(i);
    if (group_of(it) == g) {
      tree_->setCurrentItem(it);
      it->setSelected(true);
    }
  }
}

// Returns true only when the name was changed. A name already in use brings up a message; an empty
// one, or one of kMaxGroupName bytes or more, is refused silently. The longest name accepted is
// thus kMaxGroupName - 1 bytes.
bool CUiDomainListView::Rename(CDomain* g, const std::string& name) {
  if (!g || g->builtIn) return false;
  if (doc().find_group(name)) {
    ui::messages().Show(resources(), 32845, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return false;
  }
  if (name.empty() || name.size() >= kMaxGroupName) return false;
  g->name = name;
  doc().UpdateAllViews(nullptr);
  return true;
}

void CUiDomainListView::OnContextMenu(QPoint global) {
  GetParentFrame()->TrackPopupMenu(IDR_GROUP_MENU, 0, global);
}

// Runs an entry on the members of the selected group that grant access, or the firmware update
// when entry is null. The question is asked only for an entry; the refused members are listed
// afterwards in either case, even after a cancel.
void CUiDomainListView::group_command(int confirm, void (*entry)(DeviceRefList*), int refused_message) {
  CDomain* g = selected_group();
  if (!g) return;
  OwnedRefList refs;
  std::vector<CDeviceRecord*> refused;
  // Kept until the end because the update of the views below rebuilds the server rows and would
  // wipe out marks set any earlier.
  bool updating = false;
  if (BuildRefList(g->members, refs, refused) > 0) {
    const bool update = entry == nullptr;
    bool ran = false;
    if (update) {
      ran = QbUpdate(refs.list()) == 1;
    } else if (ui::messages().Show(resources(), confirm, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK) {
      entry(refs.list());
      ran = true;
    }
    if (ran) {
      for (CDeviceRecord* r : g->members) doc().QueueRefresh(r, true, true);
      // An update waits 60 seconds for the next refresh tick, the other commands 25.
      frame()->ArmRefresh(update ? kAfterUpdateMs : kAfterChangeMs);
    }
    updating = ran && update;
  }
  if (!refused.empty()) {
    CUiPasswordListDlg dlg(refused, refused_message, widget());
    dlg.DoModal();
  }
  doc().UpdateAllViews(nullptr);
  // Every row of the print-server pane, until its refresh.
  if (updating) frame()->servers.MarkUpdating(frame()->servers.rows());
}

}  // namespace dravik32
