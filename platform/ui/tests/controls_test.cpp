// The control kinds as a user drives them: the up-down control, the address
// rows, report-mode list views (columns, header sorting, several selected,
// labels renamed in place, pointers as item data) and tree views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

#include "platform/ui.h"

namespace {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

constexpr int kSpinDialog = 300;
constexpr int kListDialog = 301;
constexpr int kSingleListDialog = 302;
constexpr int kTreeDialog = 303;
constexpr int kPictureDialog = 304;
constexpr int kBadAddressDialog = 305;

ui::Module& module() {
  static ui::Module m{
      "controls-uitest",
      {},
      {
          {kSpinDialog, "Time-out", 0, 0,
           {{.id = -1, .kind = Kind::Static, .text = "&Time-out:"},
            {.id = 1000, .kind = Kind::Edit, .style = ui::ES_NUMBER, .limit = 3,
             .place = Place::Beside},
            {.id = 1001, .kind = Kind::Spin, .place = Place::Beside},
            {.id = -1, .kind = Kind::Static, .text = "Address:"},
            {.id = -1, .kind = Kind::Address, .place = Place::Beside,
             .parts = {1010, 1011, 1012, 1013}}}},
          {kListDialog, "Queues", 0, 0,
           {{.id = 1100, .kind = Kind::ListView,
             .style = ui::LVS_REPORT | ui::LVS_EDITLABELS, .height = 80}}},
          {kSingleListDialog, "Queue", 0, 0,
           {{.id = 1100, .kind = Kind::ListView,
             .style = ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_NOSORTHEADER}}},
          {kTreeDialog, "Directory", 0, 0,
           {{.id = 1200, .kind = Kind::TreeView,
             .style = ui::TVS_HASBUTTONS | ui::TVS_EDITLABELS, .height = 80}}},
          {kPictureDialog, "Welcome", 0, 0,
           {{.id = 1300, .kind = Kind::Picture, .text = "computer", .width = 40, .height = 40},
            {.id = 1301, .kind = Kind::Static, .text = "Welcome.", .place = Place::Beside},
            {.id = 1302, .kind = Kind::Picture, .text = "/no/such/picture.svg"}}},
          {kBadAddressDialog, "Address", 0, 0,
           {{.id = -1, .kind = Kind::Address, .parts = {1, 2, 3}}}},
      }};
  return m;
}

// A dialog that records the labels renamed in place and refuses empty ones.
class Probe : public ui::Dialog {
 public:
  explicit Probe(int id) : ui::Dialog(module(), id) {}
  bool OnEndLabelEdit(int id, int item, std::string& text) override {
    edits.push_back({id, item, text});
    if (text.empty()) return false;
    text = "Queue " + text;
    return true;
  }
  struct Edit {
    int id;
    int item;
    std::string text;
  };
  std::vector<Edit> edits;
};

class ControlsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::ensure_application()); }
  // Runs fn on the dialog while it is up, then closes it.
  void with(Probe& d, const std::function<void()>& fn) {
    t_.driver().Expect(d.template_id(), [&](ui::ModalWindow& w) {
      fn();
      w.EndDialog(ui::IDCANCEL);
    });
    d.DoModal();
    EXPECT_EQ(t_.driver().pending(), 0u);
  }
  static void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
  }
  static void click_row(QTreeWidget* t, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QRect r = t->visualItemRect(t->topLevelItem(row));
    click(t->viewport(), r.center(), mods);
  }
  static void click_header(QTreeWidget* t, int column) {
    QHeaderView* h = t->header();
    click(h->viewport(), QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                h->height() / 2));
  }
  // The in-place editor open on a view, null when none is.
  static QLineEdit* editor_of(QTreeWidget* t) {
    QApplication::processEvents();  // closed editors go
    for (QLineEdit* e : t->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  static std::vector<std::string> column(QWidget* list, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < ui::GetCount(list); ++i) out.push_back(ui::GetItemText(list, i, c));
    return out;
  }
  ui::ScopedUiTest t_;
};

