// The error display and the two-way value table.
#include <gtest/gtest.h>

#include <thread>

#include "test_dialogs.h"
#include "wendral.h"

namespace {

using namespace controls_test;

// Tests the error display by answering its dialog from a callback, and the value table by direct
// lookups. The expectation has to be registered before the call, because the call returns only
// after the callback has closed the dialog. By then the text and the result are both filled in.
// One test makes the call from a second thread while another dialog keeps the UI thread's event
// loop running.
std::string shown_text(ui::ScopedUiTest& t, const std::function<unsigned()>& call,
                       unsigned* result, bool press_ok = true) {
  std::string text;
  t.driver().Expect(kErrorDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    EXPECT_EQ(d.widget()->windowTitle(), "Error");
    text = d.GetDlgItemText(1000);
    if (press_ok) d.ClickDlgItem(ui::IDOK);
    else ui::press_key(d.widget(), Qt::Key_Escape);
  });
  *result = call();
  return text;
}

TEST(UiDisplayError, ShowsTheMessageOfEachCode) {
  struct Case {
    unsigned code;
    const char* text;
  };
  // Negative codes arrive as unsigned values, so -606 is passed as 0xFFFFFDA2. Unknown codes are
  // shown in hex: 1007 is 0x3ef. Even 0 opens a dialog and does not count as "no error".
  const Case cases[] = {
      {13, "Not Configured"},
      {16, "Communication with this Tarlinq Print server failed. It may be in the middle of a "
           "reset operation, or there may be a problem with network communication. Please "
           "retry this operation again in 20 seconds."},
      {1000, "The application was unable to create the context."},
      {1002, "The application was unable to create the context."},
      {1015, "The Tarlinq print server is configured for a different NDS tree from the one "
             "that you are presently logged into. Please login to the same tree as the print "
             "server and retry this operation.\n\nHint: You can determine the queue that the "
             "print server is servicing by double-clicking on the print server."},
      {0x8801, "Requester Error: The connection handle to the server is invalid. Please "
               "restart the computer and retry this operation."},
      {static_cast<unsigned>(-606),
       "Another object with the same name already exists in this context.  Object names "
       "must be unique within the same context. Please delete the other object using "
       "NWADMIN or select another context for this operation."},
      {2026, "The print server is already configured for NDS mode operation.  To configure "
             "for bindery, first cancel from the Configure Wizard, and use the Unconfigure "
             "menu to remove the NDS configuration."},
      {2047, "For the print server to get an automatic IP address, please choose at least "
             "one of these methods:  RARP, BOOTP, DHCP."},
      // Codes without a message of their own are named instead of left silent.
      {1007, "Unknown application error: [0x3ef]"},
      {2029, "Unknown application error: [0x7ed]"},
      {0, "Unknown application error: [0x0]"},
      {static_cast<unsigned>(-1), "Unknown application error: [0xffffffff]"},
  };
  for (const auto& c : cases) {
    // Made anew for each code, so one row's expected dialog cannot carry over into the next.
    ui::ScopedUiTest t;
    unsigned r = 0;
    EXPECT_EQ(shown_text(t, [&] { return UiDisplayError(c.code, 0); }, &r), c.text) << c.code;
    EXPECT_EQ(r, 1u) << c.code;
  }
}

TEST(UiDisplayError, FourArgumentFormFillsTheRange) {
  ui::ScopedUiTest t;
  unsigned r = 0;
  EXPECT_EQ(shown_text(t, [] { return UiDisplayError(2000, 0, 0, 255); }, &r),
            "Please specify a value from 0 to 255 for this field.");
  EXPECT_EQ(r, 1u);
  // This text has no place for a range, so 1 and 2 must not appear in it.
  EXPECT_EQ(shown_text(t, [] { return UiDisplayError(1007, 0, 1, 2); }, &r),
            "Unknown application error: [0x3ef]");
}

