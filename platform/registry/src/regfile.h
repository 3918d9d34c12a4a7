// The in-memory form of a hive and its REGEDIT4 text file.
//
// A hive is a tree of keys; each key keeps its subkeys and values in the
// order they were created, names in the case they were created with, and
// values as raw bytes with their type number. Subkeys and values are found
// by name through a flat hash index of positions, so reading a file and changing a key cost
// time in proportion to the file, however many values one key holds. The file form is the one
// regedit exports: Windows-1252 bytes, CRLF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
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
// found by its name without case in constant time through a flat index of
// positions (the names stay in the items). Name(item) gives an item's name.
//
// remove() closes the gap at once, which costs a pass over the items after
// it; remove_later() leaves a hole instead, for a parse that may remove
// many, and compact() closes every hole in one pass. Positions, size() and
// iteration are only meaningful while there are no holes.
template <class T, class Name>
class NamedList {
 public:
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const T& operator[](size_t i) const { return items_[i]; }
  T& operator[](size_t i) { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  T* find(std::string_view n) {
    const size_t at = index_.find(n, name_at());
    return at == Index::npos ? nullptr : &items_[at];
  }
  const T* find(std::string_view n) const { return const_cast<NamedList*>(this)->find(n); }

  // Appends an item whose name is not there yet.
  T& append(T item) {
    index_.insert(Name()(item), items_.size());
    items_.push_back(std::move(item));
    return items_.back();
  }

  bool remove(std::string_view n) {
    compact();
    const size_t at = index_.erase(n, name_at());
    if (at == Index::npos) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.close_gap(at);
    return true;
  }

  bool remove_later(std::string_view n) {
    const size_t at = index_.erase(n, name_at());
    if (at == Index::npos) return false;
    if (gone_.size() < items_.size()) gone_.resize(items_.size(), false);
    gone_[at] = true;
    items_[at] = T();  // what it held is freed now
    return true;
  }

  void compact() {
    if (gone_.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (i < gone_.size() && gone_[i]) continue;
      if (kept != i) {
        index_.reposition(Name()(items_[i]), i, kept);
        items_[kept] = std::move(items_[i]);
      }
      ++kept;
    }
    items_.resize(kept);
    gone_.clear();
  }

 private:
  using Index = FlatIndex<NoCaseHash, NoCaseEqual>;
  auto name_at() const {
    return [this](size_t i) { return Name()(items_[i]); };
  }

  std::vector<T> items_;
  Index index_;
  std::vector<bool> gone_;  // holes left by remove_later, until compact()
};

struct ValueNode {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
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
