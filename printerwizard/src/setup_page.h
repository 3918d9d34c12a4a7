// The last page in the automatic printer setup mode: where the custom
// setup program is saved. Its Finish makes sure the file can be written,
// then lets the engine build the package there.
#pragma once

#include <map>
#include <string>

#include "wizard.h"

namespace jastel {

// The texts of the file errors of the page, by the cause of the error,
// from the wizard's own string table.
class CUiFileErrorMap : public CGenericMap {
 public:
  std::string GetStringValue(uint32_t code) const override;
  int GetHeadPosition() const override;
  void GetNext(int& position, uint32_t& code, std::string& text) const override;
  void AddKeyValuePair(uint32_t code, uint32_t string_id) override;
  void SetDefaultValue(uint32_t string_id) override;

 private:
  std::map<uint32_t, std::string> texts_;
  std::string default_;
};

// The causes of a file error the page tells apart.
enum FileErrorCause : uint32_t {
  kCauseGeneric = 1,
  kCauseFileNotFound = 2,
  kCauseBadPath = 3,
  kCauseTooManyOpenFiles = 4,
  kCauseAccessDenied = 5,
  kCauseInvalidFile = 6,
  kCauseHardIo = 10,
  kCauseDiskFull = 13,
};
// The cause of a failed create from its errno.
uint32_t file_error_cause(int error);

// name with its extension replaced by ".exe" (appended when it has none).
std::string with_exe_extension(const std::string& name);

class CUiMWIExeFileNamePage : public CUiBasePage {
 public:
  explicit CUiMWIExeFileNamePage(CJastelSheet& sheet);
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

  std::string fileName;

 private:
  void update_buttons();
  void browse();
  void report(uint32_t cause);

  CUiFileErrorMap errors_;
};

}  // namespace jastel
