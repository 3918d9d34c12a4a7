// Ending the session and restarting the computer: the stand-in of
// ExitWindowsEx and, on Windows NT, of the process token's shutdown
// privilege that a program enables before it.
//
// By default the restart is asked of systemd-logind on the system bus
// (org.freedesktop.login1.Manager.Reboot, interactive, so that polkit
// decides, and may ask the user, whether this session may restart). The
// setting BRELLOC_REBOOT_COMMAND names a program that restarts instead: an
// absolute path, optionally followed by arguments separated by blanks; it
// is started without a shell and its exit status 0 means the restart has
// begun. Tests install a Recorder, which restarts nothing.
//
// The three steps keep the Windows calls' order and failures, so a caller
// can tell the user which one failed:
//   OpenProcessToken       the login manager (or the command) can be reached
//   EnableShutdownPrivilege the login manager lets this session restart
//                          (CanReboot "yes" or "challenge")
//   ExitWindowsEx          the restart itself
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace power {

enum : uint32_t { EWX_LOGOFF = 0, EWX_SHUTDOWN = 1, EWX_REBOOT = 2 };

// The process token: the connection through which the privilege is asked
// for and the restart made.
struct ProcessToken {
  bool open = false;
  bool privileged = false;
};

// False when neither the login manager nor the command can be reached.
bool OpenProcessToken(ProcessToken* token);
// "SeShutdownPrivilege": false when the login manager refuses this session
// a restart (or cannot be asked); with a command, the command decides.
bool EnableShutdownPrivilege(ProcessToken* token);
// Windows 95's call, and NT's after the privilege: only a restart
// (EWX_REBOOT, with or without EWX_SHUTDOWN) is offered; false when it is
// refused or cannot be asked for.
bool ExitWindowsEx(uint32_t flags);

// What a test's Recorder saw, one entry a call.
enum class Step { kOpenToken, kEnablePrivilege, kExitWindows };
struct Call {
  Step step;
  uint32_t flags = 0;  // ExitWindowsEx's
};

// Takes the place of the login manager and the command while it lives:
// every call is recorded and answers as the test says (all succeed unless
// told to fail). Recorders nest: the newest answers, and the one before it
// answers again when it ends.
class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void fail(Step step);
  bool fails(Step step) const;
  std::vector<Call> calls() const;
  // The steps of calls(), in order.
  std::vector<Step> steps() const;
  // Whether a restart was asked for and granted.
  bool restarted() const;

 private:
  friend bool answer(Step step, uint32_t flags);
  Recorder* previous_ = nullptr;
  std::vector<Step> failing_;
  std::vector<Call> calls_;
};

// The program that BRELLOC_REBOOT_COMMAND names, split into its path and
// arguments; empty when unset.
std::vector<std::string> reboot_command();

}  // namespace power
}  // namespace platform
