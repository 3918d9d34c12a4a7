/*
 * Holds the menu's texts, paths, fonts, positions and dialog template in one module that is built
 * on the first call and shared by later ones. Settings are kept as plain text, so code such as
 * parse_font and parse_numbers has to read them back. The ids tie the entries to their users: a
 * program path, its tooltip and its messages are separate strings.
 */
#include "autorun.h"

namespace tolvane {

ui::Module& resources() {
  using ui::Kind;
  // Positions work together: 40143 gives the first button rectangle and 40144 the step upwards, so
  // five buttons starting at 390 with a step of 39 stand at 390, 351, 312, 273 and 234.
  static ui::Module m{
      "tolvane",
      {
          {40129, "Version "},
          {40131, "154,105"},
          {40143, "154,390,144,25"},
          {40144, "39"},
          {40149, "Arial,9,bold"},
          {40150, "Arial,9,bold"},
          {40159, "28"},
          {40160, "1,1"},
          {40152, "Can't run \"%s\" because the system's resources are low.\n\nClose some programs and try again."},
          {40156, "The program \"%s\" is in an invalid format."},
          {40157, "Can't find \"%s\"."},
          {40158, "Can't find the location of \"%s\"."},
          {40161, "Information about the print server and software on this CD"},
          {40162, "Install software to set up and manage your print server"},
          {40163, "Install software to discover and list print servers in your Web browser"},
          {40164, "Install wizard to set up this computer to print to the print server"},
          {40165, ".\\WINDOWS\\SETUP.EXE"},
          {40166, ".\\WINDOWS\\SETUP.EXE WIZARD"},
          {40167, ".\\TAVU\\WINDOWS\\SETUP.EXE"},
          {40168, ".\\README.HLP"},
          {40171, "You cannot install this software on Windows NT* 3.51.  For installation instructions, see "
                  "the Vextral® Tarlinq(TM) Print Server Setup Guide."},
          {40172, "Install NDPS on a Novell client; for use with servers using Netware 4.11 or newer."},
          {40173, ".\\NDPS\\VEXTRALNDPS.EXE"},
      },
      {
          {kMenuDialog, "Vextral® Tarlinq(TM) Print Server Software", 0, 0,
           {{.id = kPicture, .kind = Kind::Picture, .text = "printer"},
            {.id = kVersionText, .kind = Kind::Static, .text = "Version V05.50a"},
            {.id = kButtonManager, .kind = Kind::Button, .text = "Install &Brelloc® Manager", .width = 144},
            {.id = kButtonAddPrinter, .kind = Kind::Button, .text = "&Add Printer", .width = 144},
            {.id = kButtonNdps, .kind = Kind::Button, .text = "Install Novell N&DPS Support", .width = 144},
            {.id = kButtonWeb, .kind = Kind::Button, .text = "Install &Web Software", .width = 144},
            {.id = kButtonInfo, .kind = Kind::Button, .text = "&More Information", .width = 144}}},
      }};
  // A second static makes the title a one-time step that runs after m exists; a later call does
  // not set it again over a title changed in between.
  static bool titled = [] {
    m.set_title("Vextral® Tarlinq(TM) Print Server Software");
    return true;
  }();
  (void)titled;
  return m;
}

}  // namespace tolvane
