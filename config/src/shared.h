// What every sheet and dialog of the library shares: the result-message
// tables and their routines, the Resetting and Operation results dialogs, the
// edit that refuses listed characters, port helpers, and the small record
// and text helpers of the pages.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrad.h"
#include "kestrad_records.h"
#include "palvor.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "record_fields.h"
#include "resources.h"
#include "sibrel.h"

namespace palvor {

namespace ui = platform::ui;

// --- result messages -----------------------------------------------------------

// The string of a DM result in the general result table (61556 when the code
// has no message of its own).
int general_result_string(int code);
int requester_string(int code);
int directory_string(int code);
// The string of a firmware update result (61532 when the result has none).
int update_result_string(uint32_t result);

// Shows the message of code in a message box with flags: by its string when
// the table has one, else the table's default formatted with the code.
int show_general_result(int code, unsigned flags = ui::MB_ICONHAND, uint32_t help = 0);
int show_requester_result(int code, unsigned flags = ui::MB_ICONHAND, uint32_t help = 0);
int show_directory_result(int code, unsigned flags = ui::MB_ICONHAND, uint32_t help = 0);

// A string of this library in a message box.
int show_string(int id, unsigned flags);
// A text made here (formatted) in a message box.
int show_text(const std::string& text, unsigned flags);

// --- ports -------------------------------------------------------------------------

// The string of a port's name: 1 serial, 2 parallel 1, 3 parallel 2, 4 card; else 0.
int port_label_string(uint32_t port_type);
// The device name (or ID) followed by the port's suffix ("-LPT1", remote "-RLPT1" ...).
std::string port_object_name(const DeviceRef* device, uint32_t port_type, bool remote);
// Appends every pointer of source to target, in order.
template <class T>
void list_append(std::vector<T*>& target, const std::vector<T*>& source) {
  target.insert(target.end(), source.begin(), source.end());
}

// --- records and texts ----------------------------------------------------------

using record_fields::field_text;
using record_fields::init_record;
using record_fields::set_field;

// The device ID and the name that the pages show (the name, or the ID when
// the name is empty).
std::string device_id(const DeviceRef* device);
std::string display_name(const DeviceRef* device);

// The page's IP address control with the given id (null when it is missing).
CUiComCtrlWndIpAddress* ip_control(const ui::DialogBase& page, int id);
void set_ip(const ui::DialogBase& page, int id, const uint8_t (&octets)[4]);
// Empty fields give 0.
void get_ip(const ui::DialogBase& page, int id, uint8_t (&octets)[4]);

// The device ID the pages and the DM calls use, from a DeviceRef.
inline const char* dm_name(const DeviceRef* device) { return device->deviceId; }

// Whether the user changed an edit's text since the page set it: typing and
// pasting count, texts the program sets do not. The validating edits put
// their cleaned text back themselves, which clears the edit's own modified
// flag, so the pages ask this instead.
class EditWatch {
 public:
  void watch(const ui::DialogBase& page, int id);
  bool edited(const ui::DialogBase& page, int id) const;
  void forget(int id) { edited_.erase(id); }

 private:
  std::set<int> edited_;
};

// --- shared dialogs -------------------------------------------------------------------

// "Resetting Tarlinq print server": 45 steps of one second on the platform
// clock after a saved change; ends with OK at the end, Cancel on Close. The
// text says that the changes were saved, or, after a write that failed,
// only that the print server is being reset.
class CUiResetDlg : public ui::Dialog {
 public:
  static constexpr int kSteps = 45;
  explicit CUiResetDlg(bool saved = true);
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  int steps() const { return steps_; }

 private:
  void OnClose();
  bool saved_;
  int steps_ = 0;
};

// Resets the print server after a saved change and runs the Resetting dialog;
// a failed reset shows its result instead.
void reset_after_save(const DeviceRef* device, bool all_saved);

// "Operation results": one line per print server, the last one first.
class CUiOpResultsDlg : public ui::Dialog {
 public:
  CUiOpResultsDlg();
  void AddResult(const DeviceRef* device, int result);
  bool OnInitDialog() override;

 private:
  struct Pair {
    const DeviceRef* device;
    int result;
  };
  std::vector<Pair> pairs_;
};

// An edit that drops the characters of its refused list as they are typed;
// text that arrives otherwise (pasted) is checked whole when the page reads
// it (IsTextValid / ValidText), so a pasted refused character never reaches
// the print server.
class CEditWithValidate : public CUiComCtrlEditValidate {
 public:
  void SetRefused(const std::string& chars) { SetIllegalChars(chars); }
};

}  // namespace palvor
