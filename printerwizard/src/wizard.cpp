/*
 * Runs the wizard from the command line to its last page. The program object allows one instance
 * per title, creates the sheet and stays in its modal loop until the wizard closes. The sheet owns
 * the pages and gives each the same printer data, through which choices reach later steps. The
 * base page handles the side picture for all of them, and the first two pages are here as well:
 * the print mode page either lets the wizard go on or closes it and opens a help topic.
 */
#include "wizard.h"

#include <arpa/inet.h>

#include <QLabel>
#include <QWidget>

#include "discovery_page.h"
#include "driver_pages.h"
#include "setup_page.h"
#include "platform/services.h"
#include "platform/text.h"
#include "platform/winver.h"
#include "resources.h"
#include "sarvid.h"
#include "side_picture.h"

namespace jastel {

namespace ui = platform::ui;

void jastel_help(unsigned command, uint32_t data) {
  ui::help().WinHelp(resources().string(IDS_HELP_FILE), command, data);
}

// --- command line ------------------------------------------------------------

void CJastelCommandLineInfo::ParseParam(const std::string& arg) {
  // Only the exact two-character forms count, such as "/A" or "-a"; "/auto" and everything else is
  // passed over without an error.
  if (arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == 'A' || arg[1] == 'a')) automaticMode = 1;
}

void CJastelCommandLineInfo::Parse(const std::vector<std::string>& args) {
  for (const std::string& a : args) ParseParam(a);
}

// --- pages -------------------------------------------------------------------

CUiBasePage::CUiBasePage(CJastelSheet& sheet, int template_id)
    : ui::PropertyPage(resources(), template_id), sheet_(sheet) {}

CUiBasePage::~CUiBasePage() {
  // picture_ is set only after a successful take, so pages that never painted or found no picture
  // release nothing.
  if (picture_) release_side_picture(picture_);
}

void CUiBasePage::set_buttons(unsigned flags) { sheet_.SetWizardButtons(flags); }

void CUiBasePage::OnPaint(QPainter&) {
  if (paintedOnce_) return;
  // Set before the work, so a missing frame or a failed load is not tried again on each repaint.
  paintedOnce_ = 1;
  // The picture goes into the page's frame control, in the frame's size.
  auto* frame = item<QLabel>(picture_frame_of(template_id()));
  if (!frame) return;
  // Which page comes last depends on the mode: the test page normally, the setup program page in
  // automatic mode.
  const bool last = template_id() == kSetupProgramPage || (template_id() == kTestPage && !sheet_.automaticMode);
  const int id = side_picture_id(last, display_bits());
  const QPixmap* pixmap = take_side_picture(id);
  if (!pixmap) return;
  picture_ = id;
  // A frame that already shows a pixmap gives that pixmap's logical size; an empty one gives the
  // size of the control.
  const QSize size = frame->pixmap().isNull() ? frame->size() : frame->pixmap().deviceIndependentSize().toSize();
  // A low-colour picture keeps its sixteen colours when it is scaled.
  frame->setPixmap(pixmap->scaled(size, Qt::KeepAspectRatio,
                                  display_bits() >= 8 ? Qt::SmoothTransformation : Qt::FastTransformation));
}

CUiIntroPage::CUiIntroPage(CJastelSheet& sheet) : CUiBasePage(sheet, kIntroPage) {}

bool CUiIntroPage::OnSetActive() {
  set_buttons(ui::PSWIZB_NEXT);
  if (sheet().automaticMode) SetDlgItemText(kIntroText, resources().string(IDS_INTRO_AUTOMATIC));
  return ui::PropertyPage::OnSetActive();
}

CUiPrintModePage::CUiPrintModePage(CJastelSheet& sheet) : CUiBasePage(sheet, kPrintModePage) {}

namespace {
// The radios in the order of the print modes 0 to 3.
constexpr int kModeRadios[] = {kRadioMonitor, kRadioShared, kRadioNetWare, kRadioLpr};
}  // namespace

bool CUiPrintModePage::OnInitDialog() {
  ui::PropertyPage::OnInitDialog();
  // mode is used as an index here, so it must already be between 0 and 3.
  CheckDlgButton(kModeRadios[mode], 1);
  for (int m = 0; m < 4; ++m)
    MapCommand(kModeRadios[m], ui::Notify::Clicked, [this, m] { mode = m; });
  return true;
}

bool CUiPrintModePage::OnSetActive() {
  // Windows 9x has no LPR printing of its own.
  if (platform::is_win9x()) ShowDlgItem(kRadioLpr, false);
  set_buttons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  return ui::PropertyPage::OnSetActive();
}

// The callers answer -1 afterwards, so the wizard does not also turn to the next page while it is
// being cancelled.
void CUiPrintModePage::abandon(uint32_t help_context) {
  sheet().PressButton(ui::PSBTN_CANCEL);
  jastel_help(ui::HELP_CONTEXT, help_context);
}

