// Firmware update of a print server: the three procedures of the families.
//
// - First generation: the image is sent section by section into the print
//   server's flash, after the records it must keep (the carry list) have been
//   worked out from its flash directory and its flash lists.
// - Miravo: the whole file is sent in numbered blocks, then programmed.
// - Dunmar, Peskel and Pellant Ostrana: a transfer protocol with a header,
//   data, an end and a commit, each answered with the print server's code.
//
// The procedures reach the print server only through Target, which the
// device object provides (the command layer, the family record accessors,
// reset and the reachability check), and report progress through Reporter,
// which stands in for the synchronous progress message of the caller's window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "update_file.h"

namespace kestrad::firmware {

// Device commands of the firmware loaders (class 34).
inline constexpr uint8_t kFirmwareClass = 34;
inline constexpr uint16_t kCmdCarryList = 58;
inline constexpr uint16_t kCmdSectionPlan = 60;
inline constexpr uint16_t kCmdBlock = 62;
inline constexpr uint16_t kCmdSectionEnd = 64;
inline constexpr uint16_t kCmdProgram = 66;
inline constexpr uint16_t kCmdKeepList = 68;
inline constexpr uint16_t kCmdBeginUpdate = 117;
inline constexpr uint16_t kCmdTransfer = 119;

// Operations of the Dunmar families' transfer request.
inline constexpr uint16_t kOpHeader = 1;
inline constexpr uint16_t kOpData = 2;
inline constexpr uint16_t kOpEnd = 3;
inline constexpr uint16_t kOpAbort = 4;
inline constexpr uint16_t kOpCommit = 5;

inline constexpr size_t kMaxBlock = 400;

// First-generation record table rows of the flash lists.
inline constexpr int kRowFlashListA = 50;   // record 0x0203, 128 bytes
inline constexpr int kRowFlashListB = 51;   // record 0x0204, 128 bytes
inline constexpr int kRowFlashSelect = 53;  // record 0x0202, 2 bytes
inline constexpr uint16_t kRecordFlashListA = 0x0203;
inline constexpr uint16_t kRecordFlashListB = 0x0204;

// Flash directory record types.
inline constexpr uint16_t kAnyRecordType = 0xFFFE;
inline constexpr uint16_t kDirBoot = 0x8000;
inline constexpr uint16_t kDirLoader = 0x8010;
inline constexpr uint16_t kDirListA = 0x8021;
inline constexpr uint16_t kDirListB = 0x8022;
inline constexpr uint16_t kDirEnd = 0x8023;
inline constexpr uint16_t kFirstApplicationRecord = 0xC000;

// Reset modes (reset values 1, 0 and 0x0103).
inline constexpr int kResetLoader = 1;
inline constexpr int kResetNormal = 2;
inline constexpr int kResetMiravoLoader = 3;

inline constexpr uint32_t kModelColvy = 4;

// Fixed waits, on the platform clock.
inline constexpr uint64_t kFirstGenerationRestartWaitMs = 30000;
inline constexpr uint64_t kFirstGenerationProgramWaitMs = 30000;
inline constexpr uint64_t kMiravoRestartWaitMs = 10000;
inline constexpr uint64_t kReachabilityWindowMs = 60000;
inline constexpr uint64_t kReachabilityGapMs = 1000;
inline constexpr uint64_t kColvyPauseMs = 500;
inline constexpr uint32_t kProgramTimeoutSeconds = 30;
inline constexpr uint32_t kProgramTries = 3;
// A flash directory holds far fewer records; a print server that keeps
// answering (a handle chain that loops) is not walked for ever.
inline constexpr size_t kMaxDirectoryRecords = 4096;

// Progress stages and results of DMUpdateProgress.
enum Stage : uint32_t {
  kStageHeader = 1,
  kStageRestarting = 2,
  kStageTransferring = 3,
  kStageProgramming = 4,
  kStageStarting = 6,
  kStageConnecting = 7,
};

enum Result : uint32_t {
  kResultOk = 0,
  kResultRefused = 1,
  kResultFileRead = 3,
  kResultCommand = 4,
  kResultCancelled = 5,
  kResultFileUnusable = 6,
  kResultDeviceLists = 7,
  kResultNoAnswer = 8,
  kResultBeginRefused = 9,
};

// The 24-byte progress record, as the caller's window receives it.
struct Progress {
  uint32_t size = 24;
  uint32_t stage = 0;
  uint32_t total = 0;
  uint32_t done = 0;
  uint32_t zero = 0;
  uint32_t result = 0;
};

// One progress message: the answer 1 asks to cancel. The reporter may be
// empty (no window): nothing is reported and nothing is cancelled.
using Reporter = std::function<uint32_t(const Progress&)>;

// One record of the print server's record directory.
struct RawRecord {
  uint16_t type = 0;
  uint32_t handle = 0;
  std::vector<uint8_t> data;
};

// What the procedures need of the print server. Results are DM results
// (0 success, 16 transport failure, others as the operation gives them).
class Target {
 public:
  virtual ~Target() = default;
  // One device command; reply_length receives the bytes the print server
  // answered (at most reply.size()).
  virtual int send(uint16_t command, uint8_t command_class, std::span<const uint8_t> request,
                   std::span<uint8_t> reply, size_t& reply_length) = 0;
  virtual int send_with_retries(uint16_t command, uint8_t command_class,
                                std::span<const uint8_t> request, std::span<uint8_t> reply,
                                uint32_t timeout_seconds, uint32_t tries) = 0;
  virtual int reset(int mode) = 0;
  virtual int is_alive() = 0;
  // The 251-byte full status record.
  virtual int read_full_status(std::span<uint8_t> record) = 0;
  // Raw read of the first record of `type` after `handle` (-1: from the
  // start; type 0xFFFE: any type), at most max_length bytes of it: 0, 16 on a
  // transport failure, 2 when the print server refused or answered short.
  virtual int read_raw(uint8_t record_class, uint16_t type, uint32_t handle, uint16_t max_length,
                       RawRecord& out) = 0;
  // The family's record accessors by table row.
  virtual int read_record(int row, std::span<uint8_t> out, size_t& length) = 0;
  virtual int write_record(int row, std::span<const uint8_t> data) = 0;
  // Drops cached records and both status readers (after a Dunmar commit).
  virtual void flush_after_update() = 0;
  virtual uint32_t model_bit() = 0;
};

// The procedures. Each returns the export's result (0, 2 or 22) and fills
// `caller` as the DM API does: the whole record on the ways out that hand
// it over, the result field alone on the early failures.
int update_first_generation(Target& target, const std::string& path, const Reporter& report,
                            Progress& caller);
int update_miravo(Target& target, const std::string& path, const Reporter& report,
                  Progress& caller);
int update_dunmar(Target& target, const std::string& path, Format format, const Reporter& report,
                  Progress& caller);

// Building blocks of the first generation's procedure, open to tests.
struct ListEntry {
  uint16_t type;
  uint16_t second;
  bool operator==(const ListEntry&) const = default;
};
struct CarryEntry {
  uint16_t type;
  uint32_t length;
  uint32_t handle;
};
inline constexpr size_t kMaxListEntries = 32;
inline constexpr size_t kMaxCarryEntries = 85;

std::vector<ListEntry> parse_flash_list(std::span<const uint8_t> record);
std::vector<uint8_t> encode_flash_list(const std::vector<ListEntry>& list);
// Keep list from a carry list, a flash list and a flag; false when it would
// exceed 32 entries.
bool build_keep_list(const FirstGenerationHeader& header, uint16_t interface_code,
                     const std::vector<CarryEntry>& carry, const std::vector<ListEntry>& list,
                     uint16_t flag, std::vector<ListEntry>& out);
// Whether a directory record of type t is carried over the update (the
// update supplies no section or record rule for it).
bool carried(const FirstGenerationHeader& header, uint16_t interface_code, uint16_t t);

}  // namespace kestrad::firmware
