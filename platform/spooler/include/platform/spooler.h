// The print spooler: printers, ports, monitors, drivers and jobs, with the
// calls, records, buffer conventions and result codes of the system spooler
// that the suite was written against (text is 8-bit Windows-1252).
//
// - Monitors are registered under HKEY_LOCAL_MACHINE
//   "SYSTEM\CurrentControlSet\Control\Print\Monitors\<name>" with the value
//   "Driver" naming their shared library (absolute, or in the system folder).
//   The spooler loads each with dlopen on first use, calls its
//   "InitializePrintMonitor" with that key's path (relative to
//   HKEY_LOCAL_MACHINE) and calls the ports' operations through the
//   MONITOREX it returns. A monitor's ports are what its EnumPorts lists.
//   The local port monitor ("Local Port", below) is built in and always there.
// - Printers live under "...\Control\Print\Printers\<name>", drivers under
//   "...\Control\Print\Environments\<environment>\Drivers\Version-N\<name>"
//   and print processors under "...\Environments\<environment>\Print
//   Processors\<name>". The environments are "Windows NT x86" (Windows NT
//   3.51, 4.0 and 2000: Version-1, -2, -3) and "Windows 4.0" (Windows 95, 98
//   and ME: Version-0); a call without one means the running system's.
// - Jobs are spooled to files in spool_dir()/PRINTERS and kept in memory for
//   the life of the process; PrintJob sends one through its printer's port.
// - A printer name "\\server\share" opens a remote printer through the smb
//   layer: GetPrinter and EnumJobs report its queue.
// - Calls answer TRUE/FALSE (or a handle / job id, 0 on failure) with the
//   reason in the calling thread's last error. Calls that fill a buffer lay
//   out the fixed records first and their strings from the end of the buffer
//   backwards; a buffer too small fails with ERROR_INSUFFICIENT_BUFFER and
//   *needed set to the bytes needed.
#pragma once

#include "platform/api.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform PLATFORM_API { namespace spooler {

using BOOL = int32_t;
using HANDLE = void*;
using HWND = void*;  // an owner window of the ui layer, handed to monitors as is

enum : uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_READY = 21,
  ERROR_WRITE_FAULT = 29,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BAD_NETPATH = 53,
  ERROR_BAD_NET_NAME = 67,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_DISK_FULL = 112,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_LEVEL = 124,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_UNKNOWN_PORT = 1796,
  ERROR_UNKNOWN_PRINTER_DRIVER = 1797,
  ERROR_UNKNOWN_PRINTPROCESSOR = 1798,
  ERROR_INVALID_PRINTER_NAME = 1801,
  ERROR_PRINTER_ALREADY_EXISTS = 1802,
  ERROR_INVALID_ENVIRONMENT = 1805,
  ERROR_NOT_CONNECTED = 2250,
  ERROR_UNKNOWN_PRINT_MONITOR = 3000,
  ERROR_PRINT_PROCESSOR_ALREADY_INSTALLED = 3005,
  ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006,
};

uint32_t GetLastError();
void SetLastError(uint32_t error);

// ---- records -------------------------------------------------------------

struct PORT_INFO_1 { char* pName; };
enum : uint32_t { PORT_TYPE_WRITE = 1, PORT_TYPE_READ = 2 };
struct PORT_INFO_2 {
  char* pPortName;
  char* pMonitorName;
  char* pDescription;
  uint32_t fPortType;
  uint32_t Reserved;
};
struct MONITOR_INFO_1 { char* pName; };
struct MONITOR_INFO_2 { char* pName; char* pEnvironment; char* pDLLName; };

enum : uint32_t { PRINTER_STATUS_PAUSED = 0x1, PRINTER_STATUS_ERROR = 0x2 };
enum : uint32_t { PRINTER_ATTRIBUTE_DEFAULT = 0x4, PRINTER_ATTRIBUTE_SHARED = 0x8,
                  PRINTER_ATTRIBUTE_LOCAL = 0x40 };
struct PRINTER_INFO_2 {
  char* pServerName;
  char* pPrinterName;
  char* pShareName;
  char* pPortName;
  char* pDriverName;
  char* pComment;
  char* pLocation;
  void* pDevMode;  // not kept
  char* pSepFile;
  char* pPrintProcessor;
  char* pDatatype;
  char* pParameters;
  void* pSecurityDescriptor;  // not kept
  uint32_t Attributes;
  uint32_t Priority;
  uint32_t DefaultPriority;
  uint32_t StartTime;
  uint32_t UntilTime;
  uint32_t Status;
  uint32_t cJobs;
  uint32_t AveragePPM;
};

