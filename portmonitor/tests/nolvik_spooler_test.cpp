// The monitor as the spooler layer loads and calls it: every entry point
// through the function table the library hands the spooler, print jobs
// through its ports to the local network's shares.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "monitor_fixture.h"
#include "platform/text.h"

namespace portmon_test {
namespace {

class Nolvik : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    use_local_network();
  }
  // The monitor with the port \\DEV1\PR_LPT1, a printer on it and a job.
  uint32_t print_setup(const std::string& data, const char* library = NOLVIK_PATH) {
    write_port_key("DEV1-PR_LPT1", "\\\\DEV1\\PR_LPT1", true);
    add_monitor(library);
    printer_ = add_printer("Office", "DEV1-PR_LPT1");
    EXPECT_NE(printer_, nullptr) << sp::GetLastError();
    return spool(printer_, data);
  }
  sp::HANDLE remote() {
    sp::HANDLE h = nullptr;
    EXPECT_TRUE(sp::OpenPrinter("\\\\DEV1\\PR_LPT1", &h, nullptr));
    return h;
  }
  // A fresh spooler, registry and network for one case of a table.
  void fresh_case() {
    sp::reset_for_tests();
    reg::use_memory_hives(false);
    reg::use_memory_hives(true);
    fs::remove_all(dir_ / "DEV1");
    use_local_network();
    clock_.sleeps.clear();
    clock_.on_sleep = nullptr;
  }
  // The monitor's own table, for calling its operations one by one as the
  // spooler does during a document; the same loaded library as the spooler's.
  const sp::MONITOR& monitor() {
    if (!lib_) lib_ = ::dlopen(NOLVIK_PATH, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib_, nullptr) << ::dlerror();
    auto init = reinterpret_cast<sp::InitializePrintMonitorFn>(::dlsym(lib_, "InitializePrintMonitor"));
    return init(kMonitorKey)->Monitor;
  }
  // Starts a document of `job` on the port DEV1-PR_LPT1.
  sp::HANDLE start_document(const sp::MONITOR& m, uint32_t job) {
    sp::HANDLE port = nullptr;
    EXPECT_TRUE(m.pfnOpenPort(const_cast<char*>("DEV1-PR_LPT1"), &port));
    EXPECT_TRUE(m.pfnStartDocPort(port, const_cast<char*>("Office"), job, 1, nullptr)) << sp::GetLastError();
    return port;
  }
  static sp::BOOL write(const sp::MONITOR& m, sp::HANDLE port, std::string data, uint32_t* written) {
    return m.pfnWritePort(port, reinterpret_cast<uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), written);
  }
  // The remote printer is paused until the monitor's next sleep.
  void pause_until_next_sleep() {
    smb::PrinterState paused;
    paused.status = smb::PRINTER_STATUS_PAUSED;
    ASSERT_EQ(smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", paused), smb::kSuccess);
    clock_.on_sleep = [](size_t) { smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", {}); };
  }
  void TearDown() override {
    clock_.on_sleep = nullptr;
    clock_.wall_step = std::chrono::seconds(0);
    MonitorFixture::TearDown();
    if (lib_) ::dlclose(lib_);
  }
  sp::HANDLE printer_ = nullptr;
  void* lib_ = nullptr;
};

TEST_F(Nolvik, PortsAreAddedListedAndDeletedThroughTheSpooler) {
  add_monitor(NOLVIK_PATH);
  ASSERT_TRUE(add_port("\\\\DEV1\\PR_LPT1"));
  ASSERT_TRUE(add_port("\\\\DEV1\\PR_LPT2@2secret"));
  EXPECT_EQ(port_names(), (std::vector<std::string>{"DEV1-PR_LPT1", "DEV1-PR_LPT2"}));
  // The Destination is stored as its UTF-16 characters without terminator.
  const reg::Value plain = port_value("DEV1-PR_LPT1", "Destination");
  EXPECT_EQ(plain.type, reg::REG_SZ);
  const std::string want = "\\\\DEV1\\PR_LPT1";
  std::vector<uint8_t> utf16;
  for (char c : want) utf16.insert(utf16.end(), {static_cast<uint8_t>(c), 0});
  EXPECT_EQ(plain.data, utf16);
  // The password travels only as the share name of the Destination.
  const reg::Value pw = port_value("DEV1-PR_LPT2", "Destination");
  EXPECT_EQ(pw.data.size(), 2 * std::string("\\\\DEV1\\2secret").size());

  ASSERT_TRUE(sp::DeletePort(nullptr, nullptr, "dev1-pr_lpt1"));
  EXPECT_EQ(port_names(), (std::vector<std::string>{"DEV1-PR_LPT2"}));
  EXPECT_TRUE(port_value("DEV1-PR_LPT1", "Destination").data.empty());
  EXPECT_FALSE(sp::DeletePort(nullptr, nullptr, "DEV1-PR_LPT1"));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_UNKNOWN_PORT);
}

