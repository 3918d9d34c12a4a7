/*
 * Exercises the spooler end to end: monitors supply ports, printers bind a port to a driver, and
 * documents become queued jobs that PrintJob sends through the port's monitor. Each test gets a
 * fresh temporary root, in-memory registry hives and a simulated network whose print share writes
 * jobs as files, so results can be read back from disk. The fixture's helpers build on each other
 * in a fixed order: a monitor first, then its ports and a driver, then a printer, then a job. A
 * loadable test monitor records the calls it receives, which shows what the spooler passed on and
 * in what order.
 */
#include "file_bytes.h"
#include "platform/spooler.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"

namespace platform::spooler {
namespace {

using brelloc_test::slurp;

namespace fs = std::filesystem;
namespace reg = platform::registry;

// The key where AddMonitor records the monitor's library. The monitor's ports are subkeys of it,
// each with a Destination value.
constexpr const char* kMonitorKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Test Monitor";

// Reinterprets the struct in place for the level-numbered calls. The struct has to outlive the
// call, since no copy is made.
template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

// Gives each test its own spooler state, registry and network. The helpers assert on their own
// steps, but an ASSERT in a void helper returns only from that helper and the calling test goes
// on.
class Spooler : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-spooler-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    paths::set_root(dir_);
    reg::use_memory_hives(true);
    // Runs once the new root and the memory hives are in place, so the spooler starts over against
    // them and not against what an earlier test used.
    reset_for_tests();
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_server("WORKGROUP", "SRV1");
    // What is printed to this share lands as numbered files in dir_/lpt1, job-0001.prn first,
    // which the tests compare with the data they sent.
    smb::local_add_share("SRV1", "PR_LPT1", smb::RESOURCETYPE_PRINT, dir_ / "lpt1");
  }
  void TearDown() override {
    reset_for_tests();
    smb::use_local_network(false);
    paths::set_root({});
    fs::remove_all(dir_);
  }

