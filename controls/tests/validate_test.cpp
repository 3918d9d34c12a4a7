// The validating edit and combo-box classes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

#include "sibrel.h"
#include "test_dialogs.h"

namespace {

using namespace controls_test;

// Tests the validating edits by attaching them to the ordinary controls of a dialog and then
// typing, pasting or setting text. A table gives each named class its refused characters, limit,
// case and mask, and one test takes every row through the same steps. The other tests cover what
// the table cannot: a limit changed late, the character encoding, the plain base class and a combo
// box. In each of them the validator is attached first, since the rules act on the edit it is
// attached to.
struct Case {
  const char* name;
  // A factory rather than an object, because a validator attaches only once and each run needs a
  // new one.
  std::function<std::unique_ptr<CUiComCtrlEditValidate>()> make;
  std::string refused;  // characters the field drops (UTF-8)
  int limit;
  bool upper;
  bool password;
};

template <class T>
std::function<std::unique_ptr<CUiComCtrlEditValidate>()> make() {
  // Nothing is built until a test calls the lambda, so the static table creates no control before
  // the application exists.
  return [] { return std::make_unique<T>(); };
}

const Case kCases[] = {
    {"AtkChooserName", make<CUiComCtrlEditAtkChooserName>(), "@:=*;", 31, false, false},
    {"AtkPrinterType", make<CUiComCtrlEditAtkPrinterType>(), "", 31, false, false},
    {"BndPassword", make<CUiComCtrlEditBndPassword>(), "", 20, false, true},
    {"BndPrinterName", make<CUiComCtrlEditBndPrinterName>(), " \"*-@\\|", 48, false, false},
    {"BndQueueName", make<CUiComCtrlEditBndQueueName>(), " ?[]|", 48, false, false},
    {"MsDescription", make<CUiComCtrlEditMsDescription>(), "", 47, false, false},
    {"MsDomain", make<CUiComCtrlEditMsDomain>(), " *\\,?", 15, true, false},
    {"MsPortName", make<CUiComCtrlEditMsPortName>(), " !.'~\\", 12, false, false},
    {"NdsPassword", make<CUiComCtrlEditNdsPassword>(), "", 20, false, true},
    {"NdsPrinterName", make<CUiComCtrlEditNdsPrinterName>(), "-@<>", 48, false, false},
    {"NdsQueueName", make<CUiComCtrlEditNdsQueueName>(), "|/:", 48, false, false},
    {"QbContact", make<CUiComCtrlEditQbContact>(), "", 128, false, false},
    {"QbLocation", make<CUiComCtrlEditQbLocation>(), "", 128, false, false},
    {"QbName", make<CUiComCtrlEditQbName>(), " $#@", 15, true, false},
    {"QbPassword", make<CUiComCtrlEditQbPassword>(), " :;", 20, false, true},
    {"SnmpCommunityName", make<CUiComCtrlEditSnmpCommunityName>(), "", 31, false, false},
    {"PortPassword", make<CUiComCtrlEditPortPassword>(), " .$", 11, false, true},
};

// Each named field: what typing refuses, what it upper-cases, its limit, its
// mask, and the same rules for text that was pasted or set by the program.
TEST(ValidatingEdits, EachNamedFieldFromTheTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ui::ScopedUiTest t;
    with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
      // Local to the callback, so the validator is gone before with_dialog() closes the dialog and
      // its edit.
      auto v = c.make();
      ASSERT_TRUE(v->SubclassDlgItem(1300, d));
      QLineEdit* e = v->edit();
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(v->GetAppliedLimit(), c.limit);
      EXPECT_EQ(e->echoMode() == QLineEdit::Password, c.password);

      ui::type_text(e, "ab");
      EXPECT_EQ(e->text(), c.upper ? "AB" : "ab");
      // Starts the count afresh, so that only the refused characters typed next are counted.
      ui::clear_beeps();
      ui::type_text(e, c.refused);
      EXPECT_EQ(e->text(), c.upper ? "AB" : "ab");
      // One beep for each refused character: MsDomain's five give five. They are all plain ASCII,
      // so bytes and characters agree in number.
      EXPECT_EQ(ui::beeps().size(), QString::fromStdString(c.refused).size());
      ui::type_text(e, "\xC4\x80");  // U+0100: not in Windows-1252
      EXPECT_EQ(e->text(), c.upper ? "AB" : "ab");

      // Pasted text: the refused characters go, the rest stays.
      QApplication::clipboard()->setText(QString::fromStdString("x" + c.refused + "y"));
      // Puts the cursor behind "ab", so the pasted letters are appended.
      e->end(false);
      e->paste();
      EXPECT_EQ(e->text(), c.upper ? "ABXY" : "abxy");
      EXPECT_TRUE(v->IsTextValid());

      // Text set by the program, past the limit.
      d.SetDlgItemText(1300, c.refused + std::string(c.limit + 5, 'k'));
      EXPECT_EQ(e->text(), QString(c.limit, c.upper ? 'K' : 'k'));
      EXPECT_EQ(v->GetValidText(), std::string(c.limit, c.upper ? 'K' : 'k'));

      // Typing stops at the limit.
      e->clear();
      ui::type_text(e, std::string(c.limit + 3, 'q'));
      EXPECT_EQ(e->text().size(), c.limit);
    });
  }
}