int CUiPrintModePage::OnWizardNext() {
  for (int m = 0; m < 4; ++m)
    if (IsDlgButtonChecked(kModeRadios[m])) mode = m;
  // Whether this computer has an address other than loopback. A full list
  // (result 4) is as good as a complete one; a failed lookup counts as none.
  uint32_t addresses[32] = {};
  // The size is passed in bytes, 128 for the 32 addresses. The list starts zeroed, so slots left
  // unfilled are skipped below as address 0.
  int rc = sheet().local_addresses(addresses, sizeof addresses);
  if (rc == 0 || rc == 4) {
    bool routable = false;
    for (uint32_t a : addresses) {
      const uint32_t host = ntohl(a);
      if (host != 0 && (host >> 24) != 127) routable = true;
    }
    if (routable) {
      sheet().tcpipPresent = 1;
      rc = 0;
    } else {
      // A lookup that worked but found only loopback or nothing is treated like result 1, which
      // leads to the TCP/IP message below.
      rc = 1;
    }
  }
  // The choice is stored before it is acted on, so the data holds it even when the wizard is then
  // abandoned.
  data()->SetChoosenPrintMode(static_cast<t_SelectedPrintMode>(mode));
  switch (mode) {
    case kPrintModeMonitor:
      return 0;
    case kPrintModeShared:
      abandon(kHelpShared);
      return -1;
    case kPrintModeNetWare:
      abandon(kHelpNetWare);
      return -1;
    default:
      break;
  }
  // Only LPR gets this far. It needs both a usable address and the LPDSVC service; if either is
  // missing, a message is shown and the wizard closes with the LPR help.
  if (sheet().tcpipPresent) {
    if (platform::services::find("LPDSVC")) return 0;
    ui::messages().Show(resources(), IDS_NO_LPD_SERVICE, ui::MB_OK | ui::MB_ICONERROR);
  } else {
    ui::messages().Show(resources(), rc == 1 || rc == 2 ? IDS_NO_TCPIP : IDS_NO_LPD_SERVICE,
                        ui::MB_OK | ui::MB_ICONERROR);
  }
  abandon(kHelpLpr);
  return -1;
}

// --- sheet -------------------------------------------------------------------

CJastelSheet::CJastelSheet(int title_id, CAddPrinterData* data, int automatic_mode)
    : ui::Wizard(resources(), title_id), automaticMode(automatic_mode), title_id_(title_id), data_(data) {
  // The lookup is a replaceable member, and the print mode page calls it only through the sheet.
  local_addresses = [](uint32_t* addresses, int bytes) { return GetLocalIpAddresses(addresses, bytes, 0); };
  SetHelpButton(true);
}

CJastelSheet::~CJastelSheet() = default;

int CJastelSheet::DoModal() {
  // The pages are built on the first run only and kept for later ones. They are added in the order
  // listed here.
  if (pages_.empty()) {
    pages_.push_back(std::make_unique<CUiIntroPage>(*this));
    pages_.push_back(std::make_unique<CUiPrintModePage>(*this));
    pages_.push_back(std::make_unique<CUiNolvikDiscoveryPage>(*this));
    pages_.push_back(std::make_unique<CUiPrinterDriverPage>(*this));
    pages_.push_back(std::make_unique<CUiReplaceDriverPage>(*this));
    pages_.push_back(std::make_unique<CUiDosPrintingPage>(*this));
    pages_.push_back(std::make_unique<CUiPrinterNamePage>(*this));
    pages_.push_back(std::make_unique<CUiTestPage>(*this));
    pages_.push_back(std::make_unique<CUiMWIExeFileNamePage>(*this));
    for (auto& p : pages_) {
      // Each page gets the data before it joins the wizard, so its handlers can rely on it. The
      // sheet only borrows the data, which must outlive it.
      p->set_data(data_);
      AddPage(p.get());
    }
  }
  return ui::Wizard::DoModal();
}

bool CJastelSheet::OnInitDialog() {
  data_->SetHelpFileName(resources().string(IDS_HELP_FILE));
  // The mode is passed on to the data here, before the base class sets up the dialog.
  if (automaticMode) data_->SetMassInstallMode(1);
  SetTitle(resources().string(automaticMode ? IDS_TITLE_AUTOMATIC : IDS_TITLE));
  return ui::Wizard::OnInitDialog();
}

// --- program -----------------------------------------------------------------

bool CJastelApp::InitInstance(const std::vector<std::string>& args) {
  CJastelCommandLineInfo info;
  info.Parse(args);
  automatic_ = info.automaticMode;
  const int title_id = automatic_ ? IDS_TITLE_AUTOMATIC : IDS_TITLE;
  const std::string title = resources().string(title_id);
  // The lock goes by title, and the two modes have different titles, so a normal and an automatic
  // wizard can run side by side. A second one of the same kind asks the first to come forward and
  // ends.
  if (!lock_.acquire(title)) {
    InstanceLock::request_raise(title);
    return false;
  }
  ui::ensure_application();
  // Read before any page can paint, so display_bits() finds the value ready and does not ask
  // again.
  display_bits_per_pixel() = GetDisplayBitsPerPixel();
  sheet_ = std::make_unique<CJastelSheet>(title_id, &data_, automatic_);
  lock_.on_raise_request([this] {
    // A request may arrive when there is no sheet or no window yet; it is then dropped.
    if (QWidget* w = sheet_ ? sheet_->window() : nullptr) {
      // Raising alone would leave a minimised window minimised.
      if (w->isMinimized()) w->showNormal();
      w->raise();
      w->activateWindow();
    }
  });
  sheet_->DoModal();
  // False is also the answer when another instance holds the lock, so the result does not tell a
  // finished wizard from one that never opened.
  return false;
}

}  // namespace jastel
