// Quenlin: the add-printer engine. One printer-setup object (CAddPrinterData)
// holds everything a printer setup needs and performs each step: the
// manufacturer and model lists from the printer INF files, the driver
// installation per Windows version, the monitor or LPR port, the printer, the
// default printer, the test page and the automatic printer setup package.
//
// The add printer wizard and the unattended installer embed the object by
// value and call its simple accessors inline, so the field order below is
// part of the interface. Steps return 1 or 0 and keep the Windows error code
// of the last failure (GetLastWin32ErrCode); no exception leaves the library.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <QEvent>

#define QUENLIN_API __attribute__((visibility("default")))

class QImage;
class QPixmap;
class QWidget;
class QObject;

namespace platform::setupapi {
class InfSet;
}
namespace platform::ui {
class Module;
class PrintContext;
}

// The Windows version the engine acts for.
enum tagWhichOS { kOsOther = 0, kOsWin95 = 1, kOsWin98 = 2, kOsWinME = 3, kOsNT40 = 4, kOsWin2000 = 5 };
// How the printer is reached.
enum t_SelectedPrintMode { kPrintModeMonitor = 0, kPrintModeShared = 1, kPrintModeNetWare = 2, kPrintModeLpr = 3 };
// ValidatePrinterName: 0 in use, 1 a forbidden character, 2 valid and free.
enum t_NameStatus { kNameInUse = 0, kNameIllegalChar = 1, kNameValid = 2 };
// PreSelectPrinter: nothing, from the previous installation, from the
// IEEE 1284 id, remembered pair not found.
enum t_PreSelectRC { kPreSelectNone = 0, kPreSelectInstalled = 1, kPreSelect1284 = 2, kPreSelectNotFound = 3 };
// UseHaveDisk: 0 custom INF mode on, 1 cancelled or nothing usable.
enum t_UsingHaveDiskRC { kHaveDiskUsed = 0, kHaveDiskNone = 1 };

// The step message of the installation run: what PostMessage(WM_USER+1)
// carries to the notify window (wParam the step or status, lParam a Windows
// error code for the failure statuses). Delivered as a posted event, so it
// is safe from the worker thread.
class QUENLIN_API CStepEvent : public QEvent {
 public:
  static constexpr int kType = QEvent::User + 1;  // WM_USER+1
  CStepEvent(unsigned wparam, uint32_t lparam) : QEvent(static_cast<QEvent::Type>(kType)), wParam(wparam), lParam(lparam) {}
  unsigned wParam;
  uint32_t lParam;
};

// An INF file of a manufacturer's disk: its name (no folder) and whether it
// is a printer INF the engine can use.
struct CustomInfFileInfo {
  std::string name;
  int usable = 0;
};

// The queue context of one driver installation: the printer driver
// directory and the files the installation put there (names relative to it).
struct tagCOMMIT_QUEUE_DATA {
  std::string driver_dir;
  std::string driver_dir_string;
  std::vector<std::string> files;
};

// Outputs of a driver installation, in the order the installation gives them.
struct DriverOutputs {
  std::string driver_file, print_processor, print_processor_file, data_type, language_monitor,
      language_monitor_file, vendor_setup, vendor_setup_entry, dependent_files;
};

class QUENLIN_API CPrinterDriverInfo {
 public:
  CPrinterDriverInfo() = default;
  ~CPrinterDriverInfo() = default;
  CPrinterDriverInfo(const CPrinterDriverInfo&) = default;
  CPrinterDriverInfo& operator=(const CPrinterDriverInfo&) = default;

