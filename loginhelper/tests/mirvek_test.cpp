/*
 * Drives the library's exports against a NetWare world described in JSON and checks both their
 * answers and the bytes they leave on disk. Each test starts with an empty system root and a
 * version 4 server with a directory login, and loads another world where it needs one. Several
 * tests damage or assemble record files by hand, using to_word and the format's constants, to
 * reach states the exports would not write. The names CheckAnyConnection remembers belong to the
 * process, not the fixture, so a test of GetServerInfo must make its own connection check first.
 */
#include "mirvek.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/nwworld.h"
#include "platform/paths.h"
#include "recordfile.h"

namespace fs = std::filesystem;

namespace {

// Builds the JSON for one server and one tree. The authentication text sets the state of the
// server's connection; the major version decides whether the library accepts the server at all.
std::string world(const char* authentication, int major, bool authenticated = true) {
  return std::string(R"({"attached": ["FS1"], "default_server": "FS1",
    "file_servers": [{"name": "FS1", "version": [)") + std::to_string(major) + R"(, 11], "tree": "ACME",
                      "volumes": ["SYS", "VOL1"], "authentication": ")" + authentication + R"("}],
    "directory": {"tree": "ACME", "context": "SALES.ACME", "user": "ADMIN.ACME", "authenticated": )" +
         (authenticated ? "true" : "false") + R"(,
      "objects": [{"name": "ACME", "class": "Organization"},
                  {"name": "SALES.ACME", "class": "Organizational Unit"},
                  {"name": "ADMIN.ACME", "class": "User", "password": "secret"},
                  {"name": "BOB.SALES.ACME", "class": "User", "password": "pw2"}]}})";
}

class Mirvek : public ::testing::Test {
 protected:
  // The process id and the test's name keep concurrent runs apart. A folder left by an earlier run
  // with the same name is removed first, since a leftover record would change the sizes the tests
  // count.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("mirvek_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform::paths::set_root(root_);
    ASSERT_TRUE(nwworld::load_fixture_text(world("directory", 4)));
  }
  void TearDown() override {
    // The root is reset before its folder goes, so later code does not resolve names below a
    // deleted folder.
    platform::paths::set_root({});
    fs::remove_all(root_);
  }
  // Asks the library itself for the path, so the tests need not know the account name. As a side
  // effect the user's folder is created, which lets write() place a file there directly.
  fs::path file(const char* name = "login.dat") { return mirvek::record_path(name); }
  std::vector<uint8_t> bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  fs::path root_;
};

// The sizes are those the header demands of a caller.
struct Info {
  char path[107], tree[52], context[52], user[256];
};

Info server_info() {
  Info i;
  // The nonzero fill makes a missing terminator visible: a string compares equal only if the
  // library ended it itself.
  std::memset(&i, 0x55, sizeof i);
  EXPECT_EQ(GetServerInfo(i.path, i.tree, i.context, i.user), 0);
  return i;
}

}  // namespace

TEST_F(Mirvek, ConnectionStatesAgainstTheWorld) {
  struct Case {
    const char* name;
    const char* fixture;  // null: no NetWare client world at all
    int32_t expected;
  } cases[] = {
      {"logged in", "directory", 1},
      {"not logged in", "none", 2},
      {"bindery login", "bindery", 0},
  };
  // The position starts at 0 in each case and must be 1 afterwards, even for the bindery login
  // that answers 0: the scan moves on whatever the connection turns out to be.
  for (const Case& c : cases) {
    ASSERT_TRUE(nwworld::load_fixture_text(world(c.fixture, 4))) << c.name;
    uint32_t position = 0;
    EXPECT_EQ(CheckAnyConnection(&position), c.expected) << c.name;
    EXPECT_EQ(position, 1u) << c.name;
  }
  ASSERT_TRUE(nwworld::load_fixture_text(world("directory", 3)));
  uint32_t position = 0;
  // The connection is logged in to the directory, yet the version decides: the state test also
  // requires major 4, so 3 is answered instead of 1.
  EXPECT_EQ(CheckAnyConnection(&position), 3);
  ASSERT_TRUE(nwworld::load_fixture_text("{}"));
  position = 0;
  EXPECT_EQ(CheckAnyConnection(&position), 0) << "no servers";
  // Past the last connection.
  ASSERT_TRUE(nwworld::load_fixture_text(world("directory", 4)));
  // The one connection is at position 0, so starting at 1 leaves nothing to find.
  position = 1;
  EXPECT_EQ(CheckAnyConnection(&position), 0);
}

