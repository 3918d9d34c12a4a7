/*
 * Exercises INF parsing and the file queue against real files in a temporary folder that each test
 * gets for itself. The base fixture points the platform's paths at that folder, and tests write
 * INF text there and open it by bare name or full path. A derived fixture adds a source folder and
 * an opened printer INF, from which queue tests gather copies and then scan or commit them with
 * callbacks that record or steer each step. Most parsing tests are tables of cases run through one
 * loop, with the case's text in the failure message.
 */
#include "file_bytes.h"
#include "platform/setupapi.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace platform::setupapi {
namespace {

using brelloc_test::slurp;
using brelloc_test::spit;

// SetUp must run before any path is asked for, because paths::inf_dir and paths::driver_dir are
// expected to lie below root_.
class SetupApi : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-setupapi-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the template has to be a writable string; root_ is
    // taken from it only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    paths::set_root(root_);
  }
  void TearDown() override {
    // The root is process-wide state, so it is cleared before the folder goes and the next test
    // sets its own.
    paths::set_root({});
    fs::remove_all(root_);
  }
  // Writes the bytes as given, so callers spell out their own line ends and encodings. Writing the
  // same name again replaces the earlier text for the next open.
  fs::path write_inf(std::string_view name, std::string_view body) {
    const fs::path p = paths::inf_dir() / std::string(name);
    spit(p, body);
    return p;
  }
  fs::path root_;
};

// One printer INF of ours: two manufacturers, strings, an excluded model.
constexpr std::string_view kPrinterInf =
    "; printers of two manufacturers\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "LayoutFile=layout.inf\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%ORVANE%=ORVANE_SECTION\r\n"
    "\"Kestel Imaging\"\r\n"
    "\r\n"
    "[ControlFlags]\r\n"
    "ExcludeFromSelect = LPTENUM\\ORVANEP40\r\n"
    "\r\n"
    "[ORVANE_SECTION]\r\n"
    "%P20% = OR_P20.INSTALL, LPTENUM\\ORVANEP20  ; the small one\r\n"
    "\"Orvane P40\" = OR_P40.INSTALL, LPTENUM\\ORVANEP40\r\n"
    "\r\n"
    "[OR_P20.INSTALL]\r\n"
    "CopyFiles=@ORP20.DLL, OR_COMMON\r\n"
    "DataSection=OR_DATA\r\n"
    "LanguageMonitor=%LM%,ORLMON.DLL\r\n"
    "VendorSetup=\"ORSETUP.DLL,Entry\"\r\n"
    "\r\n"
    "[OR_DATA]\r\n"
    "DriverFile=ORDRV.DLL\r\n"
    "HelpFile=ORHELP.HLP\r\n"
    "\r\n"
    "[OR_COMMON]\r\n"
    "ORUI.DLL\r\n"
    "ORRES.DLL,ORRES.DL_\r\n"
    "\r\n"
    "[DestinationDirs]\r\n"
    "DefaultDestDir=66000\r\n"
    "OR_COMMON=66000,color\r\n"
    "\r\n"
    "[Strings]\r\n"
    "ORVANE=\"Orvane\"\r\n"
    "P20=\"Orvane P20 \"\"Compact\"\"\"\r\n"
    "LM=\"Orvane Monitor\"\r\n";

