// The printers of the spooler layer as the tests read them back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler.h"

namespace brelloc_test {

struct LocalPrinter {
  std::string name, port, driver;
  uint32_t attributes = 0;
};

// Every local printer, in the spooler's order.
inline std::vector<LocalPrinter> local_printers() {
  namespace sp = platform::spooler;
  uint32_t needed = 0, count = 0;
  sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<LocalPrinter> out;
  if (needed == 0) return out;
  std::vector<uint8_t> buf(needed);
  if (!sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count)) return out;
  for (uint32_t i = 0; i < count && (i + 1) * sizeof(sp::PRINTER_INFO_2) <= buf.size(); ++i) {
    sp::PRINTER_INFO_2 p;
    std::memcpy(&p, buf.data() + i * sizeof p, sizeof p);
    out.push_back({p.pPrinterName ? p.pPrinterName : "", p.pPortName ? p.pPortName : "",
                   p.pDriverName ? p.pDriverName : "", p.Attributes});
  }
  return out;
}

}  // namespace brelloc_test
