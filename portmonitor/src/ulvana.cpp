#include "ulvana.h"
extern "C" {
int32_t UlvanaAddPort(void*, char16_t*, uint32_t) { return kUlvanaCancelled; }
int32_t UlvanaConfigurePort(void*, uint8_t*) { return 0; }
}
