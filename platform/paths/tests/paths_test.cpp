/*
 * Runs the path functions against real files in a scratch folder that each test gets for itself
 * and loses afterwards. The root override, the environment and the current folder belong to the
 * whole process, so the fixture, ScopedEnv or the test itself puts back what was changed. Most
 * tests walk a table of inputs and expected paths, and the lookups by name rely on a file system
 * that tells case apart.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/winver.h"

namespace {

namespace fs = std::filesystem;
namespace paths = platform::paths;
using platform::WinVer;

// Sets or clears an environment variable for one test and puts it back after.
class ScopedEnv {
 public:
  // The old value is copied, because the pointer from getenv may not survive the setenv below. The
  // name is kept as a bare pointer and must outlive the object; the tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // An unset variable and an empty one are different states, so one that was unset is removed
  // again rather than set to "".
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Paths : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("BRELLOC_ROOT");
    // BRELLOC_ROOT, when set, also decides where the scratch folders go; otherwise they go to the
    // system's temporary folder.
    fs::path parent = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(parent);
    std::string dir = (parent / "paths-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer, so dir_ can only be taken from it
    // afterwards.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    // The override is process-wide and would otherwise carry over into the next test.
    paths::set_root({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Makes a one-byte file together with its parent folders, so a test can name a deep path in one
  // call.
  void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  fs::path dir_;
};

TEST_F(Paths, RootComesFromTheEnvironmentUnlessSet) {
  {
    // The inner block ends this setting before the HOME cases below begin.
    ScopedEnv env("BRELLOC_ROOT", "/srv/brelloc");
    EXPECT_EQ(paths::root(), fs::path("/srv/brelloc"));
    paths::set_root(dir_);
    EXPECT_EQ(paths::root(), dir_);
    // Clearing the override uncovers the environment again, which was never changed by it.
    paths::set_root({});
    EXPECT_EQ(paths::root(), fs::path("/srv/brelloc"));
  }
  ScopedEnv no_root("BRELLOC_ROOT", nullptr);
  ScopedEnv home("HOME", "/home/tester");
  EXPECT_EQ(paths::root(), fs::path("/home/tester/.local/share/brelloc"));
  // HOME is still set from above, so an empty BRELLOC_ROOT has to give the same folder as an unset
  // one. The objects end in reverse order, which brings back the value from before the test.
  ScopedEnv empty_root("BRELLOC_ROOT", "");
  EXPECT_EQ(paths::root(), fs::path("/home/tester/.local/share/brelloc"));
}

TEST_F(Paths, WindowsFoldersLieUnderTheRoot) {
  // The folder /r need not exist, as these functions join names without touching the disk.
  paths::set_root("/r");
  struct Case {
    fs::path (*folder)();
    const char* expected;
  } cases[] = {
      {paths::registry_dir, "/r/registry"},
      {paths::windows_dir, "/r/windows"},
      {paths::inf_dir, "/r/windows/inf"},
      {paths::spool_dir, "/r/windows/system32/spool"},
      {paths::driver_dir, "/r/windows/system32/spool/drivers"},
      {paths::program_dir, "/r/program"},
      {paths::temp_dir, "/r/temp"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.folder(), fs::path(c.expected));
}

TEST_F(Paths, SystemFolderFollowsTheWindowsVersion) {
  paths::set_root("/r");
  struct Case {
    WinVer v;
    const char* expected;
  } cases[] = {
      {WinVer::Win32s, "/r/windows/system"},  {WinVer::Win95, "/r/windows/system"},
      {WinVer::Win98, "/r/windows/system"},   {WinVer::WinME, "/r/windows/system"},
      {WinVer::NT351, "/r/windows/system32"}, {WinVer::NT40, "/r/windows/system32"},
      {WinVer::Win2000, "/r/windows/system32"},
  };
  for (const auto& c : cases) {
    // The row's version must be in force before system_dir() runs, since it asks is_nt() on each
    // call.
    platform::ScopedWinVer v(c.v);
    EXPECT_EQ(paths::system_dir(), fs::path(c.expected)) << platform::winver_name(c.v);
  }
}

TEST_F(Paths, EnsureDirCreatesParentsAndFailsOnAFile) {
  EXPECT_TRUE(paths::ensure_dir(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(paths::ensure_dir(dir_ / "a"));  // already there
  touch(dir_ / "file");
  EXPECT_FALSE(paths::ensure_dir(dir_ / "file"));
  // A plain file among the parents fails as well as one at the end of the path.
  EXPECT_FALSE(paths::ensure_dir(dir_ / "file" / "sub"));
}

TEST_F(Paths, ReplaceFileSwapsWholeFilesAndLeavesNoTemporary) {
  const fs::path file = dir_ / "LMHOSTS";
  const fs::path elsewhere = dir_ / "elsewhere";
  touch(elsewhere);
  fs::create_symlink(elsewhere, file);
  // rename acts on the link itself, so the text lands in a new file named LMHOSTS and "elsewhere"
  // keeps its single "x".
  ASSERT_TRUE(paths::replace_file(file, "new text", 0640));
  EXPECT_FALSE(fs::is_symlink(file));  // the link is replaced, its target kept
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new text");
  // The exact mode can be compared under any umask, because it is set with fchmod.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ifstream kept(elsewhere, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "x");

  // A folder in the file's place cannot be replaced: false, and nothing left behind.
  fs::create_directories(dir_ / "busy" / "inner");
  // This one fails late: the temporary is written and synced, and only the rename is refused, so
  // it covers the clean-up and the errno kept across it.
  EXPECT_FALSE(paths::replace_file(dir_ / "busy", "text"));
  EXPECT_NE(errno, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "busy" / "inner"));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  // The iterator lists names with a leading dot too, so a leftover temporary would be a fourth
  // entry.
  EXPECT_EQ(entries, 3);  // LMHOSTS, elsewhere, busy
  // Here the very first step fails, as there is no folder to make the temporary in.
  EXPECT_FALSE(paths::replace_file(dir_ / "missing" / "file", "text"));
}

TEST_F(Paths, ReplaceFileCallsBackBeforeTheRenameAndTellsWhatItWrote) {
  const fs::path file = dir_ / "hive.reg";
  std::ofstream(file, std::ios::binary) << "old";
  std::string seen_then;
  struct stat written {};
  paths::ReplaceOptions options;
  options.mode = 0640;
  options.written = &written;
  // Reads through the final name while the new text already lies complete in the temporary beside
  // it.
  options.before_rename = [&] {
    std::ifstream in(file, std::ios::binary);
    seen_then = std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(paths::replace_file(file, "new!", options));
  EXPECT_EQ(seen_then, "old") << "the old file stands until the rename";
  struct stat now {};
  ASSERT_EQ(::stat(file.c_str(), &now), 0);
  // A rename keeps the inode, so the number taken from the open temporary must equal the one found
  // by name afterwards. The size tells the texts apart: "new!" has 4 bytes, "old" has 3.
  EXPECT_EQ(written.st_ino, now.st_ino);
  EXPECT_EQ(written.st_size, 4);
  EXPECT_EQ(now.st_mode & 0777, 0640u);
}

TEST_F(Paths, FindNocasePrefersTheExactName) {
  // Two names that differ only in case, so an exact request must give its own file and "win.ini"
  // has to choose between them.
  touch(dir_ / "WIN.INI");
  touch(dir_ / "Win.ini");
  touch(dir_ / "ntprint.inf");
  struct Case {
    const char* name;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"WIN.INI", "WIN.INI"},          {"Win.ini", "Win.ini"},
      {"win.ini", "WIN.INI"},          // of two case variants, always the same one
      {"NTPRINT.INF", "ntprint.inf"},  {"ntprint.inf", "ntprint.inf"},
      {"absent.ini", nullptr},         {"", nullptr},
      {".", nullptr},                  {"..", nullptr},
      {"sub/WIN.INI", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = paths::find_nocase(dir_, c.name);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.name << " gave " << found.value_or("");
    } else {
      EXPECT_EQ(found, std::optional<fs::path>(dir_ / c.found)) << c.name;
    }
  }
  EXPECT_FALSE(paths::find_nocase(dir_ / "missing", "WIN.INI").has_value());
  // The length of 9 carries the NUL and the x into the view. Without it the name would end at the
  // NUL and match WIN.INI.
  EXPECT_FALSE(paths::find_nocase(dir_, std::string_view("WIN.INI\0x", 9)).has_value());
}

TEST_F(Paths, ResolveNocaseWalksEveryPartAndStaysBelowBase) {
  touch(dir_ / "inf" / "ntprint.inf");
  touch(dir_ / "System32" / "Spool" / "Drivers" / "W32X86" / "readme.txt");
  struct Case {
    const char* relative;
    const char* expected;  // below dir_
  } cases[] = {
      {"Inf\\NTPRINT.INF", "inf/ntprint.inf"},
      {"INF/ntprint.INF", "inf/ntprint.inf"},
      {"system32\\spool/DRIVERS\\w32x86\\README.TXT", "System32/Spool/Drivers/W32X86/readme.txt"},
      {"Inf\\New\\File.inf", "inf/New/File.inf"},  // missing parts kept as given
      {"Missing\\INF", "Missing/INF"},
      {"..\\..\\etc\\passwd", "etc/passwd"},  // ".." dropped: cannot leave base
      {"inf\\..\\..\\ntprint.inf", "inf/ntprint.inf"},
      {"\\inf\\\\.\\ntprint.inf", "inf/ntprint.inf"},
      {"/etc/passwd", "etc/passwd"},
  };
  // In "inf\..\..\ntprint.inf" both ".." parts fall out and leave inf, then ntprint.inf. In
  // "Missing\INF" the first part is not found, so INF is looked up in a folder that does not exist
  // and keeps its spelling, although inf lies in dir_.
  for (const auto& c : cases)
    EXPECT_EQ(paths::resolve_nocase(dir_, c.relative), dir_ / c.expected) << c.relative;
  EXPECT_EQ(paths::resolve_nocase(dir_, ""), dir_);
  // Cut at the NUL, only "inf" is left to look up.
  EXPECT_EQ(paths::resolve_nocase(dir_, std::string_view("inf\0/../x", 9)), dir_ / "inf");
}

TEST_F(Paths, FromWindowsMapsDrivesToTheRootAndRelativeNamesToTheCurrentFolder) {
  paths::set_root(dir_);
  touch(dir_ / "windows" / "win.ini");
  touch(dir_ / "Shared" / "login.dat");
  const fs::path here = dir_ / "here";
  touch(here / "Data" / "a.dat");
  // Saved because relative names need a current folder of the test's own, and it must be left
  // again before TearDown removes it.
  const fs::path before = fs::current_path();
  fs::current_path(here);
  struct Case {
    const char* windows;
    fs::path expected;
  } cases[] = {
      {"C:\\WINDOWS\\WIN.INI", dir_ / "windows/win.ini"},
      {"c:/shared/LOGIN.DAT", dir_ / "Shared/login.dat"},
      {"\\Shared\\login.dat", dir_ / "Shared/login.dat"},  // the system drive
      {"C:Shared\\new.dat", dir_ / "Shared/new.dat"},
      {"D:\\Apps\\x.ini", dir_ / "drives/d/Apps/x.ini"},
      {"data\\A.DAT", here / "Data/a.dat"},
      {"C:\\..\\..\\etc\\passwd", dir_ / "etc/passwd"},  // never above the drive
      {"C:\\", dir_},
  };
  // "C:Shared\new.dat" starts at the root, finds Shared and keeps new.dat as given. No drives
  // folder exists, so the D: row is built purely from the names.
  for (const auto& c : cases) EXPECT_EQ(paths::from_windows(c.windows), std::optional<fs::path>(c.expected)) << c.windows;
  fs::current_path(before);
  // Two leading separators of either kind mark a UNC path.
  for (const char* none : {"", "\\\\server\\share\\file", "//server/share"})
    EXPECT_FALSE(paths::from_windows(none).has_value()) << none;
}

}  // namespace
