/*
 * Exercises the registry calls and the REGEDIT4 text parser and writer beneath them, comparing
 * return codes, data read back and the exact bytes of the hive files. Two fixtures split the work:
 * one gives each test a temporary root with real hive files, the other keeps hives in memory. File
 * tests usually change a key, call reload() to drop the cached tree and handles, then read again,
 * so the answer has to come from the text on disk. Others fork children that race, die in
 * mid-write or cannot write, and check what remains. Root path, hive mode and rename hook are
 * process-wide, so the fixtures restore them after each test.
 */
#include "file_bytes.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "regfile.h"

namespace platform::registry {
namespace {

using brelloc_test::slurp;
using brelloc_test::spit;

namespace fs = std::filesystem;

// A string literal passed here ends at its first NUL, because it converts through string_view.
// Callers whose data holds NULs therefore pass a std::string built with an explicit length.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Lists what an unfinished or failed write would leave in the folder. The error_code overload
// makes an absent folder yield an empty list instead of an exception.
std::vector<std::string> temp_files(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    // rfind with position 0 is a prefix test. The leading dot matters: the hive itself and its
    // ".lock" file begin with "HKEY_" and are not counted.
    if (n.rfind(".HKEY_", 0) == 0) out.push_back(n);  // the paths layer's temporaries
  }
  return out;
}

// Each test gets its own system root and a registry that has cached nothing.
class RegistryFile : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so it needs a mutable string, and root_ is copied
  // from it afterwards. Dropping the caches comes last, so nothing cached under an earlier root
  // carries over to this one.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    paths::set_root(root_);
    use_memory_hives(false);
  }
  // Runs even when a test stops at a failed ASSERT, so the hook is cleared here and not at the end
  // of the tests that set it. The folder is removed last, once the registry no longer points at
  // it.
  void TearDown() override {
    set_before_rename_hook_for_tests(nullptr);
    use_memory_hives(false);
    paths::set_root({});
    fs::remove_all(root_);
  }
  // Forgets every cached tree and handle, so the next call parses the file.
  static void reload() { use_memory_hives(false); }
  // These paths have to agree with where the registry puts its hives under the root, since tests
  // read, replace and link the files directly.
  fs::path dir() const { return root_ / "registry"; }
  fs::path hklm() const { return dir() / "HKEY_LOCAL_MACHINE.reg"; }
  fs::path hkcu() const { return dir() / "HKEY_CURRENT_USER.reg"; }

  fs::path root_;
};

// Creates the key if needed and stores the bytes exactly as given, adding no terminator, so a case
// can store text with none or with two. The first failing call's code is returned. An empty vector
// may pass a null pointer, which the call accepts together with size 0.
int32_t set(HKEY root, const char* path, const char* name, uint32_t type,
            const std::vector<uint8_t>& data) {
  HKEY k = nullptr;
  int32_t r = RegCreateKeyEx(root, path, &k);
  if (r != kSuccess) return r;
  r = RegSetValueEx(k, name, type, data.data(), static_cast<uint32_t>(data.size()));
  RegCloseKey(k);
  return r;
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
  const char* what;
  uint32_t type;
  // A std::string with an explicit length, so that data may contain NULs or be empty.
  std::string data;
  const char* file_line;  // how the value must appear in the file
};

// Stores each case in the same value "v", checks its line in the file, then reads it back through
// a fresh parse. Since a set replaces the value, an earlier case's line cannot satisfy a later
// search.
TEST_F(RegistryFile, EveryTypeRoundTripsByteForByteThroughTheFile) {
  std::string all256;
  for (int i = 0; i < 256; ++i) all256.push_back(static_cast<char>(i));
  // Expected forms: REG_SZ is quoted when it has exactly one NUL, at the end, and no line break;
  // otherwise it becomes hex(1). REG_DWORD uses dword: for exactly 4 bytes, least significant
  // first, so 04 03 02 01 is written 01020304; other sizes become hex(4). The number in hex(N) is
  // itself hexadecimal. Lines are matched as substrings, so the empty cases include the CRLF;
  // without it "hex(1):" would also match a value with data.
  const RoundTripCase cases[] = {
      {"text with terminator", REG_SZ, std::string("hello\0", 6), "\"v\"=\"hello\""},
      {"text without terminator", REG_SZ, "hello", "\"v\"=hex(1):68,65,6c,6c,6f"},
      {"UTF-16 text", REG_SZ, std::string("h\0i\0\0\0", 6), "\"v\"=hex(1):68,00,69,00,00,00"},
      {"empty REG_SZ", REG_SZ, "", "\"v\"=hex(1):\r\n"},
      {"terminator only", REG_SZ, std::string("\0", 1), "\"v\"=\"\"\r\n"},
      {"quote and backslash", REG_SZ, std::string("a\"b\\c\0", 6), "\"v\"=\"a\\\"b\\\\c\""},
      {"Windows-1252 bytes kept as bytes", REG_SZ, std::string("caf\xe9 \x80\xff\0", 8),
       "\"v\"=\"caf\xe9 \x80\xff\""},
      {"line break inside", REG_SZ, std::string("a\r\nb\0", 5), "\"v\"=hex(1):61,0d,0a,62,00"},
      {"two terminators", REG_SZ, std::string("ab\0\0", 4), "\"v\"=hex(1):61,62,00,00"},
      {"expandable text", REG_EXPAND_SZ, std::string("%WINDIR%\0", 9),
       "\"v\"=hex(2):25,57,49,4e,44,49,52,25,00"},
      {"multi text", REG_MULTI_SZ, std::string("a\0b\0\0", 5), "\"v\"=hex(7):61,00,62,00,00"},
      {"dword", REG_DWORD, std::string("\x04\x03\x02\x01", 4), "\"v\"=dword:01020304"},
      {"dword of 3 bytes", REG_DWORD, std::string("\x01\x02\x03", 3), "\"v\"=hex(4):01,02,03"},
      {"empty dword", REG_DWORD, "", "\"v\"=hex(4):\r\n"},
      {"dword of 8 bytes", REG_DWORD, std::string("\1\0\0\0\2\0\0\0", 8),
       "\"v\"=hex(4):01,00,00,00,02,00,00,00"},
      {"binary, all 256 byte values", REG_BINARY, all256, "\"v\"=hex:00,01,02,03,04"},
      {"empty binary", REG_BINARY, "", "\"v\"=hex:\r\n"},
      {"REG_NONE", REG_NONE, "\x7f", "\"v\"=hex(0):7f"},
      {"big-endian dword", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\1", 4),
       "\"v\"=hex(5):00,00,00,01"},
      {"type of 8 hex digits", 0x12345678u, "x", "\"v\"=hex(12345678):78"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reload();
    ASSERT_EQ(set(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "v", c.type, bytes_of(c.data)), kSuccess);
    EXPECT_NE(slurp(hklm()).find(c.file_line), std::string::npos) << slurp(hklm());
    // Without this the query could be answered from the tree that set() just changed, and the
    // parser would go untested.
    reload();
    Value v;
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", &k), kSuccess);
    ASSERT_EQ(query_value(k, "v", &v), kSuccess);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.data, bytes_of(c.data));
    RegCloseKey(k);
  }
}

// Walks the written file line by line to check the width and the continuation marks, then reads
// the value back to show that the pieces join into the same 300 bytes.
TEST_F(RegistryFile, LongHexIsContinuedOnLinesOfAtMost80Columns) {
  std::vector<uint8_t> data(300);
  // The cast wraps modulo 256: index 37 gives 259, stored as 3. As 7 is odd, the first 256 entries
  // cover every byte value once.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(set(HKEY_LOCAL_MACHINE, "K", "Binary", REG_BINARY, data), kSuccess);
  const std::string file = slurp(hklm());
  size_t continued = 0;
  // Splits on CRLF and steps over its two characters. The loop ends exactly at the file's size, so
  // a last line without CRLF trips the assertion inside.
  for (size_t start = 0; start < file.size();) {
    const size_t end = file.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
    const std::string line = file.substr(start, end - start);
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.empty() && line.back() == '\\') {
      ++continued;
      // A continued line breaks after a comma, never inside a byte, and the next line is indented
      // by two spaces.
      EXPECT_EQ(line[line.size() - 2], ',') << line;
      EXPECT_EQ(file.substr(end + 2, 2), "  ");
    }
    start = end + 2;
  }
  // 300 bytes take 899 characters as digit pairs and commas. At 80 columns that needs at least 12
  // lines, so at least 11 of them are continued.
  EXPECT_GT(continued, 10u);
  reload();
  Value v;
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", &k), kSuccess);
  ASSERT_EQ(query_value(k, "binary", &v), kSuccess);
  EXPECT_EQ(v.data, data);
  RegCloseKey(k);
}

