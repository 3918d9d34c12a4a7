// The device records as the wizard reads and writes them: a record cleared
// with its size in its first four bytes, and the text of its fixed fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace gorlan::fields {

template <class T>
void init_record(T& record) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
  const uint32_t size = sizeof record;
  std::memcpy(static_cast<void*>(&record), &size, sizeof size);
}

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

}  // namespace gorlan::fields
