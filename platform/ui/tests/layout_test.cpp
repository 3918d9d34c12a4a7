// The layout check: each fault a person would see is found, and a window
// built from a template at either font size has none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <memory>

#include "platform/ui.h"
#include "test_module.h"

namespace {

namespace ui = platform::ui;

// Order and repeats are kept, so comparing the result with an expected list also fails on a fault
// reported twice or on an extra one.
std::vector<ui::LayoutFault::Kind> kinds(const std::vector<ui::LayoutFault>& faults) {
  std::vector<ui::LayoutFault::Kind> out;
  for (const auto& f : faults) out.push_back(f.kind);
  return out;
}

// A window of hand-placed widgets, shown.
struct Window {
  // The cases count on this size: a button at x 250 that is 100 wide ends at 350, past the 300 of
  // the window.
  Window() {
    w = std::make_unique<QWidget>();
    w->setWindowTitle("Window");
    w->resize(300, 200);
  }
  // The pending events are handled here, so that polishing and layout have taken place before a
  // test reads geometry or runs the check.
  void show() {
    w->show();
    QApplication::processEvents();
  }
  // Widgets made with this one as parent are deleted with it, which is why the cases can use plain
  // new and keep no pointer.
  std::unique_ptr<QWidget> w;
};

TEST(LayoutCheck, FindsEachFaultAPersonWouldSee) {
  ASSERT_TRUE(ui::ensure_application());
  using K = ui::LayoutFault::Kind;
  // Each expected list is the full result, so a case must provoke its own fault and no other. In
  // the first case the buttons cover x 10 to 110 and 60 to 160, sharing a strip 50 wide and 20
  // high, yet both lie inside the window and have room for their text.
  const struct {
    const char* what;
    std::function<void(QWidget*)> build;
    std::vector<K> expected;
  } cases[] = {
      {"two buttons on one place",
       [](QWidget* w) {
         (new QPushButton("One", w))->setGeometry(10, 10, 100, 30);
         (new QPushButton("Two", w))->setGeometry(60, 20, 100, 30);
       },
       {K::Overlap}},
      {"a button hanging out of its window",
       [](QWidget* w) { (new QPushButton("Far", w))->setGeometry(250, 10, 100, 30); },
       {K::OutsideParent}},
      {"a label narrower than its text",
       [](QWidget* w) { (new QLabel("A rather long label text", w))->setGeometry(10, 10, 40, 30); },
       {K::ClippedText}},
      {"a wrapped label cut off below",
       [](QWidget* w) {
         auto* l = new QLabel("Ultra: the fastest transfer, for printers that support it.", w);
         // With wrapping on, a width of 120 is no fault in itself; the text needs several lines,
         // and a height of 14 cannot hold them.
         l->setWordWrap(true);
         l->setGeometry(10, 10, 120, 14);
       },
       {K::ClippedText}},
      {"a button too narrow for its text",
       [](QWidget* w) { (new QPushButton("&Print Page", w))->setGeometry(10, 10, 30, 30); },
       {K::ClippedText}},
      {"a radio button on its group's title",
       [](QWidget* w) {
         auto* g = new QGroupBox("Data Bits", w);
         // The radio button is a child of the group, so its y of 0 is the group's own top edge.
         // Its rectangle lies within the 200 by 100 box; what makes it a fault is that the title's
         // strip does not count as room for children.
         g->setGeometry(10, 10, 200, 100);
         (new QRadioButton("7", g))->setGeometry(20, 0, 60, 24);
       },
       {K::OutsideParent}},
      {"a radio button lower than it needs",
       [](QWidget* w) { (new QRadioButton("8", w))->setGeometry(10, 10, 60, 6); },
       {K::ClippedText}},
      {"no caption",
       [](QWidget* w) {
         // The button below is well placed, leaving the empty title as the one thing to report.
         w->setWindowTitle("");
         (new QPushButton("OK", w))->setGeometry(10, 10, 100, 30);
       },
       {K::NoCaption}},
      {"a tree that cuts its values",
       [](QWidget* w) {
         auto* t = new QTreeWidget(w);
         // Without a header there is no column title to be reported, so the fault can only come
         // from the item's text.
         t->setHeaderHidden(true);
         new QTreeWidgetItem(t, {"Bidirectional communication: Enabled"});
         t->setGeometry(10, 10, 120, 100);
       },
       {K::ClippedText}},
      {"a list whose columns run past its edge",
       [](QWidget* w) {
         auto* t = new QTreeWidget(w);
         t->setHeaderLabels({"Name", "Up Since"});
         // A stretched last section would be resized to fit the view. With that off, the columns
         // keep 200 and 100, and their 300 runs past the 250 of the list.
         t->header()->setStretchLastSection(false);
         t->header()->resizeSection(0, 200);
         t->header()->resizeSection(1, 100);
         t->setGeometry(10, 10, 250, 100);
       },
       {K::ClippedText}},
      {"a list with Qt's made-up column title",
       [](QWidget* w) { (new QTreeWidget(w))->setGeometry(10, 10, 250, 100); },
       {K::ClippedText}},
      {"a combo box that cuts its choice",
       [](QWidget* w) {
         auto* c = new QComboBox(w);
         c->addItem("Install Novell NDPS Support");
         c->setGeometry(10, 10, 60, 30);
       },
       {K::ClippedText}},
      {"a read-only field that cuts its value",
       [](QWidget* w) {
         auto* e = new QLineEdit("192.168.100.200 (from the DHCP server)", w);
         e->setReadOnly(true);
         e->setGeometry(10, 10, 60, 30);
       },
       {K::ClippedText}},
      {"nothing wrong",
       [](QWidget* w) {
         (new QPushButton("OK", w))->setGeometry(10, 10, 100, 30);
         (new QLabel("Name:", w))->setGeometry(10, 50, 100, 30);
         auto* t = new QTreeWidget(w);
         // Setting a title keeps Qt's default one away, which the case with the bare tree expects
         // to be reported. The three widgets here are stacked with gaps of 10 and end at y 190,
         // inside the height of 200.
         t->setHeaderLabels({"Name"});
         new QTreeWidgetItem(t, {"PS1"});
         t->setGeometry(10, 90, 200, 100);
       },
       {}},
  };
  for (const auto& c : cases) {
    // A new window for each case keeps widgets and titles from leaking into the next. The build
    // comes before the show because children added to a visible parent stay hidden until shown
    // themselves.
    Window win;
    c.build(win.w.get());
    win.show();
    const auto faults = ui::check_layout(win.w.get());
    EXPECT_EQ(kinds(faults), c.expected) << c.what << "\n" << ui::describe(faults);
  }
}

TEST(LayoutCheck, TemplatesBuildWithoutFaultsAtBothFontSizes) {
  ASSERT_TRUE(ui::ensure_application());
  // The font belongs to the whole application, so it is kept here to be put back for later tests.
  const QFont saved = QApplication::font();
  for (double scale : {1.0, 1.6}) {
    QFont f = saved;
    // The size is taken from the saved font, not the current one, so the passes do not multiply
    // each other.
    f.setPointSizeF(saved.pointSizeF() * scale);
    // The font is set before the dialog is created, so the template is laid out with it from the
    // start.
    QApplication::setFont(f);
    for (int id : {200, 201, 203}) {
      ui::DialogBase d(uitest::test_module(), id);
      ASSERT_TRUE(d.Create(nullptr, false));
      d.widget()->show();
      QApplication::processEvents();
      const auto faults = ui::check_layout(d.widget());
      EXPECT_TRUE(faults.empty()) << id << " at " << scale << "\n" << ui::describe(faults);
      // Labels and their fields line up: the field of a label row starts
      // right of the widest label of its window.
      if (id == 200) {
        QWidget* label = d.widget()->findChild<QWidget*>("ctl_100");
        QWidget* edit = d.GetDlgItem(1000);
        EXPECT_GT(edit->geometry().left(), label->geometry().right());
        // Dividing by 4 lets the centres differ by a few pixels: 40 and 43 both give 10 and count
        // as one row.
        EXPECT_EQ(edit->geometry().center().y() / 4, label->geometry().center().y() / 4);
      }
    }
  }
  QApplication::setFont(saved);
}

TEST(LayoutCheck, LabelledFieldsLineUpAndWrappedLabelsGetTheirHeight) {
  ASSERT_TRUE(ui::ensure_application());
  using ui::Kind;
  using ui::Place;
  // The labels differ in length on purpose: fields placed right after their own label would not
  // share a left edge. Controls 21 to 24 sit in group 20 and form a second set of rows. The module
  // is static, so it outlives the dialogs built from it.
  static ui::Module m{
      "layout-uitest",
      {},
      {{400, "Settings", 0, 0,
        {{.id = 10, .kind = Kind::Static, .text = "&Name:"},
         {.id = 11, .kind = Kind::Edit, .place = Place::Beside},
         {.id = 12, .kind = Kind::Static, .text = "Default &gateway address:"},
         {.id = 13, .kind = Kind::Edit, .place = Place::Beside},
         {.id = 14, .kind = Kind::Static,
          .text = "A long explanation that cannot stand on one line of the page, so it wraps "
                  "onto several lines and the rows below it move down to make room for it."},
         {.id = 20, .kind = Kind::GroupBox, .text = "Target"},
         {.id = 21, .kind = Kind::Static, .text = "IP:", .group = 20},
         {.id = 22, .kind = Kind::Edit, .group = 20, .place = Place::Beside},
         {.id = 23, .kind = Kind::Static, .text = "Community name:", .group = 20},
         {.id = 24, .kind = Kind::Edit, .group = 20, .place = Place::Beside}}}}};
  const QFont saved = QApplication::font();
  for (double scale : {1.0, 1.6}) {
    QFont f = saved;
    f.setPointSizeF(saved.pointSizeF() * scale);
    QApplication::setFont(f);
    ui::DialogBase d(m, 400);
    ASSERT_TRUE(d.Create(nullptr, false));
    d.widget()->show();
    QApplication::processEvents();
    // Geometry is relative to the parent widget, so the checks below compare only controls of the
    // same container.
    auto at = [&](int id) { return d.GetDlgItem(id)->geometry(); };
    // One column of fields beside one column of labels, per container.
    EXPECT_EQ(at(11).left(), at(13).left()) << scale;
    // Control 12 has the longer of the two label texts, so clearing its right edge shows that the
    // column is as wide as its widest label needs.
    EXPECT_GT(at(11).left(), at(12).right()) << scale;
    EXPECT_EQ(at(22).left(), at(24).left()) << scale;
    // The wrapped label holds all its lines, and the group starts below it.
    auto* wrapped = qobject_cast<QLabel*>(d.GetDlgItem(14));
    EXPECT_GE(wrapped->height(), wrapped->heightForWidth(wrapped->width())) << scale;
    // This proves that the text really wrapped: a label left on one line could pass the check
    // above, but not be taller than two lines.
    EXPECT_GT(wrapped->height(), 2 * wrapped->fontMetrics().height()) << scale;
    EXPECT_GT(at(20).top(), at(14).bottom()) << scale;
    const auto faults = ui::check_layout(d.widget());
    EXPECT_TRUE(faults.empty()) << scale << "\n" << ui::describe(faults);
    ui::save_screenshot(d.widget(), scale == 1.0 ? "uitest-aligned" : "uitest-aligned-large");
  }
  QApplication::setFont(saved);
}

}  // namespace

