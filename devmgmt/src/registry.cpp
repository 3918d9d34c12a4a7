#include "registry.h"

#include <cstring>

#include "platform/text.h"
#include "transport.h"

namespace kestrad {

CDMManager& manager() {
  static CDMManager instance;
  return instance;
}

int CDMDeviceRegistry::add(std::unique_ptr<CDMBrelloc> device) {
  std::string key = device->name();
  names_[key] = std::move(device);
  return 0;
}

CDMBrelloc* CDMDeviceRegistry::find(const char* name, bool identify) {
  if (!name) return nullptr;
  std::string key(name);
  CDMBrelloc* device = nullptr;
  auto registered = [&](const std::string& k) -> CDMBrelloc* {
    if (auto it = names_.find(k); it != names_.end()) return it->second.get();
    if (auto a = aliases_.find(k); a != aliases_.end()) return a->second;
    return nullptr;
  };
  device = registered(key);
  // A device whose name is longer than the discovery list's field is filed
  // under the shortened name the list gave; its full name finds it too.
  if (!device) {
    const std::string listed = transport().listed_name(name);
    if (!listed.empty() && listed != key) device = registered(listed);
  }
  if (!device) return nullptr;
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
  std::string key = device->name();
  names_[key] = std::move(exact);  // deletes the old object
  aliases_[key] = raw;
  return raw;
}

size_t CDMDeviceRegistry::count(uint32_t mask) const {
  size_t n = 0;
  for (const auto& [key, device] : names_)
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
  for (const auto& [key, device] : names_) {
    if (n == count) break;
    fill_entry(buffer[n++], *device);
  }
  return n;
}

size_t CDMDeviceRegistry::fill(uint32_t mask, DMBrellocListEntry* buffer, size_t count) const {
  size_t n = 0;
  for (const auto& [key, device] : names_) {
    if (n == count) break;
    if (device->family_mask() & mask) fill_entry(buffer[n++], *device);
  }
  return n;
}

int CDMDeviceRegistry::rename(const std::string& old_name, const std::string& new_name) {
  if (new_name.empty()) return 2;
  auto it = names_.find(old_name);
  if (it == names_.end()) return 2;
  // Another device's name: filing this object there would destroy that one.
  if (new_name != old_name && names_.count(new_name)) return 2;
  std::unique_ptr<CDMBrelloc> device = std::move(it->second);
  names_.erase(it);
  aliases_.erase(old_name);
  device->set_name(new_name);
  CDMBrelloc* raw = device.get();
  names_[new_name] = std::move(device);
  aliases_[new_name] = raw;
  return 0;
}

void CDMDeviceRegistry::clear() {
  aliases_.clear();
  names_.clear();
}

}  // namespace kestrad
