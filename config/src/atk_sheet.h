// The AppleTalk sheet: the zone of the whole print server and, per port,
// whether it prints for AppleTalk, its Chooser name, printer type and font
// group. The pages edit the sheet's record in place; after OK the sheet
// writes it whole and resets the print server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "protocol_texts.h"
#include "unix_sheet.h"

namespace palvor {

class CUiAtkDevice : public SheetPage {
 public:
  explicit CUiAtkDevice(DeviceRef* device);
  void SetZone(const std::string& zone) { zone_ = zone; }
  const std::string& zone() const { return zone_; }
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // Held by pointer: the control's class lives in the controls library
  // alone, so this library defines none of its parts.
  std::unique_ptr<CUiComCtrlComboBoxAtkZone> combo_;
  std::string zone_;
};

class CUiAtkPortPg : public SheetPage {
 public:
  CUiAtkPortPg(DeviceRef* device, DMApplePsPort* entry, DMApplePsConfig* record);
  bool OnInitDialog() override;
  bool OnKillActive() override;

 private:
  void OnEnable();
  void WriteEntry();
  DMApplePsPort* entry_;
  DMApplePsConfig* record_;
  CEditWithValidate chooser_, printer_type_;
};

class CUiAtkSheet : public ui::PropertySheet {
 public:
  explicit CUiAtkSheet(DeviceRef* device);
  ~CUiAtkSheet() override;
  // Loads, runs, saves and resets; Cancel when the load failed.
  int DoModal() override;
  const DMApplePsConfig& record() const { return record_; }

 private:
  DeviceRef* device_;
  DMApplePsConfig record_{};
  CUiAtkDevice zone_page_;
  std::vector<std::unique_ptr<CUiAtkPortPg>> ports_;
};

}  // namespace palvor
