/*
 * Supplies the pictures, texts and dialog templates that the print server page, its search dialog
 * and the network browse dialog are built from. One table, kPictures, ties bitmap numbers to Qt
 * standard icons. tree_images() loads the icons in table order and image_index() searches the same
 * table, so a returned index fits the image list without a second mapping. The strings and
 * templates are plain data, built anew on each call and returned by value.
 */
#include "discovery_resources.h"

#include <QApplication>
#include <QStyle>

#include <iterator>

#include "resources.h"

namespace jastel {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

namespace {
struct Picture {
  int bitmap;
  QStyle::StandardPixmap pixmap;
};
// The position of a row is its image index: kBitmapServer gives 0, kBitmapPort 1 and kBitmapOther,
// the last, 10. Rows may be moved or added freely, since both users walk this table, but the
// kBitmapOther row must stay because image_index() falls back on it.
constexpr Picture kPictures[] = {
    {kBitmapServer, QStyle::SP_ComputerIcon},      {kBitmapPort, QStyle::SP_FileDialogDetailedView},
    {kBitmapPlaceholder, QStyle::SP_FileIcon},      {kBitmapNetServer, QStyle::SP_DriveNetIcon},
    {kBitmapDomain, QStyle::SP_DirLinkIcon},       {kBitmapRoot, QStyle::SP_DirHomeIcon},
    {kBitmapFolder, QStyle::SP_DirIcon},           {kBitmapNetwork, QStyle::SP_DriveNetIcon},
    {kBitmapGroup, QStyle::SP_DirOpenIcon},        {kBitmapTree, QStyle::SP_FileDialogListView},
    {kBitmapOther, QStyle::SP_FileIcon},
};
}  // namespace

const ui::ImageList& tree_images() {
  // Built once, at the first call, and kept for the rest of the run. The icons come from the
  // application's style, so the first call must come after the QApplication exists; a later change
  // of style does not alter the list.
  static const ui::ImageList images = [] {
    ui::ImageList l(16, 16);
    for (const Picture& p : kPictures) l.Add(QApplication::style()->standardIcon(p.pixmap));
    return l;
  }();
  return images;
}

int image_index(int bitmap) {
  for (size_t i = 0; i < std::size(kPictures); ++i)
    if (kPictures[i].bitmap == bitmap) return static_cast<int>(i);
  // A number without a row gets the picture of kBitmapOther. The second call finds that row and
  // returns 10; without the row the function would call itself endlessly.
  return image_index(kBitmapOther);
}

std::vector<ui::StringEntry> discovery_strings() {
  return {
      {IDS_UNKNOWN_ERROR, "Unknown error occured"},
      {IDS_NO_NETWORK, "No Network was detected. Please check network connectivity"},
      {IDS_NOT_AUTHENTICATED,
       "The operation being requested was not performed because the user  has not been authenticated."},
      {IDS_COUNT, "%d"},
      {IDS_ENABLE_TCPIP, "Please verify that TCP/IP protocol is enabled on the target device"},
      {IDS_UNKNOWN_PORT_TYPE, "Unknown port type"},
      {IDS_FINDING, "Finding print servers. Please wait..."},
      {IDS_DEVICE_LINE, "Device ID: %s"},
      {IDS_PROCESSING, "Currently processing print server: %1!i! of %2!i!"},
      {IDS_NO_SHARE_NAME, "No Share Name"},
      {IDS_SHARE_LABEL, "%s"},
      {IDS_UNC_FORMAT, "\\\\%s\\%s"},
      {IDS_PATH_NOT_FOUND,
       "The path specified cannot be located on the network. Please choose a valid network path."},
      {IDS_HOST_BASED,
       "The printer attached to this port must be connected directly to a computer.  It is not possible to "
       "attach it to the Print Server and make it work.  Continuing to add this printer is unlikely to be "
       "successful."},
  };
}

std::vector<ui::DialogTemplate> discovery_templates() {
  std::vector<ui::DialogTemplate> t;
  // Control numbers need to be unique only within one template: 1100 and 1101 recur below, and
  // kServerTree and kBrowseTree are both 1000. The designated initialisers must keep the order in
  // which the fields are declared, or the code does not compile.
  t.push_back({kDiscoveryPage, "Add Printer Wizard", 341, 0,
               {{.id = kDiscoveryPicture, .kind = Kind::Picture, .text = "printer", .width = 32, .height = 32},
                {.id = 1100, .kind = Kind::Static, .text = "&Select the print server and port:"},
                {.id = kServerTree, .kind = Kind::TreeView,
                 .style = ui::TVS_HASLINES | ui::TVS_HASBUTTONS | ui::TVS_LINESATROOT | ui::TVS_SHOWSELALWAYS |
                          ui::WS_TABSTOP,
                 .width = 220, .height = 80},
                {.id = 1101, .kind = Kind::Static, .text = "&Path:"},
                {.id = kPathEdit, .kind = Kind::Edit, .style = ui::WS_TABSTOP, .limit = 260, .place = Place::Beside,
                 .width = 190},
                {.id = kRefreshButton, .kind = Kind::Button, .text = "&Refresh...", .style = ui::WS_TABSTOP},
                {.id = kBrowseButton, .kind = Kind::Button, .text = "&Browse...", .style = ui::WS_TABSTOP,
                 .place = Place::Beside}}});
  // The progress and device lines start without text, since their contents are known only while a
  // search runs.
  t.push_back({kSearchDialog, "Searching for Tarlinq print servers", 220, 0,
               {{.id = kSearchAnimation, .kind = Kind::Picture, .text = "network", .width = 32, .height = 32},
                {.id = kSearchProgress, .kind = Kind::Static, .width = 200},
                {.id = kSearchDevice, .kind = Kind::Static, .width = 200},
                {.id = kSearchCancel, .kind = Kind::Button, .text = "&Cancel", .style = ui::BS_DEFPUSHBUTTON,
                 .place = Place::ButtonRow}}});
  // OK, Stop and Refresh start disabled and the "Working..." label hidden, so the dialog's code
  // has to enable or show them when they apply. The path is read-only and follows from the tree.
  // Controls with .group = 1101 belong to the group box of that number in this template.
  t.push_back({kBrowseDialog, "Network Neighborhood", 260, 0,
               {{.id = 1100, .kind = Kind::Static, .text = "Browse to a Tarlinq print server and select a port."},
                {.id = 1101, .kind = Kind::GroupBox, .text = "Network Neighborhood view"},
                {.id = kBrowseTree, .kind = Kind::TreeView,
                 .style = ui::TVS_HASLINES | ui::TVS_HASBUTTONS | ui::TVS_LINESATROOT | ui::TVS_SHOWSELALWAYS |
                          ui::WS_TABSTOP,
                 .group = 1101, .width = 230, .height = 110},
                {.id = 1102, .kind = Kind::Static, .text = "Object(s) discovered:", .group = 1101},
                {.id = kBrowseCount, .kind = Kind::Static, .text = "0", .group = 1101, .place = Place::Beside,
                 .width = 40},
                {.id = kBrowseWorking, .kind = Kind::Static, .text = "Working...", .group = 1101,
                 .place = Place::Beside, .hidden = true},
                {.id = 1103, .kind = Kind::Static, .text = "&Path"},
                {.id = kBrowsePath, .kind = Kind::Edit, .style = ui::ES_READONLY, .place = Place::Beside,
                 .width = 200},
                {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON | ui::WS_DISABLED,
                 .place = Place::ButtonRow},
                {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
                {.id = kBrowseStop, .kind = Kind::Button, .text = "&Stop", .style = ui::WS_DISABLED,
                 .place = Place::ButtonRow},
                {.id = kBrowseRefresh, .kind = Kind::Button, .text = "&Refresh", .style = ui::WS_DISABLED,
                 .place = Place::ButtonRow},
                {.id = kBrowseHelp, .kind = Kind::Button, .text = "&Help", .place = Place::ButtonRow}}});
  return t;
}

}  // namespace jastel