TEST_F(Nolvik, AddPortExOnAnExistingPortUpdatesOnlyAChangedDestination) {
  add_monitor(NOLVIK_PATH);
  ASSERT_TRUE(add_port("\\\\DEV1\\PR_LPT2"));
  EXPECT_FALSE(add_port("\\\\DEV1\\PR_LPT2@2newpass"));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_ALREADY_EXISTS);
  std::vector<uint8_t> want;
  for (char c : std::string("\\\\DEV1\\2newpass")) want.insert(want.end(), {static_cast<uint8_t>(c), 0});
  EXPECT_EQ(port_value("DEV1-PR_LPT2", "Destination").data, want);
  // The same Destination in other letter case writes nothing.
  reg::write_string(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\DEV1-PR_LPT2", "Marker", "x");
  EXPECT_FALSE(add_port("\\\\dev1\\PR_LPT2@2NEWPASS"));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(port_value("DEV1-PR_LPT2", "Destination").data, want);
}

TEST_F(Nolvik, MalformedOrOverlongPathsAreRefusedNotCut) {
  add_monitor(NOLVIK_PATH);
  const struct { const char* path; } cases[] = {
      {""}, {"DEV1\\PR_LPT1"}, {"\\\\DEV1"}, {"\\\\\\PR_LPT1"}, {"\\\\DEV1\\"},
      {"\\\\DEV1\\PR_LPT1@"}, {"\\\\DEV1\\PR_LPT1@1has space"}, {"\\\\DEV1\\PR_LPT1@9abc"},
      {"\\\\DEV1\\PR_LPT1@1abcdefghijkl"},                // a twelve-character password
      {"\\\\DEVICENAME-THAT-IS-LONG\\PR_LPT1x"},           // a 34-character PortPath
      {"\\\\DEVICENAME-THAT-IS-LON\\PR_LPT1A@1abc"},       // a port name of 33 characters
      {"\\\\..\\PR_LPT1"}, {"\\\\.\\PR_LPT1"}, {"\\\\127.0.0.1\\.."}, {"\\\\127.0.0.1\\."},
      {"\\\\127.0.0.1\\..@1abc"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(add_port(c.path)) << c.path;
    EXPECT_EQ(sp::GetLastError(), sp::ERROR_INVALID_PARAMETER) << c.path;
  }
  EXPECT_TRUE(port_names().empty());
  // 32 characters fit.
  EXPECT_TRUE(add_port("\\\\DEVICENAME-THAT-IS-LO\\PR_LPT1")) << sp::GetLastError();
}

TEST_F(Nolvik, EnumPortsReportsTheExactSizeAndPacksToTheBufferEnd) {
  // The system's local ports come first.
  uint32_t local_needed[3] = {}, local_count = 0;
  for (uint32_t level : {1u, 2u}) sp::EnumPorts(nullptr, level, nullptr, 0, &local_needed[level], &local_count);
  add_monitor(NOLVIK_PATH);
  ASSERT_TRUE(add_port("\\\\DEV1\\PR_LPT1"));
  for (uint32_t level : {1u, 2u}) {
    uint32_t needed = 0, count = 7;
    EXPECT_FALSE(sp::EnumPorts(nullptr, level, nullptr, 0, &needed, &count));
    const size_t record = level == 1 ? sizeof(sp::PORT_INFO_1) : sizeof(sp::PORT_INFO_2);
    const size_t strings = level == 1 ? 13 : 13 + 21 + 21;
    const size_t local_strings = local_needed[level] - std::size(sp::kLocalPorts) * record;
    EXPECT_EQ(needed, local_needed[level] + record + strings) << level;
    std::vector<uint8_t> buf(needed);
    EXPECT_FALSE(sp::EnumPorts(nullptr, level, buf.data(), needed - 1, &needed, &count));
    EXPECT_EQ(sp::GetLastError(), sp::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(sp::EnumPorts(nullptr, level, buf.data(), needed, &needed, &count));
    EXPECT_EQ(count, std::size(sp::kLocalPorts) + 1);
    if (level == 2) {
      const auto* info = reinterpret_cast<const sp::PORT_INFO_2*>(buf.data()) + std::size(sp::kLocalPorts);
      EXPECT_STREQ(info->pMonitorName, "Vextral Network Port");
      EXPECT_STREQ(info->pDescription, "Vextral Network Port");
      EXPECT_EQ(info->fPortType, sp::PORT_TYPE_WRITE);
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(info->pPortName) + 13, buf.data() + buf.size() - local_strings);
    }
  }
  uint32_t needed = 0, count = 0;
  EXPECT_FALSE(sp::EnumPorts(nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(sp::GetLastError(), sp::ERROR_INVALID_LEVEL);
}

TEST_F(Nolvik, PortKeysWrittenByOthersAppearAtTheNextEnumeration) {
  add_monitor(NOLVIK_PATH);
  EXPECT_TRUE(port_names().empty());
  const std::string key = std::string(kMonitorKey);
  // The add-printer engine on Windows 95 writes 8-bit text, lower-cased, without NUL.
  const std::string dest8 = "\\\\dev1\\pr_lpt1";
  std::vector<uint8_t> wide;
  for (char c : std::string("\\\\DEV1\\PR_COM1")) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
  reg::HKEY k = nullptr;
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (key + "\\DEV1-PR_COM1").c_str(), &k), reg::kSuccess);
  reg::RegSetValueEx(k, "Destination", reg::REG_SZ, wide.data(), static_cast<uint32_t>(wide.size()));
  reg::RegCloseKey(k);
  // Missing and over-long Destinations give no port.
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (key + "\\DEV1-NODEST").c_str(), &k), reg::kSuccess);
  reg::RegCloseKey(k);
  std::vector<uint8_t> long_value(98, 'a');
  ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (key + "\\DEV1-LONG").c_str(), &k), reg::kSuccess);
  reg::RegSetValueEx(k, "Destination", reg::REG_SZ, long_value.data(), 98);
  reg::RegCloseKey(k);
  EXPECT_EQ(port_names(), (std::vector<std::string>{"DEV1-PR_COM1"}));
}

