// The device registry: device objects by device name.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "device.h"

namespace kestrad {

class CDMDeviceRegistry {
 public:
  // Files the object under its name (the registry owns it).
  int add(std::unique_ptr<CDMBrelloc> device);
  // The object for a name (case-sensitive); with identify, an object whose
  // model is not known yet is identified and replaced by its exact class,
  // and a device that cannot be identified is not found.
  CDMBrelloc* find(const char* name, bool identify);
  size_t count() const { return names_.size(); }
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

  std::unordered_map<std::string, std::unique_ptr<CDMBrelloc>> names_;
  // Objects replaced by their exact class or renamed; every key is also in names_.
  std::unordered_map<std::string, CDMBrelloc*> aliases_;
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
