// The registry: hives HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER kept as
// REGEDIT4 text files under $BRELLOC_ROOT/registry/ (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg), with the Windows registry's calls and result codes
// so that code written against it branches on them unchanged.
//
// - Key and value names compare without case (Windows-1252); keys and values
//   enumerate in the order they were created.
// - Values are kept byte-exact whatever their type: a REG_SZ without its
//   terminator, or holding UTF-16, comes back as the same bytes.
// - Every change takes an exclusive lock on the hive, reads it again when
//   another process changed it, applies the change and writes the file
//   atomically (temporary file, fsync, rename), so two processes writing at
//   once lose nothing. A change that could not be written (a full disk, a
//   read-only folder) fails and is not seen by any later call. Files are
//   created mode 0600 (a file replaced keeps its mode); a hive that is a
//   symbolic link is read and written through it.
// - Reading a hive and changing a key take time in proportion to the file,
//   however many values or subkeys one key holds.
// - A hive file that cannot be parsed is reported (registry_error()) with its
//   file and line, is treated as unreadable (calls answer kRegistryCorrupt),
//   and is never overwritten.
// - use_memory_hives() switches the process to in-memory hives for tests.
// - A handle names a key by its path, so it still finds the key after another
//   process rewrote the hive; once the key is gone, calls on the handle answer
//   kKeyDeleted.
// - The files are written as regedit exports them (CRLF line ends, "text",
//   dword:, hex: and hex(N): data, long hex continued with '\'). Files written
//   by hand may also use LF, blank lines, ';' comments, "[-KEY]" (deletes the
//   key and all below it) and "Name"=- (deletes the value), applied as regedit
//   applies them. Names holding CR or LF cannot be written to a line and are
//   refused with kInvalidParameter, as are key names that are empty, hold a
//   backslash or are longer than 255 bytes, and paths deeper than 512 keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace registry {

// Result codes (the Windows error numbers).
enum : int32_t {
  kSuccess = 0,
  kFileNotFound = 2,        // key or value absent
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidParameter = 87,
  kMoreData = 234,          // buffer too small; *size tells what is needed
  kNoMoreItems = 259,       // enumeration index past the end
  kKeyDeleted = 1018,       // the open key was deleted meanwhile
  kRegistryCorrupt = 1015,  // the hive file could not be parsed
  kRegistryIoFailed = 1016, // the hive file could not be read or written
};

// Value types.
enum : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_MULTI_SZ = 7,
};

// Creation dispositions of RegCreateKeyEx.
enum : uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

struct KeyHandle;
using HKEY = KeyHandle*;
// The two hives; these handles need no closing.
extern HKEY const HKEY_LOCAL_MACHINE;
extern HKEY const HKEY_CURRENT_USER;

// Opens an existing key (subkey may be empty or null: a new handle to key).
int32_t RegOpenKeyEx(HKEY key, const char* subkey, HKEY* result);
// Opens or creates a key and its missing parents.
int32_t RegCreateKeyEx(HKEY key, const char* subkey, HKEY* result, uint32_t* disposition = nullptr);
int32_t RegCloseKey(HKEY key);

// RegQueryValueEx: name null or "" is the key's default value. data may be
// null to learn type and size. When *size is too small: kMoreData, *size set
// to the size needed, nothing copied.
int32_t RegQueryValueEx(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size);
int32_t RegSetValueEx(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size);
int32_t RegDeleteValue(HKEY key, const char* name);
// Deletes a subkey and everything below it (as Windows 95 does; NT would
// refuse a key with subkeys). A null or empty subkey is kInvalidParameter.
int32_t RegDeleteKey(HKEY key, const char* subkey);

// Enumeration by index in creation order. name_size is in characters and
// includes room for the terminator; kMoreData when too small, with
// *name_size set to the room needed. On success *name_size is the name's
// length without terminator. RegEnumValue's data and data_size work as in
// RegQueryValueEx. An index past the end is kNoMoreItems.
int32_t RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* name_size);
int32_t RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* name_size, uint32_t* type,
                     void* data, uint32_t* data_size);
// Counts and longest lengths (any pointer may be null).
int32_t RegQueryInfoKey(HKEY key, uint32_t* subkeys, uint32_t* max_subkey_len, uint32_t* values,
                        uint32_t* max_value_name_len, uint32_t* max_value_len);

// C++ conveniences over the calls above.
struct Value {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};
int32_t query_value(HKEY key, std::string_view name, Value* out);
int32_t list_subkeys(HKEY key, std::vector<std::string>* out);
int32_t list_values(HKEY key, std::vector<Value>* out);
// A key path relative to a hive (or to any open key), read or written in one
// call; the writes create missing keys. read_dword takes a 4-byte REG_DWORD or
// REG_BINARY; any other value is kInvalidParameter.
int32_t read_dword(HKEY root, std::string_view path, std::string_view name, uint32_t* out);
int32_t write_dword(HKEY root, std::string_view path, std::string_view name, uint32_t value);
// REG_SZ / REG_EXPAND_SZ text up to its first NUL (a missing terminator is
// no error); other types are kInvalidParameter. write_string stores REG_SZ
// with its terminator.
int32_t read_string(HKEY root, std::string_view path, std::string_view name, std::string* out);
int32_t write_string(HKEY root, std::string_view path, std::string_view name, std::string_view value);
// Several values of the key at path below root (created as needed) set in
// one change: one write of the hive for all of them, and all or none: when a
// name is refused or the hive cannot be written, no value changes.
int32_t write_values(HKEY root, std::string_view path, std::vector<Value> values);
// Values for write_values: REG_SZ text with its terminator, as write_string
// stores it, and a REG_DWORD.
Value string_value(std::string_view name, std::string_view text);
Value dword_value(std::string_view name, uint32_t value);

// Test support: in-memory hives (true) or the files (false); switching drops
// every open handle's meaning, so do it before opening keys.
void use_memory_hives(bool memory);
// The last parse or I/O problem, as "file:line: message" (empty when none,
// and cleared once the hive it was about reads cleanly again).
std::string registry_error();
// Test support: called during every hive write after the temporary file is
// written and synced and before it is renamed over the hive (null: none), so
// a test can stop a writer there.
void set_before_rename_hook_for_tests(void (*hook)());

}  // namespace registry
}  // namespace platform
