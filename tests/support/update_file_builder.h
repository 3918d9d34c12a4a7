// Builds update files for tests and benchmarks, written field by field so a
// test can break any one of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestrad::test_files {

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

inline void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  if (b.size() < at + s.size() + 1) b.resize(at + s.size() + 1);
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<uint8_t>(s[i]);
  b[at + s.size()] = 0;
}

// A recognisable image byte for position i of section or file n.
inline uint8_t pattern(size_t n, size_t i) {
  return static_cast<uint8_t>(n * 37 + i * 7 + (i >> 8));
}

// A 128-byte-header file (Miravo, Dunmar, Peskel, Pellant Ostrana) of `size`
// bytes in all.
inline std::vector<uint8_t> simple_file(uint16_t magic, size_t size,
                                        const std::string& version = "V05.30a") {
  std::vector<uint8_t> b(size < 128 ? 128 : size);
  for (size_t i = 0; i < b.size(); ++i) b[i] = pattern(magic & 0xFF, i);
  for (size_t i = 2; i < 128; ++i) b[i] = 0;
  put16(b, 0, magic);
  put_text(b, 46, version);
  b.resize(size);
  return b;
}

struct FgSection {
  uint16_t id;
  uint16_t second;
  uint16_t mask;
  uint16_t flags;
  uint32_t length;
};

struct FgRule {
  uint16_t type;
  uint16_t mask;
};

struct FgFixed {
  uint16_t type;
  uint16_t value;
  uint16_t mask;
};

// A first-generation file: the 2506-byte header, then each section's data
// in order (section n filled with pattern(n, i)).
struct FirstGenerationFile {
  uint8_t mode = 0;
  std::string version = "V03.10a";
  std::vector<FgRule> rules;
  std::vector<FgFixed> fixed;
  std::vector<FgSection> sections;

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> b(2506, 0);
    put16(b, 0, 0x2BAD);
    put_text(b, 46, version);
    b[55] = mode;
    put16(b, 56, static_cast<uint16_t>(rules.size()));
    for (size_t i = 0; i < rules.size(); ++i) {
      put16(b, 58 + 4 * i, rules[i].type);
      put16(b, 60 + 4 * i, rules[i].mask);
    }
    put16(b, 398, static_cast<uint16_t>(fixed.size()));
    for (size_t i = 0; i < fixed.size(); ++i) {
      put16(b, 400 + 6 * i, fixed[i].type);
      put16(b, 402 + 6 * i, fixed[i].value);
      put16(b, 404 + 6 * i, fixed[i].mask);
    }
    put16(b, 910, static_cast<uint16_t>(sections.size()));
    uint32_t offset = 2506;
    for (size_t i = 0; i < sections.size(); ++i) {
      const size_t at = 912 + 18 * i;
      put16(b, at, sections[i].id);
      put16(b, at + 2, sections[i].second);
      put16(b, at + 4, sections[i].mask);
      put16(b, at + 6, sections[i].flags);
      put32(b, at + 10, offset);
      put32(b, at + 14, sections[i].length);
      offset += sections[i].length;
    }
    b.resize(2506);
    for (size_t i = 0; i < sections.size(); ++i) {
      for (uint32_t k = 0; k < sections[i].length; ++k) b.push_back(pattern(i + 1, k));
    }
    return b;
  }
};

inline std::filesystem::path write_file(const std::filesystem::path& path,
                                        const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace kestrad::test_files