// Compares the whole file, so any change in spacing, order or escaping shows up. Keys come out
// depth first in creation order, each as a header, its values and a blank line; parents created on
// the way get a section even without values. "Path" is written after the Protocols key exists, yet
// appears above it because it belongs to the parent key.
TEST_F(RegistryFile, FileIsWrittenAsRegeditExportsIt) {
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols",
                        "IPX", 1),
            kSuccess);
  ASSERT_EQ(write_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Brelloc Manager", "Path",
                         "C:\\Program Files\\Brelloc"),
            kSuccess);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Empty", &k), kSuccess);
  // A null name addresses the default value, which the file shows as @. The size 5 counts the
  // terminator; with 4 the text would have to be written as hex(1).
  ASSERT_EQ(RegSetValueEx(k, nullptr, REG_SZ, "dflt", 5), kSuccess);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyEx(k, "NoValues", &sub), kSuccess);
  RegCloseKey(sub);
  EXPECT_EQ(slurp(hklm()),
            "REGEDIT4\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral\\Brelloc Manager]\r\n"
            "\"Path\"=\"C:\\\\Program Files\\\\Brelloc\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral\\Brelloc Manager\\SARVID]\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols]\r\n"
            "\"IPX\"=dword:00000001\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty]\r\n"
            "@=\"dflt\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty\\NoValues]\r\n"
            "\r\n");
  EXPECT_FALSE(fs::exists(hkcu())) << "only the hive that changed is written";
  ASSERT_EQ(write_dword(HKEY_CURRENT_USER, "Software", "x", 2), kSuccess);
  EXPECT_NE(slurp(hkcu()).find("[HKEY_CURRENT_USER\\Software]\r\n\"x\"=dword:00000002"),
            std::string::npos);
  RegCloseKey(k);
}

// Uses names made of the file's own syntax: brackets, quotes, a semicolon that could start a
// comment, a dash that could mean deletion, and leading or trailing spaces. The empty name is the
// default value, written as a bare @, so a value really named "@" has to stay distinct from it.
TEST_F(RegistryFile, OddNamesRoundTrip) {
  const std::vector<std::string> keys = {"Odd]Key", "Quote\"Key", "Caf\xe9 \xff", "semi;colon",
                                         "-dash", " spaced "};
  const std::vector<std::string> values = {"a\"b", "c\\d", "]", "\xe9t\xe9", "", "=", "@", " "};
  for (const auto& key : keys) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, ("Top\\" + key).c_str(), &k), kSuccess) << key;
    for (const auto& v : values) {
      // Each value holds its own name plus the terminator, so data attached to the wrong name
      // would be noticed. The empty name stores a single NUL.
      ASSERT_EQ(RegSetValueEx(k, v.c_str(), REG_SZ, v.c_str(), static_cast<uint32_t>(v.size() + 1)),
                kSuccess);
    }
    RegCloseKey(k);
  }
  reload();
  HKEY top = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Top", &top), kSuccess);
  std::vector<std::string> subkeys;
  ASSERT_EQ(list_subkeys(top, &subkeys), kSuccess);
  // Whole vectors are compared, so this checks the creation order as well as the spelling.
  EXPECT_EQ(subkeys, keys);
  for (const auto& key : keys) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(top, key.c_str(), &k), kSuccess) << key;
    std::vector<Value> got;
    ASSERT_EQ(list_values(k, &got), kSuccess);
    ASSERT_EQ(got.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(got[i].name, values[i]);
      std::string expect = values[i];
      expect.push_back('\0');
      EXPECT_EQ(got[i].data, bytes_of(expect));
    }
    RegCloseKey(k);
  }
  RegCloseKey(top);
}

// ---------------------------------------------------------------- case and order

TEST_F(RegistryFile, NamesCompareWithoutCaseAndKeepTheirCase) {
  // Bytes e9 and c9 are the lower and upper case of one accented letter in Windows-1252, so
  // folding ASCII letters alone would not find this key again.
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "Software\\Vextral\\Caf\xe9", "Port", 80), kSuccess);
  uint32_t d = 0;
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\vextral\\CAF\xc9", "PORT", &d), kSuccess);
  EXPECT_EQ(d, 80u);
  // Setting under another case replaces the value, which keeps its first name.
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "software\\VEXTRAL\\caf\xe9", "pORT", 81), kSuccess);
  uint32_t disposition = 0;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\VEXTRAL", &k, &disposition), kSuccess);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  reload();
  // The reload has dropped the earlier handle, so k is opened anew.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\VEXTRAL", &k), kSuccess);
  std::vector<std::string> subkeys;
  ASSERT_EQ(list_subkeys(HKEY_LOCAL_MACHINE, &subkeys), kSuccess);
  // Three spellings of this key were used above. One key exists, under the spelling that created
  // it.
  EXPECT_EQ(subkeys, std::vector<std::string>{"Software"});
  ASSERT_EQ(list_subkeys(k, &subkeys), kSuccess);
  EXPECT_EQ(subkeys, std::vector<std::string>{"Caf\xe9"});
  HKEY cafe = nullptr;
  ASSERT_EQ(RegOpenKeyEx(k, "caf\xc9", &cafe), kSuccess);
  std::vector<Value> values;
  ASSERT_EQ(list_values(cafe, &values), kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Port");
  // Hex 51 is 81, the second write, stored least significant byte first under the name given by
  // the first write.
  EXPECT_EQ(values[0].data, bytes_of(std::string("\x51\0\0\0", 4)));
  RegCloseKey(cafe);
  RegCloseKey(k);
}

// Uses the same names for subkeys and values, so one expected list serves both.
TEST_F(RegistryFile, CreationOrderOfKeysAndValuesSurvivesAReload) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Order", &k), kSuccess);
  for (const char* name : {"zeta", "alpha", "Mid", "beta"}) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyEx(k, name, &sub), kSuccess);
    RegCloseKey(sub);
    ASSERT_EQ(RegSetValueEx(k, name, REG_BINARY, name, 1), kSuccess);
  }
  // A deleted entry leaves the others in place; a new one goes last; a
  // changed one keeps its place.
  ASSERT_EQ(RegDeleteKey(k, "alpha"), kSuccess);
  ASSERT_EQ(RegDeleteValue(k, "ALPHA"), kSuccess);
  ASSERT_EQ(RegSetValueEx(k, "zeta", REG_DWORD, "\1\2\3\4", 4), kSuccess);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyEx(k, "alpha", &sub), kSuccess);
  RegCloseKey(sub);
  ASSERT_EQ(RegSetValueEx(k, "alpha", REG_BINARY, "a", 1), kSuccess);
  RegCloseKey(k);

  reload();
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Order", &k), kSuccess);
  // Trace: zeta, alpha, Mid, beta; deleting alpha leaves zeta, Mid, beta; changing zeta moves
  // nothing; adding alpha again puts it last.
  const std::vector<std::string> expect = {"zeta", "Mid", "beta", "alpha"};
  std::vector<std::string> keys;
  ASSERT_EQ(list_subkeys(k, &keys), kSuccess);
  EXPECT_EQ(keys, expect);
  std::vector<Value> values;
  ASSERT_EQ(list_values(k, &values), kSuccess);
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  EXPECT_EQ(names, expect);
  EXPECT_EQ(values[0].type, REG_DWORD);
  RegCloseKey(k);
}

// ---------------------------------------------------------------- files by hand