TEST_F(Nolvik, AJobReachesTheShareByteExactAndLeavesTheQueue) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 8)));
  const uint32_t job = print_setup(data);
  ASSERT_TRUE(sp::PrintJob(printer_, job)) << sp::GetLastError();
  EXPECT_EQ(printed("PR_LPT1"), data);
  EXPECT_EQ(job_status(printer_, job), ~0u);  // sent to the printer
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Nolvik, StartingADocumentDeletesAnotherPortNamedByItsDestination) {
  sp::MONITOR_INFO_2 stale{const_cast<char*>("Stale Port"), nullptr, const_cast<char*>(STALE_PORT_MONITOR)};
  ASSERT_TRUE(sp::AddMonitor(nullptr, 2, bytes(stale))) << sp::GetLastError();
  const uint32_t job = print_setup("data");
  auto has = [](const char* name) {
    const auto names = port_names();
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_TRUE(has("\\\\DEV1\\PR_LPT1"));
  ASSERT_TRUE(sp::PrintJob(printer_, job)) << sp::GetLastError();
  EXPECT_FALSE(has("\\\\DEV1\\PR_LPT1"));
  EXPECT_TRUE(has("\\\\DEV1\\PR_LPT2")) << "only the port of this Destination goes";
  EXPECT_TRUE(has("DEV1-PR_LPT1"));
  EXPECT_EQ(printed("PR_LPT1"), "data");
  // With no such port left, the next document prints all the same.
  const uint32_t next = spool(printer_, "next");
  EXPECT_TRUE(sp::PrintJob(printer_, next)) << sp::GetLastError();
}

TEST_F(Nolvik, BindingTheLibraryAgainMidDocumentKeepsTheDocument) {
  // Two callers in one process (the CUPS backend and the spooler layer it
  // calls) each bind the library; the second binding must not lose a
  // document the first has under way.
  const uint32_t job = print_setup("unused");
  const sp::MONITOR& m = monitor();
  sp::HANDLE port = start_document(m, job);
  uint32_t written = 0;
  ASSERT_TRUE(write(m, port, "before;", &written)) << sp::GetLastError();
  const sp::MONITOR& again = monitor();
  EXPECT_TRUE(write(again, port, "after", &written)) << sp::GetLastError();
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(again.pfnEndDocPort(port));
  EXPECT_EQ(printed("PR_LPT1"), "before;after");
  // The port then takes the next document, through yet another binding.
  const sp::MONITOR& third = monitor();
  port = start_document(third, spool(printer_, "unused"));
  ASSERT_TRUE(write(third, port, "next", &written)) << sp::GetLastError();
  EXPECT_TRUE(third.pfnEndDocPort(port));
  EXPECT_EQ(printed("PR_LPT1"), "before;afternext");
}

TEST_F(Nolvik, AWriteOfTenSecondsOrMoreChecksTheRemotePrinterBeforeItIsReported) {
  const struct { int seconds; std::vector<uint64_t> sleeps; } cases[] = {{9, {}}, {10, {10000}}, {25, {10000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    fresh_case();
    const uint32_t job = print_setup("unused");
    const sp::MONITOR& m = monitor();
    sp::HANDLE port = start_document(m, job);
    uint32_t written = 0;
    ASSERT_TRUE(write(m, port, "first;", &written));
    ASSERT_TRUE(clock_.sleeps.empty());
    pause_until_next_sleep();
    clock_.wall_step = std::chrono::seconds(c.seconds);
    EXPECT_TRUE(write(m, port, "second", &written)) << sp::GetLastError();
    clock_.wall_step = std::chrono::seconds(0);
    EXPECT_EQ(written, 6u);
    EXPECT_EQ(clock_.sleeps, c.sleeps);
    EXPECT_TRUE(m.pfnEndDocPort(port));
    EXPECT_EQ(printed("PR_LPT1"), "first;second");
  }
}

TEST_F(Nolvik, AfterALostConnectionTheNextWriteReopensAndChecksTheRemotePrinter) {
  const uint32_t job = print_setup("unused");
  const sp::MONITOR& m = monitor();
  sp::HANDLE port = start_document(m, job);
  uint32_t written = 0;
  ASSERT_TRUE(write(m, port, "first;", &written));
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kVcDisconnected, 1);
  written = 99;
  EXPECT_FALSE(write(m, port, "lost", &written));
  EXPECT_EQ(sp::GetLastError(), static_cast<uint32_t>(smb::kVcDisconnected));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(clock_.sleeps.empty()) << "no retry on a lost connection";
  pause_until_next_sleep();
  EXPECT_TRUE(write(m, port, "again", &written)) << sp::GetLastError();
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(clock_.sleeps, (std::vector<uint64_t>{10000})) << "the paused remote printer was waited on";
  EXPECT_TRUE(m.pfnEndDocPort(port));
  // The Destination was opened again: a second job on the share.
  std::vector<std::string> jobs;
  for (const auto& e : fs::directory_iterator(dir_ / "DEV1" / "PR_LPT1")) jobs.push_back(e.path().filename());
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EQ(printed("PR_LPT1"), "first;again");
}

TEST_F(Nolvik, APausedRemotePrinterIsWaitedOnWhileItsStateIsMirrored) {
  const uint32_t job = print_setup("paused data");
  smb::PrinterState paused;
  paused.status = smb::PRINTER_STATUS_PAUSED;
  // Another user's job at the head, then ours paused for paper.
  paused.jobs.push_back({1, "other", "someone", 10, smb::JOB_STATUS_PAUSED, ""});
  paused.jobs.push_back({2, "report", platform::text::lower(getenv("USER") ? getenv("USER") : ""), 11,
                         smb::JOB_STATUS_PAUSED, "OUT OF PAPER"});
  ASSERT_EQ(smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", paused), smb::kSuccess);
  std::vector<uint32_t> seen;
  clock_.on_sleep = [&](size_t n) {
    seen.push_back(job_status(printer_, job));
    if (n == 1) {
      paused.jobs[1].status_text = "Waiting";
      smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", paused);
    }
    if (n == 2) smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", {});
  };
  ASSERT_TRUE(sp::PrintJob(printer_, job)) << sp::GetLastError();
  EXPECT_EQ(clock_.sleeps, (std::vector<uint64_t>{10000, 10000}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0] & 0x73, sp::JOB_STATUS_PAPEROUT);
  EXPECT_EQ(seen[1] & 0x73, sp::JOB_STATUS_PAUSED);
  EXPECT_EQ(printed("PR_LPT1"), "paused data");
}

TEST_F(Nolvik, OnlyThePrinterStateIsShownWhenOurJobIsNotInTheRemoteQueue) {
  const uint32_t job = print_setup("x");
  smb::PrinterState paused;
  paused.status = smb::PRINTER_STATUS_PAUSED;
  paused.jobs.push_back({1, "other", "someone", 10, smb::JOB_STATUS_PAUSED, "Out Of Paper"});
  smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", paused);
  uint32_t seen = 0;
  clock_.on_sleep = [&](size_t) {
    seen = job_status(printer_, job);
    smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", {});
  };
  ASSERT_TRUE(sp::PrintJob(printer_, job));
  EXPECT_EQ(seen & 0x73, sp::JOB_STATUS_PAUSED);
}

TEST_F(Nolvik, DeletingTheJobEndsTheWaitAndFailsTheWrite) {
  const uint32_t job = print_setup("never");
  smb::PrinterState paused;
  paused.status = smb::PRINTER_STATUS_PAUSED;
  smb::local_set_printer_state("\\\\DEV1\\PR_LPT1", paused);
  clock_.on_sleep = [&](size_t n) {
    if (n == 3) sp::SetJob(printer_, job, 0, nullptr, sp::JOB_CONTROL_DELETE);
  };
  EXPECT_FALSE(sp::PrintJob(printer_, job));
  EXPECT_EQ(clock_.sleeps.size(), 3u);
}

// The error classes under the default flags of the NT 4.0 build (retry a
// full queue, give up on a bad path and on other errors).
TEST_F(Nolvik, WriteErrorsAreRetriedByClassWithGrowingDelays) {
  const struct {
    int32_t error;
    int times;
    bool printed;
    std::vector<uint64_t> sleeps;
    size_t after_bytes = 0;  // what a failing write lets through first
  } cases[] = {
      {smb::kPrintQueueFull, 6, true, {1000, 2000, 4000, 8000, 10000, 10000}},
      {smb::kNetworkBusy, 1, true, {1000}},
      {smb::kSharingPaused, 2, true, {1000, 2000}},
      {smb::kBadNetPath, 1, false, {}},
      {smb::kAccessDenied, 1, false, {}},
      // The print job the start opened, lost before its first write, is
      // opened afresh once; a connection lost again fails the write.
      {smb::kVcDisconnected, 1, true, {}},
      {smb::kVcDisconnected, 2, false, {}},
      // A write that failed part way: its retry sends only the rest.
      {smb::kPrintQueueFull, 1, true, {1000}, 5},
      {smb::kNetworkBusy, 2, true, {1000, 2000}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " x" + std::to_string(c.times) + " after " +
                 std::to_string(c.after_bytes));
    fresh_case();
    const uint32_t job = print_setup("retry me");
    smb::local_fail_writes("\\\\DEV1\\PR_LPT1", c.error, c.times, c.after_bytes);
    EXPECT_EQ(sp::PrintJob(printer_, job) != 0, c.printed);
    if (!c.printed) {
      EXPECT_EQ(sp::GetLastError(), static_cast<uint32_t>(c.error));
    }
    EXPECT_EQ(clock_.sleeps, c.sleeps);
    if (c.printed) {
      EXPECT_EQ(printed("PR_LPT1"), "retry me");
    }
    // The failed document ended (the spooler drops it); the port takes the next.
    EXPECT_EQ(job_status(printer_, job), ~0u);
    const uint32_t next = spool(printer_, "next");
    EXPECT_TRUE(sp::PrintJob(printer_, next)) << sp::GetLastError();
  }
}

TEST_F(Nolvik, PortRetryValuesOverrideTheMonitorsAndPermanentErrorsAreNeverRetried) {
  reg::write_dword(reg::HKEY_LOCAL_MACHINE, kMonitorKey, "RetryOnFailureDefault", 1);
  reg::write_dword(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\DEV1-PR_LPT1", "RetryOnBadNetPath", 7);
  reg::write_string(reg::HKEY_LOCAL_MACHINE, std::string(kMonitorKey) + "\\DEV1-PR_LPT1", "RetryOnPrintQFull", "0");
  std::vector<uint8_t> dest;
  for (char c : std::string("\\\\DEV1\\PR_LPT1")) dest.insert(dest.end(), {static_cast<uint8_t>(c), 0});
  reg::HKEY k = nullptr;
  reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kMonitorKey) + "\\DEV1-PR_LPT1").c_str(), &k);
  reg::RegSetValueEx(k, "Destination", reg::REG_SZ, dest.data(), static_cast<uint32_t>(dest.size()));
  reg::RegCloseKey(k);
  add_monitor(NOLVIK_PATH);
  printer_ = add_printer("Office", "DEV1-PR_LPT1");
  ASSERT_NE(printer_, nullptr) << sp::GetLastError();

  // Bad net path: retried after at least 2 s (the port's flag, any nonzero).
  uint32_t job = spool(printer_, "a");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kBadNetPath, 2);
  EXPECT_TRUE(sp::PrintJob(printer_, job));
  EXPECT_EQ(clock_.sleeps, (std::vector<uint64_t>{2000, 2000}));
  // A full queue: the REG_SZ value counts as missing, so the monitor's 1 holds.
  clock_.sleeps.clear();
  job = spool(printer_, "b");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kPrintQueueFull, 1);
  EXPECT_TRUE(sp::PrintJob(printer_, job));
  EXPECT_EQ(clock_.sleeps.size(), 1u);
  // Other errors are retried (the monitor-level value), access denied never.
  clock_.sleeps.clear();
  job = spool(printer_, "c");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", 1117, 1);  // an I/O device error
  EXPECT_TRUE(sp::PrintJob(printer_, job));
  EXPECT_EQ(clock_.sleeps.size(), 1u);
  clock_.sleeps.clear();
  job = spool(printer_, "d");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kAccessDenied, 1);
  EXPECT_FALSE(sp::PrintJob(printer_, job));
  EXPECT_TRUE(clock_.sleeps.empty());
}

