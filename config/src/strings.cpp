// Palvor's texts by number and its dialog templates.
#include "resources.h"

#include "nw_resources.h"
#include "protocol_texts.h"

namespace palvor {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// The window class that ip() gives its custom controls. Pages fetch those controls through
// ip_control(), which asks for a CUiComCtrlWndIpAddress, so this name has to stand for that
// control type.
constexpr const char* kIpClass = "BrellocIpAddr";

// The numbers are a contract with the enum in resources.h and the result tables in shared.cpp, so
// a text may be reworded but not renumbered alone. Placeholders are part of it too: 61543 takes a
// device ID for its %s, and 61556 takes the result code for its %x. The baud rates run without a
// gap from 59170 to 59178 in rising order, so 59170 + 5 is 59175, "9600"; a rate put in between
// would shift the ones after it.
std::vector<ui::StringEntry> strings() {
  return {
      // Result messages.
      {4812, "Unable to complete the operation.  Could not delete printer object."},
      {4813, "Unable to complete the operation.  Could not delete print server object."},
      {4814, "Unable to complete the operation.  Could not add the print server object."},
      {4815, "Unable to complete the operation.  Could not add the printer object."},
      {4816, "Unable to complete the operation.  Could not add the print queue object."},
      {4817, "Unable to complete the operation.  You do not have sufficient rights to modify notifications."},
      {4818, "The Tarlinq print server is configured for a different NDS tree from the one that you are presently logged into. Please login to the same tree as the print server and retry this operation.\n\nHint: You can determine the queue that the print server is servicing by double-clicking on the print server."},
      {4819, "The protocol is not supported by this print server."},
      {4820, "Brelloc Name: %s"},
      {4821, "The name that you have specified is currently in use.\n Please select a new name."},
      {4822, "Brelloc Alias: %s"},
      {4823, "Palvor.hlp>topics"},
      {61552, "Unknown directory services error [0x%X]. The operation cannot be completed."},
      {61553, "Another object with the same name already exists in this context.  Object names must be unique within the same context. Please delete the other object using NWADMIN or select another context for this operation."},
      {61555, "The application was unable to create the context."},
      {61556, "Unknown application error: [0x%x]"},
      {61557, "The application was unable to configure/modify the attributes required for the printer object. Make sure that you have sufficient rights in the context to perform this operation."},
      {61560, "Unknown directory services error [0x%X]. The operation cannot be completed."},
      {61580, "You are not connected to the configured primary file server "},
      {61609, "Not Configured"},
      {61635, "NetWare NDS error: A transport failure. Check to see if the NetWare server that you are connected to is running. You may need to restart this computer."},
      {61636, "NetWare NDS error: The entry specified could not be located in the directory."},
      {61637, "NetWare NDS error: The server has reached the maximum number of entries in its database."},
      {61640, "Communication with this Tarlinq print server failed. It may be in the middle of a reset operation, or there may be a problem with network communication. Please retry this operation again in 20 seconds."},
      {61641, "The application code has not yet been loaded for this print server. Please make sure that an RBL server has been configured and that the application code has been downloaded before retrying this operation."},
      {61642, "The login password for the print server could not be set. The Tarlinq print server will not be able to service some or all of the queues configured."},
      {61643, "You do not have the rights required to configure this print server on the current tree/server. Please log in as a supervisor or admin equivalent to complete this operation."},
      {61645, "NetWare NDS Error: You are not authenticated to the tree. Please login to the NDS tree to continue."},
      {61651, "Requester Error: The connection handle to the server is invalid. Please restart the computer and retry this operation."},
      {61652, "Requester Error: The function call is not supported by the version of requester that is running on this computer. "},
      {61653, "Requester Error: The file server does not have any connection slots available. Please wait till some users log out and retry this operation at that time."},
      {61654, "Requester Error: The requester on this machine was unable to locate any file server on the network. This operation cannot be completed."},
      {61655, "Requester Error: One or more VLMs required are not loaded. Please restart this computer and retry this operation."},
      {61656, "This computer's connection to the file server has not been authenticated. Please login to the file server to complete this operation."},
      {61657, "This computer is not logged in to the specified file server. You must login to complete this operation."},
      {61658, "No more file handles available. The network file handle table is full. The operation cannot be completed."},
      {61659, "An object with the same name already exists in the server's bindery. You must specify a different name or delete the other object to complete this operation."},
      {61660, "NetWare error: This station or the logged on user does not have sufficient rights to create objects. Please log in as SUPERVISOR or equivalent."},
      {61661, "NetWare Error: This station, or the logged on user, does not have sufficient rights to scan object properties. Please log in as SUPERVISOR or equivalent."},
      {61662, "NetWare Error: The object specified does not exist. The operation cannot be completed."},
      {61663, "NetWare Error: The server's bindery has been locked or the SUPERVISOR has disabled login to this file server. The operation cannot be completed."},
      // Firmware update results, each formatted with the device ID.
      {61531, "%s: Update successful"},
      {61532, "%s: Update failed"},
      {61533, "%s: Update failed. Unable to get status from Tarlinq print server."},
      {61534, "%s: Update failed. Cyclic Redundancy Check on update file failed."},
      {61535, "%s: Update failed. Unable to communicate with the Tarlinq print server."},
      {61536, "%s: Update failed. Error reading the update file."},
      {61537, "%s: Update canceled."},
      {61541, "%s : Print server(s) requires firmware version 5.10a or later"},
      {61547, "%s: Update failed. Unable to connect to the Tarlinq print server."},
      {61603, "%s : Print server(s) requires firmware version 5.20a or later"},
      {61604, "%s : Print server(s) requires firmware version 5.40a or later"},
      {61605, "%s : Print server(s) requires firmware version 5.41a or later"},
      // Network update.
      {61527, "Resetting Tarlinq print server..."},
      {61528, "Downloading file ..."},
      {61529, "Programming flash ..."},
      {61530, "Initiating update."},
      {61538, "Do you really want to cancel the update operation?"},
      {61539, "The selected file cannot be used to update the Tarlinq print     server(s). Please select another file to continue."},
      {61542, "Connecting to Tarlinq print server..."},
      {61671, "Tarlinq Print Server Update Files|*%s||"},
      // Operation results.
      {61543, "%s: Successful"},
      {61544, "%s: Failed"},
      // Entries.
      {59142, "Novell NDS Print Server"},
      {59143, "Novell NDS Remote Printer"},
      {59144, "Novell Bindery Print Server"},
      {59145, "Novell Bindery Remote Printer"},
      {59146, "Microsoft Windows NT"},
      {59151, "TCP/IP & SNMP"},
      {59152, "AppleTalk Print Server"},
      {61502, "Remove %s protocol from the selected print server?"},
      {61592, "You are not authenticated onto any NDS tree. Please log into a tree and repeat this operation."},
      // Ports.
      {59153, "Parallel Port 1"},
      {59154, "Parallel Port 2"},
      {59155, "Serial Port"},
      {59156, "Internal Card"},
      // TCP/IP and SNMP.
      {61499, "TCP/IP and SNMP"},
      {61509, "The TCP/IP Protocol settings of the Tarlinq print server could not be set. Please try this operation again after 60 seconds."},
      {61510, "Failed to configure SNMP on the Tarlinq print server. Please try this operation again after 60 seconds."},
      {61511, "The TCP/IP Protocol settings of the Tarlinq print server could not be obtained. Please try this operation again after 60 seconds."},
      {61512, "The SNMP community configuration of the Tarlinq print server could not be read. Please try this operation again after 60 seconds."},
      {61513, "The SNMP Trap Configuration of the Tarlinq print server could not be obtained. Please try this operation again after 60 seconds."},
      {61514, "The SNMP trap configuration could not be saved. Please try this operation again after 60 seconds."},
      {61634, "The IP address you entered is not correct. Each digit of the IP address must be a number between 0 and 255"},
      // Device properties.
      {59189, "Device Properties"},
      {59170, "300"},
      {59171, "600"},
      {59172, "1200"},
      {59173, "2400"},
      {59174, "4800"},
      {59175, "9600"},
      {59176, "19200"},
      {59177, "38400"},
      {59178, "57600"},
      {59179, "DTR"},
      {59180, "RTS"},
      {59181, "DTR/RTS"},
      {59186, "Even"},
      {59187, "Odd"},
      {59188, "None"},
      {61674, "None"},
      {59198, "Please ensure that your printer supports ECP."},
      {61629, "Unable to determine port information. The diagnostics page cannot be displayed."},
      {61630, "The Locally Administered Address (LAA) entered is invalid.  Valid addresses range between 400000000000 and 7FFFFFFFFFFF."},
      // Passwords.
      {61672, "Passwords"},
      {61673, "The Tarlinq print server could not be configured for security. Please try this operation again after 60 seconds."},
      {61627, "The new password was not correctly entered. Make sure that the confirmation password matches the new password exactly."},
  };
}

// A static text. Labels that no code needs to reach take the id -1, which repeats within a
// template and so cannot identify one of them. Here and in the helpers below, C++20 wants the
// named members in the order in which ControlSpec declares them.
ui::ControlSpec label(int id, std::string text = {}) {
  return {.id = id, .kind = Kind::Static, .text = std::move(text)};
}
// Takes the spec by value and returns the changed copy, so it can wrap another helper inside a
// braced list. It sets only the place, which lets it combine with in_group() in either order.
ui::ControlSpec beside(ui::ControlSpec c) {
  c.place = Place::Beside;
  return c;
}
// The address control goes beside the control before it, so its label has to come directly ahead
// in the list. It takes its group as an argument instead of through in_group(); 0, the default, is
// what the addresses outside a group box use.
ui::ControlSpec ip(int id, int group = 0) {
  return {.id = id, .kind = Kind::Custom, .window_class = kIpClass, .group = group,
          .place = Place::Beside};
}
// WS_GROUP starts a new set of choices, and the radios after it belong to that set until the next
// control with the style. Pass group for the first radio of a set only: on a later one it would
// split the set, and two buttons could be chosen at once.
ui::ControlSpec radio(int id, std::string text, bool group = false) {
  return {.id = id, .kind = Kind::Radio, .text = std::move(text),
          .style = group ? ui::WS_GROUP : 0u};
}
ui::ControlSpec check(int id, std::string text) {
  return {.id = id, .kind = Kind::CheckBox, .text = std::move(text)};
}
// limit is the longest text in characters. The password edits pass 0 because their length depends
// on the device; their pages set it in OnInitDialog(). Like an address, the edit is placed beside
// the label ahead of it.
ui::ControlSpec edit(int id, int limit, uint32_t style = 0) {
  return {.id = id, .kind = Kind::Edit, .style = style, .limit = limit, .place = Place::Beside};
}
// def marks the button that Enter presses, so a template should have one at most. row chooses
// between the dialog's button row and a place below the preceding control, among the page's other
// controls.
ui::ControlSpec button(int id, std::string text, bool def = false, bool row = true) {
  return {.id = id, .kind = Kind::Button, .text = std::move(text),
          .style = def ? ui::BS_DEFPUSHBUTTON : 0u,
          .place = row ? Place::ButtonRow : Place::Below};
}
// group is the control id of a GroupBox in the same template, such as 1500 in the network update
// dialog. An id with no such box in the template would leave the control without its frame.
ui::ControlSpec in_group(ui::ControlSpec c, int group) {
  c.group = group;
  return c;
}

// An address edited as four octet edits of their own, drawn as one address.
std::vector<ui::ControlSpec> octets(const char* text, int a, int b, int c, int d) {
  // Gives two specs, the label and the address, so the result has to be appended item by item. The
  // address as a whole has the id -1; a to d are the ids of its four edits from the first octet to
  // the last, and code reaches the octets only through them.
  return {label(-1, text),
          {.id = -1, .kind = Kind::Address, .place = Place::Beside, .parts = {a, b, c, d}}};
}

// Each template is a number from resources.h, a caption, two size values and its controls. The
// free-standing dialogs give their size, for example 220 and 70, while the sheet pages pass 0, 0.
// Control ids need to be distinct only within one template: 1163 is a community name on the SNMP
// pages and a check box on the Token-ring page, so a control must be looked up through its own
// page.
std::vector<ui::DialogTemplate> templates() {
  // The first template belongs to CUiResetDlg in shared.cpp, which names 1055, 1246 and 1247 by
  // constants of its own; change both places together. Its text is the one for a successful save,
  // and the dialog replaces it after a failed write.
  std::vector<ui::DialogTemplate> t;
  // Shared dialogs.
  t.push_back({kResetDialog, "Resetting Tarlinq print server", 220, 70,
               {label(1247, "Changes saved.  Resetting the Tarlinq print server.  You cannot access "
                          "this print server until the reset is complete."),
                {.id = 1055, .kind = Kind::Progress},
                button(1246, "Close", true)}});
  // CUiOpResultsDlg fills list 1031 and maps button 1032. The same two numbers are also templates
  // of the passwords sheet, which does not clash, since control ids and template numbers are
  // looked up separately.
  t.push_back({kOpResultsDialog, "Operation results", 220, 120,
               {{.id = 1031, .kind = Kind::ListView, .height = 90},
                button(1032, "Close", true)}});
  // The edit takes at most 12 characters, room for six bytes written as hexadecimal digits without
  // separators, and ES_UPPERCASE turns typed letters into capitals. OK, Cancel and Help use the
  // standard ids rather than numbers of this template.
  t.push_back({kInvalidAddrDialog, "Invalid Network Address", 240, 100,
               {label(-1, "The Network Address on the following Tarlinq print server is invalid.  "
                          "Please enter the correct address found on the bottom of the print "
                          "server."),
                label(1189, "Brelloc Alias"), label(1244, "Brelloc Name"),
                label(-1, "New Network Address:"), edit(1186, 12, ui::ES_UPPERCASE),
                button(ui::IDOK, "OK", true), button(ui::IDCANCEL, "Cancel"),
                button(ui::IDHELP, "&Help")}});
  // The percentage is split into label 1030, which starts at "0", and a fixed "%" beside it, so an
  // update of the number need not write the sign again. Close, not Cancel, is the default button,
  // so Enter does not ask to cancel a running update.
  t.push_back({kNetUpdateDialog, "Network Update", 260, 180,
               {{.id = 1500, .kind = Kind::GroupBox, .text = "Current Print Server"},
                in_group(label(-1, "Name:"), 1500), in_group(beside(label(1023)), 1500),
                in_group(label(-1, "Current Version:"), 1500), in_group(beside(label(1024)), 1500),
                label(1027, "Initiating update"),
                label(-1, "Update Version:"), beside(label(1028)),
                {.id = 1020, .kind = Kind::Progress},
                beside(label(1030, "0")), beside(label(-1, "%")),
                label(-1, "Updates completed:"),
                {.id = 1025, .kind = Kind::ListView, .width = 320, .height = 70},
                button(1026, "Cancel"), button(1029, "Close", true)}});

  // TCP/IP and SNMP.
  t.push_back({kPageUnixIP, "IP Address", 0, 0,
               {label(1041), radio(1191, "&Specify an IP Address", true),
                radio(1192, "Obtain IP Address automatically"),
                check(1125, "Request address using &RARP"),
                check(1126, "Request address using &BOOTP"),
                check(1127, "Request address using &DHCP"),
                label(1129, "IP Address:"), ip(1199), label(-1, "Subnet Mask:"), ip(1200),
                label(-1, "Default Gateway:"), ip(1201)}});
  {
    // Built in a variable because octets() returns a list, which cannot be spliced into a braced
    // list of controls. Only the two radios can be given at once; the rest is appended in the
    // order in which it should appear.
    ui::DialogTemplate p{kPageSendraTcp, "IP Address", 0, 0,
                         {radio(1191, "&Specify an IP Address", true),
                          radio(1192, "Obtain IP Address automatically")}};
    // The loop keeps the returned list alive until it ends, and push_back() copies each spec out
    // of it. The four ids are not consecutive, so page code has to name them: 1132 + 1 is not the
    // second octet.
    for (auto& c : octets("IP Address:", 1132, 1135, 1137, 1139)) p.controls.push_back(c);
    // 1142 to 1145 serve as the mask here but as octets of the serial and parallel port 1
    // addresses on the LPR page. An id constant meant for one page must not be used on the other.
    for (auto& c : octets("Subnet Mask:", 1142, 1143, 1144, 1145)) p.controls.push_back(c);
    for (auto& c : octets("Default Gateway:", 1150, 1151, 1152, 1153)) p.controls.push_back(c);
    p.controls.push_back(label(-1, "ARP cache timeout"));
    // Two characters and ES_NUMBER allow typed values from 0 to 99.
    p.controls.push_back(edit(1148, 2, ui::ES_NUMBER));
    // buddy ties the arrows to edit 1148. The number has to follow if the edit's id ever changes,
    // or the arrows lose the field they step.
    p.controls.push_back({.id = 1154, .kind = Kind::Spin, .place = Place::Beside, .buddy = 1148});
    p.controls.push_back(beside(label(-1, "seconds")));
    p.controls.push_back(label(-1, "On reset, the Tarlinq print server will try to obtain it's IP "
                                   "address using DHCP."));
    // The move avoids copying the control list. p is left without a usable value, and the block
    // ends here, so the next page can use the same name.
    t.push_back(std::move(p));
  }
  {
    // One check box and an address for each of the two parallel ports and the serial port; the
    // internal card has no address on this page. It is built in steps for the same reason as the
    // page above.
    ui::DialogTemplate p{kPageSendraLpd, "LPR", 0, 0, {check(1171, "&Enable LPR printing")}};
    // The ids here run in sequence, 1144 to 1147, but those of the other two addresses have gaps.
    // Code that handles the three alike needs a table of twelve ids, not a start number and an
    // offset.
    for (auto& c : octets("Parallel Port 1:", 1144, 1145, 1146, 1147)) p.controls.push_back(c);
    for (auto& c : octets("Parallel Port 2:", 1133, 1136, 1138, 1140)) p.controls.push_back(c);
    for (auto& c : octets("Serial Port:", 1134, 1141, 1142, 1143)) p.controls.push_back(c);
    t.push_back(std::move(p));
  }
  // The three radios form one set, opened by 1192. The two address labels have ids of their own,
  // unlike the fixed labels with -1, so code can reach them together with the addresses 1195 and
  // 1196. Note that 1192 is a different choice on the IP address pages.
  t.push_back({kPageWins, "WINS", 0, 0,
               {label(1041), radio(1192, "Disable WINS Resolution", true),
                radio(1193, "Use DHCP for WINS Resolution"),
                radio(1194, "Use Manual WINS Resolution:"),
                label(1197, "Primary WINS Server:"), ip(1195),
                label(1198, "Secondary WINS Server:"), ip(1196)}});
  // Two blocks of the same shape, each held together by the id of its group box, 1158 or 1159. The
  // box has to be listed as a control as well as named by its members. The access lists carry no
  // entries in the template, so they are empty until code adds some.
  t.push_back({kPageSNMPCmnty, "SNMP Communities", 0, 0,
               {label(1041),
                {.id = 1158, .kind = Kind::GroupBox, .text = "Community 1"},
                in_group(label(-1, "Name:"), 1158), in_group(edit(1160, 31), 1158),
                in_group(label(-1, "Access:"), 1158),
                in_group({.id = 1166, .kind = Kind::ComboList, .place = Place::Beside}, 1158),
                {.id = 1159, .kind = Kind::GroupBox, .text = "Community 2"},
                in_group(label(-1, "Name:"), 1159), in_group(edit(1163, 31), 1159),
                in_group(label(-1, "Access:"), 1159),
                in_group({.id = 1167, .kind = Kind::ComboList, .place = Place::Beside}, 1159)}});
  // The address takes its box as the second argument, while labels and edits go through
  // in_group(); the effect is the same group number. The community edits reuse 1160 and 1163 and
  // the 31-character limit of the communities page, so a name that fits there fits here too.
  t.push_back({kPageSNMPTraps, "SNMP Traps", 0, 0,
               {label(1041), check(1170, "&Enable Traps"), check(1171, "Enable &Authentication"),
                {.id = 1172, .kind = Kind::GroupBox, .text = "Target 1"},
                in_group(label(1186, "IP Address:"), 1172), ip(1200, 1172),
                in_group(label(1161, "Community:"), 1172), in_group(edit(1160, 31), 1172),
                {.id = 1173, .kind = Kind::GroupBox, .text = "Target 2"},
                in_group(label(1187, "IP Address:"), 1173), ip(1203, 1173),
                in_group(label(1162, "Community:"), 1173), in_group(edit(1163, 31), 1173)}});
  // The boxes do not stand in the order of their ids: 1201 comes fifth, between 1205 and 1206.
  // Match an event to its box by id, not by position on the page.
  t.push_back({kPageAlerts, "Alerts", 0, 0,
               {label(-1, "Generate SNMP traps on the following events"),
                check(1202, "Printer front panel message change"), check(1203, "Printer Offline"),
                check(1204, "Printer out of paper"),
                check(1205, "Novell Print Server bad connection"),
                check(1201, "Novell Print Server configuration error"),
                check(1206, "Novell Remote Printer bad connection"),
                check(1207, "Novell Remote Printer configuration error")}});

  // Device properties.
  t.push_back({kPageDevInfo, "General", 0, 0,
               {label(1244), label(-1, "&Name:"), edit(1124, 15, ui::ES_UPPERCASE),
                label(-1, "&Location:"), edit(1125, 126), label(-1, "&Contact:"), edit(1126, 126),
                check(1202, "&Error recovery")}});
  // The five speeds are one set opened by 1181, and their ids follow no order: Low is 1181, Medium
  // 1180, High 1184, Software Controlled 1182 and Ultra 1179. A speed therefore cannot be worked
  // out by counting from the first id.
  t.push_back({kPageParallel, "Parallel Port", 0, 0,
               {label(1244), label(-1, "Speed:"), radio(1181, "&Low", true),
                radio(1180, "&Medium"), radio(1184, "&High"),
                radio(1182, "&Software Controlled"), radio(1179, "&Ultra"),
                label(1047, "Ultra: the fastest transfer, for printers that support it."),
                check(1111, "&Auto line feed"), check(1112, "&Bidirectional"),
                check(1113, "&ECP")}});
  // Data bits and stop bits are two separate sets because both 1115 and 1119 open a group. Without
  // the flag on 1119 the four radios would be one set, and choosing 2 stop bits would clear the
  // choice of 8 data bits. The three lists start without entries.
  t.push_back({kPageSerial, "Serial Port", 0, 0,
               {label(1244), label(-1, "&Baud Rate:"),
                {.id = 1118, .kind = Kind::ComboList, .place = Place::Beside},
                label(-1, "&Parity:"), {.id = 1103, .kind = Kind::ComboList, .place = Place::Beside},
                label(-1, "&Handshake:"),
                {.id = 1122, .kind = Kind::ComboList, .place = Place::Beside},
                label(-1, "Data Bits:"), radio(1115, "7", true), beside(radio(1116, "8")),
                label(-1, "Stop Bits:"), radio(1119, "1", true), beside(radio(1120, "2")),
                check(1123, "Use &XON/XOFF")}});
  t.push_back({kPageMio, "Internal Card", 0, 0, {label(1041), check(1082, "&Bidirectional")}});
  // The locally administered address has 12 characters, the length of the bounds 400000000000 and
  // 7FFFFFFFFFFF in string 61630. The edit has no ES_UPPERCASE, so lower-case digits stay as typed
  // and the reading code has to accept them or convert them. The three broadcast choices form one
  // set, opened by 1160.
  t.push_back({kPageTokenRing, "Token-ring", 0, 0,
               {check(1163, "&Source routing"),
                radio(1160, "Single route broadcast, all routes return", true),
                radio(1161, "Single route broadcast, non-broadcast return"),
                radio(1162, "All routes broadcast, non-broadcast return"),
                check(1158, "&Early token release"),
                check(1157, "&Locally administered address:"), edit(1156, 12)}});
  // The print button passes false twice: it is not the default, and it stays below the port list
  // instead of moving to a button row.
  t.push_back({kPageDiag, "Diagnostics", 0, 0,
               {label(1041), check(1166, "Print diagnostics page on startup"),
                label(-1, "Port:"), {.id = 1167, .kind = Kind::ComboList, .place = Place::Beside},
                button(1168, "&Print Page", false, false)}});

  // Passwords.
  t.push_back({kPageDevPwd, "Administrator Password", 0, 0,
               {label(-1, "The administrator password guards the configuration and reset of "
                          "this print server."),
                label(-1, "&Password:"), edit(1130, 0, ui::ES_PASSWORD),
                label(-1, "&Verify:"), edit(1131, 0, ui::ES_PASSWORD)}});
  // One row per port page. The pages share the edit ids 1130 and 1131, also used by the
  // administrator page, which lets CUiPortAccessKey serve the four of them with one pair of
  // constants.
  struct Key {
    int id;
    const char* caption;
    // Goes into the middle of a sentence, so it brings its own article where one is needed: "the
    // Serial Port" gives "limit printing to the Serial Port for Microsoft and LPR printing."
    const char* port;
  };
  // The order of these rows does not decide the order of the pages on screen.
  // CUiSecuritySheet::DoModal() adds the pages in the order of the device's port list and finds
  // each template by its number.
  for (const Key& k : {Key{kPageKeyParallel2, "Parallel Port 2", "Parallel Port 2"},
                       Key{kPageKeySerial, "Serial Port", "the Serial Port"},
                       Key{kPageKeyParallel1, "Parallel Port 1", "Parallel Port 1"},
                       Key{kPageKeyInternal, "Internal Card", "Internal Card Port"}}) {
    t.push_back({k.id, k.caption, 0, 0,
                 {label(-1, std::string("Set a printer password to limit printing to ") + k.port +
                                " for Microsoft and LPR printing."),
                  label(-1, "Printer &Password:"), edit(1130, 0, ui::ES_PASSWORD),
                  label(-1, "&Confirm:"), edit(1131, 0, ui::ES_PASSWORD)}});
  }
  // Shown when the model has printer passwords but its firmware lacks them, which is class 1 in
  // CUiSecuritySheet. It points to the update button, so it must not be used for models that an
  // update cannot help.
  const char* old_fw =
      "Before you can use the printer password you must update your print server to the latest "
      "version. To update the print server, click the update button on the toolbar.";
  // The text for class 0, where the model itself has no printer passwords.
  const char* unsupported =
      "The printer password feature is not supported on this Tarlinq print server model.";
  // A page with one text and no input. CUiNoticePage adds no behavior to it, so the label can do
  // with the id -1.
  struct Notice {
    int id;
    const char* caption;
    const char* text;
  };
  // Four ports with two texts each give eight templates. kPortPages in security.cpp holds the same
  // pairing by port type, so a new port needs a row for each text here and an entry there.
  for (const Notice& n : {Notice{kPageOldFwParallel1, "Parallel Port 1", old_fw},
                          Notice{kPageOldFwParallel2, "Parallel Port 2", old_fw},
                          Notice{kPageOldFwSerial, "Serial Port", old_fw},
                          Notice{kPageOldFwInternal, "Internal Card", old_fw},
                          Notice{kPageUnsupParallel1, "Parallel Port 1", unsupported},
                          Notice{kPageUnsupParallel2, "Parallel Port 2", unsupported},
                          Notice{kPageUnsupSerial, "Serial Port", unsupported},
                          Notice{kPageUnsupInternal, "Internal Card", unsupported}}) {
    t.push_back({n.id, n.caption, 0, 0, {label(-1, n.text)}});
  }
  return t;
}

}  // namespace

