/*
 * Opens firmware update files, checks their headers and serves their bytes to the transfer.
 * Opening goes from open_fd, which finds the file and checks its type and size, through
 * read_header to the magic number, and for the first generation on to the full header parser. The
 * open functions work on a local object and move it to the caller only on success. Later reads go
 * through read_at, which keeps a read-ahead window that must be dropped or moved together with the
 * descriptor.
 */
#include "update_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/bytes.h"
#include "platform/paths.h"

namespace kestrad::firmware {

uint16_t magic_of(Format format) {
  switch (format) {
    case Format::FirstGeneration:
      return kMagicFirstGeneration;
    case Format::Miravo:
      return kMagicMiravo;
    case Format::Dunmar:
      return kMagicDunmar;
    case Format::Ostrana:
      return kMagicOstrana;
  }
  return 0;
}

size_t header_size_of(Format format) {
  return format == Format::FirstGeneration ? kFirstGenerationHeaderSize : kHeaderSize;
}

const char* describe(FileError error) {
  switch (error) {
    case FileError::None:
      return "usable";
    case FileError::CannotOpen:
      return "the file cannot be opened";
    case FileError::CannotRead:
      return "the file cannot be read";
    case FileError::TooLarge:
      return "the file is larger than 4 GiB";
    case FileError::TruncatedHeader:
      return "the file is shorter than its header";
    case FileError::WrongMagic:
      return "the file is not an update file of this family";
    case FileError::TooManyRecordRules:
      return "the header lists more than 85 record rules";
    case FileError::TooManyFixedEntries:
      return "the header lists more than 85 fixed entries";
    case FileError::TooManySections:
      return "the header lists more than 88 sections";
    case FileError::SectionOutsideFile:
      return "a section lies outside the file";
  }
  return "unknown";
}

// Fills a local header and moves it out at the end, so the caller's object is unchanged on any
// error.
FileError parse_first_generation_header(std::span<const uint8_t> header, uint64_t file_size,
                                        FirstGenerationHeader& out) {
  if (header.size() < kFirstGenerationHeaderSize) return FileError::TruncatedHeader;
  platform::ByteReader r(header.first(kFirstGenerationHeaderSize));
  if (r.u16le() != kMagicFirstGeneration) return FileError::WrongMagic;

  FirstGenerationHeader h;
  r.seek(kModeOffset);
  h.mode = r.u8();

  r.seek(kRuleCountOffset);
  const uint16_t rules = r.u16le();
  // Each count comes from the file, so it is checked before its loop; the limit keeps the entries
  // inside the header. The same holds for the fixed entries and sections below.
  if (rules > kMaxRecordRules) return FileError::TooManyRecordRules;
  for (uint16_t i = 0; i < rules; ++i) {
    RecordRule rule;
    rule.type = r.u16le();
    rule.mask = r.u16le();
    h.rules.push_back(rule);
  }

  r.seek(kFixedCountOffset);
  const uint16_t fixed = r.u16le();
  if (fixed > kMaxFixedEntries) return FileError::TooManyFixedEntries;
  for (uint16_t i = 0; i < fixed; ++i) {
    FixedEntry e;
    e.type = r.u16le();
    e.value = r.u16le();
    e.mask = r.u16le();
    h.fixed.push_back(e);
  }

  r.seek(kSectionCountOffset);
  const uint16_t sections = r.u16le();
  if (sections > kMaxSections) return FileError::TooManySections;
  for (uint16_t i = 0; i < sections; ++i) {
    Section s;
    s.id = r.u16le();
    s.second = r.u16le();
    s.mask = r.u16le();
    s.flags = r.u16le();
    // A section entry takes 18 bytes: four 16-bit fields, 2 skipped bytes, then the offset at 10
    // and the length at 14.
    r.skip(2);
    s.offset = r.u32le();
    s.length = r.u32le();
    // 64-bit sum: an offset near 4 GiB plus a length must not wrap into the file.
    if (uint64_t{s.offset} + s.length > file_size) return FileError::SectionOutsideFile;
    h.sections.push_back(s);
  }
  if (!r.ok()) return FileError::TruncatedHeader;  // cannot happen with the limits above
  out = std::move(h);
  return FileError::None;
}

std::string version_text(std::span<const uint8_t> header) {
  if (header.size() <= kVersionOffset) return {};
  platform::ByteReader r(header.subspan(kVersionOffset));
  // Takes up to one character beyond the limit and trims it afterwards. A header that ends at or
  // before the version offset gives empty text.
  std::string text = r.fixed_string(std::min(r.size(), kVersionMaxChars + 1));
  if (text.size() > kVersionMaxChars) text.resize(kVersionMaxChars);
  return text;
}

UpdateFile::~UpdateFile() { close(); }

UpdateFile::UpdateFile(UpdateFile&& other) noexcept { *this = std::move(other); }

// The window's buffer, offset and length move together. The source's length is set to 0 so that it
// does not claim bytes it no longer holds.
UpdateFile& UpdateFile::operator=(UpdateFile&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    size_ = std::exchange(other.size_, 0);
    format_ = other.format_;
    header_ = std::move(other.header_);
    first_generation_ = std::move(other.first_generation_);
    ahead_ = std::move(other.ahead_);
    ahead_offset_ = std::exchange(other.ahead_offset_, 0);
    ahead_length_ = std::exchange(other.ahead_length_, 0);
  }
  return *this;
}

