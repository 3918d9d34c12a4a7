// What the monitor's unit tests reach behind its exports: the port table,
// the build's profile and the seam to the user interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/smb.h"
#include "platform/spooler.h"
#include "portpath.h"

namespace nolvik {

using portmon::Limits;

// What distinguishes the three builds; everything else is shared.
struct Profile {
  int id;                   // 40, 351 or 95
  bool wide;                // UTF-16 records and registry text (the NT builds)
  Limits limits;            // longest port name, PortPath, Destination
  uint32_t default_retry_qfull, default_retry_badnet, default_retry_other;
  uint32_t end_control;     // job control at the end of a document
  int remote_open_tries;    // opening the Destination as a printer
  int job_read_tries;       // reading the local job before it counts as gone
  uint32_t enum_char_bytes; // bytes EnumPorts counts per character
};
const Profile& profile();

enum PortState : uint32_t {
  kFree = 0,
  kIdle = 2,
  kDocStarted = 3,
  kClosing = 4,
  kFileOpen = 5,
  kKeyUnreadable = 7,
};

inline constexpr size_t kTableSize = 255;  // entry 0 is never used
inline constexpr size_t kNameField = 66;
inline constexpr size_t kDestinationField = 96;
inline constexpr size_t kPrinterField = 256;

struct PortRecord {
  char name[kNameField];
  char destination[kDestinationField];
  char description[kDestinationField];
  uint32_t state;
  platform::smb::FileHandle file;
  char printer[kPrinterField];
  uint32_t job;
  platform::spooler::HANDLE local;
  uint32_t retry_qfull;
  uint32_t retry_other;
  uint32_t retry_badnet;
  platform::spooler::HANDLE remote;
  // The Destination opened as a print job at the document's start, which
  // showed it to be a printer: the remote printer itself is opened when its
  // queue is first read (a document without data never reads it).
  bool remote_deferred;
  // The print job opened at the document's start has had nothing written.
  bool file_fresh;
};

// The table (entries 0 to 254); tests read it.
PortRecord* port_table();
// Monitor-level retry flags.
struct RetryFlags { uint32_t qfull, badnet, other; };
RetryFlags monitor_retry_flags();

// The user interface's two calls; tests put their own in place.
struct UiCalls {
  int32_t (*add_port)(void* owner, char16_t* buffer, uint32_t size);
  int32_t (*configure_port)(void* owner, uint8_t* config_buffer);
};
void set_ui_calls_for_tests(const UiCalls* calls);  // null: the real ones

// The first delay of a write retry, and its longest, in milliseconds.
inline constexpr uint64_t kFirstRetryDelayMs = 1000;
inline constexpr uint64_t kMaxRetryDelayMs = 10000;
inline constexpr uint64_t kBadNetPathDelayMs = 2000;
inline constexpr uint64_t kPausedPollMs = 10000;

// Errors that no retry mends: the server refuses this request as it stands.
bool is_permanent_error(uint32_t error);

}  // namespace nolvik
