// The add printer wizard: the program object with its printer-setup
// object, the command line, the wizard sheet and its pages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instance_lock.h"
#include "platform/ui.h"
#include "quenlin.h"

namespace jastel {

struct CJastelCommandLineInfo {
  int automaticMode = 0;
  // "/A" or "-A", the letter in either case; every other argument is left
  // alone.
  void ParseParam(const std::string& arg);
  void Parse(const std::vector<std::string>& args);
};

class CJastelSheet;

// Every page of the wizard: it knows its sheet and the setup object, and
// shows the side picture in its frame control.
class CUiBasePage : public platform::ui::PropertyPage {
 public:
  CUiBasePage(CJastelSheet& sheet, int template_id);
  ~CUiBasePage() override;
  CJastelSheet& sheet() const { return sheet_; }
  CAddPrinterData* data() const { return data_; }
  void set_data(CAddPrinterData* d) { data_ = d; }
  // The side picture the page shows (0 before it first painted).
  int picture() const { return picture_; }

  void OnPaint(QPainter& painter) override;

 protected:
  void set_buttons(unsigned flags);

 private:
  CJastelSheet& sheet_;
  CAddPrinterData* data_ = nullptr;
  int picture_ = 0;
  int paintedOnce_ = 0;
};

class CUiIntroPage : public CUiBasePage {
 public:
  explicit CUiIntroPage(CJastelSheet& sheet);
  bool OnSetActive() override;
};

class CUiPrintModePage : public CUiBasePage {
 public:
  explicit CUiPrintModePage(CJastelSheet& sheet);
  int mode = 0;
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

 private:
  void abandon(uint32_t help_context);
};

class CJastelSheet : public platform::ui::Wizard {
 public:
  CJastelSheet(int title_id, CAddPrinterData* data, int automatic_mode);
  ~CJastelSheet() override;

  int tcpipPresent = 0;
  int automaticMode = 0;
  CAddPrinterData* data() const { return data_; }

  // The computer's IPv4 addresses (GetLocalIpAddresses); tests replace it.
  std::function<int(uint32_t* addresses, int bytes)> local_addresses;

  int DoModal() override;
  bool OnInitDialog() override;

  // The pages, in page order, once DoModal made them.
  const std::vector<std::unique_ptr<CUiBasePage>>& pages() const { return pages_; }

 private:
  int title_id_;
  CAddPrinterData* data_;
  std::vector<std::unique_ptr<CUiBasePage>> pages_;
};

class CJastelApp {
 public:
  // Parses the command line, keeps to one wizard per computer and runs the
  // wizard. Always false: the program ends when the wizard closes.
  bool InitInstance(const std::vector<std::string>& args);
  CAddPrinterData& data() { return data_; }
  // The wizard InitInstance runs (null when another instance runs).
  CJastelSheet* sheet() const { return sheet_.get(); }
  int automatic_mode() const { return automatic_; }

 private:
  CAddPrinterData data_;
  InstanceLock lock_;
  std::unique_ptr<CJastelSheet> sheet_;
  int automatic_ = 0;
};

// Every help request of the program: the wizard's help file, no owner.
void jastel_help(unsigned command, uint32_t data);

}  // namespace jastel