// The first open runs before the file exists, and the same InfSet then opens it, so a failed open
// must leave the set usable.
TEST_F(SetupApi, PrinterInfFieldsKeysAndStrings) {
  InfSet inf;
  ASSERT_EQ(inf.open("PRINTERS.INF"), kErrorFileNotFound);
  write_inf("printers.inf", kPrinterInf);
  ASSERT_EQ(inf.open("PRINTERS.INF"), 0u) << "bare names are found in the INF folder without case";

  // n counts values from 1. A missing section, key or field gives nullopt, which differs from an
  // empty string.
  struct Case {
    const char* section;
    const char* key;
    size_t n;
    std::optional<std::string> want;
  } cases[] = {
      {"version", "signature", 1, "$Windows NT$"},
      {"Manufacturer", "Orvane", 1, "ORVANE_SECTION"},  // key from [Strings]
      {"ORVANE_SECTION", "Orvane P20 \"Compact\"", 1, "OR_P20.INSTALL"},
      {"orvane_section", "ORVANE P20 \"COMPACT\"", 2, "LPTENUM\\ORVANEP20"},  // comment cut off
      {"ORVANE_SECTION", "Orvane P40", 1, "OR_P40.INSTALL"},
      {"OR_P20.INSTALL", "LanguageMonitor", 1, "Orvane Monitor"},
      {"OR_P20.INSTALL", "LanguageMonitor", 2, "ORLMON.DLL"},
      {"OR_P20.INSTALL", "VendorSetup", 1, "ORSETUP.DLL,Entry"},  // quoted comma stays
      {"OR_P20.INSTALL", "VendorSetup", 2, std::nullopt},
      {"OR_P20.INSTALL", "NoSuchKey", 1, std::nullopt},
      {"NoSuchSection", "DriverFile", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inf.field(c.section, c.key, c.n), c.want) << c.section << " / " << c.key << " / " << c.n;
  }
  // A manufacturer line without "=": its one value is field 1, the key empty.
  auto man = inf.lines("Manufacturer");
  ASSERT_EQ(man.size(), 2u);
  EXPECT_EQ(man[1]->key, "");
  EXPECT_EQ(man[1]->field(1), "Kestel Imaging");
  EXPECT_EQ(man[1]->line_no, 8u);
  EXPECT_EQ(inf.string_of("orvane"), "Orvane");
  EXPECT_EQ(inf.control_flags("excludefromselect"), std::vector<std::string>{"LPTENUM\\ORVANEP40"});
  EXPECT_EQ(inf.int_field("DestinationDirs", "DefaultDestDir", 1), 66000);
}

// Blanks around an unquoted value go, those inside quotes stay, and an empty value between two
// commas keeps its place, so "1 , 2,,3" has four fields.
TEST_F(SetupApi, LineFormsTable) {
  struct Case {
    const char* body;  // lines of a section [S]
    const char* key;
    std::vector<std::string> fields;  // fields 1..
  } cases[] = {
      {"A = 1 , 2,,3", "A", {"1", "2", "", "3"}},
      {"B = \"  spaced  \" , x", "B", {"  spaced  ", "x"}},
      {"C = one,\\\r\n  two, \\\r\n three", "C", {"one", "two", "three"}},  // continuations
      {"D = %UNDEFINED%, 100%%", "D", {"%UNDEFINED%", "100%"}},               // token kept as written
      {"E = \"semi;colon\" ; comment", "E", {"semi;colon"}},
      {"F=\"a=b\"", "F", {"a=b"}},
      {"G = %Name% suffix", "G", {"Kestel suffix"}},
      {"h = lower", "H", {"lower"}},
  };
  for (const Case& c : cases) {
    // [Strings] comes after the section that uses %Name%, so a token must be resolved even when
    // its definition appears later in the file.
    const std::string body = std::string("[S]\r\n") + c.body + "\r\n[Strings]\r\nName=Kestel\r\n";
    write_inf("case.inf", body);
    InfSet inf;
    ASSERT_EQ(inf.open(paths::inf_dir() / "case.inf"), 0u) << c.body;
    const InfLine* l = inf.find_line("s", c.key);
    ASSERT_NE(l, nullptr) << c.body;
    // fields[0] is left out of the comparison, since the expected values start at field 1.
    EXPECT_EQ(std::vector<std::string>(l->fields.begin() + 1, l->fields.end()), c.fields) << c.body;
  }
}

