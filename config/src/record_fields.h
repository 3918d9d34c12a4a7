// The device records as the configuration sheets and the setup wizard read
// and write them: a record cleared with its size in its first four bytes,
// and the text of its fixed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace record_fields {

// Zeroes a record and stores its size in the first 32-bit field.
template <class T>
void init_record(T& record) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  const uint32_t size = sizeof record;
  std::memcpy(static_cast<void*>(&record), &size, sizeof size);
}

// A record's text field, as the user interface shows it (UTF-8).
template <size_t N>
std::string field_text(const char (&field)[N]) {
  return platform::text::to_utf8(platform::text::field_view(field));
}

// Writes utf8 into the field, cut to fit and NUL-ended; the bytes after the
// NUL are left as they were.
template <size_t N>
void set_field(char (&field)[N], const std::string& utf8) {
  platform::text::copy_field(field, platform::text::from_utf8(utf8));
}

}  // namespace record_fields
