// What every system has without anything installed: the local ports with
// their targets and captures, winprint, and the environments of each Windows
// version.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"
#include "platform/winver.h"

namespace platform::spooler {
namespace {

using brelloc_test::slurp;
using brelloc_test::spit;
namespace fs = std::filesystem;
namespace reg = platform::registry;

// Gives a struct as the plain byte pointer the level-based spooler calls take. It copies nothing,
// so the argument must stay alive until the call returns.
template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

// Runs an enumeration twice, first with no buffer to learn the size, then with a buffer of that
// size, and returns one string field of each record. A failure comes back as a single "<failed N>"
// entry, so a comparison with expected names shows the error code and can't mistake a failed call
// for an empty list. Rec must match the level the callback asks for, and the chosen field must not
// be null in any record.
template <class Rec>
std::vector<std::string> names_of(BOOL (*call)(uint8_t*, uint32_t, uint32_t*, uint32_t*, const void*), const void* arg,
                                  char* Rec::*field) {
  uint32_t needed = 0, count = 0;
  call(nullptr, 0, &needed, &count, arg);
  std::vector<uint8_t> buf(needed);
  if (!call(buf.data(), needed, &needed, &count, arg)) return {"<failed " + std::to_string(GetLastError()) + ">"};
  std::vector<std::string> out;
  for (uint32_t i = 0; i < count; ++i) {
    // Records stand one after another at the start of the buffer. Copying each out avoids treating
    // raw bytes as an aligned Rec, and push_back makes its own string, so the names outlive buf.
    Rec r;
    std::memcpy(&r, buf.data() + i * sizeof r, sizeof r);
    out.push_back(r.*field);
  }
  return out;
}

// Gives each test a temporary system root, an in-memory registry and a simulated network with one
// server, which shares a printer (PR_LPT1) and a disk folder (DATA). No driver is installed at
// first, so a test that needs a printer calls add_driver before add_printer.
class LocalPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-localport-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real folder name only after this call.
    // On failure SetUp stops here and the test body is skipped, but TearDown still runs.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    paths::set_root(dir_);
    reg::use_memory_hives(true);
    reset_for_tests();
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_server("WORKGROUP", "SRV1");
    smb::local_add_share("SRV1", "PR_LPT1", smb::RESOURCETYPE_PRINT, dir_ / "share");
    smb::local_add_share("SRV1", "DATA", smb::RESOURCETYPE_DISK, dir_ / "data");
  }
  // The spooler is reset while the test's root and registry are still in place, and only then are
  // the process-wide switches put back. The Windows version is cleared too because a test may have
  // pinned one. Removal uses the error_code form so a failed cleanup doesn't throw.
  void TearDown() override {
    reset_for_tests();
    smb::use_local_network(false);
    reg::use_memory_hives(false);
    set_winver(std::nullopt);
    paths::set_root({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A null environment means that of the Windows version in force at the time of the call, so
  // set_winver has to come first. The ASSERT only leaves this helper; after a failure the calling
  // test goes on.
  void add_driver(const char* env = nullptr) {
    DRIVER_INFO_3 d{};
    d.pName = const_cast<char*>("Tarlinq PS");
    d.pEnvironment = const_cast<char*>(env);
    d.pDriverPath = const_cast<char*>("PSCRIPT.DLL");
    ASSERT_TRUE(AddPrinterDriver(nullptr, 3, bytes(d))) << GetLastError();
  }
  // The driver name has to be the one add_driver installs. Returns null on failure, with the
  // reason in GetLastError; otherwise the caller closes the handle.
  HANDLE add_printer(const char* name, const char* port) {
    PRINTER_INFO_2 p{};
    p.pPrinterName = const_cast<char*>(name);
    p.pPortName = const_cast<char*>(port);
    p.pDriverName = const_cast<char*>("Tarlinq PS");
    return AddPrinter(nullptr, 2, bytes(p));
  }
  // Spools `data` on the printer and prints it; the job id, or 0.
  uint32_t print(HANDLE h, const std::string& data, const char* output_file = nullptr, BOOL* printed = nullptr) {
    // A null output_file leaves the destination to the port; a path here is the document's own
    // choice of file.
    DOC_INFO_1 doc{const_cast<char*>("report"), const_cast<char*>(output_file), nullptr};
    const uint32_t job = StartDocPrinter(h, 1, bytes(doc));
    if (!job) return 0;
    uint32_t written = 0;
    WritePrinter(h, data.data(), static_cast<uint32_t>(data.size()), &written);
    EndDocPrinter(h);
    // PrintJob is the last spooler call made here, so after a failed print the caller can still
    // read its error from GetLastError. The job id is returned even then, which lets a test try
    // the same job again.
    const BOOL ok = PrintJob(h, job);
    if (printed) *printed = ok;
    return job;
  }
  // Counts the jobs waiting on the printer, asking for at most the first 100.
  uint32_t queued(HANDLE h) {
    uint32_t needed = 0, count = 0;
    EnumJobs(h, 0, 100, 1, nullptr, 0, &needed, &count);
    // The extra byte keeps the buffer pointer non-null when the queue is empty and needed is 0;
    // the size passed on is still the exact one.
    std::vector<uint8_t> buf(needed + 1);
    EnumJobs(h, 0, 100, 1, buf.data(), needed, &needed, &count);
    return count;
  }
  // Writes the registry value named after the port, colon included. A later PrintJob picks it up
  // without a reset, even for a job already in the queue.
  static void set_target(const std::string& port, const std::string& target) {
    ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, kLocalPortTargets, port, target), reg::kSuccess);
  }
  // Makes a repeatable binary pattern: seed 1 gives 1, 32, 63 and so on, modulo 256. As 31 is odd,
  // each run of 256 bytes holds every byte value once, including NUL and line ends, so text
  // translation or stopping at a NUL would show up.
  static std::string data_of(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + seed);
    return s;
  }

