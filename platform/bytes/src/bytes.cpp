/*
 * Implements the larger operations of the byte reader and writer: text fields, runs of zeros,
 * patches of bytes already written, and access to the finished bytes. Sequential writes go through
 * reserve, which moves the size forward or marks the writer failed. Patches go through one range
 * check instead; a refused patch is told by its return value alone and leaves the writer usable.
 */
#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace platform {

// On a short buffer take fails the reader and gives an empty span, so the result is an empty text;
// ok() tells this from a field that starts with NUL.
std::string ByteReader::fixed_string(size_t width) {
  auto field = take(width);
  auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

std::string ByteReader::cstring() {
  if (!ok_) return {};
  auto begin = data_.begin() + pos_;
  auto end = std::find(begin, data_.end(), uint8_t{0});
  if (end == data_.end()) {
    ok_ = false;
    return {};
  }
  std::string text(begin, end);
  // The extra one steps over the terminator: reading "fg" moves the position by three.
  pos_ += text.size() + 1;
  return text;
}

ByteWriter& ByteWriter::zeros(size_t count) {
  if (count == 0) return *this;
  if (auto* p = reserve(count)) std::memset(p, 0, count);
  return *this;
}

ByteWriter& ByteWriter::fixed_string(std::string_view text, size_t width) {
  if (width == 0) return *this;
  uint8_t* p = reserve(width);
  if (!p) return *this;
  // Clearing the whole field first supplies both padding and terminator, since at most width-1
  // bytes are copied over it: "hello" in a field of 4 becomes h, e, l, 0.
  std::memset(p, 0, width);
  // An empty view may carry a null pointer, which memcpy must never see.
  if (!text.empty()) std::memcpy(p, text.data(), std::min(text.size(), width - 1));
  return *this;
}

ByteWriter& ByteWriter::cstring(std::string_view text) {
  bytes(text.data(), text.size());
  return u8(0);
}

bool ByteWriter::patch(size_t offset, const uint8_t* src, size_t count) {
  // The offset is tested first so that the subtraction cannot wrap. With 6 bytes written, a 4-byte
  // patch at offset 3 is refused because only 3 bytes remain.
  if (!ok_ || offset > size() || count > size() - offset) return false;
  uint8_t* base = bounded_ ? fixed_.data() : buf_.data();
  std::memcpy(base + offset, src, count);
  return true;
}

bool ByteWriter::patch_u16le(size_t offset, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return patch(offset, b, 2);
}

bool ByteWriter::patch_u16be(size_t offset, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return patch(offset, b, 2);
}

bool ByteWriter::patch_u32le(size_t offset, uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return patch(offset, b, 4);
}

bool ByteWriter::patch_u32be(size_t offset, uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
  return patch(offset, b, 4);
}

std::span<const uint8_t> ByteWriter::data() const {
  if (bounded_) return std::span<const uint8_t>(fixed_.data(), pos_);
  return buf_;
}

std::vector<uint8_t> ByteWriter::take() {
  if (bounded_) return std::vector<uint8_t>(fixed_.begin(), fixed_.begin() + pos_);
  return std::move(buf_);
}

uint16_t u16le_at(std::span<const uint8_t> data, size_t offset) {
  ByteReader r(data);
  // The result of seek needs no check: a failed seek marks the reader failed, and the read after
  // it then gives 0.
  r.seek(offset);
  return r.u16le();
}

uint32_t u32le_at(std::span<const uint8_t> data, size_t offset) {
  ByteReader r(data);
  r.seek(offset);
  return r.u32le();
}

void secure_wipe(void* data, size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

}  // namespace platform
