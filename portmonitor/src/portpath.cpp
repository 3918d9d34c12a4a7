/*
 * Splits and checks port paths of the form \\Device\Share, with an optional "@" and password part,
 * and converts port text between single-byte cp1252 strings and the byte layouts used for stored
 * values and configuration buffers. Both path checks end in split_port_path, which reports the
 * first rule broken as a PathError that describe turns into a sentence. The wide flag picks
 * UTF-16, low byte first, over plain bytes; a value must be read with the flag it was written
 * with. The functions keep no state between calls.
 */
#include "portpath.h"

#include <cstring>

#include "platform/text.h"

namespace portmon {

namespace text = platform::text;

const char* describe(PathError error) {
  switch (error) {
    case PathError::kNone: return "The path is valid.";
    case PathError::kEmpty: return "The port path is empty.";
    case PathError::kNoLeadingBackslashes: return "A port path starts with two backslashes: \\\\Device\\Share.";
    case PathError::kNoShare: return "The port path names no share: use \\\\Device\\Share.";
    case PathError::kEmptyDevice: return "The port path names no device.";
    case PathError::kEmptyShare: return "The port path names no share.";
    case PathError::kBadCharacter:
      return "The port path holds a character that a device or share name cannot hold, or a name of dots only.";
    case PathError::kBadPasswordShare: return "The printer password part of the port path is not valid.";
    case PathError::kTooLong: return "The port path is too long for a port of this monitor.";
  }
  // Reached only by a value outside the cases above.
  return "The port path is not valid.";
}

namespace {

// "." and ".." name no server or share: a path made of them would reach
// the redirector's own folder or the one above it.
bool name_chars_ok(std::string_view name) {
  if (name == "." || name == "..") return false;
  // The bytes are taken as unsigned, so cp1252 letters from 0x80 up pass; as signed chars they
  // would be negative and fail the 0x20 test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == ':' || c == '\\' || c == '@') return false;
  }
  return true;
}

bool alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Empty parts are reported before bad characters, and length comes last.
PathError check_parts(const PortSpec& spec, const Limits& limits) {
  if (spec.device.empty()) return PathError::kEmptyDevice;
  if (spec.share.empty()) return PathError::kEmptyShare;
  if (!name_chars_ok(spec.device) || !name_chars_ok(spec.share)) return PathError::kBadCharacter;
  if (spec.port_name().size() > limits.port_name || spec.destination().size() > limits.destination)
    return PathError::kTooLong;
  return PathError::kNone;
}

}  // namespace

// The path must not view strings inside *out, which is cleared first. On failure *out stays empty,
// because the parts gather in a local spec until every check has passed.
PathError split_port_path(std::string_view path, const Limits& limits, bool allow_password, PortSpec* out) {
  *out = {};
  if (path.empty()) return PathError::kEmpty;
  if (path.size() > limits.port_path) return PathError::kTooLong;
  if (path.size() < 2 || path.substr(0, 2) != "\\\\") return PathError::kNoLeadingBackslashes;
  path.remove_prefix(2);
  const size_t slash = path.find('\\');
  if (slash == std::string_view::npos) return PathError::kNoShare;
  PortSpec spec;
  spec.device = std::string(path.substr(0, slash));
  std::string_view rest = path.substr(slash + 1);
  const size_t at = rest.find('@');
  // Without an "@", at is npos and the whole rest becomes the share. A further backslash stays in
  // it and fails in check_parts, so \\A\B\C gives kBadCharacter.
  spec.share = std::string(rest.substr(0, at));
  if (at != std::string_view::npos) {
    if (!allow_password) return PathError::kBadCharacter;
    const std::string_view pw = rest.substr(at + 1);
    // The part is one digit from 1 to 3 and then 1 to kMaxPasswordLength characters, hence the 1
    // added to the limit: "2abc" passes, "2" alone does not.
    if (pw.size() < 2 || pw.size() > 1 + kMaxPasswordLength || pw[0] < '1' || pw[0] > '3')
      return PathError::kBadPasswordShare;
    for (unsigned char c : pw) {
      if (!alnum(c)) return PathError::kBadPasswordShare;
    }
    spec.password_share = std::string(pw);
  }
  if (PathError e = check_parts(spec, limits); e != PathError::kNone) return e;
  *out = std::move(spec);
  return PathError::kNone;
}

