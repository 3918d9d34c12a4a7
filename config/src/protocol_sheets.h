// The protocol task switches (one page of its own sheet) and the Novell
// communications sheet: IPX, SAP and NCP settings that the sheet writes as
// one record after OK, and the SPX, large internet packet and NCP burst
// pages that write their own settings.
#pragma once

#include <memory>

#include "protocol_texts.h"
#include "unix_sheet.h"

namespace palvor {

// Bounds of a number edit: its up-down control's range, read from two
// capabilities of the print server.
struct NumberRange {
  int low = 0;
  int high = 0;
  int clamp(int v) const;
};

class CProtocolEnablePage : public SheetPage {
 public:
  explicit CProtocolEnablePage(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
};

class CUiProtocolSheet : public ui::PropertySheet {
 public:
  explicit CUiProtocolSheet(DeviceRef* device);
  ~CUiProtocolSheet() override;
  // False, without a message, when the model has no protocol task switches.
  bool Load();

 private:
  DeviceRef* device_;
  bool failed_ = false;
  std::unique_ptr<CProtocolEnablePage> page_;
};

class CUiProIPX : public SheetPage {
 public:
  CUiProIPX(DeviceRef* device, DMIpxProtocolConfig* record, uint32_t* frame);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  DMIpxProtocolConfig* record_;
  uint32_t* frame_;
  NumberRange timeout_, retry_;
};

class CUiProSAP : public SheetPage {
 public:
  CUiProSAP(DeviceRef* device, DMIpxProtocolConfig* record);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnEnable();
  void OnDefaults();
  void EnableInterval(bool on);
  DMIpxProtocolConfig* record_;
  NumberRange interval_;
};

class CUiProNCP : public SheetPage {
 public:
  CUiProNCP(DeviceRef* device, DMIpxProtocolConfig* record);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  DMIpxProtocolConfig* record_;
  NumberRange timeout_, retry_;
};

class CUiProRP : public SheetPage {
 public:
  explicit CUiProRP(DeviceRef* device);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  NumberRange timeout_, retry_;
};

class CUiProLip : public SheetPage {
 public:
  explicit CUiProLip(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void OnEnable();
  NumberRange size_;
};

class CUiNCPBurstCfg : public SheetPage {
 public:
  explicit CUiNCPBurstCfg(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void Show(const DMNcpBurstConfig& record);
  void OnEnable();
  bool loaded_ = false;
};

class CUiProSheet : public ui::PropertySheet {
 public:
  explicit CUiProSheet(DeviceRef* device);
  ~CUiProSheet() override;
  bool Load();
  // Writes the record and the frame type and resets the print server;
  // false when a write failed.
  bool Save();
  const DMIpxProtocolConfig& record() const { return record_; }

 private:
  void adopt(SheetPage& page);
  DeviceRef* device_;
  DMIpxProtocolConfig record_{};
  uint32_t frame_ = 0;
  bool loaded_ = false;
  bool failed_ = false;
  std::unique_ptr<CUiProIPX> ipx_;
  std::unique_ptr<CUiProSAP> sap_;
  std::unique_ptr<CUiProNCP> ncp_;
  std::unique_ptr<CUiProRP> spx_;
  std::unique_ptr<CUiProLip> lip_;
  std::unique_ptr<CUiNCPBurstCfg> burst_;
};

// The frame type's text (its string), 0 for a value outside the table.
int frame_type_string(uint32_t frame);

}  // namespace palvor
