// The restart asked of a login manager of the test's own: a dbus-daemon on
// a private socket stands for the system bus (DBUS_SYSTEM_BUS_ADDRESS), and
// a fake org.freedesktop.login1 on it answers CanReboot and Reboot. The
// real login manager is never asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/power.h"

// Handed to the spawned daemon as its environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace power = platform::power;
using power::Step;

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// A bus daemon of the test's own, listening on a socket in a temporary folder.
class PrivateBus {
 public:
  // Failures do not throw; they leave pid_ at -1 or the socket absent, and running() reports
  // either.
  PrivateBus() {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-bus-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    address_ = "unix:path=" + (dir_ / "bus").string();
    // The stream is a temporary that closes at the end of the statement, so the daemon finds the
    // file complete. The open policy lets the fake claim the login manager's name and lets the
    // code under test call it.
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>custom</type><listen>" << address_ << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    // --nofork keeps the daemon in the spawned process, so pid_ is the process that the destructor
    // stops and waits for.
    std::vector<std::string> args = {kDbusDaemon, "--nofork", "--nopidfile", "--config-file=" + (dir_ / "bus.conf").string()};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The loop below then gives the socket up to 200 rounds of 10 ms, two seconds, to appear.
    if (::posix_spawn(&pid_, kDbusDaemon, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    // Real time: the daemon is starting up.
    for (int i = 0; i < 200 && pid_ > 0 && !fs::exists(dir_ / "bus"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      // Waiting reaps the child and makes sure it has ended before its folder is removed.
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool running() const { return pid_ > 0 && fs::exists(dir_ / "bus"); }
  const std::string& address() const { return address_; }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// org.freedesktop.login1 as far as a restart needs it.
class FakeLogin {
 public:
  explicit FakeLogin(const std::string& address) {
    // Each step needs the one before it. The name is requested last, so whoever finds it on the
    // bus also finds the methods behind it. On a failure ready_ stays false and no thread starts.
    if (sd_bus_new(&bus_) < 0) return;
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    if (sd_bus_start(bus_) < 0 ||
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", kVtable,
                                 this) < 0 ||
        sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0)
      return;
    ready_ = true;
    // From here on the connection belongs to this thread; other threads touch it again only after
    // the join.
    thread_ = std::thread([this] {
      while (!stop_) {
        // A positive result means something was handled and more may be queued, so the wait comes
        // only once nothing is left. It lasts at most 50 ms, which bounds how long the destructor
        // waits.
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 50 * 1000);  // wakes to see stop_
      }
    });
  }
  ~FakeLogin() {
    // The thread must be gone before the connection it uses is closed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  bool ready() const { return ready_; }
  void set(const std::string& can_reboot, bool refuse_reboot) {
    // The handlers read these two on the bus thread, so a test changes both under the lock.
    std::lock_guard lock(mutex_);
    can_reboot_ = can_reboot;
    refuse_ = refuse_reboot;
  }
  // The interactive argument of each Reboot asked for.
  std::vector<int> reboots() const {
    std::lock_guard lock(mutex_);
    return reboots_;
  }

 private:
  static int can_reboot(sd_bus_message* m, void* self, sd_bus_error*) {
    // self is the pointer given when the table was registered, which is how a static handler
    // reaches its object.
    auto* f = static_cast<FakeLogin*>(self);
    std::lock_guard lock(f->mutex_);
    return sd_bus_reply_method_return(m, "s", f->can_reboot_.c_str());
  }
  static int reboot(sd_bus_message* m, void* self, sd_bus_error* error) {
    auto* f = static_cast<FakeLogin*>(self);
    // sd-bus reads a "b" into an int, not a bool. The -1 marks an argument that could not be read,
    // distinct from 0 and 1.
    int interactive = -1;
    if (sd_bus_message_read(m, "b", &interactive) < 0) interactive = -1;
    std::lock_guard lock(f->mutex_);
    // Noted before the refusal, so a restart that was asked for and denied still counts as asked.
    f->reboots_.push_back(interactive);
    if (f->refuse_)
      return sd_bus_error_set_const(error, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                    "Interactive authentication required.");
    return sd_bus_reply_method_return(m, "");
  }
  // sd-bus keeps a pointer to this table rather than a copy, so it has to be static. CanReboot
  // takes nothing and returns a string; Reboot takes a boolean and returns nothing.
  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("CanReboot", "", "s", can_reboot, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Reboot", "b", "", reboot, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };

  sd_bus* bus_ = nullptr;
  bool ready_ = false;
  // Written by the test's thread and read by the bus thread without the mutex, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::string can_reboot_ = "yes";
  bool refuse_ = false;
  std::vector<int> reboots_;
};

// Every test here points the system bus elsewhere and clears the command.
class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("BRELLOC_REBOOT_COMMAND");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/brelloc-no-bus", 1);
  }
  void TearDown() override {
    ::unsetenv("BRELLOC_REBOOT_COMMAND");
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  // The private bus with the fake login manager on it, made the system bus.
  bool start_login() {
    // False means that this machine cannot run the bus; the caller decides whether to skip or to
    // go on without it.
    if (::access(kDbusDaemon, X_OK) != 0) return false;
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->running()) return false;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().c_str(), 1);
    login_ = std::make_unique<FakeLogin>(bus_->address());
    // The layer's system bus is the private one, never the machine's.
    sd_bus* check = nullptr;
    // The address belongs to the connection, so it is copied into a string before that is closed.
    const char* address = nullptr;
    EXPECT_GE(sd_bus_open_system(&check), 0);
    EXPECT_GE(sd_bus_get_address(check, &address), 0);
    EXPECT_EQ(std::string(address ? address : ""), bus_->address());
    sd_bus_flush_close_unref(check);
    return login_->ready();
  }
  // Takes the steps as a program would: && ends the sequence at the first one that fails, so later
  // steps are not called.
  static bool restart() {
    power::ProcessToken token;
    return power::OpenProcessToken(&token) && power::EnableShutdownPrivilege(&token) &&
           power::ExitWindowsEx(power::EWX_SHUTDOWN | power::EWX_REBOOT);
  }
  std::unique_ptr<PrivateBus> bus_;
  // Declared after bus_ and so destroyed before it: the fake closes its connection while the
  // daemon still runs.
  std::unique_ptr<FakeLogin> login_;
};

TEST_F(Power, TheLoginManagerIsAskedForAnInteractiveRebootWhenItAllowsOne) {
  if (!start_login()) GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus-daemon)";
  // The last column lists the interactive arguments of the Reboot calls that this row alone
  // causes.
  const struct { const char* can_reboot; bool refuse; bool privileged; bool restarted; std::vector<int> asked; } cases[] = {
      {"yes", false, true, true, {1}},
      {"challenge", false, true, true, {1}},  // polkit asks the user
      {"challenge", true, true, false, {1}},  // and the user says no
      {"no", false, false, false, {}},
      {"na", false, false, false, {}},
  };
  size_t asked_before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.can_reboot);
    login_->set(c.can_reboot, c.refuse);
    power::ProcessToken token;
    ASSERT_TRUE(power::OpenProcessToken(&token));
    EXPECT_EQ(power::EnableShutdownPrivilege(&token), c.privileged);
    // A session without the privilege goes no further, so the "no" and "na" rows expect no Reboot
    // call.
    if (c.privileged) {
      EXPECT_EQ(power::ExitWindowsEx(power::EWX_SHUTDOWN | power::EWX_REBOOT), c.restarted);
    }
    const auto reboots = login_->reboots();
    // The fake's list grows over all rows, so each compares only what was added. After the first
    // three it holds 3 entries, and the "no" row compares the empty range from 3 on.
    EXPECT_EQ(std::vector<int>(reboots.begin() + static_cast<long>(asked_before), reboots.end()), c.asked);
    asked_before = reboots.size();
  }
  // Only a restart is offered: a shutdown alone asks nothing.
  EXPECT_FALSE(power::ExitWindowsEx(power::EWX_SHUTDOWN));
  EXPECT_EQ(login_->reboots().size(), asked_before);
}