PathError check_destination(std::string_view destination, const Limits& limits) {
  if (destination.empty()) return PathError::kEmpty;
  if (destination.size() > limits.destination) return PathError::kTooLong;
  PortSpec spec;
  // Only the port name limit is loosened, so that it does not decide here: a Destination limit of
  // 95 allows a port name of 191.
  const Limits loose{limits.destination * 2 + 1, limits.destination, limits.destination};
  return split_port_path(destination, loose, false, &spec);
}

int port_digit(std::string_view share) {
  if (text::equal_nocase(share, "PR_LPT1")) return 1;
  if (text::equal_nocase(share, "PR_LPT2")) return 2;
  if (text::equal_nocase(share, "PR_COM1")) return 3;
  return 0;
}

// Each byte gives one UTF-16 unit, so lengths in characters stay the same.
std::u16string to_utf16(std::string_view cp1252) {
  std::u16string out;
  out.reserve(cp1252.size());
  for (unsigned char c : cp1252) out.push_back(static_cast<char16_t>(text::to_unicode(c)));
  return out;
}

std::string from_utf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (char16_t c : utf16) out.push_back(text::from_unicode(c));
  return out;
}

// The narrow form ends in a zero byte, the wide form has no terminator; decode_destination reads
// both.
std::vector<uint8_t> encode_destination(std::string_view destination, bool wide) {
  std::vector<uint8_t> out;
  if (!wide) {
    out.assign(destination.begin(), destination.end());
    out.push_back(0);
    return out;
  }
  for (char16_t c : to_utf16(destination)) {
    out.push_back(static_cast<uint8_t>(c & 0xff));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Text ends at the first zero or at the end of the data. In the wide form an odd last byte is
// dropped: 41 00 42 gives "A".
bool decode_destination(const uint8_t* data, size_t size, bool wide, std::string* out) {
  out->clear();
  if (size > kMaxDestinationBytes) return false;
  if (size == 0) return true;  // an empty value: no data to look at
  if (!wide) {
    const void* nul = std::memchr(data, 0, size);
    out->assign(reinterpret_cast<const char*>(data),
                nul ? static_cast<const uint8_t*>(nul) - data : size);
    return true;
  }
  std::u16string units;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    units.push_back(c);
  }
  *out = from_utf16(units);
  return true;
}

// Clearing the whole field first removes the tail of a longer old value and leaves the wide text
// terminated.
void put_config_text(uint8_t* buffer, size_t offset, size_t field_bytes, std::string_view value, bool wide) {
  std::memset(buffer + offset, 0, field_bytes);
  if (!wide) {
    text::copy_field(reinterpret_cast<char*>(buffer + offset), field_bytes, value);
    return;
  }
  const std::u16string units = to_utf16(value);
  // One unit is kept for the terminator: 64 bytes hold at most 31 characters, and longer text is
  // cut. The subtraction is unsigned, so a wide field needs at least 2 bytes.
  const size_t n = std::min(units.size(), field_bytes / 2 - 1);
  for (size_t i = 0; i < n; ++i) {
    buffer[offset + 2 * i] = static_cast<uint8_t>(units[i] & 0xff);
    buffer[offset + 2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
  }
}

// A field without a terminator is read to its end and no further.
std::string get_config_text(const uint8_t* buffer, size_t offset, size_t field_bytes, bool wide) {
  if (!wide) return std::string(text::field_view(reinterpret_cast<const char*>(buffer + offset), field_bytes));
  std::u16string units;
  for (size_t i = 0; i + 1 < field_bytes; i += 2) {
    const char16_t c = static_cast<char16_t>(buffer[offset + i] | (buffer[offset + i + 1] << 8));
    if (c == 0) break;
    units.push_back(c);
  }
  return from_utf16(units);
}

}  // namespace portmon
