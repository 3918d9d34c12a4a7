// The progress dialog of an installation run: a frame with a working page
// and three result pages, driven by the step messages of the worker.
#pragma once

#include <QObject>
#include <memory>
#include <thread>

#include "platform/ui.h"
#include "quenlin.h"
#include "resources.h"

namespace quenlin {

class ProgressPage : public platform::ui::DialogBase {
 public:
  ProgressPage(int template_id, CAddPrinterData* data) : DialogBase(resources(), template_id), data_(data) {}
  CAddPrinterData* data() const { return data_; }

 private:
  CAddPrinterData* data_;
};

class ProgressFrame : public platform::ui::Dialog {
 public:
  ProgressFrame(CAddPrinterData& data, QWidget* parent);
  ~ProgressFrame() override;
  bool OnInitDialog() override;
  void OnCancel() override {}  // Escape never closes the frame
  void OnOK() override {}

  // Handles one step message; what the frame shows changes on this thread only.
  void OnStep(unsigned step, uint32_t code);
  // The page now shown (one of kDlgWorking ... kDlgFailure), 0 before message 1.
  int shown_page() const { return shown_; }
  ProgressPage* page(int template_id) const;
  void join();

 private:
  void show_page(int template_id);
  void finish();
  CAddPrinterData& data_;
  std::unique_ptr<ProgressPage> working_, success_, question_, failure_;
  std::unique_ptr<QObject> filter_;
  std::thread worker_;
  bool created_ = false;
  bool cursor_replaced_ = false;
  int shown_ = 0;
};

}  // namespace quenlin
