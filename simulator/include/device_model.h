// The management side of one simulated print server: its record store, its
// status queries (the full status record among them), reset and factory
// defaults. It answers the request data of one command and knows nothing of
// how commands are framed or carried.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API { namespace mgmt {

class ServiceSim;  // service_sim.h

enum class SimFamily { FirstGen, Miravo, Dunmar, Ostrana, Peskel };

// Transaction statuses of the record store.
constexpr uint16_t kRecordAbsent = 0x1081;
constexpr uint16_t kRecordTypeUnknown = 0x1082;
constexpr uint16_t kRecordTooLong = 0x1083;
// Device status of a status query nobody serves.
constexpr uint16_t kStatusNotServed = 0x1501;

struct SeedRecord {
  uint8_t cls = 0x50;
  uint16_t type = 0;
  std::vector<uint8_t> data;
};

struct SeedStatus {
  uint16_t group = 0, item = 0;
  std::vector<uint8_t> data;
};

// One print server as its config file describes it.
struct DeviceConfig {
  std::string name;
  SimFamily family = SimFamily::Dunmar;
  uint8_t model_code = 6;
  uint16_t interface_code = 2;       // 2 Ethernet, 4 token ring, 16 Fast Ethernet
  std::string firmware = "V05.30a";  // application code
  std::string boot_version = "V01.10a";
  std::string serial = "000000";
  std::string manufacturing = "A1";
  std::string alias;
  uint16_t device_state = 1;
  uint32_t uptime_s = 0;  // uptime when the simulator starts
  std::vector<uint32_t> ports;
  std::vector<uint8_t> mac = {0x00, 0x80, 0x92, 0x00, 0x00, 0x01};
  std::vector<uint16_t> modules = {26, 27, 31, 38, 39, 47, 49, 53};
  std::vector<SeedRecord> records;
  std::vector<SeedStatus> status;
  uint32_t reset_silence_ms = 10000;
  // The "services" object of the config (JSON text): what the printing
  // services' status rows report (service_sim.h).
  std::string services;
  uint16_t device_status = 0;  // what every status query answers (0: success)
  struct Refusal {
    uint8_t cls = 0x50;
    uint16_t type = 0;
    uint16_t status = 0;
    unsigned ops = 7;  // 1 read, 2 write, 4 delete
  };
  std::vector<Refusal> refusals;
};

// Reads one print server's object of a config file; throws std::runtime_error
// with the reason when a field is malformed.
DeviceConfig parse_device_config(const nlohmann::json& j);
SimFamily parse_family(const std::string& name);
uint8_t default_model_code(SimFamily f);

// The record store: records by class, type and handle.
class RecordStore {
 public:
  explicit RecordStore(SimFamily family);

  // Answers of commands 5, 7, 9 and 11 of class 21.
  std::vector<uint8_t> read(std::span<const uint8_t> request);
  std::vector<uint8_t> write_new(std::span<const uint8_t> request);
  std::vector<uint8_t> rewrite(std::span<const uint8_t> request);
  std::vector<uint8_t> remove(std::span<const uint8_t> request);

  void clear();
  // Adds a record as a write-new would; returns its handle.
  uint32_t put(uint8_t cls, uint16_t type, std::vector<uint8_t> data);
  // The first record of the type, if any.
  const std::vector<uint8_t>* find(uint8_t cls, uint16_t type) const;
  size_t size() const { return records_.size(); }

  // Makes operations on one record type answer `status` instead.
  enum Op : unsigned { kRead = 1, kWrite = 2, kDelete = 4, kAll = 7 };
  void refuse(uint8_t cls, uint16_t type, uint16_t status, unsigned ops = kAll);
  void clear_refusals() { refusals_.clear(); }

  // The longest record of the type this family keeps, or none.
  std::optional<uint32_t> max_length(uint8_t cls, uint16_t type) const;

 private:
  struct Record {
    uint8_t cls;
    uint16_t type;
    std::vector<uint8_t> data;
  };
  std::optional<uint16_t> refused(uint8_t cls, uint16_t type, Op op) const;
  std::vector<uint8_t> write(std::span<const uint8_t> request, bool rewrite);

  SimFamily family_;
  std::map<uint32_t, Record> records_;  // by handle
  uint32_t next_handle_ = 0x100;
  std::map<uint32_t, std::pair<uint16_t, unsigned>> refusals_;  // key cls<<16|type
};

// One command as the device saw it.
struct LoggedCommand {
  uint16_t command;
  uint8_t cls;
  std::vector<uint8_t> request;
};

class DeviceModel {
 public:
  explicit DeviceModel(DeviceConfig config);

  // The reply data for a command, or nothing when the device stays silent
  // (during the restart after a reset) or does not know the command.
  std::optional<std::vector<uint8_t>> handle(uint16_t command, uint8_t cls,
                                             std::span<const uint8_t> request);
  // True when the device answers nothing at the moment (restarting).
  bool silent() const;

  const DeviceConfig& config() const { return config_; }
  RecordStore& store() { return store_; }
  const std::vector<LoggedCommand>& log() const { return log_; }
  void clear_log() { log_.clear(); }
  size_t count(uint16_t command, uint8_t cls) const;

  // The device status every status query answers with (0: success).
  void set_device_status(uint16_t status) { device_status_ = status; }
  void set_device_state(uint16_t state) { config_.device_state = state; }
  void set_alias_text(std::string alias) { config_.alias = std::move(alias); }
  void set_firmware(std::string v) { config_.firmware = std::move(v); }
  // Seconds since the device last started, on the platform clock.
  uint32_t uptime_s() const;
  uint32_t resets() const { return resets_; }
  uint32_t factory_resets() const { return factory_resets_; }
  uint16_t last_reset_value() const { return last_reset_value_; }
  // The 251-byte full status record as the device would send it now.
  std::vector<uint8_t> full_status() const;
  // The service side: the printing services' status rows and the commands
  // outside the record store (service_sim.cpp).
  ServiceSim& services();

 private:
  std::vector<uint8_t> status_reply(std::span<const uint8_t> request);
  std::vector<uint8_t> status_data(uint16_t group, uint16_t item, bool* served) const;
  void seed();

  DeviceConfig config_;
  RecordStore store_;
  std::vector<LoggedCommand> log_;  // the latest kMaxLog commands
  static constexpr size_t kMaxLog = 10000;
  std::shared_ptr<ServiceSim> services_;
  uint16_t device_status_ = 0;
  int64_t boot_ms_;          // platform clock at the last start
  uint64_t silent_until_ms_ = 0;
  uint32_t resets_ = 0, factory_resets_ = 0;
  uint16_t last_reset_value_ = 0;
};

}  // namespace mgmt
}  // namespace brelloc_sim
