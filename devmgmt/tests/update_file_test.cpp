/*
 * Checks which update files UpdateFile accepts, what it reads from their headers, and which
 * FileError it gives for the ones it refuses. Most tests build an image in memory, write it to the
 * fixture's folder and hand the path to open, which is told the expected Format, or to open_any,
 * which is not. The first-generation tests mostly start from two_sections, and the malformed cases
 * patch its bytes at fixed header offsets. The version text is also tested directly on a header in
 * memory, without a file.
 */
#include "update_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "temp_dir.h"
#include "update_file_builder.h"

namespace kestrad::firmware {
namespace {

namespace fs = std::filesystem;
using kestrad::test_files::FirstGenerationFile;
using kestrad::test_files::put16;
using kestrad::test_files::put32;

// GoogleTest constructs a new fixture for each test, so files written by one test are gone before
// the next begins.
class UpdateFileTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return kestrad::test_files::write_file(dir_ / name, bytes);
  }
  // Must stay declared before dir_, which is initialised from it; members are built in declaration
  // order.
  kestrad::test_files::TempDir tmp_{"kestrad-update-file"};
  const fs::path dir_ = tmp_.path();
};

// The base image: a 2506-byte header, then section data of 1000 and 500 bytes, 4006 in all. The
// malformed cases count on these sizes, so changing a length here shifts the limits they probe.
FirstGenerationFile two_sections() {
  FirstGenerationFile f;
  f.rules = {{0xC001, 2}, {0xC002, 4}};
  f.fixed = {{0x8000, 7, 2}};
  // The last number is the section's length; no offset is given, because the builder places the
  // sections one after another behind the header.
  f.sections = {{0x8010, 1, 2, 1, 1000}, {0x8021, 3, 18, 3, 500}};
  return f;
}

TEST_F(UpdateFileTest, FirstGenerationHeaderIsReadFieldByField) {
  FirstGenerationFile f = two_sections();
  f.mode = 1;
  const auto path = write("BFLASH.BRL", f.build());
  UpdateFile file;
  ASSERT_EQ(UpdateFile::open(path, Format::FirstGeneration, file), FileError::None);
  EXPECT_EQ(file.size(), 2506u + 1500u);
  EXPECT_EQ(file.version(), "V03.10a");
  const FirstGenerationHeader& h = file.first_generation();
  EXPECT_EQ(h.mode, 1);
  // The list sizes are asserted, not just expected, since indexing a list that came out too short
  // would be undefined.
  ASSERT_EQ(h.rules.size(), 2u);
  EXPECT_EQ(h.rules[1].type, 0xC002);
  EXPECT_EQ(h.rules[1].mask, 4);
  ASSERT_EQ(h.fixed.size(), 1u);
  EXPECT_EQ(h.fixed[0].type, 0x8000);
  EXPECT_EQ(h.fixed[0].value, 7);
  EXPECT_EQ(h.fixed[0].mask, 2);
  ASSERT_EQ(h.sections.size(), 2u);
  EXPECT_EQ(h.sections[1].id, 0x8021);
  EXPECT_EQ(h.sections[1].second, 3);
  EXPECT_EQ(h.sections[1].mask, 18);
  EXPECT_EQ(h.sections[1].flags, 3);
  // 2506 header bytes plus the 1000 of the first section.
  EXPECT_EQ(h.sections[1].offset, 3506u);
  EXPECT_EQ(h.sections[1].length, 500u);

  std::vector<uint8_t> data(4);
  // Reads at the second section's offset, so data[3] is that section's byte 3. This ties the
  // offset in the header to the bytes really stored there.
  ASSERT_TRUE(file.read_at(3506, data));
  EXPECT_EQ(data[3], kestrad::test_files::pattern(2, 3));
}

// Each case breaks one field of a valid first-generation file.
struct Malformed {
  const char* what;
  // Edits the built image in place; it takes the vector itself because some cases change the
  // file's length.
  std::function<void(std::vector<uint8_t>&)> mutate;
  FileError expected;
};

