/*
 * Runs small shell scripts through the real back end and checks what reached them and how they
 * ended, then makes starts through the recorder. Each test writes its files to a folder named
 * after the process id and removes it at its end.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace process = platform::process;
namespace fs = std::filesystem;

namespace {

fs::path temp_folder() {
  fs::path dir = fs::temp_directory_path() / ("process_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

fs::path write_script(const fs::path& dir, const char* name, const std::string& body, bool executable = true) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body;
  ::chmod(p.c_str(), executable ? 0700 : 0600);
  return p;
}

}  // namespace

TEST(Process, ArgumentsReachTheProgramUnchangedAndNoShellReadsThem) {
  fs::path dir = temp_folder();
  fs::path out = dir / "args.txt";
  fs::path script = write_script(dir, "echoargs", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"\n");
  ::setenv("OUT", out.c_str(), 1);
  // Text a shell would act on travels as plain argument text.
  process::StartResult r = process::start({script, {"WIZARD", "a b", "$(touch x); rm -rf /", "*"}, {}});
  ASSERT_TRUE(r.ok());
  // The wait comes before the read because start returns while the script may still be writing.
  EXPECT_EQ(process::wait(r.pid), 0);
  std::ifstream in(out);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "WIZARD\na b\n$(touch x); rm -rf /\n*\n");
  // With no working folder given, the script runs in the caller's, where a shell acting on the
  // text would have put x.
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
  fs::remove_all(dir);
}

TEST(Process, WorkingFolderAndExitStatus) {
  fs::path dir = temp_folder();
  // 7 tells a match from both a failed comparison (1) and a plain success (0).
  fs::path script = write_script(dir, "pwdcheck", "[ \"$(pwd)\" = \"$1\" ] && exit 7; exit 1\n");
  process::StartResult r = process::start({script, {dir.string()}, dir});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(process::wait(r.pid), 7);
  fs::remove_all(dir);
}

TEST(Process, StartFailuresAreToldApart) {
  fs::path dir = temp_folder();
  fs::path plain = write_script(dir, "notexec", "exit 0\n", false);
  struct Case {
    fs::path program;
    process::StartError expected;
  } cases[] = {
      {dir / "missing", process::StartError::kNotFound},
      {"relative/prog", process::StartError::kNotFound},  // never looked up on PATH or in the current folder
      {"sh", process::StartError::kNotFound},
      {plain, process::StartError::kNotExecutable},
      {dir, process::StartError::kNotExecutable},
  };
  // The folder in the last case exists but is not a regular file, so it fails as not executable,
  // not as missing.
  for (const Case& c : cases) {
    process::StartResult r = process::start({c.program, {}, {}});
    EXPECT_EQ(r.error, c.expected) << c.program;
    EXPECT_FALSE(r.ok());
  }
  fs::remove_all(dir);
}

TEST(Process, RecorderKeepsRequestsAndChecksFiles) {
  fs::path dir = temp_folder();
  fs::path script = write_script(dir, "prog", "exit 0\n");
  {
    process::Recorder rec;
    EXPECT_TRUE(process::start({script, {"one"}, dir}).ok());
    EXPECT_EQ(process::start({dir / "gone", {}, {}}).error, process::StartError::kNotFound);
    // Two, because the refused start is kept as well; stopping here on a mismatch protects the [0]
    // reads below.
    ASSERT_EQ(rec.requests().size(), 2u);
    EXPECT_EQ(rec.requests()[0].program, script);
    EXPECT_EQ(rec.requests()[0].args, std::vector<std::string>{"one"});
    EXPECT_EQ(rec.requests()[0].working_dir, dir);
  }
  // Gone with the recorder: the real back end starts it again.
  process::StartResult r = process::start({script, {}, {}});
  ASSERT_TRUE(r.ok());
  // The recorder answers with pid 0, so a positive pid shows a real process.
  EXPECT_GT(r.pid, 0);
  EXPECT_EQ(process::wait(r.pid), 0);
  fs::remove_all(dir);
}