TEST_F(RegistryFile, HandWrittenFileIsRead) {
  // Mixes CRLF and bare LF, and puts comments and a blank line ahead of the header. It also has
  // spaces around "=", a tab before continued data, upper-case HEX, a short dword, trailing
  // commas, a section reopened in another case, and a last line with no line end.
  spit(hklm(),
       "; written by hand\r\n"
       "\r\n"
       "REGEDIT4\r\n"
       "\r\n"
       "; a comment\n"
       "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\n"
       "\"Text\" = \"x\\\\y\"   \r\n"
       "\"Bin\"=hex:01,02,\\\r\n"
       "  03,04,\\\n"
       "\t05\r\n"
       "\"Exp\"=HEX(2):25,00\n"
       "  @=dword:ff\n"
       "\"Gone\"=dword:1\n"
       "\"Gone\"=-\n"
       "\"Trail\"=hex: 0a , 0B ,\n"
       "[HKEY_LOCAL_MACHINE\\Software\\Doomed]\n"
       "[HKEY_LOCAL_MACHINE\\Software\\Doomed\\Child]\n"
       "[-HKEY_LOCAL_MACHINE\\Software\\Doomed]\n"
       "[-HKEY_LOCAL_MACHINE\\Software\\NeverWas]\n"
       "[hkey_local_machine\\SOFTWARE\\a\\b]\n"
       "\"Text\"=\"again\"\n"
       "\"Later\"=\"\"");
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B", &k), kSuccess) << registry_error();
  EXPECT_EQ(registry_error(), "");
  std::vector<Value> values;
  ASSERT_EQ(list_values(k, &values), kSuccess);
  // The six are Text, Bin, Exp, the default value, Trail and Later. "Gone" was set and then
  // removed by its "=-" line.
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0].name, "Text");
  // The reopened section replaces the text but leaves the value first in the list.
  EXPECT_EQ(values[0].data, bytes_of(std::string("again\0", 6)));
  EXPECT_EQ(values[1].name, "Bin");
  EXPECT_EQ(values[1].type, REG_BINARY);
  EXPECT_EQ(values[1].data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(values[2].type, REG_EXPAND_SZ);
  EXPECT_EQ(values[2].data, (std::vector<uint8_t>{0x25, 0}));
  EXPECT_EQ(values[3].name, "");
  EXPECT_EQ(values[3].type, REG_DWORD);
  // A dword may have fewer than 8 digits: ff becomes 000000ff, stored as ff 00 00 00.
  EXPECT_EQ(values[3].data, (std::vector<uint8_t>{0xff, 0, 0, 0}));
  EXPECT_EQ(values[4].name, "Trail");
  // Blanks around bytes and one trailing comma are tolerated, and the comma adds no empty byte.
  EXPECT_EQ(values[4].data, (std::vector<uint8_t>{0x0a, 0x0b}));
  EXPECT_EQ(values[5].name, "Later");
  std::vector<std::string> keys;
  HKEY sw = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", &sw), kSuccess);
  ASSERT_EQ(list_subkeys(sw, &keys), kSuccess);
  // Deleting Doomed took its Child along. Deleting NeverWas, which did not exist, was neither an
  // error nor a way to create it.
  EXPECT_EQ(keys, std::vector<std::string>{"A"});
  // A change writes the file in the regular form and keeps everything.
  ASSERT_EQ(RegSetValueEx(k, "New", REG_DWORD, "\1\0\0\0", 4), kSuccess);
  const std::string file = slurp(hklm());
  // The rewritten file begins with the header, so the comment that stood before it is not carried
  // over.
  EXPECT_EQ(file.rfind("REGEDIT4\r\n\r\n", 0), 0u);
  EXPECT_NE(file.find("\"Bin\"=hex:01,02,03,04,05\r\n"), std::string::npos) << file;
  reload();
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B", &k), kSuccess);
  std::vector<Value> again;
  ASSERT_EQ(list_values(k, &again), kSuccess);
  // The six values from the hand-written text plus "New", which goes last, so the old indexes
  // still line up in the loop below.
  ASSERT_EQ(again.size(), 7u);
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(again[i].data, values[i].data);
  RegCloseKey(k);
  RegCloseKey(sw);
}

// A file of no bytes counts as a hive without keys and can be written to, while a file with
// content but no header is refused as malformed.
TEST_F(RegistryFile, EmptyFileIsAnEmptyHive) {
  spit(hklm(), "");
  std::vector<std::string> keys;
  EXPECT_EQ(list_subkeys(HKEY_LOCAL_MACHINE, &keys), kSuccess);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "v", 1), kSuccess);
}

struct MalformedCase {
  const char* what;
  std::string file;
  // Counted from 1. For a value continued over several lines it is the line where the value
  // starts.
  int line;
  // A fragment to look for within the message, so the full wording may change around it.
  const char* message;
};

// For each bad text, checks the reported position and reason, that reads and writes are both
// refused, and that the bytes on disk stay as they were. Refusing writes matters because a write
// replaces the whole file and would discard what could not be parsed.
TEST_F(RegistryFile, MalformedHiveIsReportedAndNeverOverwritten) {
  const std::string h = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n";
  std::string deep = "REGEDIT4\n[HKEY_LOCAL_MACHINE";
  // 513 levels of one-letter names, so the depth is refused and not the length of a name.
  for (int i = 0; i < 513; ++i) deep += "\\k";
  deep += "]\n";
  const MalformedCase cases[] = {
      {"no header", "[HKEY_LOCAL_MACHINE\\K]\n", 1, "not a REGEDIT4 file"},
      {"regedit 5 header", "Windows Registry Editor Version 5.00\n", 1, "not a REGEDIT4 file"},
      {"UTF-16 file", std::string("\xff\xfeR\0E\0", 6), 1, "NUL byte"},
      {"NUL byte", h + std::string("\"a\"=\"x\0y\"\r\n", 10), 4, "NUL byte"},
      {"unclosed key", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K\n", 3, "closing ']'"},
      {"other hive", "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n", 2, "not in HKEY_LOCAL_MACHINE"},
      {"hive name prefix", "REGEDIT4\n[HKEY_LOCAL_MACHINEX\\K]\n", 2, "not in"},
      {"empty key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\\\B]\n", 2, "empty key name"},
      {"trailing backslash", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A\\]\n", 2, "empty key name"},
      {"long key name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n", 2,
       "longer than 255"},
      {"too deep", deep, 2, "nested too deep"},
      {"delete root", "REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", 2, "root key"},
      {"value before key", "REGEDIT4\n\"a\"=\"b\"\n", 2, "before the first key"},
      {"value after deletion", "REGEDIT4\n[-HKEY_LOCAL_MACHINE\\K]\n\"a\"=\"b\"\n", 3,
       "after a key deletion"},
      {"garbage line", h + "hello\r\n", 4, "expected a [key] line"},
      {"no equals", h + "\"a\" \"b\"\r\n", 4, "expected '='"},
      {"unterminated name", h + "\"abc=1\r\n", 4, "unterminated"},
      {"unterminated text", h + "\"a\"=\"abc\r\n", 4, "unterminated"},
      {"unknown escape", h + "\"a\"=\"C:\\Windows\"\r\n", 4, "unknown escape"},
      {"text after quote", h + "\"a\"=\"abc\" x\r\n", 4, "after the closing quote"},
      {"bad dword", h + "\"a\"=dword:xyz\r\n", 4, "dword"},
      {"long dword", h + "\"a\"=dword:123456789\r\n", 4, "dword"},
      {"empty dword", h + "\"a\"=dword:\r\n", 4, "dword"},
      {"bad hex byte", h + "\"a\"=hex:1g\r\n", 4, "invalid byte"},
      {"three digit byte", h + "\"a\"=hex:123\r\n", 4, "invalid byte"},
      {"empty byte", h + "\"a\"=hex:01,,02\r\n", 4, "empty byte"},
      {"lone comma", h + "\"a\"=hex:,\r\n", 4, "empty byte"},
      {"bad hex type", h + "\"a\"=hex(zz):01\r\n", 4, "hex(N)"},
      {"unclosed hex type", h + "\"a\"=hex(2:01\r\n", 4, "hex(N)"},
      {"hex without colon", h + "\"a\"=hex 01\r\n", 4, "expected ':'"},
      {"continued at end", h + "\"a\"=hex:01,\\\r\n", 4, "past the end"},
      {"bad byte on continued line", h + "\"a\"=hex:01,\\\r\n  zz\r\n", 4, "invalid byte"},
      {"unknown data", h + "\"a\"=qword:1\r\n", 4, "value data"},
      {"error after good lines", h + "\"a\"=dword:1\r\n\r\n[HKEY_LOCAL_MACHINE\\L]\r\n\"b\"=\r\n",
       7, "value data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reload();
    spit(hklm(), c.file);
    HKEY k = nullptr;
    // Many of these texts define K before the bad line. The open still fails, because a hive is
    // taken whole or not at all.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", &k), kRegistryCorrupt);
    // Messages have the form path:line: reason, so the prefix pins down both the file and the
    // line.
    const std::string prefix = hklm().string() + ":" + std::to_string(c.line) + ": ";
    const std::string error = registry_error();
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    std::vector<std::string> keys;
    EXPECT_EQ(list_subkeys(HKEY_LOCAL_MACHINE, &keys), kRegistryCorrupt) << "cached verdict";
    EXPECT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "v", 1), kRegistryCorrupt);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "New", &k), kRegistryCorrupt);
    EXPECT_EQ(slurp(hklm()), c.file) << "the file is left as it was";
    EXPECT_TRUE(temp_files(dir()).empty());
    // The other hive is unaffected.
    EXPECT_EQ(write_dword(HKEY_CURRENT_USER, "K", "v", 1), kSuccess);
  }
  // Mended by hand, the hive is used again and the error is gone.
  spit(hklm(), h);
  EXPECT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "v", 1), kSuccess);
  EXPECT_EQ(registry_error(), "");
}

