/*
 * Supplies the texts and layouts that the dialogs of the port monitor run on. The string table and
 * the dialog templates are built by two functions, and resources() joins them into one module on
 * its first call and hands out that same module afterwards. Small helpers describe the recurring
 * controls, and the three wizard pages share one layout. The numbers from the header tie
 * everything together: dialog code finds a control or message only by the id given here.
 */
#include "ulvana_resources.h"

namespace ulvana {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// Each id of the message enum has one entry here, so a new message needs both. The text for
// IDS_REMOVE_PASSWORD is shown with Yes and No buttons and has to stay a question that Yes answers
// with removal.
std::vector<ui::StringEntry> strings() {
  return {
      {IDS_PRINTER_NOT_FOUND,
       "The Printer specified cannot be located on the network. Please enter a valid network path."},
      {IDS_PORT_LIST_FAILED,
       "An unknown error has occured. The application is unable to verify that the port name is unique. Please "
       "try this operation again after some time."},
      {IDS_PORT_EXISTS,
       "The path entered has already been added to the list of assigned ports before. Please select another "
       "device/share to print to."},
      {IDS_PATH_EMPTY,
       "Please enter the path for the print server, or click on the 'Browse' button to select a print "
       "destination."},
      {IDS_NO_PORT_SELECTED, "No port has been selected. Please select a port from the list to finish the wizard."},
      {IDS_TITLE, "Vextral Port Monitor"},
      {IDS_NOTHING_TO_CONFIGURE, "There is nothing to configure on this port."},
      {IDS_NO_DOMAIN_SELECTED, "No domain has been selected. Please select a domain from the list to continue."},
      {IDS_NOT_A_PRINT_SERVER, "The application is unable to verify that the device is an Vextral print server."},
      {IDS_NO_DEVICE_SELECTED, "Please select an Vextral print server from the list to continue."},
      {IDS_NO_MEMORY,
       "Unable to allocate memory to perform operation. Close some applications before trying this operation "
       "again."},
      {IDS_PASSWORDS_DIFFER,
       "The new password was not correctly entered. Make sure that the confirmation password matches the new "
       "password exactly."},
      {IDS_REMOVE_PASSWORD,
       "Entering a blank will remove the printer password from the port. Do you want to remove the printer "
       "password from the port?"},
      {IDS_PASSWORD_CHARACTERS, "Please enter only alphanumeric characters for the printer password."},
  };
}

// The id -1 marks a control that no code looks up, here as in the static texts.
ui::ControlSpec picture() { return {.id = -1, .kind = Kind::Picture, .text = "printer", .width = 24, .height = 24}; }
// A text alone on its row, so it wraps.
ui::ControlSpec text(std::string t) { return {.id = -1, .kind = Kind::Static, .text = std::move(t)}; }
// TVS_SHOWSELALWAYS keeps the selected item marked when the focus moves on to the wizard buttons,
// so the user still sees what Next or Finish will take.
ui::ControlSpec tree(int id) {
  return {.id = id,
          .kind = Kind::TreeView,
          .style = ui::TVS_SHOWSELALWAYS,
          .width = 200,
          .height = 90};
}
// The default button is the one that Enter presses; each dialog that uses this helper sets it for
// OK alone.
ui::ControlSpec button(int id, std::string t, bool def = false) {
  return {.id = id, .kind = Kind::Button, .text = std::move(t), .style = def ? ui::BS_DEFPUSHBUTTON : 0u,
          .place = Place::ButtonRow};
}

// Has no buttons of its own, because the sheet around it provides Back, Next and Finish. The label
// stands directly before the tree so that its '&' shortcut leads there.
ui::DialogTemplate page(int id, std::string caption, std::string intro, std::string label, int tree_id) {
  return {id, std::move(caption), 230, 0,
          {picture(), text(std::move(intro)),
           {.id = -1, .kind = Kind::Static, .text = std::move(label)}, tree(tree_id)}};
}

std::vector<ui::DialogTemplate> templates() {
  std::vector<ui::DialogTemplate> t;
  // With the escapes resolved the user reads \\Device\Share, the form that split_port_path accepts
  // when passwords are not allowed.
  t.push_back({kAddPortDialog, "Add Port", 260, 0,
               {picture(),
                text("Enter the path of the Vextral printer port.\n\n Click Browse or use this format: "
                     "\\\\Device\\Share, where Device is the Vextral print device name and Share the port name."),
                {.id = -1, .kind = Kind::Static, .text = "&Path"},
                {.id = kPathEdit, .kind = Kind::Edit, .place = Place::Beside, .width = 150},
                {.id = kBrowseButton, .kind = Kind::Button, .text = "&Browse ...", .place = Place::Beside},
                button(ui::IDOK, "OK", true), button(ui::IDCANCEL, "Cancel"), button(kAddPortHelp, "&Help")}});
  t.push_back(page(kPageSelectDomain, "Select the domain for the print server",
                   "Select the domain or workgroup that includes the Vextral print server.", "&Available domains",
                   kDomainTree));
  t.push_back(page(kPageSelectDevice, "Select Vextral print server",
                   "Select the Vextral print server that the printer is connected to.", "&Available Devices",
                   kDeviceTree));
  t.push_back(page(kPageSelectPort, "Select the port that the printer is connected to",
                   "Select the port where the printer is connected.", "&Available ports", kPortTree));
  // The limit of 11 on both fields equals portmon::kMaxPasswordLength; the two have to be changed
  // together, or the dialog would accept characters that OnOK then cuts off.
  t.push_back({kPasswordDialog, "Vextral Network Port", 230, 0,
               {picture(),
                text("This Vextral Network Port is password protected. If you wish to change the password, please "
                     "enter the new password below:"),
                {.id = -1, .kind = Kind::Static, .text = "Enter Printer Password:"},
                {.id = kPasswordEdit, .kind = Kind::Edit, .style = ui::ES_PASSWORD, .limit = 11,
                 .place = Place::Beside, .width = 80},
                {.id = -1, .kind = Kind::Static, .text = "Confirm Printer Password:"},
                {.id = kConfirmEdit, .kind = Kind::Edit, .style = ui::ES_PASSWORD, .limit = 11,
                 .place = Place::Beside, .width = 80},
                button(ui::IDOK, "OK", true), button(ui::IDCANCEL, "Cancel"), button(kPasswordHelp, "&Help")}});
  return t;
}

}  // namespace

ui::Module& resources() {
  // A static inside the function is built on first use and only once, even with several threads
  // calling, so it is ready for callers that run during static initialisation.
  static ui::Module m = [] {
    ui::Module mod{"Ulvana", strings(), templates(), "ULVANA.HLP"};
    // The title comes from the module's own string table, so it can only be set once the module
    // exists.
    mod.set_title(mod.string(IDS_TITLE));
    return mod;
  }();
  return m;
}

namespace {
// Constructed along with the library's other static objects, so no dialog has to register the
// module. It is given the function and not a finished module.
const ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace ulvana
