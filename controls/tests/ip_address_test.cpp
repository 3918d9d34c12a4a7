// The IP address control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>

#include <cstdlib>

#include "sibrel.h"
#include "test_dialogs.h"

namespace {

using namespace controls_test;

CUiComCtrlWndIpAddress* ip_of(ui::Dialog& d) { return d.item<CUiComCtrlWndIpAddress>(1100); }

// Expects the range error and presses OK on it; returns the text it showed.
std::shared_ptr<std::string> expect_range_error(ui::ScopedUiTest& t) {
  auto text = std::make_shared<std::string>();
  t.driver().Expect(kErrorDialog, [text](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    *text = d.GetDlgItemText(1000);
    d.ClickDlgItem(ui::IDOK);
  });
  return text;
}

TEST(IpAddress, TemplateNamesTheWindowClass) {
  EXPECT_EQ(CUiComCtrlWndIpAddress::m_bRegistered, 1);
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [](ui::Dialog& d) {
    auto* ip = ip_of(d);
    ASSERT_NE(ip, nullptr);
    EXPECT_EQ(ip->GetIpType(), 1);
    EXPECT_EQ(ip->CheckAllFields(), 0);
    // The control's own fields are not dialog controls: id 1 is the OK button.
    EXPECT_EQ(d.GetDlgItem(ui::IDOK)->objectName(), "ctl_1");
  });
}

TEST(IpAddress, OutOfRangeTypingShowsError2000AndKeepsThePreviousText) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    ASSERT_EQ(ip->SetIpType(0), 1);
    auto shown = expect_range_error(t);
    ip->field(1)->setFocus();
    ui::type_text(ip->field(1), "255");
    EXPECT_EQ(*shown, "Please specify a value from 1 to 223 for this field.");
    EXPECT_EQ(ip->field(1)->text(), "25");
    EXPECT_EQ(t.driver().opened(), (std::vector<int>{kIpDialog, kErrorDialog}));
    // Other fields take 0 to 255.
    auto again = expect_range_error(t);
    ui::type_text(ip->field(3), "256");
    EXPECT_EQ(*again, "Please specify a value from 0 to 255 for this field.");
    EXPECT_EQ(ip->field(3)->text(), "25");
  });
}

TEST(IpAddress, CursorMovesBetweenFields) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    ASSERT_EQ(ip->SetIpAddressString("10.20.30.40"), 1);
    ip->field(1)->clear();
    ip->field(1)->setFocus();
    ui::type_text(ip->field(1), "192");  // three digits: on to field 2, its text selected
    EXPECT_TRUE(ip->field(2)->hasFocus());
    EXPECT_EQ(ip->field(2)->selectedText(), "20");

    ip->field(3)->clear();
    ip->field(3)->setFocus();
    ui::type_text(ip->field(3), ".");  // empty field: stays
    EXPECT_TRUE(ip->field(3)->hasFocus());
    ui::type_text(ip->field(3), "10.");
    EXPECT_TRUE(ip->field(4)->hasFocus());
    EXPECT_EQ(ip->field(3)->text(), "10");
    ui::type_text(ip->field(4), " ");  // field 4: on to the next control of the dialog
    EXPECT_TRUE(d.GetDlgItem(1101)->hasFocus());

    ip->field(2)->setFocus();
    ip->field(2)->setCursorPosition(0);
    ui::press_key(ip->field(2), Qt::Key_Left);
    EXPECT_TRUE(ip->field(1)->hasFocus());
    ip->field(1)->end(false);
    ui::press_key(ip->field(1), Qt::Key_Right);
    EXPECT_TRUE(ip->field(2)->hasFocus());
    ip->field(1)->setFocus();
    ip->field(1)->setCursorPosition(0);
    ui::press_key(ip->field(1), Qt::Key_Left);  // field 1 goes nowhere by arrow
    EXPECT_TRUE(ip->field(1)->hasFocus());
    ip->PrevCtrl(1);  // before the control: the label takes no focus, so round to Cancel
    EXPECT_TRUE(d.GetDlgItem(ui::IDCANCEL)->hasFocus());
    ip->NextCtrl(4);
    EXPECT_TRUE(d.GetDlgItem(1101)->hasFocus());
  });
}

