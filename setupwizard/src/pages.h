// The wizard's pages: the base class that sets the buttons and keeps the
// path for Back, and the pages of the name, the service, Microsoft
// printing, the IP address, AppleTalk, the port and its settings, and the
// closing summary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kestrad.h"
#include "kestrad_records.h"
#include "palvor.h"
#include "platform/ui.h"
#include "sibrel.h"

namespace gorlan {

namespace ui = platform::ui;

class CUiPropSheetBaseClass;

// Every page: Back retraces the path the router chose. Each page remembers
// the page from which Next brought the user last.
class CUiPropPageBaseClass : public ui::PropertyPage {
 public:
  CUiPropPageBaseClass(int template_id, CUiPropSheetBaseClass* sheet);
  bool OnSetActive() override;
  int OnWizardBack() override;
  int OnWizardNext() override;
  void SetPictureIndex(int n);
  int page_id() const { return template_id(); }
  int previous_page() const { return previous_; }
  int picture_index() const { return picture_; }

 protected:
  // Shows the message of code and puts the focus on control id with its
  // whole text selected; the page then stays.
  int refuse(unsigned code, int id);
  virtual unsigned wizard_buttons() const { return ui::PSWIZB_BACK | ui::PSWIZB_NEXT; }
  CUiPropSheetBaseClass* sheet_;

 private:
  int previous_ = 0;
  int picture_ = 0;
};

class CUiWizWelcomePage : public CUiPropPageBaseClass {
 public:
  explicit CUiWizWelcomePage(CUiPropSheetBaseClass* sheet);

 protected:
  unsigned wizard_buttons() const override { return ui::PSWIZB_NEXT; }
};

class CUiQbNamePage : public CUiPropPageBaseClass {
 public:
  CUiQbNamePage(CUiPropSheetBaseClass* sheet, const KnownServerList* known);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  int OnWizardNext() override;
  // False (2009 shown) when another known print server has the name.
  bool CheckUnique();
  std::string name;

 private:
  CUiComCtrlEditQbName edit_;
  const KnownServerList* known_;
  bool edited_ = false;
};

class CUiServicePage : public CUiPropPageBaseClass {
 public:
  explicit CUiServicePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  int radio_index = 0;
};

class CUiMsDomainPage : public CUiPropPageBaseClass {
 public:
  explicit CUiMsDomainPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  int OnWizardNext() override;
  std::string workgroup;

 private:
  void select_matching();
  CUiComCtrlEditMsDomain edit_;
  CUiComCtrlListBoxNtDomain list_;
};

class CUiMsPortNamePage : public CUiPropPageBaseClass {
 public:
  explicit CUiMsPortNamePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  int OnWizardNext() override;
  // The share kept for a port (1 serial, 2 parallel 1, 3 parallel 2); null for another.
  std::string* share_of(int port);
  std::string share, heading;
  std::string shares[3];  // parallel port 1, parallel port 2, serial port

 private:
  // Held by their base: these classes' tables live in the controls library.
  std::unique_ptr<CUiComCtrlEditValidate> edit_;
};

class CUiIpAddressPage : public CUiPropPageBaseClass {
 public:
  explicit CUiIpAddressPage(CUiPropSheetBaseClass* sheet);
  bool OnInitDialog() override;
  int OnWizardNext() override;
  DMTcpipConfig tcpip{};

 private:
  void choose_fixed(bool fixed);
};

class CUiATalkZonePage : public CUiPropPageBaseClass {
 public:
  explicit CUiATalkZonePage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  std::string zone, instructions;

 private:
  std::unique_ptr<CUiComCtrlComboBoxValidate> combo_;
};

class CUiAtkPortPage : public CUiPropPageBaseClass {
 public:
  explicit CUiAtkPortPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  int OnWizardNext() override;
  // The entry kept for a port; null for another.
  DMApplePsPort* entry_of(int port);
  std::string heading, chooser, printer_type;
  DMApplePsPort entries[3]{};  // parallel port 1, parallel port 2, serial port

 private:
  void fill_fonts(uint32_t group);
  std::unique_ptr<CUiComCtrlEditValidate> type_edit_;
  std::unique_ptr<CUiComCtrlEditValidate> chooser_edit_;
};

class CUiPortSelectPage : public CUiPropPageBaseClass {
 public:
  explicit CUiPortSelectPage(CUiPropSheetBaseClass* sheet);
  bool OnSetActive() override;
};

class CUiLptPortSpeedPage : public CUiPropPageBaseClass {
 public:
  explicit CUiLptPortSpeedPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  std::string instruction;
  int radio_index = -1;
  int speed_parallel1 = 2;
  int speed_parallel2 = 2;
};

// The serial settings in the layout of bytes 4 to 15 of a port entry.
#pragma pack(push, 1)
struct SerialSettings {
  uint32_t baud;
  uint8_t parity;
  uint8_t handshake;
  uint32_t xonXoff;
  uint8_t dataBits;
  uint8_t stopBits;
};
#pragma pack(pop)
static_assert(sizeof(SerialSettings) == 12);

class CUiComPortPage : public CUiPropPageBaseClass {
 public:
  explicit CUiComPortPage(CUiPropSheetBaseClass* sheet);
  bool OnInitDialog() override;
  int OnWizardNext() override;
  SerialSettings serial{};
};

class CUiFinishPage : public CUiPropPageBaseClass {
 public:
  explicit CUiFinishPage(CUiPropSheetBaseClass* sheet);
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnSetActive() override;
  std::string summary;
  int choice_index = 0;

 protected:
  unsigned wizard_buttons() const override { return ui::PSWIZB_BACK | ui::PSWIZB_FINISH; }
};

}  // namespace gorlan
