#include "package_reader.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/bytes.h"
#include "platform/text.h"

namespace pelrane {
namespace {

// Sizes of the cabinet's fixed records.
constexpr size_t kHeaderSize = 36;
constexpr size_t kFolderSize = 8;
constexpr size_t kFileSize = 16;
constexpr size_t kDataSize = 8;
constexpr uint32_t kMaxBlockBytes = 32768;  // uncompressed bytes of one data block
constexpr size_t kMaxName = 255;
constexpr uint16_t kFlagPrev = 0x1, kFlagNext = 0x2, kFlagReserve = 0x4;

}  // namespace

std::string_view describe(PackageError e) {
  switch (e) {
    case PackageError::kNone: return "no error";
    case PackageError::kTooShort: return "the file is too short to hold a package";
    case PackageError::kOffsetOutOfRange: return "the cabinet offset points outside the file";
    case PackageError::kDigestMismatch: return "the cabinet does not match its SHA-256";
    case PackageError::kNotACabinet: return "there is no cabinet at the offset";
    case PackageError::kCabinetLength: return "the cabinet's size does not match the file";
    case PackageError::kBadHeader: return "a part of the cabinet lies outside it";
    case PackageError::kCountTooLarge: return "the cabinet announces more than it holds";
    case PackageError::kBadName: return "an entry name is not a plain file name";
    case PackageError::kTwoInstallers: return "more than one entry is marked to run";
  }
  return "unknown error";
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxName || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

void sha256(std::span<const uint8_t> data, uint8_t out[kDigestSize]) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  // g_checksum_update takes a signed length: feed large inputs in pieces.
  size_t at = 0;
  while (at < data.size()) {
    const size_t n = std::min<size_t>(data.size() - at, 1u << 30);
    g_checksum_update(sum, data.data() + at, static_cast<gssize>(n));
    at += n;
  }
  gsize len = kDigestSize;
  g_checksum_get_digest(sum, out, &len);
  g_checksum_free(sum);
}

namespace {

PackageError read_into(std::span<const uint8_t> file, Package* out) {
  if (file.size() < kTrailerSize + kHeaderSize) return PackageError::kTooShort;
  platform::ByteReader tail(file.subspan(file.size() - 4));
  const uint64_t offset = tail.u32le();
  const size_t cab_end = file.size() - kTrailerSize;
  if (offset > cab_end || cab_end - offset < kHeaderSize) return PackageError::kOffsetOutOfRange;
  const auto cab = file.subspan(static_cast<size_t>(offset), cab_end - static_cast<size_t>(offset));
  uint8_t digest[kDigestSize];
  sha256(cab, digest);
  if (std::memcmp(digest, file.data() + cab_end, kDigestSize) != 0) return PackageError::kDigestMismatch;

  platform::ByteReader r(cab);
  uint8_t sig[4];
  r.bytes(sig, 4);
  if (std::memcmp(sig, "MSCF", 4) != 0) return PackageError::kNotACabinet;
  r.skip(4);
  const uint32_t cab_size = r.u32le();
  r.skip(4);
  const uint32_t files_at = r.u32le();
  r.skip(4);
  r.skip(2);  // version
  const uint16_t folder_count = r.u16le();
  const uint16_t file_count = r.u16le();
  const uint16_t flags = r.u16le();
  r.skip(4);  // set id, cabinet number
  if (!r.ok()) return PackageError::kBadHeader;
  if (cab_size != cab.size()) return PackageError::kCabinetLength;
  // One cabinet stands alone in the package: no neighbours to continue into.
  if (flags & (kFlagPrev | kFlagNext)) return PackageError::kBadHeader;
  size_t folder_reserve = 0, data_reserve = 0;
  if (flags & kFlagReserve) {
    const uint16_t header_reserve = r.u16le();
    folder_reserve = r.u8();
    data_reserve = r.u8();
    if (!r.skip(header_reserve)) return PackageError::kBadHeader;
  }
  if (folder_count == 0) return PackageError::kBadHeader;
  if (static_cast<size_t>(folder_count) * (kFolderSize + folder_reserve) > r.remaining())
    return PackageError::kCountTooLarge;
  std::vector<uint64_t> folder_bytes(folder_count);
  for (auto& bytes : folder_bytes) {
    const uint32_t data_at = r.u32le();
    const uint16_t blocks = r.u16le();
    r.skip(2);  // compression
    r.skip(folder_reserve);
    if (!r.ok()) return PackageError::kBadHeader;
    if (data_at < r.offset() || data_at > cab.size()) return PackageError::kBadHeader;
    if (static_cast<size_t>(blocks) * (kDataSize + data_reserve) > cab.size() - data_at)
      return PackageError::kCountTooLarge;
    // Each data block's length must lie within the cabinet; what the
    // blocks unpack to bounds what the folder's entries may claim.
    platform::ByteReader d(cab);
    d.seek(data_at);
    bytes = 0;
    for (size_t b = 0; b < blocks; ++b) {
      d.skip(4);  // checksum
      const uint16_t packed = d.u16le();
      const uint16_t unpacked = d.u16le();
      d.skip(data_reserve);
      if (!d.skip(packed) || unpacked > kMaxBlockBytes) return PackageError::kBadHeader;
      bytes += unpacked;
    }
  }
  if (files_at < r.offset() || files_at > cab.size()) return PackageError::kBadHeader;
  r.seek(files_at);
  if (static_cast<size_t>(file_count) * (kFileSize + 2) > r.remaining()) return PackageError::kCountTooLarge;
  std::set<std::string> seen;
  out->entries.reserve(file_count);
  for (size_t i = 0; i < file_count; ++i) {
    CabinetEntry e;
    e.size = r.u32le();
    const uint32_t folder_offset = r.u32le();
    const uint16_t folder = r.u16le();
    r.skip(4);  // date, time
    e.attributes = r.u16le();
    if (!r.ok()) return PackageError::kBadHeader;
    e.name = r.cstring();
    if (!r.ok()) return PackageError::kBadHeader;
    // Entries continued from or into another cabinet carry folder numbers
    // from 0xFFFD up, which a package never has.
    if (folder >= folder_count) return PackageError::kBadHeader;
    if (static_cast<uint64_t>(folder_offset) + e.size > folder_bytes[folder]) return PackageError::kBadHeader;
    if (!is_plain_file_name(e.name)) return PackageError::kBadName;
    // Windows names do not differ by case alone: a second entry of the
    // same name would replace the first where the package unpacks.
    if (!seen.insert(platform::text::lower(e.name)).second) return PackageError::kBadName;
    if (e.attributes & kRunAfterExtract) {
      if (out->installer != static_cast<size_t>(-1)) return PackageError::kTwoInstallers;
      out->installer = i;
    }
    out->entries.push_back(std::move(e));
  }
  out->cabinet = cab;
  return PackageError::kNone;
}

}  // namespace

PackageError read_package(std::span<const uint8_t> file, Package* out) {
  // The entries are read one by one and a later one can still refuse the
  // package: the caller gets the package only when all of it passed, never
  // the entries (or the installer) read before the refusal.
  Package pkg;
  const PackageError e = read_into(file, &pkg);
  *out = e == PackageError::kNone ? std::move(pkg) : Package{};
  return e;
}

}  // namespace pelrane
