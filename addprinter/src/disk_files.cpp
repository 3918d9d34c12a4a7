// Driver files the system's folders do not hold come in cabinets, on the
// Windows CD or (Windows 2000) in the driver cache: the layout INF files
// tell which cabinet holds a file, the user is asked once for the folder of
// the cabinets, and each file is extracted into its target folder.
#include <filesystem>

#include "platform/cabinet.h"
#include "platform/paths.h"
#include "platform/setupapi.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "quenlin.h"
#include "resources.h"

namespace setupapi = platform::setupapi;
namespace cabinet = platform::cabinet;
namespace text = platform::text;
namespace fs = std::filesystem;
using namespace quenlin;

namespace {

enum class Disk { Win98, WinME, Win2000 };

// The system's disk prompt: asks for the folder that holds the cabinet.
// nullopt when cancelled.
std::optional<fs::path> prompt_for_disk(const std::string& disk_name, const std::string& cabinet_name,
                                        const fs::path& start) {
  platform::ui::FileDialogRequest r;
  r.title = disk_name;
  r.initial_dir = start.string();
  r.initial_file = cabinet_name;
  r.filter = cabinet_name + "|" + cabinet_name + "||";
  std::optional<std::string> answer;
  auto run = [&] { answer = platform::ui::file_dialogs().Run(r); };
  if (platform::ui::is_ui_thread()) run();
  else platform::ui::run_on_ui_thread(run);
  if (!answer) return std::nullopt;
  fs::path p(*answer);
  std::error_code ec;
  if (fs::is_regular_file(p, ec)) p = p.parent_path();
  return p;
}

uint32_t copy_from_disk(setupapi::InfSet& driver_inf, tagCOMMIT_QUEUE_DATA& q, Disk disk) {
  setupapi::InfSet layout;
  if (uint32_t e = layout.open("layout.inf")) return e;
  if (disk != Disk::Win2000) {
    if (uint32_t e = layout.append("layout1.inf")) return e;
    if (uint32_t e = layout.append("layout2.inf")) return e;
  }
  const std::string disk_name = str(disk == Disk::Win98 ? 51 : disk == Disk::WinME ? 70 : 237);
  const fs::path driver_dir = q.driver_dir;
  const fs::path start = disk == Disk::Win2000 ? platform::paths::windows_dir() / "Driver Cache" / "i386" : fs::path();
  fs::path source;
  int result = 0;
  std::vector<std::string> kept;
  for (const std::string& entry : q.files) {
    const std::string name = text::lower(entry);
    const auto disk_id = layout.field("SourceDisksFiles", name, 1);
    if (!disk_id) return setupapi::kErrorLineNotFound;
    std::string cab_name;
    if (disk == Disk::Win2000) {
      if (!layout.find_line("SourceDisksNames.x86", trim(*disk_id))) return setupapi::kErrorLineNotFound;
      cab_name = "Driver.cab";
    } else {
      auto cab = layout.field("SourceDisksNames", trim(*disk_id), 2);
      if (!cab) return setupapi::kErrorLineNotFound;
      cab_name = *cab;
    }
    while (source.empty()) {
      auto chosen = prompt_for_disk(disk_name, cab_name, start);
      if (!chosen) return kErrorCancelled;
      source = *chosen;
    }

    fs::path target;
    if (driver_inf.target_path(entry, target) != 0) target = driver_dir;
    const fs::path rel = target.lexically_relative(driver_dir);
    const bool inside = !rel.empty() && *rel.begin() != "..";
    std::string listed = entry;
    bool keep = true;
    if (!inside) {
      if (disk == Disk::Win2000) target = driver_dir;
      else keep = false;  // still extracted, but not a file of the driver folder
    } else if (rel != ".") {
      listed = rel.string() + "\\" + entry;
    }
    if (keep) kept.push_back(listed);

    const fs::path cab = platform::paths::find_nocase(source, cab_name).value_or(source / cab_name);
    const int e = cabinet::extract(cab, [&](const cabinet::Entry& en) -> std::optional<fs::path> {
      if (!text::equal_nocase(en.name, entry)) return std::nullopt;
      return target / entry;
    });
    if (e != 0 && e != cabinet::kUserAbort) result = e;
  }
  q.files = kept;
  return static_cast<uint32_t>(result);
}

}  // namespace

uint32_t CPrinterDriverInfo::CopyWin98FilesFromDisk(setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q) {
  return copy_from_disk(inf, q, Disk::Win98);
}
uint32_t CPrinterDriverInfo::CopyWinMEFilesFromDisk(setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q) {
  return copy_from_disk(inf, q, Disk::WinME);
}
uint32_t CPrinterDriverInfo::CopyWin2000FilesFromDisk(setupapi::InfSet& inf, tagCOMMIT_QUEUE_DATA& q) {
  return copy_from_disk(inf, q, Disk::Win2000);
}
