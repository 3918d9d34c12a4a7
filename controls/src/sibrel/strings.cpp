// Sibrel's texts by number.
#include "platform/file_version.h"
#include "resources.h"
#include "sibrel.h"

namespace sibrel {

platform::ui::Module& resources() {
  static platform::ui::Module m{"Sibrel",
                                {
                                    // Shown by the domain list box when no domain is found:
                                    // the usual workgroup, a name the user can pick.
                                    {1, "WORKGROUP"},
                                    {102, "Baud Rate"},
                                    {103, "Parity"},
                                    {104, "Hardware Handshake"},
                                    {105, "Data Bits"},
                                    {106, "Stop Bits"},
                                    {107, "Use XON/XOFF"},
                                    {108, "7"},
                                    {109, "8"},
                                    {110, "1"},
                                    {111, "2"},
                                    {112, "300"},
                                    {113, "600"},
                                    {114, "1200"},
                                    {115, "2400"},
                                    {116, "4800"},
                                    {117, "9600"},
                                    {118, "19200"},
                                    {119, "38400"},
                                    {120, "57600"},
                                    {121, "Even"},
                                    {122, "Odd"},
                                    {123, "None"},
                                    {124, "DTR"},
                                    {125, "RTS"},
                                    {126, "DTR/RTS"},
                                    {127, "%d.%d.%d.%d"},
                                    {128, "None"},
                                }};
  return m;
}

namespace {
// Listed with the modules of the process from the moment the library loads.
const platform::ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace sibrel

BRELLOC_DEFINE_FILE_VERSION(Sibrel, SIBREL_API)
