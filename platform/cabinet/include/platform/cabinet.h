// Cabinet files (MSCF, stored or MSZIP-compressed): built from files, listed,
// and extracted entry by entry into targets the caller chooses.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace cabinet {

namespace fs = std::filesystem;

// Error numbers of the extraction facility (0 success).
enum : int {
  kCabinetNotFound = 1,
  kNotACabinet = 2,
  kCorruptCabinet = 4,
  kAllocFail = 5,
  kTargetFile = 8,
  kUserAbort = 11,
};
// Error numbers of building (0 success).
enum : int {
  kBuildOpenSource = 1,
  kBuildReadSource = 2,
  kBuildBadName = 3,   // empty, a folder in it, or twice in one cabinet
  kBuildTempFile = 4,
  kBuildWrite = 6,
};

// Attribute bits of an entry.
enum : uint32_t { kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kArchive = 0x20, kRunAfterExtract = 0x40 };

struct Entry {
  std::string name;
  uint32_t size = 0;
  std::time_t time = 0;  // the cabinet's date and time, taken as local time
  uint32_t attributes = 0;
};

struct Input {
  std::string name;  // the name in the cabinet: a base name
  fs::path file;
  // When set: the entry's attribute bits (kReadOnly ... kRunAfterExtract),
  // and its date and time are the file's last-write time as local time.
  std::optional<uint32_t> attributes{};
};

// Writes a cabinet of the inputs, in order, into one folder. The cabinet is
// written beside `out` under a temporary name and renamed into place, so a
// failed build leaves no partial cabinet.
int build(const fs::path& out, const std::vector<Input>& inputs, bool compress = true);

int list(const fs::path& cab, std::vector<Entry>& out);

// For each entry, the chooser gives the full target file name, or nullopt to
// skip it. A chosen file is written (replacing an old one), then given the
// entry's time and read-only bit. Returns 0, or the error number.
using Chooser = std::function<std::optional<fs::path>(const Entry&)>;
int extract(const fs::path& cab, const Chooser& choose);

}  // namespace cabinet
}  // namespace platform
