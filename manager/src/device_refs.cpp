/*
 * Turns device records into the plain structures the configuration entries take, and screens a
 * selection for access on the way. Each list object pairs a vector of owners with a list of raw
 * pointers to what they own, so both must change together and the pointers last no longer than the
 * object.
 */
#include "device_refs.h"

#include "platform/text.h"
#include "platform/ui.h"

namespace dravik32 {

void FillDeviceRef(DeviceRef& ref, const CDeviceRecord& r) {
  ref = DeviceRef{};
  platform::text::copy_field(ref.deviceId, r.id());
  platform::text::copy_field(ref.name, r.alias());
  ref.typeCode = static_cast<int32_t>(r.status.modelType);
  ref.networkType = static_cast<int32_t>(r.status.networkType);
}

void OwnedRefList::add(const CDeviceRecord& r) {
  auto ref = std::make_unique<DeviceRef>();
  FillDeviceRef(*ref, r);
  list_.items.push_back(ref.get());
  refs_.push_back(std::move(ref));
}

void OwnedRefList::clear() {
  // The raw pointers go first, so the list never points at freed references.
  list_.items.clear();
  refs_.clear();
}

void OwnedKnownList::add(const CDeviceRecord& r) {
  auto rec = std::make_unique<DeviceInfoRecord>();
  *rec = DeviceInfoRecord{};
  platform::text::copy_field(rec->deviceId, r.id());
  platform::text::copy_field(rec->name, r.alias());
  list_.items.push_back(rec.get());
  records_.push_back(std::move(rec));
}

int BuildRefList(const std::vector<CDeviceRecord*>& records, OwnedRefList& out,
                 std::vector<CDeviceRecord*>& refused) {
  platform::ui::WaitCursor wait;
  out.clear();
  refused.clear();
  for (CDeviceRecord* r : records) {
    if (!r->accessGranted) {
      const std::string id = r->id();
      // "No password" is also the library's general failure code, so it
      // grants access only from a print server that has just answered.
      if (DMIsBrellocAlive(id.c_str()) != 0) {
        r->reachable = 0;
        refused.push_back(r);
        continue;
      }
      r->reachable = 1;
      // Only the answer 2 opens the record. The grant is kept in it, so a later command skips both
      // calls.
      if (DMHasPassword(id.c_str()) != 2) {
        refused.push_back(r);
        continue;
      }
      r->accessGranted = 1;
    }
    out.add(*r);
  }
  return out.size();
}

void BuildKnownList(const CUiDoc& doc, OwnedKnownList& out) {
  // out is not cleared here: what it held before stays in front.
  if (CDomain* all = doc.all_group())
    for (const CDeviceRecord* m : all->members) out.add(*m);
}

}  // namespace dravik32
