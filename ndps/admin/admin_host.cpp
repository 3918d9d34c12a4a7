/*
 * Plays the administrator's side of the snap-in's message protocol. Load or Attach supplies the
 * entry point, and Send passes messages to it. Prepare hands over the printer's values before
 * OpenPage asks for the template name and the resource library, builds the dialog inside a frame
 * and sends kTobrinOpen. ClosePage undoes this, and the destructor calls it too. The action list
 * is shared by the hosts of one process.
 */
#include "admin_host.h"

#include <dlfcn.h>

#include <QApplication>
#include <QVBoxLayout>

#include "fennick.h"
#include "platform/ui.h"

namespace tobrin_host {

namespace ui = platform::ui;

struct AdminHost::Page : ui::DialogBase {
  using ui::DialogBase::DialogBase;
};

namespace {

// Gets no pointer to a host, so what it records goes to the static list.
int host_callback(void*, int action, int, int, int) {
  AdminHost::actions().push_back(action);
  return 0;
}

}  // namespace

std::vector<int>& AdminHost::actions() {
  static std::vector<int> a;
  return a;
}

AdminHost::AdminHost() = default;

AdminHost::~AdminHost() {
  ClosePage();
  // The snap-in stays loaded: Qt objects it made may outlive this host.
}

bool AdminHost::Load(const std::string& plugin) {
  lib_ = ::dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib_) {
    error_ = ::dlerror();
    return false;
  }
  proc_ = reinterpret_cast<Proc>(::dlsym(lib_, "NDPSSnapinProc"));
  if (!proc_) {
    error_ = "no NDPSSnapinProc";
    return false;
  }
  return true;
}

int AdminHost::Send(uint32_t message, uintptr_t value, QWidget* window) {
  return proc_ ? proc_(window, message, 0, value) : 0;
}

int AdminHost::Prepare(const std::string& printer_text, uint32_t printer, const NDPSSession* session) {
  Send(kTobrinLoadResources);
  Send(kTobrinHostCallback, reinterpret_cast<uintptr_t>(&host_callback));
  Send(kTobrinHostValue, 0);
  Send(kTobrinPrinter, printer);
  Send(kTobrinSession, reinterpret_cast<uintptr_t>(session));
  return Send(kTobrinPrinterText, reinterpret_cast<uintptr_t>(printer_text.c_str()));
}

int AdminHost::OpenPage() {
  char name[64] = {};
  void* resources = nullptr;
  Send(kTobrinTemplateName, reinterpret_cast<uintptr_t>(name));
  Send(kTobrinResourceHandle, reinterpret_cast<uintptr_t>(&resources));
  if (!resources) return 0;
  auto module = reinterpret_cast<FennickResourcesFn>(::dlsym(resources, "FennickResources"));
  auto find = reinterpret_cast<FennickTemplateIdFn>(::dlsym(resources, "FennickTemplateId"));
  if (!module || !find || !find(name)) return 0;
  if (!ui::ensure_application()) return 0;
  frame_ = std::make_unique<QWidget>();
  frame_->setWindowTitle("NDPS Printer");
  auto* layout = new QVBoxLayout(frame_.get());
  built_ = std::make_unique<Page>(*module(), find(name));
  if (!built_->Create(frame_.get(), false)) return 0;
  page_ = built_->widget();
  layout->addWidget(page_);
  frame_->show();
  QApplication::processEvents();
  const int rc = Send(kTobrinOpen, 0, page_);
  open_ = true;
  return rc;
}

void AdminHost::ClosePage() {
  // open_ limits kTobrinClose to one for an opened page: the destructor sends nothing after an
  // earlier ClosePage.
  if (open_) Send(kTobrinClose, 0, page_);
  open_ = false;
  // The dialog goes first: its widget is a child of the frame, whose deletion would otherwise
  // destroy it under built_.
  built_.reset();
  frame_.reset();
}

QWidget* AdminHost::control(int id) const {
  return page_ ? page_->findChild<QWidget*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

}  // namespace tobrin_host