// Whatever the bytes, the parser answers (never crashes), and a tree it
// accepts is written in a form that reads back to the same tree.
TEST(RegistryParser, SurvivesMutatedFilesAndNormalisesWhatItAccepts) {
  const std::string base =
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"s\"=\"t\\\\x\\\"\"\r\n@=dword:0000abcd\r\n"
      "\"b\"=hex:01,02,\\\r\n  03\r\n\"m\"=hex(7):61,00,00\r\n[-HKEY_LOCAL_MACHINE\\A\\B]\r\n"
      "[HKEY_LOCAL_MACHINE\\A\\C]\r\n\"d\"=-\r\n; c\r\n";
  // Mostly characters with meaning in the format, so that edits often produce nearly valid text.
  // The uses below take sizeof minus 1 to leave out the literal's terminator.
  const char alphabet[] = "[]\\\"@=-:,;()hexdword0123456789abcdef \t\r\n\x80\xff";
  // A fixed seed makes every run try the same sequence, so a failure can be repeated.
  std::mt19937 rng(12345);
  size_t accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The range includes the end so that an insertion can append. Adding 1 also keeps the
      // divisor above zero once a truncation has emptied the string; the erase and replace cases
      // then need their own bounds checks.
      const size_t at = rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0: s.resize(at); break;
        case 1: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 2: if (at < s.size()) s.erase(at, 1); break;
        default: if (at < s.size()) s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
      }
    }
    detail::KeyNode root;
    // The parser checks each key path against the root's name, so it must be set before parsing.
    root.name = "HKEY_LOCAL_MACHINE";
    std::string error;
    if (!detail::parse_regfile(s, "f", &root, &error)) {
      EXPECT_EQ(error.rfind("f:", 0), 0u) << error;
      // The tree is either filled completely or left untouched, which lets a caller pass its root
      // without cleaning up after a failure.
      EXPECT_TRUE(root.subkeys.empty() && root.values.empty()) << "a failed parse changes nothing";
      continue;
    }
    ++accepted;
    const std::string written = detail::write_regfile(root);
    detail::KeyNode again;
    again.name = root.name;
    ASSERT_TRUE(detail::parse_regfile(written, "g", &again, &error)) << error << "\n" << written;
    // Compares texts instead of walking trees: writing, parsing and writing again has to give the
    // same bytes.
    ASSERT_EQ(detail::write_regfile(again), written) << s;
  }
  // Guards against a parser that rejects everything, with which the checks on accepted files would
  // never run.
  EXPECT_GT(accepted, 100u);
}

// A key of many values and subkeys, deleted and added again in the file and
// through the calls: every name is found under any case, the others keep
// their places and what is added goes last.
TEST(RegistryParser, ManyNamesDeletedAndAddedAgainKeepTheirOrder) {
  constexpr int kCount = 3000;
  std::string file = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\K]\r\n";
  // Names with the letters that only the Windows-1252 mapping folds.
  auto name = [](int i) { return "Caf\xe9\x9a" + std::to_string(i); };
  auto other_case = [](int i) { return "CAF\xc9\x8a" + std::to_string(i); };
  for (int i = 0; i < kCount; ++i) {
    char dword[16];
    // Written without leading zeros, for example 2999 as bb7, so short dwords are covered as well.
    std::snprintf(dword, sizeof dword, "%x", i);
    file += "\"" + name(i) + "\"=dword:" + dword + "\r\n";
  }
  for (int i = 0; i < kCount; ++i) file += "[HKEY_LOCAL_MACHINE\\K\\" + name(i) + "]\r\n";
  // Reopens K, because the parser is now inside the last subkey and the value deletions below
  // belong to K itself.
  file += "[HKEY_LOCAL_MACHINE\\K]\r\n";
  // Deletes numbers 0, 3, 6 and so on up to 2997, a thousand values, each by the spelling it was
  // not created with.
  for (int i = 0; i < kCount; i += 3) file += "\"" + other_case(i) + "\"=-\r\n";
  for (int i = 0; i < kCount; i += 3) file += "[-HKEY_LOCAL_MACHINE\\K\\" + other_case(i) + "]\r\n";
  // The section is opened again first, since a value line right after a key deletion is an error.
  // Number 0 then returns under its other spelling.
  file += "[HKEY_LOCAL_MACHINE\\K]\r\n\"" + other_case(0) + "\"=dword:ffff\r\n";
  file += "[HKEY_LOCAL_MACHINE\\K\\" + other_case(0) + "]\r\n";

  detail::KeyNode root;
  root.name = "HKEY_LOCAL_MACHINE";
  std::string error;
  ASSERT_TRUE(detail::parse_regfile(file, "f", &root, &error)) << error;
  detail::KeyNode* k = root.find_subkey("k");
  ASSERT_NE(k, nullptr);
  // The expected names are 1, 2, 4, 5 and so on to 2999 in their old order, then the number 0 that
  // was added again: 2001 in all.
  std::vector<std::string> want;
  for (int i = 1; i < kCount; ++i)
    if (i % 3 != 0) want.push_back(name(i));
  want.push_back(other_case(0));
  auto names_of = [](const detail::KeyNode& key) {
    std::vector<std::string> values, subkeys;
    for (const auto& v : key.values) values.push_back(v.name);
    for (const auto& sub : key.subkeys) subkeys.push_back(sub->name);
    return std::make_pair(values, subkeys);
  };
  EXPECT_EQ(names_of(*k).first, want);
  EXPECT_EQ(names_of(*k).second, want);
  for (int i = 0; i < kCount; ++i) {
    const detail::ValueNode* v = k->find_value(other_case(i));
    if (i % 3 != 0) {
      ASSERT_NE(v, nullptr) << i;
      // The low two bytes are enough, as numbers stay below 3000: 2999 is stored as b7 0b, which
      // gives 0xbb7 again.
      EXPECT_EQ(v->data[0] | v->data[1] << 8, i & 0xffff) << i;
      EXPECT_NE(k->find_subkey(other_case(i)), nullptr) << i;
    } else if (i != 0) {
      EXPECT_EQ(v, nullptr) << i;
      EXPECT_EQ(k->find_subkey(name(i)), nullptr) << i;
    }
  }

  // Deleting through the calls closes the gap at once: the names after it
  // are still found, by position and by name.
  for (int i = 1; i < kCount; i += 2) {
    if (i % 3 == 0) continue;
    ASSERT_TRUE(k->delete_value(other_case(i))) << i;
    ASSERT_TRUE(k->delete_subkey(name(i))) << i;
  }
  EXPECT_FALSE(k->delete_value(name(1))) << "already gone";
  want.erase(std::remove_if(want.begin(), want.end(),
                            [&](const std::string& n) {
                              // Cuts off the 5-byte prefix to recover the number.
                              const int i = std::stoi(n.substr(5));
                              return i % 2 == 1 && n != other_case(0);
                            }),
             want.end());
  EXPECT_EQ(names_of(*k).first, want);
  EXPECT_EQ(names_of(*k).second, want);
  for (size_t i = 0; i < want.size(); ++i) {
    // Compares addresses, not just names: the lookup must lead to the very entry at that position.
    // A position kept from before the deletions would point at a neighbour.
    EXPECT_EQ(k->find_value(want[i]), &k->values[i]) << want[i];
    EXPECT_EQ(k->find_subkey(want[i]), k->subkeys[i].get()) << want[i];
  }
  // The name was deleted above, so this is an addition and goes to the end.
  k->set_value(name(1), REG_SZ, {0});
  EXPECT_EQ(k->values[k->values.size() - 1].name, name(1));

  const std::string written = detail::write_regfile(root);
  detail::KeyNode again;
  again.name = root.name;
  ASSERT_TRUE(detail::parse_regfile(written, "g", &again, &error)) << error;
  EXPECT_EQ(detail::write_regfile(again), written);
}

