// The installer's progress dialog: an animation while the run works, then
// the run's one result; after a successful run, the user's choice of
// default printer and test page.
//
// The dialog lives on the user-interface thread, the run on a worker; they
// take turns through the status handshake, so the run reads the check
// boxes only after the user has left the dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animate_control.h"
#include "platform/ui.h"
#include "quenlin.h"
#include "resources.h"
#include "status_handshake.h"

namespace twarnel {

// The text the dialog shows for a status of the run (1 to 6), with the
// error text of code where the status has one; empty for any other status.
std::string StatusText(unsigned status, uint32_t code, CAddPrinterData& data);

class CInstallProgressDlg : public platform::ui::Dialog {
 public:
  CInstallProgressDlg(AutoResetEvent* ready, AutoResetEvent* closed, CAddPrinterData* data);

  // Runs the dialog modally on the calling (user-interface) thread; the
  // closed event is set when it ends, and the ready event too when the
  // window could not be made, so the run never waits for a dialog that
  // is not there.
  int RunModal();

  // Called on the user-interface thread for each status the run posts (the
  // status message); one that arrives when the dialog has ended goes to no
  // window.
  void OnStatus(unsigned status, uint32_t code);

  bool OnInitDialog() override;
  // The check boxes as OK stored them; 0 when the dialog ended otherwise.
  int default_printer() const { return m_DefaultPrinter; }
  int test_page() const { return m_TestPage; }
  // The model named by the working line; set before the window is made.
  void SetModel(const std::string& model) { m_Model = model; }

 private:
  void OnOkButton();
  AnimateControl* animation() const { return item<AnimateControl>(kCtlAnimation); }

  AutoResetEvent* m_Ready;
  AutoResetEvent* m_Closed;
  CAddPrinterData* m_Data;
  std::string m_Model;
  int m_DefaultPrinter = 0;
  int m_TestPage = 0;
  bool m_ReadySet = false;
};

}  // namespace twarnel
