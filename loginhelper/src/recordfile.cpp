/*
 * Stores directory logins in a file of equal-sized records and finds them again by tree and user.
 * A write passes from Put through Format, which builds one marked text, and Scramble, which
 * spreads it over the record's words, to the file; a read runs the same path backwards through
 * Unscramble and DecodeEntry. The steps share record_, text_ and position_, the start of the
 * record last read or appended, so order matters: FindEntry must place the file before ReadEntry,
 * and ReadEntry must load the record before RewriteEntry changes it. Buffers that held a password
 * are wiped after use.
 */
#include "recordfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mirvek {

namespace fs = std::filesystem;

// The byte-to-word transform: the high byte carries the value masked, the
// low byte a check of it, so a word changed by hand is noticed on reading.
uint16_t to_word(uint8_t byte) {
  // '[' (0x5B) gives high byte 0xFE and low byte 0x32, since 91 * 37 + 11 = 3378 and 3378 mod 256
  // = 50; the word is 0xFE32.
  const uint8_t high = byte ^ 0xA5;
  const uint8_t low = static_cast<uint8_t>(byte * 37u + 11u);
  return static_cast<uint16_t>(high << 8 | low);
}

bool from_word(uint16_t word, uint8_t* byte) {
  const uint8_t value = static_cast<uint8_t>((word >> 8) ^ 0xA5);
  // Of the 65536 words just 256 are valid, one for each byte value. The factor 37 is odd, so
  // different values have different check bytes and a change to one half alone cannot pass.
  if (to_word(value) != word) return false;
  *byte = value;
  return true;
}

namespace {

std::string user_folder_name() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  return std::to_string(::getuid());
}

// Opens an existing regular file for reading or update, never through a link.
FILE* open_stream(const fs::path& path, bool read_only) {
  const int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st{};
  // The check is made on the open descriptor, not the path, so the file examined is the one that
  // will be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, read_only ? "rb" : "r+b");
  // After a successful fdopen the stream owns the descriptor; only on failure must it be closed
  // here.
  if (!f) ::close(fd);
  return f;
}

const char* const kMarkers[] = {"[1+", "-1]", "[2+", "-2]", "[3+", "-3]"};

}  // namespace

fs::path record_path(const char* file) {
  if (!file) return {};
  const std::string name(file, strnlen(file, 4096));
  const size_t cut = name.find_last_of("/\\:");
  const std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  // "dir/" and "C:\\" end in a separator and leave no file name. The empty path they yield makes
  // Open fail, so the exports answer 0.
  if (last.empty() || last == "." || last == "..") return {};
  // A name with a folder or a drive is the caller's file (a shared one,
  // say), where the caller's Windows path puts it; its folder must exist.
  if (cut != std::string::npos) return platform::paths::from_windows(name).value_or(fs::path());
  const fs::path folder = platform::paths::root() / "users" / user_folder_name();
  // This runs for lookups too, so asking for a bare name creates the user's folder even when no
  // file is there.
  if (!platform::paths::ensure_dir(folder)) return {};
  ::chmod(folder.c_str(), 0700);
  return folder / name;
}

CRecordFile::CRecordFile(size_t record_words) : record_(record_words, 0), words_(record_words) {}

CRecordFile::~CRecordFile() {
  platform::secure_wipe(record_.data(), record_.size() * sizeof(uint16_t));
  Close();
}

