/*
 * Gathers the plug-in's texts and dialog layouts into one ui::Module and hands them out by number.
 * strings() and templates() are plain tables, read when resources() builds the module on its first
 * call; later calls return that same object. load_string() goes through resources(), so a text can
 * be asked for without any set-up call before it. The registrar at the end passes the function
 * itself to the platform layer. admin_file_path() stands apart: it shares no state with the module
 * and asks the administrator's file search on each call.
 */
#include "resources.h"

#include <cstring>
#include <filesystem>

#include "add_dialog.h"
#include "platform/ndpsclient.h"
#include "platform/paths.h"
#include "sheet.h"

namespace ormidel {
namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// The numbers are what callers pass to load_string(), so a text may be reworded freely but its
// number must stay. Entries holding %s or %ld are format strings: 57359 takes two long values, the
// lowest and highest hop count, and 57361 and 57363 take one C string each. A reworded text must
// keep the same placeholders in the same order, or the arguments no longer fit.
std::vector<ui::StringEntry> strings() {
  // The list is not sorted: 118 follows 57370, and 57364 comes before 57361. Look through the
  // whole list before giving out a new number. 8884 and 57371 hold the same words but are separate
  // entries; only 57371 becomes the module's title. 57365 and 57366 are the singular and plural of
  // one sentence and end in a colon, with the system names in 57367 to 57370.
  return {
      {1, "The NetWare queue could not be prepared for this print server."},
      {2, "No NetWare client is installed on this computer"},
      {3, "A directory context could not be created"},
      {4, "The directory context could not be set to the root"},
      {6, "The queue was prepared without a directory context"},
      {7, "The print queue could not be created"},
      {12, "A print queue of that name exists already"},
      {13, "A directory buffer could not be allocated"},
      {14, "A directory buffer could not be initialised"},
      {15, "The volume's attribute is not its host server"},
      {17, "The volume's host server could not be reached"},
      {18, "The print queue's id could not be read"},
      {19, "The connection to the host server could not be closed"},
      {21, "No volume was found in the directory"},
      {22, "The host server's name could not be converted"},
      {23, "The print queue could not be assigned to the printer"},
      {24, "The attribute name could not be put into the request"},
      {25, "The volume could not be read"},
      {26, "The host server could not be read from the volume"},
      {27, "A print server object of that name exists already"},
      {28, "A printer object of that name exists already"},
      {29, "A print queue object of that name exists already"},
      {146, "The print server object could not be created"},
      {147, "The printer object could not be created or configured"},
      {152, "You have no right to create the object"},
      {162, "The two passwords are not the same. Type the password again."},
      {57353, "The password of the print server object could not be set or verified"},
      {57358, "The password entry was cancelled"},
      {57364, "NONE"},
      {57361, "The printer %s is set up for the print server's port."},
      {57362, "The printer on this port was checked."},
      {57365, "The printer on this port is host-based on this system:"},
      {57366, "The printer on this port is host-based on these systems:"},
      {57367, "Windows 95"},
      {57368, "Windows 98"},
      {57369, "Windows NT 4.0"},
      {57370, "Windows 2000"},
      {118, "This print server is in the list already."},
      {133, "Ormidel"},
      {149, "Select a print server port in the list first."},
      {151, "The NetWare queue values could not be written to the print server."},
      {161, "The print server could not be restarted."},
      {2001, "Print Server Port"},
      {2006, "Network"},
      {2007, "Subnet Mask"},
      {2008, "Enter the hop count as a number."},
      {2004, "Address"},
      {8883, "The NDPS printer agent will print to the selected port. Continue?"},
      {8884, "Tarlinq Print Server Gateway"},
      {57344, "Advanced Settings"},
      {57345, "IP and IPX discovery are both switched off."},
      {57346, "No print server was found."},
      {57347, "Print Server Password"},
      {57348, "This print server has a password. Enter it:"},
      {57349, "Searching for print servers..."},
      {57350, "The name or password does not match the print server's."},
      {57351, "No print server answers at this address."},
      {57352, "The print server does not answer."},
      {57354, "Print Server Object Password"},
      {57355, "Enter the password of the print server object:"},
      {57356, "LPR printing is switched off on this print server."},
      {57357, "NetWare queue printing is switched off on this print server."},
      {57359, "Enter a hop count from %ld to %ld."},
      {57360, "Enter an IPX network number other than 0 and FFFFFFFE, and a node of at most 12 digits."},
      {57363, "The network %s is in the list already."},
      {57372, "The list holds as many subnets as discovery can search."},
      {57371, "Tarlinq Print Server Gateway"},
  };
}

// Dialog numbers and string numbers are separate sets: 151 is the main dialog here and an error
// text in strings(). Control numbers need to differ only within one dialog, which is why
// kEntryEdit serves both the password dialog and the LPR queue name dialog. Labels that the code
// has no need to address carry -1. The main dialog's Cancel button is kCancel, 1001, while the
// other dialogs with a Cancel button use ui::IDCANCEL, so code that handles closing has to know
// which dialog it serves.
std::vector<ui::DialogTemplate> templates() {
  // The order of the controls carries meaning. Place::Beside ties a control to the one before it,
  // and by Windows convention the & letter of a label leads to the control that follows, so a
  // label and its field must move together. In the Add dialog only the first radio button has
  // WS_GROUP, which keeps both choices in one group. An Address control has its own number plus
  // one for each of its four parts. Both password fields share the limit of 47, so a long password
  // is cut alike in each and can still match.
  return {
      {kMainDialog, "Select a Print Server Port", 300, 0,
       {
           {.id = kPortList, .kind = Kind::ListView,
            .style = ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS | ui::WS_TABSTOP,
            .height = 120},
           {.id = kStatusLine, .kind = Kind::Static, .text = ""},
           {.id = kConfigure, .kind = Kind::Button, .text = "&Configure", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = kAdd, .kind = Kind::Button, .text = "&Add...", .place = Place::ButtonRow},
           {.id = kAdvanced, .kind = Kind::Button, .text = "A&dvanced...", .place = Place::ButtonRow},
           {.id = kRefresh, .kind = Kind::Button, .text = "&Refresh", .place = Place::ButtonRow},
           {.id = kCancel, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
           {.id = kHelp, .kind = Kind::Button, .text = "&Help", .place = Place::ButtonRow},
       }},
      {kDefaultSettingPage, "Default Settings", 220, 0,
       {
           {.id = -1, .kind = Kind::Static, .text = "&Read community:", .width = 90},
           {.id = kReadCommunityEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 32,
            .place = Place::Beside},
           {.id = -1, .kind = Kind::Static, .text = "&Write community:", .width = 90},
           {.id = kWriteCommunityEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 32,
            .place = Place::Beside},
           {.id = -1, .kind = Kind::Static, .text = "Maximum &hop count:", .width = 90},
           {.id = kHopCountEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 2,
            .place = Place::Beside, .width = 30},
           {.id = kIpDiscoveryCheck, .kind = Kind::CheckBox, .text = "Search over &IP",
            .style = ui::WS_TABSTOP},
           {.id = kIpxDiscoveryCheck, .kind = Kind::CheckBox, .text = "Search over IP&X",
            .style = ui::WS_TABSTOP},
       }},
      {kIpDiscoveryPage, "IP Discovery", 220, 0,
       {
           {.id = kSubnetList, .kind = Kind::ListView,
            .style = ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS | ui::WS_TABSTOP,
            .height = 100},
           {.id = kSubnetAdd, .kind = Kind::Button, .text = "&Add...", .style = ui::WS_TABSTOP},
           {.id = kSubnetRemove, .kind = Kind::Button, .text = "&Remove", .style = ui::WS_TABSTOP,
            .place = Place::Beside},
       }},
      {kSubnetEntryDialog, "Add Subnet", 180, 0,
       {
           {.id = -1, .kind = Kind::Static, .text = "&Network:", .width = 50},
           {.id = kSubnetNetwork, .kind = Kind::Address, .place = Place::Beside,
            .parts = {kNetworkParts[0], kNetworkParts[1], kNetworkParts[2], kNetworkParts[3]}},
           {.id = -1, .kind = Kind::Static, .text = "&Mask:", .width = 50},
           {.id = kSubnetMask, .kind = Kind::Address, .place = Place::Beside,
            .parts = {kMaskParts[0], kMaskParts[1], kMaskParts[2], kMaskParts[3]}},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
       }},
      {kAddDialog, "Add Print Server", 220, 0,
       {
           {.id = kAddChooseIp, .kind = Kind::Radio, .text = "&IP address:",
            .style = ui::WS_GROUP | ui::WS_TABSTOP, .width = 70},
           // The three fields share one width, so they end in line.
           {.id = kAddIpAddress, .kind = Kind::Address, .place = Place::Beside, .width = 100,
            .parts = {kAddIpParts[0], kAddIpParts[1], kAddIpParts[2], kAddIpParts[3]}},
           {.id = kAddChooseIpx, .kind = Kind::Radio, .text = "IP&X network:", .width = 70},
           {.id = kAddIpxNetwork, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .place = Place::Beside,
            .width = 100},
           {.id = -1, .kind = Kind::Static, .text = "      &Node:", .width = 70},
           {.id = kAddIpxNode, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .place = Place::Beside,
            .width = 100},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
       }},
      {kPasswordConfirmDialog, "Print Server Object Password", 220, 0,
       {
           {.id = -1, .kind = Kind::Static, .text = "&Password:", .width = 70},
           {.id = kEntryEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP | ui::ES_PASSWORD,
            .limit = 47, .place = Place::Beside},
           {.id = -1, .kind = Kind::Static, .text = "&Confirm:", .width = 70},
           {.id = kConfirmEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP | ui::ES_PASSWORD,
            .limit = 47, .place = Place::Beside},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
       }},
      {kRestartWaitDialog, "Configuring the Print Server", 220, 0,
       {
           {.id = -1, .kind = Kind::Static,
            .text = "The print server is being configured and restarted. Please wait..."},
       }},
      {kNameEntryDialog, "LPR Queue Name", 200, 0,
       {
           {.id = kEntryPrompt, .kind = Kind::Static, .text = "Enter the LPR queue name of the port:"},
           {.id = kEntryEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
       }},
  };
}

}  // namespace

// Returns the one module by reference; it lives until the program ends, so callers may keep the
// reference. Because it is a local static, it is built at the first call, even if that call comes
// from the start-up code of another source file, and C++ makes simultaneous first calls wait for
// the one that builds it.
ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Ormidel", strings(), templates(), "Ormidel.hlp"};
    // The title is itself an entry of the string table, so it can be read only once the module
    // holds its strings. That is why it is set here and not passed to the constructor with the
    // rest.
    mod.set_title(mod.string(57371));
    return mod;
  }();
  return m;
}

