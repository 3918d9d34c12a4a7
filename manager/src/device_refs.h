// The records through which the manager hands print servers to the
// configuration entries: a DeviceRef per print server, lists of them for the
// commands on several print servers, and the list of every known print
// server. A list owns what it holds and frees it when the command ends.
#pragma once

#include <memory>
#include <vector>

#include "document.h"
#include "palvor.h"

namespace dravik32 {

void FillDeviceRef(DeviceRef& ref, const CDeviceRecord& r);

// References built for one command; freed with the object.
class OwnedRefList {
 public:
  DeviceRefList* list() { return &list_; }
  int size() const { return static_cast<int>(refs_.size()); }
  const DeviceRef& at(int i) const { return *refs_[static_cast<size_t>(i)]; }
  void add(const CDeviceRecord& r);
  void clear();

 private:
  std::vector<std::unique_ptr<DeviceRef>> refs_;
  DeviceRefList list_;
};

class OwnedKnownList {
 public:
  KnownServerList* list() { return &list_; }
  int size() const { return static_cast<int>(records_.size()); }
  void add(const CDeviceRecord& r);

 private:
  std::vector<std::unique_ptr<DeviceInfoRecord>> records_;
  KnownServerList list_;
};

// The access screen of the commands on several print servers: a record is
// taken when access was granted before, or when the print server answers now
// and says it has no password (which grants access); any other record goes
// to refused. Returns the count taken.
int BuildRefList(const std::vector<CDeviceRecord*>& records, OwnedRefList& out,
                 std::vector<CDeviceRecord*>& refused);
// Every member of All, device ID and name filled.
void BuildKnownList(const CUiDoc& doc, OwnedKnownList& out);

}  // namespace dravik32