TEST(UiDisplayError, ClosedWithoutOkGivesZero) {
  ui::ScopedUiTest t;
  // Starts at 1 so that the 0 checked below can only come from the call.
  unsigned r = 1;
  shown_text(t, [] { return UiDisplayError(16, 0); }, &r, false);
  EXPECT_EQ(r, 0u);
}

TEST(UiDisplayError, FromAWorkerThreadRunsOnTheUiThread) {
  ui::ScopedUiTest t;
  bool on_ui = false;
  // Registered before the worker exists, since the error dialog may open as soon as the thread
  // runs.
  t.driver().Expect(kErrorDialog, [&](ui::ModalWindow& w) {
    on_ui = ui::is_ui_thread();
    w.as<ui::Dialog>().ClickDlgItem(ui::IDOK);
  });
  // Keeps the UI thread handling events while the worker waits for its error dialog to be
  // answered.
  ui::Dialog waiting(test_module(), kIpDialog);
  unsigned result = 0;
  std::thread worker;
  t.driver().Expect(kIpDialog, [&](ui::ModalWindow& w) {
    // The callback starts the thread and returns. Joining here would deadlock: the UI thread would
    // wait for the worker, and the worker for a dialog only the UI thread can show.
    worker = std::thread([&] {
      result = UiDisplayError(13, 0);
      // Closing the outer dialog touches widgets, so it goes back to the UI thread. It comes after
      // the result is stored, and it is what lets DoModal() return.
      ui::run_on_ui_thread([&] { w.EndDialog(ui::IDOK); });
    });
  });
  waiting.DoModal();
  // Joined before result is read, so the worker's write is complete and visible here.
  worker.join();
  EXPECT_EQ(result, 1u);
  EXPECT_TRUE(on_ui);
}

TEST(UiDisplayError, Screenshot) {
  ui::ScopedUiTest t;
  t.driver().Expect(kErrorDialog, [](ui::ModalWindow& w) {
    EXPECT_TRUE(w.SaveScreenshot("wendral-error-16"));
    w.as<ui::Dialog>().ClickDlgItem(ui::IDOK);
  });
  EXPECT_EQ(UiDisplayError(16, 0), 1u);
}

TEST(CUiIdMap, LooksUpBothWaysWithDefaults) {
  CUiIdMap errors(UiErrorTable, kUiErrorTableCount, 0, kUiErrorNoMessage);
  // LookupFirst() searches the second values and returns the first one of the pair, so the error
  // code is the second value in this table.
  EXPECT_EQ(errors.LookupFirst(1000), 61555);
  EXPECT_EQ(errors.LookupFirst(1001), 61555);
  EXPECT_EQ(errors.LookupSecond(61555), 1002);  // the last of the three pairs
  EXPECT_EQ(errors.LookupFirst(1007), kUiErrorNoMessage);
  EXPECT_EQ(errors.LookupSecond(4242), 0);
  EXPECT_EQ(errors.LookupFirst(static_cast<int>(0x89FE)), 61663);

  // A value only the other side holds still gets this side's default.
  const CUiIdPair pairs[] = {{1, 2}, {3, 4}};
  // Two different defaults show which side failed: the third argument answers LookupSecond(), the
  // fourth LookupFirst().
  CUiIdMap m(pairs, 2, -10, -20);
  EXPECT_EQ(m.LookupSecond(1), 2);
  EXPECT_EQ(m.LookupFirst(4), 3);
  // 2 occurs only as a second value, and this lookup searches the first values, so it finds
  // nothing.
  EXPECT_EQ(m.LookupSecond(2), -10);
  EXPECT_EQ(m.LookupFirst(1), -20);
  // A null table counts as empty even with a count of 5, so the pointer must be tested before any
  // pair is read.
  CUiIdMap empty(nullptr, 5, 7, 8);
  EXPECT_EQ(empty.LookupSecond(1), 7);
  EXPECT_EQ(empty.LookupFirst(1), 8);
}

}  // namespace
