// A port-monitor installer that has scheduled its files for the next start:
// it answers that a restart is needed.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t FeskolInstall(int32_t) { return 1; }