struct DRIVER_INFO_2 {
  uint32_t cVersion;
  char* pName;
  char* pEnvironment;
  char* pDriverPath;
  char* pDataFile;
  char* pConfigFile;
};
struct DRIVER_INFO_3 {
  uint32_t cVersion;
  char* pName;
  char* pEnvironment;
  char* pDriverPath;
  char* pDataFile;
  char* pConfigFile;
  char* pHelpFile;
  char* pDependentFiles;  // NUL-separated, ending in two NULs; null: none
  char* pMonitorName;
  char* pDefaultDataType;
};
struct DRIVER_INFO_1 { char* pName; };  // GetPrinterDriverDirectory's level is 1 too

enum : uint32_t {
  JOB_STATUS_PAUSED = 0x1, JOB_STATUS_ERROR = 0x2, JOB_STATUS_DELETING = 0x4,
  JOB_STATUS_SPOOLING = 0x8, JOB_STATUS_PRINTING = 0x10, JOB_STATUS_OFFLINE = 0x20,
  JOB_STATUS_PAPEROUT = 0x40, JOB_STATUS_PRINTED = 0x80,
};
enum : uint32_t {
  JOB_CONTROL_PAUSE = 1, JOB_CONTROL_RESUME = 2, JOB_CONTROL_CANCEL = 3, JOB_CONTROL_RESTART = 4,
  JOB_CONTROL_DELETE = 5, JOB_CONTROL_SENT_TO_PRINTER = 6,
};
struct JOB_INFO_1 {
  uint32_t JobId;
  char* pPrinterName;
  char* pMachineName;
  char* pUserName;
  char* pDocument;
  char* pDatatype;
  char* pStatus;  // status text; null: none
  uint32_t Status;
  uint32_t Priority;
  uint32_t Position;
  uint32_t TotalPages;
  uint32_t PagesPrinted;
};
struct DOC_INFO_1 { char* pDocName; char* pOutputFile; char* pDatatype; };

enum : uint32_t { PRINTER_ACCESS_ADMINISTER = 0x4, PRINTER_ACCESS_USE = 0x8, PRINTER_ALL_ACCESS = 0xF000C };
struct PRINTER_DEFAULTS { char* pDatatype; void* pDevMode; uint32_t DesiredAccess; };

// ---- the monitor interface -------------------------------------------------

// The operations a monitor hands the spooler, in the spooler's slot order;
// a null slot is an operation the monitor does not offer.
struct MONITOR {
  BOOL (*pfnEnumPorts)(char* name, uint32_t level, uint8_t* ports, uint32_t size, uint32_t* needed,
                       uint32_t* returned);
  BOOL (*pfnOpenPort)(char* name, HANDLE* port);
  void* pfnOpenPortEx;
  BOOL (*pfnStartDocPort)(HANDLE port, char* printer_name, uint32_t job_id, uint32_t level, uint8_t* doc_info);
  BOOL (*pfnWritePort)(HANDLE port, uint8_t* data, uint32_t count, uint32_t* written);
  BOOL (*pfnReadPort)(HANDLE port, uint8_t* buffer, uint32_t size, uint32_t* read);
  BOOL (*pfnEndDocPort)(HANDLE port);
  BOOL (*pfnClosePort)(HANDLE port);
  BOOL (*pfnAddPort)(char* server, HWND owner, char* monitor_name);
  BOOL (*pfnAddPortEx)(char* server, uint32_t level, uint8_t* info, char* monitor_name);
  BOOL (*pfnConfigurePort)(char* server, HWND owner, char* port_name);
  BOOL (*pfnDeletePort)(char* server, HWND owner, char* port_name);
  void* pfnGetPrinterDataFromPort;
  void* pfnSetPortTimeOuts;
};
struct MONITOREX {
  uint32_t dwMonitorSize;  // sizeof(MONITOR)
  MONITOR Monitor;
};
// The entry a monitor library exports as "InitializePrintMonitor"
// (extern "C"); the root is the monitor's key below HKEY_LOCAL_MACHINE.
using InitializePrintMonitorFn = MONITOREX* (*)(const char* registry_root);