  fs::path dir_;
};

// This and the next four functions fit the enumeration calls to the one signature names_of
// accepts. The level fixed in each must agree with the record type given to names_of: level 2 here
// goes with PORT_INFO_2.
BOOL enum_ports(uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt, const void*) {
  return EnumPorts(nullptr, 2, b, n, need, cnt);
}
BOOL enum_monitors(uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt, const void*) {
  return EnumMonitors(nullptr, 1, b, n, need, cnt);
}
// The extra argument is the environment name; null asks for the running system's.
BOOL enum_processors(uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt, const void* env) {
  return EnumPrintProcessors(nullptr, static_cast<const char*>(env), 1, b, n, need, cnt);
}
// Here the extra argument is the name of the print processor whose datatypes are wanted.
BOOL enum_datatypes(uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt, const void* name) {
  return EnumPrintProcessorDatatypes(nullptr, static_cast<const char*>(name), 1, b, n, need, cnt);
}
BOOL enum_drivers(uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt, const void* env) {
  return EnumPrinterDrivers(nullptr, static_cast<const char*>(env), 2, b, n, need, cnt);
}

TEST_F(LocalPorts, EverySystemHasTheLocalPortsWithoutAnyMonitorInstalled) {
  // The vectors are compared in order, so the sequence of the ports is checked as well as their
  // names.
  EXPECT_EQ(names_of<PORT_INFO_2>(enum_ports, nullptr, &PORT_INFO_2::pPortName),
            (std::vector<std::string>{"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:", "FILE:"}));
  for (const auto& m : names_of<PORT_INFO_2>(enum_ports, nullptr, &PORT_INFO_2::pMonitorName)) EXPECT_EQ(m, "Local Port");
  EXPECT_EQ(names_of<MONITOR_INFO_1>(enum_monitors, nullptr, &MONITOR_INFO_1::pName),
            std::vector<std::string>{"Local Port"});
  // It is part of the system: neither replaced nor removed.
  MONITOR_INFO_2 again{const_cast<char*>("Local Port"), nullptr, const_cast<char*>("other.so")};
  EXPECT_FALSE(AddMonitor(nullptr, 2, bytes(again)));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  EXPECT_FALSE(DeleteMonitor(nullptr, nullptr, "Local Port"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A printer can be added on one as soon as its driver is there.
  add_driver();
  // The lower-case name also checks that a port is found whatever its case.
  HANDLE h = add_printer("Desk", "lpt1:");
  ASSERT_NE(h, nullptr) << GetLastError();
  ClosePrinter(h);
}

TEST_F(LocalPorts, AJobLandsByteExactWhereThePortsSettingSays) {
  add_driver();
  set_target("COM2:", (dir_ / "serial.out").string());
  set_target("FILE:", "output/file.prn");  // relative: below the system root
  // The folder of a configured target has to exist beforehand: printing to a missing one fails
  // with ERROR_PATH_NOT_FOUND, as a later test shows.
  fs::create_directories(dir_ / "output");
  struct Case { const char* port; fs::path target; bool appends; };
  const Case cases[] = {
      {"LPT1:", default_local_port_target("LPT1:"), true},
      {"COM2:", dir_ / "serial.out", true},
      {"FILE:", dir_ / "output" / "file.prn", false},
  };
  EXPECT_EQ(default_local_port_target("LPT1:"), paths::spool_dir() / "ports" / "LPT1");
  // COM5: isn't one of the local ports, so it has no default target and gives an empty path.
  EXPECT_EQ(default_local_port_target("COM5:"), fs::path());
  int seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    HANDLE h = add_printer((std::string("On ") + c.port).c_str(), c.port);
    ASSERT_NE(h, nullptr) << GetLastError();
    // The second job is much shorter than the first and has other contents. LPT1: must end up with
    // 301000 bytes and FILE: with exactly 1000, so a rewrite that left the old tail in place would
    // be noticed.
    const std::string first = data_of(300000, seed++), second = data_of(1000, seed++);
    BOOL printed = 0;
    ASSERT_NE(print(h, first, nullptr, &printed), 0u);
    ASSERT_TRUE(printed) << GetLastError();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of thousands of bytes.
    EXPECT_TRUE(slurp(c.target) == first);
    ASSERT_NE(print(h, second, nullptr, &printed), 0u);
    ASSERT_TRUE(printed) << GetLastError();
    // A port's device takes job after job; FILE: holds the last job.
    EXPECT_TRUE(slurp(c.target) == (c.appends ? first + second : second));
    EXPECT_EQ(queued(h), 0u);
    ClosePrinter(h);
  }
  // Nothing was left beside FILE:'s file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "output"), fs::directory_iterator()), 1);
}

// The document's output file wins over the port's own target: the data goes to the chosen path and
// FILE:'s default file is never created.
TEST_F(LocalPorts, FileWritesTheFileTheDocumentNames) {
  add_driver();
  HANDLE h = add_printer("To file", "FILE:");
  ASSERT_NE(h, nullptr);
  const fs::path chosen = dir_ / "chosen.prn";
  BOOL printed = 0;
  ASSERT_NE(print(h, "%!PS page", chosen.c_str(), &printed), 0u);
  ASSERT_TRUE(printed) << GetLastError();
  EXPECT_EQ(slurp(chosen), "%!PS page");
  EXPECT_FALSE(fs::exists(default_local_port_target("FILE:")));
  ClosePrinter(h);
}

TEST_F(LocalPorts, ATargetThatCannotBeWrittenFailsClearlyAndKeepsTheJob) {
  add_driver();
  // An ordinary file used below as if it were a folder, which must be reported as a path not
  // found.
  spit(dir_ / "plain-file", "x");
  struct Case { const char* port; std::string target; uint32_t error; };
  const Case cases[] = {
      {"LPT2:", (dir_ / "no-such-folder" / "lpt2").string(), ERROR_PATH_NOT_FOUND},
      {"LPT3:", dir_.string(), ERROR_ACCESS_DENIED},  // a folder
      {"COM3:", "/dev/full", ERROR_DISK_FULL},        // a device that takes nothing
      {"FILE:", (dir_ / "plain-file" / "below").string(), ERROR_PATH_NOT_FOUND},
      {"COM4:", "\\\\SRV1\\PR_LPT9", ERROR_BAD_NET_NAME},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    set_target(c.port, c.target);
    HANDLE h = add_printer((std::string("On ") + c.port).c_str(), c.port);
    ASSERT_NE(h, nullptr);
    // Starts as true so that the false checked below can only have come from PrintJob.
    BOOL printed = 1;
    const uint32_t job = print(h, "page", nullptr, &printed);
    ASSERT_NE(job, 0u);
    EXPECT_FALSE(printed);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(queued(h), 1u);
    // Set right, the same job prints.
    const fs::path good = dir_ / (std::string("good-") + std::string(c.port, 4));
    set_target(c.port, good.string());
    // Uses the id of the job that failed, without spooling again, which shows its data was kept
    // whole.
    ASSERT_TRUE(PrintJob(h, job)) << GetLastError();
    EXPECT_EQ(slurp(good), "page");
    ClosePrinter(h);
  }
}

TEST_F(LocalPorts, ACapturedLptPortPrintsToItsShare) {
  add_driver();
  HANDLE h = add_printer("Dos", "LPT1:");
  ASSERT_NE(h, nullptr);
  // The port is written in different ways on purpose: lpt1 here, LPT1: in the query and LPT1 in
  // the registry key all mean the same port.
  ASSERT_TRUE(CapturePort("lpt1", "\\\\SRV1\\PR_LPT1")) << GetLastError();
  char remote[64] = {};
  uint32_t needed = 0;
  ASSERT_TRUE(GetCapturedPort("LPT1:", remote, sizeof remote, &needed));
  EXPECT_STREQ(remote, "\\\\SRV1\\PR_LPT1");
  std::string kept;
  EXPECT_EQ(reg::read_string(reg::HKEY_CURRENT_USER, "Network\\LPT1", "RemotePath", &kept), reg::kSuccess);
  EXPECT_EQ(kept, "\\\\SRV1\\PR_LPT1");

  const std::string data = data_of(70000, 7);
  BOOL printed = 0;
  ASSERT_NE(print(h, data, nullptr, &printed), 0u);
  ASSERT_TRUE(printed) << GetLastError();
  // The first job sent to the share arrives as job-0001.prn in the folder SetUp gave it. While the
  // capture lasts, nothing is written to the port's local target.
  EXPECT_TRUE(slurp(dir_ / "share" / "job-0001.prn") == data);
  EXPECT_FALSE(fs::exists(default_local_port_target("LPT1:")));

  ASSERT_TRUE(ReleasePort("LPT1"));
  EXPECT_FALSE(GetCapturedPort("LPT1", remote, sizeof remote, &needed));
  EXPECT_EQ(GetLastError(), ERROR_NOT_CONNECTED);
  ASSERT_NE(print(h, "after", nullptr, &printed), 0u);
  ASSERT_TRUE(printed);
  // After the release the same printer handle prints locally again. The file holds just this job,
  // since the captured one never reached it.
  EXPECT_EQ(slurp(default_local_port_target("LPT1:")), "after");
  ClosePrinter(h);

  // Only what answers as a printer is captured; nothing is kept otherwise.
  struct Case { const char* port; const char* remote; uint32_t error; };
  // The error tells what was wrong: an unknown server gives ERROR_BAD_NETPATH, while a known
  // server with a missing share, a disk share or a path below the printer share gives
  // ERROR_BAD_NET_NAME. COM1 and LPT4 are refused as ports even with a valid share.
  const Case cases[] = {
      {"LPT2", "\\\\NOSUCH\\PR_LPT1", ERROR_BAD_NETPATH},
      {"LPT2", "\\\\SRV1\\PR_LPT2", ERROR_BAD_NET_NAME},
      {"LPT2", "\\\\SRV1\\DATA", ERROR_BAD_NET_NAME},
      {"LPT2", "\\\\SRV1\\PR_LPT1\\file", ERROR_BAD_NET_NAME},
      {"COM1", "\\\\SRV1\\PR_LPT1", ERROR_INVALID_PARAMETER},
      {"LPT4", "\\\\SRV1\\PR_LPT1", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(CapturePort(c.port, c.remote)) << c.remote;
    EXPECT_EQ(GetLastError(), c.error) << c.remote;
  }
  // LPT2 is still uncaptured after the refused attempts above.
  EXPECT_FALSE(GetCapturedPort("LPT2", remote, sizeof remote, &needed));
  EXPECT_FALSE(ReleasePort("LPT2"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_CONNECTED);
}

TEST_F(LocalPorts, WinprintAndADriversOwnPrintProcessor) {
  EXPECT_EQ(names_of<PRINTPROCESSOR_INFO_1>(enum_processors, nullptr, &PRINTPROCESSOR_INFO_1::pName),
            std::vector<std::string>{"winprint"});
  EXPECT_EQ(names_of<DATATYPES_INFO_1>(enum_datatypes, "WinPrint", &DATATYPES_INFO_1::pName),
            (std::vector<std::string>{"RAW", "TEXT", "EMF"}));

  uint32_t needed = 0;
  char dir[512];
  ASSERT_TRUE(GetPrintProcessorDirectory(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(dir), sizeof dir, &needed));
  EXPECT_EQ(fs::path(dir), paths::spool_dir() / "prtprocs" / "w32x86");
  // The copy relies on the processor folder already existing, as the test doesn't create it.
  fs::copy_file(TEST_PRINT_PROCESSOR_PATH, fs::path(dir) / "ORVPROC.DLL");
  spit(fs::path(dir) / "TEXT.DLL", "not a library");

  struct Case { const char* file; const char* name; uint32_t error; };
  // Each row fails for a different reason: no such file, a file that isn't a library, a path
  // instead of a bare file name, a backslash in the processor name, and a name that differs from
  // the built-in winprint only in case.
  const Case refused[] = {
      {"MISSING.DLL", "orvmissing", ERROR_MOD_NOT_FOUND},
      {"TEXT.DLL", "orvtext", ERROR_BAD_EXE_FORMAT},
      {"../ORVPROC.DLL", "orvup", ERROR_INVALID_PARAMETER},
      {"ORVPROC.DLL", "bad\\name", ERROR_INVALID_PARAMETER},
      {"ORVPROC.DLL", "WINPRINT", ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(AddPrintProcessor(nullptr, nullptr, c.file, c.name)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  EXPECT_FALSE(AddPrintProcessor(nullptr, "Windows NT Alpha_AXP", "ORVPROC.DLL", "orvproc"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);

  // The file was copied as ORVPROC.DLL, so this lower-case name also checks that lookup ignores
  // case. The repeat below swaps the case of the processor name and still counts as a duplicate.
  ASSERT_TRUE(AddPrintProcessor(nullptr, nullptr, "orvproc.dll", "orvproc")) << GetLastError();
  EXPECT_FALSE(AddPrintProcessor(nullptr, nullptr, "ORVPROC.DLL", "ORVPROC"));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED);
  EXPECT_EQ(names_of<PRINTPROCESSOR_INFO_1>(enum_processors, "Windows NT x86", &PRINTPROCESSOR_INFO_1::pName),
            (std::vector<std::string>{"winprint", "orvproc"}));
  // These datatypes differ from winprint's three, so the list belongs to the installed processor
  // and isn't a fixed one.
  EXPECT_EQ(names_of<DATATYPES_INFO_1>(enum_datatypes, "ORVPROC", &DATATYPES_INFO_1::pName),
            (std::vector<std::string>{"RAW", "ORVANE PCL"}));
  // Another environment has only its own.
  EXPECT_EQ(names_of<PRINTPROCESSOR_INFO_1>(enum_processors, "Windows 4.0", &PRINTPROCESSOR_INFO_1::pName),
            std::vector<std::string>{"winprint"});
  uint32_t count = 0;
  EXPECT_FALSE(EnumPrintProcessorDatatypes(nullptr, "nosuch", 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTPROCESSOR);
}

// Pins each Windows version in turn and checks that drivers, print processor folder and monitors
// all follow its environment. NT40, for example, keeps the driver under Windows NT x86 and
// Version-2, and its processors in w32x86.
TEST_F(LocalPorts, EachWindowsVersionHasItsEnvironment) {
  struct Case { WinVer v; const char* env; const char* other; const char* version_key; const char* processors; };
  const Case cases[] = {
      {WinVer::Win95, "Windows 4.0", "Windows NT x86", "Version-0", "win40"},
      {WinVer::Win98, "Windows 4.0", "Windows NT x86", "Version-0", "win40"},
      {WinVer::WinME, "Windows 4.0", "Windows NT x86", "Version-0", "win40"},
      {WinVer::NT351, "Windows NT x86", "Windows 4.0", "Version-1", "w32x86"},
      {WinVer::NT40, "Windows NT x86", "Windows 4.0", "Version-2", "w32x86"},
      {WinVer::Win2000, "Windows NT x86", "Windows 4.0", "Version-3", "w32x86"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env + std::string(" ") + c.version_key);
    reg::use_memory_hives(true);  // a fresh registry
    set_winver(c.v);
    add_driver();
    std::string file;
    EXPECT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE,
                               std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\") + c.env +
                                   "\\Drivers\\" + c.version_key + "\\Tarlinq PS",
                               "Driver", &file),
              reg::kSuccess);
    EXPECT_EQ(names_of<DRIVER_INFO_2>(enum_drivers, nullptr, &DRIVER_INFO_2::pName), std::vector<std::string>{"Tarlinq PS"});
    EXPECT_EQ(names_of<DRIVER_INFO_2>(enum_drivers, nullptr, &DRIVER_INFO_2::pEnvironment), std::vector<std::string>{c.env});
    // The other environment must list successfully with no drivers; a failed call would put a
    // "<failed N>" entry in the result.
    EXPECT_EQ(names_of<DRIVER_INFO_2>(enum_drivers, c.other, &DRIVER_INFO_2::pName), std::vector<std::string>{});
    // The running system's printers use the running system's drivers.
    HANDLE h = add_printer("Desk", "LPT1:");
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
    char dir[512];
    uint32_t needed = 0;
    ASSERT_TRUE(GetPrintProcessorDirectory(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(dir), sizeof dir, &needed));
    EXPECT_EQ(fs::path(dir).filename(), c.processors);
    MONITOR_INFO_2 m{};
    // Only asks for the size, so a complaint about the missing buffer is as good as success.
    EXPECT_TRUE(EnumMonitors(nullptr, 2, nullptr, 0, &needed, nullptr) || GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buf(needed);
    ASSERT_TRUE(EnumMonitors(nullptr, 2, buf.data(), needed, &needed, nullptr));
    // Only the first monitor is read. Its string pointers are used while buf is still alive, which
    // they may depend on.
    std::memcpy(&m, buf.data(), sizeof m);
    EXPECT_STREQ(m.pEnvironment, c.env);
  }
  // An environment outside the two above is refused both when adding a driver and when listing
  // drivers, instead of giving an empty list.
  DRIVER_INFO_3 d{};
  d.pName = const_cast<char*>("Alpha driver");
  d.pEnvironment = const_cast<char*>("Windows NT Alpha_AXP");
  d.pDriverPath = const_cast<char*>("A.DLL");
  EXPECT_FALSE(AddPrinterDriver(nullptr, 3, bytes(d)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
  uint32_t needed = 0, count = 0;
  EXPECT_FALSE(EnumPrinterDrivers(nullptr, "Windows NT Alpha_AXP", 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ENVIRONMENT);
}

}  // namespace
}  // namespace platform::spooler
