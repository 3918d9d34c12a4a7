/*
 * Tests the byte reader and writer on small buffers whose expected bytes are written out by hand,
 * so each layout is pinned independently of the code under test. Apart from byte order and text
 * fields, the cases sit at the edges: one byte too few, counts near SIZE_MAX, and empty input. One
 * test sends written bytes back through the reader, and the last checks that a wipe touches
 * nothing outside its range.
 */
#include "platform/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

using platform::ByteReader;
using platform::ByteWriter;

// Each byte is its own index plus one, so a wrong order or position shows directly in the value
// read.
const std::array<uint8_t, 8> kData = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, ReadsBothByteOrders) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // hold accessors of different return types.
    uint64_t (*read)(ByteReader&);
    uint64_t expected;
  } cases[] = {
      {"u8", [](ByteReader& r) -> uint64_t { return r.u8(); }, 0x01},
      {"u16le", [](ByteReader& r) -> uint64_t { return r.u16le(); }, 0x0201},
      {"u16be", [](ByteReader& r) -> uint64_t { return r.u16be(); }, 0x0102},
      {"u32le", [](ByteReader& r) -> uint64_t { return r.u32le(); }, 0x04030201},
      {"u32be", [](ByteReader& r) -> uint64_t { return r.u32be(); }, 0x01020304},
      {"u64le", [](ByteReader& r) -> uint64_t { return r.u64le(); }, 0x0807060504030201ull},
  };
  for (const auto& c : cases) {
    ByteReader r(kData);
    EXPECT_EQ(c.read(r), c.expected) << c.name;
    EXPECT_TRUE(r.ok()) << c.name;
  }
}

TEST(ByteReader, ReadPastEndFailsAndSticks) {
  struct Case {
    // In the failing cases the skip leaves exactly one byte too few: 5 leaves 3 of the 4 bytes a
    // 32-bit read needs, 1 leaves 7 of 8.
    size_t skip;
    uint64_t (*read)(ByteReader&);
  } cases[] = {
      {8, [](ByteReader& r) -> uint64_t { return r.u8(); }},
      {7, [](ByteReader& r) -> uint64_t { return r.u16le(); }},
      {6, [](ByteReader& r) -> uint64_t { return r.u16be(); }},  // fits: control
      {5, [](ByteReader& r) -> uint64_t { return r.u32le(); }},
      {5, [](ByteReader& r) -> uint64_t { return r.u32be(); }},
      {1, [](ByteReader& r) -> uint64_t { return r.u64le(); }},
  };
  for (const auto& c : cases) {
    ByteReader r(kData);
    ASSERT_TRUE(r.skip(c.skip));
    const uint64_t v = c.read(r);
    if (c.skip == 6) {
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(v, 0x0708u);
      continue;
    }
    EXPECT_FALSE(r.ok()) << "skip " << c.skip;
    EXPECT_EQ(v, 0u);
    // Once failed, even a read that would fit answers 0.
    EXPECT_EQ(r.u8(), 0u);
    // The failed read did not move the position, so bytes are still there after most skips;
    // remaining() reports 0 because of the failure.
    EXPECT_EQ(r.remaining(), 0u);
  }
}

TEST(ByteReader, HugeCountsDoNotWrap) {
  ByteReader r(kData);
  r.u8();
  // The position is 1 here, so position plus count would wrap to 0 and look valid. The reader
  // compares the count with the 7 bytes left instead.
  EXPECT_TRUE(r.take(SIZE_MAX).empty());
  EXPECT_FALSE(r.ok());

  ByteReader s(kData);
  EXPECT_FALSE(s.skip(SIZE_MAX));
  ByteReader t(kData);
  // Offset 8 is the end and may be sought, as the last reader here shows; 9 is the first offset
  // that fails.
  EXPECT_FALSE(t.seek(9));
  ByteReader u(kData);
  EXPECT_TRUE(u.seek(8));
  EXPECT_TRUE(u.at_end());
}

TEST(ByteReader, BytesFailureZeroesOutput) {
  ByteReader r(kData);
  uint8_t out[10];
  // The fill makes the zeroing visible: without it, bytes that were never touched could pass for
  // cleared ones.
  std::memset(out, 0xAA, sizeof out);
  EXPECT_FALSE(r.bytes(out, sizeof out));
  for (uint8_t b : out) EXPECT_EQ(b, 0);
}

TEST(ByteReader, Strings) {
  // Split by the reads below: a 4-byte field with a NUL inside it, a 3-byte field without one, a
  // terminated text, and a lone letter with no terminator.
  const uint8_t data[] = {'a', 'b', 0, 'x', 'c', 'd', 'e', 'f', 'g', 0, 'h'};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.fixed_string(4), "ab");  // stops at NUL, consumes the whole field
  EXPECT_EQ(r.offset(), 4u);
  EXPECT_EQ(r.fixed_string(3), "cde");  // no NUL inside the field
  EXPECT_EQ(r.cstring(), "fg");
  EXPECT_EQ(r.cstring(), "");  // "h" has no terminator
  EXPECT_FALSE(r.ok());
}