// ---------------------------------------------------------------- processes

TEST_F(RegistryFile, TwoProcessesWritingAtOnceLoseNoUpdate) {
  constexpr int kPerProcess = 200;
  // Done before the fork, so the children begin from a process that has already used the hive and
  // have to notice each other's changes.
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "Shared", "Before", 7), kSuccess);
  // The pipe serves as a starting gate. Nobody writes to it; the children wait for end of file,
  // which comes when the last write end is closed.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    pids[p] = ::fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      ::close(go[1]);
      char c;
      // Returns 0 at end of file. Each child has closed its own write end first, as otherwise it
      // would keep the pipe open and wait for itself.
      if (::read(go[0], &c, 1) != 0) _exit(2);  // wait until both children exist
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
        failures += write_dword(HKEY_LOCAL_MACHINE, "Shared", name, static_cast<uint32_t>(i)) !=
                    kSuccess;
      }
      // _exit ends the child without running the parent's exit handlers or flushing output buffers
      // copied by the fork.
      _exit(failures ? 1 : 0);
    }
  }
  ::close(go[0]);
  ::close(go[1]);  // both start now
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  reload();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Shared", &k), kSuccess);
  uint32_t count = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, &count, nullptr, nullptr), kSuccess);
  // 200 values from each child plus "Before", 401 in all.
  EXPECT_EQ(count, 2u * kPerProcess + 1);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      uint32_t d = 0;
      const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
      ASSERT_EQ(read_dword(HKEY_LOCAL_MACHINE, "Shared", name, &d), kSuccess) << name;
      EXPECT_EQ(d, static_cast<uint32_t>(i));
    }
  }
  RegCloseKey(k);
}

// Each thread has its own key but shares the hive, the cached tree and the handle table with the
// others. Handles are opened and closed on every pass so that this bookkeeping is contended too.
TEST_F(RegistryFile, ThreadsWritingAtOnceLoseNoUpdate) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, ("T" + std::to_string(t)).c_str(), &k),
                  kSuccess);
        const uint32_t v = static_cast<uint32_t>(i);
        ASSERT_EQ(RegSetValueEx(k, std::to_string(i).c_str(), REG_DWORD, &v, 4), kSuccess);
        ASSERT_EQ(RegCloseKey(k), kSuccess);
      }
    });
  }
  // All threads must be finished before reload(), which would invalidate handles still in use.
  for (auto& th : threads) th.join();
  reload();
  for (int t = 0; t < 4; ++t) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, ("T" + std::to_string(t)).c_str(), &k), kSuccess);
    std::vector<Value> values;
    ASSERT_EQ(list_values(k, &values), kSuccess);
    EXPECT_EQ(values.size(), 25u);
    RegCloseKey(k);
  }
}

// Global because the hook is a lambda without captures and has no other way to reach the
// descriptor.
int g_report_fd = -1;

// Stops a child between filling the temporary file and renaming it, then kills it there. The hive
// must still be the old one, and the remains must not hinder the next writer.
TEST_F(RegistryFile, WriterKilledBeforeRenameLeavesTheOldHiveReadable) {
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "Old", 1), kSuccess);
  const std::string before = slurp(hklm());
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    g_report_fd = report[1];
    set_before_rename_hook_for_tests([] {
      // The temporary file is complete; tell the parent, then wait to die
      // while holding the hive's lock.
      if (::write(g_report_fd, "x", 1) != 1) _exit(3);
      while (true) ::pause();
    });
    write_dword(HKEY_LOCAL_MACHINE, "K", "New", 2);
    // Reached only if the write returns, which means the hook did not hold it; the parent then
    // sees a normal exit and not a death by signal.
    _exit(4);
  }
  ::close(report[1]);
  char c = 0;
  // Waits until the child is inside the hook. The parent has closed its own write end, so a child
  // that dies early makes this return 0 and fail, where it would otherwise block for good.
  ASSERT_EQ(::read(report[0], &c, 1), 1);
  ::close(report[0]);
  EXPECT_EQ(temp_files(dir()).size(), 1u);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // SIGKILL cannot be caught, so no cleanup ran in the child and the temporary file is left for
  // the next writer.
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(slurp(hklm()), before);
  reload();
  uint32_t d = 0;
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "K", "Old", &d), kSuccess);
  EXPECT_EQ(d, 1u);
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "K", "New", &d), kFileNotFound);
  // The dead writer's lock went with it; the next write succeeds and clears
  // its temporary file away.
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "Next", 3), kSuccess);
  EXPECT_TRUE(temp_files(dir()).empty());
  reload();
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "K", "Old", &d), kSuccess);
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "K", "Next", &d), kSuccess);
  EXPECT_EQ(d, 3u);
}

// Counts calls of the rename hook, which stand for replacements of a hive file.
int g_hive_writes = 0;

