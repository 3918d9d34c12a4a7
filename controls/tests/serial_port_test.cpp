// The serial-port control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "sibrel.h"
#include "test_dialogs.h"

namespace {

using namespace controls_test;

// Tests the serial-port control first through its setters and getters, then through keys and
// clicks in a dialog built from a template. Choices are exchanged as codes, which are neither row
// numbers nor the numbers on screen, so the tests check text and code together. Each fixture test
// starts with a new control, and the calls inside one test build on the choice left by the call
// before. The template tests look at the control while its dialog is up and check what it reports
// as well as where its parts lie.
std::vector<std::string> items(QComboBox* c) {
  std::vector<std::string> out;
  for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  return out;
}

// Row i here belongs to row i of items(), so the two results can be compared side by side. Each
// row must carry a code, because the lookup is dereferenced directly.
std::vector<uint32_t> data(QComboBox* c) {
  std::vector<uint32_t> out;
  for (int i = 0; i < c->count(); ++i) out.push_back(*ui::GetItemData(c, i));
  return out;
}

// The test library builds a new fixture for each TEST_F, so a choice made in one test never
// reaches the next.
class SerialPort : public ::testing::Test {
 protected:
  // Widgets need the application first, also when a test runs alone.
  SerialPort() : app_(ui::ensure_application()), port() {}
  // Must stay declared before port: members are initialised in declaration order, whatever the
  // initialiser list says, and a widget built before the application exists aborts the program.
  bool app_;
  CUiComCtrlWndSerialPort port;
};

TEST_F(SerialPort, ListsInTheirOrderWithTheirCodes) {
  ASSERT_TRUE(port.has_children());
  EXPECT_EQ(items(port.baud_list()), (std::vector<std::string>{"300", "600", "1200", "2400",
                                                               "4800", "9600", "19200", "38400",
                                                               "57600"}));
  // The codes skip 3, 8 and 10, so a row number cannot stand in for a code: "9600" is row 5 and
  // has code 7.
  EXPECT_EQ(data(port.baud_list()), (std::vector<uint32_t>{1, 2, 4, 5, 6, 7, 9, 11, 12}));
  EXPECT_EQ(items(port.parity_list()), (std::vector<std::string>{"Odd", "Even", "None"}));
  EXPECT_EQ(data(port.parity_list()), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(items(port.handshake_list()),
            (std::vector<std::string>{"None", "DTR/RTS", "RTS", "DTR"}));
  // These codes run against the row order: "None" is row 0 with code 4, and "DTR" is row 3 with
  // code 1.
  EXPECT_EQ(data(port.handshake_list()), (std::vector<uint32_t>{4, 3, 2, 1}));
  // Nothing chosen at creation.
  EXPECT_EQ(port.baud_list()->currentIndex(), -1);
  // With no row selected the rate reads 0, which is no entry's code. The two bit settings have no
  // such empty state and read 2 from the start.
  EXPECT_EQ(port.GetBaudRate(), 0u);
  EXPECT_EQ(port.GetDataBits(), 2);
  EXPECT_EQ(port.GetStopBits(), 2);
  EXPECT_FALSE(port.GetXonXoff());
}

TEST_F(SerialPort, BaudRateCodes) {
  struct Case {
    uint32_t code;
    int result;
    uint32_t after;  // GetBaudRate afterwards
  };
  // The rows depend on their order, since all run on one control. The last accepted code is 9, so
  // each refused row after it must still read 9.
  const Case cases[] = {
      {1, 1, 1}, {7, 1, 7}, {12, 1, 12}, {9, 1, 9},
      {3, 0, 9}, {8, 0, 9}, {10, 0, 9},  // no entry of their own: refused, nothing changes
      {0, 0, 9}, {13, 0, 9}, {0xFFFFFFFF, 0, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(port.SetBaudRate(c.code), c.result) << c.code;
    EXPECT_EQ(port.GetBaudRate(), c.after) << c.code;
  }
  // Code 11 is the eighth of nine rows; used as a row number it would select nothing.
  port.SetBaudRate(11);
  EXPECT_EQ(port.baud_list()->currentText(), "38400");
}

TEST_F(SerialPort, ParityHandshakeBitsAndXonXoff) {
  EXPECT_EQ(port.SetParity(2), 1);
  EXPECT_EQ(port.parity_list()->currentText(), "Odd");
  EXPECT_EQ(port.GetParity(), 2);
  // 4 and 0 lie just outside the parity codes 1 to 3. Both are refused, and Odd (2) must survive
  // them.
  EXPECT_EQ(port.SetParity(4), 0);
  EXPECT_EQ(port.SetParity(0), 0);
  EXPECT_EQ(port.GetParity(), 2);
  EXPECT_EQ(port.SetHandshake(4), 1);
  EXPECT_EQ(port.handshake_list()->currentText(), "None");
  EXPECT_EQ(port.GetHandshake(), 4);
  EXPECT_EQ(port.SetHandshake(3), 1);
  EXPECT_EQ(port.GetHandshake(), 3);
  EXPECT_EQ(port.SetHandshake(5), 0);
  // The argument is a code, not a number of bits: 1 is the "7" button and 2 is the "8" button.
  EXPECT_EQ(port.SetDataBits(1), 1);
  EXPECT_EQ(port.GetDataBits(), 1);
  EXPECT_EQ(port.SetDataBits(2), 1);
  EXPECT_EQ(port.GetDataBits(), 2);
  EXPECT_EQ(port.SetDataBits(3), 0);
  EXPECT_EQ(port.SetStopBits(1), 1);
  EXPECT_EQ(port.GetStopBits(), 1);
  EXPECT_EQ(port.SetStopBits(0), 0);
  EXPECT_EQ(port.GetStopBits(), 1);
  EXPECT_EQ(port.SetXonXoff(true), 1);
  EXPECT_TRUE(port.GetXonXoff());
}

TEST(SerialPortSize, SeventeenPixelsOrNarrowerGetsNoChildren) {
  ui::ensure_application();
  CUiComCtrlWndSerialPort narrow(nullptr, QSize(17, 200));
  EXPECT_FALSE(narrow.has_children());
  // 7 is a valid code on a full control, so the 0 here comes from the missing list.
  EXPECT_EQ(narrow.SetBaudRate(7), 0);
  EXPECT_EQ(narrow.GetBaudRate(), 0u);
  EXPECT_EQ(narrow.SetDataBits(1), 0);
  // One pixel wider at the same height brings the children back, so the width alone decides.
  CUiComCtrlWndSerialPort wider(nullptr, QSize(18, 200));
  EXPECT_TRUE(wider.has_children());
}

// The button of w's children whose text is `text`.
template <class Button>
Button* button(QWidget* w, const char* text) {
  // The search goes through all levels, so it also finds radio buttons inside group boxes. The
  // first match wins, which works because no two buttons of one type share a text here.
  for (auto* b : w->findChildren<Button*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Built from the template by its class name, set by the user with keys and
// clicks; every part then shows whole, inside the control and, for the
// radio buttons, inside their group's frame.
TEST(SerialPortTemplate, BuiltByClassNameSetByTheUserAndShownWhole) {
  EXPECT_EQ(CUiComCtrlWndSerialPort::m_bRegistered, 1);
  ui::ScopedUiTest t;
  with_dialog(t, kSerialDialog, [](ui::Dialog& d) {
    auto* port = d.item<CUiComCtrlWndSerialPort>(1200);
    ASSERT_NE(port, nullptr);
    // A list takes the first letters of an entry, as Windows lists do.
    ui::type_text(port->baud_list(), "9");
    ui::type_text(port->parity_list(), "N");
    // "R" can only reach "RTS", since "DTR/RTS" starts with another letter.
    ui::type_text(port->handshake_list(), "R");
    auto* seven = button<QRadioButton>(port, "7");
    auto* one = button<QRadioButton>(port, "1");
    auto* xon = button<QCheckBox>(port, "Use XON/XOFF");
    // Checked before the clicks because button() gives null for an unknown text and click_button()
    // dereferences its argument.
    ASSERT_TRUE(seven && one && xon);
    click_button(seven);
    click_button(one);
    click_button(xon);

    EXPECT_EQ(port->baud_list()->currentText(), "9600");
    EXPECT_EQ(port->GetBaudRate(), 7u);
    EXPECT_EQ(port->parity_list()->currentText(), "None");
    EXPECT_EQ(port->GetParity(), 1);
    EXPECT_EQ(port->handshake_list()->currentText(), "RTS");
    EXPECT_EQ(port->GetHandshake(), 2);
    EXPECT_TRUE(seven->isChecked());
    EXPECT_FALSE(button<QRadioButton>(port, "8")->isChecked());
    EXPECT_EQ(port->GetDataBits(), 1);
    EXPECT_TRUE(one->isChecked());
    EXPECT_FALSE(button<QRadioButton>(port, "2")->isChecked());
    EXPECT_EQ(port->GetStopBits(), 1);
    EXPECT_TRUE(port->GetXonXoff());
    // The other button of a pair takes the check away.
    click_button(button<QRadioButton>(port, "8"));
    EXPECT_FALSE(seven->isChecked());
    EXPECT_EQ(port->GetDataBits(), 2);

    EXPECT_TRUE(d.widget()->rect().contains(port->geometry()));
    // Direct children only, because geometry() is relative to the parent and can be compared with
    // port->rect() only at this level. The radio buttons are mapped separately below.
    for (auto* w : port->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(w->metaObject()->className() + std::string(" ") +
                   w->property("text").toString().toStdString());
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(port->rect().contains(w->geometry())) << "inside the control";
      // Labels, buttons and lists wide enough for their whole text.
      if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
          qobject_cast<QComboBox*>(w)) {
        EXPECT_GE(w->width(), w->sizeHint().width());
      }
    }
    for (auto [group, buttons] : {std::pair{"Data Bits", std::pair{"7", "8"}},
                                  std::pair{"Stop Bits", std::pair{"1", "2"}}}) {
      QGroupBox* frame = nullptr;
      for (auto* g : port->findChildren<QGroupBox*>())
        if (g->title() == group) frame = g;
      ASSERT_NE(frame, nullptr) << group;
      for (const char* b : {buttons.first, buttons.second}) {
        QRadioButton* radio = button<QRadioButton>(port, b);
        // A radio button's own position counts from its group box, while the frame's counts from
        // the control. A button at (10, 20) in a frame at (5, 30) lies at (15, 50) in the control.
        const QRect in_port(radio->mapTo(port, QPoint(0, 0)), radio->size());
        EXPECT_TRUE(frame->geometry().contains(in_port)) << b << " inside " << group;
      }
    }
    EXPECT_TRUE(ui::save_screenshot(d.widget(), "sibrel-serial-port-set"));
  });
}

}  // namespace

namespace {

// As a person sees it in a dialog, at the default font and a larger one:
// every child inside the control, the radio buttons inside their group boxes
// under the title, nothing overlapping or cut off.
TEST(SerialPortLayout, ChildrenFitTheirPlacesAtBothFontSizes) {
  ASSERT_TRUE(ui::ensure_application());
  const QFont saved = QApplication::font();
  // Both sizes are taken from the saved font, so the scales do not multiply: 10 points give 10,
  // then 15.
  for (double scale : {1.0, 1.5}) {
    QFont f = saved;
    f.setPointSizeF(saved.pointSizeF() * scale);
    // Set before the dialog is built, so that its layout is worked out with this font.
    QApplication::setFont(f);
    ui::ScopedUiTest t;
    std::vector<ui::LayoutFault> faults;
    with_dialog(t, kSerialDialog, [&](ui::Dialog& d) {
      auto* port = d.item<CUiComCtrlWndSerialPort>(1200);
      // A failed assertion leaves only this lambda. The loop goes on, and the font is still
      // restored at the end.
      ASSERT_NE(port, nullptr);
      // Qt makes radio buttons exclusive among those with the same parent, so a group box for each
      // pair keeps data bits and stop bits independent.
      for (auto* radio : port->findChildren<QRadioButton*>())
        EXPECT_NE(qobject_cast<QGroupBox*>(radio->parentWidget()), nullptr) << radio->text().toStdString();
      faults = ui::check_layout(d.widget());
      d.SaveScreenshot(scale == 1.0 ? "sibrel-serial-port" : "sibrel-serial-port-large");
    });
    EXPECT_TRUE(faults.empty()) << "at " << scale << "\n" << ui::describe(faults);
  }
  // The font belongs to the whole application; left enlarged, it would change the layout in tests
  // that run later.
  QApplication::setFont(saved);
}

}  // namespace
