#include "platform/bytes.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool ByteReader::need(size_t count) {
  if (!ok_) return false;
  if (count > data_.size() - pos_) {
    ok_ = false;
    return false;
  }
  return true;
}

bool ByteReader::seek(size_t offset) {
  if (!ok_) return false;
  if (offset > data_.size()) {
    ok_ = false;
    return false;
  }
  pos_ = offset;
  return true;
}

bool ByteReader::skip(size_t count) {
  if (!need(count)) return false;
  pos_ += count;
  return true;
}

uint8_t ByteReader::u8() {
  if (!need(1)) return 0;
  return data_[pos_++];
}

uint16_t ByteReader::u16le() {
  if (!need(2)) return 0;
  uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
  pos_ += 2;
  return v;
}

uint16_t ByteReader::u16be() {
  if (!need(2)) return 0;
  uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

uint32_t ByteReader::u32le() {
  if (!need(4)) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return v;
}

uint32_t ByteReader::u32be() {
  if (!need(4)) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return v;
}

uint64_t ByteReader::u64le() {
  if (!need(8)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data_[pos_ + i];
  pos_ += 8;
  return v;
}

bool ByteReader::bytes(std::span<uint8_t> out) {
  if (!need(out.size())) {
    std::fill(out.begin(), out.end(), 0);
    return false;
  }
  std::copy_n(data_.begin() + pos_, out.size(), out.begin());
  pos_ += out.size();
  return true;
}

std::span<const uint8_t> ByteReader::take(size_t count) {
  if (!need(count)) return {};
  auto view = data_.subspan(pos_, count);
  pos_ += count;
  return view;
}

std::span<const uint8_t> ByteReader::rest() {
  if (!ok_) return {};
  auto view = data_.subspan(pos_);
  pos_ = data_.size();
  return view;
}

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
  pos_ += text.size() + 1;
  return text;
}

uint8_t* ByteWriter::reserve(size_t count) {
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
  size_t old = buf_.size();
  buf_.resize(old + count);
  return buf_.data() + old;
}

ByteWriter& ByteWriter::u8(uint8_t v) {
  if (auto* p = reserve(1)) p[0] = v;
  return *this;
}

ByteWriter& ByteWriter::u16le(uint16_t v) {
  if (auto* p = reserve(2)) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  return *this;
}

ByteWriter& ByteWriter::u16be(uint16_t v) {
  if (auto* p = reserve(2)) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  }
  return *this;
}

ByteWriter& ByteWriter::u32le(uint32_t v) {
  if (auto* p = reserve(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

ByteWriter& ByteWriter::u32be(uint32_t v) {
  if (auto* p = reserve(4))
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
  return *this;
}

ByteWriter& ByteWriter::u64le(uint64_t v) {
  if (auto* p = reserve(8))
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

ByteWriter& ByteWriter::bytes(std::span<const uint8_t> data) {
  if (data.empty()) return *this;
  if (auto* p = reserve(data.size())) std::memcpy(p, data.data(), data.size());
  return *this;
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
