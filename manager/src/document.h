// The manager's document: everything it knows about the print servers (one
// record per device ID), the groups, the current group and print server, the
// background refresh queue, and the two files it keeps between runs (the
// groups file and the device cache).
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrad.h"
#include "platform/ui_frame.h"

namespace dravik32 {

class CDeviceRecord {
 public:
  CDeviceRecord() = default;
  CDeviceRecord(const DMBrellocListEntry& entry, const DMBrellocStatus& status,
                const std::string& location, uint32_t time);

  std::string id() const;
  std::string alias() const;
  std::string location_text() const;
  std::string version() const;
  // The alias, or the device ID when the alias is empty.
  std::string display_name() const;
  int type_code() const { return static_cast<int>(status.modelType); }

  DMBrellocListEntry entry{};
  DMBrellocStatus status{};
  char location[258]{};
  uint32_t lastRefresh = 0;
  int32_t accessGranted = 0;
  int32_t reachable = 0;
};

// A group of print servers; groups do not own their members.
struct CDomain {
  std::string name;
  int icon = 0;
  bool builtIn = false;
  std::vector<CDeviceRecord*> members;

  bool has(const CDeviceRecord* r) const;
  bool has_id(const std::string& id) const;
  void remove(const CDeviceRecord* r);
};

struct RefreshRequest {
  enum Kind { Forced = 1, Normal = 2 };
  int kind = Normal;
  CDeviceRecord* record = nullptr;
};

// Icon indexes of the device and group image lists.
enum DeviceIcon {
  kIconMiravo = 0,
  kIconMiravoDown = 1,
  kIconInternal = 2,
  kIconInternalDown = 3,
  kIconFirstGen = 4,
  kIconFirstGenDown = 5,
  kIconUnknown = 6,
  kIconDunmar = 7,
  kIconDunmarDown = 8,
};
enum GroupIcon { kGroupAll = 0, kGroupDunmar, kGroupMiravo100, kGroupMiravo, kGroupInternal,
                 kGroupSendra, kGroupColvy, kGroupUser };

// What a load found wrong in a file: records or lines left out.
struct LoadReport {
  bool opened = false;
  int loaded = 0;    // records or lines taken
  int skipped = 0;   // refused as damaged
  int repaired = 0;  // taken after a repair (a group name cut to its length)
  // Why a file that is there could not be read; empty when it was read or
  // is not there at all. Such a file is not written over in this run.
  std::string error;
};

inline constexpr size_t kCacheRecordSize = 548;
inline constexpr size_t kMaxGroupName = 48;

class CUiDoc : public platform::ui::Document {
 public:
  // data_dir: the per-user folder of the groups file and the device cache.
  explicit CUiDoc(std::filesystem::path data_dir);
  ~CUiDoc() override;

  // Builds the eight model groups and makes All current.
  void OnNewDocument();

  // The per-user data folder under the system root.
  static std::filesystem::path default_data_dir();
  std::filesystem::path group_file_path() const { return data_dir_ / "Dravik32.DMN"; }
  std::filesystem::path cache_file_path() const { return data_dir_ / "Dravik32.QBT"; }

  // Records.
  CDeviceRecord* find(const std::string& id) const;
  CDeviceRecord* add_record(std::unique_ptr<CDeviceRecord> r);  // replaces one of the same ID
  void delete_record(const std::string& id);
  const std::map<std::string, std::unique_ptr<CDeviceRecord>>& records() const { return map_; }

  // Groups.
  const std::vector<std::unique_ptr<CDomain>>& groups() const { return groups_; }
  CDomain* all_group() const { return builtin_.empty() ? nullptr : builtin_[0]; }
  CDomain* find_group(const std::string& name) const;  // without case
  CDomain* add_user_group(const std::string& name);
  void delete_group(CDomain* g);
  bool has_group(const CDomain* g) const;
  CDomain* current_group() const { return current_group_; }
  void set_current_group(CDomain* g) { current_group_ = g; }
  CDeviceRecord* current_device() const { return current_device_; }
  void set_current_device(CDeviceRecord* r) { current_device_ = r; }

  void AddToModelGroups(CDeviceRecord* r);
  void RemoveFromModelGroups(CDeviceRecord* r);
  void DetachFromGroups(CDeviceRecord* r, std::vector<CDomain*>& out);
  void ReattachToGroups(CDeviceRecord* r, const std::vector<CDomain*>& groups);
  static int GetDeviceIcon(const CDeviceRecord& r);

  // Files.
  LoadReport LoadDeviceCache();
  bool SaveDeviceCache();
  LoadReport LoadGroupFile();
  bool SaveGroupFile();
  // Writes both files (once); the destructor calls it when nobody did. A
  // file that could not be read at load is left as it is.
  void SaveAll();
  // Where the user is told of a file that could not be read or written
  // (the text names the file and the reason); the text also goes to
  // standard error.
  void set_notifier(std::function<void(const std::string&)> notify) { notify_ = std::move(notify); }
  bool cache_dirty() const { return cache_dirty_; }
  void set_cache_dirty() { cache_dirty_ = true; }
  void set_last_discovery_cancelled(bool c) { last_discovery_cancelled_ = c; }
  bool last_discovery_cancelled() const { return last_discovery_cancelled_; }

  // The refresh queue.
  void QueueRefresh(CDeviceRecord* r, bool forced, bool at_head);
  void RemoveFromRefreshQueue(const CDeviceRecord* r);
  void QueueAllDevices();
  void ProcessRefreshQueue();
  int RefreshDevice(CDeviceRecord* r);
  // Refreshes now; the count of print servers that answered.
  int RefreshNow(const std::vector<CDeviceRecord*>& set, platform::ui::View* sender = nullptr);
  const std::deque<RefreshRequest>& refresh_queue() const { return queue_; }
  bool forced_refresh() const { return forced_; }
  void clear_forced_refresh() { forced_ = false; }

 private:
  // A member the groups file names that this run has not met yet: kept so
  // that a later discovery can still place it, and so that an interrupted
  // discovery does not lose it at the next save.
  struct PendingMember {
    CDomain* group;
    std::string id;
  };
  void place_pending();
  void tell(const std::string& text) const;

  std::filesystem::path data_dir_;
  std::map<std::string, std::unique_ptr<CDeviceRecord>> map_;
  std::vector<std::unique_ptr<CDomain>> groups_;
  std::vector<CDomain*> builtin_;
  CDomain* current_group_ = nullptr;
  CDeviceRecord* current_device_ = nullptr;
  std::deque<RefreshRequest> queue_;
  std::vector<PendingMember> pending_;
  bool cache_dirty_ = false;
  bool forced_ = false;
  bool last_discovery_cancelled_ = false;
  bool groups_loaded_ = false;
  bool saved_ = false;
  // Files found but not readable at load: never written over in this run.
  bool cache_unreadable_ = false;
  bool groups_unreadable_ = false;
  std::function<void(const std::string&)> notify_;
};

}  // namespace dravik32
