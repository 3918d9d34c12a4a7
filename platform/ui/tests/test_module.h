// A module of small templates for the layer's own tests.
#pragma once

#include "platform/ui.h"

namespace uitest {

namespace ui = platform::ui;

// The module is a static inside an inline function, so the test files of one program share a
// single object, built at the first call. It is handed out as a non-const reference, so a change
// made by one test would be seen by later ones. Tests refer to its strings, templates and controls
// by number, so changing an id or a text here means changing the expectations that use it.
inline ui::Module& test_module() {
  using ui::ControlSpec;
  using ui::Kind;
  // The order of controls within a template matters. Label 100 stands directly before edit 1000
  // and becomes its label, and WS_GROUP on a radio button starts a new group, so 1010 and 1011
  // belong together and 1020 stands alone. Template 202 names a window class that stays
  // unregistered except in the test that registers it. Template 105 has an empty caption so that a
  // test can set its title, and 106 is larger than the other pages so that sheet sizing can be
  // tested.
  static ui::Module m{
      "uitest",
      {{1, "Test Sheet"}, {2, "Second caption"}, {10, "Hello %s"}, {11, "Page Five"}},
      {
          {200, "Name", 180, 60,
           {{.id = 100, .kind = Kind::Static, .text = "&Name:"},
            {.id = 1000, .kind = Kind::Edit, .limit = 8, .place = ui::Place::Beside},
            {.id = 1001, .kind = Kind::CheckBox, .text = "&Remember"},
            {.id = 1010, .kind = Kind::Radio, .text = "One", .style = ui::WS_GROUP},
            {.id = 1011, .kind = Kind::Radio, .text = "Two"},
            {.id = 1020, .kind = Kind::Radio, .text = "Other group", .style = ui::WS_GROUP},
            {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON},
            {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"},
            {.id = ui::IDHELP, .kind = Kind::Button, .text = "&Help"}}},
          {201, "Outer", 0, 0,
           {{.id = 300, .kind = Kind::Button, .text = "&Open inner"},
            {.id = ui::IDOK, .kind = Kind::Button, .text = "OK"},
            {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel"}}},
          {203, "Lists", 0, 0,
           {{.id = 1100, .kind = Kind::ComboList, .style = ui::CBS_SORT},
            {.id = 1101, .kind = Kind::ComboBox},
            {.id = 1102, .kind = Kind::ListBox, .style = ui::LBS_SORT},
            {.id = 1103, .kind = Kind::ListBox},
            {.id = 1110, .kind = Kind::Radio, .text = "A", .style = ui::WS_GROUP},
            {.id = 1111, .kind = Kind::Radio, .text = "B"},
            {.id = 1112, .kind = Kind::Radio, .text = "C"}}},
          {204, "Upper", 0, 0, {{.id = 1000, .kind = Kind::Edit, .style = ui::ES_UPPERCASE}}},
          {202, "Broken", 0, 0, {{.id = 5, .kind = Kind::Custom, .window_class = "NoSuchClass"}}},
          {101, "Page One", 0, 0, {{.id = 1000, .kind = Kind::Edit}}},
          {102, "Page Two", 0, 0, {{.id = 1000, .kind = Kind::Edit}}},
          {103, "Page Three", 0, 0, {{.id = 1000, .kind = Kind::Edit}}},
          {104, "Page Four", 0, 0, {{.id = 1000, .kind = Kind::Edit}}},
          {105, "", 0, 0, {{.id = 1000, .kind = Kind::Edit}}},
          {106, "Page Six", 0, 0,
           {{.id = 1000, .kind = Kind::Edit},
            {.id = 1001, .kind = Kind::Static,
             .text = "A page much larger than the others: this text wraps over several lines "
                     "and the rows below it make the page taller still, so a sheet sized for the "
                     "first page would have to grow to show it."},
            {.id = 1002, .kind = Kind::GroupBox, .text = "Settings"},
            {.id = 1003, .kind = Kind::CheckBox, .text = "First setting", .group = 1002},
            {.id = 1004, .kind = Kind::CheckBox, .text = "Second setting", .group = 1002},
            {.id = 1005, .kind = Kind::CheckBox, .text = "Third setting", .group = 1002},
            {.id = 1006, .kind = Kind::ListBox, .height = 80}}},
      },
      "uitest.hlp"};
  return m;
}

}  // namespace uitest
