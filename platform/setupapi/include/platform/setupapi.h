// INF files and file queues: what the printer-driver installation needs of
// the system's setup library.
//
// An InfSet is one INF file with others appended to it. Sections and keys are
// matched without case; "%token%" in a key or field is replaced by the token's
// text from the [Strings] section of the same file ("%%" is a percent sign; a
// token the file does not define stays as written). Fields are separated by
// commas, a field may be quoted ("" inside quotes is one quote), ";" starts a
// comment outside quotes, and a line ending in a backslash continues on the
// next. Files are read as Windows-1252, or as UTF-16 / UTF-8 when they begin
// with a byte-order mark.
//
// A FileQueue holds copy operations taken from an install section's
// "CopyFiles" lists, with their targets from "DestinationDirs"; it is
// committed or scanned through a callback that sees each notification.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace setupapi {

namespace fs = std::filesystem;

// Windows error codes the layer returns (0 is success).
enum : uint32_t {
  kErrorFileNotFound = 2,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidParameter = 87,
  kErrorCancelled = 1223,
  kErrorInvalidData = 13,
  kErrorExpectedSectionName = 0xE0000000u,
  kErrorBadSectionNameLine = 0xE0000001u,
  kErrorGeneralSyntax = 0xE0000003u,
  kErrorSectionNotFound = 0xE0000101u,
  kErrorLineNotFound = 0xE0000102u,
};

// Directory ids of DestinationDirs.
enum : uint32_t {
  kDirWindows = 10,
  kDirSystem = 11,
  kDirDrivers = 12,
  kDirInf = 17,
  kDirPrinterDriver = 66000,
  kDirPrintProcessor = 66001,
  kDirPrinterSystem = 66002,
  kDirPrinterColor = 66003,
  kDirUserDefinedFirst = 32769,  // ids a caller binds with set_dir_id
};

// The text of an INF file as Windows-1252: a UTF-16 (either byte order) or
// UTF-8 byte-order mark selects that encoding and is dropped; without one the
// bytes are taken as they are. Characters outside the code page become '?'.
std::string decode_text(std::string_view bytes);
// The file's lines after decoding (CR LF or LF ends a line, CR dropped).
std::vector<std::string> split_lines(std::string_view text);

// One line of a section: field 0 is the key (empty for a line without "="),
// fields 1.. the values. A line without a key has its values from field 1.
struct InfLine {
  std::string key;
  std::vector<std::string> fields;  // fields[0] == key
  std::string file;                 // the file it came from (for messages)
  unsigned line_no = 0;             // 1-based line in that file
  // Field n, or nullopt when the line has fewer.
  std::optional<std::string> field(size_t n) const;
  size_t field_count() const { return fields.empty() ? 0 : fields.size() - 1; }
};

class InfSet {
 public:
  InfSet();
  ~InfSet();
  InfSet(InfSet&&) noexcept;
  InfSet& operator=(InfSet&&) noexcept;

  // Opens the first file (the set must be empty) or appends another. A bare
  // name is looked up in the system's INF folder, ignoring case. Returns 0,
  // kErrorFileNotFound, or a syntax error with error_line() set.
  uint32_t open(const fs::path& file);
  uint32_t append(const fs::path& file);
  bool is_open() const;
  void close();
  unsigned error_line() const { return error_line_; }

  bool has_section(std::string_view section) const;
  // Every line of the section over all files of the set, in file order.
  std::vector<const InfLine*> lines(std::string_view section) const;
  // The first line of the section with that key, ignoring case and the blanks
  // at the key's ends (also blanks that quotes kept in it); null when absent.
  const InfLine* find_line(std::string_view section, std::string_view key) const;
  // Field n of that line; nullopt when the line or the field is absent.
  std::optional<std::string> field(std::string_view section, std::string_view key, size_t n) const;
  // Field n as a decimal (or 0x hex) integer; nullopt when absent or not a number.
  std::optional<long long> int_field(std::string_view section, std::string_view key, size_t n) const;
  // The [Strings] text of a token in any file of the set; nullopt when undefined.
  std::optional<std::string> string_of(std::string_view token) const;

  // The values of a [ControlFlags] key, e.g. every "ExcludeFromSelect" entry.
  std::vector<std::string> control_flags(std::string_view key) const;

  // Binds a directory id (kDirUserDefinedFirst and above, or one of the
  // predefined ids to move it). Returns 0 or kErrorInvalidParameter.
  uint32_t set_dir_id(uint32_t id, const fs::path& dir);
  std::optional<fs::path> dir_of(uint32_t id) const;
  // The target folder of a file-list section: its DestinationDirs entry, else
  // DefaultDestDir ("dirid[,subdir]"). kErrorLineNotFound without either.
  uint32_t target_path(std::string_view section, fs::path& out) const;

 private:
  struct File;
  uint32_t load(const fs::path& file);
  std::vector<std::unique_ptr<File>> files_;
  std::map<uint32_t, fs::path> dir_ids_;
  unsigned error_line_ = 0;
};

// What a callback is told.
enum class Notify {
  StartQueue,
  EndQueue,
  StartCopy,  // source, target
  EndCopy,    // source, target, error (0 done)
  CopyError,  // source, target, error
  NeedMedia,  // the source file is not where the queue looks: source, media
  ScanFile,   // scan: one queued file (source, target)
};

// What the callback answers.
enum class Action {
  Proceed,  // go on (copy, or retry NeedMedia at new_source_dir when given)
  Skip,     // leave this file out
  Retry,    // CopyError: try again
  Abort,    // stop the commit; error is what it fails with
};

struct Notification {
  Notify kind = Notify::StartQueue;
  fs::path source;           // full source file name
  fs::path target;           // full target file name
  uint32_t error = 0;        // EndCopy, CopyError
  std::string media;         // NeedMedia: the description of the disk
  std::string source_file;   // NeedMedia: the file sought (base name)
};

struct Reply {
  Action action = Action::Proceed;
  uint32_t error = 0;            // Abort: the error the commit returns
  fs::path new_source_dir;       // NeedMedia + Proceed: look here instead
};

using Callback = std::function<Reply(const Notification&)>;

// The default behaviour: every copy goes ahead; a copy error or a missing
// source aborts with that error (no prompt is shown on this system).
Reply default_callback(const Notification& n);

struct QueuedCopy {
  fs::path source;       // source folder / source name
  fs::path target_dir;
  std::string target_name;
  std::string section;   // the file-list section it came from
};

// Copy flag: keep a target that is newer than the source.
constexpr uint32_t kCopyNewerOrSame = 0x4;

class FileQueue {
 public:
  // Queues the files of install section `section`'s "CopyFiles" entries: each
  // names a file-list section, or "@file" for one file. Sources are taken from
  // source_dir (ignoring case). Returns 0 or the error (unknown section,
  // a list without a destination).
  uint32_t queue_install_section(const InfSet& inf, std::string_view section,
                                 const fs::path& source_dir, uint32_t copy_flags = kCopyNewerOrSame);
  // Copies every queued file, telling the callback; returns 0 or the error
  // the commit ended with. Folders are created as needed.
  uint32_t commit(const Callback& cb);
  // Calls the callback with ScanFile for each queued file, copies nothing;
  // an Abort ends the scan with its error.
  uint32_t scan(const Callback& cb) const;

  const std::vector<QueuedCopy>& queued() const { return copies_; }

 private:
  std::vector<QueuedCopy> copies_;
  uint32_t flags_ = kCopyNewerOrSame;
};

}  // namespace setupapi
}  // namespace platform
