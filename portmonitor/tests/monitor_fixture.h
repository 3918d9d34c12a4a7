// A system root with the network port monitor registered with the spooler
// layer (loaded from its library with dlopen, as the spooler loads it), a
// driver, and helpers to add ports and printers and to spool jobs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/smb.h"
#include "platform/spooler.h"

namespace portmon_test {

namespace fs = std::filesystem;
namespace sp = platform::spooler;
namespace reg = platform::registry;
namespace smb = platform::smb;

inline constexpr const char* kMonitorName = "Vextral Network Port";
inline constexpr const char* kMonitorKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Vextral Network Port";

template <class T>
const uint8_t* bytes(const T& t) { return reinterpret_cast<const uint8_t*>(&t); }

// A fake clock that also runs a hook of the test each time the code sleeps,
// so a test can pause, resume or cancel at the moment the monitor waits.
class HookClock final : public platform::Clock {
 public:
  uint64_t now_ms() override { return fake_.now_ms(); }
  // Each reading of the wall clock moves it on by wall_step, so the time
  // between two readings (a write's start and end) is wall_step.
  std::chrono::system_clock::time_point wall() override {
    const auto now = fake_.wall();
    if (wall_step.count()) fake_.set_wall(now + wall_step);
    return now;
  }
  void sleep_ms(uint64_t ms) override {
    sleeps.push_back(ms);
    fake_.sleep_ms(ms);
    if (on_sleep) on_sleep(sleeps.size());
  }
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t timeout_ms,
                const std::function<bool()>& pred) override {
    return fake_.wait_for(lock, cv, timeout_ms, pred);
  }
  bool is_fake() const override { return true; }
  void advance_wall(std::chrono::seconds s) { fake_.set_wall(fake_.wall() + s); }

  std::vector<uint64_t> sleeps;
  std::function<void(size_t)> on_sleep;
  std::chrono::seconds wall_step{0};

 private:
  platform::FakeClock fake_;
};

class MonitorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-portmon-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    platform::paths::set_root(dir_);
    reg::use_memory_hives(true);
    sp::reset_for_tests();
    platform::set_clock(&clock_);
  }
  void TearDown() override {
    sp::reset_for_tests();
    platform::set_clock(nullptr);
    smb::use_local_network(false);
    platform::paths::set_root({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void use_local_network() {
    smb::use_local_network(true);
    smb::local_reset();
    smb::local_add_domain("WORKGROUP");
    smb::local_add_server("WORKGROUP", "DEV1");
    for (const char* share : {"PR_LPT1", "PR_LPT2", "PR_COM1"})
      smb::local_add_share("DEV1", share, smb::RESOURCETYPE_PRINT, dir_ / "DEV1" / share);
  }

  // Registers the monitor library at `path` under the monitor's name.
  void add_monitor(const char* path) {
    sp::MONITOR_INFO_2 m{const_cast<char*>(kMonitorName), nullptr, const_cast<char*>(path)};
    ASSERT_TRUE(sp::AddMonitor(nullptr, 2, bytes(m))) << sp::GetLastError();
  }
  sp::BOOL add_port(const std::string& path) {
    sp::PORT_INFO_1 p{const_cast<char*>(path.c_str())};
    return sp::AddPortEx(nullptr, 1, bytes(p), kMonitorName);
  }
  // A port key as others write it: the Destination as UTF-16 without
  // terminator (wide) or as 8-bit text without NUL.
  static void write_port_key(const std::string& port, const std::string& destination, bool wide) {
    std::vector<uint8_t> data;
    for (char c : destination) {
      data.push_back(static_cast<uint8_t>(c));
      if (wide) data.push_back(0);
    }
    reg::HKEY k = nullptr;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kMonitorKey) + "\\" + port).c_str(), &k),
              reg::kSuccess);
    reg::RegSetValueEx(k, "Destination", reg::REG_SZ, data.data(), static_cast<uint32_t>(data.size()));
    reg::RegCloseKey(k);
  }
  sp::HANDLE add_printer(const char* name, const char* port) {
    const char deps[] = "\0";
    sp::DRIVER_INFO_3 d{3, const_cast<char*>("Generic"), nullptr, const_cast<char*>("RAW.DLL"),
                        const_cast<char*>("RAW.DAT"), const_cast<char*>("RAWUI.DLL"), nullptr,
                        const_cast<char*>(deps), nullptr, const_cast<char*>("RAW")};
    EXPECT_TRUE(sp::AddPrinterDriver(nullptr, 3, bytes(d))) << sp::GetLastError();
    sp::PRINTER_INFO_2 p{};
    p.pPrinterName = const_cast<char*>(name);
    p.pPortName = const_cast<char*>(port);
    p.pDriverName = const_cast<char*>("Generic");
    return sp::AddPrinter(nullptr, 2, bytes(p));
  }
  uint32_t spool(sp::HANDLE printer, const std::string& data, const char* document = "report") {
    sp::DOC_INFO_1 doc{const_cast<char*>(document), nullptr, nullptr};
    const uint32_t job = sp::StartDocPrinter(printer, 1, bytes(doc));
    EXPECT_NE(job, 0u) << sp::GetLastError();
    uint32_t written = 0;
    EXPECT_TRUE(sp::WritePrinter(printer, data.data(), static_cast<uint32_t>(data.size()), &written));
    EXPECT_TRUE(sp::EndDocPrinter(printer));
    return job;
  }
  // The local job's status bits; ~0 when the job is gone.
  static uint32_t job_status(sp::HANDLE printer, uint32_t job) {
    std::vector<uint8_t> buf(4096);
    uint32_t needed = 0;
    if (!sp::GetJob(printer, job, 1, buf.data(), static_cast<uint32_t>(buf.size()), &needed)) return ~0u;
    return reinterpret_cast<const sp::JOB_INFO_1*>(buf.data())->Status;
  }
  // The spooler's ports but the system's own local ports.
  static std::vector<std::string> port_names(uint32_t level = 1) {
    uint32_t needed = 0, count = 0;
    sp::EnumPorts(nullptr, level, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed);
    std::vector<std::string> out;
    if (!sp::EnumPorts(nullptr, level, buf.data(), needed, &needed, &count)) return out;
    for (uint32_t i = 0; i < count; ++i) {
      const std::string name = level == 1 ? reinterpret_cast<sp::PORT_INFO_1*>(buf.data())[i].pName
                                          : reinterpret_cast<sp::PORT_INFO_2*>(buf.data())[i].pPortName;
      if (!is_local_port(name)) out.push_back(name);
    }
    return out;
  }
  static bool is_local_port(const std::string& name) {
    for (const char* p : sp::kLocalPorts)
      if (name == p) return true;
    return false;
  }
  static reg::Value port_value(const std::string& port, const char* name) {
    reg::Value v;
    reg::HKEY key = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, (std::string(kMonitorKey) + "\\" + port).c_str(), &key) ==
        reg::kSuccess) {
      reg::query_value(key, name, &v);
      reg::RegCloseKey(key);
    }
    return v;
  }
  // The bytes of every job that reached a share of the local network.
  std::string printed(const char* share) const {
    std::string all;
    std::vector<fs::path> files;
    if (!fs::exists(dir_ / "DEV1" / share)) return all;
    for (const auto& e : fs::directory_iterator(dir_ / "DEV1" / share)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  fs::path dir_;
  HookClock clock_;
};

}  // namespace portmon_test