TEST_F(ControlsTest, SpinStepsItsBuddyWithinTheRangeByArrowKeysAndClicks) {
  Probe d(kSpinDialog);
  with(d, [&] {
    auto* spin = d.item<ui::UpDown>(1001);
    ASSERT_NE(spin, nullptr);
    QWidget* edit = d.GetDlgItem(1000);
    EXPECT_EQ(spin->GetBuddy(), edit);  // the control before it
    // It sits against its buddy, on the same line.
    EXPECT_EQ(spin->geometry().left(), edit->geometry().right() + 1);
    spin->SetRange(5, 60);
    d.SetDlgItemText(1000, "59");
    ui::press_key(edit, Qt::Key_Up);
    ui::press_key(edit, Qt::Key_Up);  // stops at the top
    EXPECT_EQ(d.GetDlgItemText(1000), "60");
    click(spin, QPoint(spin->width() / 2, spin->height() - 2));
    EXPECT_EQ(d.GetDlgItemText(1000), "59");
    click(spin, QPoint(spin->width() / 2, 2));
    EXPECT_EQ(d.GetDlgItemText(1000), "60");
    // Text outside the range or not a number is brought into it by a step.
    const struct {
      const char* typed;
      int key;
      const char* after;
    } cases[] = {{"99", Qt::Key_Down, "59"}, {"", Qt::Key_Up, "6"}, {"2", Qt::Key_Down, "5"}};
    for (const auto& c : cases) {
      d.SetDlgItemText(1000, c.typed);
      ui::press_key(edit, c.key);
      EXPECT_EQ(d.GetDlgItemText(1000), c.after) << c.typed;
    }
    // A range given high first counts down on the up arrow; a disabled
    // control does not step.
    spin->SetRange(10, 0);
    d.SetDlgItemText(1000, "4");
    ui::press_key(edit, Qt::Key_Up);
    EXPECT_EQ(d.GetDlgItemText(1000), "3");
    spin->setEnabled(false);
    ui::press_key(edit, Qt::Key_Up);
    EXPECT_EQ(d.GetDlgItemText(1000), "3");
  });
}

TEST_F(ControlsTest, AddressPartsAreEditsOfTheirOwnInOneBox) {
  Probe d(kSpinDialog);
  with(d, [&] {
    auto* first = d.item<QLineEdit>(1010);
    ASSERT_NE(first, nullptr);
    auto* box = dynamic_cast<ui::AddressBox*>(first->parentWidget());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->fields().size(), 4u);
    EXPECT_EQ(box->fields()[3], d.GetDlgItem(1013));
    // Left to right, without gaps for more than a dot between them.
    for (int i = 0; i < 3; ++i) {
      QRect a = box->fields()[i]->geometry();
      QRect b = box->fields()[i + 1]->geometry();
      EXPECT_GT(b.left(), a.right());
      EXPECT_LE(b.left() - a.right(), QFontMetrics(box->font()).horizontalAdvance('.') + 1);
    }
    first->setFocus();
    ui::type_text(first, "1x9");  // digits only
    EXPECT_EQ(d.GetDlgItemText(1010), "19");
    EXPECT_FALSE(first->hasFrame());
  });
}

TEST_F(ControlsTest, ReportListSortsByTheClickedHeaderAndKeepsItemData) {
  Probe d(kListDialog);
  with(d, [&] {
    QWidget* list = d.GetDlgItem(1100);
    auto* tree = qobject_cast<QTreeWidget*>(list);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(ui::InsertColumn(list, 0, "Queue"), 0);
    EXPECT_EQ(ui::InsertColumn(list, 1, "Jobs"), 1);
    int values[3] = {10, 20, 30};
    const std::pair<const char*, const char*> rows[] = {{"beta", "10"}, {"Alpha", "9"},
                                                        {"gamma", "100"}};
    for (int i = 0; i < 3; ++i) {
      int at = ui::InsertItem(list, i, rows[i].first);
      ui::SetItemText(list, at, 1, rows[i].second);
      ASSERT_TRUE(ui::SetItemDataPtr(list, at, &values[i]));
    }
    // Rows stay in the order given until a header is clicked.
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    click_header(tree, 0);
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    click_header(tree, 0);  // again: the other way round
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
    click_header(tree, 1);  // numbers by value
    EXPECT_EQ(column(list, 1), (std::vector<std::string>{"9", "10", "100"}));
    EXPECT_EQ(ui::GetItemDataPtr(list, 0), &values[1]);
    EXPECT_EQ(ui::GetItemDataPtr(list, 2), &values[2]);
    EXPECT_EQ(ui::GetItemDataPtr(list, 7), nullptr);
    // A column put in front moves the cells right of it along.
    ui::InsertColumn(list, 0, "Server");
    EXPECT_EQ(ui::GetItemText(list, 0, 1), "Alpha");
    EXPECT_EQ(ui::GetItemText(list, 0, 2), "9");
  });
}

