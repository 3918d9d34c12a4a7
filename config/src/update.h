// The dialogs that act on the print server itself: a new network address
// for a print server that reports an invalid one, and the firmware update of
// a queue of print servers on a worker thread.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shared.h"

namespace palvor {

class CUiInvalidAddrDlg : public ui::Dialog {
 public:
  explicit CUiInvalidAddrDlg(std::string device_id);
  bool OnInitDialog() override;
  void OnOK() override;
  // The address the print server accepted (after OK).
  const std::string& new_address() const { return address_; }
  // The print server's name after the address change.
  std::string device_name() const { return name_; }

 private:
  char name_[20] = {};
  std::string address_;
};

// Whether text is a locally administered hardware address the dialog can
// send: exactly 12 hexadecimal digits.
bool valid_network_address(const std::string& text);

class CUiNetUpdateDlg : public ui::Dialog {
 public:
  static constexpr uint32_t kProgressMessage = 1050;
  // queue: the print servers to update (copied; the records stay the
  // caller's). per_device_file: each print server's own file instead of
  // path: the one set by SetDeviceFiles, else its default file in the update
  // folder.
  CUiNetUpdateDlg(const std::vector<DeviceRef*>& queue, std::string path, bool per_device_file);
  ~CUiNetUpdateDlg() override;
  void SetDeviceFiles(std::map<const DeviceRef*, std::string> files) { files_ = std::move(files); }

  bool OnInitDialog() override;
  void OnCancel() override;
  bool updating() const { return worker_.joinable(); }
  bool finished() const { return finished_; }
  // The result lines, top first.
  std::vector<std::string> lines() const;

  // The progress report of the library, on the user-interface thread:
  // 1 asks to cancel.
  uint32_t OnProgress(const DMUpdateProgress& progress);
  QWidget* report_window() const { return window_; }

 private:
  void UpdateNext();
  void StartUpdate(DeviceRef* device);
  void Finish(DeviceRef* device, int rc, const DMUpdateProgress& progress);
  void OnCancelButton();
  void AddLine(const std::string& line);
  std::string PathFor(const DeviceRef* device) const;
  void ShowFileVersion(const std::string& path);

  std::deque<DeviceRef*> queue_;
  std::string path_;
  bool per_device_file_;
  bool use_worker_ = true;
  std::atomic<bool> cancel_{false};
  // Set while a worker runs DMUpdateBrelloc; the worker's calls onto the
  // user-interface thread go to window_, taken before the worker starts.
  std::atomic<bool> worker_busy_{false};
  QWidget* window_ = nullptr;
  bool finished_ = false;
  std::string current_path_;
  std::map<const DeviceRef*, std::string> files_;
  std::thread worker_;
};

// The path of a print server's own default update file in dir; rc receives
// the library's result.
std::string default_update_path(const DeviceRef* device, const std::string& dir, int* rc);
// The folder of the per-device update files: the manager's "UpdateFolder"
// setting, else "updates" under the system root.
std::string update_directory();

}  // namespace palvor
