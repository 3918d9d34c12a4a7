/*
 * Builds the wizard's resource module on the first call of resources() and hands out that same
 * module from then on. The strings and dialogs defined here are joined with those of the discovery
 * page and the other pages, and only then does the module take them over. Its title and side
 * pictures are added last, because they need a module to read from or write to.
 */
#include "page_ids.h"
#include "resources.h"

#include "discovery_resources.h"
#include "side_picture.h"

namespace jastel {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// A "%s" in a text is a place for a value put in when the message is shown. In the help file
// entry, the part after ">" names the help window, as WinHelp expects.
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
      {IDS_NO_TCPIP,
       "TCP/IP protocol is either not installed or not running on your machine. Setup cannot install LPR "
       "printer. Press OK for Help"},
      {IDS_NO_LPD_SERVICE,
       "Attention: The TCP/IP printing service is not running on your system. Press OK for help."},
      {IDS_PASSWORD_CHARACTERS, "Please enter only alphanumeric characters for the printer password."},
  };
}

ui::ControlSpec text(int id, std::string t) { return {.id = id, .kind = Kind::Static, .text = std::move(t)}; }
// The invisible frame that marks where a page's side picture goes.
ui::ControlSpec picture_frame(int id) {
  // The size matters beyond layout: the base page scales the side picture to fit this frame. The
  // id must be the one picture_frame_of gives for the page.
  return {.id = id, .kind = Kind::Picture, .text = "printer", .width = 32, .height = 32};
}

std::vector<ui::DialogTemplate> templates() {
  std::vector<ui::DialogTemplate> t;
  // The edit field hides what is typed and takes at most 11 characters.
  t.push_back({kPasswordDialog, "Enter Printer Password", 220, 0,
               {text(kPasswordText,
                     "The port you have selected is protected by a password. Enter the printer password."),
                {.id = kPasswordEdit, .kind = Kind::Edit, .style = ui::ES_PASSWORD | ui::WS_TABSTOP, .limit = 11},
                {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
                 .place = Place::ButtonRow},
                {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow}}});
  // The second sentence has a control of its own so that the automatic mode can replace it and
  // leave the first one alone.
  t.push_back({kIntroPage, "Add Printer Wizard", 341, 0,
               {picture_frame(1037),
                {.id = 1040, .kind = Kind::Static,
                 .text = "This wizard sets up your computer to print to a printer connected to a Tarlinq(TM) "
                         "print server.",
                },
                text(kIntroText, "To begin installing your printer, click Next.")}});
  // The four radios share group 1042, so one choice clears the others. Each "&" marks an access
  // key, and the keys D, S, V and L must stay different from one another.
  t.push_back({kPrintModePage, "Add Printer Wizard", 341, 0,
               {picture_frame(1038),
                text(1041, "How do you want to set up this computer to print?"),
                {.id = 1042, .kind = Kind::GroupBox, .text = "Print mode"},
                {.id = kRadioMonitor, .kind = Kind::Radio, .text = "&Directly to a Tarlinq print server",
                 .style = ui::WS_GROUP | ui::WS_TABSTOP, .group = 1042},
                {.id = kRadioShared, .kind = Kind::Radio, .text = "To a &shared printer on another Windows computer.",
                 .group = 1042},
                {.id = kRadioNetWare, .kind = Kind::Radio, .text = "To a No&vell print queue", .group = 1042},
                {.id = kRadioLpr, .kind = Kind::Radio, .text = "&LPR printing to a Tarlinq print server",
                 .group = 1042}}});
  return t;
}

// Both lists come in by value and the second is moved onto the end of the first, so the order
// within each is kept.
template <class T>
std::vector<T> joined(std::vector<T> a, std::vector<T> b) {
  a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
  return a;
}

}  // namespace

// The static is filled once, even if several threads ask at the same time. Code run inside the
// initialiser must not call resources() itself, as entering it again before it is finished is
// undefined; that is why the pictures are added through mod.
ui::Module& resources() {
  static ui::Module m = [] {
    auto table = joined(strings(), discovery_strings());
    for (const auto& s : page_strings()) table.push_back(s);
    auto dialogs = joined(templates(), discovery_templates());
    for (auto& t : page_templates()) dialogs.push_back(std::move(t));
    // Both lists are moved away here, so further strings or dialogs have to be appended above.
    ui::Module mod{"Jastel", std::move(table), std::move(dialogs), "Jastel.hlp"};
    // The title comes from the module's own string table, so this cannot go before its
    // construction.
    mod.set_title(mod.string(IDS_TITLE));
    add_side_pictures(mod);
    return mod;
  }();
  return m;
}

namespace {
// Registers the function rather than a module object, which keeps this independent of the order in
// which other files' statics are set up.
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace jastel
