// What the four NetWare sheets share: the opening checks, the port list,
// the password and interval fields of the print server pages, and the one
// write after OK followed by the reset.
#pragma once

#include <functional>
#include <string>

#include "nw_dialogs.h"
#include "shared.h"

namespace palvor {

// Shown in place of a password the print server holds (it is never read
// back); the password is written only when the administrator changes it.
inline constexpr const char kNwPasswordPlaceholder[] = "XXXXXXXX";
// The print server password the library accepts.
inline constexpr int kNwPasswordMax = 20;
inline constexpr size_t kNwMaxQueues = 32;
inline constexpr uint32_t kNwKindUser = 256;
inline constexpr uint32_t kNwKindGroup = 512;

// A configuration read the sheets go on with: found, not configured yet, or
// read while a file server could not be reached.
bool nw_read_usable(int rc);

// The queues over all ports of a sheet: 1 to kNwMaxQueues, else false
// (reported); more than the record holds would be dropped without a word.
bool nw_queue_total_acceptable(size_t total);

// The selected entry of a drop-down list; empty without a selection.
std::string combo_choice(QWidget* combo);
void clear_combo(QWidget* combo);

class NetWareSheet : public ui::PropertySheet {
 public:
  NetWareSheet(int caption, DeviceRef* device) : ui::PropertySheet(resources(), caption), device_(device) {}

 protected:
  struct Refusal {
    int (*mode_query)(const char*, uint32_t*);
    uint32_t refused_mode;
    int refusal_string;
    bool needs_directory;   // the user must be logged into a tree
    NwNameList* supervisor;  // filled; an empty list refuses (bindery sheets)
  };
  // The NetWare client, the login, the mode and the supervisor list; false
  // (reported, the wait cursor gone) when the sheet cannot open.
  bool Checks(const Refusal& r);
  bool LoadPorts();
  // Runs a call to the device under the wait cursor; its result code.
  static int CallUnderWait(const std::function<int()>& call);
  // Writes the record with write under the wait cursor, then resets the
  // print server; a failed write is reported and nothing is reset.
  void WriteAndReset(const std::function<int()>& write);

  DeviceRef* device_;
  DMPortList ports_{};
};

// The password and queue scan interval of a print server page.
class PasswordAndInterval {
 public:
  // Fills the edits (placeholder when a password is set) and the arrows.
  void Init(ui::DialogBase& page, bool password_set, uint32_t& interval);
  // Reads them back after OK.
  void Read(ui::DialogBase& page, uint32_t& interval);
  bool changed() const { return changed_; }
  const std::string& password() const { return password_; }
  // Puts the password into a record: a new one (or none, when the edit was
  // emptied), or nothing when unchanged, so that the stored one is kept.
  template <size_t N>
  void Store(char (&field)[N], uint32_t& password_set) const {
    std::memset(field, 0, N);
    if (!changed_) return;
    set_field(field, password_);
    password_set = 0;
  }

 private:
  EditWatch watch_;
  bool changed_ = false;
  std::string password_;
};

}  // namespace palvor