  static int IsPrinterDriverInstalled(const std::string& driver, std::string& file_base);
  static uint32_t InstallPrinterDriver(const std::string& model, const std::string& section, DriverOutputs& out);
  static uint32_t InstallPrinterDriverUsingCustomInf(const std::string& model, std::string& section,
                                                     const std::vector<CustomInfFileInfo>& infs,
                                                     const std::string& folder, DriverOutputs& out);
  static uint32_t BuildInfFile(const std::string& driver_dir, platform::setupapi::InfSet& inf);
  static uint32_t AssociateDirId(platform::setupapi::InfSet& inf, const std::string& driver_dir);
  static uint32_t Install98PrinterDriver(platform::setupapi::InfSet& inf, const std::string& driver_dir,
                                         const std::string& model, const std::string& section, DriverOutputs& out);
  static uint32_t InstallMEPrinterDriver(platform::setupapi::InfSet& inf, const std::string& driver_dir,
                                         const std::string& model, const std::string& section, DriverOutputs& out);
  static uint32_t InstallWin2KPrinterDriver(platform::setupapi::InfSet& inf, const std::string& driver_dir,
                                            const std::string& model, const std::string& section, DriverOutputs& out);
  static uint32_t InstallUsingInfFile(platform::setupapi::InfSet& inf, const std::string& driver_dir,
                                      const std::string& model, const std::string& section,
                                      const std::string& source_dir, DriverOutputs& out);
  static uint32_t MakeAddPrinterDriverCall(platform::setupapi::InfSet& inf, const std::string& model,
                                           const std::string& section, const std::string& source_dir,
                                           const std::vector<std::string>* files, DriverOutputs& out);
  static void GetFileNameFromSectionName(std::string& name);
  static uint32_t GetWindows95InfFile(platform::setupapi::InfSet& inf);
  static uint32_t GetWindows98InfFile(platform::setupapi::InfSet& inf);
  static uint32_t GetWindowsMEInfFile(platform::setupapi::InfSet& inf);
  static uint32_t GetWindowsNTInfFile(platform::setupapi::InfSet& inf);
  static uint32_t GetWindows2000InfFile(platform::setupapi::InfSet& inf);
  // Driver files the system does not have, from the Windows CD or the
  // Windows 2000 driver cache.
  static uint32_t CopyWin98FilesFromDisk(platform::setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q);
  static uint32_t CopyWinMEFilesFromDisk(platform::setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q);
  static uint32_t CopyWin2000FilesFromDisk(platform::setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q);

 private:
  uint32_t unused_ = 0;
};

class QUENLIN_API CAddPrinterData {
 public:
  CAddPrinterData();
  virtual ~CAddPrinterData();
  CAddPrinterData(const CAddPrinterData&) = delete;
  CAddPrinterData& operator=(const CAddPrinterData&) = delete;

