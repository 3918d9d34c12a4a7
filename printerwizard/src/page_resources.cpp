// The texts and templates of the driver, replace-driver, MS-DOS printing,
// printer name, test and setup program pages.
#include "page_ids.h"
#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

// Two styles of placeholder are mixed here, and a text has to be filled by the formatter that
// knows its style: IDS_SETTING_UP has the numbered form %1!s!, while the filter, the unknown-error
// text and the overwrite question have the printf forms %s and %d. In the filter the bars separate
// the description from its pattern and the double bar ends the list, so they must stay when the
// wording changes.
std::vector<ui::StringEntry> page_strings() {
  return {
      {IDS_TEST_PAGE_TITLE, "Tarlinq(TM) Print Server Test Page"},
      {IDS_SETTING_UP, "Setting up: %1!s!"},
      {IDS_CHOOSE_DRIVER,
       "Click the manufacturer and model of your printer. If your printer came with an installation disk, click "
       "Have Disk."},
      {IDS_PRESELECT_INSTALLED, "The last installation used the printer selected below.  If this is correct, click Next."},
      {IDS_PRESELECT_HAVE_DISK, "Click Have Disk and use the installation disk that came with your printer."},
      {IDS_PRESELECT_DETECTED, "The software detected the printer selected below.  If this is correct, click Next."},
      {IDS_INSTALLED_LIST_ERROR,
       "There has been an internal error generating the list of installed printers. Please select a different "
       "printer model and try the operation again."},
      {IDS_RESET_TIP, "Click Reset to restore the previously saved description."},
      {IDS_EXE_FILTER, "Executable Files|*%s||"},
      {IDS_DEFAULT_SETUP_FILE, "QbAutoPS.exe"},
      {IDS_FILE_NOT_FOUND, "The specified file cannot be located."},
      {IDS_BAD_PATH, "All or part of the path is invalid."},
      {IDS_ACCESS_DENIED,
       "The file could not be accessed. Please check the permissions to the selected path and try again."},
      {IDS_DISK_FULL, "The disk is full. Please try this operation again."},
      {IDS_INVALID_FILE, "There was an attempt to use an invalid file handle."},
      {IDS_UNKNOWN_FILE_ERROR, "An unknown error (%d) has occured."},
      {IDS_INSTALLED_PRINTERS_CAUTION,
       "Use the (Installed Printers) selection only if your printer driver was installed by a setup.exe program "
       "supplied by the printer vendor.\n\nFor other printer drivers, install the driver as you did originally:\n\t- "
       "Select the driver from this list of drivers shown.\n\t- Click Have Disk and browse to the location of the "
       "driver supplied by \n\t  the printer manufacturer.\n\nDo you still want to use (Installed Printers)?"},
      {IDS_CAPTURE_PASSWORD,
       "The remote path you want to capture to a local port is password protected. If you perform this operation, "
       "others may be able to see your password. Do you want to continue?"},
      {IDS_PRINT_SERVER_NAME, "Vextral Tarlinq Print Server"},
      {IDS_OVERWRITE, "The file %s already exists. Do you want to overwrite this file?"},
      {IDS_CAUTION, "Caution"},
      {IDS_BROWSE_TITLE, "Browse"},
  };
}

namespace {

// A label given no width keeps 0, as "&Printer name:" does with its edit placed beside it; the
// long paragraphs pass 300.
ui::ControlSpec label(int id, std::string t, int width = 0) {
  return {.id = id, .kind = Kind::Static, .text = std::move(t), .width = width};
}
// The text and the 32 by 32 size are the same on each page; only the id differs, so that a page
// can address its own picture.
ui::ControlSpec frame(int id) { return {.id = id, .kind = Kind::Picture, .text = "printer", .width = 32, .height = 32}; }
// The first button of a set carries WS_GROUP, and the ones after it have no style and so belong to
// the same group. Exactly one button of a pair may pass true: with two, each would form a group of
// its own and choosing one would no longer clear the other. WS_TABSTOP on the first lets Tab enter
// the group.
ui::ControlSpec radio(int id, std::string t, bool first) {
  return {.id = id, .kind = Kind::Radio, .text = std::move(t), .style = first ? ui::WS_GROUP | ui::WS_TABSTOP : 0u};
}
// Both lists allow one selected row, and LVS_SHOWSELALWAYS keeps that row marked when the focus
// moves to the other list, so the manufacturer stays visible while a model is picked. Two lists of
// 150 side by side fill the 300 that the texts above them use.
ui::ControlSpec driver_list(int id, Place place) {
  return {.id = id, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS |
                                                     ui::LVS_NOSORTHEADER | ui::WS_TABSTOP,
          .place = place, .width = 150, .height = 90};
}

}  // namespace