TEST(ValidatingEdits, LimitSetAfterAttachKeepsTheEditsLimit) {
  ui::ScopedUiTest t;
  with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
    CUiComCtrlEditQbName name;
    ASSERT_TRUE(name.SubclassDlgItem(1300, d));
    name.SetTextLimit(4);
    // The two getters part here: one reports the value just set, the other the limit the edit
    // works with.
    EXPECT_EQ(name.GetTextLimit(), 4);
    EXPECT_EQ(name.GetAppliedLimit(), 15);
    // 18 characters are typed and 15 stay: the 11 letters and "1234". A limit of 4 would have left
    // "PRIN".
    ui::type_text(name.edit(), "printserver1234567");
    EXPECT_EQ(name.edit()->text(), "PRINTSERVER1234");
  });
}

TEST(ValidatingEdits, TextIsKeptInWindows1252) {
  ui::ScopedUiTest t;
  with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
    CUiComCtrlEditMsDomain domain;
    ASSERT_TRUE(domain.SubclassDlgItem(1300, d));
    ui::type_text(domain.edit(), "\xC3\xA9quipe");  // "équipe"
    EXPECT_EQ(domain.edit()->text(), QString::fromUtf8("\xC3\x89QUIPE"));
    // The accented capital is two bytes in the UTF-8 text above but the single byte 0xC9 here.
    EXPECT_EQ(domain.GetValidText(), "\xC9QUIPE");
    // QLineEdit::setText() clears this flag, so upper-casing what the user types must not lose it.
    EXPECT_TRUE(domain.edit()->isModified());
  });
}

TEST(ValidatingEdits, BaseClassWithItsOwnCharacters) {
  ui::ScopedUiTest t;
  with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
    CUiComCtrlEditValidate v;
    v.SetIllegalChars(":;");
    ASSERT_TRUE(v.SubclassDlgItem(1300, d));
    EXPECT_EQ(v.GetAppliedLimit(), 0);  // limit 0 leaves the edit's own
    // Only the two characters given above are dropped; the space and "@", which some named classes
    // refuse, pass.
    ui::type_text(v.edit(), "a:b;c d@");
    EXPECT_EQ(v.edit()->text(), "abc d@");
    EXPECT_FALSE(v.SubclassDlgItem(1300, d));  // attached once
  });
}

TEST(ValidatingComboBox, AtkZoneRefusesInItsEditPartOnly) {
  ui::ScopedUiTest t;
  with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
    auto* combo = d.item<QComboBox>(1301);
    // Added before the attach, so that the edit part already shows a refused character when the
    // validator takes over.
    ui::AddString(combo, "Zone@One");
    CUiComCtrlComboBoxAtkZone zone;
    ASSERT_TRUE(zone.SubclassDlgItem(1301, d));
    QLineEdit* e = combo->lineEdit();
    EXPECT_EQ(e->property("brelloc_ctrl_id").toInt(), 1001);
    EXPECT_EQ(zone.edit().edit(), e);
    EXPECT_EQ(zone.edit().GetAppliedLimit(), 31);
    EXPECT_EQ(e->text(), "ZoneOne");  // the shown item's text was checked on attach
    e->clear();
    ui::type_text(e, "Sales@;Zone");
    EXPECT_EQ(e->text(), "SalesZone");
    // The rules act on the edit part alone, so an entry may hold characters that cannot be typed.
    EXPECT_EQ(combo->itemText(0), "Zone@One");  // the list is untouched

    auto* list = d.item<QComboBox>(1302);
    ui::AddString(list, "a@b");
    CUiComCtrlComboBoxAtkZone droplist;
    // Attaching succeeds even with nothing to validate, so success does not promise that edit() is
    // non-null.
    EXPECT_TRUE(droplist.SubclassDlgItem(1302, d));
    EXPECT_EQ(droplist.edit().edit(), nullptr);  // a drop-down list has no edit part
    EXPECT_EQ(list->itemText(0), "a@b");
  });
}

}  // namespace