  // --- accessors ---
  void SetBrellocName(const std::string& s) { m_BrellocName = s; }
  std::string GetBrellocName() const { return m_BrellocName; }
  void SetDeviceName(const std::string& s);
  void SetPortName(const std::string& s);
  void SetLPRServerName(const std::string& s) { m_LprServer = s; }
  std::string GetLPRServerName() const { return m_LprServer; }
  void SetLPRPrinterName(const std::string& s) { m_LprQueue = s; }
  std::string GetLPRPrinterName() const { return m_LprQueue; }
  void SetInstalledManufacturer(const std::string& s) { m_InstalledManufacturer = s; }
  std::string GetInstalledManufacturer() const { return m_InstalledManufacturer; }
  void SetInstalledModel(const std::string& s) { m_InstalledModel = s; }
  std::string GetInstalledModel() const { return m_InstalledModel; }
  void Set1284Manufacturer(const std::string& s) { m_1284Manufacturer = s; }
  std::string Get1284Manufacturer() const { return m_1284Manufacturer; }
  void Set1284Model(const std::string& s) { m_1284Model = s; }
  std::string Get1284Model() const { return m_1284Model; }
  void SetTestPageTitle(const std::string& s) { m_TestPageTitle = s; }
  void SetTestPageBitmapInfo(const QImage* bitmap, const uint8_t* packed_dib) {
    m_TestPageBitmap = bitmap;
    m_TestPageDib = packed_dib;
  }
  void SetSelectedManufacturer(const std::string& s) { m_SelectedManufacturer = s; }
  std::string GetSelectedManufacturer() const { return m_SelectedManufacturer; }
  void SetSelectedModel(const std::string& s);
  std::string GetSelectedModel() const { return m_SelectedModel; }
  std::string GetFullModelName() const { return m_FullModelName; }
  void SetSelectedModelDriverSection(const std::string& s) { m_DriverSection = s; }
  void SetSelectedModelDriverSection(int position);
  std::string GetSelectedModelDriverSection() const { return m_DriverSection; }
  void SetShowReplaceDriverPage(int v) { m_ShowReplaceDriverPage = v; }
  int GetShowReplaceDriverPage() const { return m_ShowReplaceDriverPage; }
  void SetShowDOSPrintingPage(int v) { m_ShowDOSPrintingPage = v; }
  int GetShowDOSPrintingPage() const { return m_ShowDOSPrintingPage; }
  void SetShowDefaultPrinterPage(int v) { m_ShowDefaultPrinterPage = v; }
  int GetShowDefaultPrinterPage() const { return m_ShowDefaultPrinterPage; }
  void SetUserName(const std::string& s) { m_UserPrinterName = s; }
  void SetPrinterName(const std::string& s) { m_PrinterName = s; }
  std::string GetPrinterName() const { return m_PrinterName; }
  void SetMWIExeFileName(const std::string& s) { m_MWIExeFileName = s; }
  void SetMassInstallMode(int v) { m_MassInstallMode = v; }
  uint32_t GetLastWin32ErrCode() const { return m_LastWin32Err; }
  void SetPasswordShareName(const std::string& s) { m_PasswordShare = s; }
  std::string GetPasswordShare() const { return m_PasswordShare; }
  void SetHelpFileName(const std::string& s) { m_HelpFileName = s; }
  std::string GetHelpFileName() const { return m_HelpFileName; }
  void SetNoDependentsVal(int v) { m_NoDependentsVal = v; }
  int GetNoDependentsVal() const { return m_NoDependentsVal; }
  void SetChoosenPrintMode(t_SelectedPrintMode m) { m_PrintMode = m; }
  t_SelectedPrintMode GetChoosenPrintMode() const { return m_PrintMode; }
  void SetReplaceDriver(int v) { m_ReplaceDriver = v; }
  int GetReplaceDriver() const { return m_ReplaceDriver; }
  void SetPrintFromDOS(int v) { m_PrintFromDOS = v; }
  int GetPrintFromDOS() const { return m_PrintFromDOS; }
  void SetDefaultPrinter(int v) { m_DefaultPrinter = v; }
  int GetDefaultPrinter() const { return m_DefaultPrinter; }
  void SetPrintTestPage(int v) { m_PrintTestPage = v; }
  int GetPrintTestPage() const { return m_PrintTestPage; }
  void SetShowPrintersFolder(int v) { m_ShowPrintersFolder = v; }
  int DidPrinterInstallCorrectly() const { return m_InstalledCorrectly; }
  void SetNotifyWnd(QObject* w) { m_NotifyWnd = w; }
  static int GetMaxPrinterNameLength() { return 30; }

  // What the driver step found out (read by the package and the callers).
  std::string GetDriverFileBaseName() const { return m_DriverFileBase; }
  std::string GetDataType() const { return m_DataType; }
  std::string GetPrintProcessor() const { return m_PrintProcessor; }
  std::string GetLanguageMonitor() const { return m_LanguageMonitor; }
  std::string GetPrintProcessorFile() const { return m_PrintProcessorFile; }
  std::string GetLanguageMonitorFile() const { return m_LanguageMonitorFile; }
  std::string GetVendorSetup() const { return m_VendorSetup; }
  std::string GetVendorSetupEntry() const { return m_VendorSetupEntry; }
  std::string GetDependentFiles() const { return m_DependentFiles; }
  int GetDriverPackaged() const { return m_DriverPackaged; }
  int IsPortCaptured() const { return m_PortCaptured; }
  int IsCustomInfMode() const { return m_CustomInfMode; }
  std::string GetHaveDiskFolder() const { return m_HaveDiskFolder; }
  const std::vector<CustomInfFileInfo>& GetCustomInfFiles() const { return m_CustomInfs; }
  const std::vector<std::string>& GetManufacturerSections() const { return m_ManuSections; }
  const std::vector<std::string>& GetModelSections() const { return m_ModelSections; }
  tagWhichOS GetOS() const { return m_WhichOS; }

