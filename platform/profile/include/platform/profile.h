// INI files with the Windows profile functions' behaviour: sections and keys
// compare without case, a missing key gives the caller's default, integer
// reads take the leading number, and a write changes only its own line,
// keeping every other line (comments, blank lines, unknown entries) as it was.
//
// A file name without a folder is looked up in the Windows folder
// (platform::paths::windows_dir()), as the profile functions do with
// "WIN.INI" or "DRAVIK32.INI". A file that cannot be read reads as empty; a
// file that cannot be parsed is reported (profile_error()) and a write to it
// fails rather than lose its other contents.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace profile {

std::filesystem::path resolve(std::string_view file);

// The value of key in section, or def when absent. Blanks around the value
// are trimmed, and one pair of matching quotes around it is removed.
std::string get_string(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view def = {});
// GetPrivateProfileInt: the decimal number at the start of the value (an
// optional sign, then digits; "0x" is not hex), def when absent; a value with
// no leading digits reads as 0.
int32_t get_int(std::string_view file, std::string_view section, std::string_view key, int32_t def);
// Keys of a section / sections of the file, in file order, without duplicates.
std::vector<std::string> keys(std::string_view file, std::string_view section);
std::vector<std::string> sections(std::string_view file);

// Writes key=value (creating the section at the end of the file when absent).
// value nullopt deletes the key. Returns false when the file could not be
// written or could not be parsed.
bool write_string(std::string_view file, std::string_view section, std::string_view key,
                  std::optional<std::string_view> value);
bool delete_section(std::string_view file, std::string_view section);

// GetPrivateProfileString with its buffer rules, for code that fills fixed
// fields: copies at most size-1 characters and terminates; with a null
// section lists the section names, with a null key the section's keys, each
// NUL-terminated and the list ended by a second NUL (truncated lists end in
// two NULs within size). Returns the number of characters copied, not counting
// the final terminator (size-1 or size-2 when truncated, as Windows does).
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* buffer, uint32_t size, const char* file);
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def, const char* file);
// key null deletes the section, value null deletes the key. Nonzero on success.
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* file);

// The first parse or I/O problem met by the last call on this thread, as
// "file:line: message" (empty when there was none).
std::string profile_error();

}  // namespace profile
}  // namespace platform