// The cast only adapts the type: the numbers in the table reach no higher than 57372 and fit an
// int. For example, load_string(118) gives the text about a print server that is in the list
// already.
std::string load_string(uint32_t id) { return resources().string(static_cast<int>(id)); }

// Asks the search for the folder, then looks in that folder for the name as it is really spelled.
// When the search finds nothing the bare name comes back, which is a relative path, so opening it
// looks in the current directory. The caller gets a path in either case and learns of a missing
// file only on opening it.
std::string admin_file_path(const std::string& file) {
  char folder[260] = {};
  // A successful search that leaves the folder empty counts as not found; otherwise the lookup
  // below would run on an empty directory path. The buffer starts zeroed, so this test is sound
  // even if the call writes nothing.
  if (SnapinFindFile(file.c_str(), folder, sizeof folder) != NDPS_OK || !folder[0]) return file;
  // The search ignores case, as the administrator's file system does: the
  // file is opened under the name it has there.
  const std::filesystem::path dir(std::string(folder, strnlen(folder, sizeof folder - 1)));
  // If the folder holds ORMIDEL.HLP and the caller asked for Ormidel.hlp, the path ends in
  // ORMIDEL.HLP, which matters on a file system that tells case apart. Without a match the name is
  // joined as the caller spelled it.
  return platform::paths::find_nocase(dir, file).value_or(dir / file).string();
}

namespace {
// Nothing reads this object; constructing it at load time is its whole purpose. It receives the
// address of resources() and not a finished module.
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace ormidel