TEST_F(Mirvek, ServerInfoIsTheLastUsableConnectionsAndSurvivesABinderyOne) {
  uint32_t position = 0;
  ASSERT_EQ(CheckAnyConnection(&position), 1);
  Info i = server_info();
  // SYS appears because the library asks for volume 0, the first in the server's list.
  EXPECT_STREQ(i.path, "\\\\FS1\\SYS\\");
  EXPECT_STREQ(i.tree, "ACME");
  EXPECT_STREQ(i.context, "SALES.ACME");
  EXPECT_STREQ(i.user, "ADMIN.ACME");

  ASSERT_TRUE(nwworld::load_fixture_text(world("bindery", 4)));
  position = 0;
  // A result of 0 skips remember_connection, so the names learnt from the directory login must
  // still be there.
  ASSERT_EQ(CheckAnyConnection(&position), 0);
  Info after = server_info();
  EXPECT_STREQ(after.path, i.path);
  EXPECT_STREQ(after.user, i.user);
}

TEST_F(Mirvek, CredentialsAreCheckedBeforeAnythingIsStored) {
  struct Case {
    const char* tree;
    const char* user;
    const char* password;
    int32_t expected;
  } cases[] = {
      {"ACME", "ADMIN.ACME", "wrong", 0},
      {"OTHER", "ADMIN.ACME", "secret", 0},
      {"ACME", "NOBODY.ACME", "secret", 0},
      {"ACME", "ADMIN.ACME", "secret", 1},
  };
  // The one valid login comes last. If a rejected one had been stored, the file would be longer
  // than one record.
  for (const Case& c : cases) EXPECT_EQ(CreateMuddyFile("login.dat", c.tree, c.user, c.password), c.expected) << c.password;
  // Only the verified login reached the file: one record.
  EXPECT_EQ(fs::file_size(file()), 4096u);
  ASSERT_TRUE(nwworld::load_fixture_text("{}"));
  EXPECT_EQ(CreateMuddyFile("other.dat", "ACME", "ADMIN.ACME", "secret"), 0) << "no client";
  // The credentials are checked before the file is opened, so a failed check must not leave even
  // an empty file.
  EXPECT_FALSE(fs::exists(file("other.dat")));
}

TEST_F(Mirvek, RoundTripRewritesInPlaceAndMatchesWithoutCase) {
  char tree[109], user[109], password[109];
  EXPECT_EQ(GetMuddyFile("login.dat", tree, user, password), 0) << "no file yet";
  ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  // The same login in other letter case must match the first record. It also replaces the stored
  // spelling, which the lookup further down relies on.
  ASSERT_EQ(CreateMuddyFile("login.dat", "acme", "admin.acme", "secret"), 1);
  EXPECT_EQ(fs::file_size(file()), 4096u) << "same tree and user: rewritten in place";
  ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", "BOB.SALES.ACME", "pw2"), 1);
  EXPECT_EQ(fs::file_size(file()), 8192u) << "another user: a second record";

  std::strcpy(tree, "Acme");
  ASSERT_EQ(GetMuddyFile("login.dat", tree, user, password), 1);
  // Two records now belong to this tree. GetMuddyFile searches by tree alone, so the first one in
  // the file wins and BOB's is not reached.
  EXPECT_STREQ(tree, "acme") << "the stored tree name, of the first record";
  EXPECT_STREQ(user, "admin.acme");
  EXPECT_STREQ(password, "secret");
  std::strcpy(tree, "NOTREE");
  EXPECT_EQ(GetMuddyFile("login.dat", tree, user, password), 0);
}

