// For targets whose parser reads a file: one private temporary folder per
// process, and whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fuzz {

// A folder made once per process under the temporary folder ("tag" names
// it), removed with everything in it when the process ends.
inline const std::filesystem::path& temp_folder(const char* tag) {
  struct Folder {
    std::filesystem::path path;
    explicit Folder(const char* tag) {
      std::string tmpl = (std::filesystem::temp_directory_path() /
                          (std::string("brelloc-fuzz-") + tag + "-XXXXXX"))
                             .string();
      if (!mkdtemp(tmpl.data())) std::abort();
      path = tmpl;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder(tag);
  return folder.path;
}

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_all(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz
