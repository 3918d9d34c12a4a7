// The texts and dialog templates of the NetWare dialogs and sheets.
#include "nw_resources.h"

namespace palvor {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

// Each number is the key that show_string and resources().string look up, so it must stay in step
// with its callers. Texts 61628 and IDS_NOTIFY_DROPPED hold a %s and have to be formatted with one
// string before they are shown: with the detail OU=SALES, 61628 ends in "in this context
// (OU=SALES)."
std::vector<ui::StringEntry> netware_strings() {
  // Texts 61551 and 61559 read alike but are separate entries, because the reporter shows one for
  // NoQueueName and the other for NoNewQueueName; a rewording has to touch both. The limit of 32
  // queues is written out in 61594 and 61633, so a change to kNwMaxQueues does not reach these
  // texts.
  return {
      {108, "Queue"},
      {109, "Server"},
      {110, "User"},
      {112, "Please login to a Bindery File Server using an account with SUPERVISOR rights."},
      {59192, "NDS Print Server"},
      {59193, "NDS Remote Printer"},
      {61548, "New NDS Queue"},
      {61550, "You have not selected a volume that will hold the queue. Please select a volume before continuing."},
      {61551, "No queue name specified. You must enter a queue name before proceeding."},
      {61554, "Advanced Configuration for NDS"},
      {61559, "No queue name specified. You must enter a queue name before proceeding."},
      {61565, "Advanced Configuration for Bindery"},
      {61566, "No file server name specified. You must select a file server before proceeding."},
      {61567, "Please select a user or user group to add. "},
      {61568, "Please select a queue to add."},
      {61569, "Please select a queue to remove."},
      {61570, "Please select a user or user group to remove."},
      {61572, "You must select a primary file server,  for this print server. "},
      {61581, "Cannot find the configured print server on this primary file server."},
      {61582, "Cannot find the configured print server in this context."},
      {61583, "You must first select the print server context."},
      {61584, "You must select the Novell NetWare print server."},
      {61585, "The Tarlinq print server is configured for NDS mode operation."},
      {61586, "The Tarlinq print server is configured for bindery mode operation."},
      {61587, "The Tarlinq print Server is configured for bindery mode operation."},
      {61588, "The Tarlinq print Server is configured for NDS mode operation."},
      {61589, "Please connect to fileserver  > "},
      {61591, "Error while initializing the NetWare requester."},
      {61594, "You must select at least one queue and up to a maximum of 32 queues to configure the print server."},
      {61596, "Select at least one queue on the primary file server: "},
      {61597, "No Bindery Queue Selected"},
      {61601, " Context cannot be [ROOT]"},
      {61602, "Select an Organization or Organizational Unit as a context! "},
      {61608, "To complete this request, you must be connected to the servers below.  Connect to these servers and try again."},
      {61623, "Cannot the configure the Tarlinq print server because it is configured in a different NDS tree than the one that you are logged into."},
      {61625, "Bindery Remote Printer"},
      {61626, "Bindery Print Server"},
      {61628, "You do not have sufficient rights to configure objects in this context (%s)."},
      {61633, "You can not assign more than 32 queues."},
      {61638, "Insufficient memory to complete the current operation. Shut down some applications and retry this operation."},
      {61664, "The application cannot add you to the list of users for the queue you have created. Please use either NWADMIN or PCONSOLE to add users to this queue."},
      {IDS_NOTIFY_DROPPED, "%s services no queue, so its users to notify cannot be saved. Save the other settings without them?"},
  };
}

namespace {

// An id of -1 marks fixed text that no code addresses. Labels with an id of their own, such as
// 1041 and 1169, start empty and leave their text to be set at run time.
ui::ControlSpec label(int id, std::string text = {}) {
  return {.id = id, .kind = Kind::Static, .text = std::move(text)};
}
// The default place puts the field on the row of the label before it; long fields pass
// Place::Below to get a row to themselves. A limit of 0 sets no length in the template.
ui::ControlSpec edit(int id, int limit, uint32_t style = 0, Place place = Place::Beside) {
  return {.id = id, .kind = Kind::Edit, .style = style, .limit = limit, .place = place};
}
// The user can pick an entry but not type one, so a choice is read back through the selected
// index, as combo_choice does, and may be missing altogether.
ui::ControlSpec combo(int id, Place place = Place::Beside) {
  return {.id = id, .kind = Kind::ComboList, .place = place, .width = 120};
}
// An ampersand in the text marks the next letter as the keyboard shortcut. The first button of a
// group keeps the default and opens a new row, and those after it pass Place::Beside.
ui::ControlSpec button(int id, std::string text, Place place = Place::Below) {
  return {.id = id, .kind = Kind::Button, .text = std::move(text), .place = place};
}
// TVS_LINESATROOT is needed along with TVS_HASBUTTONS, since without it the top-level items get no
// expand button. TVS_SHOWSELALWAYS keeps the chosen item marked while the focus is on a button
// such as Add.
ui::ControlSpec tree(int id, int height = 110) {
  return {.id = id, .kind = Kind::TreeView,
          .style = ui::TVS_HASBUTTONS | ui::TVS_HASLINES | ui::TVS_LINESATROOT | ui::TVS_SHOWSELALWAYS,
          .width = 200, .height = height};
}
// LVS_REPORT makes this the view with columns; otherwise it matches list() below. Both keep the
// selection visible after the focus moves to Remove.
ui::ControlSpec report(int id, int height = 80) {
  return {.id = id, .kind = Kind::ListView, .style = ui::LVS_REPORT | ui::LVS_SHOWSELALWAYS,
          .width = 200, .height = height};
}
ui::ControlSpec list(int id, int height = 80) {
  return {.id = id, .kind = Kind::ListView, .style = ui::LVS_SHOWSELALWAYS, .width = 200,
          .height = height};
}
ui::ControlSpec check(int id, std::string text) {
  return {.id = id, .kind = Kind::CheckBox, .text = std::move(text)};
}

// The queue interval of a print server page: a read-only number and its arrows.
void add_interval(std::vector<ui::ControlSpec>& c) {
  // The four controls form one row and are placed in the order they are pushed, so the caller
  // appends them where the row belongs. Ids 1033 and 1067 are the ones PasswordAndInterval looks
  // up as kInterval and kSpin.
  c.push_back(label(-1, "Queue scan interval:"));
  // Read-only, so the value changes through the arrows and not by typing. Two characters are
  // enough because the range set at run time ends at 60.
  c.push_back(edit(1033, 2, ui::ES_READONLY | ui::ES_NUMBER));
  // The buddy must be the id of the edit field above, as that link is what lets the arrows change
  // its number.
  c.push_back({.id = 1067, .kind = Kind::Spin, .place = Place::Beside, .buddy = 1033});
  c.push_back({.id = -1, .kind = Kind::Static, .text = "seconds", .place = Place::Beside});
}

// A port page: the available objects, the assigned ones and the buttons.
std::vector<ui::ControlSpec> port_controls(int new_queue, const char* advanced, bool report_view) {
  // Only the id of the New Queue button, the caption of the advanced button and the kind of list
  // differ between the bindery and directory pages. The other ids are fixed here, so code for
  // either page finds the tree at 1003 and the assigned queues at 1006.
  return {label(1041),
          label(-1, "A&vailable Queues:"),
          tree(1003),
          button(1043, "&Add >>"),
          button(1046, "<<  &Remove", Place::Beside),
          button(new_queue, "&New Queue...", Place::Beside),
          button(1033, advanced, Place::Beside),
          label(-1, "A&ssigned Queues:"),
          report_view ? report(1006) : list(1006)};
}

// All four ids are plain ints, so a swapped pair still compiles and would wire Add to Remove. The
// order is tree, list, add, remove; the bindery page passes 1098 for add and 1097 for remove, the
// directory page 1041 and 1042.
std::vector<ui::ControlSpec> notify_controls(int tree_id, int list_id, int add, int remove,
                                             bool report_view) {
  return {check(1053, "&Printer error"),
          check(1055, "&Form Change"),
          label(-1, "Available users and groups:"),
          tree(tree_id, 90),
          button(add, "&Add >>"),
          button(remove, "<< &Remove", Place::Beside),
          label(-1, "&Users to Notify:"),
          report_view ? report(list_id, 70) : list(list_id, 70)};
}

}  // namespace

// Control ids are unique only within one template. For example, 1046 is Remove on a port page but
// the context field on the directory printer page, and 1033 is the interval on a print server page
// but the advanced button on a port page. Look an id up on its own page before reusing or changing
// it.
std::vector<ui::DialogTemplate> netware_templates() {
  std::vector<ui::DialogTemplate> t;
  // Queue dialogs.
  t.push_back({kNdsContextDialog, "Novell Directory Services Context", 0, 0,
               {tree(1005, 130), label(-1, "Currently Selected Context:"),
                edit(1007, 256, ui::ES_READONLY, Place::Below),
                button(ui::IDOK, "OK", Place::ButtonRow),
                button(ui::IDCANCEL, "Cancel", Place::ButtonRow)}});
  // This page and the next list no OK or Cancel, unlike the dialogs around them, so whatever hosts
  // the pages has to provide those buttons.
  t.push_back({kNdsQueuePage, "NDS Queue", 0, 0,
               {label(-1, "1.  &Type a name for the queue."), edit(1079, 0, 0, Place::Below),
                label(-1, "2.  &Select the volume that will hold the queue."), tree(1080),
                label(-1, "Queue Context:"), edit(1081, 0, ui::ES_READONLY)}});
  t.push_back({kBinderyQueuePage, "Bindery Reference Queue", 0, 0,
               {label(-1, "&Name of New Queue:"), edit(1089, 0, 0, Place::Below),
                label(-1, "&Select Bindery queue to service:"), tree(1092),
                label(-1, "Queue Context:"), edit(1087, 0, ui::ES_READONLY)}});
  // ES_UPPERCASE turns the queue name into capitals as it is typed, and the field stops accepting
  // input after 47 characters.
  t.push_back({kNewQueueDialog, "New Queue", 0, 0,
               {label(-1, "File server where the queue resides:"), combo(1050, Place::Below),
                label(-1, "Name of the queue:"), edit(1106, 47, ui::ES_UPPERCASE, Place::Below),
                button(ui::IDOK, "OK", Place::ButtonRow), button(ui::IDCANCEL, "Cancel", Place::ButtonRow),
                button(57670, "&Help", Place::ButtonRow)}});
  t.push_back({kConnectDialog, "Please Connect to Server(s)", 220, 0,
               {label(1169), {.id = 1170, .kind = Kind::ListBox, .width = 200, .height = 60},
                button(ui::IDOK, "OK", Place::ButtonRow)}});

  // Bindery sheets.
  {
    // The controls are gathered in a named vector because add_interval appends to it; the braces
    // keep each such vector local to its page.
    std::vector<ui::ControlSpec> c{label(1041), label(-1, "File server:"), combo(1026),
                                   label(-1, "Password:"),
                                   edit(1037, 0, ui::ES_PASSWORD | ui::ES_UPPERCASE)};
    add_interval(c);
    // The move leaves the vector empty of its controls, so everything the page needs has to be
    // added before this point.
    t.push_back({kPageBndPsDevice, "Print Server", 0, 0, std::move(c)});
  }
  t.push_back({kPageBndRpDevice, "Print Server", 0, 0,
               {label(1041),
                label(-1, "Select a file server where the Novell bindery print server is located."),
                combo(1026, Place::Below), label(-1, "Select the Novell bindery print server."),
                combo(1049, Place::Below)}});
  t.push_back({kPageBndPort, "Bindery Printer", 0, 0, port_controls(1020, "A&dvanced...", true)});
  t.push_back({kPageBndPrinter, "Printer", 0, 0,
               {label(-1, "Printer &Name:"), edit(1094, 0, ui::ES_READONLY)}});
  t.push_back({kPageBndNotify, "Notification", 0, 0, notify_controls(1095, 1096, 1098, 1097, true)});

  // Directory sheets.
  {
    // The context is read-only and is changed through button 1060 beside it. The remote printer
    // page below uses the same two ids for the same pair.
    std::vector<ui::ControlSpec> c{label(1041), label(-1, "Context:"),
                                   edit(1061, 0, ui::ES_READONLY | ui::ES_UPPERCASE),
                                   button(1060, "Conte&xt...", Place::Beside),
                                   label(-1, "Password:"),
                                   edit(1037, 23, ui::ES_PASSWORD | ui::ES_UPPERCASE)};
    add_interval(c);
    t.push_back({kPageNdsPsDevice, "Print Server", 0, 0, std::move(c)});
  }
  // There is no password or interval on this page, so PasswordAndInterval has no fields to work
  // with here.
  t.push_back({kPageNdsRpDevice, "Print Server", 0, 0,
               {label(1041), label(-1, "Context:"), edit(1061, 0, ui::ES_READONLY | ui::ES_UPPERCASE),
                button(1060, "Conte&xt...", Place::Beside),
                label(-1, "Select the Novell NDS print server:"), combo(1049, Place::Below)}});
  t.push_back({kPageNdsPort, "NDS Printer", 0, 0, port_controls(1093, "Ad&vanced...", false)});
  // The name can be edited here, while the bindery printer page shows its name read-only. The
  // context again changes only through its button.
  t.push_back({kPageNdsPrinter, "Printer", 0, 0,
               {label(-1, "Printer name:"), edit(1045, 513),
                label(-1, "Context:"), edit(1046, 0, ui::ES_READONLY),
                button(1047, "C&ontext ...", Place::Beside)}});
  t.push_back({kPageNdsNotify, "Notification", 0, 0, notify_controls(1039, 1043, 1041, 1042, false)});
  return t;
}

}  // namespace palvor
