/*
 * Runs the profile calls against real files and compares what comes back, or what the file then
 * holds, byte for byte. The fixture makes a fresh folder, makes it the system root and creates the
 * Windows folder in it, so a bare name such as "t.ini" lands there. Tests plant exact bytes with
 * put(), call the profile functions, and check the outcome with read() and windows_files().
 * profile_error() speaks of the latest call, so a test has to ask for it before the next one.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
namespace profile = platform::profile;
namespace paths = platform::paths;

// Each test gets its own system root with an empty Windows folder.
class Profile : public testing::Test {
 protected:
  // BRELLOC_ROOT chooses the parent folder when set and not empty; otherwise the system's
  // temporary folder is taken.
  void SetUp() override {
    const char* base = std::getenv("BRELLOC_ROOT");
    fs::path parent = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(parent);
    std::string dir = (parent / "profile-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs a writable string, and dir holds the real
    // name only after this call. A failure ends SetUp before the root is changed.
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    root_ = dir;
    // The root has to be set before windows_dir() is asked for, or the folder would be created
    // under the previous root.
    paths::set_root(root_);
    fs::create_directories(paths::windows_dir());
  }
  void TearDown() override {
    // Resetting the root first keeps later path lookups out of the folder about to be removed.
    paths::set_root({});
    std::error_code ec;
    // Gives the owner full rights on the root folder itself, not on what lies below, so that it
    // can be emptied. Both calls take an error code and so report failures without throwing out of
    // TearDown.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  // Replaces a file of the same name. Binary mode keeps CR, NUL and high bytes as given, and the
  // stream closes at the end of its statement, so the file is complete when the path is returned.
  fs::path put(const std::string& name, const std::string& bytes) {
    const fs::path p = paths::windows_dir() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A file that cannot be opened reads as an empty string, so this alone does not tell a missing
  // file from an empty one.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The order of a directory listing is not defined, so callers compare it with at most one name
  // or look just at the count.
  std::vector<std::string> windows_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(paths::windows_dir())) out.push_back(e.path().filename());
    return out;
  }

  fs::path root_;
};

// Holds the section twice and the key "device" twice, to show that same-named sections are joined
// and the first key wins. The last literal is split after \xDF because a hex escape would
// otherwise swallow the following "e" as another digit.
constexpr const char* kSample =
    "; settings of the test\n"
    "[Windows]\n"
    "Device = HP LaserJet, hppcl, LPT1:\n"
    "Spaced=   padded value   \n"
    "Quoted=\"  kept blanks  \"\n"
    "Single='single'\n"
    "Half=\"open\n"
    "Equals=a=b=c\n"
    "Empty=\n"
    "device=second, ignored\n"
    ";Commented=1\n"
    "\n"
    "[windows]\n"
    "Later=from the second section\n"
    "[\xC4rger]\n"  // Windows-1252 A with diaeresis
    "Gr\xF6\xDF" "e=big\n";

TEST_F(Profile, ReadsByNameWithoutCaseAndTrims) {
  put("test.ini", kSample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"windows", "device", "HP LaserJet, hppcl, LPT1:"},  // case of both names; first of two wins
      {"WINDOWS", "DEVICE", "HP LaserJet, hppcl, LPT1:"},
      {" Windows ", " Device ", "HP LaserJet, hppcl, LPT1:"},
      {"Windows", "Spaced", "padded value"},
      {"Windows", "Quoted", "  kept blanks  "},  // one pair of quotes removed, blanks inside kept
      {"Windows", "Single", "single"},
      {"Windows", "Half", "\"open"},  // unmatched quote stays
      {"Windows", "Equals", "a=b=c"},
      {"Windows", "Empty", ""},  // present but empty: not the default
      {"Windows", "Later", "from the second section"},
      {"Windows", ";Commented", "<def>"},
      {"Windows", "Missing", "<def>"},
      {"Nowhere", "Device", "<def>"},
      {"\xE4RGER", "GR\xD6\xDF" "E", "big"},  // Windows-1252 case mapping
  };
  // "<def>" occurs nowhere in the sample, so a key that is present but empty gives "" and is told
  // apart from one that is absent. Asking for ";Commented" would give "1" if comment lines were
  // taken for keys.
  for (const auto& c : cases)
    EXPECT_EQ(profile::get_string("test.ini", c.section, c.key, "<def>"), c.expected)
        << c.section << "/" << c.key;
  EXPECT_EQ(profile::profile_error(), "");
}

TEST_F(Profile, MissingFileReadsAsEmpty) {
  // A file that does not exist gives defaults and empty lists without a reported problem, unlike a
  // path that exists but cannot be read.
  EXPECT_EQ(profile::get_string("absent.ini", "a", "b", "def"), "def");
  EXPECT_EQ(profile::get_int("absent.ini", "a", "b", 7), 7);
  EXPECT_TRUE(profile::sections("absent.ini").empty());
  EXPECT_EQ(profile::profile_error(), "");
}

TEST_F(Profile, KeysBeforeAnySectionAreNotRead) {
  put("t.ini", "Loose=1\n[S]\nKey=2\n");
  // An empty section name must not match the lines before the first header.
  EXPECT_EQ(profile::get_string("t.ini", "", "Loose", "none"), "none");
  EXPECT_EQ(profile::get_string("t.ini", "S", "Key"), "2");
}

TEST_F(Profile, CrlfLinesReadWithoutTheirCarriageReturn) {
  // The blank before the CR of the second key has to go as well: "B = two \r\n" reads as "two".
  put("t.ini", "[S]\r\nA=1\r\nB = two \r\n");
  EXPECT_EQ(profile::get_string("t.ini", "S", "A"), "1");
  EXPECT_EQ(profile::get_string("t.ini", "S", "B"), "two");
}

// The default of 99 stands for an absent key. A key that is present without leading digits, such
// as "abc", "" or "-", gives 0, and "0x10" stops at the x and gives 0 too.
TEST_F(Profile, GetIntTakesTheLeadingDecimalNumber) {
  put("n.ini",
      "[N]\nplain=12abc\nneg=-5\nplus=+7\nword=abc\nhex=0x10\nempty=\nspaced=  42  \nquoted=\"9\"\n"
      "max=2147483647\nmin=-2147483648\nsign=-\n");
  struct Case {
    const char* key;
    int32_t expected;
  } cases[] = {
      {"plain", 12},  {"neg", -5},       {"plus", 7},          {"word", 0},
      {"hex", 0},     {"empty", 0},      {"spaced", 42},       {"quoted", 9},
      {"max", 2147483647}, {"min", INT32_MIN}, {"sign", 0},    {"absent", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(profile::get_int("n.ini", "N", c.key, 99), c.expected) << c.key;
  // The Windows-style call returns the same number as unsigned, so -5 arrives as 4294967291.
  EXPECT_EQ(profile::GetPrivateProfileInt("N", "neg", 3, "n.ini"), static_cast<uint32_t>(-5));
  EXPECT_EQ(profile::GetPrivateProfileInt("N", "absent", 3, "n.ini"), 3u);
}

TEST_F(Profile, ListsInFileOrderWithoutDuplicates) {
  put("l.ini", "[Zeta]\nb=1\nA=2\nB=3\n[alpha]\nx=1\n[ZETA]\nc=4\na=5\n[Empty]\n");
  // The first spelling is the one listed: "ZETA" adds no entry to "Zeta".
  EXPECT_EQ(profile::sections("l.ini"), (std::vector<std::string>{"Zeta", "alpha", "Empty"}));
  // Keys are gathered over both sections: b, A, then B is dropped as a repeat of b, then c, and a
  // is dropped as a repeat of A.
  EXPECT_EQ(profile::keys("l.ini", "zeta"), (std::vector<std::string>{"b", "A", "c"}));
  // An empty section and an absent one give the same empty key list; sections() tells them apart.
  EXPECT_TRUE(profile::keys("l.ini", "Empty").empty());
  EXPECT_TRUE(profile::keys("l.ini", "None").empty());
  // Letters beyond ASCII fold as the Windows-1252 case mapping says.
  put("w.ini", "[Caf\xe9]\n\x9a=1\n\xe9t\xe9=2\n[CAF\xc9]\n\x8a=3\n\xc9T\xc9=4\nx=5\n");
  EXPECT_EQ(profile::sections("w.ini"), std::vector<std::string>{"Caf\xe9"});
  // Byte 9A and byte 8A are one letter in two cases, so the second section adds just "x" to the
  // keys of the first. The bytes come back as first written.
  EXPECT_EQ(profile::keys("w.ini", "caf\xc9"), (std::vector<std::string>{"\x9a", "\xe9t\xe9", "x"}));
}

// ---- writes: everything but the changed line stays byte for byte ---------

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;    // nullptr: delete the section
  const char* value;  // nullptr: delete the key
  std::string after;
};

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  // Insertion follows the last key of the section rather than its end, so blank lines stay in
  // front of the next header. A new line copies the line ends in use, and a last line without one
  // is closed first: "[S]\r\nA=1" gains a line end, a blank line and then "[T]". Deleting a
  // section takes its comments along and covers a later section of the same name.
  const WriteCase cases[] = {
      {"replace keeps spacing, comments and other keys",
       "; top\n[S]\nA = old  \n; note\nB=2\n\n[T]\nA=x\n", "s", "a", "new",
       "; top\n[S]\nA = new\n; note\nB=2\n\n[T]\nA=x\n"},
      {"new key after the section's last key, before its blank lines",
       "[S]\nA=1\n; about S\nB=2\n\n\n[T]\nC=3\n", "S", "New", "v",
       "[S]\nA=1\n; about S\nB=2\nNew=v\n\n\n[T]\nC=3\n"},
      {"new key in a section without keys goes after its header",
       "[S]\n\n; comment\n[T]\nC=3\n", "S", "K", "v", "[S]\nK=v\n\n; comment\n[T]\nC=3\n"},
      {"new section at the end", "[S]\nA=1\n", "New", "K", "v", "[S]\nA=1\n\n[New]\nK=v\n"},
      {"new section after a trailing blank line", "[S]\nA=1\n\n", "New", "K", "v",
       "[S]\nA=1\n\n[New]\nK=v\n"},
      {"CRLF file gets CRLF lines", "[S]\r\nA=1\r\n\r\n[T]\r\n", "S", "B", "2",
       "[S]\r\nA=1\r\nB=2\r\n\r\n[T]\r\n"},
      {"CRLF replace keeps the line end", "[S]\r\nA=1\r\nZ=9\r\n", "S", "A", "22",
       "[S]\r\nA=22\r\nZ=9\r\n"},
      {"last line without a line end", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
      {"new section into a file without a line end", "[S]\r\nA=1", "T", "B", "2",
       "[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
      {"key in the second of two same-named sections is replaced there",
       "[S]\nA=1\n[T]\n[s]\nB=2\n", "S", "B", "3", "[S]\nA=1\n[T]\n[s]\nB=3\n"},
      {"delete key removes every copy of it", "[S]\nA=1\nB=2\na=3\n[T]\nA=4\n", "S", "A", nullptr,
       "[S]\nB=2\n[T]\nA=4\n"},
      {"delete section up to the next one", "; top\n[S]\nA=1\n; s\n\n[T]\nB=2\n[s]\nC=3\n", "S", nullptr,
       nullptr, "; top\n[T]\nB=2\n"},
      {"unchanged value leaves the bytes", "[S]\nA = 1\n", "S", "A", "1", "[S]\nA = 1\n"},
      {"deleting an absent key changes nothing", "[S]\nA=1\n", "S", "Nope", nullptr, "[S]\nA=1\n"},
      {"Windows-1252 bytes are not converted", "[S]\n\xE9t\xE9=\x80\n", "S", "\xC9T\xC9", "\xA3\x9C",
       "[S]\n\xE9t\xE9=\xA3\x9C\n"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so no case builds on the result of an earlier one.
    const fs::path p = put("w.ini", c.before);
    // The null pointers of a case go straight through as delete requests. A call that finds
    // nothing to change must still answer 1.
    const int ok = profile::WritePrivateProfileString(c.section, c.key, c.value, "w.ini");
    EXPECT_EQ(ok, 1) << c.name << ": " << profile::profile_error();
    EXPECT_EQ(read(p), c.after) << c.name;
  }
  EXPECT_EQ(windows_files(), std::vector<std::string>{"w.ini"}) << "no temporary file left behind";
}

TEST_F(Profile, WriteReadsBackAndValueCanBeRead) {
  // The reads below depend on the write, so a failed write ends the test here.
  ASSERT_TRUE(profile::write_string("rt.ini", "Sec", "Key", "  spaced  "));
  // Blanks around a value do not survive the round trip: "  spaced  " comes back as "spaced".
  EXPECT_EQ(profile::get_string("rt.ini", "SEC", "KEY"), "spaced");
  ASSERT_TRUE(profile::write_string("rt.ini", "Sec", "Num", "-17"));
  EXPECT_EQ(profile::get_int("rt.ini", "sec", "num", 0), -17);
  // nullopt removes the key, after which the read falls back to its default.
  ASSERT_TRUE(profile::write_string("rt.ini", "Sec", "Key", std::nullopt));
  EXPECT_EQ(profile::get_string("rt.ini", "Sec", "Key", "gone"), "gone");
}

TEST_F(Profile, NewFileIsPrivateWithWindowsLineEnds) {
  const fs::path dir = root_ / "deep" / "er";
  const std::string file = (dir / "new.ini").string();
  // Neither "deep" nor "er" exists yet, so the write has to create both folders.
  ASSERT_TRUE(profile::write_string(file, "S", "K", "v")) << profile::profile_error();
  // With no existing lines to copy a line end from, CRLF is used, and no blank line comes before
  // the first section.
  EXPECT_EQ(read(dir / "new.ini"), "[S]\r\nK=v\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.ini").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Profile, ExistingFileKeepsItsMode) {
  const fs::path p = put("m.ini", "[S]\nA=1\n");
  ::chmod(p.c_str(), 0644);
  // 0644 differs from the 0600 of a new file, so a rewrite that put a new file in place without
  // carrying the mode over would show below.
  ASSERT_TRUE(profile::write_string("m.ini", "S", "A", "2"));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Profile, WriteThroughALinkChangesItsTarget) {
  fs::create_directories(root_ / "shared");
  std::ofstream(root_ / "shared" / "real.ini") << "[S]\nA=1\n";
  fs::create_symlink(root_ / "shared" / "real.ini", paths::windows_dir() / "link.ini");
  ASSERT_TRUE(profile::write_string("link.ini", "S", "A", "2")) << profile::profile_error();
  // Renaming a new file over the link itself would turn it into a plain file and leave the target
  // with its old content.
  EXPECT_TRUE(fs::is_symlink(paths::windows_dir() / "link.ini"));
  EXPECT_EQ(read(root_ / "shared" / "real.ini"), "[S]\nA=2\n");
}

TEST_F(Profile, DeletingInAMissingFileCreatesNothing) {
  // Removing what is not there counts as success, and it must not leave an empty file behind.
  EXPECT_TRUE(profile::write_string("none.ini", "S", "K", std::nullopt));
  EXPECT_TRUE(profile::delete_section("none.ini", "S"));
  EXPECT_TRUE(windows_files().empty());
}

TEST_F(Profile, BareNameIsFoundInTheWindowsFolderWithoutCase) {
  const fs::path p = put("win.ini", "[windows]\ndevice=old\n");
  // resolve() gives the spelling found on disk, not the one asked for.
  EXPECT_EQ(profile::resolve("WIN.INI"), p);
  EXPECT_EQ(profile::get_string("WIN.INI", "Windows", "Device"), "old");
  ASSERT_TRUE(profile::write_string("WIN.INI", "windows", "device", "new"));
  EXPECT_EQ(read(p), "[windows]\ndevice=new\n");
  // On a file system that tells case apart, a write under the given name would have put a second
  // file "WIN.INI" beside this one.
  EXPECT_EQ(windows_files(), std::vector<std::string>{"win.ini"});
  // With no file to match, the name stays as given, and that is the name a new file would get.
  EXPECT_EQ(profile::resolve("VELMORA.INI"), paths::windows_dir() / "VELMORA.INI");
}

TEST_F(Profile, PathWithBackslashFindsTheFileInItsFolder) {
  fs::create_directories(root_ / "program");
  std::ofstream(root_ / "program" / "Printers.DAT") << "[Version]\nMajor=1\n";
  // To a POSIX path the backslash is an ordinary character, so resolve() has to split the folder
  // from the name itself before it can search without case.
  const std::string file = (root_ / "program").string() + "\\printers.dat";
  EXPECT_EQ(profile::resolve(file), root_ / "program" / "Printers.DAT");
  EXPECT_EQ(profile::get_int(file, "version", "major", 0), 1);
}

TEST_F(Profile, WritesToDifferentKeysAreAllKept) {
  ASSERT_TRUE(profile::write_string("two.ini", "S", "First", "1"));
  ASSERT_TRUE(profile::write_string("two.ini", "S", "Second", "2"));
  EXPECT_EQ(profile::get_string("two.ini", "S", "First"), "1");
  EXPECT_EQ(profile::get_string("two.ini", "S", "Second"), "2");

  // Writers at once: each rewrites the whole file, none may lose another's key.
  constexpr int kThreads = 4, kKeys = 20;
  // Each thread writes to its own section of one shared file, so an update based on an outdated
  // copy would drop keys of the others.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // The result is not looked at here; a write that failed or was lost shows below as a missing
      // key.
      for (int k = 0; k < kKeys; ++k)
        profile::write_string("many.ini", "S" + std::to_string(t), "K" + std::to_string(k), std::to_string(t * 100 + k));
    });
  // The threads must be finished before the file is checked, and destroying a thread that was not
  // joined ends the process.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(profile::keys("many.ini", "S" + std::to_string(t)).size(), static_cast<size_t>(kKeys));
    // The values differ for each thread and key, such as 307 for thread 3 and key 7, so a value
    // that ended up in the wrong place is noticed.
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(profile::get_int("many.ini", "S" + std::to_string(t), "K" + std::to_string(k), -1), t * 100 + k);
  }
  // Just two.ini and many.ini may be there: no temporary or lock file stays in the folder.
  EXPECT_EQ(windows_files().size(), 2u);
}

// ---- bad input --------------------------------------------------------------

TEST_F(Profile, MalformedFileIsReadAroundAndNeverRewritten) {
  struct Case {
    const char* name;
    // A std::string, because one case holds a NUL. Its length of 28 is passed explicitly, as a
    // plain literal would end at the NUL.
    std::string bytes;
    const char* error;  // after "<path>:"
  } cases[] = {
      {"header without bracket", "[Good]\nA=1\n[Broken\nB=2\n[Next]\nC=3\n", "3: section header without ']'"},
      {"NUL byte", std::string("[Good]\nA=1\nB=x\0y\n[Next]\nC=3\n", 28), "3: NUL byte in line"},
  };
  for (const auto& c : cases) {
    const fs::path p = put("bad.ini", c.bytes);
    // The message starts with the resolved path, followed by the line number; in both cases the
    // bad line is the third.
    const std::string where = p.string() + ":" + c.error;
    EXPECT_EQ(profile::get_string("bad.ini", "Good", "A"), "1") << c.name;
    EXPECT_EQ(profile::profile_error(), where) << c.name;
    // Reading goes on after the bad line, so a section further down is still found.
    EXPECT_EQ(profile::get_string("Bad.ini", "Next", "C"), "3") << c.name;
    // Neither a line that cannot be read nor what follows a broken header is read as a key.
    EXPECT_EQ(profile::get_string("bad.ini", "Good", "B", "none"), "none") << c.name;
    EXPECT_EQ(profile::sections("bad.ini"), (std::vector<std::string>{"Good", "Next"})) << c.name;

    // Replacing a key, adding a section, deleting a key and deleting a section are each refused,
    // even where the bad line is not the one concerned.
    EXPECT_FALSE(profile::write_string("bad.ini", "Good", "A", "2")) << c.name;
    EXPECT_EQ(profile::profile_error(), where) << c.name;
    EXPECT_EQ(profile::WritePrivateProfileString("New", "K", "v", "bad.ini"), 0) << c.name;
    EXPECT_FALSE(profile::write_string("bad.ini", "Good", "A", std::nullopt)) << c.name;
    EXPECT_FALSE(profile::delete_section("bad.ini", "Next")) << c.name;
    EXPECT_EQ(read(p), c.bytes) << c.name;
  }
  // Sets the problem again, so that the next call has something to clear.
  profile::get_string("bad.ini", "Good", "A");
  profile::write_string("good.ini", "S", "K", "v");
  EXPECT_EQ(profile::profile_error(), "") << "a sound call clears the last problem";
}

TEST_F(Profile, UnreadableFileIsNotReplaced) {
  // A directory cannot be read as a file by any user, while a file without read permission would
  // still open for root.
  fs::create_directories(paths::windows_dir() / "dir.ini");
  EXPECT_EQ(profile::get_string("dir.ini", "S", "K", "def"), "def");
  // Unlike a missing file, this is reported although the default is returned in both cases.
  EXPECT_NE(profile::profile_error(), "");
  EXPECT_FALSE(profile::write_string("dir.ini", "S", "K", "v"));
  EXPECT_TRUE(fs::is_directory(paths::windows_dir() / "dir.ini"));
}

TEST_F(Profile, PipeIsReportedAsNoFileToReadAndNotReplaced) {
  const fs::path p = paths::windows_dir() / "pipe.ini";
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain
  // blocking open would hang this test.
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  errno = 0;  // whatever came before must not stand in for the reason
  EXPECT_EQ(profile::get_string("pipe.ini", "S", "K", "def"), "def");
  // The path stands before the reason, hence the search within the message instead of a
  // comparison.
  EXPECT_NE(profile::profile_error().find("cannot read: " + std::string(std::strerror(EINVAL))),
            std::string::npos)
      << profile::profile_error();
  EXPECT_FALSE(profile::write_string("pipe.ini", "S", "K", "v"));
  // A rename over the pipe would have left a regular file under its name.
  EXPECT_TRUE(fs::is_fifo(p));
}

TEST_F(Profile, NamesAndValuesThatWouldNotReadBackAreRefused) {
  const std::string before = "[S]\nA=1\n";
  const fs::path p = put("arg.ini", before);
  // Each of these would change the structure of the file when read again: key "K=V" with value "1"
  // would come back as key "K" with value "V=1", "[X]" would look like a header and ";c" like a
  // comment.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "A", "two\nlines"}, {"S", "A", "cr\r"},  {"S", "K=V", "1"}, {"S", "", "1"},
      {"S", "[X]", "1"},        {"S", ";c", "1"},   {"S]", "A", "1"},  {"S\n[T", "A", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(profile::write_string("arg.ini", c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_NE(profile::profile_error(), "");
  }
  // The length is given because the NUL would otherwise end the text at "a", which is a valid
  // value.
  EXPECT_FALSE(profile::write_string("arg.ini", "S", "A", std::string_view("a\0b", 3)));
  // A null section is refused as soon as a key is given; with all three null the call succeeds and
  // changes nothing.
  EXPECT_EQ(profile::WritePrivateProfileString(nullptr, "A", "1", "arg.ini"), 0);
  EXPECT_EQ(profile::WritePrivateProfileString(nullptr, nullptr, nullptr, "arg.ini"), 1);  // flush
  EXPECT_EQ(profile::get_string("", "S", "A", "def"), "def");
  EXPECT_FALSE(profile::write_string("", "S", "A", "1"));
  // One comparison at the end covers all the calls above, since none of them may have touched the
  // file.
  EXPECT_EQ(read(p), before);
}

// ---- GetPrivateProfileString's buffer rules -------------------------------

TEST_F(Profile, StringIsTruncatedToSizeMinusOne) {
  put("g.ini", "[S]\nK=abcdef\n");
  // The result counts the characters copied without the terminator: for "abcdef", size 6 leaves
  // room for 5 and size 7 for all 6.
  struct Case {
    const char* key;
    const char* def;
    uint32_t size;
    uint32_t result;
    const char* expected;
  } cases[] = {
      {"K", "", 1, 0, ""},          {"K", "", 2, 1, "a"},         {"K", "", 6, 5, "abcde"},
      {"K", "", 7, 6, "abcdef"},    {"K", "", 20, 6, "abcdef"},   {"X", "dflt", 20, 4, "dflt"},
      {"X", "dflt  \t", 20, 4, "dflt"},  // trailing blanks of the default are dropped
      {"X", "  dflt", 20, 6, "  dflt"},  {"X", "dflt", 3, 2, "df"}, {"X", nullptr, 20, 0, ""},
  };
  for (const auto& c : cases) {
    char buf[32];
    // The filler shows how far the call wrote. The largest size is 20, so buf[c.size] stays inside
    // the buffer.
    std::memset(buf, '#', sizeof buf);
    const uint32_t n = profile::GetPrivateProfileString("S", c.key, c.def, buf, c.size, "g.ini");
    EXPECT_EQ(n, c.result) << c.key << " size " << c.size;
    EXPECT_STREQ(buf, c.expected) << c.key << " size " << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past size " << c.size;
  }
  char untouched = '#';
  // With size 0 there is no room even for the terminator, so nothing may be written.
  EXPECT_EQ(profile::GetPrivateProfileString("S", "K", "", &untouched, 0, "g.ini"), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(Profile, ListsEndInTwoNulsAndTruncateToSizeMinusTwo) {
  put("g.ini", "[One]\nab=1\ncde=2\n[Two]\n[one]\nf=3\n");
  // The full section list takes 9 bytes and gives 8, as the last NUL is not counted. With size 8,
  // two bytes go to the NULs and 6 remain: "One", its NUL and "Tw". Size 1 has room for a single
  // NUL.
  struct Case {
    const char* section;  // nullptr: the section names
    uint32_t size;
    uint32_t result;
    std::string expected;  // the buffer up to and with the list's end
  } cases[] = {
      {nullptr, 32, 8, std::string("One\0Two\0\0", 9)},
      {nullptr, 9, 8, std::string("One\0Two\0\0", 9)},    // exactly fits
      {nullptr, 8, 6, std::string("One\0Tw\0\0", 8)},      // last name cut
      {nullptr, 6, 4, std::string("One\0\0\0", 6)},
      {nullptr, 3, 1, std::string("O\0\0", 3)},
      {nullptr, 2, 0, std::string("\0\0", 2)},
      {nullptr, 1, 0, std::string("\0", 1)},
      {"ONE", 32, 9, std::string("ab\0cde\0f\0\0", 10)},  // keys of both [One] sections
      {"one", 6, 4, std::string("ab\0c\0\0", 6)},
      {"Two", 32, 0, std::string("\0\0", 2)},
      {"Absent", 32, 0, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    char buf[40];
    std::memset(buf, '#', sizeof buf);
    // The null key asks for a list, and the default plays no part then: an absent section gives an
    // empty list.
    const uint32_t n = profile::GetPrivateProfileString(c.section, nullptr, "default", buf, c.size, "g.ini");
    const std::string where = std::string(c.section ? c.section : "(sections)") + " size " + std::to_string(c.size);
    EXPECT_EQ(n, c.result) << where;
    // Compared by length, since a comparison of C strings would stop at the NUL after the first
    // name.
    EXPECT_EQ(std::string(buf, c.expected.size()), c.expected) << where;
    EXPECT_EQ(buf[c.size], '#') << "wrote past " << where;
  }
}

}  // namespace
