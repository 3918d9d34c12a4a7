// Fills a caller's buffer the way the spooler's enumerations do: the fixed
// records first, their strings from the end of the buffer backwards. The
// fill function runs twice, once to measure and once to write.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "platform/spooler.h"

namespace platform::spooler {

// Gives a record's string fields their place; null text gives a null field.
class StringPlacer {
 public:
  StringPlacer(uint8_t* end, size_t* measured) : end_(end), measured_(measured) {}
  // text including any NULs it holds, plus one terminating NUL.
  char* put(const std::string* text) {
    if (!text) return nullptr;
    const size_t n = text->size() + 1;
    if (!end_) {
      *measured_ += n;
      return nullptr;
    }
    end_ -= n;
    std::memcpy(end_, text->data(), text->size());
    end_[text->size()] = 0;
    return reinterpret_cast<char*>(end_);
  }

 private:
  uint8_t* end_;
  size_t* measured_;
};

template <class Record>
BOOL pack(uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned, size_t count,
          const std::function<void(size_t, Record&, StringPlacer&)>& fill) {
  if (returned) *returned = 0;
  size_t total = count * sizeof(Record);
  {
    StringPlacer measure(nullptr, &total);
    for (size_t i = 0; i < count; ++i) {
      Record r{};
      fill(i, r, measure);
    }
  }
  if (needed) *needed = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  if (total > size || (!buffer && total > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t unused = 0;
  StringPlacer place(buffer + size, &unused);
  for (size_t i = 0; i < count; ++i) {
    Record r{};
    fill(i, r, place);
    std::memcpy(buffer + i * sizeof(Record), &r, sizeof(Record));
  }
  if (returned) *returned = static_cast<uint32_t>(count);
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace platform::spooler
