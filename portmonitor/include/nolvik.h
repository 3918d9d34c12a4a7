// Nolvik: the network port monitor. A port of it sends each print job
// straight to one print share of a print server, by the share's UNC path,
// waits while the remote printer is paused and shows the remote job's state
// on the local job. One source, three builds:
//
// - nolvik     (Windows NT 4.0 and 2000): bound by "InitializePrintMonitor".
// - nolvik351  (Windows NT 3.51): bound by its exports' names.
// - nolvik95   (Windows 95 and 98): bound by "InitializeMonitorEx"; 8-bit
//   texts in its records and registry values, every retry on by default.
//
// The spooler loads the monitor from the Monitors key and hands it its
// registry root (relative to HKEY_LOCAL_MACHINE); the monitor keeps one
// subkey per port there, named by the port name, with its "Destination".
#pragma once

#include <cstdint>

#include "platform/spooler.h"

#define NOLVIK_API __attribute__((visibility("default")))

extern "C" {

// The process-attach work of the library: the monitor-level retry flags to
// the build's defaults, the module handle kept. TRUE for every reason.
enum : uint32_t { DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1 };
NOLVIK_API platform::spooler::BOOL DllMain(void* module, uint32_t reason, void* reserved);

#if NOLVIK_PROFILE == 40
// The monitor's table of operations, its ports loaded from the root.
NOLVIK_API platform::spooler::MONITOREX* InitializePrintMonitor(const char* registry_root);
// 1 when value is greater than 255, else 0.
NOLVIK_API uint32_t NolvikGetPortEntry(uint32_t value);
#elif NOLVIK_PROFILE == 351
NOLVIK_API platform::spooler::BOOL InitializeMonitor(const char* registry_root);
NOLVIK_API platform::spooler::BOOL EnumPortsW(char* server, uint32_t level, uint8_t* buffer, uint32_t size,
                                              uint32_t* needed, uint32_t* returned);
NOLVIK_API platform::spooler::BOOL OpenPort(char* name, platform::spooler::HANDLE* port);
NOLVIK_API platform::spooler::BOOL StartDocPort(platform::spooler::HANDLE port, char* printer_name,
                                                uint32_t job_id, uint32_t level, uint8_t* doc_info);
NOLVIK_API platform::spooler::BOOL WritePort(platform::spooler::HANDLE port, uint8_t* data, uint32_t count,
                                             uint32_t* written);
NOLVIK_API platform::spooler::BOOL ReadPort(platform::spooler::HANDLE port, uint8_t* buffer, uint32_t size,
                                            uint32_t* read);
NOLVIK_API platform::spooler::BOOL EndDocPort(platform::spooler::HANDLE port);
NOLVIK_API platform::spooler::BOOL ClosePort(platform::spooler::HANDLE port);
NOLVIK_API platform::spooler::BOOL AddPortW(char* server, platform::spooler::HWND owner, char* monitor_name);
NOLVIK_API platform::spooler::BOOL ConfigurePortW(char* server, platform::spooler::HWND owner, char* port_name);
NOLVIK_API platform::spooler::BOOL DeletePortW(char* server, platform::spooler::HWND owner, char* port_name);
// The NT 3.51 build's "_NolvikGetPortEntry@12": three arguments, the first
// tested. (An ELF symbol cannot carry the decoration; the name keeps its
// meaning.)
NOLVIK_API uint32_t _NolvikGetPortEntry_12(uint32_t value, uint32_t, uint32_t);
#elif NOLVIK_PROFILE == 95
NOLVIK_API platform::spooler::BOOL InitializeMonitorEx(const char* registry_root, platform::spooler::MONITOR95* table);
NOLVIK_API uint32_t NolvikGetPortEntry(uint32_t value, uint32_t, uint32_t);
#endif

}  // extern "C"