  // --- the printer-setup object ---
  void CleanUp();
  void SetPortDescription(const std::string& text);
  t_NameStatus ValidatePrinterName(const std::string& name);
  std::string GetVisiblePortName() const;
  std::string GetBaseName() const;
  std::string GetResetName() const;
  std::string GetValidPrinterName(const std::string& base) const;
  int DoWeShowDOSPrintingPage() const;
  int DoWeShowDefaultPrinterPage() const;
  void HandleError(const std::string& text, unsigned status, uint32_t code);
  static void GetPrinterNameIllegalChars(std::string& out);

  // --- lists from the INF files ---
  void InitializeControls(QWidget* manufacturers, QWidget* models);
  void FillManufacturersList();
  void FillPrinterModelsList(const std::string& manufacturer, int position);
  struct ManufacturerEntry {
    std::string name;
    int section = -1;  // position in the manufacturer section list, -1 none
  };
  std::vector<ManufacturerEntry>* GetManufacturersList(std::vector<std::string>& sections);
  static void FreeManufacturersList(std::vector<ManufacturerEntry>* list);
  std::vector<std::string>* GetPrinterModelsList(const std::string& manufacturer, std::vector<std::string>& sections);
  static void FreeStringList(std::vector<std::string>* list);
  int PreSelectPrinter(const std::string& manufacturer, const std::string& model);
  t_PreSelectRC PreSelectPrinter();
  static int IsItAnInstalledPrintersType(const std::string& text);
  void AdjustManuListColWidth(const std::string& text);
  void AdjustManuListWithScrollbar();
  void AdjustModelsListColWidth(const std::string& text);
  void AdjustModelsListWithScrollbar();

  // --- driver ---
  int InstallPrinterDriver();
  int IsPrinterDriverInstalled(const std::string& driver);
  int IsDriverInWindowsDataBase(std::string& section);
  void ConvertPrinterInfFileToAscii();

  // --- ports ---
  int AddNolvikPort();
  int AddLprPort();
  int AddPortMonRegistryKey(const std::string& key_path, const std::string& value, const std::string& data,
                            uint32_t bytes);
  int AddPortPasswordValue(uint32_t value);
  int IsExistingPort(const std::string& port);
  int CreateLprRegKey(const std::string& server, const std::string& queue);

  // --- printer ---
  int MakeAddPrinterCall();
  void SetAsDefaultPrinter();
  platform::ui::PrintContext* GetPrintDC();
  void PrintTestPage();
  void CapturePrinterPort(QWidget* parent);

  // --- Install From Disk ---
  t_UsingHaveDiskRC UseHaveDisk();
  static void FreeCustomInfFileInfoList(std::vector<CustomInfFileInfo>& list);

  // --- package ---
  // 1 written, 0 the file could not be written (the package is then not built).
  int WriteMWIIniFile();
  void GetFullPathNamesOfComponentFiles(std::list<std::string>& out);

  // --- the run ---
  void InstallPrinter(int flag, QWidget* parent);

 private:
  void post_step(unsigned step, uint32_t code = 0);
  bool printer_name_in_use(const std::string& name) const;
  void fit(QWidget* list, int& col, int& widest, const std::string& text);
  void fit_scrollbar(QWidget* list, int client, int& col, int widest);

