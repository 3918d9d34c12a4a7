// The in-memory form of a hive and its REGEDIT4 text file.
//
// A hive is a tree of keys; each key keeps its subkeys and values in the
// order they were created, names in the case they were created with, and
// values as raw bytes with their type number. Subkeys and values are found
// by name through a flat hash index of positions (or, in a key of a few, by
// comparing their names), so reading a file and changing a key cost time in
// proportion to the file, however many values one key holds. The file form
// is the one regedit exports: Windows-1252 bytes, CRLF line ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/flat_index.h"

namespace platform::registry::detail {

// The Windows registry's own limits: deeper or longer names are refused,
// which also bounds the recursion over a tree read from a file.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// The items of a key (its values or its subkeys) in creation order, each
// found by its name without case. Name(item) gives an item's name.
//
// Most keys hold a few items: up to kScanned of them are found by comparing
// names one by one, with no index at all, so a small key costs its item
// vector and nothing more. Past that a flat index of positions (the names
// stay in the items) is built once and kept, and an item is found in
// constant time however many the key holds.
//
// remove() closes the gap at once, which costs a pass over the items after
// it; remove_later() leaves a hole instead in an indexed list, for a parse
// that may remove many, and compact() closes every hole in one pass.
// Positions, size() and iteration are only meaningful while there are no
// holes.
template <class T, class Name>
class NamedList {
 public:
  static constexpr size_t kScanned = 8;

  NamedList() = default;
  NamedList(NamedList&&) noexcept = default;
  NamedList& operator=(NamedList&&) noexcept = default;

  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  T* find(std::string_view n) {
    const size_t at = position(n);
    return at == Index::npos ? nullptr : &items_[at];
  }
  const T* find(std::string_view n) const { return const_cast<NamedList*>(this)->find(n); }

  // Appends an item whose name is not there yet.
  T& append(T item) {
    if (indexed_) {
      indexed_->index.insert(Name()(item), items_.size());
    } else if (items_.size() == kScanned) {
      build_index();
      indexed_->index.insert(Name()(item), items_.size());
    }
    items_.push_back(std::move(item));
    return items_.back();
  }

  bool remove(std::string_view n) {
    compact();
    const size_t at = indexed_ ? indexed_->index.erase(n, name_at()) : position(n);
    if (at == Index::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    if (indexed_) indexed_->index.close_gap(at);
    return true;
  }

  bool remove_later(std::string_view n) {
    // A scanned list is short: closing its gap at once costs no more.
    if (!indexed_) return remove(n);
    const size_t at = indexed_->index.erase(n, name_at());
    if (at == Index::npos) return false;
    indexed_->holes.push_back(static_cast<uint32_t>(at));
    items_[at] = T();  // what it held is freed now
    return true;
  }

  void compact() {
    if (!indexed_ || indexed_->holes.empty()) return;
    std::vector<uint32_t>& holes = indexed_->holes;
    std::sort(holes.begin(), holes.end());
    size_t kept = 0, next_hole = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (next_hole < holes.size() && holes[next_hole] == i) {
        ++next_hole;
        continue;
      }
      if (kept != i) {
        indexed_->index.reposition(Name()(items_[i]), i, kept);
        items_[kept] = std::move(items_[i]);
      }
      ++kept;
    }
    items_.resize(kept);
    holes.clear();
  }

 private:
  using Index = FlatIndex<NoCaseHash, NoCaseEqual>;
  // The index of a list past kScanned items, and the holes remove_later
  // left in it until compact().
  struct Indexed {
    Index index;
    std::vector<uint32_t> holes;
  };

  auto name_at() const {
    return [this](size_t i) { return Name()(items_[i]); };
  }
  size_t position(std::string_view n) const {
    if (indexed_) return indexed_->index.find(n, name_at());
    for (size_t i = 0; i < items_.size(); ++i)
      if (NoCaseEqual()(Name()(items_[i]), n)) return i;
    return Index::npos;
  }
  void build_index() {
    indexed_ = std::make_unique<Indexed>();
    indexed_->index.reserve(kScanned * 2);
    for (size_t i = 0; i < items_.size(); ++i) indexed_->index.insert(Name()(items_[i]), i);
  }