TEST_F(UpdateFileTest, MalformedFirstGenerationFilesAreRefused) {
  // The offsets used below: the rule count is at 56, the fixed-entry count at 398 and the section
  // count at 910. Section records start at 912 and take 18 bytes each, with the data offset at +10
  // and the length at +14. Lengthening the second section to 501 makes it end at 3506 + 501 =
  // 4007, one past the 4006 bytes of the file.
  const std::vector<Malformed> cases = {
      {"empty file", [](auto& b) { b.clear(); }, FileError::TruncatedHeader},
      {"header one byte short", [](auto& b) { b.resize(2505); }, FileError::TruncatedHeader},
      {"Miravo magic", [](auto& b) { put16(b, 0, 0xDEAD); }, FileError::WrongMagic},
      {"Ostrana magic", [](auto& b) { put16(b, 0, 0xB055); }, FileError::WrongMagic},
      {"86 record rules", [](auto& b) { put16(b, 56, 86); }, FileError::TooManyRecordRules},
      {"65535 record rules", [](auto& b) { put16(b, 56, 0xFFFF); }, FileError::TooManyRecordRules},
      {"86 fixed entries", [](auto& b) { put16(b, 398, 86); }, FileError::TooManyFixedEntries},
      {"89 sections", [](auto& b) { put16(b, 910, 89); }, FileError::TooManySections},
      {"section starts past the end", [](auto& b) { put32(b, 912 + 10, 5000); },
       FileError::SectionOutsideFile},
      {"section ends one byte past the end", [](auto& b) { put32(b, 912 + 18 + 14, 501); },
       FileError::SectionOutsideFile},
      {"offset plus length wraps at 4 GiB",
       [](auto& b) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look well inside the file; the
         // case passes only if the sum is checked without wrapping.
         put32(b, 912 + 10, 0xFFFFFFF0u);
         put32(b, 912 + 14, 0x20);
       },
       FileError::SectionOutsideFile},
      {"file cut inside the last section", [](auto& b) { b.pop_back(); },
       FileError::SectionOutsideFile},
      {"third section counted but not in the file",
       [](auto& b) {
         put16(b, 910, 3);
         // The third record claims one byte at 4006, just where the file ends.
         put32(b, 912 + 36 + 10, 4006);
         put32(b, 912 + 36 + 14, 1);
       },
       FileError::SectionOutsideFile},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that one mutation never adds to another.
    auto bytes = two_sections().build();
    c.mutate(bytes);
    const auto path = write("bad.brl", bytes);
    UpdateFile file;
    EXPECT_EQ(UpdateFile::open(path, Format::FirstGeneration, file), c.expected);
    // A refused file must not leave the object open.
    EXPECT_FALSE(file.is_open());
  }
}

// One entry more in any of the three lists is refused by the malformed cases: 86 rules, 86 fixed
// entries or 89 sections.
TEST_F(UpdateFileTest, FirstGenerationListsAtTheirLimitsAreAccepted) {
  FirstGenerationFile f;
  for (uint16_t i = 0; i < 85; ++i) f.rules.push_back({static_cast<uint16_t>(0xC000 + i), 2});
  for (uint16_t i = 0; i < 85; ++i) f.fixed.push_back({static_cast<uint16_t>(0x8000 + i), i, 2});
  for (uint16_t i = 0; i < 88; ++i) {
    // The first section is empty, so a zero length has to be accepted too.
    f.sections.push_back({static_cast<uint16_t>(0xC000 + i), 3, 2, 1, i});  // lengths 0..87
  }
  const auto path = write("full.brl", f.build());
  UpdateFile file;
  ASSERT_EQ(UpdateFile::open(path, Format::FirstGeneration, file), FileError::None);
  const auto& h = file.first_generation();
  EXPECT_EQ(h.rules.size(), 85u);
  EXPECT_EQ(h.rules[84].type, 0xC054);
  EXPECT_EQ(h.fixed.size(), 85u);
  EXPECT_EQ(h.fixed[84].value, 84);
  ASSERT_EQ(h.sections.size(), 88u);
  // The last section ends exactly at the end of the file.
  EXPECT_EQ(uint64_t{h.sections[87].offset} + h.sections[87].length, file.size());
}

// The files differ in their magic alone, so the result depends on how it pairs with the requested
// format.
TEST_F(UpdateFileTest, EachFamilyAcceptsOnlyItsOwnMagic) {
  struct Case {
    uint16_t magic;
    Format format;
    FileError expected;
  };
  const std::vector<Case> cases = {
      {0xDEAD, Format::Miravo, FileError::None},
      {0x2BAD, Format::Miravo, FileError::WrongMagic},
      {0x2BAD, Format::Dunmar, FileError::None},
      {0xB055, Format::Dunmar, FileError::WrongMagic},
      {0xB055, Format::Ostrana, FileError::None},
      {0x2BAD, Format::Ostrana, FileError::WrongMagic},  // a Dunmar file on a Pellant Ostrana
      {0xDEAD, Format::Ostrana, FileError::WrongMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.magic << " format " << int(c.format));
    const auto path = write("f.upd", kestrad::test_files::simple_file(c.magic, 1000));
    UpdateFile file;
    EXPECT_EQ(UpdateFile::open(path, c.format, file), c.expected);
    if (c.expected == FileError::None) {
      EXPECT_EQ(file.size(), 1000u);
    }
  }
}