bool CRecordFile::Open(const fs::path& path, bool read_only) {
  Close();
  if (path.empty()) return false;
  if (read_only) {
    file_ = open_stream(path, true);
    return file_ != nullptr;
  }
  // symlink_status looks at the link itself: a dangling link counts as existing, is not created
  // through, and is then refused by open_stream.
  if (!fs::exists(fs::symlink_status(path))) {
    // With O_EXCL, losing a race to another creator just fails here; the loop below then opens the
    // file the other one made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  // An existing file keeps its mode: a file the caller shares is theirs to share.
  for (int attempt = 0; attempt < 10 && !file_; ++attempt) file_ = open_stream(path, false);
  return file_ != nullptr;
}

void CRecordFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool CRecordFile::ReadRecord() {
  if (!file_) return false;
  // Taken before the read, so RewriteRecord and FindEntry can return to the start of this record.
  position_ = std::ftell(file_);
  std::vector<uint8_t> bytes(words_ * 2);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file_);
  // A partial record counts as the end of the file, and record_ keeps its former contents.
  if (got != bytes.size()) {
    platform::secure_wipe(bytes.data(), bytes.size());
    return false;
  }
  for (size_t i = 0; i < words_; ++i) record_[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  platform::secure_wipe(bytes.data(), bytes.size());
  return true;
}

namespace {

bool write_words(FILE* f, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  platform::secure_wipe(bytes.data(), bytes.size());
  return ok;
}

}  // namespace

bool CRecordFile::RewriteRecord() {
  // The seek is needed twice over: it goes back over the record just read, and stdio demands
  // repositioning when an update stream turns from reading to writing.
  if (!file_ || std::fseek(file_, position_, SEEK_SET) != 0) return false;
  return write_words(file_, record_) && std::fflush(file_) == 0;
}

bool CRecordFile::AppendRecord() {
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) return false;
  position_ = std::ftell(file_);
  // A file cut short by a crash gets its next record at a record boundary.
  const long size = static_cast<long>(words_ * 2);
  if (position_ % size != 0) {
    // With 4096-byte records, a file of 12291 bytes gets its next record at 12288, over the 3
    // stray bytes.
    position_ -= position_ % size;
    if (std::fseek(file_, position_, SEEK_SET) != 0) return false;
  }
  const bool ok = write_words(file_, record_);
  return std::fflush(file_) == 0 && ok;
}

bool CRecordFile::Seek(long offset) { return file_ && std::fseek(file_, offset, SEEK_SET) == 0; }

CMuddyFile::CMuddyFile(size_t record_words) : CRecordFile(record_words), text_(kTextSize, 0) {}

CMuddyFile::~CMuddyFile() { platform::secure_wipe(text_.data(), text_.size()); }

bool CMuddyFile::Fits(const char* tree, const char* user, const char* password) {
  if (!tree || !user || !password) return false;
  size_t total = 0;
  for (const char* v : {tree, user, password}) {
    const std::string_view s(v);
    for (const char* m : kMarkers)
      if (s.find(m) != std::string_view::npos) return false;
    total += s.size();
  }
  // Six markers of 3 characters make 18, plus 1 for the terminator: the three values together may
  // have 108 characters. The same sum is why a caller's buffer of 109 bytes holds any one of them.
  return total + 18 + 1 <= kMaxText;
}

bool CMuddyFile::Format(const char* tree, const char* user, const char* password) {
  if (!Fits(tree, user, password)) return false;
  std::memset(text_.data(), 0, text_.size());
  std::snprintf(text_.data(), text_.size(), "[1+%s-1][2+%s-2][3+%s-3]", password, tree, user);
  return true;
}

void CMuddyFile::FillRandom() {
  std::random_device device;
  std::uniform_int_distribution<int> byte(0, 255);
  // The filler is made of valid words, so the check byte does not tell it from text. It must run
  // before Scramble, whose words it would otherwise overwrite.
  for (uint16_t& w : record_) w = to_word(static_cast<uint8_t>(byte(device)));
}

void CMuddyFile::Scramble() {
  // The length counts the terminator. "secret", "ACME" and "ADMIN.ACME" make 20 + 18 + 1 = 39,
  // stored as 39 + 0x35 = 92. The longest text ends at word 126 * 13 = 1638, well below the length
  // word at 2040.
  const size_t length = std::strlen(text_.data()) + 1;
  record_[kLengthWord] = to_word(static_cast<uint8_t>(length + kLengthOffset));
  for (size_t i = 0; i < length; ++i) record_[i * kStride] = to_word(static_cast<uint8_t>(text_[i]));
}

bool CMuddyFile::Unscramble() {
  std::memset(text_.data(), 0, text_.size());
  if (record_.size() <= kLengthWord) return false;
  uint8_t stored = 0;
  if (!from_word(record_[kLengthWord], &stored)) return false;
  // The subtraction wraps in 8 bits and is then read signed: a stored 181 gives 128, which becomes
  // -128 and fails the test for less than 1.
  const int length = static_cast<int8_t>(static_cast<uint8_t>(stored - kLengthOffset));
  if (length < 1 || static_cast<size_t>(length) > kMaxText) return false;
  for (int i = 0; i < length; ++i) {
    uint8_t c = 0;
    if (!from_word(record_[static_cast<size_t>(i) * kStride], &c)) return false;
    text_[static_cast<size_t>(i)] = static_cast<char>(c);
  }
  // The terminator must be where the length says, and nowhere before.
  return text_[static_cast<size_t>(length - 1)] == 0 && std::strlen(text_.data()) == static_cast<size_t>(length - 1);
}

