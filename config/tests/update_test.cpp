// The firmware update entries and the Network Update dialog against
// simulated print servers with their firmware loaders; the Invalid Network
// Address dialog.
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <filesystem>
#include <set>
#include <fstream>

#include "update_file_builder.h"
#include "../src/update.h"
#include "palvor_fixture.h"
#include "platform/registry.h"
#include "platform/winver.h"

namespace {

using namespace palvor_test;
namespace fs = std::filesystem;
namespace reg = platform::registry;
using kestrad::test_files::simple_file;

// The mark that tells which family a firmware file belongs to. A file with the other family's mark
// is refused before any update starts.
constexpr uint16_t kDunmarMagic = 0x2BAD;
constexpr uint16_t kMiravoMagic = 0xDEAD;

// Every text the dialog's operation line showed, in order. It is read before
// each event the user-interface thread handles, and each progress report is
// an event of its own, so no text that stood until the next event goes
// unseen, however quickly the update runs.
class OperationLog : public QObject {
 public:
  // Installed on the application object, so it sees events for all objects of the user-interface
  // thread, not just the label's own. A widget that is not a label leaves line_ null, and
  // watching() reports that.
  explicit OperationLog(QWidget* line) : line_(qobject_cast<QLabel*>(line)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  bool watching() const { return !line_.isNull(); }
  std::vector<std::string> texts;

 protected:
  // Adds a text only when it differs from the last one, so many events during one step give one
  // entry. Returning false lets the event go on to its receiver.
  bool eventFilter(QObject*, QEvent*) override {
    // Events also reach the filter while the line is being destroyed, when it is
    // no longer a label: ask what it is now rather than trusting the pointer's type.
    if (const auto* label = qobject_cast<const QLabel*>(line_.data())) {
      const std::string t = label->text().toStdString();
      if (texts.empty() || texts.back() != t) texts.push_back(t);
    }
    return false;
  }

 private:
  // Becomes null when the label is destroyed, so the log can outlive the dialog and still be read
  // after the update entry has returned.
  QPointer<QObject> line_;
};

// Gives each test a folder for firmware files, a separate current directory and a scripted run of
// the Network Update dialog, whose result lines are kept in lines.
class UpdateTest : public PalvorTest {
 protected:
  void SetUp() override {
    // The update folder setting is this process's own: the hive files are
    // shared by tests running side by side.
    reg::use_memory_hives(true);
    // The hives are switched before this, so that the base set-up and the setting written below
    // both use the ones in memory.
    PalvorTest::SetUp();
    // The process ID keeps test processes that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("palvor-update-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The per-device files come from the update folder setting; the current
    // directory is somewhere else, so a file taken from it would show.
    ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, kManagerKey, "UpdateFolder", dir.string()), 0);
    cwd = dir.string() + "-cwd";
    fs::create_directories(cwd);
    // Remembered before the change, since TearDown needs it to go back.
    old_cwd = fs::current_path();
    fs::current_path(cwd);
  }
  void TearDown() override {
    // The current directory is left before it is deleted; some systems refuse to remove a
    // directory in use.
    fs::current_path(old_cwd);
    reg::use_memory_hives(false);
    fs::remove_all(cwd);
    fs::remove_all(dir);
    PalvorTest::TearDown();
  }
  // Writes the bytes unchanged into the update folder and returns the full path. The temporary
  // stream closes at the end of its statement, so the file is complete before anyone reads it. An
  // existing file of the same name is replaced.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // Drives the next Network Update dialog until its queue is done: on_open
  // acts first, on_pass at every pass while it runs; then Close.
  void expect_update(std::function<void(palvor::CUiNetUpdateDlg&)> on_open = {},
                     std::function<void(palvor::CUiNetUpdateDlg&)> on_pass = {}) {
    // The callbacks are copied into the handler because expect_update returns long before the
    // dialog opens. What the callers' own lambdas capture by reference must live until the update
    // entry returns.
    ui::driver().Expect(palvor::kNetUpdateDialog, [this, on_open, on_pass](ui::ModalWindow& w) {
      auto& d = w.as<palvor::CUiNetUpdateDlg>();
      if (on_open) on_open(d);
      // The limit turns an update that hangs into a failed check instead of an endless test. Each
      // pass handles events for at most about 5 ms before on_pass looks at the dialog.
      for (int i = 0; i < 100000 && !d.finished(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (on_pass) on_pass(d);
      }
      EXPECT_TRUE(d.finished());
      // With the queue done, Close is enabled and Cancel is not.
      EXPECT_TRUE(d.GetDlgItem(1029)->isEnabled());
      EXPECT_FALSE(d.GetDlgItem(1026)->isEnabled());
      // Copied now, because the click on Close below ends the dialog that owns the list.
      lines = d.lines();
      shoot(d, "palvor-network-update");
      d.ClickDlgItem(1029);
    });
  }

  static constexpr const char* kManagerKey = "SOFTWARE\\Vextral\\Brelloc Manager";
  fs::path dir, cwd, old_cwd;
  std::vector<std::string> lines;
};

TEST_F(UpdateTest, OneFileUpdatesEveryListedServerWithProgress) {
  auto& a = add("PR000201", "dunmar");
  auto& b = add("PR000202", "dunmar");
  discover();
  const std::string file = write("BRELLOC.FW", simple_file(kDunmarMagic, 5000, "V05.41a"));
  ui::file_dialogs().Script(file);
  DeviceRef ra = make_ref("PR000201"), rb = make_ref("PR000202");
  DeviceRefList list{{&ra, &rb}};
  std::string version;
  std::set<std::string> percents;
  std::unique_ptr<OperationLog> operations;
  expect_update(
      [&](palvor::CUiNetUpdateDlg& d) {
        version = d.GetDlgItemText(1028);
        // Created when the dialog opens, before the first pass handles events, so the first step's
        // text is not missed.
        operations = std::make_unique<OperationLog>(d.GetDlgItem(1027));
        EXPECT_TRUE(operations->watching());
      },
      [&](palvor::CUiNetUpdateDlg& d) { percents.insert(d.GetDlgItemText(1030)); });
  // Returns 1 when the dialog ran. The tests below show 0 when the user cancels or a file is
  // refused.
  EXPECT_EQ(QbUpdate(&list), 1);
  // Each server went through every step in order, and the line was
  // cleared when the queue was done.
  ASSERT_TRUE(operations);
  const std::vector<std::string> steps = {
      text(palvor::IDS_UPD_INITIATING), text(palvor::IDS_UPD_CONNECTING),
      text(palvor::IDS_UPD_DOWNLOADING), text(palvor::IDS_UPD_PROGRAMMING)};
  // Four steps for each of two servers and the final empty text make nine entries. A skipped,
  // repeated or swapped step breaks the comparison.
  std::vector<std::string> want = steps;
  want.insert(want.end(), steps.begin(), steps.end());
  want.push_back("");
  EXPECT_EQ(operations->texts, want);
  EXPECT_EQ(lines, (std::vector<std::string>{"PR000202: Update successful",
                                             "PR000201: Update successful"}));
  EXPECT_EQ(version, "V05.41a");
  EXPECT_EQ(a.config().firmware, "V05.41a");
  EXPECT_EQ(b.config().firmware, "V05.41a");
  // The file dialog proposed the family's default file.
  auto requests = ui::file_dialogs().log();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].initial_file, "BRELLOC.FW");
  EXPECT_EQ(requests[0].filter, "Tarlinq Print Server Update Files|*.FW||");
  // Each percentage the dialog showed lies within 0 to 100.
  for (const auto& p : percents) {
    // stoi throws on a text that is not a number, so this also requires that the field always
    // showed one.
    const int v = std::stoi(p);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 100);
  }
}

