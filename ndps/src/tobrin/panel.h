// The printer's status panel on the administrator's page: the model picture
// with the printer's port, the picture of its current state, its front-panel
// message, and the commands that act on the printer, open its web pages or
// start the manager.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ndpsclient.h"
#include "readers.h"
#include "tobrin.h"

#include <QWidget>

namespace tobrin {

// An entry of the port-status or front-panel table of "Tobrin.INI".
struct StateTableEntry {
  std::string key;
  int number = 0;    // the state code or match, and the picture's number
  std::string text;  // the state's description; may be empty
};

// Parses `number,"text",number`; nullopt for "Default" (no entry).
std::optional<StateTableEntry> parse_state_value(std::string_view key, std::string_view value);

struct PictureTables {
  bool model_found = false;
  std::string model_section;
  std::vector<std::pair<std::string, std::string>> ports;  // port name, picture file
  std::vector<StateTableEntry> port_status;
  std::vector<StateTableEntry> front_panel;
};
PictureTables read_picture_tables(const std::string& ini_file, int model);

// A picture file's bytes decoded; nullopt unless they are a whole bitmap.
std::optional<QImage> decode_picture(const QByteArray& bytes);

// What the page is created with.
struct PanelSetup {
  const NDPSSession* session = nullptr;
  uint32_t printer = 0;
  int model = 0;
  int port = 0;
  TobrinHostCallback callback = nullptr;
  std::string printer_text;     // as the host gave it, upper-cased
  std::string settings_folder;  // of "Tobrin.INI" and "Vextral.ini"
  std::string picture_folder;   // "Wesbitmap"
};

class CPrinterStatusPanel : public QObject {
 public:
  // Null when the page is not a window.
  static std::unique_ptr<CPrinterStatusPanel> Create(QWidget* page, const PanelSetup& setup,
                                                     std::atomic<uint32_t>& interval_ms);
  ~CPrinterStatusPanel() override;

  // Re-reads the front-panel message and the state; redraws what changed.
  void Refresh();
  void OnCommand(int id);

  QWidget* page() const { return page_; }
  const std::string& message() const { return message_; }
  const std::string& description() const { return description_; }
  int shown_picture() const { return shown_number_; }
  const DeviceRecord& record() const { return record_; }
  bool extra_actions() const { return extra_actions_; }
  bool manager_found() const { return manager_found_; }
  const PictureTables& tables() const { return tables_; }
  const QImage& state_picture() const { return state_picture_; }
  const QImage& model_picture() const { return model_picture_; }
  // What the page showed, for tests: picture loads and area redraws.
  int picture_loads() const { return picture_loads_; }
  int redraws() const { return redraws_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CPrinterStatusPanel(QWidget* page, const PanelSetup& setup, std::atomic<uint32_t>& interval_ms);
  QWidget* control(int id) const;
  QRect area(int id) const;
  void set_text(int id, const std::string& text);
  void enable(int id, bool on);
  bool read_front_panel();
  bool choose_state_picture(bool force);
  void load_model_picture();
  bool load_picture_file(const std::string& name, QImage& into);
  void find_manager();
  void open_web(const std::string& address, int failure_message);
  void start_manager();
  void popup(int button, int menu);
  void paint_page();
  void paint_message(QWidget* w);
  void redraw(int id);
  void host(int action);

  QPointer<QWidget> page_;
  PanelSetup setup_;
  std::atomic<uint32_t>& interval_ms_;
  CNdpsPrinter reader_;
  DeviceRecord record_{};
  PictureTables tables_;
  QImage state_picture_, model_picture_;
  int shown_number_ = -1;
  std::string message_;
  std::string description_;
  std::string manager_path_;
  std::string manager_dir_;
  bool manager_found_ = false;
  bool extra_actions_ = false;
  bool paused_ = false;
  bool spooling_off_ = false;
  int last_state_code_ = 0;
  int picture_loads_ = 0;
  int redraws_ = 0;
};

// State pictures chosen since the snap-in was loaded (process-wide).
int state_picture_updates();

// The address a page opens for the maker's firmware updates (a setting).
std::string firmware_update_address();

}  // namespace tobrin