// Two older bindings, for monitor libraries that lack "InitializePrintMonitor":
// - "InitializeMonitorEx" (Windows 95's): fills the caller's table of
//   thirteen slots, which has no AddPortEx.
struct MONITOR95 {
  BOOL (*pfnEnumPorts)(char* name, uint32_t level, uint8_t* ports, uint32_t size, uint32_t* needed,
                       uint32_t* returned);
  BOOL (*pfnOpenPort)(char* name, HANDLE* port);
  void* pfnOpenPortEx;
  BOOL (*pfnStartDocPort)(HANDLE port, char* printer_name, uint32_t job_id, uint32_t level, uint8_t* doc_info);
  BOOL (*pfnWritePort)(HANDLE port, uint8_t* data, uint32_t count, uint32_t* written);
  BOOL (*pfnReadPort)(HANDLE port, uint8_t* buffer, uint32_t size, uint32_t* read);
  BOOL (*pfnEndDocPort)(HANDLE port);
  BOOL (*pfnClosePort)(HANDLE port);
  BOOL (*pfnAddPort)(char* server, HWND owner, char* monitor_name);
  BOOL (*pfnConfigurePort)(char* server, HWND owner, char* port_name);
  BOOL (*pfnDeletePort)(char* server, HWND owner, char* port_name);
  void* pfnReserved1;
  void* pfnReserved2;
};
using InitializeMonitorExFn = BOOL (*)(const char* registry_root, MONITOR95* table);
// - "InitializeMonitor" (Windows NT 3.51's): the operations are found by
//   their export names "EnumPortsW", "OpenPort", "StartDocPort",
//   "WritePort", "ReadPort", "EndDocPort", "ClosePort", "AddPortW",
//   "ConfigurePortW" and "DeletePortW" (no AddPortEx).
using InitializeMonitorFn = BOOL (*)(const char* registry_root);