TEST_F(UpdateTest, CancelledFileDialogAndUnusableFileRunNothing) {
  add("PR000203", "dunmar");
  discover();
  DeviceRef r = make_ref("PR000203");
  DeviceRefList list{{&r}};
  // An empty script entry stands for the user cancelling the file dialog.
  ui::file_dialogs().Script(std::nullopt);
  EXPECT_EQ(QbUpdate(&list), 0);
  ui::file_dialogs().Script(write("WRONG.FW", simple_file(kMiravoMagic, 600)));
  EXPECT_EQ(QbUpdate(&list), 0);
  // One message for two attempts: the wrong file is reported, the cancelled dialog is silent.
  EXPECT_EQ(shown_ids(), std::vector<int>{61539});
  EXPECT_EQ(opened(palvor::kNetUpdateDialog), 0);
}

TEST_F(UpdateTest, ServerWithoutStatusIsSkippedAndTheNextStarts) {
  add("PR000204", "dunmar");
  auto& b = add("PR000205", "dunmar");
  discover();
  const std::string file = write("BRELLOC.FW", simple_file(kDunmarMagic, 2000, "V05.42a"));
  ui::file_dialogs().Script(file);
  // Goes down only after discovery, so the reference is known but the status request fails.
  set_down("PR000204", true);
  clock->advance(200000);  // past the status cache
  DeviceRef ra = make_ref("PR000204"), rb = make_ref("PR000205");
  DeviceRefList list{{&ra, &rb}};
  expect_update();
  // Still 1, although one server failed; the outcome of each server is found in the lines, not in
  // the return value.
  EXPECT_EQ(QbUpdate(&list), 1);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "PR000205: Update successful",
                "PR000204: Update failed. Unable to get status from Tarlinq print server."}));
  EXPECT_EQ(b.config().firmware, "V05.42a");
}

