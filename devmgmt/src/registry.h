// The device registry: device objects by device name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "platform/flat_index.h"
#include "transport.h"

namespace kestrad {

class CDMDeviceRegistry {
 public:
  // Files the object under its name (the registry owns it).
  int add(std::unique_ptr<CDMBrelloc> device);
  // Files an object of its type for each listed device not filed yet.
  void add_discovered(const std::vector<DiscoveredDevice>& list);
  // Room for count devices in all, so that filing them grows nothing.
  void reserve(size_t count);
  // The object for a name (case-sensitive); with identify, an object whose
  // model is not known yet is identified and replaced by its exact class,
  // and a device that cannot be identified is not found.
  CDMBrelloc* find(const char* name, bool identify);
  size_t count() const { return devices_.size(); }
  size_t count(uint32_t family_mask) const;
  // Fills up to count entries; the number written.
  size_t fill(DMBrellocListEntry* buffer, size_t count) const;
  // Fills up to count entries of the devices of the mask; the number written.
  size_t fill(uint32_t family_mask, DMBrellocListEntry* buffer, size_t count) const;
  // Files the object of old_name under new_name; 2 when either is missing or
  // new_name belongs to another object.
  int rename(const std::string& old_name, const std::string& new_name);
  void clear();

 private:
  CDMBrelloc* switch_to_exact_type(CDMBrelloc* device, uint32_t model_bit);
  // The position of a name in devices_, or Index::npos.
  size_t position(std::string_view name) const;
  // The name of the device at a position, as the index asks for it.
  auto name_at() const {
    return [this](size_t i) { return std::string_view(devices_[i]->name()); };
  }

  using Index = platform::FlatIndex<platform::ExactHash, platform::ExactEqual>;
  // The objects in the order they were filed, each found by its name
  // (which the object holds) through a flat index of positions.
  std::vector<std::unique_ptr<CDMBrelloc>> devices_;
  Index names_;
};

// The library's single manager: its settings and its device registry.
class CDMManager {
 public:
  CDMDeviceRegistry& registry() { return registry_; }

 private:
  CDMDeviceRegistry registry_;
};

CDMManager& manager();

}  // namespace kestrad