  std::string m_BrellocName;            // 1
  std::string m_PortDescription;        // 2
  std::string m_DeviceName;             // 3
  std::string m_DevicePort;             // 4
  std::string m_LprServer;              // 5
  std::string m_LprQueue;               // 6
  std::string m_InstalledManufacturer;  // 7
  std::string m_InstalledModel;         // 8
  std::string m_1284Manufacturer;       // 9
  std::string m_1284Model;              // 10
  std::string m_TestPageTitle;          // 11
  const QImage* m_TestPageBitmap = nullptr;  // 12
  const uint8_t* m_TestPageDib = nullptr;    // 13
  std::string m_SelectedManufacturer;   // 14
  std::string m_SelectedModel;          // 15
  std::string m_FullModelName;          // 16
  QWidget* m_ManuList = nullptr;        // 17
  QWidget* m_ModelList = nullptr;       // 18
  int m_ShowReplaceDriverPage = 0;      // 19
  int m_ShowDOSPrintingPage = 0;        // 20
  int m_ShowDefaultPrinterPage = 0;     // 21
  std::string m_UserPrinterName;        // 22
  std::string m_PrinterName;            // 23
  int m_PortCaptured = 0;               // 24
  int m_DriverInstalled = 0;            // 25
  std::string m_DriverSection;          // 26
  std::string m_DriverFileBase;         // 27
  std::string m_DataType;               // 28
  std::string m_PrintProcessor;         // 29
  std::string m_LanguageMonitor;        // 30
  std::string m_PrintProcessorFile;     // 31
  std::string m_LanguageMonitorFile;    // 32
  std::string m_VendorSetup;            // 33
  std::string m_VendorSetupEntry;       // 34
  std::string m_HaveDiskFolder;         // 35
  std::string m_MWIExeFileName;         // 36
  std::string m_DependentFiles;         // 37
  int m_MassInstallMode = 0;            // 38
  uint32_t m_LastWin32Err = 0;          // 39
  std::string m_PasswordShare;          // 40
  std::string m_HelpFileName;           // 41
  int m_NoDependentsVal = 0;            // 42
  t_SelectedPrintMode m_PrintMode = kPrintModeMonitor;  // 43
  int m_CustomInfMode = 0;              // 44
  int m_ReplaceDriver = 0;              // 45
  int m_PrintFromDOS = 0;               // 46
  int m_DefaultPrinter = 0;             // 47
  int m_PrintTestPage = 1;              // 48
  int m_ShowPrintersFolder = 0;         // 49
  int m_InstalledCorrectly = 0;         // 50
  int m_ScrollBarWidth = 0;             // 51
  int m_ManuClientWidth = 0, m_ManuColWidth = 0, m_ManuWidest = 0;     // 52-54
  int m_ModelClientWidth = 0, m_ModelColWidth = 0, m_ModelWidest = 0;  // 55-57
  std::vector<std::string> m_ManuSections;   // 58
  std::vector<std::string> m_ModelSections;  // 59
  std::vector<CustomInfFileInfo> m_CustomInfs;  // 60
  QObject* m_NotifyWnd = nullptr;       // 61
  uint32_t m_PlatformId = 0;            // 62
  tagWhichOS m_WhichOS = kOsOther;      // 63
  int m_DriverPackaged = 0;             // 64
};

// The code-to-text map: codes mapped to texts of the engine's string table,
// with a default text for codes that have none.
class QUENLIN_API CGenericMap {
 public:
  CGenericMap() = default;
  virtual ~CGenericMap() = default;
  // pairs: (code, string id) up to a pair of two zeros; acts once per object.
  virtual void Initialize(const uint32_t* pairs, uint32_t default_id);
  virtual std::string GetStringValue(uint32_t code) const = 0;
  virtual int GetHeadPosition() const = 0;
  virtual void GetNext(int& position, uint32_t& code, std::string& text) const = 0;
  virtual void AddKeyValuePair(uint32_t code, uint32_t string_id) = 0;
  virtual void SetDefaultValue(uint32_t string_id) = 0;

 protected:
  std::vector<uint32_t> m_Codes;
  int m_Done = 0;
};

class QUENLIN_API CMapRCtoString : public CGenericMap {
 public:
  CMapRCtoString() = default;
  ~CMapRCtoString() override = default;
  std::string GetStringValue(uint32_t code) const override;
  // -1 when there are no codes.
  int GetHeadPosition() const override;
  // position becomes -1 after the last code.
  void GetNext(int& position, uint32_t& code, std::string& text) const override;
  void AddKeyValuePair(uint32_t code, uint32_t string_id) override;
  void SetDefaultValue(uint32_t string_id) override;

