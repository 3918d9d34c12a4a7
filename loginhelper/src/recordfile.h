// Files of fixed-size records of 16-bit little-endian words, and the
// scrambled login entries kept in them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace mirvek {

class CRecordFile {
 public:
  explicit CRecordFile(size_t record_words);
  virtual ~CRecordFile();
  CRecordFile(const CRecordFile&) = delete;
  CRecordFile& operator=(const CRecordFile&) = delete;

  virtual bool Open(const std::filesystem::path& path, bool read_only);
  virtual void Close();
  virtual bool ReadRecord();
  virtual bool RewriteRecord();
  virtual bool AppendRecord();
  virtual bool Seek(long offset);

 protected:
  std::vector<uint16_t> record_;
  size_t words_;
  long position_ = 0;
  FILE* file_ = nullptr;
};

class CMuddyFile : public CRecordFile {
 public:
  static constexpr size_t kTextSize = 4096;
  // Longest entry text with its terminator: the length is kept in 8 bits and
  // read back signed.
  static constexpr size_t kMaxText = 127;

  explicit CMuddyFile(size_t record_words);
  ~CMuddyFile() override;

  virtual bool Get(const std::filesystem::path& file, char* tree, char* user, char* password);
  virtual bool Put(const std::filesystem::path& file, const char* tree, const char* user, const char* password);
  virtual bool ReadEntry(std::string* tree, std::string* user, std::string* password);
  virtual bool RewriteEntry(const char* tree, const char* user, const char* password);
  virtual bool AppendEntry(const char* tree, const char* user, const char* password);
  virtual bool FindEntry(const char* tree, const char* user);

  // Whether the three values fit one entry (length, no delimiters).
  static bool Fits(const char* tree, const char* user, const char* password);

 private:
  // Splits the record just read into its entry; false when it does not decode.
  bool DecodeEntry(std::string* tree, std::string* user, std::string* password);
  bool Format(const char* tree, const char* user, const char* password);
  void FillRandom();
  void Scramble();
  bool Unscramble();

  std::vector<char> text_;
};

// The record format's constants, shared with the tests.
uint16_t to_word(uint8_t byte);
bool from_word(uint16_t word, uint8_t* byte);
constexpr size_t kLengthWord = 2040;
constexpr size_t kStride = 13;
constexpr uint8_t kLengthOffset = 0x35;

// Where a record file of the given name lives: a bare file name in the
// caller's folder under the system root (created, mode 0700); a name with a
// folder or a drive where that Windows path lies (platform::paths); empty
// for a name without a usable file-name part, or a UNC path.
std::filesystem::path record_path(const char* file);

}  // namespace mirvek