bool CMuddyFile::ReadEntry(std::string* tree, std::string* user, std::string* password) {
  return ReadRecord() && DecodeEntry(tree, user, password);
}

bool CMuddyFile::DecodeEntry(std::string* tree, std::string* user, std::string* password) {
  if (!Unscramble()) return false;
  const std::string_view t(text_.data());
  const size_t p1 = t.find("[1+"), e1 = t.find("-1]"), e2 = t.find("-2]"), e3 = t.find("-3]");
  if (p1 == std::string_view::npos || e1 == std::string_view::npos || e2 == std::string_view::npos ||
      e3 == std::string_view::npos)
    return false;
  // The 6 spans a closing marker and the next opening one. In
  // "[1+secret-1][2+ACME-2][3+ADMIN.ACME-3]" e1 is 9, the tree starts at 15, e2 is 19 and the user
  // starts at 25. Smaller distances would make the lengths below wrap around.
  if (e1 < p1 + 3 || e2 < e1 + 6 || e3 < e2 + 6) return false;
  password->assign(t.substr(p1 + 3, e1 - p1 - 3));
  tree->assign(t.substr(e1 + 6, e2 - e1 - 6));
  user->assign(t.substr(e2 + 6, e3 - e2 - 6));
  return true;
}

// Expects the old record in record_: words that Scramble does not set are written back as they
// were read.
bool CMuddyFile::RewriteEntry(const char* tree, const char* user, const char* password) {
  if (!Format(tree, user, password)) return false;
  Scramble();
  return RewriteRecord();
}

bool CMuddyFile::AppendEntry(const char* tree, const char* user, const char* password) {
  if (!Format(tree, user, password)) return false;
  FillRandom();
  Scramble();
  return AppendRecord();
}

// A null user matches the first entry of the tree. On success the file stands at the start of the
// match, ready for ReadEntry.
bool CMuddyFile::FindEntry(const char* tree, const char* user) {
  if (!tree || !Seek(0)) return false;
  std::string t, u, p;
  bool found = false;
  // A whole record that does not decode (stray bytes in the file) is skipped
  // by its size, never taken for the end: an entry appended behind it must
  // be found again. Only the end of the file, or a record cut short, ends the
  // search.
  while (ReadRecord()) {
    if (!DecodeEntry(&t, &u, &p)) continue;
    if (platform::text::equal_nocase(t, tree) && (!user || platform::text::equal_nocase(u, user))) {
      found = Seek(position_);
      break;
    }
  }
  platform::secure_wipe(p.data(), p.size());
  return found;
}

bool CMuddyFile::Get(const fs::path& file, char* tree, char* user, char* password) {
  if (!tree || !user || !password) return false;
  // tree is both the key and an output: it comes back in the stored spelling. When nothing is
  // found the three buffers stay untouched.
  const std::string wanted = tree;
  bool ok = Open(file, true) && FindEntry(wanted.c_str(), nullptr);
  if (ok) {
    std::string t, u, p;
    ok = ReadEntry(&t, &u, &p);
    if (ok) {
      platform::text::copy_field(tree, 109, t);
      platform::text::copy_field(user, 109, u);
      platform::text::copy_field(password, 109, p);
    }
    platform::secure_wipe(p.data(), p.size());
  }
  Close();
  return ok;
}

bool CMuddyFile::Put(const fs::path& file, const char* tree, const char* user, const char* password) {
  // Fits comes first so that values the record cannot hold do not create an empty file.
  if (!Fits(tree, user, password) || !Open(file, false)) return false;
  bool ok;
  if (FindEntry(tree, user)) {
    std::string t, u, p;
    ok = ReadEntry(&t, &u, &p) && RewriteEntry(tree, user, password);  // the old filler stays
    platform::secure_wipe(p.data(), p.size());
  } else {
    ok = AppendEntry(tree, user, password);
  }
  // Closing can still report a write error, so its result counts. Clearing file_ afterwards keeps
  // the destructor from closing the stream again.
  const bool closed = file_ && std::fclose(file_) == 0;
  file_ = nullptr;
  return ok && closed;
}

}  // namespace mirvek