void UpdateFile::close() {
  fd_.reset();
  // Without this, read_at could answer from the previous file's bytes after another file is
  // opened.
  ahead_length_ = 0;
}

FileError UpdateFile::open_fd(const std::filesystem::path& path, UpdateFile& out) {
  out.close();
  // Not blocking: a FIFO named as an update file must not hang the open.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  platform::UniqueFd fd(::open(path.c_str(), kFlags));
  // The exact name is tried first. Only when it does not exist is the last path component looked
  // up again without regard to case; the directory part must match as given.
  if (!fd.valid() && errno == ENOENT && path.has_filename()) {
    const auto dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (auto found = platform::paths::find_nocase(dir, path.filename().string())) {
      fd.reset(::open(found->c_str(), kFlags));
    }
  }
  if (!fd.valid()) return FileError::CannotOpen;
  struct stat st {};
  // The check uses the open descriptor, not the path, so it covers the very file that will be
  // read. A directory can be opened for reading too, and is turned away here along with FIFOs and
  // devices.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileError::CannotOpen;
  // The largest accepted size is 4294967295 bytes, which keeps the cast to 32 bits below exact.
  if (static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) return FileError::TooLarge;
  out.fd_ = std::move(fd);
  out.size_ = static_cast<uint32_t>(st.st_size);
  return FileError::None;
}

FileError UpdateFile::read_header(size_t bytes) {
  if (size_ < bytes) return FileError::TruncatedHeader;
  header_.assign(bytes, 0);
  // Read for the check, not kept for the transfer: the blocks are read
  // from the file as it is then.
  if (!fd_.valid() || read_file(0, header_) != bytes) return FileError::CannotRead;
  return FileError::None;
}

// The caller names the format, and a file with another magic number is refused. On any error out
// keeps the file it had before.
FileError UpdateFile::open(const std::filesystem::path& path, Format format, UpdateFile& out) {
  UpdateFile f;
  if (FileError e = open_fd(path, f); e != FileError::None) return e;
  f.format_ = format;
  if (FileError e = f.read_header(header_size_of(format)); e != FileError::None) return e;
  platform::ByteReader r(f.header_);
  if (r.u16le() != magic_of(format)) return FileError::WrongMagic;
  if (format == Format::FirstGeneration) {
    FileError e = parse_first_generation_header(f.header_, f.size_, f.first_generation_);
    if (e != FileError::None) return e;
  }
  out = std::move(f);
  return FileError::None;
}

// Picks the format from the magic number. First-generation files are not recognised here and end
// as WrongMagic, and a file shorter than kHeaderSize fails before its magic number is looked at.
FileError UpdateFile::open_any(const std::filesystem::path& path, UpdateFile& out) {
  UpdateFile f;
  if (FileError e = open_fd(path, f); e != FileError::None) return e;
  if (FileError e = f.read_header(kHeaderSize); e != FileError::None) return e;
  platform::ByteReader r(f.header_);
  switch (r.u16le()) {
    case kMagicMiravo:
      f.format_ = Format::Miravo;
      break;
    case kMagicDunmar:
      f.format_ = Format::Dunmar;
      break;
    case kMagicOstrana:
      f.format_ = Format::Ostrana;
      break;
    default:
      return FileError::WrongMagic;
  }
  out = std::move(f);
  return FileError::None;
}

// Returns true only when the whole span was filled. Although const, it changes the read-ahead
// window, so threads sharing one object need their own locking.
bool UpdateFile::read_at(uint64_t offset, std::span<uint8_t> out) const {
  if (!fd_.valid()) return false;
  if (out.size() > kReadAhead) return read_file(offset, out) == out.size();
  // Testing the lower bound first keeps the subtraction from wrapping. With a window of 500 bytes
  // at 1000, a request for 100 bytes at 1400 fits (400 + 100 = 500), one for 101 does not.
  const bool inside = offset >= ahead_offset_ && offset - ahead_offset_ + out.size() <= ahead_length_;
  if (!inside) {
    ahead_.resize(kReadAhead);
    ahead_offset_ = offset;
    // Near the end of the file the window comes back short. That is an error only if it cannot
    // cover this request.
    ahead_length_ = read_file(offset, ahead_);
    if (ahead_length_ < out.size()) return false;
  }
  std::copy_n(ahead_.data() + (offset - ahead_offset_), out.size(), out.data());
  return true;
}

// Repeats pread until the span is full, since one call may return fewer bytes. End of file and a
// read error both end the loop, so callers must compare the returned count with what they asked
// for.
size_t UpdateFile::read_file(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace kestrad::firmware