// The document's start opens its print job. A server without the share, or
// one that does not answer, fails the start with that error; any other
// failure of that open does not: it is left to the first write's open and
// its retries, as when the start only opened the remote printer.
TEST_F(Nolvik, WhatTheStartsOpenOfThePrintJobMeetsDecidesOnlyAMissingShareOrServer) {
  const struct {
    const char* destination;
    int32_t fault;  // the next opens of the Destination fail with it
    int times;
    bool printed;
    uint32_t error;
    std::vector<uint64_t> sleeps;
  } cases[] = {
      {"\\\\DEV1\\PR_LPT1", 0, 0, true, 0, {}},
      {"\\\\DEV1\\PR_NONE", 0, 0, false, smb::kBadNetName, {}},
      {"\\\\DEV9\\PR_LPT1", 0, 0, false, smb::kBadNetPath, {}},
      // The start's open and one of the first write's fail; the write retries once.
      {"\\\\DEV1\\PR_LPT1", smb::kPrintQueueFull, 2, true, 0, {1000}},
      {"\\\\DEV1\\PR_LPT1", smb::kNetworkBusy, 1, true, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + " " + std::to_string(c.fault));
    fresh_case();
    write_port_key("DEV1-TEST", c.destination, true);
    add_monitor(NOLVIK_PATH);
    printer_ = add_printer("Office", "DEV1-TEST");
    ASSERT_NE(printer_, nullptr) << sp::GetLastError();
    const uint32_t job = spool(printer_, "started");
    if (c.fault) smb::local_fail_opens(c.destination, c.fault, c.times);
    EXPECT_EQ(sp::PrintJob(printer_, job) != 0, c.printed);
    if (!c.printed) {
      EXPECT_EQ(sp::GetLastError(), c.error);
      EXPECT_NE(job_status(printer_, job), ~0u) << "the spooler keeps the job";
    }
    EXPECT_EQ(clock_.sleeps, c.sleeps);
    EXPECT_EQ(printed("PR_LPT1"), c.printed ? "started" : "");
  }
}

