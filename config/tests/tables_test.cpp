// The result-message tables and the shared dialogs.
#include <QCoreApplication>
#include <QListWidget>
#include <QProgressBar>

#include "../src/shared.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
using palvor::CUiOpResultsDlg;
using palvor::CUiResetDlg;

// One expected message for a result code. A null text means that the wording is left unchecked and
// the string ID alone is compared, as in the row for 28.
struct Case {
  int code;
  int string_id;     // 0: the default, formatted
  const char* text;  // the text shown
};

TEST(ResultTables, GeneralResultMessages) {
  ui::ScopedUiTest t;
  const Case cases[] = {
      {13, 61609, "Not Configured"},
      {28, 61641, nullptr},
      {29, 4819, "The protocol is not supported by this print server."},
      {1001, 61555, "The application was unable to create the context."},
      {17, 0, "Unknown application error: [0x11]"},
      {-1, 0, "Unknown application error: [0xffffffff]"},
  };
  for (const Case& c : cases) {
    // The log gathers messages across calls, so it is emptied first; otherwise log[0] would still
    // be the first case's message and the size check would fail.
    ui::messages().clear();
    // The cast turns -1 into 0xffffffff, which is the number the default text then shows. Likewise
    // 17 shows as 0x11.
    PalvorDisplayError(static_cast<unsigned>(c.code), ui::MB_ICONHAND);
    auto log = ui::messages().log();
    ASSERT_EQ(log.size(), 1u) << c.code;
    EXPECT_EQ(log[0].string_id, c.string_id) << c.code;
    if (c.text) {
      EXPECT_EQ(log[0].text, c.text) << c.code;
    }
    EXPECT_EQ(log[0].flags & ui::MB_ICONMASK, ui::MB_ICONHAND);
  }
}

TEST(ResultTables, NetwareAndDirectoryMessages) {
  ui::ScopedUiTest t;
  palvor::show_requester_result(0x89FE);
  palvor::show_requester_result(0x8802);
  // Directory codes are signed, and an unlisted one is printed as its 32-bit two's complement:
  // -328 becomes 0xFFFFFEB8.
  palvor::show_directory_result(-606);
  palvor::show_directory_result(-328);
  auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].string_id, 61663);
  EXPECT_EQ(log[1].text,
            "Unknown directory services error [0x8802]. The operation cannot be completed.");
  EXPECT_EQ(log[2].string_id, 61553);
  EXPECT_EQ(log[3].text,
            "Unknown directory services error [0xFFFFFEB8]. The operation cannot be completed.");
}

TEST(ResultTables, UpdateResultTexts) {
  // Codes 6, 7, 8 and 0xFFFFFFFF share string 61532 with code 1, so an unlisted code must not
  // yield 0 or an empty text.
  const std::pair<uint32_t, int> cases[] = {{0, 61531}, {1, 61532}, {2, 61534}, {5, 61537},
                                            {6, 61532}, {7, 61532}, {8, 61532}, {13, 61605},
                                            {0xFFFFFFFF, 61532}};
  for (auto [result, id] : cases) EXPECT_EQ(palvor::update_result_string(result), id) << result;
}

TEST(PortHelpers, LabelsAndObjectNames) {
  EXPECT_EQ(palvor::port_label_string(1), 59155);
  EXPECT_EQ(palvor::port_label_string(4), 59156);
  EXPECT_EQ(palvor::port_label_string(9), 0);
  DeviceRef named = make_ref("PR123456", "FRONTDESK");
  DeviceRef unnamed = make_ref("PR123456");
  // The object name is the alias, or the ID when there is no alias, then a dash and the port's
  // label. Port 7 has no label, so the bare name comes back, and a null reference gives an empty
  // string.
  EXPECT_EQ(palvor::port_object_name(&named, 1, false), "FRONTDESK-COM1");
  EXPECT_EQ(palvor::port_object_name(&named, 4, true), "FRONTDESK-RLPT1");
  EXPECT_EQ(palvor::port_object_name(&unnamed, 3, false), "PR123456-LPT2");
  EXPECT_EQ(palvor::port_object_name(&unnamed, 7, false), "PR123456");
  EXPECT_EQ(palvor::port_object_name(nullptr, 1, false), "");
}

TEST(ResetDialog, RunsFortyFiveSecondsOnTheClock) {
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  CUiResetDlg dlg;
  int position = -1;
  t.driver().Expect(palvor::kResetDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<CUiResetDlg>();
    // Time moves only when the test moves it. The events must be processed afterwards for the
    // dialog to count the 44 elapsed seconds; one more second ends it.
    clock->advance(44000);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.steps(), 44);
    EXPECT_TRUE(d.is_running());
    shoot(d, "palvor-resetting");
    clock->advance(1000);
    QCoreApplication::processEvents();
    // Read inside the handler, while the dialog and its progress bar still exist.
    position = d.item<QProgressBar>(1055)->value();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.steps(), 45);
  EXPECT_EQ(position, 45);
}

TEST(ResetDialog, CloseEndsItAtOnceWithCancel) {
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  CUiResetDlg dlg;
  t.driver().Expect(palvor::kResetDialog, [&](ui::ModalWindow& w) {
    clock->advance(10000);
    QCoreApplication::processEvents();
    w.as<CUiResetDlg>().ClickDlgItem(1246);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // Ten seconds on the clock gave ten steps, and the click added none.
  EXPECT_EQ(dlg.steps(), 10);
}

TEST(ResetDialog, SaysChangesSavedOnlyWhenTheyWere) {
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest t;
  std::string saved, failed;
  // The constructor argument alone differs between the two runs, so any difference in the text
  // comes from it.
  for (bool ok : {true, false}) {
    CUiResetDlg dlg(ok);
    t.driver().Expect(palvor::kResetDialog, [&, ok](ui::ModalWindow& w) {
      (ok ? saved : failed) = w.as<CUiResetDlg>().GetDlgItemText(1247);
      w.as<CUiResetDlg>().ClickDlgItem(1246);
    });
    dlg.DoModal();
  }
  // rfind with position 0 can match at the start only, which makes this a prefix test.
  EXPECT_EQ(saved.rfind("Changes saved.", 0), 0u);
  EXPECT_EQ(failed.find("Changes saved."), std::string::npos);
  EXPECT_NE(failed.find("Resetting the Tarlinq print server."), std::string::npos);
}

TEST(OperationResults, LastDeviceStandsFirst) {
  ui::ScopedUiTest t;
  DeviceRef a = make_ref("PR00000A"), b = make_ref("PR00000B");
  CUiOpResultsDlg dlg;
  dlg.AddResult(&a, 0);
  dlg.AddResult(&b, 16);
  std::vector<std::string> lines;
  t.driver().Expect(palvor::kOpResultsDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<CUiOpResultsDlg>();
    for (int i = 0; i < ui::GetCount(d.GetDlgItem(1031)); ++i)
      lines.push_back(ui::GetItemText(d.GetDlgItem(1031), i));
    d.ClickDlgItem(1032);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // The result added last is listed first, and code 16 reads as a failure where 0 reads as
  // success.
  EXPECT_EQ(lines, (std::vector<std::string>{"PR00000B: Failed", "PR00000A: Successful"}));
}

}  // namespace