// A multi-value write is one change: one replacement for the whole record, none when nothing
// differs, and no effect at all if one entry is refused.
TEST_F(RegistryFile, SeveralValuesOfOneKeyLandInOneWrite) {
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office", "Priority", 7), kSuccess);
  // The setup write above came before the hook was installed, so the count covers just the writes
  // under test.
  g_hive_writes = 0;
  set_before_rename_hook_for_tests([] { ++g_hive_writes; });
  std::vector<Value> record = {string_value("Name", "Office"), string_value("Port", "LPT1:"),
                               dword_value("Priority", 1), dword_value("Attributes", 0x240),
                               Value{"Raw", REG_BINARY, {1, 0, 2}}};
  ASSERT_EQ(write_values(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office", record), kSuccess);
  EXPECT_EQ(g_hive_writes, 1) << "one replacement of the hive for the whole record";
  // The same values again change nothing and write nothing; a new key and
  // its value are one write.
  ASSERT_EQ(write_values(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office", record), kSuccess);
  EXPECT_EQ(g_hive_writes, 1);
  ASSERT_EQ(write_values(HKEY_LOCAL_MACHINE, "Print\\Printers\\New", {dword_value("Status", 0)}), kSuccess);
  EXPECT_EQ(g_hive_writes, 2);

  reload();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office", &k), kSuccess);
  std::vector<Value> values;
  ASSERT_EQ(list_values(k, &values), kSuccess);
  RegCloseKey(k);
  // Five and not six, because the record's "Priority" replaces the existing value. The order
  // becomes Priority, Name, Port, Attributes, Raw.
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0].name, "Priority") << "a value that was there keeps its place";
  EXPECT_EQ(values[0].data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(values[1].name, "Name");
  EXPECT_EQ(values[1].type, REG_SZ);
  EXPECT_EQ(values[1].data, bytes_of(std::string("Office", 7)));
  // Attributes: 0x240 with its lowest byte first.
  EXPECT_EQ(values[3].data, (std::vector<uint8_t>{0x40, 0x02, 0, 0}));
  EXPECT_EQ(values[4].type, REG_BINARY);

  // One refused name: none of the values changes and nothing is written.
  const std::string before = slurp(hklm());
  // The valid entry comes first on purpose: if entries were applied as they were checked, Priority
  // would already be 2 when the bad name is found.
  EXPECT_EQ(write_values(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office",
                         {dword_value("Priority", 2), string_value("Bad\nName", "x")}),
            kInvalidParameter);
  EXPECT_EQ(g_hive_writes, 2);
  EXPECT_EQ(slurp(hklm()), before);
  uint32_t d = 0;
  // Reads through the calls as well, since a changed cached tree would not show in the file.
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "Print\\Printers\\Office", "Priority", &d), kSuccess);
  EXPECT_EQ(d, 1u);
}

// A handle stands for a path, not for a node of one particular tree. After the file is replaced,
// the same handle finds the key in the new tree, or reports that it is gone.
TEST_F(RegistryFile, ChangesByAnotherProcessAreSeenThroughOpenHandles) {
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "Software\\App", "v", 1), kSuccess);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\App", &k), kSuccess);
  uint32_t d = 0, size = 4;
  ASSERT_EQ(RegQueryValueEx(k, "v", nullptr, &d, &size), kSuccess);
  EXPECT_EQ(d, 1u);
  // Another writer replaces the file (same length, so only the identity of
  // the file tells the change).
  const std::string replaced = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\APP]\r\n\"V\"=dword:00000002\r\n";
  // Written beside the hive and renamed over it, so a new file appears under the name in one step,
  // as another writer would leave it.
  spit(dir() / "other.reg", replaced);
  fs::rename(dir() / "other.reg", hklm());
  ASSERT_EQ(RegQueryValueEx(k, "v", nullptr, &d, &size), kSuccess);
  EXPECT_EQ(d, 2u);
  // A change through the handle keeps what the other writer put there.
  ASSERT_EQ(RegSetValueEx(k, "w", REG_DWORD, &d, 4), kSuccess);
  EXPECT_NE(slurp(hklm()).find("\"V\"=dword:00000002"), std::string::npos);
  // The key removed from the file: the handle answers kKeyDeleted.
  spit(dir() / "other.reg", "REGEDIT4\r\n");
  fs::rename(dir() / "other.reg", hklm());
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, &d, &size), kKeyDeleted);
  EXPECT_EQ(RegSetValueEx(k, "w", REG_DWORD, &d, 4), kKeyDeleted);
  EXPECT_EQ(slurp(hklm()), "REGEDIT4\r\n") << "a failed change writes nothing";
  // A handle whose key has vanished is still an open handle and can be closed.
  EXPECT_EQ(RegCloseKey(k), kSuccess);
}

TEST_F(RegistryFile, FilesAreCreatedPrivateAndTheFolderIsMade) {
  EXPECT_FALSE(fs::exists(dir()));
  std::vector<std::string> keys;
  EXPECT_EQ(list_subkeys(HKEY_LOCAL_MACHINE, &keys), kSuccess) << "an absent hive is empty";
  EXPECT_FALSE(fs::exists(dir())) << "reading creates nothing";
  ::umask(022);
  // With the umask at 022, default creation modes would give 0644 for files and 0755 for the
  // folder. The tighter modes checked below must therefore be asked for explicitly.
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "v", 1), kSuccess);
  for (const fs::path& p : {hklm(), fs::path(hklm().string() + ".lock")}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Renaming a new file over the hive's path would replace the link itself. The write has to find
// the target, lock and replace it there, and give the replacement the old file's mode.
TEST_F(RegistryFile, ALinkedHiveIsWrittenThroughAndKeepsItsMode) {
  const fs::path shared = root_ / "shared" / "machine.reg";
  spit(shared, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"a\"=dword:00000001\r\n");
  fs::permissions(shared, fs::perms(0640));
  fs::create_directories(dir());
  fs::create_symlink(shared, hklm());
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "b", 2), kSuccess);
  EXPECT_TRUE(fs::is_symlink(hklm())) << "the link stays";
  EXPECT_NE(slurp(shared).find("\"b\"=dword:00000002"), std::string::npos);
  EXPECT_NE(slurp(shared).find("\"a\"=dword:00000001"), std::string::npos);
  EXPECT_TRUE(fs::exists(shared.string() + ".lock")) << "locked beside the file itself";
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  // 0640 was set by hand above; a newly created hive would have 0600.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Needs no permission tricks: a plain file in the folder's place stops even root from creating
// anything below it.
TEST_F(RegistryFile, UnwritableFolderIsAnIoError) {
  spit(root_ / "registry", "a file where the folder should be");
  EXPECT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "v", 1), kRegistryIoFailed);
  EXPECT_NE(registry_error().find("registry"), std::string::npos) << registry_error();
}

// What a process saw after its changes to a hive failed to reach the file.
struct AfterFailedWrites {
  // The record has nothing but 32-bit integers, so the child can send its raw bytes through the
  // pipe. Codes start at -1 until a call fills them in.
  int32_t set_new = -1, set_old = -1, create = -1, remove = -1;  // the failing calls
  int32_t set_many = -1;      // one change of several values, "Old" among them
  int32_t read_many = -1;     // a value that change added
  int32_t read_old = -1;
  uint32_t old_value = 0;
  int32_t read_new = -1;      // the value the failed write added
  int32_t open_made = -1;     // the key the failed create added
  int32_t read_kept = -1;     // the value the failed delete removed
  uint32_t value_count = 0;
};

// Runs, in a child process, a round of changes that cannot be written and
// then reads the hive back. Before the changes, prepare() makes the write
// fail; the child has read the hive first, so what it caches is current.
AfterFailedWrites fail_writes_in_child(const std::function<void()>& prepare) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(report[0]);
    AfterFailedWrites seen;
    uint32_t d = 0;
    // Fills the cache first. The later reads then show whether the failed changes were undone in
    // memory, not merely absent from the file.
    if (read_dword(HKEY_LOCAL_MACHINE, "K", "Old", &d) != kSuccess) _exit(2);
    prepare();
    seen.set_new = write_dword(HKEY_LOCAL_MACHINE, "K", "New", 2);
    seen.set_old = write_dword(HKEY_LOCAL_MACHINE, "K", "Old", 9);
    seen.set_many = write_values(HKEY_LOCAL_MACHINE, "K", {string_value("Many", "m"), dword_value("Old", 8)});
    HKEY k = nullptr;
    seen.create = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "K\\Made", &k);
    // Opening an existing key needs no write, so it is expected to work even here.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", &k) != kSuccess) _exit(3);
    seen.remove = RegDeleteValue(k, "Keep");
    seen.read_old = read_dword(HKEY_LOCAL_MACHINE, "K", "Old", &seen.old_value);
    seen.read_new = read_dword(HKEY_LOCAL_MACHINE, "K", "New", &d);
    std::string many;
    seen.read_many = read_string(HKEY_LOCAL_MACHINE, "K", "Many", &many);
    HKEY made = nullptr;
    seen.open_made = RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K\\Made", &made);
    seen.read_kept = read_dword(HKEY_LOCAL_MACHINE, "K", "Keep", &d);
    RegQueryInfoKey(k, nullptr, nullptr, &seen.value_count, nullptr, nullptr);
    // The record is 48 bytes, small enough for a pipe to carry in one piece, so one write and one
    // read suffice.
    const bool sent = ::write(report[1], &seen, sizeof seen) == sizeof seen;
    _exit(sent ? 0 : 4);
  }
  ::close(report[1]);
  AfterFailedWrites seen;
  // Read before waiting. A child that exits early closes its end, the read comes up short, and the
  // check below reports the status.
  const bool got = ::read(report[0], &seen, sizeof seen) == sizeof seen;
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return seen;
}