// ---- the local port monitor ------------------------------------------------
// Built into the spooler on every system, listed as "Local Port" (library
// "localspl.dll"; AddMonitor of its name answers
// ERROR_PRINT_MONITOR_ALREADY_INSTALLED, DeleteMonitor ERROR_ACCESS_DENIED),
// with the ports below. A job printed to one goes to its
// target, which the port's setting names: the REG_SZ value named as the port
// ("LPT1:") under HKEY_LOCAL_MACHINE kLocalPortTargets, holding an absolute
// path of a file or device (a relative path lies below the system root) or a
// printer share \\server\share. Without a setting the target is the file
// default_local_port_target(port), spool_dir()/ports/LPT1 and so on.
// - LPT and COM ports append each job to a file target, as a device takes
//   one job after another; a device target is written as it is.
// - FILE: replaces its file with each job, or writes the file the job named
//   (DOC_INFO_1's pOutputFile). The job is written beside the file and
//   renamed over it at its end, so a job that fails leaves the file as it was.
// - A captured LPT port (CapturePort) sends its jobs to its share instead.
// A target that cannot be opened fails the job's StartDocPort with the reason
// (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, a network error ...); the job
// stays queued.
inline constexpr const char* kLocalPortMonitor = "Local Port";
inline constexpr const char* kLocalPorts[] = {"LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "COM3:", "COM4:", "FILE:"};
inline constexpr const char* kLocalPortTargets =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports";
// The target of a local port without a setting; empty for another name.
std::filesystem::path default_local_port_target(const char* port);

// The LPT ports' connections to printer shares (a DOS program's LPT1 printing
// to the share), kept per user under HKEY_CURRENT_USER kCapturedPorts\LPTn as
// REG_SZ "RemotePath" (and REG_DWORD "ConnectionType" 2, a printer), so they
// outlast the program that made them. `port` is "LPT1" to "LPT3", with or
// without the colon. CapturePort checks that the share answers as a printer
// first (its network error when not).
inline constexpr const char* kCapturedPorts = "Network";
BOOL CapturePort(const char* port, const char* remote);
BOOL ReleasePort(const char* port);  // ERROR_NOT_CONNECTED when not captured
// The share an LPT port is captured to (ERROR_NOT_CONNECTED when none).
BOOL GetCapturedPort(const char* port, char* remote, uint32_t size, uint32_t* needed);

// ---- calls -----------------------------------------------------------------
// `server` is null for the local spooler (anything else: ERROR_INVALID_PARAMETER);
// `environment` null (the running system's), "Windows NT x86" or "Windows 4.0"
// (anything else: ERROR_INVALID_ENVIRONMENT).

BOOL AddMonitor(const char* server, uint32_t level, const uint8_t* info);  // level 2
BOOL DeleteMonitor(const char* server, const char* environment, const char* name);
BOOL EnumMonitors(const char* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
                  uint32_t* returned);  // levels 1, 2

BOOL EnumPorts(const char* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
               uint32_t* returned);  // levels 1, 2: every monitor's ports
BOOL AddPort(const char* server, HWND owner, const char* monitor_name);
BOOL AddPortEx(const char* server, uint32_t level, const uint8_t* info, const char* monitor_name);
BOOL ConfigurePort(const char* server, HWND owner, const char* port_name);
BOOL DeletePort(const char* server, HWND owner, const char* port_name);

HANDLE AddPrinter(const char* server, uint32_t level, const uint8_t* info);  // level 2
BOOL OpenPrinter(const char* name, HANDLE* printer, const PRINTER_DEFAULTS* defaults);
BOOL ClosePrinter(HANDLE printer);
BOOL GetPrinter(HANDLE printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed);  // 2
enum : uint32_t { PRINTER_CONTROL_PAUSE = 1, PRINTER_CONTROL_RESUME = 2 };
// Level 2 with info replaces the printer's record (its name stays); level 0
// with a command pauses or resumes it.
BOOL SetPrinter(HANDLE printer, uint32_t level, const uint8_t* info, uint32_t command);
BOOL DeletePrinter(HANDLE printer);
enum : uint32_t { PRINTER_ENUM_LOCAL = 0x2 };
BOOL EnumPrinters(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer, uint32_t size,
                  uint32_t* needed, uint32_t* returned);  // level 2, local printers
// The default printer (its name; empty when none).
BOOL SetDefaultPrinter(const char* name);

BOOL AddPrinterDriver(const char* server, uint32_t level, const uint8_t* info);  // levels 2, 3
BOOL EnumPrinterDrivers(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                        uint32_t size, uint32_t* needed, uint32_t* returned);  // levels 2, 3
// The folder into which drivers' files are copied (a text).
BOOL GetPrinterDriverDirectory(const char* server, const char* environment, uint32_t level,
                               uint8_t* buffer, uint32_t size, uint32_t* needed);

// Print processors. "winprint" is built in on every system, with the data
// types RAW, TEXT and EMF; it hands a job's data to the port as it is. A
// driver's own processor is a library in the print processor directory that
// exports "EnumPrintProcessorDatatypes" (EnumPrintProcessorDatatypesFn);
// AddPrintProcessor loads it (ERROR_MOD_NOT_FOUND when the file is missing,
// ERROR_BAD_EXE_FORMAT when it does not load, ERROR_PROC_NOT_FOUND without
// the entry) and registers it under its name for its environment.
struct PRINTPROCESSOR_INFO_1 { char* pName; };
struct DATATYPES_INFO_1 { char* pName; };
using EnumPrintProcessorDatatypesFn = BOOL (*)(char* server, char* processor, uint32_t level, uint8_t* buffer,
                                                uint32_t size, uint32_t* needed, uint32_t* returned);
inline constexpr const char* kWinPrint = "winprint";
// `file` is a plain file name in the print processor directory.
BOOL AddPrintProcessor(const char* server, const char* environment, const char* file, const char* name);
BOOL EnumPrintProcessors(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                         uint32_t size, uint32_t* needed, uint32_t* returned);  // level 1
BOOL EnumPrintProcessorDatatypes(const char* server, const char* processor, uint32_t level, uint8_t* buffer,
                                 uint32_t size, uint32_t* needed, uint32_t* returned);  // level 1
// The folder of an environment's print processors (a text; created on demand).
BOOL GetPrintProcessorDirectory(const char* server, const char* environment, uint32_t level, uint8_t* buffer,
                                uint32_t size, uint32_t* needed);

// Jobs: StartDocPrinter answers the job id (0 on failure).
uint32_t StartDocPrinter(HANDLE printer, uint32_t level, const uint8_t* doc_info);  // level 1
BOOL WritePrinter(HANDLE printer, const void* data, uint32_t count, uint32_t* written);
BOOL EndDocPrinter(HANDLE printer);
BOOL EnumJobs(HANDLE printer, uint32_t first, uint32_t count, uint32_t level, uint8_t* buffer,
              uint32_t size, uint32_t* needed, uint32_t* returned);  // level 1
BOOL GetJob(HANDLE printer, uint32_t job_id, uint32_t level, uint8_t* buffer, uint32_t size,
            uint32_t* needed);  // level 1
// Level 1 with info sets status, status text, document and priority;
// level 0 with a command controls the job. JOB_CONTROL_SENT_TO_PRINTER
// (and DELETE, CANCEL) remove it with its spool file.
BOOL SetJob(HANDLE printer, uint32_t job_id, uint32_t level, const uint8_t* info, uint32_t command);
// Prints a spooled job through its printer's port and monitor on the
// calling thread: OpenPort, StartDocPort, WritePort in pieces of at most
// 4 MiB (a network port's throughput grows with its writes), EndDocPort, ClosePort. FALSE with the monitor's last error when a
// step fails (the job stays queued).
BOOL PrintJob(HANDLE printer, uint32_t job_id);

// Test support: unloads every monitor and forgets every job, so the next
// call loads the monitors of the registry afresh.
void reset_for_tests();

}  // namespace spooler
}  // namespace platform
