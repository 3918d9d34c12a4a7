#include "registry.h"

#include <cstring>

#include "platform/text.h"
#include "transport.h"

namespace kestrad {

CDMManager& manager() {
  static CDMManager instance;
  return instance;
}

size_t CDMDeviceRegistry::position(std::string_view name) const {
  return names_.find(name, name_at());
}

void CDMDeviceRegistry::reserve(size_t count) {
  devices_.reserve(count);
  names_.reserve(count);
}

void CDMDeviceRegistry::add_discovered(const std::vector<DiscoveredDevice>& list) {
  reserve(devices_.size() + list.size());
  // The names are hashed kAhead devices early and their slots prefetched:
  // in a registry of many devices each look-up meets a slot that is not in
  // the cache, and this way the misses overlap.
  constexpr size_t kAhead = 8;
  uint32_t hashes[kAhead] = {};
  auto hash_ahead = [&](size_t i) {
    if (i >= list.size()) return;
    hashes[i % kAhead] = Index::hash_of(list[i].name);
    names_.prefetch(hashes[i % kAhead]);
  };
  for (size_t i = 0; i < kAhead; ++i) hash_ahead(i);
  for (size_t i = 0; i < list.size(); ++i) {
    const DiscoveredDevice& d = list[i];
    const uint32_t h = hashes[i % kAhead];
    hash_ahead(i + kAhead);
    // The list names each device as the transport lists it, so the look-up
    // of a longer name by its listed one, which find() adds, cannot find
    // another device here.
    if (d.name.empty() || names_.find_hashed(h, d.name, name_at()) != Index::npos) continue;
    if (auto device = create_for_discovered_type(d.type, d.name, d.address)) {
      names_.insert_hashed(h, devices_.size());
      devices_.push_back(std::move(device));
    }
  }
}

int CDMDeviceRegistry::add(std::unique_ptr<CDMBrelloc> device) {
  if (const size_t at = position(device->name()); at != Index::npos) {
    devices_[at] = std::move(device);  // a device of the same name is replaced
    return 0;
  }
  names_.insert(device->name(), devices_.size());
  devices_.push_back(std::move(device));
  return 0;
}

CDMBrelloc* CDMDeviceRegistry::find(const char* name, bool identify) {
  if (!name) return nullptr;
  const std::string_view key(name);
  size_t at = position(key);
  // A device whose name is longer than the discovery list's field is filed
  // under the shortened name the list gave; its full name finds it too.
  if (at == Index::npos) {
    const std::string listed = transport().listed_name(name);
    if (!listed.empty() && listed != key) at = position(listed);
  }
  if (at == Index::npos) return nullptr;
  CDMBrelloc* device = devices_[at].get();
  if (!identify || device->model_bit() != 0) return device;
  uint32_t bit = device->identify();
  if (bit == 0) return nullptr;  // stays registered; the next call tries again
  return switch_to_exact_type(device, bit);
}

CDMBrelloc* CDMDeviceRegistry::switch_to_exact_type(CDMBrelloc* device, uint32_t bit) {
  auto exact = create_for_model(bit, device->name(), device->alias());
  if (!exact) return nullptr;
  exact->adopt_status(*device);
  CDMBrelloc* raw = exact.get();
  devices_[position(device->name())] = std::move(exact);  // deletes the old object
  return raw;
}

size_t CDMDeviceRegistry::count(uint32_t mask) const {
  size_t n = 0;
  for (const auto& device : devices_)
    if (device->family_mask() & mask) ++n;
  return n;
}

namespace {
void fill_entry(DMBrellocListEntry& entry, const CDMBrelloc& device) {
  platform::text::copy_field(entry.szName, device.name());
  platform::text::copy_field(entry.szAlias, device.alias());
  entry.familyMask = device.family_mask();
}
}  // namespace

size_t CDMDeviceRegistry::fill(DMBrellocListEntry* buffer, size_t count) const {
  size_t n = 0;
  for (const auto& device : devices_) {
    if (n == count) break;
    fill_entry(buffer[n++], *device);
  }
  return n;
}

size_t CDMDeviceRegistry::fill(uint32_t mask, DMBrellocListEntry* buffer, size_t count) const {
  size_t n = 0;
  for (const auto& device : devices_) {
    if (n == count) break;
    if (device->family_mask() & mask) fill_entry(buffer[n++], *device);
  }
  return n;
}

int CDMDeviceRegistry::rename(const std::string& old_name, const std::string& new_name) {
  if (new_name.empty()) return 2;
  const size_t at = position(old_name);
  if (at == Index::npos) return 2;
  if (new_name == old_name) return 0;
  // Another device's name: filing this object there would destroy that one.
  if (position(new_name) != Index::npos) return 2;
  names_.erase(old_name, name_at());
  devices_[at]->set_name(new_name);
  names_.insert(new_name, at);
  return 0;
}

void CDMDeviceRegistry::clear() {
  names_.clear();
  devices_.clear();
}

}  // namespace kestrad
