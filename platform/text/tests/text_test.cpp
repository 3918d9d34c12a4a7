/*
 * Checks the platform::text helpers: conversion between Windows-1252 and UTF-8, case handling, and
 * copying or viewing fixed-size character fields. The conversion to UTF-8 is compared with iconv
 * as an independent reference, and the way back is checked by a round trip and a table of awkward
 * input. The field tests fill their buffers with a marker character, so a write beyond the
 * expected bytes shows up. The tests share no state and can run in any order.
 */
#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace {

namespace text = platform::text;

// iconv's CP1252 to UTF-8 for one byte; empty when iconv has no mapping.
std::string iconv_to_utf8(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  // A missing converter gets its own marker, because an empty result already means that this one
  // byte is undefined.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?iconv";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t inleft = 1, outleft = sizeof out;
  const size_t rc = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return {};
  // iconv counts outleft down as it writes: a three-byte character leaves 5 of 8, so 3 bytes are
  // returned.
  return std::string(out, sizeof out - outleft);
}

TEST(Cp1252, MatchesIconvForEveryDefinedByte) {
  int compared = 0;
  for (int b = 1; b < 256; ++b) {
    const std::string expected = iconv_to_utf8(static_cast<uint8_t>(b));
    ASSERT_NE(expected, "?iconv") << "iconv lacks CP1252";
    const std::string ours = text::to_utf8(std::string(1, static_cast<char>(b)));
    if (expected.empty()) {
      // Undefined in the code page: kept as the C1 control of the same value.
      EXPECT_EQ(static_cast<uint32_t>(text::to_unicode(static_cast<uint8_t>(b))), static_cast<uint32_t>(b));
      continue;
    }
    EXPECT_EQ(ours, expected) << "byte 0x" << std::hex << b;
    ++compared;
  }
  // Skipped bytes would otherwise go unnoticed: 255 bytes are tried, and at most five may be
  // undefined.
  EXPECT_GE(compared, 250);
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  bool lossy = true;
  EXPECT_EQ(text::from_utf8(text::to_utf8(all), '?', &lossy), all);
  EXPECT_FALSE(lossy);
}

TEST(Cp1252, FromUtf8ReplacesWhatCannotBeShown) {
  // A malformed sequence yields one replacement, not one per byte: the three surrogate bytes
  // before x give a single question mark.
  struct Case {
    const char* utf8;
    const char* expected;
    bool lossy;
  } cases[] = {
      {"plain", "plain", false},
      {"\xE2\x82\xAC 5", "\x80 5", false},       // euro sign
      {"\xC5\x92uvre", "\x8Cuvre", false},       // OE ligature
      {"\xE4\xB8\xAD", "?", true},                // CJK: not in the code page
      {"a\xC3", "a?", true},                      // truncated sequence
      {"\xC0\xAF", "?", true},                    // overlong encoding of '/'
      {"\xED\xA0\x80x", "?x", true},              // surrogate
      {"\xF0\x9F\x98\x80!", "?!", true},          // emoji
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected flag, so the check passes only if from_utf8 writes it
    // in both outcomes.
    bool lossy = !c.lossy;
    EXPECT_EQ(text::from_utf8(c.utf8, '?', &lossy), c.expected) << c.utf8;
    EXPECT_EQ(lossy, c.lossy) << c.utf8;
  }
}

TEST(Cp1252, CaseMapping) {
  // The distance between cases varies: 0xE9 to 0xC9 is 0x20, 0x9A to 0x8A is 0x10, and 0xFF to
  // 0x9F is 0x60.
  struct Case {
    uint8_t lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xE9, 0xC9},
               {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const auto& p : pairs) {
    // Without the cast, a signed char holding 0xC0 would compare as -64 rather than 192.
    EXPECT_EQ(static_cast<uint8_t>(text::to_upper(static_cast<char>(p.lower))), p.upper);
    EXPECT_EQ(static_cast<uint8_t>(text::to_lower(static_cast<char>(p.upper))), p.lower);
  }
  // No case: division and multiplication signs, sharp s, micro, digits, the undefined bytes.
  for (int b : {0xF7, 0xD7, 0xDF, 0xB5, int('5'), 0x81, 0x9D}) {
    EXPECT_EQ(static_cast<uint8_t>(text::to_upper(static_cast<char>(b))), b);
    EXPECT_EQ(static_cast<uint8_t>(text::to_lower(static_cast<char>(b))), b);
  }
}

TEST(Cp1252, CompareWithoutCase) {
  EXPECT_TRUE(text::equal_nocase("SARVID\\Protocols", "sarvid\\PROTOCOLS"));
  EXPECT_TRUE(text::equal_nocase("\xC9t\xC9", "\xE9t\xE9"));
  EXPECT_FALSE(text::equal_nocase("abc", "abcd"));
  EXPECT_LT(text::compare_nocase("abc", "ABD"), 0);
  EXPECT_GT(text::compare_nocase("b", "A"), 0);
  // When one text is a prefix of the other, the shorter sorts first.
  EXPECT_LT(text::compare_nocase("ab", "AB c"), 0);
  EXPECT_EQ(text::compare_nocase("", ""), 0);
  EXPECT_TRUE(text::starts_with_nocase("Brelloc_01", "BRELLOC"));
  EXPECT_FALSE(text::starts_with_nocase("Br", "BRELLOC"));
}

TEST(CopyField, AlwaysTerminatesWithinBounds) {
  // The size includes the terminator, so "hello" in a field of 5 keeps four characters.
  struct Case {
    const char* src;
    size_t size;
    const char* expected;
    size_t copied;
  } cases[] = {
      {"hello", 8, "hello", 5}, {"hello", 6, "hello", 5}, {"hello", 5, "hell", 4},
      {"hello", 1, "", 0},      {"", 4, "", 0},
  };
  for (const auto& c : cases) {
    // Larger than the largest size in the table, so buf[c.size] stays inside the array.
    char buf[10];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(text::copy_field(buf, c.size, c.src), c.copied) << c.src << "/" << c.size;
    EXPECT_STREQ(buf, c.expected);
    EXPECT_EQ(buf[c.size], 'X') << "wrote past the field";
  }
  char none[1] = {'X'};
  // A zero-size field has no room even for the terminator, so nothing may be written.
  EXPECT_EQ(text::copy_field(none, 0, "abc"), 0u);
  EXPECT_EQ(none[0], 'X');
  // A default string_view has no storage at all (a null pointer).
  char empty[4] = {'X', 'X', 'X', 'X'};
  EXPECT_EQ(text::copy_field(empty, std::string_view{}), 0u);
  EXPECT_EQ(empty[0], '\0');
  EXPECT_EQ(empty[1], 'X');
  // A NUL inside the source ends the copy.
  char buf[8];
  // The explicit length 5 carries the NUL into the view; built from the bare literal, it would
  // already end at "ab".
  EXPECT_EQ(text::copy_field(buf, std::string_view("ab\0cd", 5)), 2u);
  EXPECT_STREQ(buf, "ab");
}

TEST(CopyField, FieldViewStopsAtFieldEnd) {
  // A brace list adds no terminator, so only the array size can end this view.
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(text::field_view(unterminated), "abcd");
  const char terminated[6] = {'x', 'y', 0, 'z', 0, 0};
  EXPECT_EQ(text::field_view(terminated), "xy");
  EXPECT_EQ(text::field_view(nullptr, 5), "");
}

}  // namespace