  void add_monitor() {
    MONITOR_INFO_2 m{const_cast<char*>("Test Monitor"), nullptr, const_cast<char*>(TEST_MONITOR_PATH)};
    ASSERT_TRUE(AddMonitor(nullptr, 2, bytes(m))) << GetLastError();
  }
  // Takes a spec of the form name=destination, such as SRV1-PR_LPT1=\\SRV1\PR_LPT1. The monitor
  // must have been added before, as the port is created by name through it.
  void add_port(const char* spec) {
    PORT_INFO_1 p{const_cast<char*>(spec)};
    ASSERT_TRUE(AddPortEx(nullptr, 1, bytes(p), "Test Monitor")) << GetLastError();
  }
  void add_driver() {
    // A list of NUL-terminated names closed by an empty one. Each name takes 11 + 1 bytes, so the
    // two fill 24, and the literal's own terminator at index 24 ends the list.
    const char deps[] = "PSCRIPT.HLP\0PSCRIPT.NTF\0";
    DRIVER_INFO_3 d{3, const_cast<char*>("Tarlinq PS"), nullptr, const_cast<char*>("PSCRIPT.DLL"),
                    const_cast<char*>("TQ.PPD"), const_cast<char*>("PSCRPTUI.DLL"),
                    const_cast<char*>("PSCRIPT.HLP"), const_cast<char*>(deps), const_cast<char*>(""),
                    const_cast<char*>("RAW")};
    ASSERT_TRUE(AddPrinterDriver(nullptr, 3, bytes(d))) << GetLastError();
  }
  // Returns null on failure with the reason in GetLastError, which lets tests use it for refusals
  // too. On success the caller owns the handle and closes it.
  HANDLE add_printer(const char* name, const char* port) {
    PRINTER_INFO_2 p{};
    p.pPrinterName = const_cast<char*>(name);
    p.pPortName = const_cast<char*>(port);
    p.pDriverName = const_cast<char*>("Tarlinq PS");
    return AddPrinter(nullptr, 2, bytes(p));
  }
  // A printer on a port that writes to \\SRV1\PR_LPT1, and a job on it.
  uint32_t spool(HANDLE* printer, const std::string& data) {
    add_monitor();
    add_port("SRV1-PR_LPT1=\\\\SRV1\\PR_LPT1");
    add_driver();
    *printer = add_printer("Office", "SRV1-PR_LPT1");
    // EXPECT is used because ASSERT needs a function returning void. Callers that go on to use the
    // printer therefore check the handle themselves where it matters.
    EXPECT_NE(*printer, nullptr) << GetLastError();
    DOC_INFO_1 doc{const_cast<char*>("report"), nullptr, nullptr};
    const uint32_t job = StartDocPrinter(*printer, 1, bytes(doc));
    EXPECT_NE(job, 0u);
    uint32_t written = 0;
    EXPECT_TRUE(WritePrinter(*printer, data.data(), static_cast<uint32_t>(data.size()), &written));
    EXPECT_EQ(written, data.size());
    // Ending the document only leaves the job in the queue; the tests call PrintJob themselves, so
    // they can inspect or alter the job or break the network first.
    EXPECT_TRUE(EndDocPrinter(*printer));
    return job;
  }
  // Returns a copy of the call log kept inside the test monitor, oldest call first.
  std::vector<std::string> monitor_calls() {
    // RTLD_NOLOAD yields a handle only if the library is already in the process. The log read is
    // thus that of the instance the spooler loaded, and asking can't load the monitor by itself.
    void* lib = ::dlopen(TEST_MONITOR_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return {"<monitor not loaded>"};
    auto fn = reinterpret_cast<const std::vector<std::string>* (*)()>(::dlsym(lib, "TestMonitorCalls"));
    // Copied before dlclose, since the vector belongs to the library.
    std::vector<std::string> out = fn ? *fn() : std::vector<std::string>{};
    ::dlclose(lib);
    return out;
  }
  // Caps how many bytes the monitor accepts per write, to make it report short writes. The monitor
  // must be loaded already.
  void monitor_write_limit(uint32_t limit) {
    void* lib = ::dlopen(TEST_MONITOR_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto fn = reinterpret_cast<void (*)(uint32_t)>(::dlsym(lib, "TestMonitorWriteLimit"));
    ASSERT_NE(fn, nullptr);
    fn(limit);
    ::dlclose(lib);
  }
  // The ports but the local ones, which come first.
  std::vector<std::string> port_names() {
    uint32_t needed = 0, count = 0;
    // Called with no buffer just to learn the size. The failure is expected, so its result is
    // ignored.
    EnumPorts(nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed);
    std::vector<std::string> out;
    if (!EnumPorts(nullptr, 1, buf.data(), needed, &needed, &count)) return {"<failed>"};
    if (count < std::size(kLocalPorts)) return {"<no local ports>"};
    // Starting past the local ports relies on their being listed first; the check above keeps a
    // short list from passing as an empty one.
    for (uint32_t i = std::size(kLocalPorts); i < count; ++i)
      out.push_back(reinterpret_cast<PORT_INFO_1*>(buf.data())[i].pName);
    return out;
  }
  fs::path dir_;
};

TEST_F(Spooler, AMonitorIsRegisteredLoadedAndInitialisedWithItsKey) {
  add_monitor();
  std::string driver;
  ASSERT_EQ(reg::read_string(reg::HKEY_LOCAL_MACHINE, kMonitorKey, "Driver", &driver), reg::kSuccess);
  EXPECT_EQ(driver, TEST_MONITOR_PATH);
  ASSERT_FALSE(monitor_calls().empty());
  // The first call the monitor sees must be its initialisation, carrying the full key path under
  // which it finds its settings.
  EXPECT_EQ(monitor_calls()[0], std::string("InitializePrintMonitor ") + kMonitorKey);

  // Differs from the installed name only in case, so names must be matched without regard to it.
  MONITOR_INFO_2 again{const_cast<char*>("test monitor"), nullptr, const_cast<char*>(TEST_MONITOR_PATH)};
  EXPECT_FALSE(AddMonitor(nullptr, 2, bytes(again)));
  EXPECT_EQ(GetLastError(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);

  uint32_t needed = 0, count = 0;
  EXPECT_FALSE(EnumMonitors(nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(EnumMonitors(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);  // after the built-in local port monitor
  const auto* m = reinterpret_cast<MONITOR_INFO_2*>(buf.data());
  EXPECT_STREQ(m[0].pName, "Local Port");
  EXPECT_STREQ(m[1].pName, "Test Monitor");
  EXPECT_STREQ(m[1].pEnvironment, "Windows NT x86");
}

TEST_F(Spooler, AMonitorThatDoesNotLoadIsNotRegistered) {
  // A library that loads but has no monitor entry: the smb layer's.
  Dl_info info{};
  // dladdr gives the path of whichever binary holds parse_unc: a file sure to exist and load, so
  // the No Entry case fails at the entry lookup and not at loading.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&smb::parse_unc), &info), 0);
  struct Case { const char* name; const char* dll; uint32_t error; };
  const Case cases[] = {
      {"Missing", "/nonexistent/libnothing.so", ERROR_MOD_NOT_FOUND},
      {"Not In System Folder", "libnothing.so", ERROR_MOD_NOT_FOUND},
      {"No Entry", info.dli_fname, ERROR_PROC_NOT_FOUND},
      {"Bad\\Name", TEST_MONITOR_PATH, ERROR_INVALID_PARAMETER},
      {"", TEST_MONITOR_PATH, ERROR_INVALID_PARAMETER},
  };
  // The last two cases name a library that would load, so they can only be refused for the name: a
  // backslash would split into two registry keys, and an empty name has no key of its own.
  for (const auto& c : cases) {
    MONITOR_INFO_2 m{const_cast<char*>(c.name), nullptr, const_cast<char*>(c.dll)};
    EXPECT_FALSE(AddMonitor(nullptr, 2, bytes(m))) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  reg::HKEY key = nullptr;
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", &key),
            reg::kSuccess);
  // Starts at a value other than the expected 0, so a query that fills in nothing can't pass.
  uint32_t subkeys = 9;
  reg::RegQueryInfoKey(key, &subkeys, nullptr, nullptr, nullptr, nullptr);
  reg::RegCloseKey(key);
  // Zero means no refused monitor left a key behind, and also that the built-in Local Port monitor
  // is not kept here.
  EXPECT_EQ(subkeys, 0u);
}

TEST_F(Spooler, PortsComeFromTheMonitorsAndOperationsReachTheirOwner) {
  add_monitor();
  // A newly loaded monitor brings no ports by itself.
  EXPECT_TRUE(port_names().empty());
  add_port("SRV1-PR_LPT1=\\\\SRV1\\PR_LPT1");
  // A port key written behind the spooler's back is listed too.
  ASSERT_EQ(reg::write_string(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\SRV2-PR_COM1", "Destination",
                              "\\\\SRV2\\PR_COM1"),
            reg::kSuccess);
  EXPECT_EQ(port_names(), (std::vector<std::string>{"SRV1-PR_LPT1", "SRV2-PR_COM1"}));

  // Asked for in lower case, the port is still found, and the monitor is handed the name as it was
  // stored.
  EXPECT_TRUE(DeletePort(nullptr, nullptr, "srv2-pr_com1"));
  EXPECT_EQ(monitor_calls().back(), "DeletePort SRV2-PR_COM1");
  EXPECT_EQ(port_names(), (std::vector<std::string>{"SRV1-PR_LPT1"}));

  // A port is known by its name only. The destination it writes to does not identify it.
  EXPECT_FALSE(DeletePort(nullptr, nullptr, "\\\\SRV1\\PR_LPT1"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PORT);
  EXPECT_FALSE(ConfigurePort(nullptr, nullptr, "SRV1-PR_LPT1"));  // the monitor has no ConfigurePort
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  PORT_INFO_1 p{const_cast<char*>("X=\\\\A\\B")};
  // The spec itself is well formed, so the error must come from the missing monitor.
  EXPECT_FALSE(AddPortEx(nullptr, 1, bytes(p), "No Such Monitor"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINT_MONITOR);
  EXPECT_FALSE(AddPort(nullptr, nullptr, "Test Monitor"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(Spooler, EnumPortsTellsTheExactSizeAndFillsToTheBufferEnd) {
  add_monitor();
  add_port("SRV1-PR_LPT1=\\\\SRV1\\PR_LPT1");
  add_port("SRV1-PR_LPT2=\\\\SRV1\\PR_LPT2");
  // Set to 7 so that the check for 0 proves the failing call clears it.
  uint32_t needed = 0, count = 7;
  EXPECT_FALSE(EnumPorts(nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(count, 0u);
  // The eight local ports ("LPT1:" ... with "Local Port" twice), then ours.
  const size_t local = 8 * sizeof(PORT_INFO_2) + 3 * 6 + 4 * 6 + 6 + 8 * 2 * 11;
  // Strings are counted with their terminators: 12 + 1 for the port name, 12 + 1 for "Test
  // Monitor" and 9 + 1 for "Test Port", which makes 36 bytes for each of our two ports on top of
  // its struct. The local ports take 8 * 6 bytes of names and 8 * 22 of descriptions and monitor
  // names.
  EXPECT_EQ(needed, local + 2 * sizeof(PORT_INFO_2) + 2 * (13 + 13 + 10));
  std::vector<uint8_t> buf(needed);
  uint32_t again = 0;
  // One byte short must fail and still report the full size, so a caller can retry with what it
  // was told.
  EXPECT_FALSE(EnumPorts(nullptr, 2, buf.data(), needed - 1, &again, &count));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(EnumPorts(nullptr, 2, buf.data(), needed, &again, &count));
  ASSERT_EQ(count, 10u);
  const auto* ports = reinterpret_cast<PORT_INFO_2*>(buf.data());
  EXPECT_STREQ(ports[9].pPortName, "SRV1-PR_LPT2");
  EXPECT_STREQ(ports[9].pMonitorName, "Test Monitor");
  EXPECT_STREQ(ports[9].pDescription, "Test Port");
  EXPECT_EQ(ports[9].fPortType, PORT_TYPE_WRITE);
  // The first string written sits at the very end of the buffer.
  EXPECT_EQ(ports[0].pPortName + std::strlen(ports[0].pPortName) + 1, reinterpret_cast<char*>(buf.data()) + needed);
  // The buffer is large enough, so only the unsupported level can be the reason.
  EXPECT_FALSE(EnumPorts(nullptr, 3, buf.data(), needed, &again, &count));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(Spooler, PrintersAndDriversAreKeptAndChecked) {
  add_monitor();
  add_port("SRV1-PR_LPT1=\\\\SRV1\\PR_LPT1");
  // The port is valid here and the driver missing. Once the driver exists, the next call fails on
  // the port instead, so each check is seen by itself.
  EXPECT_EQ(add_printer("Office", "SRV1-PR_LPT1"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  add_driver();
  EXPECT_EQ(add_printer("Office", "LPT9:"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PORT);
  EXPECT_EQ(add_printer("Bad\\Name", "SRV1-PR_LPT1"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  HANDLE h = add_printer("Office", "SRV1-PR_LPT1");
  ASSERT_NE(h, nullptr) << GetLastError();
  // Printer names also clash regardless of case.
  EXPECT_EQ(add_printer("OFFICE", "SRV1-PR_LPT1"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);

  uint32_t needed = 0;
  GetPrinter(h, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(GetPrinter(h, 2, buf.data(), needed, &needed));
  auto* p = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(p->pPrinterName, "Office");
  EXPECT_STREQ(p->pPortName, "SRV1-PR_LPT1");
  EXPECT_STREQ(p->pPrintProcessor, "winprint");
  EXPECT_STREQ(p->pDatatype, "RAW");

  add_port("SRV1-PR_LPT2=\\\\SRV1\\PR_LPT2");
  // Only the pointers are swapped, to strings outside the buffer. The other fields go back as
  // GetPrinter returned them, which is the usual read, change and write of a whole record.
  p->pPortName = const_cast<char*>("SRV1-PR_LPT2");
  p->pComment = const_cast<char*>("second floor");
  ASSERT_TRUE(SetPrinter(h, 2, buf.data(), 0));
  ASSERT_TRUE(ClosePrinter(h));
  // The first close retires the handle, so a second one is an error and not a silent success.
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  uint32_t count = 0;
  EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  // Resizing may move the storage, and the contents are zeroed either way, so p is stale from here
  // until it is set again below.
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  p = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(p->pPortName, "SRV1-PR_LPT2");
  EXPECT_STREQ(p->pComment, "second floor");

  EnumPrinterDrivers(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumPrinterDrivers(nullptr, nullptr, 3, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* d = reinterpret_cast<DRIVER_INFO_3*>(buf.data());
  EXPECT_STREQ(d->pName, "Tarlinq PS");
  char dir[512];
  ASSERT_TRUE(GetPrinterDriverDirectory(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(dir), sizeof dir, &needed));
  // The driver was added with a bare file name; it comes back as a full path in the driver
  // directory.
  EXPECT_EQ(std::string(d->pDriverPath), std::string(dir) + "/PSCRIPT.DLL");
  // Compared by length because the list has NULs inside, and a plain string compare would stop
  // after the first name.
  EXPECT_EQ(std::string(d->pDependentFiles, 24), std::string("PSCRIPT.HLP\0PSCRIPT.NTF\0", 24));
  EXPECT_EQ(d->pDependentFiles[24], '\0');
  EXPECT_STREQ(d->pDefaultDataType, "RAW");
}

// At namespace scope, so the hook's lambda can count without capturing anything.
int g_hive_writes = 0;

// A record is one change of the hive file (one replacement, one pair of
// syncs), however many values it has; one that changes nothing writes nothing.
TEST_F(Spooler, ADriverAndAPrinterAreEachWrittenInOneChangeOfTheHive) {
  // Switches to hives kept in files, as the hook counts file replacements. The monitor and port
  // are added before the counter is zeroed, so their own writes stay out of it.
  reg::use_memory_hives(false);
  add_monitor();
  add_port("SRV1-PR_LPT1=\\\\SRV1\\PR_LPT1");
  g_hive_writes = 0;
  reg::set_before_rename_hook_for_tests([] { ++g_hive_writes; });
  add_driver();
  EXPECT_EQ(g_hive_writes, 1);
  add_driver();
  EXPECT_EQ(g_hive_writes, 1) << "the same driver again";
  HANDLE h = add_printer("Office", "SRV1-PR_LPT1");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(g_hive_writes, 2);
  // Level 0 carries no record, only a command. Pausing is stored like any other change and costs
  // one write.
  ASSERT_TRUE(SetPrinter(h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(g_hive_writes, 3);
  reg::set_before_rename_hook_for_tests(nullptr);
  ClosePrinter(h);
  // What was written reads back from the file.
  reg::use_memory_hives(false);
  // Opened after the hives are selected afresh, so the port, driver and paused state have to come
  // from what was saved.
  ASSERT_TRUE(OpenPrinter("Office", &h, nullptr));
  uint32_t needed = 0;
  GetPrinter(h, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(GetPrinter(h, 2, buf.data(), needed, &needed));
  const auto* p = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(p->pPortName, "SRV1-PR_LPT1");
  EXPECT_STREQ(p->pDriverName, "Tarlinq PS");
  EXPECT_EQ(p->Status & PRINTER_STATUS_PAUSED, PRINTER_STATUS_PAUSED);
  ClosePrinter(h);
  reg::use_memory_hives(true);
}

TEST_F(Spooler, AJobIsPrintedThroughItsPortsMonitorByteExact) {
  std::string data(200000, '\0');
  // Since 13 is odd, any 256 bytes in a row hold each value once, NUL and newline included. Text
  // handling or a string cut at a NUL would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + 1);
  HANDLE h = nullptr;
  const uint32_t job = spool(&h, data);
  ASSERT_NE(h, nullptr);
  uint32_t needed = 0, count = 0;
  // Asks for up to 10 jobs from position 0 at level 1; this first call only finds the size.
  EnumJobs(h, 0, 10, 1, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(EnumJobs(h, 0, 10, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1*>(buf.data())->JobId, job);
  EXPECT_STREQ(reinterpret_cast<JOB_INFO_1*>(buf.data())->pDocument, "report");

  monitor_write_limit(50000);  // the port takes part of each buffer
  // The writer has to go on from the bytes the monitor accepted. Dropping or resending the rest of
  // a short write would break the comparison below.
  ASSERT_TRUE(PrintJob(h, job)) << GetLastError();
  EXPECT_TRUE(slurp(dir_ / "lpt1" / "job-0001.prn") == data);
  const auto calls = monitor_calls();
  // The log has no entries for single writes, so these four calls are the last ones however many
  // pieces the data went out in.
  const std::vector<std::string> tail(calls.end() - 4, calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"OpenPort SRV1-PR_LPT1", "StartDocPort Office " + std::to_string(job) + " report",
                                            "EndDocPort", "ClosePort"}));
  // The monitor marked it sent to the printer: the queue is empty.
  ASSERT_TRUE(EnumJobs(h, 0, 10, 1, buf.data(), static_cast<uint32_t>(buf.size()), &needed, &count));
  EXPECT_EQ(count, 0u);
  // The job left the queue when it was printed, so its id is no longer valid and it can't go out
  // twice.
  EXPECT_FALSE(PrintJob(h, job));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ClosePrinter(h);
}

TEST_F(Spooler, AFailedWriteKeepsTheJobQueuedWithTheMonitorsError) {
  HANDLE h = nullptr;
  const uint32_t job = spool(&h, "page");
  // Arms a single failure: the first PrintJob hits it and the retry below goes through.
  smb::local_fail_writes("\\\\SRV1\\PR_LPT1", smb::kVcDisconnected, 1);
  EXPECT_FALSE(PrintJob(h, job));
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(smb::kVcDisconnected));
  uint32_t needed = 0;
  std::vector<uint8_t> buf(512);
  ASSERT_TRUE(GetJob(h, job, 1, buf.data(), 512, &needed));
  // The printing flag must be cleared after the failure, or the job would look busy for good.
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1*>(buf.data())->Status & JOB_STATUS_PRINTING, 0u);
  ASSERT_TRUE(PrintJob(h, job)) << GetLastError();
  // The retry's output is job-0002 because the failed attempt had already used up the first
  // number. It holds the whole document, not a remainder.
  EXPECT_EQ(slurp(dir_ / "lpt1" / "job-0002.prn"), "page");
  ClosePrinter(h);
}

TEST_F(Spooler, JobStatusIsReadAndWrittenAsMonitorsDo) {
  HANDLE h = nullptr;
  const uint32_t job = spool(&h, "x");
  uint8_t one = 0;
  uint32_t needed = 0;
  EXPECT_FALSE(GetJob(h, job, 1, &one, 1, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Bigger than the job needs, but GetJob is told the exact size it asked for, which has to be
  // enough.
  std::vector<uint8_t> buf(2 * needed + 20);
  ASSERT_TRUE(GetJob(h, job, 1, buf.data(), needed, &needed));
  auto* j = reinterpret_cast<JOB_INFO_1*>(buf.data());
  // Replaces the bits in the mask and keeps the others, then adds paper out and 0x100. The read
  // below must return exactly those two.
  j->Status = (j->Status & ~0x73u) | JOB_STATUS_PAPEROUT | 0x100;
  // A null status text must be stored as none and come back as null, not as an empty string.
  j->pStatus = nullptr;
  ASSERT_TRUE(SetJob(h, job, 1, buf.data(), 0));
  std::vector<uint8_t> again(512);
  ASSERT_TRUE(GetJob(h, job, 1, again.data(), 512, &needed));
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1*>(again.data())->Status, JOB_STATUS_PAPEROUT | 0x100u);
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1*>(again.data())->pStatus, nullptr);
  EXPECT_FALSE(GetJob(h, job + 100, 1, again.data(), 512, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // With level 0 the command acts on the job and no buffer is read. A deleted job can't be looked
  // up afterwards.
  ASSERT_TRUE(SetJob(h, job, 0, nullptr, JOB_CONTROL_DELETE));
  EXPECT_FALSE(GetJob(h, job, 1, again.data(), 512, &needed));
  ClosePrinter(h);
}

TEST_F(Spooler, ARemotePrinterReportsItsQueue) {
  // The state is set on the simulated server, not in the spooler, so what the calls below return
  // has to be fetched from the share's queue.
  smb::PrinterState paused;
  paused.status = smb::PRINTER_STATUS_PAUSED;
  paused.jobs.push_back({4, "letter", "bob", 10, smb::JOB_STATUS_PAUSED, "OUT OF PAPER"});
  paused.jobs.push_back({5, "memo", "ann", 10, 0, ""});
  ASSERT_EQ(smb::local_set_printer_state("\\\\SRV1\\PR_LPT1", paused), smb::kSuccess);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter("\\\\SRV1\\PR_LPT1", &h, nullptr));
  std::vector<uint8_t> buf(4096);
  uint32_t needed = 0, count = 0;
  ASSERT_TRUE(GetPrinter(h, 2, buf.data(), 4096, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2*>(buf.data())->Status & PRINTER_STATUS_PAUSED, PRINTER_STATUS_PAUSED);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2*>(buf.data())->cJobs, 2u);
  // Asks for one job from position 0, so count is 1 although the queue holds two.
  ASSERT_TRUE(EnumJobs(h, 0, 1, 1, buf.data(), 4095, &needed, &count));
  ASSERT_EQ(count, 1u);
  const auto* j = reinterpret_cast<JOB_INFO_1*>(buf.data());
  EXPECT_EQ(j->JobId, 4u);
  EXPECT_EQ(j->Status, JOB_STATUS_PAUSED);
  EXPECT_STREQ(j->pStatus, "OUT OF PAPER");
  // Position 1 is the second job, "memo". Its empty status text is reported as a null pointer.
  ASSERT_TRUE(EnumJobs(h, 1, 1, 1, buf.data(), 4095, &needed, &count));
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1*>(buf.data())->pStatus, nullptr);
  ClosePrinter(h);

  struct Case { const char* name; uint32_t error; };
  // A well-formed share name fails with the network's own error, while a server without a share,
  // or a local name nobody added, is refused as a printer name.
  const Case cases[] = {
      {"\\\\NOSUCH\\PR_LPT1", static_cast<uint32_t>(smb::kBadNetPath)},
      {"\\\\SRV1\\PR_LPT9", static_cast<uint32_t>(smb::kBadNetName)},
      {"\\\\SRV1", ERROR_INVALID_PRINTER_NAME},
      {"Nobody's printer", ERROR_INVALID_PRINTER_NAME},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(OpenPrinter(c.name, &h, nullptr)) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    // h still held the closed handle's value before the loop, so this shows that a failed open
    // sets it to null.
    EXPECT_EQ(h, nullptr);
  }
}

}  // namespace
}  // namespace platform::spooler