TEST(IpAddress, OtherCharactersAndPastedTextAreRefused) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    ui::type_text(ip->field(2), "1%'a-b2");
    EXPECT_EQ(ip->field(2)->text(), "12");
    EXPECT_EQ(t.driver().opened(), std::vector<int>{kIpDialog});  // no message for those

    QApplication::clipboard()->setText("ab");
    ip->field(4)->paste();
    EXPECT_EQ(ip->field(4)->text(), "");
    auto shown = expect_range_error(t);
    QApplication::clipboard()->setText("300");
    ip->field(4)->paste();
    EXPECT_EQ(*shown, "Please specify a value from 0 to 255 for this field.");
    EXPECT_EQ(ip->field(4)->text(), "");
    QApplication::clipboard()->setText("254");
    ip->field(4)->paste();
    EXPECT_EQ(ip->field(4)->text(), "254");
  });
}

TEST(IpAddress, SetIpAddressStringTakesExactlyFourDecimalParts) {
  struct Case {
    const char* text;
    int result;
    const char* shown;  // dotted text afterwards
  };
  const Case cases[] = {
      {"192.168.1.10", 1, "192.168.1.10"},
      {"255.255.255.255", 1, "255.255.255.255"},
      {"010.2.3.4", 1, "10.2.3.4"},
      {"1.2.3", 0, "9.9.9.9"},             // too short
      {"10.20.30", 0, "9.9.9.9"},          // three parts
      {"1.2.3.4.5.6.7.89", 0, "9.9.9.9"},  // too long
      {"1.2.3.4.5", 0, "9.9.9.9"},         // five parts
      {"1.2.3.300", 0, "9.9.9.9"},         // a part above 255
      {"1..2.3.4", 0, "9.9.9.9"},
      {".1.2.3.4", 0, "9.9.9.9"},
      {"1.2.3.4.", 0, "9.9.9.9"},
      {"1.2.3.-4", 0, "9.9.9.9"},
      {"1.2.3.4 ", 0, "9.9.9.9"},
      {"1.2.3.0004", 0, "9.9.9.9"},
      {"a.b.c.d", 0, "9.9.9.9"},
  };
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    EXPECT_EQ(ip->SetIpAddressString(nullptr), 0);
    for (const auto& c : cases) {
      ASSERT_EQ(ip->SetIpAddressValues(9, 9, 9, 9), 1);
      EXPECT_EQ(ip->SetIpAddressString(c.text), c.result) << c.text;
      char buf[16];
      ASSERT_EQ(ip->GetIpAddressString(buf), 1);
      EXPECT_STREQ(buf, c.shown) << c.text;
    }
  });
}

TEST(IpAddress, ValuesTypesAndFieldChecks) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    ASSERT_EQ(ip->SetIpType(0), 1);
    EXPECT_EQ(ip->SetIpAddressValues(0, 1, 2, 3), 0);
    EXPECT_EQ(ip->SetIpAddressValues(224, 1, 2, 3), 0);
    EXPECT_EQ(ip->CheckAllFields(), 0);
    EXPECT_EQ(ip->SetIpType(2), 0);
    EXPECT_EQ(ip->GetIpType(), 0);
    ASSERT_EQ(ip->SetIpType(1), 1);
    EXPECT_EQ(ip->SetIpAddressValues(0, 1, 2, 3), 1);
    uint8_t a, b, c, e;
    EXPECT_EQ(ip->GetIpAddressValues(&a, &b, &c, nullptr), 0);
    ASSERT_EQ(ip->GetIpAddressValues(&a, &b, &c, &e), 1);
    EXPECT_EQ((std::vector<int>{a, b, c, e}), (std::vector<int>{0, 1, 2, 3}));
    char small[5];
    ASSERT_EQ(ip->GetIpAddressString(small, sizeof small), 1);
    EXPECT_STREQ(small, "0.1.");  // bounded and terminated
    EXPECT_EQ(ip->GetIpAddressString(nullptr), 0);
    EXPECT_EQ(ip->CheckAllFields(), 2);
    ip->field(4)->clear();
    EXPECT_EQ(ip->CheckAllFields(), 1);
    ASSERT_EQ(ip->GetIpAddressValues(&a, &b, &c, &e), 1);
    EXPECT_EQ(e, 0);  // an empty field reads as 0
  });
}