TEST_F(Mirvek, ABareNameLivesInTheUsersFolderWithOwnerOnlyModes) {
  ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  const fs::path p = file();
  ASSERT_TRUE(fs::exists(p));
  // The folder between "users" and the file is named after the account running the test, so only
  // its parent is compared.
  EXPECT_EQ(p.parent_path().parent_path(), root_ / "users");
  struct stat st{};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(p.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The login is valid, so each 0 comes from the path. The first four have no usable file name;
  // the last has one, but as a UNC path it maps to no local file.
  for (const char* bad : {"", "..", "dir/", "C:\\", "\\\\FS1\\SYS\\login.dat"})
    EXPECT_EQ(CreateMuddyFile(bad, "ACME", "ADMIN.ACME", "secret"), 0) << "a failed write answers 0: " << bad;
}

TEST_F(Mirvek, AWindowsPathNamesTheCallersOwnFile) {
  fs::create_directories(root_ / "Shared");
  // One caller writes the shared file, another finds it under its own spelling.
  ASSERT_EQ(CreateMuddyFile("C:\\Shared\\login.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  const fs::path shared = root_ / "Shared" / "login.dat";
  ASSERT_TRUE(fs::exists(shared));
  EXPECT_FALSE(fs::exists(file())) << "not the per-user file";
  struct stat st{};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "created owner-only";
  char tree[109] = "acme", user[109], password[109];
  // Slashes, drive letter and names are spelled differently from the write, yet must lead to the
  // same file.
  ASSERT_EQ(GetMuddyFile("c:/SHARED/LOGIN.DAT", tree, user, password), 1);
  EXPECT_STREQ(user, "ADMIN.ACME");
  EXPECT_STREQ(password, "secret");
  std::strcpy(tree, "ACME");
  EXPECT_EQ(GetMuddyFile("login.dat", tree, user, password), 0) << "the bare name is another file";

  // A file the caller shares keeps the mode it gave it.
  ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
  // Mode 0600 applies only when a file is created. This write appends to an existing one, which
  // must stay 0640 and grow to two records.
  ASSERT_EQ(CreateMuddyFile("C:\\Shared\\login.dat", "ACME", "BOB.SALES.ACME", "pw2"), 1);
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(fs::file_size(shared), 8192u);

  // A relative path lies below the current folder.
  const fs::path before = fs::current_path();
  fs::create_directories(root_ / "work" / "Data");
  fs::current_path(root_ / "work");
  // The result is kept and the old folder restored before anything is checked, since TearDown
  // deletes the folder the call runs in.
  const int32_t relative = CreateMuddyFile("data\\login.dat", "ACME", "ADMIN.ACME", "secret");
  fs::current_path(before);
  EXPECT_EQ(relative, 1);
  EXPECT_TRUE(fs::exists(root_ / "work" / "Data" / "login.dat"));

  // A folder that does not exist is not made: nothing written, 0.
  EXPECT_EQ(CreateMuddyFile("C:\\Missing\\login.dat", "ACME", "ADMIN.ACME", "secret"), 0);
  EXPECT_FALSE(fs::exists(root_ / "Missing"));
  std::strcpy(tree, "ACME");
  EXPECT_EQ(GetMuddyFile("C:\\Missing\\login.dat", tree, user, password), 0);
}

TEST_F(Mirvek, TheTextIsNotInTheFileAndFillerDiffers) {
  ASSERT_EQ(CreateMuddyFile("a.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  ASSERT_EQ(CreateMuddyFile("b.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  std::vector<uint8_t> a = bytes(file("a.dat")), b = bytes(file("b.dat"));
  ASSERT_EQ(a.size(), 4096u);
  // Both files hold the same login, so a difference can come only from the random filler.
  EXPECT_NE(a, b);
  std::string as(a.begin(), a.end());
  EXPECT_EQ(as.find("secret"), std::string::npos);
  EXPECT_EQ(as.find("ADMIN"), std::string::npos);
  // The text's own words are the same in both; only the filler differs.
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(a[i * mirvek::kStride * 2], b[i * mirvek::kStride * 2]) << i;
}

TEST_F(Mirvek, TruncatedOrTamperedFilesAreRefused) {
  ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  // Each case damages a fresh copy of this intact record, so the faults do not add up.
  const std::vector<uint8_t> good = bytes(file());
  char tree[109] = "ACME", user[109], password[109];
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(4095); }},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"length word changed", [](std::vector<uint8_t>& b) { b[mirvek::kLengthWord * 2 + 1] ^= 0x01; }},
      {"length past the limit",
       [](std::vector<uint8_t>& b) {
         // The word itself is valid, so the check byte cannot catch it. The length 128 turns into
         // -128 when read back signed, and the range test refuses it.
         const uint16_t w = mirvek::to_word(static_cast<uint8_t>(127 + 1 + mirvek::kLengthOffset));
         b[mirvek::kLengthWord * 2] = static_cast<uint8_t>(w);
         b[mirvek::kLengthWord * 2 + 1] = static_cast<uint8_t>(w >> 8);
       }},
      {"length zero",
       [](std::vector<uint8_t>& b) {
         // Stores a length of 0, impossible for a real entry because the terminator is counted.
         const uint16_t w = mirvek::to_word(mirvek::kLengthOffset);
         b[mirvek::kLengthWord * 2] = static_cast<uint8_t>(w);
         b[mirvek::kLengthWord * 2 + 1] = static_cast<uint8_t>(w >> 8);
       }},
      {"text word changed", [](std::vector<uint8_t>& b) { b[5 * mirvek::kStride * 2] ^= 0x40; }},
      {"delimiter removed",
       [](std::vector<uint8_t>& b) {
         // Every word and the length still pass; only the search for "[1+" fails, which reaches
         // the last stage of decoding.
         const uint16_t w = mirvek::to_word('x');  // the '[' that opens the entry
         b[0] = static_cast<uint8_t>(w);
         b[1] = static_cast<uint8_t>(w >> 8);
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = good;
    c.damage(damaged);
    write(file(), damaged);
    std::strcpy(tree, "ACME");
    EXPECT_EQ(GetMuddyFile("login.dat", tree, user, password), 0) << c.name;
  }
  write(file(), good);
  // The intact bytes must read again, which shows that the refusals came from the damage and not
  // from the way the file was put back.
  EXPECT_EQ(GetMuddyFile("login.dat", tree, user, password), 1);
}

TEST_F(Mirvek, ARecordThatDoesNotDecodeIsSkippedSoAnEntryWrittenIsFound) {
  ASSERT_EQ(CreateMuddyFile("a.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  ASSERT_EQ(CreateMuddyFile("b.dat", "ACME", "BOB.SALES.ACME", "pw2"), 1);
  const std::vector<uint8_t> a = bytes(file("a.dat")), b = bytes(file("b.dat"));
  // The fixed seed gives the same noise in every run, so whether it decodes does not depend on
  // chance.
  std::mt19937 stray(38);
  std::vector<uint8_t> noise(4096);
  for (uint8_t& x : noise) x = static_cast<uint8_t>(stray());
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Looks up by tree alone and so names the user of the first record that decodes, not necessarily
  // the one written last.
  auto user_found = [](const char* name) {
    char tree[109] = "ACME", user[109] = "", password[109] = "";
    return GetMuddyFile(name, tree, user, password) == 1 ? std::string(user) : std::string("(none)");
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> damaged;
    const char* found_before;  // by GetMuddyFile, before any write
    const char* user;          // then written, with its password
    const char* password;
    uintmax_t size_after;      // after writing it twice
    const char* found_after;
  } cases[] = {
      // The file of the fuzzing run: a whole record of noise, then records
      // shifted by three stray bytes. Nothing decodes; the new entry goes at
      // the next record boundary, and writing it again rewrites it there.
      {"noise, then shifted records", join({noise, {0x17, 0x00, 0x9c}, a, b}), "(none)", "ADMIN.ACME", "secret",
       4 * 4096, "ADMIN.ACME"},
      // An entry behind a damaged record is still found, and rewritten in place.
      {"good, noise, good", join({a, noise, b}), "ADMIN.ACME", "BOB.SALES.ACME", "pw2", 3 * 4096, "ADMIN.ACME"},
      {"noise, good", join({noise, b}), "BOB.SALES.ACME", "BOB.SALES.ACME", "pw2", 2 * 4096, "BOB.SALES.ACME"},
  };
  for (const Case& c : cases) {
    write(file(), c.damaged);
    EXPECT_EQ(user_found("login.dat"), c.found_before) << c.name;
    // The first write appends or rewrites, depending on the case; the second must find that
    // record. In the first case the file has 4096 + 3 + 8192 = 12291 bytes, the entry goes to
    // 12288, and the size stays 16384 after both writes.
    ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", c.user, c.password), 1) << c.name;
    ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", c.user, c.password), 1) << c.name;
    EXPECT_EQ(fs::file_size(file()), c.size_after) << c.name << ": one record for the entry, not one a write";
    EXPECT_EQ(user_found("login.dat"), c.found_after) << c.name;
    // The entry written is the one found for its tree and user.
    mirvek::CMuddyFile muddy(2048);
    ASSERT_TRUE(muddy.Open(file(), true)) << c.name;
    // Searching with the user is needed for the middle case, where ADMIN's record comes first and
    // a lookup by tree alone would not reach BOB's.
    EXPECT_TRUE(muddy.FindEntry("acme", c.user)) << c.name;
  }
}

TEST_F(Mirvek, ValuesThatWouldBreakTheRecordAreRefused) {
  // Both logins are right in the directory; the record cannot hold them.
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"directory": {"tree": "ACME", "objects": [
      {"name": "ACME", "class": "Organization"},
      {"name": "U.ACME", "class": "User", "password": "a-1]b"},
      {"name": "V.ACME", "class": "User", "password": ")" + std::string(100, 'p') + R"("}]}})"));
  EXPECT_EQ(CreateMuddyFile("login.dat", "ACME", "U.ACME", "a-1]b"), 0) << "delimiter in the password";
  // The values have 4 + 6 + 100 = 110 characters, two more than an entry holds.
  EXPECT_EQ(CreateMuddyFile("login.dat", "ACME", "V.ACME", std::string(100, 'p').c_str()), 0) << "too long";
  EXPECT_FALSE(fs::exists(file()) && fs::file_size(file()) > 0);
  // 90 + 1 + 17 = 108 characters, and 108 + 19 = 127 is exactly the limit. One more character in
  // the next line makes 128.
  EXPECT_TRUE(mirvek::CMuddyFile::Fits(std::string(90, 't').c_str(), "u", std::string(17, 'p').c_str()));
  EXPECT_FALSE(mirvek::CMuddyFile::Fits(std::string(90, 't').c_str(), "u", std::string(18, 'p').c_str()));
}

TEST_F(Mirvek, TheLongestEntryRoundTrips) {
  // The text length becomes 127, the largest that survives the signed 8-bit reading: it is stored
  // as 127 + 0x35 = 180 and comes back as 127.
  const std::string pw(106, 'p');
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"directory": {"tree": "T", "objects": [
      {"name": "T", "class": "Organization"}, {"name": "U", "class": "User", "password": ")" + pw + R"("}]}})"));
  ASSERT_EQ(CreateMuddyFile("login.dat", "T", "U", pw.c_str()), 1);  // 1 + 1 + 106 = 108 characters
  char tree[109] = "t", user[109], out[109];
  ASSERT_EQ(GetMuddyFile("login.dat", tree, user, out), 1);
  EXPECT_EQ(std::string(out), pw);
  EXPECT_STREQ(user, "U");
}

TEST_F(Mirvek, PasswordsNeverReachTheCallLog) {
  const fs::path log = root_ / "calls.log";
  const fs::path fixture = root_ / "world.json";
  std::string w = world("directory", 4);
  // Position 1 lies just behind the opening brace, so the setting becomes the first member of the
  // JSON object.
  w.insert(1, "\"call_log\": \"" + log.string() + "\", ");
  ASSERT_TRUE(nwworld::load_fixture_text(w));
  ASSERT_EQ(CreateMuddyFile("login.dat", "ACME", "ADMIN.ACME", "secret"), 1);
  std::string all;
  for (const std::string& line : nwworld::call_log()) all += line + "\n";
  // The verifying call must be in the log, or the absence of the password below would prove
  // nothing.
  EXPECT_NE(all.find("NWDSVerifyObjectPassword"), std::string::npos);
  EXPECT_EQ(all.find("secret"), std::string::npos);
}

TEST_F(Mirvek, AskforLoginHandsTheNameToTheClientsDialog) {
  const fs::path log = root_ / "calls.log";
  const fs::path fixture = root_ / "world.json";
  // The temporary stream is closed at the end of this statement, so the fixture is complete on
  // disk before the login library is loaded.
  std::ofstream(fixture) << "{\"call_log\": \"" << log.string() << "\"}";
  ::setenv("BRELLOC_NETWARE", fixture.c_str(), 1);
  // A result of 0 also shows that the login library and its entry point were found, as a failure
  // there answers -1.
  EXPECT_EQ(AskforLogin("ADMIN.ACME"), 0);
  // A name longer than the dialog's field is cut to it, never overrun.
  EXPECT_EQ(AskforLogin(std::string(40, 'N').c_str()), 0);
  ::unsetenv("BRELLOC_NETWARE");
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("NWLoginUI(name=ADMIN.ACME) = 0"), std::string::npos) << all;
  // The name field has 33 bytes with its terminator, so 32 of the 40 characters arrive.
  EXPECT_NE(all.find("NWLoginUI(name=" + std::string(32, 'N') + ") = 0"), std::string::npos) << all;
}