// A model name read from the file's text is the text between its quotes, so
// a lookup ignores the blanks at a key's ends, also those quotes kept in it
// (a CR left inside a line among them); blanks inside a key still count. A
// model listed twice is found at its first listing.
TEST_F(SetupApi, KeysFoundWithoutTheirEdgeBlanksFirstListingWins) {
  // The first key has a carriage return between its closing quote and the "=", with no line feed
  // after it, so it does not end the line and becomes part of the key.
  write_inf("models.inf",
            "[Models]\r\n"
            "\"Orvane Generic\"\r = FIRST.INSTALL\r\n"
            "\" Kestel 10 \" = K10.INSTALL\r\n"
            "\"Orvane Generic\" = SECOND.INSTALL\r\n");
  InfSet inf;
  ASSERT_EQ(inf.open("models.inf"), 0u);
  struct Case {
    const char* key;
    std::optional<std::string> install;
  } cases[] = {
      {"Orvane Generic", "FIRST.INSTALL"},
      {"orvane generic ", "FIRST.INSTALL"},
      {"Kestel 10", "K10.INSTALL"},
      {" KESTEL 10\t", "K10.INSTALL"},
      {"OrvaneGeneric", std::nullopt},
      {"Kestel  10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(inf.field("Models", c.key, 1), c.install) << "[" << c.key << "]";
  // Each listing keeps its own key as written.
  const auto lines = inf.lines("Models");
  // lines() gives both "Orvane Generic" entries in file order, though a lookup by key reaches only
  // the first.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]->key, "Orvane Generic\r");
  EXPECT_EQ(lines[1]->key, " Kestel 10 ");
  EXPECT_EQ(lines[2]->field(1), "SECOND.INSTALL");
}

TEST_F(SetupApi, MalformedFilesGiveErrorAndLine) {
  struct Case {
    const char* body;
    uint32_t error;
    unsigned line;
  } cases[] = {
      {"key=value\r\n", kErrorExpectedSectionName, 1},
      {"[Good]\r\na=1\r\n[Bad\r\n", kErrorBadSectionNameLine, 3},
      {"[S]\r\n\r\na=\"unterminated\r\n", kErrorGeneralSyntax, 3},
  };
  for (const Case& c : cases) {
    write_inf("bad.inf", c.body);
    InfSet inf;
    EXPECT_EQ(inf.open("bad.inf"), c.error) << c.body;
    EXPECT_EQ(inf.error_line(), c.line) << c.body;
    // A set whose open failed stays closed but still tells the line of the error.
    EXPECT_FALSE(inf.is_open());
  }
  InfSet none;
  EXPECT_EQ(none.open("missing.inf"), kErrorFileNotFound);
  EXPECT_EQ(none.append("missing.inf"), kErrorInvalidParameter) << "append needs an open set";
}

// The same text in four encodings must come out as the same single-byte string. The last check
// passes its length explicitly because the text holds a zero byte: two mark bytes, a whole "A" and
// half of a "B" make five.
TEST_F(SetupApi, EncodingsByByteOrderMark) {
  const std::string body = "[S]\r\nK=Caf\xE9\r\n";  // Windows-1252 e acute
  std::string le = "\xFF\xFE";
  std::string be = "\xFE\xFF";
  // An ASCII character becomes a UTF-16 unit by adding a zero byte, after it for little-endian and
  // before it for big-endian.
  for (unsigned char c : std::string("[S]\r\nK=Caf")) {
    le += static_cast<char>(c), le += '\0';
    be += '\0', be += static_cast<char>(c);
  }
  // The accented letter is U+00E9, so its one unit is again the byte E9 and a zero.
  le += "\xE9"; le += '\0'; le += "\r"; le += '\0'; le += "\n"; le += '\0';
  be += '\0'; be += "\xE9"; be += '\0'; be += "\r"; be += '\0'; be += "\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"ansi", body},
      {"utf-16le", le},
      {"utf-16be", be},
      {"utf-8", "\xEF\xBB\xBF[S]\r\nK=Caf\xC3\xA9\r\n"},
  };
  for (const Case& c : cases) {
    write_inf("enc.inf", c.bytes);
    InfSet inf;
    ASSERT_EQ(inf.open("enc.inf"), 0u) << c.what;
    EXPECT_EQ(inf.field("S", "K", 1), "Caf\xE9") << c.what;
  }
  // An odd trailing byte of UTF-16 is dropped, not read past.
  EXPECT_EQ(decode_text(std::string("\xFF\xFE" "A\0B", 5)), "A");
}

// Both files define ORVANE, which shows whose string wins, while SourceDisksFiles exists only in
// the appended one.
TEST_F(SetupApi, AppendedFilesAndDestinationDirs) {
  write_inf("printers.inf", kPrinterInf);
  write_inf("layout.inf", "[SourceDisksFiles]\r\nordrv.dll=3\r\n[Strings]\r\nORVANE=Other\r\n");
  InfSet inf;
  ASSERT_EQ(inf.open("printers.inf"), 0u);
  ASSERT_EQ(inf.append("LAYOUT.INF"), 0u);
  EXPECT_EQ(inf.field("SourceDisksFiles", "ORDRV.DLL", 1), "3");
  EXPECT_EQ(inf.string_of("ORVANE"), "Orvane") << "the first file's strings come first";

  fs::path dir;
  // OR_COMMON has its own line, "66000,color", so its folder gains the subfolder. ANY_OTHER has
  // none and falls back to DefaultDestDir.
  ASSERT_EQ(inf.target_path("OR_COMMON", dir), 0u);
  EXPECT_EQ(dir, paths::driver_dir() / "w32x86" / "color");
  ASSERT_EQ(inf.target_path("ANY_OTHER", dir), 0u);
  EXPECT_EQ(dir, paths::driver_dir() / "w32x86");
  // Rebinding the id changes what target_path answers from now on, without reopening the file.
  ASSERT_EQ(inf.set_dir_id(kDirPrinterDriver, root_ / "drv"), 0u);
  ASSERT_EQ(inf.target_path("ANY_OTHER", dir), 0u);
  EXPECT_EQ(dir, root_ / "drv");
  // Not every id can be set: 500 is refused, while the first user-defined id is accepted.
  EXPECT_EQ(inf.set_dir_id(500, root_), kErrorInvalidParameter);
  EXPECT_EQ(inf.set_dir_id(kDirUserDefinedFirst, root_ / "mine"), 0u);

  // Y has no line of its own, so it takes the default with the climbing subfolder; X fails by its
  // id alone.
  write_inf("escape.inf", "[DestinationDirs]\r\nDefaultDestDir=11,..\\..\\etc\r\nX=99999\r\n");
  InfSet bad;
  ASSERT_EQ(bad.open("escape.inf"), 0u);
  EXPECT_EQ(bad.target_path("Y", dir), kErrorInvalidData) << "a subfolder may not climb out";
  EXPECT_EQ(bad.target_path("X", dir), kErrorInvalidData) << "an unknown directory id";
}

// The source files differ in letter case from the names in the INF (orp20.dll for ORP20.DLL), so
// every copy also depends on the lookup that ignores case.
class QueueTest : public SetupApi {
 protected:
  void SetUp() override {
    // The base must go first: it makes root_ and sets the path root that the lines below use.
    SetupApi::SetUp();
    write_inf("printers.inf", kPrinterInf);
    src_ = root_ / "disk";
    spit(src_ / "orp20.dll", "p20");
    spit(src_ / "ORUI.DLL", "ui");
    spit(src_ / "orres.dl_", "res");
    ASSERT_EQ(inf_.open("printers.inf"), 0u);
    // Only the path is worked out here. The folder is not created, so tests can tell whether a
    // commit made it.
    drv_ = paths::driver_dir() / "w32x86";
  }
  fs::path src_, drv_;
  InfSet inf_;
};

// CopyFiles names one "@" file and the OR_COMMON list of two, which makes three copies in that
// order. The list's files go to "color" through DestinationDirs, while ORP20.DLL takes the default
// folder.
TEST_F(QueueTest, CommitCopiesAndTellsEachStep) {
  FileQueue q;
  ASSERT_EQ(q.queue_install_section(inf_, "or_p20.install", src_), 0u);
  ASSERT_EQ(q.queued().size(), 3u);
  std::vector<std::string> seen;
  const uint32_t rc = q.commit([&](const Notification& n) {
    // Targets are recorded relative to drv_, so the expected texts do not depend on the temporary
    // folder's name.
    if (n.kind == Notify::StartCopy) seen.push_back("start " + n.target.lexically_relative(drv_).string());
    if (n.kind == Notify::EndCopy) seen.push_back("end " + std::to_string(n.error));
    return default_callback(n);
  });
  ASSERT_EQ(rc, 0u);
  EXPECT_EQ(seen, (std::vector<std::string>{"start ORP20.DLL", "end 0", "start color/ORUI.DLL", "end 0",
                                            "start color/ORRES.DLL", "end 0"}));
  EXPECT_EQ(slurp(drv_ / "ORP20.DLL"), "p20");
  EXPECT_EQ(slurp(drv_ / "color" / "ORRES.DLL"), "res");
}

// Only ORUI.DLL is missing, so each reply is asked for exactly once. The "new folder" case finds
// it as "orui.dll" in cd.
TEST_F(QueueTest, MissingSourceAsksForMedia) {
  fs::remove(src_ / "ORUI.DLL");
  const fs::path cd = root_ / "cd";
  spit(cd / "orui.dll", "from cd");
  struct Case {
    const char* what;
    Reply reply;
    uint32_t rc;
    bool copied;
  } cases[] = {
      {"default aborts", {Action::Abort, kErrorFileNotFound, {}}, kErrorFileNotFound, false},
      {"skip goes on", {Action::Skip, 0, {}}, 0, false},
      {"new folder", {Action::Proceed, 0, cd}, 0, true},
  };
  for (const Case& c : cases) {
    // The cases share one target folder, so it is emptied first; otherwise a file copied by one
    // case would pass for the next one's.
    fs::remove_all(drv_);
    FileQueue q;
    ASSERT_EQ(q.queue_install_section(inf_, "OR_P20.INSTALL", src_), 0u);
    int asked = 0;
    const uint32_t rc = q.commit([&](const Notification& n) {
      if (n.kind != Notify::NeedMedia) return default_callback(n);
      ++asked;
      EXPECT_EQ(n.source_file, "ORUI.DLL");
      return c.reply;
    });
    EXPECT_EQ(rc, c.rc) << c.what;
    EXPECT_EQ(asked, 1) << c.what;
    EXPECT_EQ(fs::exists(drv_ / "color" / "ORUI.DLL"), c.copied) << c.what;
  }
  // A callback that never finds the disk cannot hold the commit forever.
  FileQueue q;
  ASSERT_EQ(q.queue_install_section(inf_, "OR_P20.INSTALL", src_), 0u);
  int asked = 0;
  // An empty Reply neither aborts, skips nor names a folder, so the old folder is searched eight
  // times. The commit then reports CopyError, which Skip passes over, and it still ends with 0.
  EXPECT_EQ(q.commit([&](const Notification& n) {
    if (n.kind == Notify::NeedMedia) ++asked;
    if (n.kind == Notify::CopyError) return Reply{Action::Skip, 0, {}};
    return Reply{};
  }), 0u);
  EXPECT_EQ(asked, 8);
}

// One queue is scanned twice and then committed, so a scan must leave its entries in place, even
// one that was aborted.
TEST_F(QueueTest, NewerTargetIsKeptAndScanCopiesNothing) {
  FileQueue q;
  ASSERT_EQ(q.queue_install_section(inf_, "OR_P20.INSTALL", src_), 0u);
  std::vector<std::string> scanned;
  ASSERT_EQ(q.scan([&](const Notification& n) {
    scanned.push_back(n.target.filename().string());
    return Reply{};
  }), 0u);
  EXPECT_EQ(scanned, (std::vector<std::string>{"ORP20.DLL", "ORUI.DLL", "ORRES.DLL"}));
  EXPECT_FALSE(fs::exists(drv_));
  EXPECT_EQ(q.scan([](const Notification&) { return Reply{Action::Abort, 42, {}}; }), 42u);

  spit(drv_ / "ORP20.DLL", "newer");
  // The target is set an hour after its source. No flags are passed when queuing, so keeping it
  // relies on the default flags including kCopyNewerOrSame.
  fs::last_write_time(drv_ / "ORP20.DLL", fs::last_write_time(src_ / "orp20.dll") + std::chrono::hours(1));
  ASSERT_EQ(q.commit(default_callback), 0u);
  EXPECT_EQ(slurp(drv_ / "ORP20.DLL"), "newer");
  EXPECT_EQ(slurp(drv_ / "color" / "ORUI.DLL"), "ui");
}

TEST_F(QueueTest, BadSectionsAndUnsafeNames) {
  FileQueue q;
  EXPECT_EQ(q.queue_install_section(inf_, "NO.SUCH.INSTALL", src_), kErrorSectionNotFound);
  write_inf("evil.inf",
            "[I]\r\nCopyFiles=L\r\n[J]\r\nCopyFiles=Missing\r\n[L]\r\n..\\..\\evil.dll\r\n"
            "[DestinationDirs]\r\nDefaultDestDir=66000\r\n");
  InfSet inf;
  ASSERT_EQ(inf.open("evil.inf"), 0u);
  EXPECT_EQ(q.queue_install_section(inf, "I", src_), kErrorInvalidData);
  EXPECT_EQ(q.queue_install_section(inf, "J", src_), kErrorSectionNotFound);
  EXPECT_TRUE(q.queued().empty()) << "a failed section queues nothing";
}

}  // namespace
}  // namespace platform::setupapi
