// The device properties sheet: identity (name, location, contact, error
// recovery), the settings of each printer port, the token-ring adapter and
// the diagnostic page of one print server. The port pages are saved
// together by the sheet; the other pages save themselves; after the port
// save the print server is reset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rbl_pages.h"
#include "unix_sheet.h"

namespace palvor {

class CUiDevInfo : public SheetPage {
 public:
  CUiDevInfo(DeviceRef* device, KnownServerList* known);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;
  void OnCancel() override { cancelled_ = true; }
  const std::string& name_text() const { return name_; }
  const std::string& location_text() const { return location_; }
  bool cancelled() const { return cancelled_; }

 private:
  bool NameInUse(const std::string& name) const;
  KnownServerList* known_;
  CEditWithValidate name_edit_;
  EditWatch watch_;
  std::string name_, location_;
  bool has_recovery_ = false;
  uint32_t recovery_ = 0;
  bool cancelled_ = false;
};

// Values of one port entry, held by its page between the sheet's read and
// its write.
class CUiParPrt : public SheetPage {
 public:
  CUiParPrt(DeviceRef* device, const DMPortEntry& entry, bool ecp_offered);
  bool OnInitDialog() override;
  void OnOK() override;
  void WriteBack(DMPortEntry& entry) const;

 private:
  uint32_t speed_, auto_lf_, bidi_;
  uint8_t ecp_;
  bool ecp_offered_;
};

class CUiSerialPort : public SheetPage {
 public:
  CUiSerialPort(DeviceRef* device, const DMPortEntry& entry);
  bool OnInitDialog() override;
  void OnOK() override;
  void WriteBack(DMPortEntry& entry) const;

 private:
  uint32_t baud_;
  uint8_t parity_, handshake_, data_bits_, stop_bits_;
  uint32_t xon_;
};

class CUiMioPrt : public SheetPage {
 public:
  CUiMioPrt(DeviceRef* device, const DMPortEntry& entry);
  bool OnInitDialog() override;
  void OnOK() override;
  void WriteBack(DMPortEntry& entry) const { entry.speed = bidi_; }

 private:
  uint32_t bidi_;
};

class CUiTokenRing : public SheetPage {
 public:
  explicit CUiTokenRing(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void SetRoutes(uint32_t option);
  CEditWithValidate laa_edit_;
  DMTokenRingConfig record_{};
};

class CUiDiagPage : public SheetPage {
 public:
  explicit CUiDiagPage(DeviceRef* device);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  uint32_t SelectedPort() const;
  void OnPrint();
};

class CUiQbProp : public ui::PropertySheet {
 public:
  CUiQbProp(DeviceRef* device, KnownServerList* known);
  ~CUiQbProp() override;
  // OK, Cancel, or 0 when the port records cannot be read.
  int DoModal() override;

  const std::string& saved_name() const { return name_; }
  const std::string& saved_id() const { return id_; }
  const std::string& saved_location() const { return location_; }
  bool saved_cancelled() const { return cancelled_; }

 private:
  struct PortPage {
    uint32_t index;
    uint32_t type;
    SheetPage* page;
  };
  void adopt(SheetPage& page);
  void switch_rbl_page(RblPage& old, uint32_t mode);
  DeviceRef* device_;
  KnownServerList* known_;
  bool failed_ = false;
  DMPortList ports_{};
  DMPortConfig config_{};
  std::unique_ptr<CUiDevInfo> general_;
  std::vector<std::unique_ptr<SheetPage>> pages_;
  std::vector<PortPage> port_pages_;
  // The remote boot load page's record as it edits it, and as read.
  DMRblConfig rbl_{}, rbl_read_{};
  // Remote boot load pages replaced by the page of another mode; kept until
  // the sheet ends, as the switch runs inside the old page's own handler.
  std::vector<std::unique_ptr<SheetPage>> retired_;
  std::string name_, id_, location_;
  bool cancelled_ = true;
};

}  // namespace palvor
