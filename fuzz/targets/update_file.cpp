// Firmware update files, as the user picks them from a disk.
//
// A file taken as a first-generation file has no more rules, fixed entries
// or sections than its header has room for, and every section lies inside
// the file and reads whole; the version text is at most 19 characters; a
// file of another family is taken only with that family's magic and a whole
// header.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_files.h"
#include "update_file.h"

namespace fs = std::filesystem;
namespace fw = kestrad::firmware;

namespace {

void check_first_generation(const fw::FirstGenerationHeader& h, uint64_t file_size) {
  FUZZ_CHECK(h.rules.size() <= fw::kMaxRecordRules);
  FUZZ_CHECK(h.fixed.size() <= fw::kMaxFixedEntries);
  FUZZ_CHECK(h.sections.size() <= fw::kMaxSections);
  for (const fw::Section& s : h.sections) {
    FUZZ_CHECK(s.offset <= file_size);
    FUZZ_CHECK(uint64_t{s.length} <= file_size - s.offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  FUZZ_CHECK(fw::version_text(in).size() <= fw::kVersionMaxChars);

  fw::FirstGenerationHeader parsed;
  if (fw::parse_first_generation_header(in, size, parsed) == fw::FileError::None)
    check_first_generation(parsed, size);

  const fs::path path = fuzz::temp_folder("update") / "BFLASH.BRL";
  fuzz::write_all(path, std::string_view(reinterpret_cast<const char*>(data), size));
  for (fw::Format format : {fw::Format::FirstGeneration, fw::Format::Miravo, fw::Format::Dunmar,
                            fw::Format::Ostrana}) {
    fw::UpdateFile file;
    if (fw::UpdateFile::open(path, format, file) != fw::FileError::None) {
      FUZZ_CHECK(!file.is_open());
      continue;
    }
    FUZZ_CHECK(file.is_open());
    FUZZ_CHECK(file.size() == size);
    FUZZ_CHECK(file.header().size() == fw::header_size_of(format));
    FUZZ_CHECK(file.header().size() <= size);
    FUZZ_CHECK(size >= 2 && (data[0] | (data[1] << 8)) == fw::magic_of(format));
    FUZZ_CHECK(file.version().size() <= fw::kVersionMaxChars);
    if (format != fw::Format::FirstGeneration) continue;
    check_first_generation(file.first_generation(), size);
    std::vector<uint8_t> section;
    for (const fw::Section& s : file.first_generation().sections) {
      section.resize(s.length);
      FUZZ_CHECK(file.read_at(s.offset, section));
      FUZZ_CHECK(std::equal(section.begin(), section.end(), data + s.offset));
    }
  }
  fw::UpdateFile any;
  if (fw::UpdateFile::open_any(path, any) == fw::FileError::None) {
    FUZZ_CHECK(any.header().size() == fw::kHeaderSize);
    FUZZ_CHECK(size >= fw::kHeaderSize);
  }
  return 0;
}