TEST_F(Nolvik, CancellingTheJobStopsTheRetries) {
  const uint32_t job = print_setup("cancel me");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kPrintQueueFull, 1000);
  clock_.on_sleep = [&](size_t n) {
    if (n == 4) sp::SetJob(printer_, job, 0, nullptr, sp::JOB_CONTROL_DELETE);
  };
  EXPECT_FALSE(sp::PrintJob(printer_, job));
  EXPECT_EQ(sp::GetLastError(), static_cast<uint32_t>(smb::kPrintQueueFull));
  EXPECT_EQ(clock_.sleeps.size(), 4u);
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", 0, 0);
}

// ---- the two other builds ---------------------------------------------------

TEST_F(Nolvik, TheNt351BuildIsBoundByItsExportNamesWithTheNtDefaults) {
  const uint32_t job = print_setup("three five one", NOLVIK351_PATH);
  uint32_t needed = 0, count = 0;
  sp::EnumPorts(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(sp::EnumPorts(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, std::size(sp::kLocalPorts) + 1);
  EXPECT_STREQ(reinterpret_cast<sp::PORT_INFO_2*>(buf.data())[std::size(sp::kLocalPorts)].pDescription,
               "Vextral Network Port");
  // No AddPortEx: a second port cannot be added by path.
  EXPECT_FALSE(add_port("\\\\DEV1\\PR_LPT2"));
  // A full queue is retried, a bad path is not.
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kPrintQueueFull, 1);
  EXPECT_TRUE(sp::PrintJob(printer_, job));
  EXPECT_EQ(printed("PR_LPT1"), "three five one");
  const uint32_t second = spool(printer_, "x");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kBadNetPath, 1);
  EXPECT_FALSE(sp::PrintJob(printer_, second));
  EXPECT_EQ(clock_.sleeps.size(), 1u);
}

