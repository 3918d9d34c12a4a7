/*
 * Restarts the computer in three steps, each answered by the first that applies: an installed
 * Recorder, the program named in the environment, or the login manager over D-Bus. The token links
 * the first two steps, as the privilege needs an open one; ExitWindowsEx takes no token and makes
 * its own checks. One mutex covers the Recorders, and it is released before a command runs or the
 * bus is asked.
 */
#include "platform/power.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/process.h"

namespace platform::power {

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Guards g_recorder and the contents of the Recorders. It is not recursive, so code that holds it
// may call answer() and fails(), but not the methods that lock.
std::mutex g_mutex;
Recorder* g_recorder = nullptr;

// The login manager on the system bus: one connection a call, closed after it.
struct Bus {
  Bus() {
    if (sd_bus_open_system(&bus) < 0) bus = nullptr;
  }
  ~Bus() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  sd_bus* bus = nullptr;
};

bool runnable(const std::vector<std::string>& command) {
  // front() needs a non-empty word, and reboot_command() yields no empty ones.
  return !command.empty() && command[0].front() == '/' && ::access(command[0].c_str(), X_OK) == 0;
}

bool run(const std::vector<std::string>& command) {
  process::StartRequest request;
  request.program = command[0];
  request.args.assign(command.begin() + 1, command.end());
  const process::StartResult started = process::start(request);
  // Blocks until the program ends, since its exit status is the answer.
  return started.ok() && process::wait(started.pid) == 0;
}

bool can_reboot() {
  Bus b;
  if (!b.bus) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const char* answer = nullptr;
  // The chain stops at the first failure, which leaves reply or answer null. answer points into
  // reply, so it is compared before the message is released.
  bool ok = sd_bus_call_method(b.bus, kLogin, kLoginPath, kManager, "CanReboot", &error, &reply, "") >= 0 &&
            sd_bus_message_read(reply, "s", &answer) >= 0 && answer &&
            (std::strcmp(answer, "yes") == 0 || std::strcmp(answer, "challenge") == 0);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return ok;
}

bool reboot() {
  Bus b;
  if (!b.bus) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Interactive: polkit may ask the user for the right to restart.
  const bool ok = sd_bus_call_method(b.bus, kLogin, kLoginPath, kManager, "Reboot", &error, nullptr, "b", 1) >= 0;
  sd_bus_error_free(&error);
  return ok;
}

}  // namespace

// Under the lock: the Recorder's answer for a step, which it records.
bool answer(Step step, uint32_t flags) {
  // Recorded before the verdict, so a step told to fail still shows up in calls(). The caller has
  // checked that g_recorder is set.
  g_recorder->calls_.push_back({step, flags});
  return !g_recorder->fails(step);
}

std::vector<std::string> reboot_command() {
  std::vector<std::string> out;
  const char* value = std::getenv("BRELLOC_REBOOT_COMMAND");
  std::string_view rest = value ? value : "";
  // Each round skips blanks and takes one word: "  /bin/x  -r " gives "/bin/x" and "-r". Quotes
  // have no special meaning, so an argument cannot contain a blank.
  while (!rest.empty()) {
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of(" \t");
    out.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  return out;
}

bool OpenProcessToken(ProcessToken* token) {
  if (!token) return false;
  *token = {};
  {
    std::lock_guard lock(g_mutex);
    if (g_recorder) return token->open = answer(Step::kOpenToken, 0);
  }
  const auto command = reboot_command();
  if (!command.empty()) return token->open = runnable(command);
  Bus b;
  return token->open = b.bus != nullptr;
}

bool EnableShutdownPrivilege(ProcessToken* token) {
  if (!token || !token->open) return false;
  {
    std::lock_guard lock(g_mutex);
    if (g_recorder) return token->privileged = answer(Step::kEnablePrivilege, 0);
  }
  if (!reboot_command().empty()) return token->privileged = true;
  return token->privileged = can_reboot();
}

bool ExitWindowsEx(uint32_t flags) {
  const bool restart = (flags & EWX_REBOOT) != 0;
  {
    std::lock_guard lock(g_mutex);
    // A call without EWX_REBOOT is recorded too but answers false: EWX_SHUTDOWN alone is 1, and 1
    // & 2 is 0.
    if (g_recorder) return answer(Step::kExitWindows, flags) && restart;
  }
  if (!restart) return false;
  const auto command = reboot_command();
  // Checked again because this call can be made without a token having been opened.
  if (!command.empty()) return runnable(command) && run(command);
  return reboot();
}

Recorder::Recorder() {
  std::lock_guard lock(g_mutex);
  previous_ = g_recorder;
  g_recorder = this;
}

Recorder::~Recorder() {
  std::lock_guard lock(g_mutex);
  // r points at the link that leads to each Recorder, so the newest and one further down are taken
  // out the same way, in whatever order they end.
  for (Recorder** r = &g_recorder; *r; r = &(*r)->previous_) {
    if (*r == this) {
      *r = previous_;
      break;
    }
  }
}

void Recorder::fail(Step step) {
  std::lock_guard lock(g_mutex);
  failing_.push_back(step);
}

// Called with the lock held.
bool Recorder::fails(Step step) const {
  for (Step s : failing_) {
    if (s == step) return true;
  }
  return false;
}

std::vector<Call> Recorder::calls() const {
  std::lock_guard lock(g_mutex);
  return calls_;
}

std::vector<Step> Recorder::steps() const {
  std::vector<Step> out;
  // calls() locks and returns a copy, so the loop runs without the lock.
  for (const Call& c : calls()) out.push_back(c.step);
  return out;
}

bool Recorder::restarted() const {
  std::lock_guard lock(g_mutex);
  for (const Call& c : calls_) {
    if (c.step == Step::kExitWindows && (c.flags & EWX_REBOOT)) return !fails(Step::kExitWindows);
  }
  return false;
}

}  // namespace platform::power