TEST(IpAddress, DisabledOrReadOnlyPaintsButtonFace) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    QColor base = ip->palette().color(QPalette::Active, QPalette::Base);
    QColor face = ip->palette().color(QPalette::Active, QPalette::Button);
    ASSERT_NE(base, face);
    auto sample = [ip] {
      QImage img = ip->grab().toImage();
      return img.pixelColor(ip->width() / 8, ip->height() / 2);
    };
    EXPECT_EQ(sample(), base);
    ip->SetReadOnly(true);
    EXPECT_EQ(sample(), face);
    EXPECT_TRUE(ip->field(2)->isReadOnly());
    ip->SetReadOnly(false);
    ip->Enable(false);
    EXPECT_EQ(sample(), face);
    EXPECT_FALSE(ip->field(3)->isEnabled());
    ip->Enable(true);
    EXPECT_EQ(sample(), base);
  });
}

// The user clicks into the control and types an address and a mask; each
// field then shows its whole number, with a dot painted between fields.
TEST(IpAddress, TypedAddressIsShownWholeWithDotsBetween) {
  ui::ScopedUiTest t;
  with_dialog(t, kIpDialog, [&](ui::Dialog& d) {
    auto* ip = ip_of(d);
    click(ip->field(1));
    ASSERT_TRUE(ip->field(1)->hasFocus());
    // Keys go wherever the focus is: the dots and third digits move it on,
    // and after the last field it goes on to the mask.
    ui::type_text(nullptr, "192.168.10.254");
    ASSERT_TRUE(d.GetDlgItem(1101)->hasFocus());
    ui::type_text(nullptr, "255.255.255.0");

    const char* fields[] = {"192", "168", "10", "254"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ip->field(i + 1)->text().toStdString(), fields[i]);
    char buf[16];
    ASSERT_EQ(ip->GetIpAddressString(buf), 1);
    EXPECT_STREQ(buf, "192.168.10.254");
    EXPECT_EQ(d.GetDlgItemText(1101), "255.255.255.0");
    EXPECT_EQ(t.driver().opened(), std::vector<int>{kIpDialog}) << "no range message";

    const QImage image = ip->grab().toImage();
    const QColor base = ip->palette().color(QPalette::Active, QPalette::Base);
    const QColor text = ip->palette().color(QPalette::Active, QPalette::Text);
    ASSERT_NE(qGray(base.rgb()), qGray(text.rgb()));
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      auto* f = ip->field(i);
      EXPECT_TRUE(f->isVisible());
      EXPECT_TRUE(ip->rect().contains(f->geometry())) << "inside the control";
      // Room for the widest number a field takes, so none is cut off.
      const QRect room = f->contentsRect().marginsRemoved(f->textMargins());
      EXPECT_GE(room.width(), f->fontMetrics().horizontalAdvance("255")) << room.width();
      if (i == 4) break;
      // Between this field and the next, a dot in the text colour: a pixel
      // nearer to it than to the background (the frame's shades are not).
      const int from = f->geometry().right() + 1, to = ip->field(i + 1)->geometry().left();
      ASSERT_LT(from, to) << "fields overlap";
      bool dot = false;
      for (int x = from; x < to && !dot; ++x)
        for (int y = 0; y < image.height() && !dot; ++y)
          dot = std::abs(qGray(image.pixel(x, y)) - qGray(text.rgb())) <
                std::abs(qGray(image.pixel(x, y)) - qGray(base.rgb()));
      EXPECT_TRUE(dot) << "no dot between fields " << i << " and " << i + 1;
    }
    EXPECT_TRUE(ui::save_screenshot(d.widget(), "sibrel-ip-address"));
  });
}

}  // namespace