TEST_F(ControlsTest, ReportListSelectsSeveralItemsUnlessSingleSelection) {
  for (bool single : {false, true}) {
    Probe d(single ? kSingleListDialog : kListDialog);
    with(d, [&] {
      QWidget* list = d.GetDlgItem(1100);
      auto* tree = qobject_cast<QTreeWidget*>(list);
      ui::InsertColumn(list, 0, "Queue");
      for (const char* q : {"q1", "q2", "q3", "q4"}) ui::InsertItem(list, -1, q);
      click_row(tree, 0);
      click_row(tree, 2, Qt::ControlModifier);
      click_row(tree, 3, Qt::ControlModifier);
      if (single) {
        EXPECT_EQ(ui::GetSelectedItems(list), std::vector<int>{3});
        // The header does not sort here.
        click_header(tree, 0);
        EXPECT_EQ(ui::GetItemText(list, 0), "q1");
      } else {
        EXPECT_EQ(ui::GetSelectedItems(list), (std::vector<int>{0, 2, 3}));
      }
      EXPECT_EQ(ui::GetCurSel(list), 3);
      EXPECT_TRUE(ui::DeleteItem(list, 0));
      EXPECT_EQ(ui::GetCount(list), 3);
    });
  }
}

TEST_F(ControlsTest, LabelsAreRenamedInPlaceAndTheDialogMayRefuse) {
  Probe d(kListDialog);
  with(d, [&] {
    QWidget* list = d.GetDlgItem(1100);
    auto* tree = qobject_cast<QTreeWidget*>(list);
    ui::InsertColumn(list, 0, "Queue");
    ui::InsertItem(list, -1, "first");
    ui::InsertItem(list, -1, "second");
    // F2 on the current item opens the editor; Enter takes the new text.
    click_row(tree, 1);
    tree->setFocus();
    ui::press_key(tree, Qt::Key_F2);
    QLineEdit* editor = editor_of(tree);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    ui::type_text(editor, "Laser");
    ui::press_key(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits from the event loop
    EXPECT_EQ(ui::GetItemText(list, 1), "Queue Laser");
    EXPECT_EQ(editor_of(tree), nullptr);
    // An empty label is refused: the old one stays.
    ASSERT_TRUE(ui::EditLabel(list, 0));
    editor = editor_of(tree);
    ASSERT_NE(editor, nullptr);
    editor->clear();
    ui::press_key(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ui::GetItemText(list, 0), "first");
    ASSERT_EQ(d.edits.size(), 2u);
    EXPECT_EQ(d.edits[0].item, 1);
    EXPECT_EQ(d.edits[0].text, "Laser");
    EXPECT_EQ(d.edits[1].item, 0);
  });
  // Without LVS_EDITLABELS nothing opens.
  Probe single(kSingleListDialog);
  with(single, [&] {
    QWidget* list = single.GetDlgItem(1100);
    ui::InsertColumn(list, 0, "Queue");
    ui::InsertItem(list, -1, "only");
    EXPECT_FALSE(ui::EditLabel(list, 0));
  });
}

TEST_F(ControlsTest, TreeItemsNestWithImagesAndData) {
  Probe d(kTreeDialog);
  with(d, [&] {
    QWidget* tree = d.GetDlgItem(1200);
    ui::ImageList images(16, 16);
    QPixmap strip(32, 16);
    strip.fill(Qt::red);
    EXPECT_EQ(images.Add(strip, Qt::white), 0);  // two images from one strip
    EXPECT_EQ(images.GetImageCount(), 2);
    ui::SetImageList(tree, images);
    QTreeWidgetItem* root = ui::InsertTreeItem(tree, nullptr, "[Root]", 0, 1);
    QTreeWidgetItem* org = ui::InsertTreeItem(tree, root, "Sales", 1);
    ASSERT_NE(org, nullptr);
    ui::SetTreeItemData(org, 42);
    EXPECT_EQ(org->parent(), root);
    EXPECT_FALSE(root->icon(0).isNull());
    root->setExpanded(true);
    auto* t = qobject_cast<QTreeWidget*>(tree);
    QRect r = t->visualItemRect(org);
    click(t->viewport(), r.center());
    ASSERT_EQ(ui::GetSelectedTreeItem(tree), org);
    EXPECT_EQ(ui::GetTreeItemData(ui::GetSelectedTreeItem(tree)), 42u);
    // The list helpers do not take a tree for a list.
    EXPECT_EQ(ui::InsertItem(tree, 0, "x"), -1);
  });
}

TEST_F(ControlsTest, PicturesAreDrawnAtTheirSizeAndAnAddressNeedsFourParts) {
  Probe d(kPictureDialog);
  with(d, [&] {
    auto* picture = d.item<QLabel>(1300);
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->pixmap().isNull());
    QFontMetrics fm(picture->font());
    EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize().width(),
              40 * fm.averageCharWidth() / 4);
    // A picture that cannot be found leaves an empty place, not a failure.
    EXPECT_TRUE(d.item<QLabel>(1302)->pixmap().isNull());
  });
  ui::DialogBase bad(module(), kBadAddressDialog);
  EXPECT_FALSE(bad.Create(nullptr, false));
}

}  // namespace
