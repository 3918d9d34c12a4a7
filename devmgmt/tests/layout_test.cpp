// The exported records read back at the byte offsets callers rely on.
#include <cstring>
#include <functional>

#include "platform/bytes.h"
#include "sim_fixture.h"

namespace kestrad_test {
namespace {

// Exactly one of value and text is set in a row, and the test branches on value. The u32 branch
// reads four bytes whatever width says, so width takes effect in text rows alone.
struct Field {
  const char* name;
  size_t offset;
  size_t width;  // 4: u32; otherwise a text field of that many bytes
  std::function<uint32_t(const DMBrellocStatus&)> value;
  std::function<const char*(const DMBrellocStatus&)> text;
};

// Each row is checked twice, in the copied bytes and through the member: the bytes fix the offset,
// and the member shows that the struct a caller compiles against names the same data.
TEST_F(KestradTest, TheStatusRecordsLayoutByteForByte) {
  auto c = device("PR000003", "dunmar", 8, 16, "V05.50b");
  c.boot_version = "V01.02c";
  c.serial = "S123";
  c.manufacturing = "MF";
  c.uptime_s = 77;
  c.device_state = 2;
  auto& dev = add(c);
  discover();
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  std::vector<uint8_t> raw(sizeof st);
  std::memcpy(raw.data(), &st, sizeof st);

  // Rows pair by index with expected_values and expected_texts, so a new row needs an element at
  // the same place in both. The last row starts at 114 and is 36 wide, which ends the record at
  // 150, the value expected for size.
  const Field fields[] = {
      {"size", 0, 4, [](auto& s) { return s.size; }, nullptr},
      {"model", 4, 4, [](auto& s) { return s.modelType; }, nullptr},
      {"boot time", 8, 4, [](auto& s) { return s.bootTime; }, nullptr},
      {"uptime", 12, 4, [](auto& s) { return s.upTime; }, nullptr},
      {"network", 16, 4, [](auto& s) { return s.networkType; }, nullptr},
      {"app major", 20, 4, [](auto& s) { return s.appMajor; }, nullptr},
      {"app minor", 24, 4, [](auto& s) { return s.appMinor; }, nullptr},
      {"app letter", 28, 4, [](auto& s) { return s.appLetter; }, nullptr},
      {"app text", 32, 20, nullptr, [](auto& s) { return s.szAppVersion; }},
      {"boot major", 52, 4, [](auto& s) { return s.bootMajor; }, nullptr},
      {"boot minor", 56, 4, [](auto& s) { return s.bootMinor; }, nullptr},
      {"boot letter", 60, 4, [](auto& s) { return s.bootLetter; }, nullptr},
      {"boot text", 64, 20, nullptr, [](auto& s) { return s.szBootVersion; }},
      {"state", 84, 4, [](auto& s) { return s.state; }, nullptr},
      {"serial", 96, 18, nullptr, [](auto& s) { return s.szSerialNumber; }},
      {"manufacturing", 114, 36, nullptr, [](auto& s) { return s.szManufacturing; }},
  };
  const uint32_t up = dev.uptime_s();
  // Both version texts also appear split: "V05.50b" as 5, 50 and 'b', "V01.02c" as 1, 2 and 'c'.
  // Boot time is the wall clock less the uptime. The zeros at indexes 8, 12, 14 and 15 belong to
  // text rows and are not compared.
  const uint32_t expected_values[] = {150, 1024, static_cast<uint32_t>(platform::wall_time() - up),
                                      up, 4, 5, 50, 'b', 0, 1, 2, 'c', 0, 2, 0, 0};
  const char* expected_texts[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, "V05.50b", nullptr, nullptr, nullptr,
                                  "V01.02c", nullptr, "S123", "MF"};
  for (size_t i = 0; i < std::size(fields); ++i) {
    const Field& f = fields[i];
    SCOPED_TRACE(f.name);
    // A fresh reader for each row keeps a wrong width in one row from shifting the reads of the
    // next.
    platform::ByteReader r(raw);
    ASSERT_TRUE(r.seek(f.offset));
    if (f.value) {
      EXPECT_EQ(r.u32le(), expected_values[i]);
      EXPECT_EQ(f.value(st), expected_values[i]);
    } else {
      EXPECT_EQ(r.fixed_string(f.width), expected_texts[i]);
      EXPECT_STREQ(f.text(st), expected_texts[i]);
    }
  }
  // The 8 bytes at 88 are zero.
  EXPECT_TRUE(std::all_of(raw.begin() + 88, raw.begin() + 96, [](uint8_t b) { return b == 0; }));
}

TEST_F(KestradTest, TheListEntrysLayoutByteForByte) {
  auto c = device("PR000003", "dunmar");
  c.alias = std::string(60, 'a');
  add(c);
  discover();
  DMBrellocStatus st{};
  st.size = sizeof st;
  ASSERT_EQ(DMGetBrellocStatus("PR000003", &st), 0);
  // Room for two entries, filled with 0xEE, while the call is told of one: a byte that is still
  // 0xEE afterwards was not written.
  std::vector<uint8_t> raw(2 * sizeof(DMBrellocListEntry), 0xEE);
  ASSERT_EQ(DMGetBrellocList(reinterpret_cast<DMBrellocListEntry*>(raw.data()), 1), 0);
  platform::ByteReader r(raw);
  EXPECT_EQ(r.fixed_string(20), "PR000003");
  // The device's alias field holds 47 characters and its NUL.
  EXPECT_EQ(r.fixed_string(100), std::string(47, 'a'));
  EXPECT_EQ(r.u32le(), 8u);
  // The 12 bytes at 124 are not written.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.u8(), 0xEE);
  // 20 + 100 + 4 + 12 = 136, so this is the first byte after the entry, which a count of 1 must
  // leave alone.
  EXPECT_EQ(raw[136], 0xEE);
}

}  // namespace
}  // namespace kestrad_test
