#include "gateway_host.h"

#include <dlfcn.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/ndpsclient.h"
#include "platform/nwclient.h"
#include "platform/ui.h"

namespace ormidel_host {
namespace ui = platform::ui;

namespace {

using Entry = uint32_t (*)(uint32_t, uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t, uint32_t);

// The plug-in's templates and controls, as the gateway's administrator sees
// them.
constexpr int kMainDialog = 151, kNameEntryDialog = 153, kPasswordConfirmDialog = 163;
constexpr int kPortList = 1111, kConfigure = 1005, kRefresh = 5, kCancel = 1001, kEntryEdit = 1112,
              kConfirmEdit = 1113;

void shot(const HostOptions& o, ui::ModalWindow& w, const std::string& what) {
  if (o.screenshot_prefix.empty()) return;
  QApplication::processEvents();
  w.SaveScreenshot(o.screenshot_prefix + "_" + what);
}

// The list is filled when the discovery has ended; Refresh comes back then.
void wait_for_discovery(ui::Dialog& dlg) {
  for (int i = 0; i < 4000; ++i) {
    QApplication::processEvents();
    QWidget* refresh = dlg.GetDlgItem(kRefresh);
    if (refresh && refresh->isEnabled()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

HostResult run_gateway(const HostOptions& o) {
  HostResult r;
  void* lib = ::dlopen(o.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    r.error = ::dlerror();
    return r;
  }
  auto entry = reinterpret_cast<Entry>(::dlsym(lib, "DPSConfigurePDSDlg"));
  if (!entry) {
    r.error = "no DPSConfigurePDSDlg";
    return r;
  }
  r.loaded = true;
  char name[256] = {};
  entry(0, 800, 0, reinterpret_cast<uintptr_t>(name), 0, 0, 0);
  r.display_name = name;
  // The gateway's session record, with the gateway's directory context (the
  // client's default name context), and its printer agent: the plug-in
  // keeps them for later calls. The session lives as long as the process,
  // as the plug-in stays loaded.
  static NDPSSession session{1, 1, 0};
  if (session.directory_context <= 0) session.directory_context = NWDSCreateContext();
  entry(0, 803, 0, reinterpret_cast<uintptr_t>(&session), 0, o.printer_agent, 0);
  const std::string second;
  entry(0, 804, 0, reinterpret_cast<uintptr_t>(o.queue_base.c_str()),
        reinterpret_cast<uintptr_t>(second.c_str()), 0, 0);

  const bool driven = o.choose >= 0;
  if (driven) {
    ui::messages().set_recording(true);
    ui::messages().clear();
    ui::driver().reset();
    ui::driver().set_active(true);
    ui::driver().Always(kNameEntryDialog, [&](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      // The entries by their captions: the LPR queue name, the password of
      // an existing print server object, the device password.
      const std::string title = d.window()->windowTitle().toStdString();
      const bool queue = title == "LPR Queue Name";
      const bool object = title == "Print Server Object Password";
      d.SetDlgItemText(kEntryEdit, queue ? o.queue_name : object ? o.object_password : o.password);
      shot(o, w, queue ? "queue_name" : object ? "object_password" : "device_password");
      d.ClickDlgItem(ui::IDOK);
    });
    // A new print server object's password, typed twice.
    ui::driver().Always(kPasswordConfirmDialog, [&](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      d.SetDlgItemText(kEntryEdit, o.object_password);
      d.SetDlgItemText(kConfirmEdit, o.object_password);
      shot(o, w, "new_object_password");
      d.ClickDlgItem(ui::IDOK);
    });
    ui::driver().Expect(kMainDialog, [&](ui::ModalWindow& w) {
      auto& d = dynamic_cast<ui::Dialog&>(w);
      wait_for_discovery(d);
      QWidget* list = d.GetDlgItem(kPortList);
      for (int i = 0; i < ui::GetCount(list); ++i)
        r.listed.push_back(ui::GetItemText(list, i, 0) + " | " + ui::GetItemText(list, i, 1));
      shot(o, w, "main");
      for (int i = 0; i < ui::GetCount(list); ++i) ui::SetItemSelected(list, i, i == o.choose);
      d.ClickDlgItem(kConfigure);
      // Still open: the step was refused; the administrator gives up.
      QApplication::processEvents();
      if (d.window() && d.window()->isVisible()) d.ClickDlgItem(kCancel);
    });
  }
  char command[256] = {};
  r.result = entry(0, 801, 0, reinterpret_cast<uintptr_t>(command), 0, 0, 0);
  r.command = command;
  if (driven) {
    for (const auto& m : ui::messages().log()) r.messages.push_back(m.text);
    ui::driver().set_active(false);
    ui::driver().reset();
    ui::messages().set_recording(false);
  }
  return r;
}

}  // namespace ormidel_host
