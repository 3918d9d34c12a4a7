// Feskol: the installer of the network port monitor. It copies the build of
// the monitor and its user interface that fits the running Windows version
// from the package's folders (WINNT40, WINNT351, WIN95, beside this
// library) into the system folder, upgrades older files at the next start,
// moves the ports of the monitor's earlier name and registers the monitor
// with the spooler.
#pragma once

#include <cstdint>

#define FESKOL_API __attribute__((visibility("default")))

extern "C" {

// Results.
enum : int32_t {
  kFeskolInstalled = 0,
  kFeskolRestartNeeded = 1,   // files are replaced at the next start
  kFeskolNoVersion = 2,
  kFeskolWrongSystem = 3,
  kFeskolWrongNtVersion = 4,
  kFeskolCopyFailed = 5,
  kFeskolNotRegistered = 6,
};

// flag 0: runs the setup wizard (which shows every failure and restarts
// the computer when the user chooses so) and returns 0. Nonzero: installs
// without a window of its own (failures still show a message box) and
// returns the result.
FESKOL_API int32_t FeskolInstall(int32_t flag);

}  // extern "C"