// Control ids need to be unique only within one template: 1009 is the model text on the
// replace-driver page and the edit on the name page, and 1023 is both a radio button and the Reset
// button. Ids from 1040 up are written as plain numbers because they belong to fixed texts and one
// group box. The order of the controls matters too, since Below and Beside give no coordinates of
// their own.
std::vector<ui::DialogTemplate> page_templates() {
  std::vector<ui::DialogTemplate> t;
  // The two captions and the two lists form a grid of two columns: the second caption stands
  // beside the first, the manufacturer list goes below, and the model list stands beside that.
  // Moving one entry breaks the pairing. The instruction starts empty.
  t.push_back({kDriverPage, "Add Printer Wizard", 341, 0,
               {frame(kDriverPicture), label(kSettingUpText, "Setting up:", 300),
                label(kDriverInstruction, "", 300),
                label(1040, "&Manufacturers", 150), {.id = 1041, .kind = Kind::Static, .text = "&Printers",
                                                     .place = Place::Beside, .width = 150},
                driver_list(kManufacturerList, Place::Below), driver_list(kModelList, Place::Beside),
                {.id = kHaveDiskButton, .kind = Kind::Button, .text = "&Have Disk...", .style = ui::WS_TABSTOP}}});
  // The model text starts empty and neither radio button is marked as chosen here, so both depend
  // on the page's own code.
  t.push_back({kReplaceDriverPage, "Add Printer Wizard", 341, 0,
               {frame(kReplacePicture), label(kReplaceModelText, "", 300),
                label(1040,
                      "A driver is already installed for this printer.  Would you like to keep the existing driver "
                      "or use the new one?  Your programs may print differently if you use the new driver.",
                      300),
                radio(kRadioKeepDriver, "&Keep existing driver (recommended)", true),
                radio(kRadioReplaceDriver, "&Replace existing driver", false)}});
  t.push_back({kDosPrintingPage, "Add Printer Wizard", 341, 0,
               {frame(kDosPicture), label(1040, "Do you print from MS-DOS based programs?", 300),
                radio(kRadioDosYes, "&Yes", true), radio(kRadioDosNo, "N&o", false),
                label(kDosExplanation,
                      "For many MS-DOS-based programs, a network printer must be associated with an LPT port in "
                      "order to print.  To create this association, click Capture Printer Port.",
                      300),
                {.id = kCaptureButton, .kind = Kind::Button, .text = "&Capture Printer Port", .style = ui::WS_TABSTOP}}});
  // The edit's limit of 30 and the number in the note below it belong together and have to be
  // changed together. The caption with the & stands directly before the edit, so that its access
  // key leads there. The default-printer buttons start a new group after the edit and the Reset
  // button.
  t.push_back({kPrinterNamePage, "Add Printer Wizard", 341, 0,
               {frame(kNamePicture),
                label(1040, "Type in the name of this printer. When you have finished, click Next.", 300),
                label(1041, "&Printer name:"),
                {.id = kPrinterNameEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 30,
                 .place = Place::Beside, .width = 150},
                {.id = kResetButton, .kind = Kind::Button, .text = "&Reset", .style = ui::WS_TABSTOP,
                 .place = Place::Beside},
                label(1042,
                      "Note: Exceeding 30 characters in the Printer name may not be supported by some applications.",
                      300),
                label(1043, "Do you want your Windows-based programs to use this printer as the default printer ?", 300),
                radio(kRadioDefaultYes, "&Yes", true), radio(kRadioDefaultNo, "N&o", false)}});
  t.push_back({kTestPage, "Add Printer Wizard", 341, 0,
               {frame(kTestPicture),
                label(1040,
                      "After installing your printer, you can print a test page to confirm that the printer is "
                      "installed correctly.\n\nWould you like to print a test page?",
                      300),
                radio(kRadioTestYes, "&Yes (recommended)", true), radio(kRadioTestNo, "N&o", false)}});
  // The edit and the Browse button name 1041 as their group, which is the id of the group box, so
  // the three numbers must stay equal. The path may have up to 256 characters.
  t.push_back({kSetupProgramPage, "Add Printer Wizard", 341, 0,
               {frame(kSetupPicture),
                label(1040, "Specify a name and location to save your custom automatic printer setup.", 300),
                {.id = 1041, .kind = Kind::GroupBox, .text = "Setup program"},
                {.id = kSetupFileEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 256, .group = 1041,
                 .width = 220},
                {.id = kSetupBrowseButton, .kind = Kind::Button, .text = "&Browse", .style = ui::WS_TABSTOP,
                 .group = 1041, .place = Place::Beside},
                label(1042, "You can distribute this file to setup users to print to the printer you selected.", 300)}});
  return t;
}

}  // namespace jastel