// Every screenshot checks the window it shows, with its texts as set at
// that moment, and names the window, the control and what is missing.
TEST(LayoutCheck, EveryScreenshotChecksTheLiveWindow) {
  ASSERT_TRUE(ui::ensure_application());
  std::vector<std::string> reports;
  // The previous reporter is kept so that it can be put back once both screenshots are taken.
  ui::LayoutReporter before =
      ui::set_layout_reporter([&](const std::string& r) { reports.push_back(r); });
  Window win;
  win.w->setWindowTitle("Quick Setup");
  auto* l = new QLabel("Zone:", win.w.get());
  l->setObjectName("zone");
  l->setGeometry(10, 10, 100, 30);
  win.show();
  // The short text fits, so the screenshot succeeds without a call to the reporter.
  EXPECT_TRUE(ui::save_screenshot(win.w.get(), "uitest-live-fits"));
  EXPECT_TRUE(reports.empty());
  // No layout manages the label, so it stays 100 wide and the longer text is cut. The second
  // screenshot must see this new text, not the one the window was shown with.
  l->setText("All ports on this print server are in this zone");
  EXPECT_TRUE(ui::save_screenshot(win.w.get(), "uitest-live-cut"));
  // The reporter holds a reference to the local list, so it is replaced before the list goes away,
  // and ahead of the assertion that can leave the test early.
  ui::set_layout_reporter(std::move(before));
  // Exactly one report from two screenshots, and a guard for the index used next.
  ASSERT_EQ(reports.size(), 1u);
  // The match stops after the first words of the label's text, so the rest of the report's wording
  // is left open.
  EXPECT_NE(reports[0].find("layout of \"Quick Setup\" (uitest-live-cut): clipped text: zone \"All ports"),
            std::string::npos)
      << reports[0];
}
