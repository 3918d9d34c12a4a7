// The stub's package reader and extraction: a package as the engine lays it
// out (stub, cabinet, SHA-256, offset) unpacks into a fresh marked work
// folder and starts only its marked installer; hostile packages are refused
// with nothing written outside the work folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extractor.h"
#include "file_bytes.h"
#include "package_reader.h"
#include "platform/cabinet.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "platform/winver.h"
#include "work_marker.h"

namespace {

namespace fs = std::filesystem;
namespace cab = platform::cabinet;
using brelloc_test::slurp;
using brelloc_test::spit;
using pelrane::PackageError;

// Writes the low byte first, whatever the host's byte order: 24 becomes 18 00 00 00 in hex.
std::string u32le(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// Gives the digest as raw bytes, not as hex text, because that is how it sits in the package.
std::string digest_of(const std::string& bytes) {
  uint8_t d[pelrane::kDigestSize];
  pelrane::sha256({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, d);
  return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// The literal is split after \x7f because the E that follows is a hex digit and would be read as
// part of the escape. The length is 24: one byte for 0x7f and 23 for the text.
const std::string kStub = std::string("\x7f" "ELF stub of the package", 24);

// Stub, cabinet, its digest, its offset.
std::string package_of(const std::string& cabinet) {
  // The digest covers the cabinet alone, not the stub or the offset. The last four bytes hold
  // where the cabinet starts, which is the stub's length, 24. A test that edits the cabinet before
  // calling this gets a matching digest, so the reader has to refuse the package for the edit
  // itself.
  return kStub + cabinet + digest_of(cabinet) + u32le(static_cast<uint32_t>(kStub.size()));
}

// Every file below root, relative to it.
std::set<std::string> tree(const fs::path& root) {
  // Folders are listed as well as files, so an empty folder left behind shows up in a comparison.
  std::set<std::string> out;
  std::error_code ec;
  // With the error code, a root that cannot be opened gives the end iterator at once, and the
  // result is an empty set.
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    out.insert(fs::relative(it->path(), root).string());
  return out;
}

// Gives each test a temporary folder of its own, with the platform's paths redirected below it and
// the Windows version fixed at NT 4.0. Packages are built under root_, outside the redirected
// system root, so tree(root_) sees both what a test made and what the extractor wrote.
class Pelrane : public ::testing::Test {
 public:
  // The folder "root" is only named here, not created; it appears when something first needs the
  // temporary folder below it.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-pelrane-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    platform::paths::set_root(root_ / "root");
    platform::set_winver(platform::WinVer::NT40);
  }
  // The version and the path root are settings of the whole process, so they are put back before
  // the next test starts.
  void TearDown() override {
    platform::set_winver(std::nullopt);
    platform::paths::set_root({});
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // A cabinet of the installer (marked to run) and files of the given names.
  std::string cabinet(const std::vector<std::string>& names, bool second_installer = false) {
    // The installer goes in first, and so is entry 0. With second_installer the first of the given
    // names is marked to run as well, which makes two marked entries; names must then not be
    // empty.
    std::vector<cab::Input> in;
    const fs::path src = root_ / "src";
    spit(src / "Twarnel.exe", "#!/bin/sh\nexit 0\n");
    in.push_back({"Twarnel.exe", src / "Twarnel.exe", cab::kArchive | cab::kRunAfterExtract});
    for (size_t i = 0; i < names.size(); ++i) {
      spit(src / names[i], "contents of " + names[i]);
      in.push_back({names[i], src / names[i], cab::kArchive | (second_installer && i == 0 ? cab::kRunAfterExtract : 0u)});
    }
    const fs::path out = root_ / "built.cab";
    // An EXPECT is used because the fatal ASSERT macros can only return from functions without a
    // result.
    EXPECT_EQ(cab::build(out, in), 0);
    std::string bytes = slurp(out);
    // The built file is removed once its bytes are in memory, so it does not show up in a later
    // tree().
    fs::remove(out);
    return bytes;
  }

  // Each call overwrites the same setup.exe. The extractor is gone when this returns, yet the work
  // folder of an accepted package stays, since callers go on to read its files.
  pelrane::Unpacked unpack(const std::string& package, std::vector<std::string> args = {}) {
    const fs::path p = root_ / "setup.exe";
    spit(p, package);
    pelrane::CPackageExtractor x(p, std::move(args));
    return x.Unpack();
  }

  fs::path root_;
};

// Follows a good package the whole way: unpacking, the folder's place, mode and mark, the copies
// for the port monitor, and the start of the installer.
TEST_F(Pelrane, UnpacksIntoAFreshMarkedFolderAndStartsOnlyTheInstaller) {
  const std::string pkg = package_of(cabinet({"MassInst.mwi", "nolvik.dll", "ulvana.dll", "ulvana.hlp", "feskol.dll"}));
  const pelrane::Unpacked u = unpack(pkg);
  ASSERT_EQ(u.error, PackageError::kNone);
  ASSERT_FALSE(u.work.empty());
  EXPECT_EQ(u.work.parent_path(), platform::paths::temp_dir());
  struct ::stat st {};
  ASSERT_EQ(::stat(u.work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(autosetup::is_marked_work_folder(u.work));
  EXPECT_EQ(u.installer, u.work / "Twarnel.exe");
  EXPECT_EQ(slurp(u.work / "MassInst.mwi"), "contents of MassInst.mwi");
  // Six files: the installer that cabinet() adds by itself and the five named above. The mark is
  // not counted among them.
  ASSERT_EQ(u.files.size(), 6u);
  // Only the extracted files and the mark: the cabinet copy is gone.
  EXPECT_EQ(tree(u.work), (std::set<std::string>{".pelrane-work", "Twarnel.exe", "MassInst.mwi", "nolvik.dll",
                                                 "ulvana.dll", "ulvana.hlp", "feskol.dll"}));

  // The fixture runs as NT 4.0, so the monitor's files are expected in Winnt40; the Windows 98
  // test below expects Win95.
  pelrane::CPackageExtractor::CopyMonitorFiles(u.work);
  for (const char* f : {"nolvik.dll", "ulvana.dll", "ulvana.hlp"})
    EXPECT_EQ(slurp(u.work / "Winnt40" / f), std::string("contents of ") + f);

  // The installer is started directly, with the stub's own arguments, in
  // the work folder.
  platform::process::Recorder rec;
  // A second extractor starts what the first one unpacked, so all that StartInstaller needs of the
  // package is in u. The argument "a b" must arrive as one argument, which shows that no command
  // line is joined and split again on the way.
  pelrane::CPackageExtractor x(root_ / "setup.exe", {"/Q", "/F", "a b"});
  // The result is 1 when an installer was started and 0 when the package has none.
  EXPECT_EQ(x.StartInstaller(u), 1);
  ASSERT_EQ(rec.requests().size(), 1u);
  EXPECT_EQ(rec.requests()[0].program, u.installer);
  EXPECT_EQ(rec.requests()[0].args, (std::vector<std::string>{"/Q", "/F", "a b"}));
  EXPECT_EQ(rec.requests()[0].working_dir, u.work);
}

TEST_F(Pelrane, MonitorFilesByPlatform) {
  platform::set_winver(platform::WinVer::Win98);
  const pelrane::Unpacked u = unpack(package_of(cabinet({"NOLVIK95.DLL", "ulvana95.dll", "ulvana95.hlp"})));
  ASSERT_EQ(u.error, PackageError::kNone);
  pelrane::CPackageExtractor::CopyMonitorFiles(u.work);
  // The cabinet holds NOLVIK95.DLL in capitals while the copy is looked up as nolvik95.dll, so the
  // source is found without regard to case and the copy takes the lower-case name.
  for (const char* f : {"nolvik95.dll", "ulvana95.dll", "ulvana95.hlp"}) EXPECT_TRUE(fs::exists(u.work / "Win95" / f)) << f;
  EXPECT_TRUE(fs::exists(u.work / "NOLVIK95.DLL")) << "also in the work folder itself";
}

// A cabinet with no entry marked to run is still a valid package: it unpacks without error and
// leaves the installer path empty.
TEST_F(Pelrane, ACabinetWithoutInstallerStartsNothing) {
  std::vector<cab::Input> in;
  spit(root_ / "src" / "a.txt", "a");
  in.push_back({"a.txt", root_ / "src" / "a.txt", cab::kArchive});
  ASSERT_EQ(cab::build(root_ / "b.cab", in), 0);
  const pelrane::Unpacked u = unpack(package_of(slurp(root_ / "b.cab")));
  ASSERT_EQ(u.error, PackageError::kNone);
  EXPECT_TRUE(u.installer.empty());
  EXPECT_TRUE(fs::exists(u.work / "a.txt"));
  platform::process::Recorder rec;
  pelrane::CPackageExtractor x(root_ / "setup.exe", {});
  EXPECT_EQ(x.StartInstaller(u), 0);
  EXPECT_TRUE(rec.requests().empty());
}

// Replaces the first occurrence of a placeholder in the cabinet's header.
std::string patched(std::string cabinet, const std::string& from, const std::string& to) {
  // Callers pass a replacement of the same length. A cabinet refers to its parts by offset, so a
  // longer or shorter name would move the data and cause a refusal for another reason than the one
  // under test.
  const size_t at = cabinet.find(from);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) cabinet.replace(at, from.size(), to);
  return cabinet;
}

// Each case damages one thing in an otherwise good package, then checks the reader by itself and
// the extractor as a whole.
TEST_F(Pelrane, HostilePackagesAreRefusedWithNothingWrittenOutside) {
  struct Case {
    const char* what;
    std::function<std::string(Pelrane&)> make;
    std::optional<PackageError> error;  // nullopt: any refusal
  };
  // Builds the cabinet with a harmless name of q's and swaps in the hostile one afterwards, so the
  // test itself never creates a file by that name. For "../../escaped.txt" the placeholder is 17
  // q's. The closing NUL is part of the match, so the whole name field is replaced.
  auto named = [](std::string hostile) {
    return [hostile](Pelrane& s) {
      const std::string placeholder(hostile.size(), 'q');
      return package_of(patched(s.cabinet({placeholder}), placeholder + '\0', hostile + '\0'));
    };
  };
  // Edits made before package_of() are covered by the digest and reach the cabinet checks; edits
  // to the finished package test the trailer. For the digest mismatch, the trailer is 32 bytes of
  // SHA-256 and 4 of offset, so the byte 40 from the end lies in the cabinet's last four. In the
  // cabinet header, byte 8 starts the total size, 16 the file table's offset and 28 the file
  // count; an entry's size stands 16 bytes before its name.
  const Case cases[] = {
      {"truncated", [](Pelrane& s) { const std::string p = package_of(s.cabinet({"a.txt"})); return p.substr(0, p.size() / 2); },
       std::nullopt},
      {"shorter than a trailer", [](Pelrane&) { return std::string("MSCF") + u32le(0); }, PackageError::kTooShort},
      {"offset past the end",
       [](Pelrane& s) { std::string p = package_of(s.cabinet({"a.txt"})); p.replace(p.size() - 4, 4, u32le(0xFFFFFFF0u)); return p; },
       PackageError::kOffsetOutOfRange},
      {"digest mismatch",
       [](Pelrane& s) { std::string p = package_of(s.cabinet({"a.txt"})); p[p.size() - 40] ^= 1; return p; },
       PackageError::kDigestMismatch},
      {"not a cabinet", [](Pelrane&) { return package_of(std::string(64, 'Z')); }, PackageError::kNotACabinet},
      {"cabinet size not the cabinet's",
       [](Pelrane& s) { std::string c = s.cabinet({"a.txt"}); c.replace(8, 4, u32le(static_cast<uint32_t>(c.size() + 100))); return package_of(c); },
       PackageError::kCabinetLength},
      {"huge count",
       [](Pelrane& s) { std::string c = s.cabinet({"a.txt"}); c[28] = '\xff'; c[29] = '\xff'; return package_of(c); },
       PackageError::kCountTooLarge},
      {"file table past the end",
       [](Pelrane& s) { std::string c = s.cabinet({"a.txt"}); c.replace(16, 4, u32le(0x7FFFFFFF)); return package_of(c); },
       PackageError::kBadHeader},
      {"entry larger than its folder",
       [](Pelrane& s) { std::string c = s.cabinet({"a.txt"}); const size_t at = c.find(std::string("Twarnel.exe")) - 16; c.replace(at, 4, u32le(0x7FFFFFFF)); return package_of(c); },
       PackageError::kBadHeader},
      {"data block past the end",
       [](Pelrane& s) {
         std::string c = s.cabinet({"a.txt"});
         // The first folder record starts at byte 36 with the offset of its data. Its low two
         // bytes are enough, as these cabinets are far smaller than 64 KiB.
         const size_t at = static_cast<uint8_t>(c[36]) | static_cast<uint8_t>(c[37]) << 8;  // the first block
         // The block's compressed length becomes 0x7FFF, or 32767 bytes, which runs past the end
         // of so small a cabinet.
         c[at + 4] = '\xff';
         c[at + 5] = '\x7f';
         return package_of(c);
       },
       PackageError::kBadHeader},
      {"parent folder", named(".."), PackageError::kBadName},
      {"traversal", named("../../escaped.txt"), PackageError::kBadName},
      {"traversal with backslashes", named("..\\..\\escaped.txt"), PackageError::kBadName},
      {"a folder in the name", named("sub/escaped.txt"), PackageError::kBadName},
      {"a drive", named("C:escaped.txt"), PackageError::kBadName},
      {"an absolute name", named("/tmp/escaped.txt"), PackageError::kBadName},
      {"a second entry of the installer's name",
       [](Pelrane& s) { return package_of(patched(s.cabinet({"TWARNEL.EXQ"}), std::string("TWARNEL.EXQ") + '\0', std::string("twarnel.exe") + '\0')); },
       PackageError::kBadName},
      {"two entries marked to run", [](Pelrane& s) { return package_of(s.cabinet({"other.exe"}, true)); },
       PackageError::kTwoInstallers},
  };
  const std::string good = package_of(cabinet({"a.txt"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pkg = c.make(*this);
    // The reader hands back nothing of a refused package, not even the
    // entries it passed before the one that refused it, and nothing of
    // what the same package object held before.
    pelrane::Package read;
    // The object is filled from a good package first; otherwise the empty fields checked below
    // could simply be those of a new object.
    ASSERT_EQ(pelrane::read_package({reinterpret_cast<const uint8_t*>(good.data()), good.size()}, &read),
              PackageError::kNone);
    ASSERT_FALSE(read.entries.empty());
    EXPECT_NE(pelrane::read_package({reinterpret_cast<const uint8_t*>(pkg.data()), pkg.size()}, &read),
              PackageError::kNone);
    EXPECT_TRUE(read.entries.empty());
    EXPECT_TRUE(read.cabinet.empty());
    EXPECT_EQ(read.installer, static_cast<size_t>(-1));
    // Taken after the case has built its inputs, so that these do not count as something the
    // extractor wrote.
    const auto before = tree(root_);
    const pelrane::Unpacked u = unpack(pkg);
    // Cutting a package in half leaves arbitrary bytes where the trailer should be, so which check
    // refuses it is left open; that it is refused is checked for every case.
    if (c.error) {
      EXPECT_EQ(u.error, *c.error) << pelrane::describe(u.error);
    }
    EXPECT_NE(u.error, PackageError::kNone);
    EXPECT_EQ(u.message, pelrane::IDS_CORRUPTED);
    EXPECT_TRUE(u.work.empty());
    EXPECT_TRUE(u.installer.empty());
    // The refused package's work folder is gone again and nothing else
    // appeared anywhere under the root.
    auto after = tree(root_);
    // A package may be refused before or after the temporary folder is first made. Adding "root"
    // and "root/temp" to both sets leaves that difference out, while any other new name still
    // fails the comparison.
    auto expected = before;
    for (const char* made : {"setup.exe", "root", "root/temp"}) expected.insert(made);
    after.insert("root");
    after.insert("root/temp");
    EXPECT_EQ(after, expected);
  }
}

// The mark counts only as a regular file in the folder whose path it holds; a copy and a link are
// each tried in a second folder.
TEST_F(Pelrane, MarkNamesItsOwnFolderOnly) {
  const fs::path a = root_ / "a", b = root_ / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  ASSERT_TRUE(autosetup::mark_work_folder(a));
  EXPECT_TRUE(autosetup::is_marked_work_folder(a));
  // Joining with an empty name adds a trailing slash, which must not change the path the mark is
  // compared with.
  EXPECT_TRUE(autosetup::is_marked_work_folder(a / ""));
  EXPECT_FALSE(autosetup::is_marked_work_folder(b)) << "no mark";
  fs::copy_file(a / autosetup::kWorkMarker, b / autosetup::kWorkMarker);
  EXPECT_FALSE(autosetup::is_marked_work_folder(b)) << "a mark copied from another folder";
  fs::remove(b / autosetup::kWorkMarker);
  fs::create_symlink(a / autosetup::kWorkMarker, b / autosetup::kWorkMarker);
  EXPECT_FALSE(autosetup::is_marked_work_folder(b)) << "a link to another folder's mark";
  EXPECT_FALSE(autosetup::mark_work_folder(a)) << "a folder is marked once, when it is made";
}

// The file size limit of the process for one scope, as a full disk: writes
// past it fail (EFBIG) instead of ending the process.
class ScopedFileSizeLimit {
 public:
  // The signal is ignored before the limit is lowered, since its default action ends the process.
  // Only the soft limit changes, so the process can raise it again without special rights.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  // The limit is lifted before the old signal handler returns, so no write can meet the limit with
  // the default action in place.
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// Runs the whole stub, not just Unpack(), and checks which message box it shows for each cause,
// and that quiet mode shows none.
TEST_F(Pelrane, AWarningBoxSaysWhyThePackageCannotBeUnpacked) {
  namespace ui = platform::ui;
  struct Case {
    const char* what;
    std::function<std::string(Pelrane&)> make;
    std::vector<std::string> args;
    bool disk_full;
    int box;  // 0: none
  };
  const auto past_the_end = [](Pelrane& s) {
    std::string p = package_of(s.cabinet({"a.txt"}));
    p.replace(p.size() - 4, 4, u32le(0xFFFFFFF0u));
    return p;
  };
  const auto truncated = [](Pelrane& s) {
    const std::string p = package_of(s.cabinet({"a.txt"}));
    return p.substr(0, p.size() / 2);
  };
  // A cabinet larger than the disk can take: its files do not compress.
  const auto large = [](Pelrane& s) {
    // 96 KiB of noise against a limit of 32 KiB: even after compression the cabinet copy cannot
    // fit.
    std::string noise(96 * 1024, '\0');
    uint32_t x = 12345;
    // Takes the top byte of each step of a linear congruential generator, because its low bits
    // repeat after short periods and would compress. The fixed seed gives the same bytes in every
    // run.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    spit(s.root_ / "src" / "noise.bin", noise);
    std::vector<cab::Input> in;
    spit(s.root_ / "src" / "Twarnel.exe", "#!/bin/sh\nexit 0\n");
    in.push_back({"Twarnel.exe", s.root_ / "src" / "Twarnel.exe", cab::kArchive | cab::kRunAfterExtract});
    in.push_back({"noise.bin", s.root_ / "src" / "noise.bin", cab::kArchive});
    EXPECT_EQ(cab::build(s.root_ / "large.cab", in), 0);
    return package_of(slurp(s.root_ / "large.cab"));
  };
  const Case cases[] = {
      {"offset past the end", past_the_end, {}, false, pelrane::IDS_CORRUPTED},
      {"truncated", truncated, {"/F"}, false, pelrane::IDS_CORRUPTED},
      {"the cabinet copy does not fit on the disk", large, {}, true, pelrane::IDS_DISK_SPACE},
      {"quiet", past_the_end, {"/Q"}, false, 0},
      {"quiet, written as the framework also takes it", truncated, {"-q", "/F"}, false, 0},
  };
  ui::messages().set_recording(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::messages().clear();
    const fs::path p = root_ / "setup.exe";
    // The package is written before the limit applies, as it is larger than the limit itself.
    spit(p, c.make(*this));
    pelrane::CPackageExtractor x(p, c.args);
    int rc = 0;
    {
      // The inner block ends the limit straight after Run(), so the checks that follow can write
      // files again.
      std::optional<ScopedFileSizeLimit> full;
      if (c.disk_full) full.emplace(32 * 1024);
      rc = x.Run();
    }
    // A refusal is told by the box alone; the exit code is 0 in every case here.
    EXPECT_EQ(rc, 0);
    const auto log = ui::messages().log();
    if (c.box == 0) {
      EXPECT_TRUE(log.empty()) << "the quiet setup shows nothing";
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].string_id, c.box);
      EXPECT_EQ(log[0].text, pelrane::message_text(c.box));
      EXPECT_EQ(log[0].flags, ui::MB_OK | ui::MB_ICONWARNING);
    }
    // Nothing of the refused package stays in the temporary folder.
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(platform::paths::temp_dir(), ec)) << tree(platform::paths::temp_dir()).size();
  }
  ui::messages().clear();
  ui::messages().set_recording(false);
}

}  // namespace