  std::vector<T> items_;
  std::unique_ptr<Indexed> indexed_;
};

// A value's bytes: up to kLocal of them (a DWORD, a short text) kept in
// place, longer ones in one block of their own, so that a small value costs
// no allocation besides its node.
class ValueBytes {
 public:
  static constexpr size_t kLocal = 8;

  ValueBytes() = default;
  explicit ValueBytes(const std::vector<uint8_t>& bytes) { assign(bytes.data(), bytes.size()); }
  ValueBytes(const ValueBytes& other) { assign(other.data(), other.size()); }
  ValueBytes(ValueBytes&& other) noexcept : size_(other.size_) {
    std::memcpy(&store_, &other.store_, sizeof store_);
    other.size_ = 0;
  }
  ValueBytes& operator=(const ValueBytes& other) {
    if (this != &other) {
      ValueBytes copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ValueBytes& operator=(ValueBytes&& other) noexcept {
    if (this != &other) {
      release();
      size_ = other.size_;
      std::memcpy(&store_, &other.store_, sizeof store_);
      other.size_ = 0;
    }
    return *this;
  }
  ValueBytes& operator=(const std::vector<uint8_t>& bytes) { return *this = ValueBytes(bytes); }
  ~ValueBytes() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return size_ > kLocal ? store_.heap : store_.local; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t operator[](size_t i) const { return data()[i]; }
  uint8_t back() const { return data()[size_ - 1]; }
  // A copy as the registry's callers take it.
  operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }

  friend bool operator==(const ValueBytes& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }

 private:
  void assign(const uint8_t* p, size_t n) {
    if (n > kLocal) {
      store_.heap = new uint8_t[n];
      std::memcpy(store_.heap, p, n);
    } else if (n) {
      std::memcpy(store_.local, p, n);
    }
    size_ = n;
  }
  void release() {
    if (size_ > kLocal) delete[] store_.heap;
    size_ = 0;
  }

  union Store {
    uint8_t* heap;
    uint8_t local[kLocal];
  } store_{};
  size_t size_ = 0;
};

struct ValueNode {
  std::string name;
  uint32_t type = 0;
  ValueBytes data;
};

struct KeyNode;

struct ValueName {
  std::string_view operator()(const ValueNode& v) const { return v.name; }
};
struct KeyName {
  std::string_view operator()(const std::unique_ptr<KeyNode>& k) const;
};

struct KeyNode {
  std::string name;
  NamedList<ValueNode, ValueName> values;
  NamedList<std::unique_ptr<KeyNode>, KeyName> subkeys;

  KeyNode* find_subkey(std::string_view n) const;
  // Adds a subkey that is not there yet.
  KeyNode* add_subkey(std::string_view n);
  // Removes a subkey and everything below it; false when absent.
  bool delete_subkey(std::string_view n);
  ValueNode* find_value(std::string_view n) { return values.find(n); }
  const ValueNode* find_value(std::string_view n) const { return values.find(n); }
  // Replaces the value's type and data, keeping its place; appends when new.
  void set_value(std::string_view n, uint32_t type, std::vector<uint8_t> data);
  bool delete_value(std::string_view n) { return values.remove(n); }
};

inline std::string_view KeyName::operator()(const std::unique_ptr<KeyNode>& k) const {
  return k->name;
}

// A name one line of the file can hold: key names are non-empty, hold no
// backslash and are at most 255 bytes; neither kind holds CR, LF or NUL.
bool valid_key_name(std::string_view name);
bool valid_value_name(std::string_view name);

// Parses a whole hive file into root (whose name is the hive's, e.g.
// "HKEY_LOCAL_MACHINE"; keys of any other hive are an error). On failure
// returns false with *error = "<file>:<line>: <message>" and root unchanged.
// An empty file (or one of blanks only) is an empty hive.
//
// Accepted besides what write_regfile writes: LF or CRLF line ends, blank
// lines, lines starting with ';' (comments), blanks around '=' and hex bytes,
// hex lines continued with '\' at the end, key lines for a key seen before
// (they add to it), "[-KEY]" (deletes the key and all below it) and
// "Name"=- (deletes the value), as regedit applies them.
bool parse_regfile(std::string_view bytes, std::string_view file, KeyNode* root,
                   std::string* error);

// The file text for root: "REGEDIT4", then every key below the root (and
// the root itself when it has values) in creation order, with the values of
// each in creation order.
std::string write_regfile(const KeyNode& root);

}  // namespace platform::registry::detail
