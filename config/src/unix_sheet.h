// The TCP/IP and SNMP sheet: IP address settings, WINS, SNMP communities,
// trap targets and the events that raise traps; on the first-generation
// Sendra model an IP page with the ARP cache time-out and a page of per-port
// LPR addresses. Every displayed page writes its own record on OK; the sheet
// then resets the print server.
#pragma once

#include <memory>
#include <string>

#include "shared.h"

namespace palvor {

class CUiUnixSheet;

// What the pages of a sheet share: the device, and whether every write of
// this run succeeded.
class SheetPage : public ui::PropertyPage {
 public:
  SheetPage(int template_id, DeviceRef* device) : ui::PropertyPage(resources(), template_id), device_(device) {}
  DeviceRef* device() const { return device_; }
  const char* name() const { return dm_name(device_); }
  // Records a write that failed, so the sheet does not say it saved.
  void write_failed();
  bool* failure_flag = nullptr;

 private:
  DeviceRef* device_;
};

// The octet edit of the first-generation pages: "." or a space moves on to
// the next control; a value above 255 is refused with a message.
class CEditIpAddr : public QObject, public ui::ControlHandle {
 public:
  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override { return edit_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void on_edited(const QString& text);
  QPointer<QLineEdit> edit_;
  QString accepted_;
};

class CUiUnixIP : public SheetPage {
 public:
  explicit CUiUnixIP(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  void OnOK() override;
  bool loaded() const { return loaded_; }

 private:
  void Load();
  void OnSpecify();
  void OnAutomatic();
  bool loaded_ = false;
  DMTcpipConfig record_{};
};

class CUiSendraTcp : public SheetPage {
 public:
  explicit CUiSendraTcp(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void EnableOctets(bool on);
  CEditIpAddr octets_[12];
  DMTcpipConfig record_{};
};

class CUiSendraLpd : public SheetPage {
 public:
  explicit CUiSendraLpd(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void OnEnable();
  CEditIpAddr octets_[12];
  DMSendraLpdConfig record_{};
};

class CUiWinsPage : public SheetPage {
 public:
  explicit CUiWinsPage(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void Select(int radio);
};

class CUiSNMPCmnty : public SheetPage {
 public:
  explicit CUiSNMPCmnty(DeviceRef* device);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  DMSnmpCommunityConfig record_{};
  int loaded_access_[2] = {-1, -1};
};

class CUiSNMPTraps : public SheetPage {
 public:
  explicit CUiSNMPTraps(DeviceRef* device);
  bool OnInitDialog() override;
  bool OnKillActive() override;
  void OnOK() override;

 private:
  void EnableTargets(bool on);
};

class CUiAlertCfgPage : public SheetPage {
 public:
  explicit CUiAlertCfgPage(DeviceRef* device);
  bool OnInitDialog() override;
  void OnOK() override;
};

class CUiUnixSheet : public ui::PropertySheet {
 public:
  explicit CUiUnixSheet(DeviceRef* device);
  ~CUiUnixSheet() override;
  int DoModal() override;
  // Whether a page's write failed during the last OK.
  bool write_failed() const { return failed_; }

 private:
  void adopt(SheetPage& page);
  DeviceRef* device_;
  bool failed_ = false;
  CUiUnixIP ip_;
  CUiSNMPCmnty communities_;
  CUiSNMPTraps traps_;
  CUiSendraTcp sendra_tcp_;
  CUiSendraLpd sendra_lpd_;
  std::unique_ptr<CUiWinsPage> wins_;
  std::unique_ptr<CUiAlertCfgPage> alerts_;
};

// The name the library gives the community of a print server that has none
// configured: a well-known default, shown in clear so that the
// administrator sees it is still in place.
inline constexpr const char* kFactoryCommunity = "mardok";

}  // namespace palvor
