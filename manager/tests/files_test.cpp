// The manager's own files when they are damaged or cannot be read or
// written: the manager starts and stays up, tells the user what is wrong with
// which file, and never writes over a file it could not read.
#include <QApplication>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include "keslo.h"
#include "mainframe.h"
#include "manager_fixture.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "resources.h"

namespace dravik32_test {
namespace {

using dravik32::CUiDoc;
namespace d32 = dravik32;

void write(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One cache record as the file holds it: a sound 150-byte status.
std::string cache_record(const std::string& id) {
  std::string r(d32::kCacheRecordSize, '\0');
  std::memcpy(r.data(), id.data(), std::min<size_t>(id.size(), 19));
  platform::ByteWriter w;
  w.u32le(sizeof(DMBrellocStatus));
  std::memcpy(r.data() + 136, w.data().data(), 4);
  return r;
}

std::vector<std::string> shown_texts() {
  std::vector<std::string> out;
  for (const auto& m : ui::messages().log()) out.push_back(m.text);
  return out;
}

class FilesTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    platform::registry::use_memory_hives(true);
    next_address = 0x0A000090;
    add("PR000001", "dunmar");
  }
  void TearDown() override {
    app.reset();
    platform::registry::use_memory_hives(false);
    ManagerTest::TearDown();
  }
  // Starts the manager through its first idle moment, as the user does.
  void start(bool from_cache) {
    ASSERT_EQ(KesloRegWriteDword("SOFTWARE\\Vextral\\Brelloc Manager", "RefreshAllAtStartup", from_cache ? 0 : 1), 0);
    app = std::make_unique<d32::CUiManagerApp>();
    ASSERT_TRUE(app->InitInstance(dir));
    ui::driver().Always(d32::IDD_DISCOVER, [](ui::ModalWindow&) {});
    app->DrainIdle();
    ASSERT_TRUE(app->first_idle_done());
  }
  // Ends the manager as the user does: the files are saved at exit.
  void quit() {
    app->ExitInstance();
    app.reset();
  }
  fs::path groups() const { return dir / "Dravik32.DMN"; }
  fs::path cache() const { return dir / "Dravik32.QBT"; }
  std::unique_ptr<d32::CUiManagerApp> app;
};

// A file that is there but cannot be read: the user is told once, with the
// file's name and the reason, and the file is left as it was at exit.
TEST_F(FilesTest, AFileThatCannotBeReadIsNamedAndNeverWrittenOver) {
  struct Case {
    const char* what;
    bool groups_file;                    // else the device cache
    std::function<void(const fs::path&)> make;
    const char* reason;
    std::function<bool(const fs::path&)> unchanged;
  };
  auto is_dir = [](const fs::path& p) { return fs::is_directory(p); };
  auto is_mem_link = [](const fs::path& p) {
    return fs::is_symlink(p) && fs::read_symlink(p) == "/proc/self/mem";
  };
  auto is_fifo = [](const fs::path& p) { return fs::is_fifo(p); };
  const Case cases[] = {
      {"a folder for the groups file", true, [](const fs::path& p) { fs::create_directories(p / "inside"); },
       "Is a directory", is_dir},
      {"a folder for the cache", false, [](const fs::path& p) { fs::create_directories(p); }, "Is a directory",
       is_dir},
      // /proc/self/mem answers a read at offset 0 with an input/output error.
      {"a read error in the groups file", true, [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
       "Input/output error", is_mem_link},
      {"a read error in the cache", false, [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
       "Input/output error", is_mem_link},
      // Nobody writes into it: reading it must not wait for a writer.
      {"a pipe for the groups file", true, [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file", is_fifo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir = fresh_dir("unreadable");
    const fs::path file = c.groups_file ? groups() : cache();
    c.make(file);
    ui::messages().clear();
    start(/*from_cache=*/!c.groups_file);
    ASSERT_NE(app->frame(), nullptr);
    EXPECT_FALSE(app->doc()->records().empty());  // discovery went on
    const auto texts = shown_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(file.string()), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find(c.reason), std::string::npos) << texts[0];
    // Something to save: a group the user made this run.
    app->doc()->add_user_group("New")->members.push_back(app->doc()->find("PR000001"));
    app->doc()->set_cache_dirty();
    quit();
    EXPECT_TRUE(c.unchanged(file));
    // The other file is written as usual.
    const fs::path other = c.groups_file ? cache() : groups();
    EXPECT_TRUE(fs::is_regular_file(other));
    EXPECT_EQ(shown_texts().size(), 1u);  // told once
  }
}

// Mode 000 keeps an ordinary user out; root reads through it, so a child that
// is no longer root loads the files.
TEST_F(FilesTest, AFileWithoutReadPermissionIsKeptWhole) {
  dir = fresh_dir("mode000");
  fs::permissions(dir, fs::perms::all);
  const std::string groups_text = "1 Lab\r\n2 PR000001\r\n";
  write(groups(), groups_text);
  write(cache(), cache_record("PR000001"));
  ::chmod(groups().c_str(), 0);
  ::chmod(cache().c_str(), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
    int told = 0;
    {
      CUiDoc doc(dir);
      doc.set_notifier([&](const std::string& t) {
        if (t.find("Permission denied") != std::string::npos) ++told;
      });
      doc.OnNewDocument();
      const auto cache_rep = doc.LoadDeviceCache();
      const auto groups_rep = doc.LoadGroupFile();
      if (cache_rep.error.empty() || groups_rep.error.empty()) ::_exit(11);
      doc.add_user_group("New");
      doc.set_cache_dirty();
      doc.SaveAll();
    }
    ::_exit(told == 2 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::chmod(groups().c_str(), 0600);
  ::chmod(cache().c_str(), 0600);
  EXPECT_EQ(read(groups()), groups_text);
  EXPECT_EQ(read(cache()), cache_record("PR000001"));
}

// A full disk (here a file-size limit) at exit: the old files stay whole and
// the user is told which could not be saved and why.
TEST_F(FilesTest, ASaveThatFailsKeepsTheOldFilesAndSaysSo) {
  dir = fresh_dir("full");
  const std::string groups_text = "1 Lab\r\n2 PR000001\r\n";
  const std::string cache_bytes = cache_record("PR000001");
  write(groups(), groups_text);
  write(cache(), cache_bytes);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> told;
    {
      CUiDoc doc(dir);
      doc.set_notifier([&](const std::string& t) { told.push_back(t); });
      doc.OnNewDocument();
      doc.LoadDeviceCache();
      doc.LoadGroupFile();
      // Enough to save that neither file fits the limit.
      for (int i = 0; i < 8; ++i) doc.add_user_group("Group " + std::string(40, 'g') + std::to_string(i));
      for (const auto& g : doc.groups())
        if (!g->builtIn) g->members.push_back(doc.find("PR000001"));
      doc.set_cache_dirty();
      rlimit lim{16, 16};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(10);
      doc.SaveAll();
    }
    auto says = [&](const std::string& what) {
      return std::any_of(told.begin(), told.end(), [&](const std::string& t) {
        return t.find(what) != std::string::npos && t.find("File too large") != std::string::npos;
      });
    };
    ::_exit(told.size() == 2 && says("Dravik32.DMN") && says("Dravik32.QBT") ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(groups()), groups_text);
  EXPECT_EQ(read(cache()), cache_bytes);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_TRUE(e.path() == groups() || e.path() == cache()) << "left behind: " << e.path();
}

// Damage the load repairs is counted with the rest, and the manager keeps
// what is sound.
TEST_F(FilesTest, RepairedDamageIsCountedAndWhatIsSoundIsKept) {
  struct Case {
    const char* what;
    bool groups_file;
    std::string data;
    int loaded, skipped, repaired;
  };
  const Case cases[] = {
      {"a group name of 60 characters", true, "1 " + std::string(60, 'N') + "\n2 PR000001\n", 2, 0, 1},
      {"a group name of 1 MiB", true, "1 " + std::string(1 << 20, 'M') + "\n2 PR000001\n", 2, 0, 1},
      {"a cache with a partial last record", false, cache_record("PR000001") + cache_record("PR000002").substr(0, 300),
       1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir = fresh_dir("repaired");
    write(c.groups_file ? groups() : cache(), c.data);
    CUiDoc doc(dir);
    doc.OnNewDocument();
    const auto rep = c.groups_file ? doc.LoadGroupFile() : doc.LoadDeviceCache();
    EXPECT_TRUE(rep.error.empty());
    EXPECT_EQ(rep.loaded, c.loaded);
    EXPECT_EQ(rep.skipped, c.skipped);
    EXPECT_EQ(rep.repaired, c.repaired);
  }
  // Started as the user does, the cut name is the group's name, and it is
  // what the groups file holds after exit.
  dir = fresh_dir("long-name");
  write(groups(), "1 " + std::string(1 << 20, 'M') + "\r\n2 PR000001\r\n");
  start(/*from_cache=*/false);
  EXPECT_NE(app->doc()->find_group(std::string(48, 'M')), nullptr);
  EXPECT_TRUE(shown_texts().empty());
  quit();
  EXPECT_EQ(read(groups()).rfind("1 " + std::string(48, 'M') + "\r\n2 PR000001\r\n", 0), 0u);
}

}  // namespace
}  // namespace dravik32_test
