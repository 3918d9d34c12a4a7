// The pages between the print server and the end of the wizard: the
// driver, whether an installed driver is replaced, MS-DOS printing, the
// printer's name and the test page. Each reads and writes only the
// printer-setup object; the test page's Finish runs the installation.
#pragma once

#include <QPointer>
#include <QTreeWidget>
#include <string>

#include "wizard.h"


namespace jastel {

// The driver page's lists: owner-drawn rows of one column whose label is
// cut with "..." where it does not fit.
class CUiDriverListCtrl : public platform::ui::ControlHandle {
 public:
  bool SubclassWidget(QWidget* w) override;
  QWidget* GetWidget() const override;
  QTreeWidget* list() const { return list_; }

 private:
  QPointer<QTreeWidget> list_;
};

// Cuts text from its end and appends "..." until it fits width pixels of
// font metrics fm (the whole text when it fits).
std::string fit_label(const std::string& utf8, int width, const class QFontMetrics& fm);

class CUiPrinterDriverPage : public CUiBasePage {
 public:
  explicit CUiPrinterDriverPage(CJastelSheet& sheet);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

  std::string selectedManufacturer;
  int initialised = 0;

 private:
  void update_buttons();
  void manufacturer_changed();
  void have_disk();
  void sort(QTreeWidget* list) const;
  bool both_selected() const;

  CUiDriverListCtrl manufacturers_;
  CUiDriverListCtrl models_;
  bool sort_models_ = true;
};

class CUiReplaceDriverPage : public CUiBasePage {
 public:
  explicit CUiReplaceDriverPage(CJastelSheet& sheet);
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

 private:
  void store();
};

class CUiDosPrintingPage : public CUiBasePage {
 public:
  explicit CUiDosPrintingPage(CJastelSheet& sheet);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

  int explanationHidden = 0;

 private:
  void yes_clicked();
  void store();
};

class CUiPrinterNamePage : public CUiBasePage {
 public:
  explicit CUiPrinterNamePage(CJastelSheet& sheet);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

  std::string resetName;

 private:
  void update_buttons();
  void reset();
  // The edit's text without surrounding blanks, in the setup object's code page.
  std::string typed_name() const;
  void store(const std::string& name);
  void select_name();
};

class CUiTestPage : public CUiBasePage {
 public:
  explicit CUiTestPage(CJastelSheet& sheet);
  bool OnSetActive() override;
  int OnWizardBack() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

 private:
  void store();
  void hand_over();
};

}  // namespace jastel
