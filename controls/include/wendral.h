// Wendral: the error display by numeric code, and the two-way value table
// that the user-interface libraries share.
#pragma once

#include <cstdint>
#include <map>

#define WENDRAL_API __attribute__((visibility("default")))

// One pair of a value table: {first, second}.
struct CUiIdPair {
  int32_t first;
  int32_t second;
};
static_assert(sizeof(CUiIdPair) == 8);

// A two-way value table built from constant pairs: a value on either side
// answers the value paired with it, or that side's default. A later pair
// with the same key replaces the earlier answer.
class WENDRAL_API CUiIdMap {
 public:
  CUiIdMap(const CUiIdPair* pairs, int count, int default_second, int default_first);
  virtual ~CUiIdMap();

  int LookupSecond(int first) const;
  int LookupFirst(int second) const;

 private:
  int default_second_;
  int default_first_;
  std::map<int, int> forward_;
  std::map<int, int> reverse_;
};

// {string id, code} for every code with a message of its own.
inline constexpr int kUiErrorTableCount = 83;
WENDRAL_API extern const CUiIdPair UiErrorTable[kUiErrorTableCount];
// The lookup's answer for a code without a message of its own.
inline constexpr int kUiErrorNoMessage = 61556;

// Shows the message of code in the modal Error dialog. A code without a
// message of its own shows a generic message that names the code. Returns 1
// when the dialog was closed with OK, else 0. The second argument is unused.
WENDRAL_API unsigned UiDisplayError(unsigned code, uint32_t reserved);
// As above; the message is a format whose two integer placeholders take a
// and b (code 2000: "Please specify a value from %d to %d for this field.").
WENDRAL_API unsigned UiDisplayError(unsigned code, uint32_t reserved, int a, int b);

// The library's file version: four 16-bit parts, most significant first.
extern "C" WENDRAL_API const uint16_t* WendralFileVersion(void);
