// The manager's texts by number, its dialog templates, menus, toolbars and
// accelerators.
#include "resources.h"
#include "reflash.h"

namespace dravik32 {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// Builds the user interface data of the manager once and hands it out through one shared module.
// build() puts the string table and the dialog templates into the module first, and add_menus()
// then adds the menus, toolbars and accelerators. resources() runs build() on its first call and
// returns the same object from then on, and text() looks a string up in it. Commands, controls and
// strings are tied together by number alone, so a number changed here must change wherever it is
// used.
std::vector<ui::StringEntry> strings() {
  // The rows do not stand in number order (32852 comes before 32849, 57667 after 61492), so look
  // for a number in the whole table before adding one. Several rows are data, not words:
  // "286,195,75,23" has the rectangle form x 286, y 195, width 75, height 23, "108,64" is a point,
  // and "Arial,10" is a face with a size, which becomes 8.5 points when TextFont lowers it for
  // large fonts. Rows with % marks are format strings, so their placeholders must match the
  // arguments given in number, order and type.
  return {
      {517, "Version "},
      {32786, "Shows the status of the selected print server\nStatus"},
      {32794, "Resets the selected print servers\nReset"},
      {32796, "Updates the firmware of the selected print servers\nUpdate Firmware"},
      {32799, "Reads the state of the selected print servers again\nRefresh"},
      {32805, "Finds the print servers on the network\nFind Print Servers"},
      {32827, "Configures a printing service of the selected print server\nConfigure"},
      {32877, "Opens the web pages of the selected print server\nBrowse To"},
      {32812, "Number of Brellocs: %i"},
      {32829, "Current Version"},
      {32830, "Update file name"},
      {32831, "Update file version"},
      {32833, "Unknown"},
      {32834, "Colvy"},
      {32835, "Sendra"},
      {32836, "Miravo External"},
      {32837, "Miravo Internal"},
      {32838, "Miravo/100 3-Port"},
      {32839, "Miravo/100 Internal"},
      {32840, "Miravo/100 1-Port"},
      {32841, "Dunmar 1-Port"},
      {32842, "Finding print servers.  Please wait..."},
      {32843, "Device ID: %s"},
      {32844, "Currently processing print server: %1!i! of %2!i!"},
      {32845, "This group name is already in use.\nPlease enter a new name."},
      {32846, "Updating..."},
      {32847, "Type"},
      {32848, "%I:%M %p, %a, %b %d, %Y"},
      {32852, "Name"},
      {32849, "Page %u\nPages %u-%u\n"},
      {40129, "Tarlinq print server management"},
      {40130, "Copyright Vextral"},
      {40131, "108,64"},
      {40135, "131,72"},
      {40137, "132,102"},
      {40145, "286,195,75,23"},
      {40146, "106,83,295,48"},
      {40149, "Arial,10"},
      {61447, "Reset the selected group of print servers to factory defaults...\n\nDo you really want to proceed?"},
      {61448, "Reset the selected print server(s) to factory defaults...\n\nDo you really want to proceed?"},
      {61449, "An invalid password has been entered. Please enter the correct password for this Tarlinq print server."},
      {61450, "Please reset these Tarlinq print servers individually after entering a valid password for each one."},
      {61451, "Please update the firmware for these Tarlinq print servers individually after entering a valid password for each one."},
      {61452, "Please set these Tarlinq print servers to factory defaults individually after entering a valid password for each one."},
      {61453, "All"},
      {61454, "Dunmars"},
      {61455, "Miravo/100s"},
      {61456, "Miravos"},
      {61457, "Internal Cards"},
      {61458, "Sendras"},
      {61459, "Colvys"},
      {61460, "Group"},
      {61461, "Device ID"},
      {61462, "Name"},
      {61463, "Version"},
      {61464, "Location"},
      {61465, "Up Since"},
      {61466, "Tarlinq(TM) Print Server Status for Group:  %s"},
      {61467, "Device ID"},
      {61468, "Name"},
      {61469, "Version"},
      {61470, "Location"},
      {61471, "- Page %i -"},
      {61472, "Courier"},
      {61473, "Right-click on a Tarlinq print server to configure it."},
      {61476, "The application is unable to communicate with the Tarlinq print server. Make sure that the print server is not powered down, and retry this operation."},
      {61477, "Dunmar 3-Port"},
      {61478, "Peskel 1-Port"},
      {61479, "Peskel 3-Port"},
      {61480, "Peskels"},
      {61487, "The group name cannot be empty. Do you want to cancel the operation of adding a new group?"},
      {61488, "Reset the selected group of print servers...\n\nDo you really want to proceed?"},
      {61489, "Print servers of the Tarlinq family"},
      {61492, "dravik32.hlp>topics"},
      {57667, "Opens the help topics\nHelp Topics"},
      {57669, "Shows help on a button or window you click\nWhat's This?"},
      {61490, "Are you sure you want to reset the selected print server?"},
      {61491, "Are you sure you want to reset the selected print servers?"},
      {61493, "Not reachable"},
      {61494, "Password required"},
      {61495, "State"},
  };
}

// Each template gives a dialog number, a title and its controls in order. A control number is only
// unique within its own dialog: 1001 is a text in the password dialog, a list among the refused
// servers and a picture in the About box. Code that fetches a control must therefore know which
// dialog it holds.
std::vector<ui::DialogTemplate> templates() {
  // Texts left empty here, such as 1001 in the password dialog and 2057 in the discovery dialog,
  // carry a width of their own because there are no words to measure. The About box spells out
  // "Version V05.50a", the same version as kProgramVersion in splash.h. Nothing in this table
  // links the two, so a new version number has to be entered in both places.
  return {
      {IDD_PASSWORD, "Tarlinq Print Server Password", 0, 0,
       {{.id = 1000, .kind = Kind::Static, .text = "Print server:"},
        {.id = 1001, .kind = Kind::Static, .text = "", .place = Place::Beside, .width = 120},
        {.id = 1002, .kind = Kind::Static, .text = "Please enter the Tarlinq print server password:"},
        {.id = 1003, .kind = Kind::Edit, .style = ui::ES_PASSWORD, .limit = 20, .width = 160},
        {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON},
        {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"},
        {.id = ui::IDHELP, .kind = Kind::Button, .text = "&Help"}}},
      {IDD_MANAGE_GROUPS, "Manage Groups", 0, 0,
       {{.id = 2003, .kind = Kind::Static, .text = "&Group Name:"},
        {.id = 2004, .kind = Kind::Edit, .place = Place::Beside, .width = 160},
        {.id = 2009, .kind = Kind::Static, .text = "A&vailable Print Servers:"},
        {.id = 2007, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SHOWSELALWAYS,
         .width = 190, .height = 100},
        {.id = 2005, .kind = Kind::Button, .text = "&Add >>"},
        {.id = 2006, .kind = Kind::Button, .text = "<< &Remove", .place = Place::Beside},
        {.id = 2010, .kind = Kind::Static, .text = "&Print Servers in Group:"},
        {.id = 2008, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SHOWSELALWAYS,
         .width = 190, .height = 100},
        {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON},
        {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"},
        {.id = ui::IDHELP, .kind = Kind::Button, .text = "&Help"}}},
      {IDD_REFUSED, "Tarlinq Print Servers with Passwords", 0, 0,
       {{.id = 1000, .kind = Kind::Static, .text = "", .width = 260, .height = 24},
        {.id = 1001, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SINGLESEL,
         .width = 260, .height = 90},
        {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Close", .style = ui::BS_DEFPUSHBUTTON}}},
      {IDD_DISCOVER, "Finding Tarlinq(TM) Print Servers", 0, 0,
       {{.id = 572, .kind = Kind::Picture, .text = "network"},
        {.id = 2055, .kind = Kind::Static, .text = "Finding print servers.  Please wait...", .width = 200},
        {.id = 2057, .kind = Kind::Static, .text = "", .width = 200},
        {.id = 2049, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow}}},
      {IDD_REFLASH, "Reflash Needed", 0, 0,
       {{.id = 2041, .kind = Kind::Icon, .text = "exclamation"},
        {.id = 2042, .kind = Kind::Static,
         .text = "The Tarlinq print servers listed below should be reflashed with the current version of the update file.",
         .width = 300},
        {.id = 2040, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SINGLESEL, .width = 380, .height = 90},
        {.id = 2047, .kind = Kind::CheckBox, .text = "Don't display this message at startup."},
        {.id = ui::IDOK, .kind = Kind::Button, .text = "Update &All", .style = ui::BS_DEFPUSHBUTTON},
        {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "&Cancel"}}},
      {IDD_ABOUT, "About Brelloc Manager", 0, 0,
       {{.id = 1001, .kind = Kind::Picture, .text = "printer"},
        {.id = 1002, .kind = Kind::Static, .text = "Version V05.50a", .place = Place::Beside},
        {.id = 1000, .kind = Kind::ListBox, .width = 200, .height = 40},
        {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON}}},
  };
}

// Adds everything to a module that build() has already made. The lists of printing services are
// built first because the main menu and the menu of a single row both take copies of them, which
// keeps their texts and commands the same in both places.
void add_menus(ui::Module& m) {
  // The commands run from 32771 to 32777, one for each service. An entry added here shows up in
  // the Configure menu of the main window and in the menu of one print server alike.
  const std::vector<ui::MenuItem> services = {
      {32771, "&Novell NDS Print Server..."},
      {32772, "Novell N&DS Remote Printer..."},
      {32773, "Novell &Bindery Print Server..."},
      {32774, "Novell Bindery &Remote Printer..."},
      {32775, "&Microsoft Network Printing..."},
      {32776, "&TCP/IP and SNMP..."},
      {32777, "&AppleTalk..."},
  };
  // The same services in the same order, each command 7 above its partner in the list before:
  // 32771 configures NDS print servers and 32778 removes them, and so on up to 32777 and 32784.
  // Keep the two lists in step when a service is added or moved.
  const std::vector<ui::MenuItem> unconfig = {
      {32778, "&Novell NDS Print Server..."},
      {32779, "Novell N&DS Remote Printer..."},
      {32780, "Novell &Bindery Print Server..."},
      {32781, "Novell Bindery &Remote Printer..."},
      {32782, "&Microsoft Network Printing..."},
      {32783, "&TCP/IP and SNMP..."},
      {32784, "&AppleTalk..."},
  };
  // An empty item, {}, is a separator line. The wizard stands above the first one, the services
  // follow it, and the device properties come after the second.
  std::vector<ui::MenuItem> configure = {{ID_CONFIG_WIZARD, "&Config Wizard..."}, {}};
  // The services are copied in, so the list itself stays whole for the menu of a single row
  // further down.
  configure.insert(configure.end(), services.begin(), services.end());
  configure.push_back({});
  configure.push_back({ID_DEVICE_PROPERTIES, "Device &Properties"});
  // An item with command 0 and a list of its own is a pop-up and runs nothing itself. The order of
  // the top-level menus matters: counted from 0, Manage is 0, View 1, Configure 2 and Unconfigure
  // 3, and both toolbars open their drop-down by the index 2. A menu put in before Configure would
  // make the Configure button open the wrong one. The "Ctrl+P" after the tab is only text; the key
  // itself is bound in the accelerator table.
  ui::add_menu(m, {IDR_MAINFRAME,
                   {{0, "&Manage",
                     {{0, "&Groups",
                       {{ID_GROUP_NEW, "Ne&w..."}, {ID_GROUP_DELETE, "&Delete"},
                        {ID_GROUP_RENAME, "Rena&me"}, {ID_GROUP_MODIFY, "M&odify..."}}},
                      {},
                      {ui::ID_FILE_PRINT, "&Print\tCtrl+P"},
                      {ui::ID_FILE_PRINT_PREVIEW, "Print Pre&view..."},
                      {ui::ID_FILE_PRINT_SETUP, "Print &Setup..."},
                      {ID_PRINTER_FONT, "Printer &Font"},
                      {},
                      {ui::ID_APP_EXIT, "E&xit"}}},
                    {0, "&View",
                     {{ui::ID_VIEW_TOOLBAR, "&Toolbar"},
                      {ui::ID_VIEW_STATUS_BAR, "Status &Bar"},
                      {ID_LARGE_ICONS, "&Large Icons"},
                      {},
                      {ID_STATUS, "&Status"},
                      {ID_REFRESH, "Refre&sh"},
                      {},
                      {ID_REFRESH_STARTUP, "Refres&h on Startup"},
                      {ID_SHOW_UPDATE, "Show &Update Dialog on Startup"},
                      {ID_SAVE_SETTINGS, "S&ave Settings on Exit"}}},
                    {0, "&Configure", configure},
                    {0, "&Unconfigure", unconfig},
                    {0, "U&tilities",
                     {{ID_RESET, "&Reset"},
                      {ID_FACTORY, "Factory &Defaults"},
                      {ID_UPDATE, "&Update Firmware..."},
                      {},
                      {ID_FIND, "&Find Print Servers"},
                      {ID_BROWSE, "&Browse To"}}},
                    {0, "&Options",
                     {{ID_NOVELL_COMM, "Novell &Communications..."},
                      {ID_TRELSA, "&Trelsa Alerts..."},
                      {ID_PROTOCOLS, "&Protocol Enable/Disable"},
                      {ID_PASSWORDS, "P&asswords"}}},
                    {0, "&Help",
                     {{ui::ID_HELP_FINDER, "&Online Guide"},
                      {ID_SOFTWARE_UPDATES, "&Software Updates"},
                      {},
                      {ui::ID_APP_ABOUT, "&About Brelloc Manager..."}}}}});
  // The menu for one selected print server. Its reset, factory, update, refresh and browse items
  // use the _ONE commands and not those of the main menu, so a handler can tell where the request
  // came from. The wizard, Device Properties, Status and the services keep the main menu's
  // commands.
  std::vector<ui::MenuItem> one = {{ID_CONFIG_WIZARD, "Configure &Wizard..."},
                                   {0, "&Configure Print Services", services},
                                   {0, "&Unconfigure Print Services", unconfig},
                                   {ID_DEVICE_PROPERTIES, "Device &Properties..."},
                                   {ID_STATUS, "&Status"},
                                   {},
                                   {ID_RESET_ONE, "&Reset"},
                                   {ID_FACTORY_ONE, "Factory &Defaults"},
                                   {ID_UPDATE_ONE, "&Update Firmware..."},
                                   {ID_REFRESH_ONE, "Re&fresh"},
                                   {ID_BROWSE_ONE, "&Browse to"}};
  // The menu has a single top-level entry, and the items that drop down are the ones inside it.
  ui::add_menu(m, {IDR_ONE_MENU, {{0, "Print server", one}}});
  // With several rows selected just the actions that make sense for many print servers remain,
  // under the _SEL commands. There is no wizard, no properties, no status and no browsing here, as
  // each of these needs one print server.
  ui::add_menu(m, {IDR_SEVERAL_MENU,
                   {{0, "Print servers",
                     {{ID_RESET_SEL, "&Reset"},
                      {ID_FACTORY_SEL, "Factory &Defaults"},
                      {ID_UPDATE_SEL, "&Update Firmware..."},
                      {ID_REFRESH_SEL, "Re&fresh"}}}}});
  // Delete, Rename and Modify are the same commands as under Manage, Groups in the main menu, so
  // one handler serves both. The four actions on the members have their own _GROUP commands,
  // because they run on a whole group and not on the selected rows.
  ui::add_menu(m, {IDR_GROUP_MENU,
                   {{0, "Group",
                     {{ID_GROUP_DELETE, "&Delete"},
                      {ID_GROUP_RENAME, "Rena&me"},
                      {ID_GROUP_MODIFY, "M&odify..."},
                      {},
                      {ID_GROUP_RESET, "&Reset"},
                      {ID_GROUP_FACTORY, "Factory &Defaults"},
                      {ID_GROUP_UPDATE, "&Update Firmware..."},
                      {ID_GROUP_REFRESH, "Re&fresh"}}}}});
  // The Configure button has no action picture of its own: it drops pop-up 2 of the main menu, so
  // it shows whatever the Configure menu holds. The buttons and separators stand in the same order
  // as in the small toolbar below, and a button added to one belongs in the other as well.
  ui::add_toolbar(m, {IDR_LARGE_TOOLBAR, 32,
                      {{.id = ID_CONFIGURE, .text = "Configure", .style = ui::ButtonStyle::DropDown,
                        .menu = IDR_MAINFRAME, .popup = 2},
                       {},
                       {.id = ID_RESET, .text = "Reset", .picture = "reload"},
                       {.id = ID_STATUS, .text = "Status", .picture = "info"},
                       {.id = ID_UPDATE, .text = "Update", .picture = "download"},
                       {.id = ID_REFRESH, .text = "Refresh", .picture = "refresh"},
                       {.id = ID_FIND, .text = "Find", .picture = "find"},
                       {.id = ID_BROWSE, .text = "Browse To"},
                       {},
                       {.id = ui::ID_HELP_FINDER, .text = "Help Topics", .picture = "help"},
                       {.id = ui::ID_CONTEXT_HELP, .text = "What's This?"}}});
  // The small toolbar has the number of the main menu and of the accelerators, IDR_MAINFRAME,
  // which works because each kind is added by its own call. Its buttons have no texts, which
  // leaves just the 16 pixel pictures, but they send the same commands as the large ones.
  ui::add_toolbar(m, {IDR_MAINFRAME, 16,
                      {{.id = ID_CONFIGURE, .style = ui::ButtonStyle::DropDown, .menu = IDR_MAINFRAME,
                        .popup = 2},
                       {},
                       {.id = ID_RESET, .picture = "reload"},
                       {.id = ID_STATUS, .picture = "info"},
                       {.id = ID_UPDATE, .picture = "download"},
                       {.id = ID_REFRESH, .picture = "refresh"},
                       {.id = ID_FIND, .picture = "find"},
                       {.id = ID_BROWSE, .picture = "network"},
                       {},
                       {.id = ui::ID_HELP_FINDER, .picture = "help"},
                       {.id = ui::ID_CONTEXT_HELP}}});
  // The keys send the same commands as the menus and toolbars: Ctrl+P prints like the item under
  // Manage, and Shift+F1 is the What's This button. When the print key changes, the text behind
  // the tab in the Manage menu has to change too. F6 and Shift+F6 move between the panes in
  // opposite directions.
  ui::add_accelerators(m, {IDR_MAINFRAME,
                           {{"Ctrl+P", ui::ID_FILE_PRINT}, {"F1", ui::ID_HELP}, {"Shift+F1", ui::ID_CONTEXT_HELP},
                            {"F6", ui::ID_NEXT_PANE}, {"Shift+F6", ui::ID_PREV_PANE}}});
}

ui::Module build() {
  // The strings and templates go in as the module is made, while the menus need a finished module
  // to be added to. The last argument names the help file that string 61492 also refers to, so the
  // two names belong together.
  ui::Module m{"dravik32", strings(), templates(), "dravik32.hlp"};
  // The registered sign is written as an escape, which keeps the source plain ASCII whatever
  // encoding an editor assumes.
  m.set_title("Vextral Brelloc\u00ae Manager");
  add_menus(m);
  return m;
}

}  // namespace

// The module is built on the first call and not at program start, so other static objects may ask
// for texts while they are being set up. The language makes that first call thread-safe. The
// reference is not const: a change made through it is seen by every later caller.
ui::Module& resources() {
  static ui::Module m = build();
  return m;
}

// Shorthand for the shared module's string table, which is built here if no one has asked for it
// yet. The text comes back as a string of its own, so the caller may change it freely.
std::string text(int id) { return resources().string(id); }

}  // namespace dravik32