TEST_F(Nolvik, TheWindows95BuildKeepsEightBitTextAndRetriesEverything) {
  // The 95 build has no AddPortEx: its ports come from the registry, where
  // the add-printer engine writes them (8-bit, lower-cased, no NUL).
  write_port_key("DEV1-PR_LPT1", "\\\\dev1\\pr_lpt1", false);
  add_monitor(NOLVIK95_PATH);
  EXPECT_EQ(port_names(), (std::vector<std::string>{"DEV1-PR_LPT1"}));
  // Its own EnumPorts counts two bytes a character: a 12-character name
  // needs 26 bytes besides its record, and half the string area stays zero.
  void* lib = ::dlopen(NOLVIK95_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto init = reinterpret_cast<sp::InitializeMonitorExFn>(::dlsym(lib, "InitializeMonitorEx"));
  ASSERT_NE(init, nullptr);
  sp::MONITOR95 table{};
  ASSERT_TRUE(init(kMonitorKey, &table));
  EXPECT_EQ(table.pfnOpenPortEx, nullptr);
  uint32_t needed = 0, count = 0;
  EXPECT_FALSE(table.pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, sizeof(sp::PORT_INFO_1) + 2 * 13);
  std::vector<uint8_t> buf(needed, 0xee);
  ASSERT_TRUE(table.pfnEnumPorts(nullptr, 1, buf.data(), needed, &needed, &count));
  const auto* name = reinterpret_cast<uint8_t*>(reinterpret_cast<sp::PORT_INFO_1*>(buf.data())->pName);
  EXPECT_EQ(name, buf.data() + sizeof(sp::PORT_INFO_1));
  EXPECT_STREQ(reinterpret_cast<const char*>(name), "DEV1-PR_LPT1");
  EXPECT_EQ(std::vector<uint8_t>(name + 13, name + 26), std::vector<uint8_t>(13, 0xee));
  ::dlclose(lib);
  printer_ = add_printer("Office", "DEV1-PR_LPT1");
  ASSERT_NE(printer_, nullptr) << sp::GetLastError();
  const uint32_t job = spool(printer_, "ninety five");
  smb::local_fail_writes("\\\\DEV1\\PR_LPT1", smb::kBadNetPath, 1);
  ASSERT_TRUE(sp::PrintJob(printer_, job)) << sp::GetLastError();
  EXPECT_EQ(clock_.sleeps, (std::vector<uint64_t>{2000}));
  EXPECT_EQ(printed("PR_LPT1"), "ninety five");
  // Configured without a window, it reads its Destination again.
  ASSERT_TRUE(sp::ConfigurePort(nullptr, nullptr, "DEV1-PR_LPT1"));
  EXPECT_TRUE(sp::DeletePort(nullptr, nullptr, "DEV1-PR_LPT1"));
}

TEST_F(Nolvik, TheWindows95BuildWaitsForAPrintServerThatAnswersLate) {
  write_port_key("DEV1-LATE", "\\\\DEV1\\LATE", false);
  add_monitor(NOLVIK95_PATH);
  printer_ = add_printer("Office", "DEV1-LATE");
  ASSERT_NE(printer_, nullptr) << sp::GetLastError();
  const uint32_t job = spool(printer_, "late");
  // The share appears after 20 seconds of tries a second apart.
  clock_.on_sleep = [&](size_t n) {
    if (n == 20) smb::local_add_share("DEV1", "LATE", smb::RESOURCETYPE_PRINT, dir_ / "DEV1" / "LATE");
  };
  ASSERT_TRUE(sp::PrintJob(printer_, job)) << sp::GetLastError();
  EXPECT_EQ(clock_.sleeps, std::vector<uint64_t>(20, 1000));
  EXPECT_EQ(printed("LATE"), "late");
}

TEST_F(Nolvik, TheNtBuildGivesUpAtOnceOnAPrintServerThatDoesNotAnswer) {
  write_port_key("DEV1-LATE", "\\\\DEV1\\LATE", true);
  add_monitor(NOLVIK_PATH);
  printer_ = add_printer("Office", "DEV1-LATE");
  const uint32_t job = spool(printer_, "late");
  EXPECT_FALSE(sp::PrintJob(printer_, job));
  EXPECT_TRUE(clock_.sleeps.empty());
  EXPECT_NE(job_status(printer_, job), ~0u);  // the spooler keeps the job
}

}  // namespace
}  // namespace portmon_test
