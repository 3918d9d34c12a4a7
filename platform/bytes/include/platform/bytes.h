// Bounds-checked little- and big-endian reading and writing of byte buffers.
//
// Every wire and file format of the suite is decoded through ByteReader and
// encoded through ByteWriter, never by copying structs. Both are sticky: the
// first access that would run past the end marks the object failed, returns 0
// (or writes nothing), and every later access does the same. Callers check
// ok() once after a run of reads instead of after every field.
//
// The accessors of single fields are inline: coders call them once per byte
// or field, and a call across the shared library's boundary would cost more
// than the access itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data), size) {}

  bool ok() const { return ok_; }
  size_t offset() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  bool at_end() const { return remaining() == 0; }

  // Moves to an absolute offset; an offset past the end fails the reader.
  bool seek(size_t offset) {
    if (!ok_) return false;
    if (offset > data_.size()) return ok_ = false;
    pos_ = offset;
    return true;
  }
  bool skip(size_t count) {
    if (!need(count)) return false;
    pos_ += count;
    return true;
  }

  uint8_t u8() { return need(1) ? data_[pos_++] : 0; }
  uint16_t u16le() { return static_cast<uint16_t>(le(2)); }
  uint16_t u16be() { return static_cast<uint16_t>(be(2)); }
  uint32_t u32le() { return static_cast<uint32_t>(le(4)); }
  uint32_t u32be() { return static_cast<uint32_t>(be(4)); }
  uint64_t u64le() { return le(8); }
  int8_t i8() { return static_cast<int8_t>(u8()); }
  int16_t i16le() { return static_cast<int16_t>(u16le()); }
  int32_t i32le() { return static_cast<int32_t>(u32le()); }

  // Copies exactly out.size() bytes, or fails and leaves out zeroed.
  bool bytes(std::span<uint8_t> out) {
    if (!need(out.size())) {
      if (!out.empty()) std::memset(out.data(), 0, out.size());
      return false;
    }
    if (!out.empty()) std::memcpy(out.data(), data_.data() + pos_, out.size());
    pos_ += out.size();
    return true;
  }
  bool bytes(void* out, size_t count) {
    return bytes(std::span<uint8_t>(static_cast<uint8_t*>(out), count));
  }
  // A view of the next count bytes (empty span and failure when short).
  std::span<const uint8_t> take(size_t count) {
    if (!need(count)) return {};
    auto view = data_.subspan(pos_, count);
    pos_ += count;
    return view;
  }
  // The rest of the buffer; never fails.
  std::span<const uint8_t> rest() {
    if (!ok_) return {};
    auto view = data_.subspan(pos_);
    pos_ = data_.size();
    return view;
  }

  // A fixed-size 8-bit text field of `width` bytes: the text up to the first
  // NUL or the field's end, whichever comes first. Consumes all `width` bytes.
  std::string fixed_string(size_t width);
  // A NUL-terminated text; fails when no terminator is found.
  std::string cstring();

 private:
  bool need(size_t count) {
    if (!ok_) return false;
    if (count > data_.size() - pos_) return ok_ = false;
    return true;
  }
  uint64_t le(size_t width) {
    if (!need(width)) return 0;
    uint64_t v = 0;
    for (size_t i = width; i-- > 0;) v = (v << 8) | data_[pos_ + i];
    pos_ += width;
    return v;
  }
  uint64_t be(size_t width) {
    if (!need(width)) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | data_[pos_ + i];
    pos_ += width;
    return v;
  }
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Writes into a growing vector (default) or a fixed span (bounded: a write
// past the span's end fails the writer and writes nothing).
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::span<uint8_t> fixed) : fixed_(fixed), bounded_(true) {}

  bool ok() const { return ok_; }
  size_t size() const { return bounded_ ? pos_ : buf_.size(); }

  ByteWriter& u8(uint8_t v) {
    if (auto* p = reserve(1)) p[0] = v;
    return *this;
  }
  ByteWriter& u16le(uint16_t v) { return le(v, 2); }
  ByteWriter& u16be(uint16_t v) { return be(v, 2); }
  ByteWriter& u32le(uint32_t v) { return le(v, 4); }
  ByteWriter& u32be(uint32_t v) { return be(v, 4); }
  ByteWriter& u64le(uint64_t v) { return le(v, 8); }
  ByteWriter& bytes(std::span<const uint8_t> data) {
    if (data.empty()) return *this;
    if (auto* p = reserve(data.size())) std::memcpy(p, data.data(), data.size());
    return *this;
  }
  ByteWriter& bytes(const void* data, size_t count) {
    return bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(data), count));
  }
  ByteWriter& zeros(size_t count);
  // A text in a field of exactly `width` bytes, cut to width-1 and always
  // NUL-terminated; the rest of the field is zero.
  ByteWriter& fixed_string(std::string_view text, size_t width);
  // Text followed by one NUL.
  ByteWriter& cstring(std::string_view text);

  // Overwrites bytes already written (length fields known only at the end).
  bool patch_u16le(size_t offset, uint16_t v);
  bool patch_u16be(size_t offset, uint16_t v);
  bool patch_u32le(size_t offset, uint32_t v);
  bool patch_u32be(size_t offset, uint32_t v);

  // The bytes written so far (valid until the next write).
  std::span<const uint8_t> data() const;
  // Moves the grown buffer out (growing mode only; a bounded writer returns a copy).
  std::vector<uint8_t> take();

 private:
  uint8_t* reserve(size_t count) {
    if (!ok_) return nullptr;
    if (bounded_) {
      if (count > fixed_.size() - pos_) {
        ok_ = false;
        return nullptr;
      }
      uint8_t* p = fixed_.data() + pos_;
      pos_ += count;
      return p;
    }
    const size_t old = buf_.size();
    // Messages are built a field at a time: room for a short one at the
    // first write spares a reallocation per field.
    if (buf_.capacity() == 0) buf_.reserve(std::max<size_t>(count, 64));
    buf_.resize(old + count);
    return buf_.data() + old;
  }
  ByteWriter& le(uint64_t v, size_t width) {
    if (auto* p = reserve(width))
      for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  ByteWriter& be(uint64_t v, size_t width) {
    if (auto* p = reserve(width))
      for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
    return *this;
  }
  bool patch(size_t offset, const uint8_t* src, size_t count);
  std::vector<uint8_t> buf_;
  std::span<uint8_t> fixed_;
  size_t pos_ = 0;
  bool bounded_ = false;
  bool ok_ = true;
};

// The little-endian word at `offset` of a record already received, read
// through ByteReader: 0 when it would run past the end.
uint16_t u16le_at(std::span<const uint8_t> data, size_t offset);
uint32_t u32le_at(std::span<const uint8_t> data, size_t offset);

// Clears memory that may have held a password or key. Unlike memset, the
// compiler cannot drop it as a store that nothing reads afterwards.
void secure_wipe(void* data, size_t size);

}  // namespace platform
