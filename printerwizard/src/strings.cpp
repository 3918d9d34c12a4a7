#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

std::vector<ui::StringEntry> strings() {
  return {
      {IDS_NO_IP_ADDRESS, "Could not get IP address for the device %s selected"},
      {IDS_TITLE, "Tarlinq Add Printer Wizard"},
      {IDS_HELP_FILE, "Jastel.hlp>topics"},
      {IDS_WRONG_PASSWORD,
       "The printer password you have entered is incorrect. Please enter the correct printer password for this "
       "port."},
      {IDS_TITLE_AUTOMATIC, "Tarlinq Add Printer Wizard - Automatic Printer Setup"},
      {IDS_INTRO_AUTOMATIC,
       "In the Automatic Printer Setup mode, the wizard creates a custom setup program that you can use to "
       "automatically set up other computers to print.\n\nTo create the custom setup program for your printer, "
       "click Next"},
      {IDS_PASSWORD_CHARACTERS, "Please enter only alphanumeric characters for the printer password."},
  };
}

ui::ControlSpec text(int id, std::string t) { return {.id = id, .kind = Kind::Static, .text = std::move(t)}; }
// The invisible frame that marks where a page's side picture goes.
ui::ControlSpec picture_frame(int id) {
  return {.id = id, .kind = Kind::Picture, .text = "printer", .width = 60, .height = 120};
}

std::vector<ui::DialogTemplate> templates() {
  std::vector<ui::DialogTemplate> t;
  t.push_back({kPasswordDialog, "Enter Printer Password", 220, 0,
               {text(kPasswordText,
                     "The port you have selected is protected by a password. Enter the printer password."),
                {.id = kPasswordEdit, .kind = Kind::Edit, .style = ui::ES_PASSWORD | ui::WS_TABSTOP, .limit = 11},
                {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
                 .place = Place::ButtonRow},
                {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow}}});
  t.push_back({kIntroPage, "Add Printer Wizard", 341, 158,
               {picture_frame(1037),
                {.id = 1040, .kind = Kind::Static,
                 .text = "This wizard sets up your computer to print to a printer connected to a Tarlinq(TM) "
                         "print server.",
                 .place = Place::Beside, .width = 250},
                text(kIntroText, "To begin installing your printer, click Next.")}});
  return t;
}

}  // namespace

ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Jastel", strings(), templates(), "Jastel.hlp"};
    mod.set_title(mod.string(IDS_TITLE));
    return mod;
  }();
  return m;
}

namespace {
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace jastel
