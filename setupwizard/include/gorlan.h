// Gorlan: the quick setup wizard. It configures one printing service on one
// port of one print server, saves it, resets the print server, and can run
// again on the same print server for a further service or port.
#pragma once

#include <cstdint>

#define GORLAN_API __attribute__((visibility("default")))

// The answer of StartSetupWizard.
enum SetupWizardResult : uint32_t {
  SETUP_WIZARD_SAVED = 1,      // saved in at least one run
  SETUP_WIZARD_FAILED = 2,     // no answer from the print server, or the save or reset failed
  SETUP_WIZARD_CANCELLED = 3,  // nothing saved; also for a null device
};

#ifdef __cplusplus
extern "C" {
#endif

// device: a DeviceRef; result: a DeviceInfoRecord whose name field receives
// the name saved (may be null); known: a KnownServerList (may be null). The
// caller owns all three.
GORLAN_API unsigned StartSetupWizard(void* device, void* result, void* known);

#ifdef __cplusplus
}
#endif