// Changes the owner of everything under root to uid.
bool chown_all(const fs::path& root, uid_t uid) {
  if (::chown(root.c_str(), uid, uid) != 0) return false;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (::lchown(e.path().c_str(), uid, uid) != 0) return false;
  }
  return true;
}

// Makes writes fail in two places, when the temporary file is created and when it is filled. In
// both, a later read in the same process must agree with the file.
TEST_F(RegistryFile, AWriteThatFailsChangesNothingAnyoneReads) {
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "Old", 1), kSuccess);
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "K", "Keep", 3), kSuccess);
  const std::string before = slurp(hklm());
  // Local copies, so the lambda can capture them by value and run without the fixture object.
  const fs::path folder = dir();
  const fs::path root = root_;
  struct Case {
    const char* what;
    std::function<void()> prepare;  // runs in the child
  } cases[] = {
      // No temporary file can be made beside the hive. Root writes into any
      // folder, so a root test first becomes an ordinary user who owns it.
      {"read-only folder",
       [folder, root] {
         if (::geteuid() == 0) {
           constexpr uid_t kNobody = 65534;
           // The order matters: changing owners needs root, so it comes before giving root up.
           if (!chown_all(root, kNobody)) _exit(8);
           // The group goes first, because after setuid the process may no longer change it.
           if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(5);
         }
         // Mode 0500 lets the owner list and enter the folder but not create files in it.
         if (::chmod(folder.c_str(), 0500) != 0) _exit(6);
       }},
      // The temporary file is made but cannot be filled, as on a full disk.
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // Any file stops at 16 bytes, less than the hive needs. SIGXFSZ is ignored first because
         // its default action ends the process; ignored, the write returns an error instead. The
         // limit does not apply to pipes, so the 48-byte report still gets through.
         const struct rlimit limit = {16, 16};
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder's mode outlives the child, so it is restored right afterwards for the next case
    // and for the cleanup.
    const AfterFailedWrites seen = fail_writes_in_child(c.prepare);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(seen.set_new, kRegistryIoFailed);
    EXPECT_EQ(seen.set_old, kRegistryIoFailed);
    EXPECT_EQ(seen.create, kRegistryIoFailed);
    EXPECT_EQ(seen.set_many, kRegistryIoFailed);
    EXPECT_EQ(seen.read_many, kFileNotFound);
    EXPECT_EQ(seen.remove, kRegistryIoFailed);
    EXPECT_EQ(seen.read_old, kSuccess);
    EXPECT_EQ(seen.old_value, 1u) << "the value the file holds";
    EXPECT_EQ(seen.read_new, kFileNotFound);
    EXPECT_EQ(seen.open_made, kFileNotFound);
    EXPECT_EQ(seen.read_kept, kSuccess);
    // Old and Keep: neither added value remains, and the failed delete took nothing away.
    EXPECT_EQ(seen.value_count, 2u);
    EXPECT_EQ(slurp(hklm()), before);
    EXPECT_TRUE(temp_files(dir()).empty());
  }
}

// ---------------------------------------------------------------- the calls

class RegistryMemory : public ::testing::Test {
 protected:
  // Switching to memory hives also empties them, so each test starts without keys and needs no
  // folder.
  void SetUp() override { use_memory_hives(true); }
  void TearDown() override { use_memory_hives(false); }
};

TEST_F(RegistryMemory, QueryValueSizeSemantics) {
  ASSERT_EQ(set(HKEY_LOCAL_MACHINE, "K", "v", REG_BINARY, {1, 2, 3, 4, 5}), kSuccess);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "K", &k), kSuccess);
  uint32_t type = 99, size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "v", &type, nullptr, &size), kSuccess) << "no buffer: size only";
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 5u);
  uint8_t buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  // One byte short of the five stored. The call reports the size needed and leaves the buffer
  // untouched, so a caller can enlarge it and ask again.
  size = 4;
  EXPECT_EQ(RegQueryValueEx(k, "v", &type, buf, &size), kMoreData);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buf[0], 9) << "nothing copied";
  size = 5;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, buf, &size), kSuccess);
  EXPECT_EQ(buf[4], 5);
  // On success the size is an output as well: it goes in as 8, the room available, and comes back
  // as 5.
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, buf, &size), kSuccess);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(RegQueryValueEx(k, "v", &type, nullptr, nullptr), kSuccess) << "type only";
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, buf, nullptr), kInvalidParameter);
  EXPECT_EQ(RegQueryValueEx(k, "absent", nullptr, nullptr, &size), kFileNotFound);
  // A null name and an empty name both mean the default value, as the set and query below show.
  EXPECT_EQ(RegQueryValueEx(k, nullptr, nullptr, nullptr, &size), kFileNotFound)
      << "no default value set";
  ASSERT_EQ(RegSetValueEx(k, "", REG_SZ, "d", 2), kSuccess);
  EXPECT_EQ(RegQueryValueEx(k, nullptr, &type, nullptr, &size), kSuccess);
  EXPECT_EQ(size, 2u);
  ASSERT_EQ(RegSetValueEx(k, "empty", REG_BINARY, nullptr, 0), kSuccess);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(k, "empty", &type, buf, &size), kSuccess);
  EXPECT_EQ(size, 0u);
  RegCloseKey(k);
}

TEST_F(RegistryMemory, EnumerationSizesAndEnd) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "E", &k), kSuccess);
  char name[16];
  uint32_t name_size = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(k, 0, name, &name_size), kNoMoreItems) << "empty key";
  EXPECT_EQ(RegEnumValue(k, 0, name, &name_size, nullptr, nullptr, nullptr), kNoMoreItems);
  HKEY sub = nullptr;
  ASSERT_EQ(RegCreateKeyEx(k, "Sub1234", &sub), kSuccess);
  RegCloseKey(sub);
  ASSERT_EQ(RegSetValueEx(k, "Val", REG_SZ, "abcdef", 7), kSuccess);

  // "Sub1234" has 7 characters and needs 8 with its terminator. A refusal reports 8, the room
  // required; success reports 7, the length without the terminator. The retry can therefore use
  // the reported size directly.
  name_size = 7;  // room for the name but not its terminator
  EXPECT_EQ(RegEnumKeyEx(k, 0, name, &name_size), kMoreData);
  EXPECT_EQ(name_size, 8u);
  EXPECT_EQ(RegEnumKeyEx(k, 0, name, &name_size), kSuccess);
  EXPECT_STREQ(name, "Sub1234");
  EXPECT_EQ(name_size, 7u);
  name_size = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(k, 1, name, &name_size), kNoMoreItems);
  EXPECT_EQ(RegEnumKeyEx(k, 0, nullptr, &name_size), kInvalidParameter);

  uint32_t type = 0, data_size = 3;
  char data[16];
  name_size = 3;
  // Both buffers are too small here: the name needs 4 bytes and has 3. The next call passes the
  // corrected name size and fails on the data alone, which needs 7.
  EXPECT_EQ(RegEnumValue(k, 0, name, &name_size, &type, data, &data_size), kMoreData);
  EXPECT_EQ(name_size, 4u);
  EXPECT_EQ(RegEnumValue(k, 0, name, &name_size, &type, data, &data_size), kMoreData);
  EXPECT_EQ(data_size, 7u);
  name_size = sizeof name;
  EXPECT_EQ(RegEnumValue(k, 0, name, &name_size, &type, data, &data_size), kSuccess);
  EXPECT_STREQ(name, "Val");
  EXPECT_STREQ(data, "abcdef");
  EXPECT_EQ(type, REG_SZ);
  name_size = sizeof name;
  EXPECT_EQ(RegEnumValue(k, 0, name, &name_size, nullptr, nullptr, &data_size), kSuccess);
  EXPECT_EQ(data_size, 7u);
  name_size = sizeof name;
  EXPECT_EQ(RegEnumValue(k, 1, name, &name_size, nullptr, nullptr, nullptr), kNoMoreItems);

  uint32_t subkeys = 0, max_key = 0, values = 0, max_name = 0, max_data = 0;
  // Name lengths leave out the terminator, 7 for "Sub1234" and 3 for "Val", while the data size
  // counts it: "abcdef" is 7 bytes.
  ASSERT_EQ(RegQueryInfoKey(k, &subkeys, &max_key, &values, &max_name, &max_data), kSuccess);
  EXPECT_EQ(subkeys, 1u);
  EXPECT_EQ(max_key, 7u);
  EXPECT_EQ(values, 1u);
  EXPECT_EQ(max_name, 3u);
  EXPECT_EQ(max_data, 7u);
  RegCloseKey(k);
}

