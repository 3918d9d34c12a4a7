// The mark by which the stub claims the work folder it made: a file in the
// folder that names the folder itself. The installer's clean-up removes its
// folder only when it carries this mark.
#pragma once

#include <filesystem>
#include <string>

namespace autosetup {

inline constexpr const char* kWorkMarker = ".pelrane-work";

// Writes the mark into a folder just made; false when it cannot be written.
bool mark_work_folder(const std::filesystem::path& folder);
// True when the folder carries the stub's mark naming this very folder, as
// a regular file (not a link) owned by this user.
bool is_marked_work_folder(const std::filesystem::path& folder);

}  // namespace autosetup
