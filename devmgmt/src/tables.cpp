/*
 * Holds the record and status tables of the three device layouts and hands them out as spans over
 * static data. A row's position is its index, so callers address records by number and the order
 * of the rows is part of the interface. Two macros put the shared rows at the front of each table,
 * which gives a shared index the same place in each layout; the rows after them belong to one
 * layout. The static assertions pin the table lengths.
 */
#include "tables.h"

#include <array>

namespace kestrad {
namespace {

// Short names for the last column of the rows: record rows take the record cache time, status rows
// the status cache time.
constexpr uint32_t C = kRecordCacheS;
constexpr uint32_t S = kStatusCacheS;

// Rows 0 to 43 of every table; the port configuration (6) and the hardware
// address (30) differ per family and are patched below.
#define KESTRAD_COMMON_ROWS(PORT_LEN, HWCLASS)                                                  \
  {0x50, 0x0600, 48, C}, {0x50, 0x0602, 21, C}, {0x50, 0x0603, 2, C}, {0x50, 0x0200, 48, C},    \
      {0x50, 0x0084, 255, C}, {0x50, 0x0531, 21, C}, {0x50, 0x0405, PORT_LEN, C},               \
      {0x50, 0x1200, 256, C}, {0x50, 0x060a, 256, C}, {0x50, 0x0601, 48, C},                    \
      {0x50, 0x0206, 80, C}, {0x50, 0x060b, 256, C}, {0x50, 0x2002, 240, C},                    \
      {0x50, 0x0e01, 4, C}, {0x50, 0x0e02, 4, C}, {0x50, 0x0e05, 4, C}, {0x50, 0x0e04, 2, C},   \
      {0x50, 0x0a00, 12, C}, {0x50, 0x0a01, 6, C}, {0x50, 0x0000, 0, C}, {0x50, 0x0c00, 8, C},  \
      {0x60, 0x0082, 19, C}, {0x50, 0x0085, 60, C}, {0x50, 0x0404, 12, C},                      \
      {0x50, 0x0406, 20, C}, {0x50, 0x1201, 6, C}, {0x50, 0x060c, 2, C},                        \
      {0x50, 0x0607, 6, C}, {0x50, 0x0608, 6, C}, {0x50, 0x0a02, 12, C},                        \
      {HWCLASS, 0x0080, 6, C}, {0x50, 0x0083, 8, C}, {0x50, 0x0403, 2, C},                      \
      {0x50, 0x0601, 48, C}, {0x50, 0x0d00, 32, C}, {0x50, 0x0d02, 297, C},                     \
      {0x50, 0x1101, 6, C}, {0x50, 0x1102, 4, C}, {0x50, 0x1103, 6, C},                         \
      {0x50, 0x0f02, 98, C}, {0x50, 0x0f01, 70, C}, {0x50, 0x1900, 4, C},                       \
      {0x50, 0x1901, 8, C}, {0x50, 0x0f00, 128, C}

// Own rows start at index 44, and from there the same number can mean different records: row 45 is
// 0x0b02 here but 0x1100 in the other two tables.
const RecordRow kFirstGenRecords[] = {
    KESTRAD_COMMON_ROWS(89, 0x50),
    {0x50, 0x0b00, 96, C},  {0x50, 0x0b02, 256, C}, {0x50, 0x0b03, 256, C},
    {0x50, 0x2001, 168, C}, {0x50, 0x0e03, 18, C},  {0x50, 0x0e04, 2, C},
    {0x50, 0x0203, 128, C}, {0x50, 0x0204, 128, C}, {0x50, 0x1100, 98, C},
    {0x50, 0x0202, 2, C},
};

const RecordRow kMiravoRecords[] = {
    KESTRAD_COMMON_ROWS(89, 0x60),
    {0x50, 0x1202, 6, C},
    {0x50, 0x1100, 98, C},
};

// The fifteen own rows take indexes 44 to 58. The Dunmar-only constants in tables.h point at the
// last five, from 0x0300 at 54 to 0x2801 at 58, so new rows belong at the end.
const RecordRow kDunmarRecords[] = {
    KESTRAD_COMMON_ROWS(98, 0x60),
    {0x50, 0x1202, 6, C},   {0x50, 0x1100, 98, C},  {0x50, 0x1203, 10, C},
    {0x50, 0x2003, 6, C},   {0x50, 0x0207, 6, C},   {0x50, 0x0408, 12, C},
    {0x50, 0x2201, 14, C},  {0x50, 0x2300, 512, C}, {0x50, 0x2400, 451, C},
    {0x50, 0x2401, 451, C}, {0x60, 0x0300, 2, C},   {0x50, 0x2501, 276, C},
    {0x50, 0x2600, 4, C},   {0x50, 0x0541, 36, C},  {0x50, 0x2801, 4, C},
};
#undef KESTRAD_COMMON_ROWS

// 44 shared rows plus 10, 2 and 15 own ones. The checks catch a lost or added row, but not two
// rows that changed places.
static_assert(std::size(kFirstGenRecords) == 54);
static_assert(std::size(kMiravoRecords) == 46);
static_assert(std::size(kDunmarRecords) == 59);

// Status rows 0 to 41; row 19 differs per family.
#define KESTRAD_COMMON_STATUS(ROW19_ITEM, ROW19_LEN)                                            \
  {50, 0, 102, S}, {37, 0, 87, S}, {40, 2017, 28, S}, {40, 2018, 59, S}, {40, 2019, 54, S},     \
      {40, 2020, 140, S}, {39, 32513, 195, S}, {24, 2, 96, S}, {21, 1, 512, S},                 \
      {21, 2, 130, S}, {21, 3, 28, S}, {47, 2, 66, S}, {16, 1, 114, S}, {16, 2, 49, S},         \
      {43, 512, 362, S}, {43, 513, 40, S}, {43, 514, 43, S}, {43, 515, 250, S},                 \
      {43, 516, 98, S}, {29, ROW19_ITEM, ROW19_LEN, S}, {27, 5, 464, S}, {27, 6, 326, S},       \
      {27, 7, 366, S}, {27, 8, 398, S}, {27, 5, 464, S}, {0, 0, 0, S}, {0, 0, 0, S},            \
      {0, 0, 0, S}, {31, 2, 464, S}, {0, 0, 0, S}, {0, 0, 0, S}, {0, 0, 0, S}, {0, 0, 0, S},    \
      {53, 2, 120, S}, {0, 0, 0, S}, {17, 3, 259, S}, {17, 2, 19, S}, {17, 0, 20, S},           \
      {45, 0, 381, S}, {45, 2, 112, S}, {45, 3, 38, S}, {45, 4, 50, S}

// The all-zero rows among the shared ones hold their places: removing one would shift the rows
// behind it, such as {53, 2} at index 33.
const StatusRow kFirstGenStatus[] = {
    KESTRAD_COMMON_STATUS(1, 82),
    {33, 1, 126, S},
};
const StatusRow kMiravoStatus[] = {
    KESTRAD_COMMON_STATUS(1, 82),
    {37, 1, 404, S},
    {39, 4096, 464, S},
    {40, 2034, 20, S},
};
// Own status rows start at 42 and do not line up between layouts: {39, 4096} is row 44 here but
// row 43 for Miravo. Code that needs such a row must take its number per family.
const StatusRow kDunmarStatus[] = {
    KESTRAD_COMMON_STATUS(4096, 86),
    {37, 1, 404, S},  {17, 5, 72, S},     {39, 4096, 464, S}, {40, 2034, 20, S},
    {53, 3, 18, S},   {47, 4097, 138, S}, {47, 4098, 454, S}, {17, 8, 1034, S},
};
#undef KESTRAD_COMMON_STATUS

// 42 shared rows plus 1, 3 and 8 own ones.
static_assert(std::size(kFirstGenStatus) == 43);
static_assert(std::size(kMiravoStatus) == 45);
static_assert(std::size(kDunmarStatus) == 50);

}  // namespace

// The span points at static storage, so it stays valid and the caller owns nothing. Layout::None
// gives an empty span, so an index must be checked against the size first.
std::span<const RecordRow> record_table(Layout l) {
  switch (l) {
    case Layout::None: break;
    case Layout::FirstGen: return kFirstGenRecords;
    case Layout::Miravo: return kMiravoRecords;
    case Layout::Dunmar: return kDunmarRecords;
  }
  return {};
}

std::span<const StatusRow> status_table(Layout l) {
  switch (l) {
    case Layout::None: break;
    case Layout::FirstGen: return kFirstGenStatus;
    case Layout::Miravo: return kMiravoStatus;
    case Layout::Dunmar: return kDunmarStatus;
  }
  return {};
}

// The answer depends on the index alone, not on the layout. A change for an index above 43
// therefore touches different records in different families.
bool is_text_row(unsigned index) {
  switch (index) {
    case 0: case 3: case 4: case 7: case 8: case 9: case 11: case 34: case 43: case 45:
      return true;
    default:
      return false;
  }
}

}  // namespace kestrad
