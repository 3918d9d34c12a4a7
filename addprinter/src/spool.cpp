/*
 * Lists the spooler's printers, drivers, ports, monitors and print processors as plain C++ values,
 * and looks up two of its folders. The list functions hand their enumeration call to listed, which
 * sizes and fills a buffer and returns records whose pointers still lead into it. Each caller then
 * copies the strings at once through s. A failed call gives an empty result, so callers can't tell
 * it from an empty list.
 */
#include "spool.h"

#include <cstring>
#include <functional>

#include "platform/spooler.h"

namespace quenlin::spool {
namespace sp = platform::spooler;
namespace {

// Building a std::string from a null pointer is undefined, and the spooler's optional fields may
// be null.
std::string s(const char* p) { return p ? p : ""; }

// Calls an enumeration twice: once for the size, once to fill.
template <class Rec>
std::vector<Rec> listed(const std::function<sp::BOOL(uint8_t*, uint32_t, uint32_t*, uint32_t*)>& call) {
  uint32_t needed = 0, count = 0;
  // This call is made for the size alone, so its result is ignored. If the list grows before the
  // second call, that one can fail, and the result is empty.
  call(nullptr, 0, &needed, &count);
  if (needed == 0) return {};
  std::vector<uint8_t> buf(needed);
  if (!call(buf.data(), needed, &needed, &count)) return {};
  std::vector<Rec> out(count);
  // The records sit side by side at the front of the buffer. They are copied by bytes, but their
  // string pointers still lead into buf.
  for (uint32_t i = 0; i < count; ++i) std::memcpy(&out[i], buf.data() + i * sizeof(Rec), sizeof(Rec));
  // The strings live in buf; the caller copies them out before it goes.
  static thread_local std::vector<uint8_t> keep;
  // Moving a vector keeps its memory block, so the pointers stay valid. There is one keep for each
  // record type and thread, and the next listing of that type frees the old strings.
  keep = std::move(buf);
  return out;
}

}  // namespace

std::vector<Printer> printers() {
  std::vector<Printer> out;
  for (const auto& p : listed<sp::PRINTER_INFO_2>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt) {
         return sp::EnumPrinters(sp::PRINTER_ENUM_LOCAL, nullptr, 2, b, n, need, cnt);
       }))
    out.push_back({s(p.pPrinterName), s(p.pPortName), s(p.pDriverName), s(p.pPrintProcessor), s(p.pDatatype),
                   p.Attributes, p.Priority});
  return out;
}

std::vector<Driver> drivers() {
  std::vector<Driver> out;
  for (const auto& d : listed<sp::DRIVER_INFO_3>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt) {
         return sp::EnumPrinterDrivers(nullptr, nullptr, 3, b, n, need, cnt);
       }))
    out.push_back({s(d.pName), s(d.pDriverPath), s(d.pMonitorName), s(d.pDefaultDataType)});
  return out;
}

std::vector<std::string> ports() {
  std::vector<std::string> out;
  for (const auto& p : listed<sp::PORT_INFO_1>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt) {
         return sp::EnumPorts(nullptr, 1, b, n, need, cnt);
       }))
    out.push_back(s(p.pName));
  return out;
}

std::vector<std::string> monitors() {
  std::vector<std::string> out;
  for (const auto& m : listed<sp::MONITOR_INFO_1>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt) {
         return sp::EnumMonitors(nullptr, 1, b, n, need, cnt);
       }))
    out.push_back(s(m.pName));
  return out;
}

std::string driver_directory() {
  uint32_t needed = 0;
  sp::GetPrinterDriverDirectory(nullptr, nullptr, 1, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::string buf(needed, '\0');
  if (!sp::GetPrinterDriverDirectory(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(buf.data()), needed, &needed))
    return {};
  // Going through c_str() ends the result at the first zero byte, so the terminator counted in
  // needed doesn't become part of the path.
  return buf.c_str();
}

std::string print_processor_directory(const std::string& environment) {
  uint32_t needed = 0;
  // An empty environment is passed as null, which asks the spooler for its own default.
  const char* env = environment.empty() ? nullptr : environment.c_str();
  sp::GetPrintProcessorDirectory(nullptr, env, 1, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::string buf(needed, '\0');
  if (!sp::GetPrintProcessorDirectory(nullptr, env, 1, reinterpret_cast<uint8_t*>(buf.data()), needed, &needed))
    return {};
  return buf.c_str();
}

std::vector<std::string> print_processors(const std::string& environment) {
  std::vector<std::string> out;
  const char* env = environment.empty() ? nullptr : environment.c_str();
  for (const auto& p : listed<sp::PRINTPROCESSOR_INFO_1>([env](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* cnt) {
         return sp::EnumPrintProcessors(nullptr, env, 1, b, n, need, cnt);
       }))
    out.push_back(s(p.pName));
  return out;
}

}  // namespace quenlin::spool
