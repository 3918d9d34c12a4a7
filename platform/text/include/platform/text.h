// Windows-1252 texts: the 8-bit character set of every text the suite keeps
// in records, registry values and files. One case mapping, one conversion to
// and from UTF-8, and the bounded copy into fixed-size fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace text {

// Case mapping of one Windows-1252 byte (letters of ASCII, Latin-1 and the
// extra letters at 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xFF).
char to_upper(char c);
char to_lower(char c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
void upper_in_place(std::span<char> s);  // up to the first NUL

// Compare without case, like lstrcmpi on 8-bit texts: <0, 0, >0.
int compare_nocase(std::string_view a, std::string_view b);
bool equal_nocase(std::string_view a, std::string_view b);
bool starts_with_nocase(std::string_view s, std::string_view prefix);

// Unicode code point of a Windows-1252 byte. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of
// the same value, so a conversion there and back keeps every byte.
char32_t to_unicode(uint8_t c);
// The byte for a code point; `fallback` when the code page has none.
char from_unicode(char32_t cp, char fallback = '?');

std::string to_utf8(std::string_view cp1252);
// Invalid UTF-8 sequences and characters outside the code page become
// `fallback`; *lossy (when given) tells whether that happened.
std::string from_utf8(std::string_view utf8, char fallback = '?', bool* lossy = nullptr);

// Copies src into a fixed field of dst_size bytes: at most dst_size-1 bytes,
// always NUL-terminated (nothing is written when dst_size is 0). Returns the
// number of text bytes copied; src stops at its first NUL.
size_t copy_field(char* dst, size_t dst_size, std::string_view src);
template <size_t N>
size_t copy_field(char (&dst)[N], std::string_view src) {
  return copy_field(dst, N, src);
}
// The text held in a fixed field: up to its first NUL or its end.
std::string_view field_view(const char* field, size_t size);
template <size_t N>
std::string_view field_view(const char (&field)[N]) {
  return field_view(field, N);
}

// Trims ASCII blanks (space, tab, CR, LF) from both ends.
std::string_view trim(std::string_view s);

}  // namespace text
}  // namespace platform