TEST_F(UpdateTest, ConfirmedCancelEndsTheCurrentServerAndDropsTheRest) {
  auto& a = add("PR000206", "dunmar");
  add("PR000207", "dunmar");
  add("PR000208", "dunmar");
  discover();
  // The file has to be long enough for a pass to catch the dialog during the download; a very
  // short one could finish between two passes.
  const std::string file = write("BRELLOC.FW", simple_file(kDunmarMagic, 40000, "V05.43a"));
  ui::file_dialogs().Script(file);
  DeviceRef r1 = make_ref("PR000206"), r2 = make_ref("PR000207"), r3 = make_ref("PR000208");
  DeviceRefList list{{&r1, &r2, &r3}};
  bool asked = false;
  expect_update({}, [&](palvor::CUiNetUpdateDlg& d) {
    // Cancel during the first server's download.
    if (!asked && d.GetDlgItemText(1027) == text(palvor::IDS_UPD_DOWNLOADING)) {
      asked = true;
      // The answer is scripted before the click, because the click itself brings up the question.
      ui::messages().Script(ui::IDYES);
      d.ClickDlgItem(1026);
    }
  });
  EXPECT_EQ(QbUpdate(&list), 1);
  EXPECT_TRUE(asked);
  // The two remaining servers get no line at all, not even a cancelled one.
  EXPECT_EQ(lines, std::vector<std::string>{"PR000206: Update canceled."});
  // The server keeps the version it had before, since the download never reached its end.
  EXPECT_EQ(a.config().firmware, "V05.30a");
  EXPECT_EQ(shown_ids(), std::vector<int>{61538});
}

TEST_F(UpdateTest, DeclinedCancelLetsTheUpdateFinish) {
  add("PR000209", "dunmar");
  discover();
  ui::file_dialogs().Script(write("BRELLOC.FW", simple_file(kDunmarMagic, 20000, "V05.44a")));
  DeviceRef r = make_ref("PR000209");
  DeviceRefList list{{&r}};
  bool asked = false;
  expect_update({}, [&](palvor::CUiNetUpdateDlg& d) {
    if (!asked && d.updating()) {
      asked = true;
      ui::messages().Script(ui::IDNO);
      // With the answer No the dialog stays open and the update carries on to its normal result.
      d.OnCancel();  // Esc while it runs asks, and does not close
      EXPECT_TRUE(d.is_running());
    }
  });
  EXPECT_EQ(QbUpdate(&list), 1);
  EXPECT_EQ(lines, std::vector<std::string>{"PR000209: Update successful"});
}

TEST_F(UpdateTest, OnTheFlyTakesEachFamilysOwnFile) {
  auto& m = add("PR000210", "miravo");
  auto& d = add("PR000211", "dunmar");
  discover();
  // Without a file dialog the name depends on the family: QBMRV.UPD for miravo, BRELLOC.FW for
  // dunmar. Both are looked for in the update folder.
  write("QBMRV.UPD", simple_file(kMiravoMagic, 3000, "V04.10a"));
  write("BRELLOC.FW", simple_file(kDunmarMagic, 3000, "V05.45a"));
  DeviceRef rm = make_ref("PR000210"), rd = make_ref("PR000211");
  DeviceRefList list{{&rm, &rd}};
  std::set<std::string> versions;
  // Collects what the version field showed over time, since it changes when the second server's
  // file is taken up.
  expect_update({}, [&](palvor::CUiNetUpdateDlg& dlg) { versions.insert(dlg.GetDlgItemText(1028)); });
  EXPECT_EQ(QbUpdateOnTheFly(&list), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"PR000211: Update successful",
                                             "PR000210: Update successful"}));
  EXPECT_TRUE(versions.count("V04.10a"));
  EXPECT_TRUE(versions.count("V05.45a"));
  EXPECT_EQ(m.config().firmware, "V04.10a");
  EXPECT_EQ(d.config().firmware, "V05.45a");
}

TEST_F(UpdateTest, OnTheFlyStopsBeforeAnyUpdateWhenOneFileIsMissing) {
  add("PR000212", "dunmar");
  // The missing file belongs to the middle server, so the files of the whole list have to be
  // checked before the first update.
  add("PR000213", "miravo");
  add("PR000214", "dunmar");
  discover();
  write("BRELLOC.FW", simple_file(kDunmarMagic, 3000, "V05.46a"));
  DeviceRef r1 = make_ref("PR000212"), r2 = make_ref("PR000213"), r3 = make_ref("PR000214");
  DeviceRefList list{{&r1, &r2, &r3}};
  EXPECT_EQ(QbUpdateOnTheFly(&list), 0);
  // One message for the missing file, and no dialog, so the first server was not touched although
  // its own file is there.
  EXPECT_EQ(shown_ids(), std::vector<int>{61539});
  EXPECT_EQ(opened(palvor::kNetUpdateDialog), 0);
}

TEST_F(UpdateTest, OnTheFlyNeverTakesAFileFromTheCurrentDirectory) {
  auto& m = add("PR000217", "miravo");
  discover();
  // The default file only in the current directory: refused, nothing flashed.
  const std::vector<uint8_t> bytes = simple_file(kMiravoMagic, 3000, "V04.11a");
  // Written directly, because write() would put the file into the update folder, where it would
  // rightly be found.
  std::ofstream(cwd / "QBMRV.UPD", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  DeviceRef r = make_ref("PR000217");
  DeviceRefList list{{&r}};
  EXPECT_EQ(QbUpdateOnTheFly(&list), 0);
  EXPECT_EQ(shown_ids(), std::vector<int>{61539});
  EXPECT_EQ(opened(palvor::kNetUpdateDialog), 0);
  // The version inside the file tells whether it was flashed, so the server must not report it.
  EXPECT_NE(m.config().firmware, "V04.11a");
}

TEST_F(UpdateTest, GivenFilesFlashEachServerWithItsOwnFile) {
  auto& a = add("PR000218", "dunmar");
  auto& b = add("PR000219", "dunmar");
  auto& m = add("PR000220", "miravo");
  discover();
  // The default name holds another version: the given file is flashed.
  write("BRELLOC.FW", simple_file(kDunmarMagic, 3000, "V05.49a"));
  const std::string fa = write("first.fw", simple_file(kDunmarMagic, 3000, "V05.50a"));
  const std::string fb = write("second.fw", simple_file(kDunmarMagic, 3000, "V05.51b"));
  const std::string fm = write("m.upd", simple_file(kMiravoMagic, 3000, "V04.12a"));
  DeviceRef ra = make_ref("PR000218"), rb = make_ref("PR000219"), rm = make_ref("PR000220");
  DeviceRefList list{{&ra, &rb, &rm}};
  // The files match the list by position. The pointers refer to the strings above, which must stay
  // alive until the call returns.
  const char* files[] = {fa.c_str(), fb.c_str(), fm.c_str()};
  std::set<std::string> versions;
  expect_update({}, [&](palvor::CUiNetUpdateDlg& dlg) { versions.insert(dlg.GetDlgItemText(1028)); });
  EXPECT_EQ(QbUpdateFiles(&list, files), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"PR000220: Update successful", "PR000219: Update successful",
                                             "PR000218: Update successful"}));
  EXPECT_EQ(a.config().firmware, "V05.50a");
  EXPECT_EQ(b.config().firmware, "V05.51b");
  EXPECT_EQ(m.config().firmware, "V04.12a");
  // The file with the default name was never even shown as the version, so the given paths replace
  // it fully.
  EXPECT_EQ(versions.count("V05.49a"), 0u);
}

