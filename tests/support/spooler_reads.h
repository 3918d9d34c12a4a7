// The printers of the spooler layer as the tests read them back.
#pragma once

#include <gtest/gtest.h>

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

// Prints data as one job on the named printer, each step of the spooler
// asserted; callers wrap it in ASSERT_NO_FATAL_FAILURE.
inline void print_job(const std::string& printer, const std::string& data) {
  namespace sp = platform::spooler;
  sp::HANDLE h = nullptr;
  ASSERT_TRUE(sp::OpenPrinter(printer.c_str(), &h, nullptr));
  sp::DOC_INFO_1 doc{const_cast<char*>("page"), nullptr, nullptr};
  const uint32_t job = sp::StartDocPrinter(h, 1, reinterpret_cast<const uint8_t*>(&doc));
  ASSERT_NE(job, 0u);
  uint32_t written = 0;
  ASSERT_TRUE(sp::WritePrinter(h, data.data(), static_cast<uint32_t>(data.size()), &written));
  ASSERT_TRUE(sp::EndDocPrinter(h));
  ASSERT_TRUE(sp::PrintJob(h, job)) << sp::GetLastError();
  sp::ClosePrinter(h);
}

}  // namespace brelloc_test
