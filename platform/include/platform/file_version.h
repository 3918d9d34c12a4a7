// The file version every library of the suite carries, and how a program
// reads the version of a library loaded in the process.
//
// Each library exports one function `<Name>FileVersion` (`KestradFileVersion`,
// `SarvidFileVersion` ...), defined with BRELLOC_DEFINE_FILE_VERSION, that
// answers its four 16-bit version parts, most significant first. A program
// finds it by name among the libraries loaded in the process, so a library
// that is not loaded has no version to show.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

// The suite's version, one place for every library.
#define BRELLOC_FILE_VERSION_PARTS 1, 0, 0, 0

// Defines the exported `<name>FileVersion` function of a library; api is the
// library's export macro.
#define BRELLOC_DEFINE_FILE_VERSION(name, api)                          \
  extern "C" api const uint16_t* name##FileVersion(void) {             \
    static const uint16_t version[4] = {BRELLOC_FILE_VERSION_PARTS};    \
    return version;                                                      \
  }

namespace platform {

// The version parts of the loaded library of that name ("Kestrad"), or null
// when no library of the process exports its version function.
inline const uint16_t* loaded_file_version(const std::string& name) {
  using Fn = const uint16_t* (*)();
  const std::string symbol = name + "FileVersion";
  void* f = dlsym(RTLD_DEFAULT, symbol.c_str());
  return f ? reinterpret_cast<Fn>(f)() : nullptr;
}

}  // namespace platform