TEST(ByteWriter, GoldenBytes) {
  ByteWriter w;
  // Every multi-byte value has distinct bytes, so swapped orders cannot match. The text is longer
  // than its field and keeps three letters and the terminator.
  w.u8(0x11).u16le(0x2233).u16be(0x4455).u32le(0x66778899).u32be(0xAABBCCDD).fixed_string("hello", 4).cstring("z");
  const std::vector<uint8_t> expected = {0x11, 0x33, 0x22, 0x44, 0x55, 0x99, 0x88, 0x77, 0x66,
                                         0xAA, 0xBB, 0xCC, 0xDD, 'h',  'e',  'l',  0,    'z', 0};
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.take(), expected);
}

TEST(ByteWriter, BoundedWriterRefusesOverflow) {
  std::array<uint8_t, 5> buf{};
  ByteWriter w(buf);
  w.u32le(0x01020304);
  EXPECT_TRUE(w.ok());
  w.u16le(0xFFFF);  // would need 6 bytes
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(buf[4], 0);  // nothing of the refused write landed
  // One byte is still free, so this write would fit; only the earlier failure stops it.
  w.u8(0x77);
  EXPECT_EQ(buf[4], 0);  // sticky
  EXPECT_EQ(w.size(), 4u);
}

TEST(ByteWriter, PatchInsideOnly) {
  ByteWriter w;
  w.u16be(0).u32le(0);
  EXPECT_TRUE(w.patch_u16be(0, 0x1234));
  EXPECT_TRUE(w.patch_u32le(2, 0xA1B2C3D4));
  EXPECT_FALSE(w.patch_u32le(3, 1));  // would run past the end
  // Offset plus two would wrap to 1 and seem to be inside; the comparison of the offset alone
  // refuses it.
  EXPECT_FALSE(w.patch_u16le(SIZE_MAX, 1));
  // The bytes also show that the two refused patches changed nothing.
  const std::vector<uint8_t> expected = {0x12, 0x34, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(w.take(), expected);
}

TEST(ByteWriter, EmptyTextsWriteTheirTerminatorsOnly) {
  // A default string_view has no storage at all (a null pointer).
  ByteWriter w;
  // Four zeros come from the field and one from the terminator, five in all.
  w.fixed_string(std::string_view{}, 4).cstring(std::string_view{});
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.take(), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

TEST(ByteWriter, RoundTripThroughReader) {
  ByteWriter w;
  w.u64le(0x0123456789ABCDEFull).u32be(7).fixed_string("abc", 8);
  auto bytes = w.take();
  ByteReader r(bytes);
  EXPECT_EQ(r.u64le(), 0x0123456789ABCDEFull);
  EXPECT_EQ(r.u32be(), 7u);
  EXPECT_EQ(r.fixed_string(8), "abc");
  EXPECT_TRUE(r.ok());
  // Reaching the end shows that the text field consumed its padding too, not just the three
  // letters and their NUL.
  EXPECT_TRUE(r.at_end());
}

TEST(ByteReader, WordsAtAnOffset) {
  const std::vector<uint8_t> data{0x01, 0x02, 0x03, 0x04, 0x05};
  struct Case {
    size_t offset;
    uint16_t u16;
    uint32_t u32;
  } cases[] = {
      {0, 0x0201, 0x04030201},
      {1, 0x0302, 0x05040302},
      {3, 0x0504, 0},  // the 32-bit word would run past the end
      {4, 0, 0},
      {5, 0, 0},
      {1000, 0, 0},
  };
  // Offsets 5 and 1000 fail at different steps: 5 is the end, so the seek succeeds and the read
  // fails, while 1000 already fails the seek.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::u16le_at(data, c.offset), c.u16) << "offset " << c.offset;
    EXPECT_EQ(platform::u32le_at(data, c.offset), c.u32) << "offset " << c.offset;
  }
}

TEST(SecureWipe, ClearsExactlyTheRangeGiven) {
  struct Case {
    size_t offset, size;
  } cases[] = {{0, 8}, {2, 3}, {7, 1}, {4, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(8, 0xA5);
    platform::secure_wipe(buf.data() + c.offset, c.size);
    for (size_t i = 0; i < buf.size(); ++i) {
      const bool inside = i >= c.offset && i < c.offset + c.size;
      EXPECT_EQ(buf[i], inside ? 0 : 0xA5) << "offset " << c.offset << " size " << c.size << " byte " << i;
    }
  }
  platform::secure_wipe(nullptr, 4);  // nothing to clear: no crash
}

}  // namespace
