/*
 * Maps case, compares, converts and trims 8-bit Windows-1252 text, and moves it in and out of
 * fixed-size fields. Case changes and comparisons all rest on two byte mappings, so they agree on
 * which letters match. Conversion to and from UTF-8 goes one code point at a time through a shared
 * table for 0x80..0x9F. Nothing depends on a locale or on state kept between calls.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace platform::text {
namespace {

// Code points of 0x80..0x9F; the undefined bytes keep their C1 value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint8_t upper_byte(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 0x20);
  // Latin-1 letters lie 0x20 apart, so 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xDF, the
  // sharp s, lies outside the range and stays as it is.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    // Subtracting 0x20 here would give 0xDF, a different letter, which is why the range above
    // stops at 0xFE.
    case 0xFF: return 0x9F;  // ÿ
    default: return c;
  }
}

uint8_t lower_byte(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
  // The reverse of upper_byte: 0xD7 is the multiplication sign, and the range stops before 0xDF,
  // which is already lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // The euro sign, 0x20AC, becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns false (and consumes one byte)
// on an invalid, overlong or truncated sequence.
bool next_utf8(std::string_view s, size_t& i, char32_t& cp) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  size_t len;
  // The smallest code point that needs this length; a lower result is an overlong form, such as C0
  // 80 for 0.
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  // The caller ensures i < s.size(), so the subtraction cannot wrap.
  if (len > s.size() - i) {
    ++i;
    return false;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Steps over the lead byte only, so the byte that broke the sequence is decoded afresh: C3
      // 41 gives one failure and then 'A'.
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // A sequence of the right shape is consumed whole even if its value is refused next, so the
  // surrogate ED A0 80 counts as one failure, not three.
  i += len;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  return true;
}

}  // namespace

char to_upper(char c) { return static_cast<char>(upper_byte(static_cast<uint8_t>(c))); }
char to_lower(char c) { return static_cast<char>(lower_byte(static_cast<uint8_t>(c))); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = to_upper(c);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = to_lower(c);
  return out;
}

void upper_in_place(std::span<char> s) {
  for (auto& c : s) {
    if (c == '\0') break;
    c = to_upper(c);
  }
}

// Orders by the unsigned value of the lower-case bytes, not by any alphabet; when one text begins
// the other, the shorter comes first, so "abc" is below "ABCD".
int compare_nocase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = lower_byte(static_cast<uint8_t>(a[i]));
    const int y = lower_byte(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // Case mapping is byte for byte, so texts of different lengths can never be equal and need no
  // scan.
  return a.size() == b.size() && compare_nocase(a, b) == 0;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

char32_t to_unicode(uint8_t c) {
  if (c >= 0x80 && c <= 0x9F) return kHigh[c - 0x80];
  return c;
}

char from_unicode(char32_t cp, char fallback) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // Searches the table backwards: 0x20AC is found at 0 and gives 0x80. U+0080 itself is not in the
  // table and gets the fallback.
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return fallback;
}

std::string to_utf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (char c : cp1252) append_utf8(out, to_unicode(static_cast<uint8_t>(c)));
  return out;
}

std::string from_utf8(std::string_view utf8, char fallback, bool* lossy) {
  std::string out;
  // Enough for the whole result, as each round consumes at least one byte and adds exactly one.
  out.reserve(utf8.size());
  bool lost = false;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    if (!next_utf8(utf8, i, cp)) {
      out.push_back(fallback);
      lost = true;
      continue;
    }
    // NUL serves as the "no such byte" answer, so a real U+0000 has to be told apart by cp.
    const char c = from_unicode(cp, '\0');
    if (c == '\0' && cp != 0) {
      out.push_back(fallback);
      lost = true;
    } else {
      out.push_back(c);
    }
  }
  if (lossy) *lossy = lost;
  return out;
}

size_t copy_field(char* dst, size_t dst_size, std::string_view src) {
  if (dst == nullptr || dst_size == 0) return 0;
  const auto nul = src.find('\0');
  if (nul != std::string_view::npos) src = src.substr(0, nul);
  // Leaves a byte for the terminator: "PORT1" into 4 bytes stores "POR" and returns 3. Bytes after
  // the NUL are not cleared.
  const size_t n = std::min(src.size(), dst_size - 1);
  if (n > 0) std::memcpy(dst, src.data(), n);  // an empty view may hold a null pointer
  dst[n] = '\0';
  return n;
}

std::string_view field_view(const char* field, size_t size) {
  if (field == nullptr) return {};
  const void* nul = std::memchr(field, 0, size);
  // A field filled to its end without a NUL gives all size bytes. The view points into the field
  // and must not outlive it.
  return std::string_view(field, nul ? static_cast<const char*>(nul) - field : size);
}

// Returns a part of the caller's text without copying; a text of blanks only comes back empty.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace platform::text
