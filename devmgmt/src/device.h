// The device objects: one class per model family and model, each answering
// the DM operations for its print servers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "family.h"
#include "kestrad.h"
#include "tables.h"

namespace kestrad {

// Per-model facts.
struct ModelInfo {
  uint32_t model_bit;
  uint32_t port_count;
  uint32_t ports[3];
  // The internal card's records name it where other models name parallel
  // port 1.
  bool records_name_card = false;
};

inline constexpr ModelInfo kColvyModel{DM_MODEL_COLVY, 2, {2, 3, 0}};
inline constexpr ModelInfo kSendraModel{DM_MODEL_SENDRA, 3, {2, 3, 1}};
inline constexpr ModelInfo kMiravo3Model{DM_MODEL_MIRAVO_3PORT, 3, {2, 3, 1}};
inline constexpr ModelInfo kMiravoInternalModel{DM_MODEL_MIRAVO_INTERNAL, 1, {4, 0, 0}, true};
inline constexpr ModelInfo kMiravo100_3Model{DM_MODEL_MIRAVO100_3PORT, 3, {2, 3, 1}};
inline constexpr ModelInfo kMiravo100_1Model{DM_MODEL_MIRAVO100_1PORT, 1, {2, 0, 0}};
inline constexpr ModelInfo kDunmar1Model{DM_MODEL_DUNMAR_1PORT, 1, {2, 0, 0}};
inline constexpr ModelInfo kDunmar3Model{DM_MODEL_DUNMAR_3PORT, 3, {2, 3, 1}};
inline constexpr ModelInfo kOstranaModel{DM_MODEL_OSTRANA, 2, {2, 3, 0}};
inline constexpr ModelInfo kPeskel1Model{DM_MODEL_PESKEL_1PORT, 1, {2, 0, 0}};
inline constexpr ModelInfo kPeskel3Model{DM_MODEL_PESKEL_3PORT, 3, {2, 3, 1}};

// Full status record (status group 25 item 1) offsets.
namespace fullstatus {
constexpr size_t kLength = 251;
constexpr size_t kManufacturing = 18;
constexpr size_t kModelCode = 22;
constexpr size_t kAppVersion = 23;
constexpr size_t kSerial = 39;
constexpr size_t kAlias = 55;
constexpr size_t kInterface = 103;
constexpr size_t kUptime = 105;
constexpr size_t kBootVersion = 241;
constexpr size_t kDeviceState = 249;
}  // namespace fullstatus

// A parsed version text ("V05.50b").
struct Version {
  uint32_t major = 0, minor = 0, letter = 0;
};
Version parse_version(std::string_view text);

// How far a newly computed boot time may lie after the remembered one
// before it is taken as a restart: the uptime and our clock tick apart.
constexpr int64_t kBootTimeToleranceS = 5;

class CDMBrelloc {
 public:
  CDMBrelloc(std::string name, std::string alias);
  virtual ~CDMBrelloc();
  CDMBrelloc(const CDMBrelloc&) = delete;
  CDMBrelloc& operator=(const CDMBrelloc&) = delete;

  const std::string& name() const { return name_; }
  const std::string& alias() const { return alias_; }
  void set_name(std::string n) { name_ = std::move(n); }
  void set_alias(std::string a) { alias_ = std::move(a); }

  // Family facts: the family's row of the traits table, and the model's.
  virtual const FamilyTraits& traits() const { return family_traits(0); }
  uint32_t family_mask() const { return traits().mask; }
  virtual const ModelInfo* model() const { return nullptr; }
  uint32_t model_bit() const { return model() ? model()->model_bit : 0; }
  uint32_t port_count() const { return model() ? model()->port_count : 0; }
  bool port_type_valid(uint32_t type) const;
  uint32_t record_port_type(uint32_t type) const;
  // The network type, 0 when it is not known.
  uint32_t network_type();
  // The network type with the result of the status read it needs: a print
  // server that does not answer is not one on an unknown network.
  int read_network_type(uint32_t& type);
  int capability(uint32_t id);
  int capability8() const { return traits().no_ecp ? 1 : 0; }
  int capability9() const { return traits().no_ecp ? 1 : 0; }
  void flush_record_cache();
  // After a committed firmware update nothing read before it holds.
  void flush_after_update() {
    flush_record_cache();
    drop_status_readers();
  }
  int default_update_file(char* base, char* extension);
  // The exact model's bit from the full status record, or 0.
  uint32_t identify();

  // Status and identity.
  int read_full_status();
  virtual int get_status(DMBrellocStatus* status);
  virtual int reset(int mode);
  virtual int factory_defaults();
  virtual int is_alive();
  virtual int get_alias(char* buffer, uint32_t size);
  virtual int write_alias(const char* text);
  virtual int get_location(char* buffer, uint32_t size);
  virtual int write_location(const char* text);
  virtual int get_contact(char* buffer, uint32_t size);
  virtual int set_contact(const char* text);
  virtual int has_password();
  virtual int validate_password(const char* password);
  virtual int set_password(const char* password);
  virtual int get_mac(char* out);
  virtual int write_mac(const uint8_t address[6]);
  virtual int get_auto_recovery(uint32_t* value);
  virtual int set_auto_recovery(uint32_t value);
  virtual int get_print_servers(DMPrintServices* services);
  virtual int get_configured_print_servers(DMPrintServices* services);
  virtual int read_device_value(uint8_t out[3]);

