// Gorlan's texts by number and its dialog templates.
#include "resources.h"

namespace gorlan {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {

// Several texts are pieces that the pages join, so their spaces at the ends and their full stops
// must stay. The speed heading becomes "Select the speed setting for " + "Parallel Port 1" + ".",
// and the summary is put together from its start, service, port and end in the same way.
std::vector<ui::StringEntry> strings() {
  return {
      {IDS_CAPTION, "Configure Tarlinq(TM) Print Server"},
      {IDS_WORKGROUP, "WORKGROUP"},
      {IDS_SHARE_LPT1, "PR_LPT1"},
      {IDS_SHARE_LPT2, "PR_LPT2"},
      {IDS_SHARE_COM1, "PR_COM1"},
      {IDS_THE_PARALLEL_PORT, "the parallel port"},
      {IDS_PARALLEL_PORT_1, "Parallel Port 1"},
      {IDS_PARALLEL_PORT_2, "Parallel Port 2"},
      {IDS_THE_SERIAL_PORT, "the Serial Port"},
      {IDS_SPEED_FOR, "Select the speed setting for "},
      {IDS_SPEED_END, "."},
      {IDS_MS_HEADING, "Microsoft Printing on "},
      {59204, "New NDS Queue"},
      {59205, "Novell NDS Print Server on "},
      {59206, "Novell Bindery Print Server on "},
      {IDS_ZONE_TEXT, "Specify the AppleTalk zone to be used by this Tarlinq print server.  "},
      {IDS_ZONE_ALL_PORTS, "All ports on this print server use this zone."},
      {IDS_ATK_HEADING, "AppleTalk Setup on "},
      {IDS_CHOOSER_P1, "-P1"},
      {IDS_CHOOSER_P2, "-P2"},
      {IDS_CHOOSER_S1, "-S1"},
      {IDS_FONT_STANDARD35, "Standard 35"},
      {IDS_FONT_STANDARD13, "Standard 13"},
      {IDS_FONT_IBM17, "IBM 17"},
      {IDS_FONT_IBM39, "IBM 39"},
      {IDS_FONT_NONE, "No font"},
      {IDS_FONT_AUTO, "Automatically set by printer"},
      {59219, "To complete this request, you must be connected to the servers below.  Please "
              "connect to these servers and try again."},
      {59220, "Queue"},
      {59221, "Server"},
      {59222, "Please select at least one queue on the primary file server: "},
      {59226, "-LPT1"},
      {59227, "-LPT2"},
      {59228, "-COM1"},
      {IDS_TITLE_SEPARATOR, " - "},
      {IDS_HELP_FILE, "Gorlan.hlp>topics"},
      {IDS_SUMMARY_START, "Congratulations!  You have completed the steps to configure the "
                          "Tarlinq print server "},
      {IDS_SUMMARY_ON, " on "},
      {IDS_SUMMARY_END, ".  Click Finish to save the changes and reset the print server."},
      {IDS_SUMMARY_ATK, "for AppleTalk"},
      {IDS_SUMMARY_IP, "for an IP address"},
      {IDS_SUMMARY_MS, "for Microsoft Printing"},
      {IDS_SUMMARY_BINDERY, "as a Novell Bindery Print Server"},
      {IDS_SUMMARY_NDS, "as an NDS Print Server"},
  };
}

// Many labels share the id -1, so none of them can be found by number. A label that a page fills
// or hides needs an id of its own, as 1250 and 1047 have.
ui::ControlSpec label(int id, std::string text = {}) {
  return {.id = id, .kind = Kind::Static, .text = std::move(text)};
}
// Only the first button of a set is given group. WS_GROUP marks where the set begins, and
// DDX_Radio counts the index from that button, so index 2 on the service page means 1175.
ui::ControlSpec radio(int id, std::string text, bool group = false) {
  return {.id = id, .kind = Kind::Radio, .text = std::move(text),
          .style = group ? ui::WS_GROUP : 0u};
}
// For a box below its label with no width of its own; boxes that need a place or a width are
// written out in full in the templates.
ui::ControlSpec edit(int id, uint32_t style = 0) {
  return {.id = id, .kind = Kind::Edit, .style = style};
}
// The window class decides which control is created, and the pages fetch it by its C++ type. If
// the two did not match, the pages would find no control: Next would then refuse a fixed IP
// address without a message, and the serial settings could not be changed.
ui::ControlSpec custom(int id, const char* window_class, int height = 0) {
  return {.id = id, .kind = Kind::Custom, .window_class = window_class, .height = height};
}
// The picture every page shows above its controls: the print server, or on
// the finish page the mark of a completed task.
ui::ControlSpec picture(bool finish = false) {
  return {.id = -1, .kind = Kind::Picture, .text = finish ? "information" : "printer"};
}

ui::ControlSpec button(int id, std::string text, Place place = Place::Below) {
  return {.id = id, .kind = Kind::Button, .text = std::move(text), .place = place};
}
// TVS_SHOWSELALWAYS keeps the selected entry marked while the focus is elsewhere, so the user
// still sees what a button beside the tree will act on.
ui::ControlSpec tree(int id, int height) {
  return {.id = id, .kind = Kind::TreeView,
          .style = ui::TVS_HASBUTTONS | ui::TVS_HASLINES | ui::TVS_LINESATROOT | ui::TVS_SHOWSELALWAYS,
          .width = 200, .height = height};
}
ui::ControlSpec list_view(int id, int height, bool report) {
  return {.id = id, .kind = Kind::ListView,
          .style = (report ? ui::LVS_REPORT : 0u) | ui::LVS_SHOWSELALWAYS,
          .width = 200, .height = height};
}
// The user can select and copy the text but not type it, so the value changes only through the
// program.
ui::ControlSpec read_only(int id, Place place = Place::Below, int width = 0) {
  return {.id = id, .kind = Kind::Edit, .style = ui::ES_READONLY, .place = place, .width = width};
}

// One size for all the wizard's pages, so that moving between them does not resize the window.
constexpr int kPageWidth = 380;
constexpr int kPageHeight = 170;

// Puts the picture in front of the given controls, so the lists below leave it out. The controls
// are taken by value and moved on into the template.
ui::DialogTemplate page(int id, std::vector<ui::ControlSpec> controls, bool finish = false) {
  controls.insert(controls.begin(), picture(finish));
  return {id, "Configure Tarlinq(TM) Print Server", kPageWidth, kPageHeight, std::move(controls)};
}

// The control numbers here must agree with those in the page classes, which look their controls up
// by number. A number need only be unique within one template: 1176 is the IP address service on
// one page and the serial port on another, and 1191 is a radio button on one and a read-only box
// on another.
std::vector<ui::DialogTemplate> templates() {
  std::vector<ui::DialogTemplate> t;
  t.push_back(page(kPageWelcome,
                   {label(-1, "Welcome to the Configure Wizard."),
                    label(-1, "In a few steps this wizard names the Tarlinq print server, sets "
                              "up one printing service and the settings of one of its ports, "
                              "saves the changes and resets the print server."),
                    label(-1, "Click Next to continue.")}));
  t.push_back(page(kPageName, {label(-1, "Enter a name for this Tarlinq print server."),
                               label(-1, "Print server name:"),
                               {.id = 1189, .kind = Kind::Edit, .place = Place::Beside,
                                .width = 140}}));
  // The order of the buttons is the order of the service numbers 0 to 3 that the page stores.
  // Swapping two of them here without changing the page's own array would leave radio index and
  // stored service at odds.
  t.push_back(page(kPageService, {label(-1, "Choose the service to configure:"),
                                  radio(1173, "&Microsoft Printing", true),
                                  radio(1174, "N&ovell Print Server"),
                                  radio(1175, "&AppleTalk*"), radio(1176, "&IP Address")}));
  // LBS_SORT keeps the names in alphabetical order, so the page's search for typed text stops at
  // the alphabetically first match: "s" finds SALES before SUPPORT.
  t.push_back(page(kPageMsDomain,
                   {label(-1, "Select or type the domain or workgroup in which the print "
                              "server is to appear."),
                    label(-1, "Domain or workgroup:"), edit(1244),
                    {.id = 1243, .kind = Kind::ListBox, .style = ui::LBS_SORT, .height = 70}}));
  t.push_back(page(kPageNovellType,
                   {label(-1, "Choose how the print server is to work with NetWare:"),
                    radio(1117, "N&DS Print Server", true),
                    radio(1118, "B&indery Print Server")}));
  // The context is shown read-only and the button beneath it is the way offered to change it, so a
  // mistyped context cannot be entered here.
  t.push_back(page(kPageNdsContext,
                   {label(-1, "The print server's objects are created in this directory "
                              "context:"),
                    read_only(1191, Place::Below, 300),
                    button(1052, "Change Conte&xt...")}));
  t.push_back(page(kPageBinderyFs,
                   {label(-1, "Select the primary file server of the print server:"),
                    list_view(1053, 60, true), label(-1, "Primary file server:"),
                    read_only(1057, Place::Beside, 160)}));
  // The label 1247 starts empty, to be filled by the page. The tree and the list are kept low, 40
  // and 30, because they share the page's height of 170 with the picture, the texts and the
  // buttons.
  t.push_back(page(kPageNdsQueue,
                   {label(1247), label(-1, "Available queues:"), tree(1051, 40),
                    button(1043, "&Add >"), button(1062, "< &Remove", Place::Beside),
                    button(1063, "&New Queue...", Place::Beside), label(-1, "Assigned queues:"),
                    list_view(1053, 30, true)}));
  // Laid out as the directory queue page and with the same numbers, except that the button for a
  // new queue is 1054 here and 1063 there.
  t.push_back(page(kPageBinderyQueue,
                   {label(1247), label(-1, "Available queues:"), tree(1051, 40),
                    button(1043, "&Add >"), button(1062, "< &Remove", Place::Beside),
                    button(1054, "N&ew Queue...", Place::Beside), label(-1, "Assigned queues:"),
                    list_view(1053, 30, true)}));
  t.push_back(page(kPageAtkZone, {label(1252), label(-1, "Zone:"),
                                  {.id = 1059, .kind = Kind::ComboBox, .place = Place::Beside,
                                   .width = 140}}));
  // The automatic choice comes first on the page although its number is the higher one. The page
  // checks the pair as the range 1191 to 1192, so the two numbers must stay next to each other.
  t.push_back(page(kPageIpAddress,
                   {radio(1192, "&Obtain IP Address Automatically from DHCP Server", true),
                    radio(1191, "&Specify an IP Address"), label(-1, "IP Address:"),
                    custom(1045, "BrellocIpAddr"), label(-1, "Subnet Mask:"),
                    custom(1048, "BrellocIpAddr"), label(-1, "Default Gateway:"),
                    custom(1050, "BrellocIpAddr")}));
  // The numbers fall while the ports go on, so they give no index; the page pairs each number with
  // its port in a table of its own.
  t.push_back(page(kPagePortSelect, {label(-1, "Choose the port to configure:"),
                                     radio(1178, "Parallel Port &1", true),
                                     radio(1177, "Parallel Port &2"),
                                     radio(1176, "&Serial Port")}));
  t.push_back(page(kPageMsPortName, {label(1250), label(-1, "Share name:"),
                                     {.id = 1236, .kind = Kind::Edit, .place = Place::Beside,
                                      .width = 120}}));
  // The font list has no rows here, because what it offers depends on the stored group and is
  // filled when the page becomes active.
  t.push_back(page(kPageAtkPort,
                   {label(1250), label(-1, "Chooser name:"),
                    {.id = 1200, .kind = Kind::Edit, .place = Place::Beside, .width = 140},
                    label(-1, "Printer type:"),
                    {.id = 1046, .kind = Kind::Edit, .place = Place::Beside, .width = 140},
                    label(-1, "Font group:"),
                    {.id = 1202, .kind = Kind::ComboList, .place = Place::Beside, .width = 140}}));
  // The notes stand between the radio buttons, so the page reads the buttons one by one in the
  // order 1179, 1184, 1180, 1181, 1182, which its speed table relies on. Only the note beside
  // Ultra has a number, as it is hidden together with that button; the other notes always show.
  t.push_back(page(kPageLptSpeed,
                   {label(1248), radio(1179, "&Ultra", true),
                    {.id = 1047, .kind = Kind::Static, .text = "Lexmark Optra* S 2450",
                     .place = Place::Beside},
                    radio(1184, "&High"),
                    {.id = -1, .kind = Kind::Static, .text = "LaserJet* 5Si or faster printers",
                     .place = Place::Beside},
                    radio(1180, "&Medium"),
                    {.id = -1, .kind = Kind::Static,
                     .text = "Most laser printers, including LaserJet 4", .place = Place::Beside},
                    radio(1181, "&Low"),
                    {.id = -1, .kind = Kind::Static,
                     .text = "LaserJet 3 or lower, dot matrix, or inkjet printers",
                     .place = Place::Beside},
                    radio(1182, "&Software Controlled"),
                    {.id = -1, .kind = Kind::Static, .text = "Use only if Low speed does not work",
                     .place = Place::Beside}}));
  // The serial control is a single custom window that holds all the settings, so the page needs
  // just the one number.
  t.push_back(page(kPageComPort, {label(-1, "Set the serial port to match the printer."),
                                  custom(1049, "BrellocSerialPort")}));
  // The summary starts empty and has a height of 40, as the joined text runs over several lines.
  // Closing comes first and so is index 0, running again is index 1. The last argument chooses the
  // picture for a completed task.
  t.push_back(page(kPageFinish,
                   {{.id = 1253, .kind = Kind::Static, .height = 40},
                    radio(1056, "Save changes and &close the Configure Wizard.", true),
                    radio(1058, "Save changes and &run the Configure Wizard again to configure "
                                "another service or port.")},
                   true));
  // The NetWare queue dialogs.
  t.push_back({kNdsContextDlg, "Novell Directory Services Context", 0, 0,
               {tree(1005, 130), label(-1, "Currently Selected Context:"),
                {.id = 1007, .kind = Kind::Edit, .style = ui::ES_READONLY, .limit = 256,
                 .place = Place::Below},
                button(ui::IDOK, "OK", Place::ButtonRow),
                button(ui::IDCANCEL, "Cancel", Place::ButtonRow)}});
  // Unlike the dialogs before and after it, this template has no OK or Cancel button of its own.
  t.push_back({kNdsNewQueuePage, "NDS Queue", 0, 0,
               {label(-1, "1.  &Type a name for the queue."),
                {.id = 1079, .kind = Kind::Edit, .place = Place::Below},
                label(-1, "2.  &Select the volume that will hold the queue."), tree(1080, 110),
                label(-1, "Queue Context:"), read_only(1081, Place::Beside)}});
  // Only OK is offered, since the dialog just lists servers and asks for no decision; its label
  // starts empty and takes its text at run time.
  t.push_back({kConnectDlg, "Please Connect to Server(s)", 220, 0,
               {label(1169), {.id = 1170, .kind = Kind::ListBox, .width = 200, .height = 60},
                button(ui::IDOK, "OK", Place::ButtonRow)}});
  // The limit of 47 is the longest name a NetWare bindery object can have, and ES_UPPERCASE turns
  // the typed letters into capitals, the form in which the bindery keeps its names.
  t.push_back({kNewBndQueueDlg, "New Queue", 0, 0,
               {label(-1, "File server where the queue resides:"),
                {.id = 1050, .kind = Kind::ComboList, .place = Place::Below, .width = 120},
                label(-1, "Name of the queue:"),
                {.id = 1106, .kind = Kind::Edit, .style = ui::ES_UPPERCASE, .limit = 47,
                 .place = Place::Below},
                button(ui::IDOK, "OK", Place::ButtonRow),
                button(ui::IDCANCEL, "Cancel", Place::ButtonRow),
                button(57670, "&Help", Place::ButtonRow)}});
  // BS_DEFPUSHBUTTON lets Enter press Close. The button and the progress bar have named numbers
  // because code drives them during the reset.
  t.push_back({kResetDialog, "Resetting Tarlinq print server", 220, 70,
               {label(-1, "Changes saved.  Resetting the Tarlinq print server.  You cannot "
                          "access this print server until the reset is complete."),
                {.id = kResetProgress, .kind = Kind::Progress},
                {.id = kResetClose, .kind = Kind::Button, .text = "Close",
                 .style = ui::BS_DEFPUSHBUTTON, .place = Place::ButtonRow}}});
  return t;
}

}  // namespace

// The module is built on the first call and then shared. Being local to the function, it is ready
// even when another file's static objects ask for it while the library loads, which a global could
// not promise.
ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Gorlan", strings(), templates()};
    // The help file's name is itself one of the strings, so it can be set only after the module
    // has been made with them.
    mod.set_help_file(mod.string(IDS_HELP_FILE));
    mod.set_title("Gorlan");
    return mod;
  }();
  return m;
}

namespace {
// Runs when the library loads. The registrar is handed the function rather than the module, so
// whichever caller comes first, the module is still built once.
const platform::ui::ModuleRegistrar kRegistered(&resources);
}  // namespace

}  // namespace gorlan
