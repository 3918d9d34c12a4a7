/*
 * Keeps the one set of host callbacks and asks its file search for a folder, falling back to the
 * bare file name.
 */
#include "host_libraries.h"

#include <filesystem>

namespace ormidel {

HostLibraries& host_libraries() {
  static HostLibraries libs;
  return libs;
}

std::string admin_file_path(const std::string& file) {
  std::string folder;
  const HostLibraries& libs = host_libraries();
  if (libs.find_file && libs.find_file(file, &folder) && !folder.empty())
    return (std::filesystem::path(folder) / file).string();
  return file;
}

}  // namespace ormidel