TEST_F(UpdateTest, GivenFilesStopBeforeAnyUpdateWhenOneIsRefused) {
  struct Case {
    const char* what;
    int bad;  // which file is wrong: 0 another family's, 1 missing, 2 empty name
  };
  const Case cases[] = {{"another family's file", 0}, {"a missing file", 1}, {"an empty name", 2}};
  // Each case takes two fresh IDs, PR000221 to PR000226 over the three cases, so no server carries
  // state from the case before.
  int n = 221;
  for (const Case& c : cases) {
    const std::string id1 = "PR000" + std::to_string(n++), id2 = "PR000" + std::to_string(n++);
    auto& first = add(id1, "dunmar");
    add(id2, "dunmar");
    discover();
    const std::string good = write("good.fw", simple_file(kDunmarMagic, 3000, "V05.52a"));
    // The bad file is always the second one. The first server's file is good, so its unchanged
    // firmware shows that all files are checked before anything is flashed.
    const std::string bad = c.bad == 0   ? write("m.upd", simple_file(kMiravoMagic, 3000, "V04.13a"))
                            : c.bad == 1 ? (dir / "none.fw").string()
                                         : std::string();
    DeviceRef r1 = make_ref(id1), r2 = make_ref(id2);
    DeviceRefList list{{&r1, &r2}};
    const char* files[] = {good.c_str(), bad.c_str()};
    // Drops the messages of the case before; otherwise the second case would find two IDs.
    ui::messages().clear();
    EXPECT_EQ(QbUpdateFiles(&list, files), 0) << c.what;
    EXPECT_EQ(shown_ids(), std::vector<int>{61539}) << c.what;
    EXPECT_EQ(opened(palvor::kNetUpdateDialog), 0) << c.what;
    EXPECT_NE(first.config().firmware, "V05.52a") << c.what;
  }
  DeviceRef r = make_ref("PR000221");
  DeviceRefList one{{&r}};
  // A null file array is refused with 0 as well.
  EXPECT_EQ(QbUpdateFiles(&one, nullptr), 0);
}

TEST(UpdateProgress, PercentOfLargeFilesAndEmptyTotals) {
  ui::ScopedUiTest t;
  // The dialog has no servers and its file is never opened, because the progress reports are
  // passed to it directly.
  palvor::CUiNetUpdateDlg dlg({}, "/nonexistent", false);
  ASSERT_TRUE(dlg.Create(nullptr));
  struct Case {
    uint32_t total, done;
    const char* percent;
  };
  // 51200 of 102400 is 50. The second row is just below 100 and is cut to 99. A total of 0 must
  // give 0 without a division, and 500 of 100 is held at 100.
  const Case cases[] = {{102400, 51200, "50"},
                        {0xFFFFFFF0u, 0xFFFFFF00u, "99"},  // would overflow in 32 bits
                        {0, 0, "0"},
                        {100, 500, "100"}};
  for (const Case& c : cases) {
    DMUpdateProgress p{24, DM_UPDATE_STAGE_TRANSFERRING, c.total, c.done, 0, 0};
    // A return of 0 lets the update continue; no cancel was asked for here.
    EXPECT_EQ(dlg.OnProgress(p), 0u);
    EXPECT_EQ(dlg.GetDlgItemText(1030), c.percent) << c.total << " " << c.done;
    EXPECT_EQ(dlg.GetDlgItemText(1027), "Downloading file ...");
  }
  // Another stage changes the operation text, even with both totals at 0.
  DMUpdateProgress p{24, 4, 0, 0, 0, 0};
  dlg.OnProgress(p);
  EXPECT_EQ(dlg.GetDlgItemText(1027), "Programming flash ...");
  dlg.DestroyWindow();
}

// --- Invalid Network Address -------------------------------------------------------------------

