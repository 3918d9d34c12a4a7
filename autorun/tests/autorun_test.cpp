/*
 * Runs the menu against a small made-up CD in the temporary folder and checks what it starts,
 * reports and draws. Tests of the dialog go through with_menu, which registers a handler, opens
 * the modal menu and closes it once the handler has worked it. A Recorder captures program starts
 * where no real process is wanted, and the logs of messages and help show the rest. The parsing,
 * picture and caption functions are tested directly, without a dialog. The last group uses a
 * socket inside the test's own folder to check that one menu runs at a time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <cstring>
#include <fstream>

#include "single_instance.h"

#include "autorun.h"
#include "platform/process.h"
#include "platform/winver.h"

namespace fs = std::filesystem;
namespace process = platform::process;
using namespace tolvane;

namespace {

// Makes a shell script that succeeds at once, with its parent folders. The execute bits matter:
// with mode 0644 the menu reports the program as invalid.
void make_program(const fs::path& p) {
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before its mode changes.
  std::ofstream(p) << "#!/bin/sh\nexit 0\n";
  ::chmod(p.c_str(), 0755);
}

// Gives each test its own CD folder, named by process id and test name, so that tests running side
// by side do not share files.
class Autorun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no widget is made without an
    // application.
    ASSERT_TRUE(ui::ensure_application());
    cd_ = fs::temp_directory_path() /
          ("tolvane_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; a path that does not
    // exist is no error.
    fs::remove_all(cd_);
    // The CD's folders in another case than the string table's, as a CD
    // mounted on Linux shows them.
    make_program(cd_ / "windows" / "setup.exe");
    make_program(cd_ / "NDPS" / "VextralNdps.exe");
    make_program(cd_ / "Tavu" / "Windows" / "Setup.exe");
    std::ofstream(cd_ / "README.HLP") << "help";
  }
  void TearDown() override { fs::remove_all(cd_); }

  // Runs the menu; fn works it while it is open.
  void with_menu(ui::ScopedUiTest& t, const std::function<void(CAutorunMenuDlg&)>& fn,
                 std::optional<DisplayInfo> display = DisplayInfo{}, PictureSource pictures = {}) {
    // The handler has to be registered before DoModal, which does not return until the menu
    // closes. A failing ASSERT inside fn leaves only fn, so EndDialog still runs and the test
    // cannot hang on an open menu.
    t.driver().Expect(kMenuDialog, [&](ui::ModalWindow& w) {
      fn(w.as<CAutorunMenuDlg>());
      w.EndDialog(ui::IDCANCEL);
    });
    // Display and pictures are set before DoModal so that they are in place when the menu opens.
    // Passing nullopt or an empty source leaves the dialog's own choice.
    CAutorunMenuDlg dialog(cd_);
    if (display) dialog.SetDisplay(*display);
    if (pictures) dialog.SetPictures(std::move(pictures));
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    // Nothing pending means the expected menu did open and its handler was used up.
    EXPECT_EQ(t.driver().pending(), 0u);
  }

  fs::path cd_;
};

}  // namespace

TEST(AutorunCommand, SplitsProgramAndArguments) {
  CommandLine c = split_command(".\\WINDOWS\\SETUP.EXE WIZARD");
  EXPECT_EQ(c.program, ".\\WINDOWS\\SETUP.EXE");
  EXPECT_EQ(c.args, std::vector<std::string>{"WIZARD"});
  c = split_command(".\\NDPS\\VEXTRALNDPS.EXE");
  EXPECT_TRUE(c.args.empty());
}

// The string table writes these paths in capitals with backslashes, while the folders differ in
// case. The expected programs are the real names on disk, so this also checks the lookup without
// regard to case.
TEST_F(Autorun, EachButtonStartsItsProgramFromTheCdsRoot) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  struct Case {
    int button;
    fs::path program;
    std::vector<std::string> args;
  } cases[] = {
      {kButtonManager, cd_ / "windows" / "setup.exe", {}},
      {kButtonAddPrinter, cd_ / "windows" / "setup.exe", {"WIZARD"}},
      {kButtonNdps, cd_ / "NDPS" / "VextralNdps.exe", {}},
      {kButtonWeb, cd_ / "Tavu" / "Windows" / "Setup.exe", {}},
  };
  with_menu(t, [&](CAutorunMenuDlg& d) {
    for (const Case& c : cases) {
      // Emptied for each button, so the count of 1 below belongs to this click alone.
      rec.clear();
      ASSERT_TRUE(d.ClickDlgItem(c.button)) << c.button;
      ASSERT_EQ(rec.requests().size(), 1u) << c.button;
      EXPECT_EQ(rec.requests()[0].program, c.program);
      EXPECT_EQ(rec.requests()[0].args, c.args);
      EXPECT_EQ(rec.requests()[0].working_dir, cd_);
    }
    rec.clear();
    ASSERT_TRUE(d.ClickDlgItem(kButtonInfo));
    EXPECT_TRUE(rec.requests().empty()) << "the help file is opened, not run";
    ASSERT_EQ(ui::help().log().size(), 1u);
    EXPECT_EQ(ui::help().log()[0].file, (cd_ / "README.HLP").string());
    EXPECT_EQ(ui::help().log()[0].command, ui::HELP_CONTENTS);
  });
  EXPECT_TRUE(ui::messages().log().empty());
}

// No Recorder here: the request goes through to a real process.
TEST_F(Autorun, ProgramsActuallyStartWithTheRealBackEnd) {
  ui::ScopedUiTest t;
  const fs::path marker = cd_ / "started";
  // Rewriting the script keeps the mode from make_program, so it stays executable. It writes its
  // arguments to the marker file, which shows both that it ran and what it was given.
  std::ofstream(cd_ / "windows" / "setup.exe") << "#!/bin/sh\necho \"$@\" > \"" << marker.string() << "\"\n";
  // String 40166 is the setup program followed by WIZARD, so the marker should hold just that
  // word.
  with_menu(t, [&](CAutorunMenuDlg& d) { EXPECT_TRUE(d.RunProgram(40166)); });
  // The program runs on its own after RunProgram returns, so the test polls: 500 rounds of 10 ms,
  // about 5 seconds at most.
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) ::usleep(10000);
  std::ifstream in(marker);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "WIZARD");
}

// Covers three different failures: the file is missing from a folder that exists, the whole folder
// is missing, and the file is there but not executable. Each has its own message.
TEST_F(Autorun, MissingOrBrokenProgramsAreReported) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  fs::remove(cd_ / "NDPS" / "VextralNdps.exe");
  fs::remove_all(cd_ / "Tavu");
  ::chmod((cd_ / "windows" / "setup.exe").c_str(), 0644);
  // A program of the same name in the current folder or on PATH is never taken.
  const fs::path cwd = fs::current_path();
  // This folder holds a setup.exe, the same name the web button looks for under Tavu. A search by
  // bare name would find it and hide the missing folder.
  fs::current_path(cd_ / "windows");
  with_menu(t, [&](CAutorunMenuDlg& d) {
    ASSERT_TRUE(d.ClickDlgItem(kButtonNdps));
    ASSERT_TRUE(d.ClickDlgItem(kButtonWeb));
    ASSERT_TRUE(d.ClickDlgItem(kButtonManager));
  });
  // Restored before TearDown deletes the folder, since the current folder belongs to the whole
  // process.
  fs::current_path(cwd);
  EXPECT_EQ(rec.requests().size(), 1u) << "only the file that is there reaches the process layer";
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 3u);
  // Messages quote the path as the string table writes it, not the resolved one on disk.
  EXPECT_EQ(log[0].text, "Can't find \".\\NDPS\\VEXTRALNDPS.EXE\".");
  EXPECT_EQ(log[1].text, "Can't find the location of \".\\TAVU\\WINDOWS\\SETUP.EXE\".");
  EXPECT_EQ(log[2].text, "The program \".\\WINDOWS\\SETUP.EXE\" is in an invalid format.");
}

TEST_F(Autorun, MenuShowsItsButtonsWithTooltipsAndFocus) {
  ui::ScopedUiTest t;
  process::Recorder rec;
  with_menu(t, [&](CAutorunMenuDlg& d) {
    QWidget* w = d.widget();
    EXPECT_EQ(w->property(kInstanceProperty).toUInt(), kInstanceMarker);
    EXPECT_EQ(d.GetDlgItemText(kVersionText), "Version V05.50a");
    EXPECT_EQ(d.GetDlgItem(kButtonNdps)->toolTip().toStdString(),
              "Install NDPS on a Novell client; for use with servers using Netware 4.11 or newer.");
    // The manager button is the first button in the dialog template and has the focus when the
    // menu opens.
    EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(kButtonManager));
    // The column from top to bottom.
    const int order[] = {kButtonManager, kButtonAddPrinter, kButtonNdps, kButtonWeb, kButtonInfo};
    // Compares neighbours, so the whole column is proved to be in order without fixing any
    // position.
    for (size_t i = 1; i < std::size(order); ++i)
      EXPECT_LT(d.GetDlgItem(order[i - 1])->geometry().top(), d.GetDlgItem(order[i])->geometry().top());
    // Enter on the focused button starts its program.
    d.GotoDlgCtrl(kButtonAddPrinter);
    // The key goes to the button itself, without a mouse click, so this checks the keyboard path
    // to the same program.
    ui::press_key(d.GetDlgItem(kButtonAddPrinter), Qt::Key_Return);
    ASSERT_EQ(rec.requests().size(), 1u);
    EXPECT_EQ(rec.requests()[0].args, std::vector<std::string>{"WIZARD"});
    const auto faults = ui::check_layout(w);
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    EXPECT_TRUE(d.SaveScreenshot("tolvane-menu"));
  });
}

TEST_F(Autorun, WindowsNt351IsRefused) {
  ui::ScopedUiTest t;
  // The override outlasts this test unless it is reset, so it is cleared right after the call and
  // before the checks.
  platform::set_winver(platform::WinVer::NT351);
  // Refusing is a normal end with result 0; the user learns of it only from the message checked
  // below.
  EXPECT_EQ(run_autorun(cd_), 0);
  platform::set_winver(std::nullopt);
  EXPECT_TRUE(t.driver().opened().empty()) << "no menu";
  const auto log = ui::messages().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].string_id, 40171);
}

// --- the look -----------------------------------------------------------------

TEST(AutorunLook, FontsFromTheStringTable) {
  struct Case {
    std::string text;
    bool large;
    FontSpec want;
  } cases[] = {
      {"Arial,9,bold", false, {"Arial", 9, true}},
      {"Arial,9,BOLD", false, {"Arial", 9, true}},
      {"Arial, 9 , Bold ", false, {"Arial", 9, true}},
      {"Arial,9", false, {"Arial", 9, false}},
      {"Arial,9,heavy", false, {"Arial", 9, false}},
      {"", false, {"Courier", 10, false}},
      {"Arial,9,bold", true, {"Arial", 7.5, true}},
      {"", true, {"Courier", 8.5, false}},
  };
  // The third item counts as bold whatever its case or surrounding spaces, and any other word
  // leaves the font plain. Large fonts take 1.5 points off the default too: 9 becomes 7.5 and 10
  // becomes 8.5.
  for (const Case& c : cases) {
    const FontSpec f = parse_font(c.text, c.large);
    EXPECT_EQ(f.face, c.want.face) << c.text;
    EXPECT_DOUBLE_EQ(f.points, c.want.points) << c.text;
    EXPECT_EQ(f.bold, c.want.bold) << c.text;
  }
  // Points to pixels by the screen's logical inch.
  EXPECT_EQ(make_font({"Arial", 9, true}, 96).pixelSize(), 12);
  // 72 points make an inch, so 9 points are 9 * 96 / 72 = 12 pixels at 96 dpi and 9 * 120 / 72 =
  // 15 at 120.
  EXPECT_EQ(make_font({"Arial", 9, true}, 120).pixelSize(), 15);
  EXPECT_EQ(make_font({"Arial", 0, false}, 96).pixelSize(), 1) << "a size of 0 still makes a font";
  EXPECT_TRUE(make_font({"Arial", 9, true}, 96).bold());
}

TEST(AutorunLook, NumbersAndDepth) {
  EXPECT_EQ(parse_numbers("154,390,144,25", 4), (std::vector<int>{154, 390, 144, 25}));
  EXPECT_EQ(parse_numbers("154", 2), (std::vector<int>{154, 0}));
  // A bad item becomes 0 without shifting or stopping the ones after it. The result has the
  // requested length even for an empty text.
  EXPECT_EQ(parse_numbers("x,7", 2), (std::vector<int>{0, 7}));
  EXPECT_EQ(parse_numbers("", 2), (std::vector<int>{0, 0}));
  // Only the 8-bit depth is lowered on NT 3.51; 24 bits pass through unchanged.
  EXPECT_EQ(effective_depth(8, platform::WinVer::NT351), 4);
  EXPECT_EQ(effective_depth(8, platform::WinVer::NT40), 8);
  EXPECT_EQ(effective_depth(24, platform::WinVer::NT351), 24);
}

TEST(AutorunLook, BackgroundByDepthWithFallbackAndPalette) {
  ASSERT_TRUE(ui::ensure_application());
  const PictureSource all = drawn_pictures(QSize(144, 25));
  // Wraps the full source so that just one picture can be found. keep is copied because the
  // parameter ends with this call; all is held by reference and must outlive the returned source.
  auto only = [&](int keep) -> PictureSource {
    return [&, keep](int id) { return id == keep ? all(id) : std::nullopt; };
  };
  const PictureSource none = [](int) -> std::optional<Picture> { return std::nullopt; };
  struct Case {
    int depth;
    PictureSource source;
    int want_bits;  // 0: none
  } cases[] = {
      {24, all, 8}, {8, all, 8}, {4, all, 4}, {24, only(kBackgroundShallow), 4},
      {4, only(kBackgroundDeep), 8}, {24, none, 0},
  };
  // Each depth prefers its own background and takes the other when that is missing: depth 24 with
  // only the shallow picture gives 4 bits. With neither there is no picture.
  for (const Case& c : cases) {
    const auto bg = load_background(c.source, c.depth);
    EXPECT_EQ(bg ? bg->bits : 0, c.want_bits) << c.depth;
  }
  const Picture deep = *all(kBackgroundDeep), shallow = *all(kBackgroundShallow);
  // At most 16 colours, as a 4-bit picture can index no more.
  EXPECT_LE(shallow.image.colorCount(), 16);
  const auto palette = palette_for(deep, 8);
  ASSERT_FALSE(palette.empty());
  EXPECT_EQ(palette.size(), size_t(deep.image.colorCount()));
  EXPECT_TRUE(palette_for(deep, 24).empty());
  EXPECT_TRUE(palette_for(shallow, 8).empty()) << "a 4-bit picture needs no palette";
}

TEST(AutorunLook, ButtonStateChoice) {
  const std::array<bool, kStates> all{true, true, true, true, true, true};
  // A button with only the normal and mouse-over pictures, to test what is shown when the wanted
  // state has none.
  const std::array<bool, kStates> plain{true, true, false, false, false, false};
  struct Case {
    bool over, pressed, focused, disabled;
    const std::array<bool, kStates>& have;
    ButtonState want;
  } cases[] = {
      {false, false, false, false, all, kNormal},
      {true, false, false, false, all, kMouseOver},
      {true, true, true, false, all, kPressed},
      {false, false, true, false, all, kFocused},
      {true, false, true, false, all, kFocusedMouseOver},
      {false, false, false, true, all, kDisabled},
      {true, true, false, false, plain, kMouseOver},
      {false, false, true, false, plain, kNormal},
      {false, false, false, true, plain, kNormal},
  };
  // Pressed wins over focus and mouse when its picture exists. Without it, a pressed button under
  // the mouse falls back to mouse-over, and focused or disabled ones fall back to normal.
  for (const Case& c : cases)
    EXPECT_EQ(pick_state(c.over, c.pressed, c.focused, c.disabled, c.have), c.want)
        << c.over << c.pressed << c.focused << c.disabled;
}

TEST(AutorunLook, TheAmpersandUnderlinesTheNextCharacter) {
  ASSERT_TRUE(ui::ensure_application());
  const QFont font = make_font({"DejaVu Sans", 9, true}, 96);
  auto draw = [&](const QString& caption) {
    QImage img(120, 24, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setFont(font);
    draw_caption(p, caption, QPoint(4, 16), Qt::white);
    return img;
  };
  // The reference image: the same text, font and base line drawn by Qt directly, so any difference
  // comes from draw_caption.
  auto plain = [&](const QString& text) {
    QImage img(120, 24, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPoint(4, 16), text);
    return img;
  };
  const QImage marked = draw("M&ore"), bare = plain("More");
  const QFontMetrics fm(font);
  // The line should cover the "o" only: it starts after the advance of "M" from x = 4 and ends
  // before right, which is exclusive.
  const int left = 4 + fm.horizontalAdvance("M"), right = left + fm.horizontalAdvance("o");
  int differing = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x) {
      if (marked.pixel(x, y) == bare.pixel(x, y)) continue;
      ++differing;
      // The base line is at 16, so the underline lies one pixel below it.
      EXPECT_EQ(y, 17) << "only the line under the character differs";
      EXPECT_GE(x, left);
      EXPECT_LT(x, right);
    }
  // Together with the bounds above, this count proves that the line has no gaps.
  EXPECT_EQ(differing, right - left) << "the line is as wide as the character";
  EXPECT_EQ(draw("More"), bare) << "no ampersand, no line";
}

// --- the menu as it is shown ------------------------------------------------------

TEST_F(Autorun, ButtonsSitOnThePictureWhereTheStringTablePutsThem) {
  ui::ScopedUiTest t;
  with_menu(t, [&](CAutorunMenuDlg& d) {
    ASSERT_NE(d.background(), nullptr);
    // The menu takes the size of its picture, so positions in the picture and in the dialog are
    // the same.
    EXPECT_EQ(d.widget()->size(), d.background()->image.size());
    EXPECT_FALSE(d.GetDlgItem(kVersionText)->isVisible()) << "painted on the picture";
    EXPECT_EQ(d.version_position(), QPoint(154, 105));
    EXPECT_EQ(d.button_font().pixelSize(), 12);
    EXPECT_TRUE(d.button_font().bold());
    // Bottom up from the first rectangle, 39 pixels apart.
    const std::pair<int, int> column[] = {{kButtonInfo, 390},       {kButtonWeb, 351}, {kButtonNdps, 312},
                                          {kButtonAddPrinter, 273}, {kButtonManager, 234}};
    // Each y is 39 less than the one before, from 390 for the information button to 390 - 4 * 39 =
    // 234 for the manager button.
    for (auto [id, y] : column) {
      QWidget* b = d.GetDlgItem(id);
      EXPECT_EQ(b->pos(), QPoint(154, y)) << id;
      CMenuBitmapButton* bb = d.bitmap_button(id);
      ASSERT_NE(bb, nullptr) << id;
      EXPECT_EQ(b->size(), bb->normal_size()) << "sized to its normal picture";
      EXPECT_EQ(b->toolTipDuration(), 10000);
      EXPECT_TRUE(d.widget()->rect().contains(b->geometry())) << id;
    }
    EXPECT_TRUE(d.palette().empty()) << "no palette on a deep display";
    const auto faults = ui::check_layout(d.widget());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    EXPECT_TRUE(d.SaveScreenshot("tolvane-menu-pictures"));
  });
}

TEST_F(Autorun, ButtonsShowTheirStatesOverTheBackground) {
  ui::ScopedUiTest t;
  with_menu(t, [&](CAutorunMenuDlg& d) {
    // Set explicitly because the mouse-over picture depends on the menu being active, which a test
    // window may not be.
    d.set_active(true);
    CMenuBitmapButton* web = d.bitmap_button(kButtonWeb);
    ASSERT_NE(web, nullptr);
    QWidget* w = d.GetDlgItem(kButtonWeb);
    EXPECT_EQ(web->state(), kNormal);
    // The mouse entering the button makes it the current one.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the state can be checked on the next line without a real
    // pointer or an event loop.
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(d.mouse_over(), kButtonWeb);
    EXPECT_EQ(web->state(), kMouseOver);
    d.set_active(false);
    EXPECT_EQ(web->state(), kNormal) << "an inactive menu shows no mouse-over picture";
    d.set_active(true);
    EXPECT_EQ(web->state(), kMouseOver);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(d.mouse_over(), 0);
    // The mouse has already left, so focus alone decides; with the mouse still over it the state
    // would be the combined one.
    d.GotoDlgCtrl(kButtonWeb);
    EXPECT_EQ(web->state(), kFocused);
    // setDown changes the look without emitting clicked, so no program starts; this test has no
    // Recorder to catch one.
    static_cast<QPushButton*>(w)->setDown(true);
    EXPECT_EQ(web->state(), kPressed);
    static_cast<QPushButton*>(w)->setDown(false);
    // Moves the focus away first, so the disabled state is checked on a button that is not the
    // current one.
    d.GotoDlgCtrl(kButtonManager);
    d.EnableDlgItem(kButtonWeb, false);
    EXPECT_EQ(web->state(), kDisabled);
    d.EnableDlgItem(kButtonWeb, true);
    // The picture's corner colour lets the dialog's picture through.
    const QImage shown = web->render();
    const QPoint corner = w->pos();
    // The button's position in the dialog is also its position in the background, so its
    // transparent corner must show exactly that pixel. The point in the top middle belongs to the
    // button and must differ.
    EXPECT_EQ(shown.pixel(0, 0), d.background()->image.pixel(corner));
    EXPECT_NE(shown.pixel(shown.width() / 2, 2), d.background()->image.pixel(corner + QPoint(shown.width() / 2, 2)));
  });
}

TEST_F(Autorun, DisplayDepthChoosesPicturesAndPalette) {
  ui::ScopedUiTest t;
  std::vector<int> asked;
  // Wide enough for the longest caption in the button font, as the menu
  // draws its own pictures.
  const PictureSource drawn = drawn_pictures(QSize(240, 25));
  // Notes each id the menu asks for and passes it on, so the test sees which set of button
  // pictures was chosen.
  const PictureSource recording = [&](int id) {
    asked.push_back(id);
    return drawn(id);
  };
  struct Case {
    int bits;
    int want_background_bits;
    bool palette;
    int first_button_picture;
  } cases[] = {{24, 8, false, 139}, {8, 8, true, 139}, {4, 4, false, 133}};
  // Depths 24 and 8 share the deep pictures, but only 8 needs a palette. Depth 4 takes the shallow
  // background and 133 as its normal button picture.
  for (const Case& c : cases) {
    asked.clear();
    DisplayInfo display;
    display.bits_per_pixel = c.bits;
    with_menu(t, [&](CAutorunMenuDlg& d) {
      ASSERT_NE(d.background(), nullptr);
      EXPECT_EQ(d.background()->bits, c.want_background_bits) << c.bits;
      EXPECT_EQ(!d.palette().empty(), c.palette) << c.bits;
      // Searches the whole list, so the order in which the menu loads its pictures may change.
      EXPECT_NE(std::find(asked.begin(), asked.end(), c.first_button_picture), asked.end()) << c.bits;
      if (c.bits == 4) {
        EXPECT_TRUE(d.SaveScreenshot("tolvane-menu-16-colours"));
      }
    }, display, recording);
  }
}

TEST_F(Autorun, HighContrastGivesPlainButtonsInTheColumn) {
  ui::ScopedUiTest t;
  DisplayInfo display;
  display.high_contrast = true;
  with_menu(t, [&](CAutorunMenuDlg& d) {
    // High contrast leaves no bitmap buttons, but the plain ones must keep the font, tooltip and
    // column position of the drawn ones.
    for (int id : {kButtonInfo, kButtonWeb, kButtonNdps, kButtonAddPrinter, kButtonManager}) {
      EXPECT_EQ(d.bitmap_button(id), nullptr) << id;
      auto* b = d.item<QPushButton>(id);
      EXPECT_EQ(b->font().pixelSize(), d.button_font().pixelSize());
      EXPECT_FALSE(b->toolTip().isEmpty());
      EXPECT_EQ(b->x(), 154);
    }
    EXPECT_EQ(d.GetDlgItem(kButtonInfo)->y(), 390);
    EXPECT_EQ(d.GetDlgItem(kButtonManager)->y(), 234);
    const auto faults = ui::check_layout(d.widget());
    EXPECT_TRUE(faults.empty()) << ui::describe(faults);
    EXPECT_TRUE(d.SaveScreenshot("tolvane-menu-high-contrast"));
  }, display);
}

TEST_F(Autorun, LargeFontsAndAMissingBackground) {
  ui::ScopedUiTest t;
  DisplayInfo display;
  // Above the limit of 16 pixels, so the menu treats the display as having large fonts.
  display.text_height = 20;
  const PictureSource drawn = drawn_pictures(QSize(220, 25));
  // Both backgrounds are withheld, since leaving one would let the fallback supply it.
  const PictureSource buttons_only = [&](int id) -> std::optional<Picture> {
    if (id == kBackgroundDeep || id == kBackgroundShallow) return std::nullopt;
    return drawn(id);
  };
  with_menu(t, [&](CAutorunMenuDlg& d) {
    EXPECT_EQ(d.button_font().pixelSize(), 10) << "7.5 points at 96 dpi";
    EXPECT_EQ(d.version_font().pixelSize(), 10);
    EXPECT_EQ(d.background(), nullptr);
    // Without its picture the menu keeps its own layout, every button in it.
    for (int id : {kButtonInfo, kButtonWeb, kButtonNdps, kButtonAddPrinter, kButtonManager})
      EXPECT_TRUE(d.widget()->rect().contains(d.GetDlgItem(id)->geometry())) << id;
    // With no picture to paint on, the version has to appear as an ordinary text control.
    EXPECT_TRUE(d.GetDlgItem(kVersionText)->isVisible());
  }, display, buttons_only);
}

// --- one menu per desktop ------------------------------------------------------

class AutorunInstance : public Autorun {
 protected:
  // An absolute path keeps the socket in the test's own folder, away from a menu running on this
  // desktop, and TearDown removes it.
  QString name() const { return QString::fromStdString((cd_ / "menu.sock").string()); }
};

TEST_F(AutorunInstance, ALaterStartBringsTheRunningMenuForward) {
  SingleInstance first(name());
  int shown = 0;
  ASSERT_TRUE(first.claim([&] { ++shown; }));
  SingleInstance second(name());
  // Both ends live on this thread, so the running menu sees a request only when events are
  // processed. The loop stops as soon as n is reached and otherwise gives up after 200 rounds.
  auto wait_for = [&](int n) {
    for (int i = 0; i < 200 && shown < n; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  // A start that finds the name taken asks the running menu forward.
  EXPECT_FALSE(second.claim([] {})) << "the name is taken";
  wait_for(1);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(second.signal_running());
  wait_for(2);
  EXPECT_EQ(shown, 2);
  // Only this user may reach it.
  struct stat st{};
  ASSERT_EQ(::stat(name().toLocal8Bit().constData(), &st), 0);
  // No permission bits for group or others.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(AutorunInstance, ASocketLeftByAMenuThatEndedIsTakenOver) {
  const std::string path = name().toStdString();
  // Binding creates the socket file, but without listen a connection to it is refused, just as
  // after a menu that died.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // One byte less than the field, which was zeroed, so the path stays terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);  // the file stays, nobody listens
  SingleInstance instance(name());
  EXPECT_FALSE(instance.signal_running());
  EXPECT_TRUE(instance.claim([] {}));
  // The connection is queued by the system and the request fits its buffer, so this succeeds
  // without processing events.
  EXPECT_TRUE(SingleInstance(name()).signal_running());
}

TEST_F(AutorunInstance, ASecondStartOpensNoMenu) {
  ui::ScopedUiTest t;
  SingleInstance running(name());
  int shown = 0;
  ASSERT_TRUE(running.claim([&] { ++shown; }));
  // The second start returns 0 after passing its request to the running instance; the loop below
  // lets that instance receive it.
  EXPECT_EQ(run_autorun(cd_, name()), 0);
  for (int i = 0; i < 200 && shown == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(t.driver().opened().empty());
}