// Builds the module on the first call and returns the same object from then on; C++ makes other
// threads wait while the first one builds it. Nothing called inside the lambda may call
// resources() itself, because entering a static's initialization again from within is undefined.
ui::Module& resources() {
  static ui::Module m = [] {
    std::vector<ui::StringEntry> texts = strings();
    // Texts from the three sources end up in one table and share one range of numbers, so a new
    // text needs a number that none of them uses.
    for (const auto& e : protocol_strings()) texts.push_back(e);
    for (const ui::StringEntry& e : netware_strings()) texts.push_back(e);
    // texts is moved into the module, so further strings have to be added above this line.
    ui::Module mod{"Palvor", std::move(texts), templates()};
    // Each template is moved out of the returned list. The function therefore has to hand over a
    // list of its own; one that returned a reference to a stored list would find its entries
    // emptied.
    for (auto& t : protocol_templates()) mod.add_template(std::move(t));
    for (ui::DialogTemplate& d : netware_templates()) mod.add_template(std::move(d));
    // Has to come after the module has its strings, since the help file's name is itself string
    // 4823. It is read from mod because resources() cannot be called before this lambda has
    // returned.
    mod.set_help_file(mod.string(IDS_HELP_FILE));
    // show_text() uses this title as the caption of its message boxes.
    mod.set_title("Palvor");
    return mod;
  }();
  return m;
}

// Goes through resources(), so it also works as the first call into the library: the module is
// then built before the name is read.
std::string help_file() { return resources().help_file(); }

namespace {
// Listed with the modules of the process from the moment the library loads.
const platform::ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace palvor