TEST_F(UpdateTest, InvalidAddressTakesExactlyTwelveHexDigits) {
  auto& m = add("PRFFFFFF", "dunmar");
  discover();
  DeviceRef r = make_ref("PRFFFFFF");
  char out[16];
  // Filled with a visible character, so the comparison at the end holds only if the dialog also
  // wrote the terminating zero.
  std::memset(out, 'x', sizeof out);
  std::vector<std::string> labels;
  // Closes the error display that follows each refused address, which would otherwise keep the
  // handler waiting.
  ui::driver().Always(130, [](ui::ModalWindow& w) { w.EndDialog(ui::IDOK); });
  ui::driver().Expect(palvor::kInvalidAddrDialog, [&](ui::ModalWindow& w) {
    auto& d = w.as<ui::Dialog>();
    labels = {d.GetDlgItemText(1189), d.GetDlgItemText(1244)};
    // Eleven digits, then twelve characters with a G, then twelve with a space: the length and
    // each character are checked, and spaces are not skipped.
    for (const char* bad : {"0080920A0B0", "0080920A0B0G", "0080 920A0B0"}) {
      d.item<QLineEdit>(1186)->setText(bad);
      d.ClickDlgItem(ui::IDOK);
      EXPECT_TRUE(d.is_running()) << bad;
    }
    // Lower-case digits are accepted and come back in upper case.
    d.item<QLineEdit>(1186)->setText("0080920a0b0c");
    shoot(d, "palvor-invalid-address");
    d.ClickDlgItem(ui::IDOK);
  });
  // For this operation the third argument is a plain text buffer. It takes twelve digits and a
  // zero, 13 of the 16 bytes here.
  Palvor(&r, PALVOR_INVALID_ADDRESS, reinterpret_cast<DeviceInfoRecord*>(out), nullptr);
  EXPECT_EQ(labels, (std::vector<std::string>{"Brelloc Alias: PRFFFFFF", "Brelloc Name: PRFFFFFF"}));
  // Three refusals, each shown as the bad-argument result.
  auto log = shown();
  ASSERT_EQ(log.size(), 3u);
  for (const auto& msg : log) EXPECT_EQ(msg.text, "Unknown application error: [0x6]");
  EXPECT_STREQ(out, "0080920A0B0C");
  EXPECT_EQ(m.resets(), 1u);
  // The server is now known by an ID made from the last six digits of the new address:
  // 0080920A0B0C gives PR0A0B0C.
  EXPECT_NE(DMIsBrellocAlive("PR0A0B0C"), DM_ERR_UNKNOWN_BRELLOC);
}

TEST_F(UpdateTest, FirstGenerationModelsCannotCancel) {
  add("PR000215", "dunmar");
  discover();
  ui::file_dialogs().Script(write("BRELLOC.FW", simple_file(kDunmarMagic, 20000, "V05.47a")));
  // The manager's reference names the model; the first-generation models
  // cannot stop an update once it runs.
  DeviceRef r = make_ref("PR000215", "", DM_MODEL_COLVY);
  DeviceRefList list{{&r}};
  bool cancel_enabled_while_updating = false;
  // Shows that some passes did fall within the update; without it the check on the button could
  // succeed without ever having looked.
  int passes_updating = 0;
  expect_update({}, [&](palvor::CUiNetUpdateDlg& d) {
    if (!d.updating()) return;
    ++passes_updating;
    // One pass that finds Cancel enabled is enough to fail the test.
    cancel_enabled_while_updating |= d.GetDlgItem(1026)->isEnabled();
  });
  EXPECT_EQ(QbUpdate(&list), 1);
  EXPECT_GT(passes_updating, 0);
  EXPECT_FALSE(cancel_enabled_while_updating);
}

TEST_F(UpdateTest, Win32sUpdatesOnTheUserInterfaceThread) {
  add("PR000216", "dunmar");
  discover();
  ui::file_dialogs().Script(write("BRELLOC.FW", simple_file(kDunmarMagic, 3000, "V05.48a")));
  DeviceRef r = make_ref("PR000216");
  DeviceRefList list{{&r}};
  // Must be set before the update starts, since the version decides whether a worker thread is
  // used.
  platform::set_winver(platform::WinVer::Win32s);
  bool worker_seen = false;
  // On this system the update runs inside the event handling itself, so a pass never finds it in
  // progress.
  expect_update({}, [&](palvor::CUiNetUpdateDlg& d) { worker_seen |= d.updating(); });
  EXPECT_EQ(QbUpdate(&list), 1);
  // The version is a setting of the whole process, so it is put back before the checks and later
  // tests do not inherit it.
  platform::set_winver(std::nullopt);
  EXPECT_FALSE(worker_seen);
  EXPECT_EQ(lines, std::vector<std::string>{"PR000216: Update successful"});
}

}  // namespace
