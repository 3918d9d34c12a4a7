// The device command layer: sends over the transport (every transport failure
// is result 16), the cached record object of the device record store
// (Permrec), the cached status query (StatusReader), code translation tables
// and the scrambled password records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"

namespace kestrad {

// Device commands (command, class).
enum : uint16_t {
  DMCMD_READ_RECORD = 5,
  DMCMD_WRITE_NEW_RECORD = 7,
  DMCMD_REWRITE_RECORD = 9,
  DMCMD_DELETE_RECORD = 11,
  DMCMD_FACTORY_DEFAULTS = 13,
  DMCMD_RESET = 23,
  DMCMD_STATUS = 56,
  DMCMD_DIAG_PAGE = 111,
  DMCMD_READ_MEMORY = 115,
  DMCMD_PRINT_TO_PORT = 123,
  DMCMD_NIC_SPEED = 125,
  DMCMD_NIC_CONNECTOR = 127,
};
enum : uint8_t {
  DMCLASS_RECORD = 21,
  DMCLASS_STATUS = 25,
  DMCLASS_NIC = 16,
  DMCLASS_FIRMWARE = 34,
  DMCLASS_DIAG = 60,
  DMCLASS_PRINT = 64,
};

// Record classes.
enum : uint8_t { DMREC_CONFIG = 0x50, DMREC_DEVICE = 0x60 };

// Transaction status of a record reply: the record does not exist.
constexpr uint16_t kNoSuchRecord = 0x1081;
// Internal result of a record read that the device refused; the family
// accessors, writes and deletes turn it into 2.
constexpr int kRefused = -1000;
// Record and status header sizes.
constexpr size_t kRecordHeader = 17;
constexpr size_t kStatusHeader = 10;
// Every record row is kept this long (about 12 days: until a flush).
constexpr uint32_t kRecordCacheS = 0xFFFFF;
constexpr uint32_t kStatusCacheS = 96;
constexpr uint32_t kNeverKept = 0xFFFFFFFF;

// Seconds on the steady platform clock (cache ages).
uint64_t steady_s();

// Sends one command: 0, or 16 for any transport failure. *received (when
// given) is the number of reply bytes the transport delivered.
int send_command(const std::string& device, uint16_t command, uint8_t cls,
                 std::span<const uint8_t> request, std::span<uint8_t> reply,
                 size_t* received = nullptr);
// The same with a time-out per try and a number of tries.
int send_command_retry(const std::string& device, uint16_t command, uint8_t cls,
                       std::span<const uint8_t> request, std::span<uint8_t> reply,
                       uint32_t timeout_s, uint32_t tries, size_t* received = nullptr);

// One row of a family's record table.
struct RecordRow {
  uint8_t cls;
  uint16_t type;
  uint32_t max_length;
  uint32_t cache_s;
};

// One row of a family's status table.
struct StatusRow {
  uint16_t group;
  uint16_t item;
  uint32_t length;
  uint32_t cache_s;
};

// The cached copy of one device record.
class Permrec {
 public:
  explicit Permrec(const RecordRow& row);
  ~Permrec();
  Permrec(const Permrec&) = delete;
  Permrec& operator=(const Permrec&) = delete;

  // 0 and the data, 13 (no such record), 16, 18 (buffer smaller than the
  // record) or kRefused. out may be null to learn only whether it exists.
  int read(const std::string& device, void* out, size_t out_length, bool force,
           size_t* data_length = nullptr);
  // 0, 2 (refused), 16 or -1 (longer than the row allows).
  int write(const std::string& device, const void* data, size_t length);
  // 0 (also when there was nothing to delete), 2 or 16.
  int remove(const std::string& device);
  // Overwrites the cached data and forgets it (records that hold secrets).
  void wipe();

  uint32_t handle() const { return handle_; }
  uint16_t refusal() const { return refusal_; }
  const RecordRow& row() const { return row_; }

 private:
  int fetch(const std::string& device);

  RecordRow row_;
  uint32_t handle_ = 0xFFFFFFFF;
  std::optional<uint64_t> last_s_;  // none forces a fetch
  bool valid_ = false;
  uint16_t refusal_ = 0;
  std::vector<uint8_t> data_;
};

// A status query and its cached reply.
class StatusReader {
 public:
  StatusReader(uint16_t group, uint16_t item, uint32_t length, uint32_t cache_s,
               uint16_t instance = 0);
  virtual ~StatusReader() = default;

  // Fetches when the cache is stale, then copies up to out_length bytes
  // (at most the status length) of the data. 0, 16, 2 or a mapped device
  // status. out may be null.
  virtual int read(const std::string& device, void* out, size_t out_length);
  // Takes over another reader's cached reply and fetch times.
  virtual void copy_from(const StatusReader& other);

  // The status data of the last successful fetch (status length bytes).
  std::span<const uint8_t> data() const { return data_; }
  // Wall-clock time (seconds since 1970) of the last successful fetch; 0 before.
  int64_t fetch_wall_s() const { return fetch_wall_s_; }
  bool has_data() const { return fetched_.has_value(); }

 private:
  uint16_t group_, item_, instance_;
  uint32_t length_;
  uint32_t cache_s_;
  std::optional<uint64_t> fetched_;  // steady seconds of the last fetch
  int64_t fetch_wall_s_ = 0;
  std::vector<uint8_t> data_;
};

// Device status of a status reply to DM result (2 when not listed).
int map_device_status(uint16_t status);

// Code translation: one-way, or two-way with a default each side.
class CDMCodeMap {
 public:
  CDMCodeMap(std::initializer_list<std::pair<int32_t, int32_t>> pairs, int32_t forward_default,
             int32_t reverse_default = 0);
  int32_t forward(int32_t key) const;
  int32_t reverse(int32_t value) const;

 private:
  std::vector<std::pair<int32_t, int32_t>> pairs_;
  int32_t forward_default_;
  int32_t reverse_default_;
};

// The scrambled password records. The scrambling only keeps the stored
// bytes from being read at a glance: it is no protection.
constexpr size_t kPasswordRecordLength = 21;
void scramble(std::span<uint8_t> bytes);
void unscramble(std::span<uint8_t> bytes);

using platform::secure_wipe;
// Compares two texts of a fixed-size buffer in time independent of where
// they differ.
bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b);

// The reachability check: 0 when the device answered the status query, 16 otherwise.
int ping(const std::string& device);

}  // namespace kestrad
