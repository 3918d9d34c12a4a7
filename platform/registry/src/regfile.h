// The in-memory form of a hive and its REGEDIT4 text file.
//
// A hive is a tree of keys; each key keeps its subkeys and values in the
// order they were created, names in the case they were created with, and
// values as raw bytes with their type number. The file form is the one
// regedit exports: Windows-1252 bytes, CRLF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry::detail {

// The Windows registry's own limits: deeper or longer names are refused,
// which also bounds the recursion over a tree read from a file.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct ValueNode {
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct KeyNode {
  std::string name;
  std::vector<ValueNode> values;
  std::vector<std::unique_ptr<KeyNode>> subkeys;

  KeyNode* find_subkey(std::string_view n) const;
  size_t subkey_index(std::string_view n) const;  // subkeys.size() when absent
  KeyNode* add_subkey(std::string_view n);
  ValueNode* find_value(std::string_view n);
  const ValueNode* find_value(std::string_view n) const;
  // Replaces the value's type and data, keeping its place; appends when new.
  void set_value(std::string_view n, uint32_t type, std::vector<uint8_t> data);
  bool delete_value(std::string_view n);
};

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