  // Record accessors by table index: -1 for an index beyond the table.
  int record_read(unsigned index, void* buffer, size_t length, size_t* data_length = nullptr);
  int record_write(unsigned index, const void* data, size_t length);
  int record_write_text(unsigned index, const char* text, size_t length);
  int record_delete(unsigned index);
  // Wipes and forgets the cached copy of a record that holds secrets.
  void forget_record(unsigned index);
  // Status by table row (with an instance), into buffer.
  int status_read(unsigned row, uint16_t instance, void* buffer, size_t length);

  // The cached full status (for the exact-type switch and tests).
  StatusReader* full_status_reader() { return full_status_.get(); }
  void adopt_status(const CDMBrelloc& other);
  const Version& app_version() const { return app_version_; }
  int64_t boot_time() const { return boot_time_; }
  size_t cached_records() const;

 protected:
  // The family's tables; none on the base class, which has no operations.
  std::span<const RecordRow> records() const { return record_table(traits().layout); }
  std::span<const StatusRow> statuses() const { return status_table(traits().layout); }
  bool has_tables() const { return !records().empty(); }
  bool has(OpGroup g) const { return traits().has(g); }
  int read_password(unsigned index, std::span<uint8_t> out);
  int write_password(unsigned index, const char* text);
  // Parses the last full status record into the version, alias and boot time.
  void take_full_status();
  const uint8_t* full_status_data() const;
  StatusReader* short_status();
  void drop_status_readers();

 private:
  Permrec* slot(unsigned index);
  // The remote boot load modes the firmware offers (capability 5).
  int rbl_modes();

  std::string name_;
  std::string alias_;
  std::unique_ptr<StatusReader> full_status_;
  std::unique_ptr<StatusReader> short_status_;
  Version app_version_;
  int64_t boot_time_ = 0;
  std::vector<std::unique_ptr<Permrec>> slots_;
};

// Family roots and models. What differs between the families is their row
// of the traits table; only the first generation's print services are read
// by code of their own.
class CDMFirstGenBrelloc : public CDMBrelloc {
 public:
  using CDMBrelloc::CDMBrelloc;
  const FamilyTraits& traits() const override { return family_traits(DM_FAMILY_FIRST_GEN); }
  int get_print_servers(DMPrintServices* services) override;
};

class CDMMiravoBrelloc : public CDMBrelloc {
 public:
  using CDMBrelloc::CDMBrelloc;
  const FamilyTraits& traits() const override { return family_traits(DM_FAMILY_MIRAVO); }
};

class CDMDunmarBrelloc : public CDMMiravoBrelloc {
 public:
  using CDMMiravoBrelloc::CDMMiravoBrelloc;
  const FamilyTraits& traits() const override { return family_traits(DM_FAMILY_DUNMAR); }
  // The family root stands for its one-port model.
  const ModelInfo* model() const override { return &kDunmar1Model; }
};

class CDMOstrana final : public CDMDunmarBrelloc {
 public:
  using CDMDunmarBrelloc::CDMDunmarBrelloc;
  const FamilyTraits& traits() const override { return family_traits(DM_FAMILY_OSTRANA); }
  const ModelInfo* model() const override { return &kOstranaModel; }
};

// Abstract: only its two models are ever created.
class CDMPeskelBrelloc : public CDMDunmarBrelloc {
 public:
  const FamilyTraits& traits() const override { return family_traits(DM_FAMILY_PESKEL); }
  const ModelInfo* model() const override = 0;

 protected:
  using CDMDunmarBrelloc::CDMDunmarBrelloc;
};

// A model of a family: what differs is its model bit and its ports.
template <class FamilyClass, const ModelInfo* Info>
class CDMModel final : public FamilyClass {
 public:
  CDMModel(std::string name, std::string alias)
      : FamilyClass(std::move(name), std::move(alias)) {}
  const ModelInfo* model() const override { return Info; }
};

using CDMColvyBrelloc = CDMModel<CDMFirstGenBrelloc, &kColvyModel>;
using CDMSendraBrelloc = CDMModel<CDMFirstGenBrelloc, &kSendraModel>;
using CDMMiravoThreePortBrelloc = CDMModel<CDMMiravoBrelloc, &kMiravo3Model>;
using CDMMiravoInternalBrelloc = CDMModel<CDMMiravoBrelloc, &kMiravoInternalModel>;
using CDMMiravo100ThreePortBrelloc = CDMModel<CDMMiravoBrelloc, &kMiravo100_3Model>;
using CDMMiravo100OnePortBrelloc = CDMModel<CDMMiravoBrelloc, &kMiravo100_1Model>;
using CDMDunmarOnePortBrelloc = CDMModel<CDMDunmarBrelloc, &kDunmar1Model>;
using CDMDunmarThreePortBrelloc = CDMModel<CDMDunmarBrelloc, &kDunmar3Model>;
using CDMPeskelOnePortBrelloc = CDMModel<CDMPeskelBrelloc, &kPeskel1Model>;
using CDMPeskelThreePortBrelloc = CDMModel<CDMPeskelBrelloc, &kPeskel3Model>;

// The object for a discovered type (BrellocType), or null for a type that
// registers nothing.
std::unique_ptr<CDMBrelloc> create_for_discovered_type(int16_t type, const std::string& name,
                                                       const std::string& address);
// The object of an exact model bit, or null.
std::unique_ptr<CDMBrelloc> create_for_model(uint32_t model_bit, const std::string& name,
                                             const std::string& alias);

}  // namespace kestrad