TEST_F(Power, WithoutALoginManagerTheTokenDoesNotOpen) {
  power::ProcessToken token;
  EXPECT_FALSE(power::OpenProcessToken(&token));
  // The token stayed closed, so this fails without asking the bus; the call below takes no token
  // and fails at the connection itself.
  EXPECT_FALSE(power::EnableShutdownPrivilege(&token));
  EXPECT_FALSE(power::ExitWindowsEx(power::EWX_REBOOT));
}

TEST_F(Power, TheCommandSettingRestartsInsteadOfTheLoginManager) {
  // The command rows run with or without a bus daemon; only the check on the fake's list further
  // down needs one.
  const bool with_login = start_login();
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("brelloc-power-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path mark = dir / "restarted";
  const struct { std::string command; bool token; bool restarted; } cases[] = {
      {"/usr/bin/touch " + mark.string(), true, true},
      {"  /usr/bin/touch   " + mark.string() + "  ", true, true},
      {"/bin/false", true, false},
      {"touch " + mark.string(), false, false},  // not an absolute path
      {"/nonexistent/reboot", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::error_code ec;
    // Without this, the mark left by one row would count as a restart in the next.
    fs::remove(mark, ec);
    ::setenv("BRELLOC_REBOOT_COMMAND", c.command.c_str(), 1);
    power::ProcessToken token;
    EXPECT_EQ(power::OpenProcessToken(&token), c.token);
    // restart() opens a token of its own. /bin/false gets through the first two steps, as it is
    // absolute and executable, and fails only by its exit status.
    EXPECT_EQ(restart(), c.restarted);
    EXPECT_EQ(fs::exists(mark), c.restarted && c.command.find("touch") != std::string::npos);
  }
  if (with_login) {
    EXPECT_TRUE(login_->reboots().empty()) << "the command stands in for the login manager";
  }
  // The variable still holds the last row's command, a single word.
  EXPECT_EQ(power::reboot_command(), (std::vector<std::string>{"/nonexistent/reboot"}));
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST_F(Power, TheRecorderRestartsNothingAndFailsTheStepsItIsTold) {
  ::setenv("BRELLOC_REBOOT_COMMAND", "/nonexistent/must-not-run", 1);
  {
    // The Recorder is asked before the command setting is read, so the path set above is never
    // tried.
    power::Recorder recorder;
    EXPECT_TRUE(restart());
    EXPECT_TRUE(recorder.restarted());
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].step, Step::kOpenToken);
    EXPECT_EQ(calls[1].step, Step::kEnablePrivilege);
    EXPECT_EQ(calls[2].step, Step::kExitWindows);
    EXPECT_EQ(calls[2].flags, power::EWX_SHUTDOWN | power::EWX_REBOOT);
  }
  power::Recorder outer;
  for (Step failing : {Step::kOpenToken, Step::kEnablePrivilege, Step::kExitWindows}) {
    // A new Recorder each round starts with no calls and only this one failure; its end makes
    // outer the newest again.
    power::Recorder recorder;
    recorder.fail(failing);
    EXPECT_FALSE(restart());
    EXPECT_FALSE(recorder.restarted());
    // With kEnablePrivilege failing, for instance, the list holds two calls and ends with that
    // step.
    EXPECT_EQ(recorder.calls().back().step, failing) << "nothing after the failed step";
  }
  EXPECT_TRUE(outer.calls().empty()) << "the newest recorder answers";
  EXPECT_TRUE(restart());
  EXPECT_EQ(outer.calls().size(), 3u) << "and the one before it again once that ends";
}

}  // namespace
