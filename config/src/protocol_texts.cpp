// The texts and templates of the protocol sheets, joined to Palvor's module
// by resources().
#include "protocol_texts.h"

namespace palvor {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

// The ids are the link to the rest of the program: kFrames in the sheets names 61517 to 61523 by
// number, so renumbering an entry here changes what the frame list shows. Entries 61599 and 61600
// are two halves around a share name, giving Share name "X" is not unique. Most placeholders are
// %1 and %2, but 61292 uses %s, so a text and the way its caller formats it have to change
// together. The table is built anew on each call.
std::vector<ui::StringEntry> protocol_strings() {
  return {
      // Protocol tasks.
      {61593, "Protocol Enable/Disable"},
      {61675, "Caution:  If you disable protocols, Brelloc Manager may not be able to communicate with the print server.  Make sure that you enable at least one protocol running on this computer.  To use these new settings, restart Brelloc Manager."},
      {61631, "The Protocol Enable/Disable configuration of the Tarlinq print server could not be saved..  Please retry this operation again after 60 seconds. "},
      // IPX protocols.
      {61456, "Novell Communications"},
      {61516, "The protocol configuration of the Tarlinq print server could not be obtained. Please retry this operation again after 60 seconds."},
      {61525, "The frame type of the Tarlinq print server could not be obtained. Please retry this operation again after 60 seconds."},
      {61524, "The Protocol configuration of the Tarlinq print server could not be saved. Please retry this operation again after 60 seconds. "},
      {61526, "The SPX protocol configuration of the Tarlinq print server could not be obtained. Please retry this operation again after 60 seconds."},
      {61517, "Auto-sense"},
      {61518, "Ethernet II"},
      {61519, "Ethernet 802.2"},
      {61520, "Ethernet 802.3"},
      {61521, "Ethernet SNAP"},
      {61522, "Token-Ring"},
      {61523, "Token-Ring SNAP"},
      // Alerts of the management suite.
      {61464, "No Velmora Server Configured"},
      {61465, "Brelloc Manager could not find the Velmora Server in VELMORA.INI.  Make sure that Velmora Management Suite 2.0 is installed and configured correctly."},
      {61466, "Velmora Manager is not running on this workstation. You can however, continue setting alerts because this Tarlinq print server was previously configured from a workstation running Velmora Manager. Do you wish to continue?"},
      {61467, "Velmora Trelsa configuration is saved."},
      {61468, "Are you sure you want to remove the Velmora Trelsa configuration from the Brelloc print server?"},
      {61470, "VELMORA.INI"},
      {61471, "VELMORA"},
      {61472, "SERVER"},
      {61473, "The Velmora Trelsa configuration for this print server has been removed."},
      // AppleTalk.
      {61451, "Configure AppleTalk Print Server"},
      {61446, "Standard 35"},
      {61447, "Standard 13"},
      {61448, "IBM 17"},
      {61449, "IBM 39"},
      {61450, "No font"},
      {61615, "Automatically set by printer"},
      {61614, "The AppleTalk configuration of the Tarlinq print server could not be obtained. The print server may be busy or down. Please try this operation again after 60 seconds."},
      {61616, "Unable to allocate sufficient memory to retrieve the zone list for this network. You will have to enter the zone name for the Tarlinq print server."},
      {61617, "Brelloc Manager was unable to save the AppleTalk configuration to the Tarlinq print server. Make sure that the print server is up and running."},
      {61479, "The Chooser name specified was invalid. You must specify a valid chooser name or disable this port."},
      {61454, "The chooser name of this port is already in use.\nPlease enter another name."},
      // Microsoft networking.
      {61474, "Microsoft Printing"},
      {61476, "Bad domain name specified."},
      {61477, "Bad port name specified."},
      {61498, "WORKGROUP"},
      {61508, "The Tarlinq print server could not be configured for Microsoft Windows Network printing. Please try this operation again after 60 seconds."},
      {61515, "The Microsoft Windows Network print server configuration could not be obtained. Please try this operation again after 60 seconds."},
      {61599, "Share name \""},
      {61600, "\" is not unique."},
      {61481, "PR_LPT1"},
      {61482, "PR_LPT2"},
      {61483, "PR_COM1"},
      {61484, "Tarlinq Print Server Parallel Port 1"},
      {61485, "Tarlinq Print Server Parallel Port 2"},
      {61486, "Tarlinq Print Server Serial Port"},
      {61487, "QB_LPT1"},
      {61488, "QB_LPT2"},
      {61489, "QB_COM1"},
      {61490, "Tarlinq Print Server Parallel Port 1"},
      {61491, "Tarlinq Print Server Parallel Port 2"},
      {61492, "Tarlinq Print Server Serial Port"},
      {61667, "4096"},
      {61668, "8192"},
      {61669, "12288"},
      {61670, "16384"},
      // Remote boot load.
      {61610, "The Tarlinq print server is configured for RBL via NetBIOS. However, NetBIOS services are not available on this computer. The RBL settings cannot be changed."},
      {61611, "The Tarlinq print server is configured for NetWare Bindery RBL. Bindery services are not available on this computer. You will not be able to change RBL settings."},
      {61612, "The Tarlinq print server is configured for NetWare NDS RBL. NDS services are not available on this computer. You will not be able to change RBL settings."},
      {61613, "The Remote Boot Load configuration for the Tarlinq print server could not be saved. Please try this operation again after 60 seconds."},
      {61644, "You have not specified a user name to be used when downloading the application code.  Please enter a user name to continue."},
      {4806, "EN.QBX"},
      {4807, "TN.QBX"},
      {61310, "ENL.QBX"},
      {61311, "TNL.QBX"},
      {58112, "Unable to connect to the RBL server %1."},
      {61287, " Do you want to install it now?"},
      {61291, "The Application Code file %1, expected in the RBL server directory %2, is missing."},
      {61292, "The Application Code file %s, expected on the RBL server in %s and in %s, is missing."},
      {61293, "The version of the Application Code file in %1 is newer than the file on the RBL server in %2. Do you want to update the file?"},
      {61295, "The Application Code file %1, has been installed on the RBL server in %2."},
      {61296, "The Application Code file, has been installed on the RBL server in %1 and in %2."},
      {61298, "The Application Code file %1, has been updated on the RBL server in %2."},
      {61299, "Application Code file %1, was not copied to the RBL directory %2."},
      {61300, "Application Files (*.QBX) |*.QBX||"},
      {59190, "The selected file was not %1."},
      {59191, "You do not have supervisor rights in %1 to update %2."},
      {61301, "The RBL server directory %1 cannot be used: it must name a computer and a share, without \"..\", empty folder names or a drive."},
      {4805, "\\SYS\\LOGIN"},
      {59196, "\\SYS:\\LOGIN"},
      {61303, "The RBL server name is too long for the Tarlinq print server: the server object name holds at most 97 characters, its context 513 and the tree name 65."},
      {61302, "The RBL path or user name is too long for the Tarlinq print server: the computer name holds at most 15 characters, the share and directory 25 and the user name 23."},
  };
}

namespace {

// Id -1 marks a label no code needs to find again. With an id and no text, as in text(1041), the
// control starts empty and the page fills it when it opens; show_device does so for the protocol
// pages.
ui::ControlSpec text(int id, std::string t = {}) {
  return {.id = id, .kind = Kind::Static, .text = std::move(t)};
}
// Works on its own copy, so it can wrap a temporary or a control written out in braces and change
// nothing but the placement.
ui::ControlSpec next_to(ui::ControlSpec c) {
  c.place = Place::Beside;
  return c;
}
// The box starts without a state of its own; the page sets it from the device's settings in
// OnInitDialog.
ui::ControlSpec box(int id, std::string t) {
  return {.id = id, .kind = Kind::CheckBox, .text = std::move(t)};
}
// The edit goes beside the control listed before it, so its label has to come directly ahead of it
// in the list. The limit is the longest text the user can type.
ui::ControlSpec line_edit(int id, int limit, uint32_t style = 0) {
  return {.id = id, .kind = Kind::Edit, .style = style, .limit = limit, .place = Place::Beside};
}
// The buddy is the id of the edit the arrows step. The range is not part of the template: the
// pages set it at run time from the device's capabilities, using the spin's own id.
ui::ControlSpec spin(int id, int buddy) {
  return {.id = id, .kind = Kind::Spin, .place = Place::Beside, .buddy = buddy};
}
// With row set the button joins a row with its neighbours, as in the Trelsa dialog; otherwise it
// stands below the control before it.
ui::ControlSpec push(int id, std::string t, bool row = false) {
  return {.id = id, .kind = Kind::Button, .text = std::move(t),
          .place = row ? Place::ButtonRow : Place::Below};
}
// The group is the id of a group box in the same template. In the lists below the box comes ahead
// of the controls that name it.
ui::ControlSpec inside(ui::ControlSpec c, int group) {
  c.group = group;
  return c;
}
// A number edit with its up-down control and, when given, its unit.
void number(std::vector<ui::ControlSpec>& c, const char* caption, int edit, int updown,
            const char* unit = nullptr) {
  // The order of these pushes is the layout: the label first, then the edit, arrows and unit, each
  // placed beside the one before. Inserting a control between them would pull the line apart.
  c.push_back(text(-1, caption));
  // Five digits allow up to 99999, enough for the largest burst gap of 3000, and ES_NUMBER admits
  // digits only, so no minus sign can be typed. Whether the number suits the device is left to the
  // page.
  c.push_back(line_edit(edit, 5, ui::ES_NUMBER));
  c.push_back(spin(updown, edit));
  if (unit) c.push_back(next_to(text(-1, unit)));
}

// The page of a port of the Microsoft networking sheet.
ui::DialogTemplate nt_port(int id, const char* caption) {
  // The port pages of this sheet share the same control ids and differ only in page id and
  // caption. That works because a control id only has to be unique within its own page. A port
  // name holds at most 12 characters and a description 48.
  return {id, caption, 0, 0,
          {text(1041), text(-1, "&Port Name:"), line_edit(1236, 12),
           text(-1, "&Description:"), line_edit(1235, 48, 0), push(1214, "&Use Defaults")}};
}

// WS_GROUP opens a radio group that runs on through the controls after it until another one
// carries the style. Radios 1118 and 1119 therefore have to follow directly without it; only then
// does choosing one of the three clear the other two.
ui::ControlSpec rbl_radios_group() {
  return {.id = 1117, .kind = Kind::Radio, .text = "NetWare &Directory Services",
          .style = ui::WS_GROUP};
}

// TVS_SHOWSELALWAYS keeps the chosen folder marked while the focus is in the path edit. The other
// styles draw the lines and the expand buttons, including those at the top level.
ui::ControlSpec tree(int id) {
  return {.id = id, .kind = Kind::TreeView,
          .style = ui::TVS_HASBUTTONS | ui::TVS_HASLINES | ui::TVS_LINESATROOT |
                   ui::TVS_SHOWSELALWAYS,
          .width = 200, .height = 70};
}

}  // namespace

// Each template is found by its page or dialog id, the same constant the page class passes to
// SheetPage. The control numbers have to match those in the class: the IPX page, for example,
// reads edit 1011 and gives arrows 1004 their range. A number changed on one side alone still
// compiles, but the page then no longer finds its control.
std::vector<ui::DialogTemplate> protocol_templates() {
  std::vector<ui::DialogTemplate> t;

  // The four boxes match kTaskBoxes, though in another order, which does no harm because the page
  // finds them by id. The caution names the two protocols whose boxes, 1184 and 1185, make
  // OnKillActive ask before the page is left.
  t.push_back({kPageProtocolEnable, "Protocol Enable/Disable", 0, 0,
               {text(1041),
                {.id = 1500, .kind = Kind::GroupBox, .text = " Enable/Disable "},
                inside(box(1184, "Novell Printing (IPX/SPX)"), 1500),
                inside(box(1185, "Microsoft Printing (NetBIOS)"), 1500),
                inside(box(1186, "AppleTalk Printing"), 1500),
                inside(box(1187, "TCP/IP Printing"), 1500),
                {.id = -1, .kind = Kind::Static,
                 .text = "CAUTION: If you disable Novell Printing or Microsoft Printing, Brelloc "
                         "Manager may not be able to communicate with the print server.  Click "
                         "Help for details.",
                 .width = 220, .height = 30}}});

  {
    // The page gets a name because number() appends to its control list; it is moved into the
    // result once complete, which spares copying the controls.
    ui::DialogTemplate p{kPageProIPX, "IPX", 0, 0, {text(1041)}};
    number(p.controls, "IPX &timeout:", 1011, 1004, "seconds");
    number(p.controls, "IPX &retry count:", 1012, 1002);
    // The label comes first because the combo is placed beside it. CBS_SORT orders the frame types
    // by text, so the page stores each value as item data and does not rely on positions.
    p.controls.push_back(text(-1, "&Set frame type:"));
    p.controls.push_back(
        {.id = 1217, .kind = Kind::ComboList, .style = ui::CBS_SORT, .place = Place::Beside});
    t.push_back(std::move(p));
  }
  {
    // Box 1218 governs the interval line below it: the page enables edit 1220 and arrows 1019 only
    // while the box is ticked.
    ui::DialogTemplate p{kPageProSAP, "SAP", 0, 0,
                         {text(1041), box(1218, "&Enable IPX SAP Broadcasts")}};
    number(p.controls, "SAP &interval:", 1220, 1019, "minutes");
    // This button also switches SAP on, since the page ticks box 1218 before it fills in the
    // default interval.
    p.controls.push_back(push(1018, "&Use Defaults"));
    t.push_back(std::move(p));
  }
  {
    ui::DialogTemplate p{kPageProNCP, "NCP", 0, 0, {text(1041)}};
    number(p.controls, "NCP &timeout:", 1010, 1006, "seconds");
    number(p.controls, "NCP &retry count:", 1009, 1008);
    // The burst page uses id 1013 for its own defaults button as well. The two do not collide,
    // because each page maps the command for itself.
    p.controls.push_back(push(1013, "&Use Defaults"));
    t.push_back(std::move(p));
  }
  {
    // The page built from this template can vanish from the sheet: when the SPX settings cannot be
    // read, it removes itself while opening.
    ui::DialogTemplate p{kPageProSPX, "SPX", 0, 0, {text(1041)}};
    number(p.controls, "SPX &timeout:", 1212, 1017, "seconds");
    number(p.controls, "SPX &retry count:", 1215, 1016);
    p.controls.push_back(push(1014, "&Use Defaults"));
    t.push_back(std::move(p));
  }
  {
    // Box 1135 governs the size line: edit 1132 and arrows 1133 follow it, and the defaults button
    // ticks it too. The size is still written while the box is clear.
    ui::DialogTemplate p{kPageProLIP, "LIP", 0, 0,
                         {text(1041), box(1135, "&Enable Large Internet Packets (LIP)")}};
    number(p.controls, "&Packet size:", 1132, 1133, "bytes");
    p.controls.push_back(push(1134, "&Use Defaults"));
    t.push_back(std::move(p));
  }
  {
    ui::DialogTemplate p{kPageNcpBurst, "NCP Burst", 0, 0,
                         {text(1041), box(1172, "Enable NCP Burst")}};
    number(p.controls, "&Read window size:", 1175, 1178, "packets");
    // The number counts steps of 100 microseconds, so an entry of 50 means 5 milliseconds and the
    // highest accepted entry, 3000, means 0.3 seconds.
    number(p.controls, "&Inter-packet gap:", 1176, 1177, "x 100 microseconds");
    p.controls.push_back(push(1013, "&Use Defaults"));
    t.push_back(std::move(p));
  }

  // Label 1232 has a fixed width because it starts empty and needs room for a server name. Box
  // 1229 stands outside the group, while the five alert types belong to group box 1228. The four
  // buttons share one row, and Close carries IDCANCEL, so it ends the dialog the way Escape does.
  t.push_back({kAlertServerDialog, "Trelsa", 0, 0,
               {text(1041), text(-1, " Velmora(R) Manager Server:"),
                next_to({.id = 1232, .kind = Kind::Static, .width = 120}),
                box(1229, "&Enable Trelsa &Alerts"),
                {.id = 1228, .kind = Kind::GroupBox, .text = "Types of Alerts"},
                inside(box(1222, "&Netware Print Server connection alerts"), 1228),
                inside(box(1224, "Netware &Print Server configuration errors"), 1228),
                inside(box(1225, "Remo&te Printer Connection Alerts"), 1228),
                inside(box(1226, "Remote Printer Con&figuration Errors"), 1228),
                inside(box(1227, "Pr&inter Errors"), 1228),
                push(1221, "&Save", true), push(1046, "&Remove", true),
                push(ui::IDCANCEL, "Close", true), push(ui::IDHELP, "&Help", true)}});

  // The zone is a ComboBox, unlike the ComboList used for fixed choices, so that a name can be
  // typed in. This is needed when the zone list cannot be fetched, where text 61616 asks the user
  // to enter the zone.
  t.push_back({kPageAtkDevice, "Device", 0, 0,
               {text(1041),
                {.id = -1, .kind = Kind::Static,
                 .text = "Specify the name of the AppleTalk Zone to be used by this Tarlinq "
                         "print server.  All ports on this print server will use this zone.",
                 .width = 220, .height = 24},
                text(-1, "&AppleTalk Zone:"),
                {.id = 1155, .kind = Kind::ComboBox, .style = ui::CBS_SORT,
                 .place = Place::Beside, .width = 130}}});
  // The limit of 32 characters for name and type is that of AppleTalk's name binding protocol. The
  // font combo has no CBS_SORT, so its entries stay in the order in which they are added.
  t.push_back({kPageAtkPort, "Port", 0, 0,
               {text(1041), box(1165, "Enable this port for printing"),
                text(-1, "&Chooser Name:"), line_edit(1200, 32),
                text(-1, "&Printer Type:"), line_edit(1201, 32),
                text(-1, "&Font Group:"),
                {.id = 1202, .kind = Kind::ComboList, .place = Place::Beside},
                text(-1, "For LaserWriter* or other PostScript* printers, use the setting "
                         "LaserWriter.")}});

  // A NetBIOS name has 15 usable characters, the sixteenth being its type, hence the limit on both
  // edits. Only the server's own name is forced to upper case.
  t.push_back({kPageNtName, "Name", 0, 0,
               {text(1041), text(-1, "&Name:"), line_edit(1124, 15, ui::ES_UPPERCASE),
                text(-1, "&Workgroup/Domain:"), line_edit(1241, 15),
                text(-1, "&Available Domains:"),
                {.id = 1243, .kind = Kind::ListBox, .style = ui::LBS_SORT, .height = 60}}});
  // Four ports, one layout: what sets these pages apart at run time is their page id, not their
  // controls.
  t.push_back(nt_port(kPageNtSerial, "Serial Port"));
  t.push_back(nt_port(kPageNtParallel1, "Parallel Port 1"));
  t.push_back(nt_port(kPageNtParallel2, "Parallel Port 2"));
  t.push_back(nt_port(kPageNtInternal, "Internal Card"));
  // The size combo is left unsorted on purpose of its numbers: sorted as text, 12288 and 16384
  // would come before 4096 and 8192. Id 1185 is also the Microsoft box of the task page, which
  // does not matter since the pages are separate.
  t.push_back({kPageSmbBurst, "SMB Burst", 0, 0,
               {text(1041), box(1185, "Enable burst over SMB"),
                text(-1, "Maximum Packet Size: "),
                {.id = 1191, .kind = Kind::ComboList, .place = Place::Beside},
                push(1179, "&Use Defaults")}});

  // The three RBL pages carry the same title and the same three radios, so they look like one page
  // whose lower part changes with the method. The path edits take 256 characters, far more than
  // the parts named in text 61302 allow, so the edit's limit does not replace a check of those
  // parts. The user name stops at 20, within the 23 given there.
  t.push_back({kPageRblNetbios, "RBL Page", 0, 0,
               {rbl_radios_group(),
                {.id = 1118, .kind = Kind::Radio, .text = "NetWare &Bindery"},
                {.id = 1119, .kind = Kind::Radio, .text = "&NetBIOS"},
                text(-1, "Primary RBL Path:"), line_edit(1086, 256), tree(1083),
                text(-1, "Username for &primary RBL Server:"), line_edit(1098, 20),
                text(-1, "Alternate RBL Path:"), line_edit(1087, 256), tree(1084),
                text(-1, "Username for &alternate RBL Server:"), line_edit(1097, 20)}});
  // The bindery variant has no edits: both servers are picked from lists, so there is no path or
  // user name to enter.
  t.push_back({kPageRblBindery, "RBL Page", 0, 0,
               {rbl_radios_group(),
                {.id = 1118, .kind = Kind::Radio, .text = "NetWare &Bindery"},
                {.id = 1119, .kind = Kind::Radio, .text = "&NetBIOS"},
                text(-1, "&Primary Remote Boot Load (RBL) Server:"),
                {.id = 1040, .kind = Kind::ListBox, .width = 200, .height = 60},
                text(-1, "&Alternate Remote Boot Load (RBL) Server:"),
                {.id = 1036, .kind = Kind::ListBox, .width = 200, .height = 60}}});
  // The NDS variant reuses edits 1086 and 1087 and trees 1083 and 1084 of the NetBIOS one, but has
  // no user name edits. Here the edits hold server names, whose parts have the limits given in
  // text 61303.
  t.push_back({kPageRblNds, "RBL Page", 0, 0,
               {rbl_radios_group(),
                {.id = 1118, .kind = Kind::Radio, .text = "NetWare &Bindery"},
                {.id = 1119, .kind = Kind::Radio, .text = "&NetBIOS"},
                text(-1, "Primary RBL Server:"), line_edit(1086, 256), tree(1083),
                text(-1, "Alternate RBL Server:"), line_edit(1087, 256), tree(1084)}});
  // There is no button, so the user is offered no way to stop the copy; closing the dialog is up
  // to the code that shows it.
  t.push_back({kCopyProgressDialog, "Vextral Brelloc Manager", 0, 0,
               {text(-1, "Copying the Application Code file. Please wait...")}});
  return t;
}

}  // namespace palvor
