// The login library's record file as it may be found: cut short by a crash,
// damaged by stray bytes, or holding records of other entries
// (`mirvek::CMuddyFile`).
//
// Two entries are written into the file as found. Each is then the entry
// found for its tree and user, with its password; every whole record the
// file had before stays byte for byte as it was but the one an entry was
// rewritten in; the file grows by at most one record an entry, at a record
// boundary. A damaged record is skipped by its fixed size, never taken for
// the end of the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "recordfile.h"

namespace {

constexpr size_t kWords = 2048;
constexpr size_t kRecord = kWords * 2;

struct Entry {
  const char* tree;
  const char* user;
  const char* password;
};
constexpr Entry kEntries[] = {{"ACME", "ADMIN.ACME", "secret"}, {"acme", "BOB.SALES.ACME", "pw2"}};

bool found(const std::filesystem::path& file, const Entry& e) {
  mirvek::CMuddyFile muddy(kWords);
  std::string tree, user, password;
  return muddy.Open(file, true) && muddy.FindEntry(e.tree, e.user) && muddy.ReadEntry(&tree, &user, &password) &&
         tree == e.tree && user == e.user && password == e.password;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = fuzz::temp_folder("login-records") / "login.dat";
  const std::string before(reinterpret_cast<const char*>(data), size);
  fuzz::write_all(file, before);

  {
    // Reading first changes nothing.
    mirvek::CMuddyFile muddy(kWords);
    char tree[109] = "ACME", user[109] = "", password[109] = "";
    muddy.Get(file, tree, user, password);
    FUZZ_CHECK(fuzz::read_all(file) == before);
  }
  for (const Entry& e : kEntries) {
    mirvek::CMuddyFile muddy(kWords);
    FUZZ_CHECK(muddy.Put(file, e.tree, e.user, e.password));
    FUZZ_CHECK(found(file, e));
  }
  for (const Entry& e : kEntries) FUZZ_CHECK(found(file, e));

  const std::string after = fuzz::read_all(file);
  const size_t whole = size / kRecord;
  FUZZ_CHECK(after.size() % kRecord == 0 || after.size() == size);
  FUZZ_CHECK(after.size() <= (size > whole * kRecord ? whole + 1 : whole) * kRecord + 2 * kRecord);
  size_t changed = 0;
  for (size_t r = 0; r < whole; ++r)
    changed += std::string_view(after).substr(r * kRecord, kRecord) != std::string_view(before).substr(r * kRecord, kRecord);
  FUZZ_CHECK(changed <= 2);
  return 0;
}
