/*
 * Turns REGEDIT4 text into a tree of keys and values and writes such a tree back as text. The
 * parser takes one line at a time: a key line selects or creates the current key, and the value
 * lines after it fill that key. It works on a fresh tree that replaces the caller's only when the
 * whole text was read without error. The writer uses text or dword form just where that gives back
 * the same bytes, and hex for the rest, so type and data survive the round trip.
 */
#include "regfile.h"

#include <cstdio>
#include <utility>

#include "platform/text.h"

namespace platform::registry::detail {

// ---------------------------------------------------------------- the tree

KeyNode* KeyNode::find_subkey(std::string_view n) const {
  // The list answers with a pointer to its owning pointer, or null when there is no such key. The
  // node stays owned by the tree.
  const std::unique_ptr<KeyNode>* k = subkeys.find(n);
  return k ? k->get() : nullptr;
}

// Does not look for an existing key of that name, so the caller has to try find_subkey() first.
// The node has its own allocation, so the returned pointer stays good when the list grows.
KeyNode* KeyNode::add_subkey(std::string_view n) {
  auto node = std::make_unique<KeyNode>();
  node->name = std::string(n);
  return subkeys.append(std::move(node)).get();
}

bool KeyNode::delete_subkey(std::string_view n) { return subkeys.remove(n); }

// An existing value is changed in place and so keeps its position in the order and the spelling of
// its name.
void KeyNode::set_value(std::string_view n, uint32_t type, std::vector<uint8_t> data) {
  if (ValueNode* v = find_value(n)) {
    v->type = type;
    v->data = data;
    return;
  }
  values.append(ValueNode{std::string(n), type, ValueBytes(data)});
}

namespace {

bool fits_on_one_line(std::string_view name) {
  // The length of 3 is needed to include the NUL in the set; without it the set would end before
  // the NUL.
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

bool valid_key_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxKeyNameLength &&
         name.find('\\') == std::string_view::npos && fits_on_one_line(name);
}

bool valid_value_name(std::string_view name) {
  // Unlike a key name, a value name may be empty, which stands for the default value, and may hold
  // backslashes.
  return name.size() <= kMaxValueNameLength && fits_on_one_line(name);
}

// ---------------------------------------------------------------- reading

namespace {

struct Line {
  // Points into the bytes being parsed, so it is good only as long as they are.
  std::string_view text;
  size_t number;  // 1-based
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Gives -1 for any other character, which lets callers tell it from the digit 0.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to max_digits hex digits and nothing else.
bool parse_hex_number(std::string_view s, size_t max_digits, uint32_t* out) {
  // The limit on digits also guards against overflow: callers pass at most 8, which just fill 32
  // bits. *out is left alone on failure.
  if (s.empty() || s.size() > max_digits) return false;
  uint32_t v = 0;
  for (char c : s) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

// The file's lines one after the other, without their line ends; nothing
// is copied or kept, so a file of many lines costs no list of them.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(bytes) {}
  bool next(Line* out) {
    // Text ending in a line end yields no extra empty line after it.
    if (start_ >= bytes_.size()) return false;
    size_t end = bytes_.find('\n', start_);
    if (end == std::string_view::npos) end = bytes_.size();
    std::string_view t = bytes_.substr(start_, end - start_);
    // Removes one CR, so that CRLF and LF files give the same text. Blank trimming would not
    // remove it.
    if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
    *out = Line{t, ++number_};
    // After a last line without a line end this lies one past the size, which the test at the top
    // allows for.
    start_ = end + 1;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t start_ = 0;
  size_t number_ = 0;
};

class Parser {
 public:
  // The file name serves only in messages. The root must already carry its hive name, as each key
  // path is checked against it.
  Parser(std::string_view file, KeyNode* root) : file_(file), root_(root) {}

  bool run(std::string_view bytes);
  const std::string& error() const { return error_; }

 private:
  // Returns false so that a caller can record the problem and leave in one statement.
  bool fail(size_t line, std::string_view message) {
    error_ = std::string(file_) + ":" + std::to_string(line) + ": " + std::string(message);
    return false;
  }
  bool key_line(const Line& line);
  bool value_line(const Line& line);
  // Reads "..." starting at s[*pos] == '"'; on success *pos is past the quote.
  bool quoted(const Line& line, std::string_view s, size_t* pos, std::string* out);
  bool hex_bytes(const Line& line, std::string_view s, std::vector<uint8_t>* out);

  std::string_view file_;
  KeyNode* root_;
  // Points to a local of run(), so it is good only during that call. value_line() takes the
  // continuation lines of hex data from it.
  Lines* lines_ = nullptr;
  // The names of the key line being read (kept to spare an allocation a line).
  std::vector<std::string_view> names_;
  // Null before the first key line and after a deletion; a value line is an error in both cases.
  KeyNode* current_ = nullptr;
  // Serves only to choose between the two messages for a value line without a key.
  bool after_deletion_ = false;
  // Deletions leave holes in their lists, closed once at the end, so a file
  // of many deletions still reads in time linear in its size.
  bool removed_ = false;
  std::string error_;
};

void compact_tree(KeyNode& key) {
  key.values.compact();
  key.subkeys.compact();
  for (const auto& sub : key.subkeys) compact_tree(*sub);
}

bool Parser::run(std::string_view bytes) {
  if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    size_t line = 1;
    // Counts the line ends before the NUL to find its line: with "a\nb" in front of it, the answer
    // is 2.
    for (size_t i = 0; i < nul; ++i) line += bytes[i] == '\n';
    return fail(line, "NUL byte in the file");
  }
  Lines lines(bytes);
  lines_ = &lines;
  auto skippable = [](std::string_view t) {
    t = trim(t);
    return t.empty() || t.front() == ';';
  };
  Line line{};
  bool more = lines.next(&line);
  while (more && skippable(line.text)) more = lines.next(&line);
  if (!more) return true;  // an empty hive
  // Blank lines and comments may come before the signature, and its case does not matter.
  if (!text::equal_nocase(trim(line.text), "REGEDIT4")) {
    return fail(line.number, "not a REGEDIT4 file (the first line must be REGEDIT4)");
  }
  while (lines.next(&line)) {
    const std::string_view t = trim_left(line.text);
    // This also rules out empty text, so front() below has a character to look at.
    if (skippable(t)) continue;
    if (t.front() == '[') {
      if (!key_line(line)) return false;
    } else if (t.front() == '"' || t.front() == '@') {
      if (!value_line(line)) return false;
    } else {
      return fail(line.number, "expected a [key] line or a value line");
    }
  }
  // Left out on the error paths, where the caller throws the tree away.
  if (removed_) compact_tree(*root_);
  return true;
}

bool Parser::key_line(const Line& line) {
  const std::string_view t = trim(line.text);
  // The size test comes first, so that a lone "[" does not reach the substr below with a wrapped
  // length.
  if (t.size() < 2 || t.back() != ']') return fail(line.number, "key line without closing ']'");
  std::string_view path = t.substr(1, t.size() - 2);
  const bool deletion = !path.empty() && path.front() == '-';
  if (deletion) path.remove_prefix(1);

  const std::string_view hive = root_->name;
  // The character after the hive name has to be a backslash, or a longer name that merely begins
  // with the hive's would pass.
  if (path.size() < hive.size() || !text::equal_nocase(path.substr(0, hive.size()), hive) ||
      (path.size() > hive.size() && path[hive.size()] != '\\')) {
    return fail(line.number, "key is not in " + std::string(hive));
  }
  // The whole path is checked before the tree is touched. The names are views into the line, not
  // copies.
  std::vector<std::string_view>& names = names_;
  names.clear();
  if (path.size() > hive.size()) {
    std::string_view rest = path.substr(hive.size() + 1);
    while (true) {
      const size_t slash = rest.find('\\');
      // Without a further backslash this is all of the rest. A path ending in a backslash leaves
      // an empty last name, which is refused.
      const std::string_view name = rest.substr(0, slash);
      if (!valid_key_name(name)) {
        return fail(line.number, name.empty() ? "empty key name in key path"
                                              : "key name longer than 255 characters");
      }
      // Tested before adding, so a path of exactly kMaxKeyDepth names is still accepted.
      if (names.size() == kMaxKeyDepth) return fail(line.number, "keys nested too deep");
      names.push_back(name);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }

  if (deletion) {
    if (names.empty()) return fail(line.number, "the hive's root key cannot be deleted");
    KeyNode* parent = root_;
    // Walks to the parent, for A\B\C through A and B, and stops at the first missing key. Deleting
    // a key that is not there is no error.
    for (size_t k = 0; parent && k + 1 < names.size(); ++k) parent = parent->find_subkey(names[k]);
    if (parent) removed_ |= parent->subkeys.remove_later(names.back());
    // The deleted node may have been the current key or lie above it, so the pointer must not be
    // used again.
    current_ = nullptr;
    after_deletion_ = true;
    return true;
  }
  KeyNode* node = root_;
  for (std::string_view name : names) {
    // A key named twice is taken up again rather than doubled, and missing parents are created on
    // the way.
    KeyNode* next = node->find_subkey(name);
    node = next ? next : node->add_subkey(name);
  }
  current_ = node;
  after_deletion_ = false;
  return true;
}

// Undoes append_quoted(): the six characters "a\"b" including the outer quotes give a"b and move
// *pos from 0 to 6.
bool Parser::quoted(const Line& line, std::string_view s, size_t* pos, std::string* out) {
  size_t p = *pos + 1;
  out->clear();
  while (true) {
    if (p >= s.size()) return fail(line.number, "unterminated quoted text");
    const char c = s[p];
    if (c == '"') break;
    if (c == '\\') {
      if (p + 1 >= s.size() || (s[p + 1] != '\\' && s[p + 1] != '"')) {
        return fail(line.number, "unknown escape in quoted text (only \\\\ and \\\" are known)");
      }
      out->push_back(s[p + 1]);
      p += 2;
      continue;
    }
    out->push_back(c);
    ++p;
  }
  *pos = p + 1;
  return true;
}

bool Parser::hex_bytes(const Line& line, std::string_view s, std::vector<uint8_t>* out) {
  out->clear();
  // No bytes at all is valid data and gives a value of length zero.
  if (trim(s).empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = s.find(',', start);
    // For the last item comma is npos; the count is then still larger than what is left, and
    // substr cuts it at the end.
    const std::string_view item = trim(s.substr(start, comma - start));
    if (item.empty()) {
      // A trailing comma is tolerated; an empty byte between two is not.
      if (comma == std::string_view::npos && !out->empty()) return true;
      return fail(line.number, "empty byte in hex data");
    }
    uint32_t b = 0;
    // One digit is enough for a byte, so "a" and "0a" both give 10.
    if (!parse_hex_number(item, 2, &b)) return fail(line.number, "invalid byte in hex data");
    out->push_back(static_cast<uint8_t>(b));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool Parser::value_line(const Line& line) {
  // Checked before the line is taken apart, since each form below needs a key to act on.
  if (!current_) {
    return fail(line.number, after_deletion_ ? "value line after a key deletion"
                                             : "value line before the first key");
  }
  const std::string_view t = trim_left(line.text);
  std::string name;
  size_t pos = 0;
  // "@" leaves the name empty, which makes it the same value as one written with an empty quoted
  // name.
  if (t.front() == '@') {
    pos = 1;
  } else if (!quoted(line, t, &pos, &name)) {
    return false;
  }
  if (!valid_value_name(name)) return fail(line.number, "value name longer than 16383 characters");
  while (pos < t.size() && is_blank(t[pos])) ++pos;
  if (pos >= t.size() || t[pos] != '=') return fail(line.number, "expected '=' after the value name");
  const std::string_view data = trim(t.substr(pos + 1));

  // Only the bare dash deletes; a quoted one is a text of one character.
  if (data == "-") {
    removed_ |= current_->values.remove_later(name);
    return true;
  }
  if (!data.empty() && data.front() == '"') {
    std::string s;
    size_t p = 0;
    if (!quoted(line, data, &p, &s)) return false;
    if (p != data.size()) return fail(line.number, "text after the closing quote");
    std::vector<uint8_t> bytes(s.begin(), s.end());
    // The text form leaves out the terminator, so it is put back here: "ab" becomes the bytes 61
    // 62 00.
    bytes.push_back(0);
    current_->set_value(name, 1 /* REG_SZ */, std::move(bytes));
    return true;
  }
  if (text::starts_with_nocase(data, "dword:")) {
    uint32_t v = 0;
    if (!parse_hex_number(trim(data.substr(6)), 8, &v)) {
      return fail(line.number, "dword value needs 1 to 8 hex digits");
    }
    // Stored lowest byte first whatever the machine: dword:00000102 becomes 02 01 00 00.
    current_->set_value(name, 4 /* REG_DWORD */,
                        {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    return true;
  }
  if (text::starts_with_nocase(data, "hex")) {
    std::string_view rest = data.substr(3);
    // Plain "hex:" means this type. In "hex(N):" the N is itself read as a hex number.
    uint32_t type = 3;  // REG_BINARY
    if (!rest.empty() && rest.front() == '(') {
      const size_t close = rest.find(')');
      if (close == std::string_view::npos || !parse_hex_number(rest.substr(1, close - 1), 8, &type)) {
        return fail(line.number, "hex(N) needs a type of 1 to 8 hex digits");
      }
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':') return fail(line.number, "expected ':' after hex");
    rest.remove_prefix(1);
    // Long hex data goes on over the next lines, each but the last ending in '\'.
    std::string joined(rest);
    // A copy moves on through the lines, while line keeps the first one for messages about the
    // bytes.
    Line next = line;
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      const size_t last = next.number;
      // The message names the last line that was there, as there is no next one to point to.
      if (!lines_->next(&next)) return fail(last, "hex data continued past the end of the file");
      // Trimming drops the indentation and also blanks after the backslash, which would otherwise
      // hide the continuation.
      joined += trim(next.text);
    }
    std::vector<uint8_t> bytes;
    if (!hex_bytes(line, joined, &bytes)) return false;
    current_->set_value(name, type, std::move(bytes));
    return true;
  }
  return fail(line.number, "value data is not \"text\", dword:, hex: or hex(N):");
}

// ---------------------------------------------------------------- writing

void append_quoted(std::string* out, std::string_view s) {
  out->push_back('"');
  for (char c : s) {
    // These two are the only escapes quoted() accepts, so other characters go out unchanged.
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// A REG_SZ shows as "text" only when that gives back exactly its bytes: one
// terminator at the end, none before it, and no line break inside.
bool plain_text(const ValueBytes& data) {
  // Data of zero length must not pass, because "" would read back as one NUL byte.
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0 || data[i] == '\r' || data[i] == '\n') return false;
  }
  return true;
}

// hex bytes as regedit writes them: lines of about 80 columns, each but the
// last ending in ",\" and the next one indented by two blanks.
void append_hex(std::string* out, size_t column, const ValueBytes& data) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    out->push_back(kDigits[data[i] >> 4]);
    out->push_back(kDigits[data[i] & 15]);
    column += 2;
    // No comma follows the last byte, so the line does not look continued.
    if (i + 1 == data.size()) break;
    out->push_back(',');
    ++column;
    // Breaks after a comma once 77 columns are reached. A line starting with 8 columns, such as
    // "A"=hex:, takes 23 bytes, and a continued line with its 2 blanks takes 25.
    if (column > 76) {
      out->append("\\\r\n  ");
      column = 2;
    }
  }
}

void append_value(std::string* out, const ValueNode& v) {
  const size_t line_start = out->size();
  if (v.name.empty()) {
    out->push_back('@');
  } else {
    append_quoted(out, v.name);
  }
  out->push_back('=');
  // A text without its terminator, or with a NUL or line break inside, goes out as hex(1): instead
  // and so keeps its bytes.
  if (v.type == 1 /* REG_SZ */ && plain_text(v.data)) {
    append_quoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()),
                                        v.data.size() - 1));
  } else if (v.type == 4 /* REG_DWORD */ && v.data.size() == 4) {
    const uint32_t d = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                       static_cast<uint32_t>(v.data[2]) << 16 |
                       static_cast<uint32_t>(v.data[3]) << 24;
    char buf[16];
    // Eight digits with leading zeros: the bytes 2a 00 00 00 give dword:0000002a.
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out->append(buf);
  } else {
    if (v.type == 3 /* REG_BINARY */) {
      out->append("hex:");
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out->append(buf);
    }
    // The column already counts the name, its escapes and the prefix, so a long name makes the
    // first line hold fewer bytes.
    append_hex(out, out->size() - line_start, v.data);
  }
  out->append("\r\n");
}

void append_key(std::string* out, const KeyNode& key, const std::string& path, bool is_root) {
  // A root without values needs no block of its own, as the parser has the root from the start.
  // Any other key is written even when empty, or it would be lost.
  if (!is_root || !key.values.empty()) {
    out->append("[").append(path).append("]\r\n");
    for (const ValueNode& v : key.values) append_value(out, v);
    out->append("\r\n");
  }
  // Going through the subkeys in list order, each after its parent, lets the parser rebuild the
  // same order.
  for (const auto& sub : key.subkeys) append_key(out, *sub, path + "\\" + sub->name, false);
}

}  // namespace

bool parse_regfile(std::string_view bytes, std::string_view file, KeyNode* root,
                   std::string* error) {
  KeyNode fresh;
  // Key lines are checked against this name, so it has to be set before the parser runs.
  fresh.name = root->name;
  Parser parser(file, &fresh);
  if (!parser.run(bytes)) {
    // The caller may pass null when the message is of no interest. *root is untouched on this
    // path.
    if (error) *error = parser.error();
    return false;
  }
  *root = std::move(fresh);
  return true;
}

std::string write_regfile(const KeyNode& root) {
  std::string out = "REGEDIT4\r\n\r\n";
  // The path starts with the root's own name, so each key line carries the full path that
  // key_line() expects.
  append_key(&out, root, root.name, true);
  return out;
}

}  // namespace platform::registry::detail
