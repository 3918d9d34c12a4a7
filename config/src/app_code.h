// What the application-code copier decides from outside input: the version
// text in an application-code file's header, the comparison of two versions,
// the RBL server directory built from the print server's fields, and the
// file name of a model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palvor {

// The header is the file's first 90 bytes; the version text starts at 62
// and ends at its zero byte or at the header's end (28 bytes at most).
inline constexpr size_t kAppCodeHeader = 90;
inline constexpr size_t kAppCodeVersionAt = 62;
inline constexpr size_t kAppCodeVersionMax = kAppCodeHeader - kAppCodeVersionAt;

// The version of a file whose first `size` bytes were read into data: none
// when fewer than the whole header were read or the text is empty.
std::optional<std::string> app_code_version(const uint8_t* data, size_t size);

// Below zero when the local version is newer than the server's (the copier
// offers an update), zero when they are the same, above zero otherwise.
// Versions ("V05.60a": a letter, major.minor, a revision letter) compare as
// numbers, so an older local file is never offered as an update; texts that
// differ only in their first letter compare by that letter.
int compare_app_code_versions(std::string_view server, std::string_view local);

// "\\computer\share[\dir...]" from a computer name and a share path as the
// print server stores them; none when either would reach elsewhere: an
// empty or over-long part, "." or "..", an empty folder name (two
// separators), a leading separator, a drive or a forward slash.
std::optional<std::string> rbl_server_dir(std::string_view computer, std::string_view path);

// Whether a NetWare server name from the print server's record names one
// server and nothing else: 1 to 47 characters, not "." or "..", without
// separators, a drive or control characters.
bool netware_server_name_ok(std::string_view name);

// The string of the application-code file name of a model on a network.
int app_code_file_string(int type_code, int network_type);

}  // namespace palvor