// Opens several handles into one branch, deletes the branch and creates it again, checking at each
// step what the old handles answer.
TEST_F(RegistryMemory, HandlesAreCheckedAndFollowTheirKey) {
  HKEY k = nullptr;
  uint32_t disposition = 0;
  // One trailing backslash is accepted, and every missing level of the path is created.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\C\\", &k, &disposition), kSuccess);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY b = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "a\\b", &b), kSuccess);
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyEx(b, nullptr, &same), kSuccess) << "a new handle to the same key";
  ASSERT_EQ(RegSetValueEx(k, "v", REG_DWORD, "\1\0\0\0", 4), kSuccess);

  // Deleting a key takes everything below it; handles to it then answer
  // kKeyDeleted until a key of that path exists again.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), kSuccess);
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, &size), kKeyDeleted);
  EXPECT_EQ(RegSetValueEx(b, "v", REG_DWORD, "\1\0\0\0", 4), kKeyDeleted);
  HKEY x = nullptr;
  EXPECT_EQ(RegCreateKeyEx(same, "X", &x), kKeyDeleted);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\C", &x), kFileNotFound);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), kFileNotFound);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\Q\\R"), kFileNotFound);
  EXPECT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, "nothing"), kFileNotFound);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A\\B\\C", &x), kSuccess);
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, &size), kFileNotFound)
      << "the key is found by its path again, without the old value";

  EXPECT_EQ(RegCloseKey(k), kSuccess);
  EXPECT_EQ(RegCloseKey(k), kInvalidHandle);
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, &size), kInvalidHandle);
  // Points at an ordinary integer, so the call has to recognise that this is no handle it gave out
  // before using anything behind the pointer.
  KeyHandle* forged = reinterpret_cast<KeyHandle*>(&size);
  EXPECT_EQ(RegSetValueEx(forged, "v", REG_DWORD, "\1\0\0\0", 4), kInvalidHandle);
  HKEY none = nullptr;
  EXPECT_EQ(RegOpenKeyEx(nullptr, "A", &none), kInvalidHandle);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), kSuccess) << "predefined keys need no closing";
  EXPECT_EQ(RegCloseKey(b), kSuccess);
  EXPECT_EQ(RegCloseKey(same), kSuccess);
  EXPECT_EQ(RegCloseKey(x), kSuccess);
}

TEST_F(RegistryMemory, BadArgumentsAreRefused) {
  HKEY k = nullptr;
  const std::string too_long(256, 'k');
  // The paths are wrong in different ways: an empty first part, an empty middle part, a name of
  // 256 characters, and line breaks, which a line of the hive file could not hold.
  for (const std::string& path :
       {std::string("\\Lead"), std::string("A\\\\B"), too_long, std::string("A\nB"),
        std::string("A\rB")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), &k), kInvalidParameter);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), &k), kInvalidParameter);
    EXPECT_EQ(write_dword(HKEY_LOCAL_MACHINE, path, "v", 1), kInvalidParameter);
  }
  std::string deep;
  // A trailing backslash is allowed, so this is refused for its 513 levels, the same depth the
  // parser rejects in a file.
  for (int i = 0; i < 513; ++i) deep += "k\\";
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, deep.c_str(), &k), kInvalidParameter);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A", nullptr), kInvalidParameter);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "A", &k), kSuccess);
  EXPECT_EQ(RegSetValueEx(k, "line\nbreak", REG_SZ, "x", 2), kInvalidParameter);
  EXPECT_EQ(RegSetValueEx(k, std::string(16384, 'n').c_str(), REG_SZ, "x", 2), kInvalidParameter);
  // Null data is refused when a size is given, but accepted with size 0 as an empty value.
  EXPECT_EQ(RegSetValueEx(k, "v", REG_BINARY, nullptr, 4), kInvalidParameter);
  EXPECT_EQ(RegDeleteKey(k, ""), kInvalidParameter) << "no deleting a key through an empty name";
  EXPECT_EQ(RegDeleteKey(k, nullptr), kInvalidParameter);
  EXPECT_EQ(query_value(k, "v", nullptr), kInvalidParameter);
  RegCloseKey(k);
}

TEST_F(RegistryMemory, ConveniencesCheckTheType) {
  ASSERT_EQ(write_string(HKEY_CURRENT_USER, "S", "Text", "hello"), kSuccess);
  ASSERT_EQ(set(HKEY_CURRENT_USER, "S", "Bare", REG_EXPAND_SZ, bytes_of("%X%")), kSuccess);
  // Four bytes of REG_BINARY are readable as a dword, whereas a REG_DWORD of two bytes is not. The
  // size has to fit as well as the type.
  ASSERT_EQ(set(HKEY_CURRENT_USER, "S", "Bin4", REG_BINARY, {1, 0, 0, 0}), kSuccess);
  ASSERT_EQ(set(HKEY_CURRENT_USER, "S", "Short", REG_DWORD, {1, 0}), kSuccess);
  std::string s;
  uint32_t d = 0;
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, "s", "text", &s), kSuccess);
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, "S", "Bare", &s), kSuccess);
  EXPECT_EQ(s, "%X%") << "no terminator is no error";
  EXPECT_EQ(read_dword(HKEY_CURRENT_USER, "S", "Bin4", &d), kSuccess);
  EXPECT_EQ(d, 1u);
  EXPECT_EQ(read_dword(HKEY_CURRENT_USER, "S", "Short", &d), kInvalidParameter);
  EXPECT_EQ(read_dword(HKEY_CURRENT_USER, "S", "Text", &d), kInvalidParameter);
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, "S", "Bin4", &s), kInvalidParameter);
  // A missing key and a missing value give the same code, so callers cannot tell them apart by it.
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, "S\\Missing", "Text", &s), kFileNotFound);
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, "S", "Missing", &s), kFileNotFound);
  // An empty path means the hive's root key, which can hold values itself.
  ASSERT_EQ(write_dword(HKEY_CURRENT_USER, "", "AtRoot", 5), kSuccess);
  EXPECT_EQ(read_dword(HKEY_CURRENT_USER, "", "atroot", &d), kSuccess);
  EXPECT_EQ(d, 5u);
  uint32_t v = 0;
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "", "AtRoot", &v), kFileNotFound) << "hives are apart";
}

// Points the root at a real folder, so that a stray hive file would be seen there. This fixture
// sets no root of its own, so the test makes the folder and removes it again.
TEST_F(RegistryMemory, MemoryHivesWriteNoFileAndSwitchingClearsThem) {
  std::string tmpl = (fs::temp_directory_path() / "brelloc-registry-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  paths::set_root(tmpl);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "M", &k), kSuccess);
  ASSERT_EQ(write_dword(HKEY_LOCAL_MACHINE, "M", "v", 1), kSuccess);
  EXPECT_FALSE(fs::exists(fs::path(tmpl) / "registry"));
  // Memory hives are already on; asking for them again still starts afresh and drops keys and
  // handles.
  use_memory_hives(true);
  uint32_t d = 0;
  EXPECT_EQ(read_dword(HKEY_LOCAL_MACHINE, "M", "v", &d), kFileNotFound);
  EXPECT_EQ(RegCloseKey(k), kInvalidHandle) << "switching drops the handles";
  // The root goes back to its default before the folder is deleted, so later tests do not inherit
  // a path that is gone.
  paths::set_root({});
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace platform::registry