TEST_F(UpdateFileTest, ShortOrMissingFilesAreRefused) {
  // One byte less than the 128-byte header.
  const auto short_file = write("short.fw", kestrad::test_files::simple_file(0x2BAD, 127));
  UpdateFile file;
  EXPECT_EQ(UpdateFile::open(short_file, Format::Dunmar, file), FileError::TruncatedHeader);
  EXPECT_EQ(UpdateFile::open_any(short_file, file), FileError::TruncatedHeader);
  EXPECT_EQ(UpdateFile::open(dir_ / "absent.fw", Format::Dunmar, file), FileError::CannotOpen);
  // A directory can't be taken for an update file.
  EXPECT_EQ(UpdateFile::open(dir_, Format::Dunmar, file), FileError::CannotOpen);
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.fw").c_str(), 0600), 0);
  EXPECT_EQ(UpdateFile::open(dir_ / "fifo.fw", Format::Dunmar, file), FileError::CannotOpen)
      << "refused without waiting for a writer";
  // Exactly a header is a usable (if empty) image.
  const auto header_only = write("header.fw", kestrad::test_files::simple_file(0x2BAD, 128));
  // The same object was refused several times above and must still open a good file.
  EXPECT_EQ(UpdateFile::open(header_only, Format::Dunmar, file), FileError::None);
}

// On a case-sensitive file system the upper-case name doesn't exist, so open has to find the
// lower-case file itself.
TEST_F(UpdateFileTest, WindowsDefaultNameFindsAFileInAnyCase) {
  write("bflash.brl", two_sections().build());
  UpdateFile file;
  EXPECT_EQ(UpdateFile::open(dir_ / "BFLASH.BRL", Format::FirstGeneration, file), FileError::None);
}

TEST_F(UpdateFileTest, OpenAnyKnowsEveryMagic) {
  struct Case {
    uint16_t magic;
    FileError expected;
  };
  // 0xAD2B is 0x2BAD with its bytes swapped, which catches a magic read in the wrong byte order.
  for (const Case& c : std::vector<Case>{{0xDEAD, FileError::None},
                                         {0x2BAD, FileError::None},
                                         {0xB055, FileError::None},
                                         {0x1234, FileError::WrongMagic},
                                         {0xAD2B, FileError::WrongMagic}}) {
    SCOPED_TRACE(c.magic);
    const auto path = write("any.bin", kestrad::test_files::simple_file(c.magic, 200, "V05.30a"));
    UpdateFile file;
    EXPECT_EQ(UpdateFile::open_any(path, file), c.expected);
  }
  // A first-generation file is version-readable from its first 128 bytes.
  const auto fg = write("fg.brl", two_sections().build());
  UpdateFile file;
  ASSERT_EQ(UpdateFile::open_any(fg, file), FileError::None);
  EXPECT_EQ(file.version(), "V03.10a");
}

TEST_F(UpdateFileTest, ReadFailsWhenTheFileShrankAfterItsCheck) {
  const auto path = write("shrink.upd", kestrad::test_files::simple_file(0xDEAD, 1000));
  UpdateFile file;
  ASSERT_EQ(UpdateFile::open(path, Format::Miravo, file), FileError::None);
  // Cut after open succeeded, so only the read itself can notice.
  fs::resize_file(path, 600);
  std::vector<uint8_t> block(400);
  EXPECT_TRUE(file.read_at(0, block));
  // Bytes 400 to 799 fit the 1000 found at opening, but just 200 of them remain; a partial read
  // must count as failure.
  EXPECT_FALSE(file.read_at(400, block));
}

TEST(UpdateFileVersion, VersionTextIsBounded) {
  std::vector<uint8_t> header(128, 0);
  kestrad::test_files::put_text(header, 46, "V05.30a");
  EXPECT_EQ(version_text(header), "V05.30a");
  // Fills everything from the text's start to the header's end, so only the 19-character limit can
  // stop the reading.
  for (size_t i = 46; i < 128; ++i) header[i] = 'x';  // no terminator
  EXPECT_EQ(version_text(header).size(), 19u);
  // A 40-byte header ends before offset 46, where the text starts, and gives an empty version.
  EXPECT_EQ(version_text(std::vector<uint8_t>(40, 'x')), "");
}

}  // namespace
}  // namespace kestrad::firmware
