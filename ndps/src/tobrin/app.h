// The snap-in's application object and the state of the page it serves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "panel.h"
#include "platform/ndpsclient.h"
#include "polling.h"
#include "tobrin.h"

namespace tobrin {

class CTobrinApp {
 public:
  // When the administrator loads the snap-in: where its settings and help are.
  bool InitInstance();
  void ExitInstance();

  const std::string& settings_folder() const { return settings_folder_; }
  const std::string& help_file() const { return help_file_; }
  static constexpr const char* kProfileKey = "Vextral\\Vextral NDPS Gateway\\Snapin";

 private:
  std::string settings_folder_;
  std::string help_file_;
};

CTobrinApp& app();

// What the host handed over and the page's parts.
struct SnapinState {
  TobrinHostCallback callback = nullptr;
  uintptr_t host_value = 0;
  uint32_t printer = 0;
  const NDPSSession* session = nullptr;
  std::string printer_text;
  int model = 0;
  int port = 0;
  std::atomic<uint32_t> interval_ms{5000};
  std::unique_ptr<CPrinterStatusPanel> panel;
  std::unique_ptr<PollingThread> polling;
  EventRegistration events;
  int32_t event_result = 0;
  int event_notifications = 0;
  int refreshes = 0;
};
SnapinState& state();

// Recognises the printer's text: the model id (11 to 14, 0 when none) and
// the port (1, 2, 3; unchanged when the text names none).
int recognise_printer(const std::string& upper_text, int& port);

}  // namespace tobrin
