// Registry hive files (REGEDIT4 text), as a user, another tool or a damaged
// disk left them.
//
// A file that parses is written back in the regedit form, and that form
// parses to a tree that writes the same text again. A file that does not
// parse leaves the tree untouched and says where it failed.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "regfile.h"

namespace detail = platform::registry::detail;

namespace {

// Bounds every name and nesting depth read from the file, and checks that
// each value and subkey is the one its name finds (small keys compare
// names, larger ones go through their index): no hole is left by a
// deletion and no name is filed twice or at a stale position. A value's
// bytes, kept in its node or in a block of their own by their count, keep
// their count and content when copied, moved and assigned over the bytes
// of the value before it.
void check_tree(const detail::KeyNode& key, size_t depth) {
  FUZZ_CHECK(depth <= detail::kMaxKeyDepth);
  detail::ValueBytes previous;
  for (const auto& v : key.values) {
    FUZZ_CHECK(v.name.size() <= detail::kMaxValueNameLength);
    FUZZ_CHECK(key.find_value(v.name) == &v);
    const std::vector<uint8_t> bytes = v.data;
    FUZZ_CHECK(bytes.size() == v.data.size());
    detail::ValueBytes copy(v.data);
    FUZZ_CHECK(copy == bytes);
    previous = std::move(copy);
    FUZZ_CHECK(previous == bytes && copy.empty());
    previous = v.data;
    FUZZ_CHECK(previous == bytes);
  }
  for (const auto& sub : key.subkeys) {
    FUZZ_CHECK(sub != nullptr);
    FUZZ_CHECK(detail::valid_key_name(sub->name));
    FUZZ_CHECK(key.find_subkey(sub->name) == sub.get());
    check_tree(*sub, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  detail::KeyNode root;
  root.name = "HKEY_LOCAL_MACHINE";
  std::string error;
  if (!detail::parse_regfile(text, "hive", &root, &error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(root.values.empty() && root.subkeys.empty());
    return 0;
  }
  check_tree(root, 0);
  const std::string written = detail::write_regfile(root);
  detail::KeyNode again;
  again.name = "HKEY_LOCAL_MACHINE";
  FUZZ_CHECK(detail::parse_regfile(written, "written", &again, &error));
  FUZZ_CHECK(detail::write_regfile(again) == written);
  return 0;
}
