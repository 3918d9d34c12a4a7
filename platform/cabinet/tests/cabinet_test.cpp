/*
 * Drives build, list and extract on real files in a fresh temporary directory and compares the
 * results with two independent programs, cabextract and gcab. Cabinets made by build are tested,
 * listed and unpacked by those programs, and a cabinet made by gcab is read back through list and
 * extract. The remaining tests expect specific error codes, or at least a nonzero result, from bad
 * names, missing files and cut-off data. Both programs must be on the search path, because a
 * failed start yields -1 and fails the assertion.
 */
#include "file_bytes.h"
#include "platform/cabinet.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"

extern char** environ;

namespace platform::cabinet {
namespace {

using brelloc_test::slurp;
using brelloc_test::spit;

// Runs a peer program (argument vector, no shell); its exit code and output.
int run(std::vector<std::string> argv, std::string& output) {
  // The result is -1 when the pipe or the start fails and also when the child is ended by a
  // signal, so 0 can only mean a normal exit with status 0.
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output and standard error share one pipe, so error text lands in the same string that
  // the assertions print.
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  // The pointers refer into argv's own strings, which is why argv is taken by value and left
  // unchanged until the spawn is done. The closing null ends the list for posix_spawnp.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(pipefd[1]);
  // The parent's write end is closed by now. Were it still open, read would never report the end
  // of the output and the loop below would hang.
  output.clear();
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  // Checked only after both pipe ends are closed, so a failed start leaks no descriptor. There is
  // no child to wait for in that case, and the read loop ended at once for lack of a writer.
  if (rc != 0) return -1;
  // Waiting comes after draining the pipe, since a child with more output than the pipe holds
  // would block in write and never exit.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test its own directory with three sources of different character: 200000 bytes of
// noise, 100000 equal bytes and an empty file.
class Cabinet : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so tmpl holds the real directory name
    // afterwards.
    std::string tmpl = (fs::temp_directory_path() / "brelloc-cabinet-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    paths::set_root(root_);
    // The fixed seed makes the noise the same on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::string noise(200000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    spit(root_ / "src" / "ordrv.dll", noise);
    spit(root_ / "src" / "orui.dll", std::string(100000, 'u'));
    spit(root_ / "src" / "empty.ini", "");
  }
  void TearDown() override {
    // The root is reset before the directory is deleted, so it does not go on naming a directory
    // that is gone.
    paths::set_root({});
    fs::remove_all(root_);
  }
  // The names to store differ in case from the files on disk, which shows that a cabinet entry
  // takes its name from the Input and not from the source path.
  std::vector<Input> inputs() const {
    return {{"ORDRV.DLL", root_ / "src" / "ordrv.dll"},
            {"ORUI.DLL", root_ / "src" / "orui.dll"},
            {"empty.ini", root_ / "src" / "empty.ini"}};
  }
  fs::path root_;
};

TEST_F(Cabinet, BuiltCabinetsPassThePeers) {
  for (bool compress : {true, false}) {
    const fs::path cab = root_ / "out" / (compress ? "zip.cab" : "plain.cab");
    // The directory has to be made here, as build does not create it; BadInputsAreRefused relies
    // on that.
    fs::create_directories(cab.parent_path());
    ASSERT_EQ(build(cab, inputs(), compress), 0);
    std::string out;
    ASSERT_EQ(run({"cabextract", "-t", cab.string()}, out), 0) << out;
    EXPECT_NE(out.find("All done, no errors"), std::string::npos) << out;
    ASSERT_EQ(run({"gcab", "-l", cab.string()}, out), 0) << out;
    std::vector<std::string> listed;  // "name size date time attributes" a line
    for (size_t p = 0; p < out.size();) {
      const size_t nl = out.find('\n', p);
      const std::string line = out.substr(p, nl - p);
      // Keeps the first two fields of a line: the text up to the first space, then the text
      // between the first and second. "ORDRV.DLL 200000 date time attributes" becomes "ORDRV.DLL
      // 200000", which leaves out the varying times.
      listed.push_back(line.substr(0, line.find(' ')) + " " + line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1));
      p = nl == std::string::npos ? out.size() : nl + 1;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"ORDRV.DLL 200000", "ORUI.DLL 100000", "empty.ini 0"})) << out;
    const fs::path x = root_ / (compress ? "x1" : "x2");
    ASSERT_EQ(run({"cabextract", "-q", "-d", x.string(), cab.string()}, out), 0) << out;
    EXPECT_EQ(slurp(x / "ORDRV.DLL"), slurp(root_ / "src" / "ordrv.dll"));
    EXPECT_EQ(slurp(x / "ORUI.DLL"), slurp(root_ / "src" / "orui.dll"));
    for (const auto& e : fs::directory_iterator(cab.parent_path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "no temporary left";
  }
  // The 100000 equal bytes shrink to almost nothing, so the compressed cabinet must be smaller
  // even though the noise gains nothing.
  EXPECT_LT(fs::file_size(root_ / "out" / "zip.cab"), fs::file_size(root_ / "out" / "plain.cab"));
}

TEST_F(Cabinet, BadInputsAreRefused) {
  struct Case {
    const char* what;
    std::vector<Input> in;
    int rc;
  } cases[] = {
      {"same name twice, other case", {{"A.DLL", root_ / "src" / "orui.dll"}, {"a.dll", root_ / "src" / "ordrv.dll"}}, kBuildBadName},
      {"a folder in the name", {{"sub\\A.DLL", root_ / "src" / "orui.dll"}}, kBuildBadName},
      {"missing source", {{"A.DLL", root_ / "src" / "nope.dll"}}, kBuildOpenSource},
  };
  // A refused build must also leave no file under the target name, so each case can use the same
  // path.
  for (const Case& c : cases) {
    const fs::path cab = root_ / "bad.cab";
    EXPECT_EQ(build(cab, c.in), c.rc) << c.what;
    EXPECT_FALSE(fs::exists(cab)) << c.what;
  }
  // The sources are good here and only the target's directory is absent, so the failure is
  // reported for the temporary file.
  EXPECT_EQ(build(root_ / "no-such-dir" / "x.cab", inputs()), kBuildTempFile);
}

TEST_F(Cabinet, ListAndExtractChosenEntries) {
  const fs::path cab = root_ / "drivers.cab";
  std::string out;
  // A cabinet from the peer, read by us.
  ASSERT_EQ(run({"gcab", "-c", "-z", "-n", cab.string(), (root_ / "src" / "ordrv.dll").string(),
                 (root_ / "src" / "orui.dll").string()}, out), 0) << out;
  std::vector<Entry> entries;
  ASSERT_EQ(list(cab, entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  // The name is the bare file name in lower case, as on disk, because gcab was told to store no
  // path.
  EXPECT_EQ(entries[0].name, "ordrv.dll");
  EXPECT_EQ(entries[0].size, 200000u);
  EXPECT_NE(entries[0].time, 0);

  // The test never creates this directory, so extract has to make both levels itself.
  const fs::path target = root_ / "drv" / "w32x86";
  int asked = 0;
  // The callback decides for each entry: nullopt skips it, and a path says where it goes and under
  // what name. The count of 2 shows that skipped entries are offered too.
  ASSERT_EQ(extract(cab, [&](const Entry& e) -> std::optional<fs::path> {
    ++asked;
    if (e.name != "orui.dll") return std::nullopt;
    return target / "ORUI.DLL";
  }), 0);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(slurp(target / "ORUI.DLL"), std::string(100000, 'u'));
  EXPECT_FALSE(fs::exists(target / "ordrv.dll"));
  const auto written = fs::last_write_time(target / "ORUI.DLL");
  // The file clock and the system clock may count from different starts, so the entry's age is
  // carried over instead of its absolute value. An entry 10 seconds old gives the file clock's now
  // minus 10 seconds. The separate now() readings differ slightly, hence the tolerance.
  const auto want = fs::file_time_type::clock::now() +
                    (std::chrono::system_clock::from_time_t(entries[1].time) - std::chrono::system_clock::now());
  EXPECT_LT(std::chrono::abs(written - want), std::chrono::seconds(3)) << "the entry's time, not now";
}

TEST_F(Cabinet, DamagedCabinetsGiveErrors) {
  const fs::path cab = root_ / "good.cab";
  ASSERT_EQ(build(cab, inputs()), 0);
  // The noise alone keeps this above 200000 bytes, so cutting it in half loses file data and not
  // just a few trailing bytes.
  const std::string good = slurp(cab);
  struct Case {
    const char* what;
    std::string bytes;
    bool missing;
  } cases[] = {
      {"not a cabinet", "this is no cabinet at all, only some text", false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"header only", good.substr(0, 40), false},
      {"missing", "", true},
  };
  for (const Case& c : cases) {
    const fs::path bad = root_ / "bad.cab";
    // Clears the previous case's file; without this the "missing" case would find the header-only
    // cabinet.
    fs::remove(bad);
    if (!c.missing) spit(bad, c.bytes);
    std::vector<Entry> entries;
    // The result of list is only reported for damaged files, not asserted, since a cut in the data
    // can leave the entry table readable.
    const int l = list(bad, entries);
    const int x = extract(bad, [&](const Entry& e) -> std::optional<fs::path> { return root_ / "x" / e.name; });
    if (c.missing) {
      EXPECT_EQ(l, kCabinetNotFound);
      EXPECT_EQ(x, kCabinetNotFound);
    } else {
      EXPECT_NE(x, 0) << c.what << " (list gave " << l << "): a damaged cabinet fails on extraction";
    }
  }
}

}  // namespace
}  // namespace platform::cabinet
