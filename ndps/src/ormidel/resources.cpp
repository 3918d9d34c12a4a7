#include "resources.h"

namespace ormidel {
namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

std::vector<ui::StringEntry> strings() {
  return {
      {1, "The NetWare queue could not be prepared for this print server."},
      {133, "Ormidel"},
      {149, "Select a print server port in the list first."},
      {151, "The NetWare queue values could not be written to the print server."},
      {161, "The print server could not be restarted."},
      {2001, "Print Server Port"},
      {2004, "Address"},
      {8883, "The NDPS printer agent will print to the selected port. Continue?"},
      {8884, "Tarlinq Print Server Gateway"},
      {57345, "IP and IPX discovery are both switched off."},
      {57346, "No print server was found."},
      {57347, "Print Server Password"},
      {57348, "Enter the print server's password (leave it empty when it has none):"},
      {57349, "Searching for print servers..."},
      {57350, "The name or password does not match the print server's."},
      {57352, "The print server does not answer."},
      {57354, "Print Server Object Password"},
      {57355, "Enter the password of the print server object:"},
      {57356, "LPR printing is switched off on this print server."},
      {57357, "NetWare queue printing is switched off on this print server."},
      {57371, "Tarlinq Print Server Gateway"},
  };
}

std::vector<ui::DialogTemplate> templates() {
  return {
      {kMainDialog, "Select a Print Server Port", 300, 0,
       {
           {.id = kPortList, .kind = Kind::ListView,
            .style = ui::LVS_REPORT | ui::LVS_SINGLESEL | ui::LVS_SHOWSELALWAYS | ui::WS_TABSTOP,
            .height = 120},
           {.id = kStatusLine, .kind = Kind::Static, .text = ""},
           {.id = kConfigure, .kind = Kind::Button, .text = "&Configure", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = kRefresh, .kind = Kind::Button, .text = "&Refresh", .place = Place::ButtonRow},
           {.id = kCancel, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
           {.id = kHelp, .kind = Kind::Button, .text = "&Help", .place = Place::ButtonRow},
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

ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Ormidel", strings(), templates(), "Ormidel.hlp"};
    mod.set_title(mod.string(57371));
    return mod;
  }();
  return m;
}

std::string load_string(uint32_t id) { return resources().string(static_cast<int>(id)); }

namespace {
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace ormidel
