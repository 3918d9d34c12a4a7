// The start-up firmware check: print servers of a group whose firmware is
// older than the update file of their family in the update folder, listed in
// the "Reflash Needed" dialog, whose Update All flashes each of them with
// the very file its row shows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document.h"
#include "kestrad.h"
#include "platform/ui.h"

namespace dravik32 {

inline constexpr int IDD_REFLASH = 568;

// Where update files are looked for: the REG_SZ value "UpdateFolder" of the
// manager's key, else the folder "updates" under the system root.
std::filesystem::path UpdateFolder();

struct UpdateFile {
  std::filesystem::path path;
  DMUpdateFileInfo info{};
  std::string name() const { return path.filename().string(); }
  std::string version() const;
};

// -1, 0, 1 as version a is lower than, equal to or higher than b.
int CompareVersions(uint32_t a_major, uint32_t a_minor, uint32_t a_letter, uint32_t b_major,
                    uint32_t b_minor, uint32_t b_letter);
// The update file of a print server's family in folder: of the files that
// fit the family, the one of the highest version that the device library
// can read; none for a family without update files (Pellant Ostrana).
std::optional<UpdateFile> FindUpdateFile(const CDeviceRecord& r, const std::filesystem::path& folder);

class CUiReflashDlg : public platform::ui::Dialog {
 public:
  CUiReflashDlg(CUiDoc& doc, QWidget* parent);
  // Scans the group and, when any print server is behind, runs the dialog.
  void CheckGroup(CDomain* group);
  // The scan alone: the print servers that are behind (copies).
  void Scan();
  const std::vector<CDeviceRecord>& listed() const { return listed_; }
  bool found_file() const { return found_file_; }
  // "Don't display this message at startup." was ticked.
  bool dont_show_again() const { return dont_show_; }

  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void read_check_box();
  CUiDoc& doc_;
  CDomain* group_ = nullptr;
  std::filesystem::path folder_;
  bool found_file_ = false;
  bool dont_show_ = false;
  std::vector<CDeviceRecord> listed_;
  // The file each listed print server's row shows (empty: none any more);
  // Update All flashes exactly these.
  std::vector<std::string> shown_files_;
};

}  // namespace dravik32