 private:
  std::map<uint32_t, std::string> m_Texts;
  std::string m_Default;
  bool m_HasDefault = false;
};

// The automatic printer setup package: stub, cabinet, SHA-256 of the
// cabinet, and the cabinet's offset as the last four bytes.
class QUENLIN_API CSelfExtractor {
 public:
  CSelfExtractor() = default;
  CSelfExtractor(const CSelfExtractor&) = default;
  CSelfExtractor& operator=(const CSelfExtractor&) = default;
  CSelfExtractor(const std::string& output, const std::list<std::string>* components, const std::string& stub,
                 const std::string& installer);

  // 0, 20001 no output path, 20002 no components, -1 no cabinet,
  // 20003 a file could not be added or the package not written.
  int MakeSelfExtractingExe();
  // Starts the cabinet in the output file's folder; its path comes back.
  // false when it cannot be started.
  bool CreateCabinetFile(std::string& cabinet_path);
  int AppendStubToCab(const std::string& cabinet_path);

  enum : int { kNoOutput = 20001, kNoComponents = 20002, kWriteFailed = 20003, kNoCabinet = -1 };

 private:
  const std::list<std::string>* m_Components = nullptr;
  std::string m_Output;
  std::string m_Stub;
  std::string m_Installer;
};

// --- free functions ---
QUENLIN_API tagWhichOS GetWhichOS();
QUENLIN_API uint32_t GetOSPlatformId(uint32_t* major, uint32_t* minor);
QUENLIN_API std::string DebugWin32ErrorCode(uint32_t code);
QUENLIN_API std::string GetPrintersIniFilename();
QUENLIN_API void GetPrintersIniFileVersion(unsigned& major, unsigned& minor);
QUENLIN_API void QbSrvcsSetAppName(const std::string& name);
QUENLIN_API std::list<std::string>* GetAlternateManufacturerNames(const std::string& manufacturer);
QUENLIN_API void FreeAlternateManufacturerNames(std::list<std::string>* list);
QUENLIN_API std::list<std::string>* GetAlternateModelNames(const std::string& manufacturer, const std::string& model,
                                                           int with_model);
QUENLIN_API void FreeAlternateModelNames(std::list<std::string>* list);
QUENLIN_API int IsHostBased(const std::string& manufacturer, const std::string& model);
QUENLIN_API int IsDriverBidiAttributeSet(const std::string& manufacturer, const std::string& model,
                                         const std::string& language_monitor);
// Bitmap helpers over packed device-independent bitmaps (BITMAPINFOHEADER,
// colour table, bits).
QUENLIN_API uint32_t DIBNumColors(const uint8_t* header);
QUENLIN_API uint16_t PaletteSize(const uint8_t* header);
// The palette's colours (0xRRGGBB), empty for more than 8 bits per pixel.
QUENLIN_API std::vector<uint32_t> CreateDIBPalette(const uint8_t* info, int& colours);
QUENLIN_API int GetDisplayBitsPerPixel();
// A bitmap resource of a module (its resources: what the framework's
// resource handle names) as a pixmap for the screen, null when the module
// has no such bitmap or it is no bitmap; palette receives its colour table
// (0xRRGGBB) for at most 8 bits per pixel, else nothing.
QUENLIN_API QPixmap LoadResourceBitmap(const platform::ui::Module& module, int id, std::vector<uint32_t>& palette);

// The file version of a library loaded in the process, from its version
// resource: the fixed file version's four 16-bit parts, most significant
// first. The name is matched without case against the loaded files' names
// (".DLL" is understood when it has no extension; a library the build names
// lib<name>.so answers to <NAME>.DLL). 1, or 0 when no such module is
// loaded, it carries no version resource, or the resource holds no fixed
// file information.
QUENLIN_API int GetDllVersionInfo(const std::string& module, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d);
