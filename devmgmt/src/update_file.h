// Firmware update files of every print-server family.
//
// An update file starts with a header whose first u16 is the family's magic
// and which holds the firmware version text at offset 46. The Miravo, Dunmar,
// Peskel and Pellant Ostrana headers are 128 bytes and the whole file is the
// image; the first generation's 2506-byte header also lists record rules,
// fixed flash-list entries and the sections of the image, each with its
// offset and length in the file.
//
// UpdateFile::open checks a file whole before anything is sent to a print
// server: the magic, the header counts against the room the header has for
// them, and every section against the file's size. Every field is read through
// the bounds-checked byte reader; no count or offset from the file is trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/fd.h"

namespace kestrad::firmware {

// Update-file formats. The Dunmar format is also the Peskel families'.
enum class Format : uint8_t { FirstGeneration, Miravo, Dunmar, Ostrana };

inline constexpr uint16_t kMagicFirstGeneration = 0x2BAD;
inline constexpr uint16_t kMagicMiravo = 0xDEAD;
inline constexpr uint16_t kMagicDunmar = 0x2BAD;
inline constexpr uint16_t kMagicOstrana = 0xB055;

inline constexpr size_t kHeaderSize = 128;
inline constexpr size_t kFirstGenerationHeaderSize = 2506;
inline constexpr size_t kVersionOffset = 46;
inline constexpr size_t kVersionMaxChars = 19;

// First-generation header layout and the room it has for each list.
inline constexpr size_t kModeOffset = 55;
inline constexpr size_t kRuleCountOffset = 56;
inline constexpr size_t kRulesOffset = 58;
inline constexpr size_t kRuleSize = 4;
inline constexpr size_t kMaxRecordRules = 85;
inline constexpr size_t kFixedCountOffset = 398;
inline constexpr size_t kFixedOffset = 400;
inline constexpr size_t kFixedSize = 6;
inline constexpr size_t kMaxFixedEntries = 85;
inline constexpr size_t kSectionCountOffset = 910;
inline constexpr size_t kSectionsOffset = 912;
inline constexpr size_t kSectionSize = 18;
inline constexpr size_t kMaxSections = 88;
static_assert(kRulesOffset + kMaxRecordRules * kRuleSize == kFixedCountOffset);
static_assert(kFixedOffset + kMaxFixedEntries * kFixedSize == kSectionCountOffset);
static_assert(kSectionsOffset + kMaxSections * kSectionSize <= kFirstGenerationHeaderSize);

uint16_t magic_of(Format format);
size_t header_size_of(Format format);

// Why a file was refused; every reason answers 22 at the DM API.
enum class FileError {
  None,
  CannotOpen,
  CannotRead,
  TooLarge,  // the transfer counts bytes in 32 bits
  TruncatedHeader,
  WrongMagic,
  TooManyRecordRules,
  TooManyFixedEntries,
  TooManySections,
  SectionOutsideFile,
};
const char* describe(FileError error);

// A model mask applies to a print server when it shares a bit with the
// server's network interface code (2 Ethernet, 4 token ring, 16 Fast Ethernet).
inline bool applies(uint16_t mask, uint16_t interface_code) { return (mask & interface_code) != 0; }

struct RecordRule {
  uint16_t type;
  uint16_t mask;
};

struct FixedEntry {
  uint16_t type;
  uint16_t value;
  uint16_t mask;
};

struct Section {
  uint16_t id;  // a flash record type
  uint16_t second;
  uint16_t mask;
  uint16_t flags;
  uint32_t offset;
  uint32_t length;
};

struct FirstGenerationHeader {
  uint8_t mode = 0;
  std::vector<RecordRule> rules;
  std::vector<FixedEntry> fixed;
  std::vector<Section> sections;
};

// Parses and checks a first-generation header (at least 2506 bytes) of a
// file of file_size bytes.
FileError parse_first_generation_header(std::span<const uint8_t> header, uint64_t file_size,
                                        FirstGenerationHeader& out);

// The version text of a header: up to its NUL, at most 19 characters.
std::string version_text(std::span<const uint8_t> header);

// An open, checked update file. Move-only; closes the file when destroyed.
class UpdateFile {
 public:
  UpdateFile() = default;
  ~UpdateFile();
  UpdateFile(UpdateFile&& other) noexcept;
  UpdateFile& operator=(UpdateFile&& other) noexcept;
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;

  // Opens the file for reading and checks it whole for the format. When the
  // exact name does not exist, a file whose name differs only in case is
  // taken (the default names are Windows names such as "BFLASH.BRL").
  static FileError open(const std::filesystem::path& path, Format format, UpdateFile& out);
  // Opens the file and reads a 128-byte header carrying any family's magic,
  // without the first generation's checks (version queries only).
  static FileError open_any(const std::filesystem::path& path, UpdateFile& out);

  bool is_open() const { return fd_.valid(); }
  uint32_t size() const { return size_; }
  Format format() const { return format_; }
  std::span<const uint8_t> header() const { return header_; }
  const FirstGenerationHeader& first_generation() const { return first_generation_; }
  std::string version() const { return version_text(header_); }

  // Reads exactly out.size() bytes at offset; false on any read failure or
  // when the file ends first (it changed since it was checked). The
  // procedures read the image block by block in order: the file is read
  // ahead in larger pieces, so a block costs no system call of its own.
  bool read_at(uint64_t offset, std::span<uint8_t> out) const;
  void close();

 private:
  static FileError open_fd(const std::filesystem::path& path, UpdateFile& out);
  FileError read_header(size_t bytes);
  // Reads up to out.size() bytes at offset: how many it read before the
  // file ended or a read failed.
  size_t read_file(uint64_t offset, std::span<uint8_t> out) const;

  static constexpr size_t kReadAhead = 64 * 1024;

  platform::UniqueFd fd_;
  uint32_t size_ = 0;
  Format format_ = Format::Dunmar;
  std::vector<uint8_t> header_;
  FirstGenerationHeader first_generation_;
  // What was read ahead: ahead_length_ bytes of the file from ahead_offset_.
  mutable std::vector<uint8_t> ahead_;
  mutable uint64_t ahead_offset_ = 0;
  mutable size_t ahead_length_ = 0;
};

}  // namespace kestrad::firmware
