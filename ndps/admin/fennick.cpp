// Fennick, the snap-in's resource library: the page template the
// administrator builds the printer's page from, the snap-in's dialogs,
// menus, strings and bitmaps, by the numbers the snap-in uses.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cstring>

#include "fennick.h"
#include "platform/ui.h"
#include "platform/ui_frame.h"

namespace {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

// Ties the page's entry in templates() to the answer of FennickTemplateId; both must use the same
// number, or the host asks for a template the module lacks.
constexpr int kPageTemplate = 2160;

// Some entries are fragments with their own spacing, such as "Port " (2036), ": " (2037) and " KB"
// (2044). Their leading and trailing spaces are part of the text and must survive editing.
std::vector<ui::StringEntry> strings() {
  return {
      {162, "The program could not be started."},
      {163, "Enable Spooling"},
      {164, "Disable Spooling"},
      {1677, "The printer's status cannot be read."},
      {1678, "Unknown printer state"},
      {1679, "Unnamed state"},
      {1684, "State"},
      {2016, "This printer agent offers no further actions."},
      {2017, "The print server has no web address."},
      {2018, "The Brelloc manager is not installed on this computer."},
      {2019, "The print server's web pages could not be opened."},
      {2020, "A printer on the serial port gives no further information."},
      {2021, "Idle"},
      {2022, "Printing"},
      {2023, "Waiting"},
      {2024, "Off line"},
      {2025, "Error"},
      {2026, "Starting"},
      {2027, "Parallel (ECP)"},
      {2028, "Parallel (standard)"},
      {2029, "Print server"},
      {2030, "No further information is available for this printer."},
      {2031, "Ports"},
      {2032, "Queues"},
      {2033, "Services"},
      {2034, "Help for this window is in the administrator's help."},
      {2036, "Port "},
      {2037, ": "},
      {2038, "Service "},
      {2039, ": "},
      {2040, "Queue "},
      {2041, "Name: "},
      {2042, "Firmware: "},
      {2043, "Memory: "},
      {2044, " KB"},
      {2045, "Location: "},
      {2046, "Front panel: "},
      {2047, "Port mode: "},
      {2048, "Print server state: "},
      {2049, "&Pause"},
      {2050, "&Resume"},
      {2051, "Jobs printed: "},
      {2052, "Unknown"},
      {2053, "Parallel (bidirectional)"},
      {2054, "Serial"},
      {2055, "Serial (hardware handshake)"},
      {2056, "Serial (software handshake)"},
  };
}

// In the page template, Place::Below marks the first button of a group: four from 2004, four from
// 1035 and three from 1002. Control ids are separate from bitmap ids, so control 2146, the tree,
// has nothing to do with bitmap 2146. The spin control in 2148 names its edit field by number
// (buddy 2180), so those two must change together.
std::vector<ui::DialogTemplate> templates() {
  const auto button = [](int id, const char* text, Place place = Place::Beside) {
    return ui::ControlSpec{.id = id, .kind = Kind::Button, .text = text, .style = ui::WS_TABSTOP, .place = place,
                           .width = 70};
  };
  return {
      {kPageTemplate, "Print Server", 330, 0,
       {
           {.id = 1015, .kind = Kind::Static, .width = 110, .height = 80},
           {.id = 2141, .kind = Kind::Static, .place = Place::Beside, .width = 80, .height = 80},
           {.id = 1016, .kind = Kind::Static, .place = Place::Beside, .width = 120, .height = 80},
           button(2004, "&Pause", Place::Below),
           button(2005, "Disable Spooling"),
           button(1003, "&Details..."),
           button(1004, "P&olling..."),
           button(1035, "Printer &Actions", Place::Below),
           button(1018, "&Web Pages"),
           button(1034, "&Status Page"),
           button(1007, "&More..."),
           button(1002, "Pr&operties", Place::Below),
           button(1050, "&Jobs"),
           button(1001, "&Refresh"),
       }},
      {2134, "Print Server Information", 0, 0,
       {
           {.id = 2146, .kind = Kind::TreeView,
            .style = ui::TVS_HASBUTTONS | ui::TVS_HASLINES | ui::TVS_LINESATROOT | ui::WS_TABSTOP,
            .width = 220, .height = 170},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDHELP, .kind = Kind::Button, .text = "&Help", .place = Place::ButtonRow},
       }},
      {201, "Printer State", 220, 0,
       {
           {.id = 1090, .kind = Kind::Edit, .style = ui::ES_MULTILINE | ui::ES_READONLY, .width = 220,
            .height = 60},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDHELP, .kind = Kind::Button, .text = "&Help", .place = Place::ButtonRow},
       }},
      {2148, "Polling Interval", 180, 0,
       {
           {.id = -1, .kind = Kind::Static, .text = "&Refresh every (seconds):", .width = 100},
           {.id = 2180, .kind = Kind::Edit, .style = ui::ES_NUMBER | ui::WS_TABSTOP, .limit = 10,
            .place = Place::Beside, .width = 40},
           {.id = 2177, .kind = Kind::Spin, .place = Place::Beside, .buddy = 2180},
           {.id = ui::IDOK, .kind = Kind::Button, .text = "OK", .style = ui::BS_DEFPUSHBUTTON,
            .place = Place::ButtonRow},
           {.id = ui::IDCANCEL, .kind = Kind::Button, .text = "Cancel", .place = Place::ButtonRow},
       }},
  };
}

// The module is built on the first call and kept in a function-local static, so later calls return
// the same object and pointers to it stay good while the library is loaded.
ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Fennick", strings(), templates(), "Ormidel.HLP"};
    mod.set_title("Print Server");
    // These items carry the ids of the page's own buttons 2004 and 2005, so a menu choice and a
    // button press name the same action. Menu 200 is menu 201 with an empty item and 1007 added.
    const ui::MenuItem pause{2004, "&Pause or Resume"}, spool{2005, "&Spooling On or Off"};
    ui::add_menu(mod, {200, {{0, "Printer", {pause, spool, {}, {1007, "&Further Actions..."}}}}});
    ui::add_menu(mod, {201, {{0, "Printer", {pause, spool}}}});
    // Shared by both Web menus; 2118 differs from 2126 only by the empty item and 912 at its end.
    const ui::MenuItem web{910, "Print Server's &Web Pages"}, status{1034, "&Status Page"},
        firmware{911, "&Firmware Updates"};
    ui::add_menu(mod, {2118, {{0, "Web", {web, status, firmware, {}, {912, "Start the &Manager"}}}}});
    ui::add_menu(mod, {2126, {{0, "Web", {web, status, firmware}}}});
    return mod;
  }();
  return m;
}

// Constructed while the library is being loaded. It is handed the function, not a module, so the
// module can be built on demand whatever the order of static initialisation.
const ui::ModuleRegistrar kRegistered(&resources);

// A small printer: paper in its tray, its body and a light.
void draw_printer(QPainter& p, QRectF r, QColor light) {
  // The parts are fractions of the rectangle, so one routine serves several sizes. The outline
  // never gets thinner than one unit: a width of 30 gives 0.75, raised to 1, while a width of 56
  // gives 1.4.
  const qreal w = r.width(), h = r.height();
  p.setPen(QPen(QColor(40, 40, 40), std::max<qreal>(1, w / 40)));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(r.left() + w * 0.25, r.top(), w * 0.5, h * 0.4));
  p.setBrush(QColor(150, 150, 160));
  // Drawn after the paper and starting at 0.3 of the height, where the paper reaches 0.4, so the
  // sheet seems to stand in the body.
  p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w, h * 0.5), w / 14, w / 14);
  p.setBrush(QColor(90, 90, 100));
  p.drawRect(QRectF(r.left() + w * 0.15, r.top() + h * 0.8, w * 0.7, h * 0.2));
  p.setBrush(light);
  // Both diameters come from the width, which keeps the light round in a rectangle that is not
  // square.
  p.drawEllipse(QRectF(r.left() + w * 0.78, r.top() + h * 0.42, w * 0.1, w * 0.1));
}

// A print server: a box seen a little from above, its lights, its model
// written on its front and, when the picture is of one port, the printer
// on that port at the end of its cable.
QImage server_picture(const char* model, const char* port) {
  QImage img(120, 90, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // An empty port text, not a null one, means the whole server; the pointer is read here without a
  // check.
  const bool one_port = *port != '\0';
  // The box's right edge. With a port it stops at 78 to leave room for the printer, which starts
  // at 86; without one it runs to 112 of the 120 pixels.
  const qreal right = one_port ? 78 : 112;
  const QColor body(70, 90, 120);
  p.setPen(QPen(Qt::black, 1));
  // The top, side and front meet at the corner (right - 10, 34), so a change to one face's
  // coordinates must be carried to the others.
  QPolygonF top({QPointF(8, 34), QPointF(18, 24), QPointF(right, 24), QPointF(right - 10, 34)});
  p.setBrush(body.lighter(140));
  p.drawPolygon(top);
  QPolygonF side({QPointF(right - 10, 34), QPointF(right, 24), QPointF(right, 56), QPointF(right - 10, 66)});
  p.setBrush(body.darker(140));
  p.drawPolygon(side);
  p.setBrush(body);
  p.drawRect(QRectF(8, 34, right - 18, 32));
  p.setBrush(QColor(120, 220, 120));
  p.drawEllipse(QPointF(right - 20, 42), 2.5, 2.5);
  p.setBrush(QColor(250, 190, 40));
  p.drawEllipse(QPointF(right - 28, 42), 2.5, 2.5);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  // The model's name in the largest type that fits the box's front.
  const QRectF front(11, 46, right - 24, 18);
  // Tries 11 pixels down to 6 and stops at the first size that fits: 54 pixels of width with a
  // port (78 - 24), 88 without. If none fits, the size stays at 6. Bold is set beforehand because
  // it changes the measured width. Font measuring needs a running Qt GUI application.
  for (int px = 11; px >= 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(QString::fromLatin1(model)) <= front.width()) break;
  }
  p.setFont(f);
  p.drawText(front, Qt::AlignLeft | Qt::AlignVCenter, model);
  if (one_port) {
    p.setPen(QPen(QColor(40, 40, 40), 2));
    // Without this the open cable path would be filled with the amber left from the second light.
    p.setBrush(Qt::NoBrush);
    QPainterPath cable;
    cable.moveTo(right, 50);
    cable.cubicTo(right + 12, 50, 90, 66, 98, 58);
    p.drawPath(cable);
    // Comes after the cable, so the printer covers it where they overlap.
    draw_printer(p, QRectF(86, 26, 30, 30), QColor(120, 220, 120));
    p.setPen(Qt::black);
    f.setBold(false);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(0, 72, 120, 16), Qt::AlignCenter, port);
  }
  return img;
}

// The information tree's pictures, 18 pixels square on white (the mask
// colour): the print server at the root, a folder for a group, a page of
// text for an item.
QImage tree_icon(int id) {
  // RGB32 has no transparency, which is why the background must be filled with the mask colour.
  // The half-pixel coordinates below centre a one-pixel outline on whole pixels, keeping it sharp
  // under antialiasing.
  QImage img(18, 18, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  switch (id) {
    case 2137:  // the print server
      p.setBrush(QColor(110, 130, 160));
      p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(5, 5), QPointF(16, 5), QPointF(13, 8)}));
      p.setBrush(QColor(50, 70, 100));
      p.drawPolygon(QPolygonF({QPointF(13, 8), QPointF(16, 5), QPointF(16, 12), QPointF(13, 15)}));
      p.setBrush(QColor(70, 90, 120));
      p.drawRect(QRectF(2, 8, 11, 7));
      // The light, like the folder's highlight below, is a plain patch of colour; an outline would
      // swallow most of its two pixels.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(120, 220, 120));
      p.drawRect(QRectF(4, 10.5, 2, 2));
      break;
    case 2138:  // a group: a folder
      p.setBrush(QColor(230, 190, 70));
      p.drawRect(QRectF(1.5, 4.5, 6, 3));
      p.drawRect(QRectF(1.5, 6.5, 15, 9));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(245, 215, 120));
      p.drawRect(QRectF(2.5, 8, 13, 1.5));
      break;
    // Takes any number other than 2137 and 2138; FennickBitmap passes only 2139 here.
    default:  // an item: a page of text
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 1.5, 11, 15));
      p.setPen(QPen(QColor(80, 110, 170), 1));
      // Gives three lines, at 5, 8 and 11; the next step, 14, is past the limit.
      for (int y = 5; y <= 13; y += 3) p.drawLine(QPointF(5.5, y), QPointF(12.5, y));
      break;
  }
  return img;
}

// The state of a printer the snap-in has no picture for: the printer with
// a question mark over it.
QImage unknown_state() {
  QImage img(80, 80, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The light is grey here, where the server pictures use green, so no state is suggested. The
  // printer goes first because the badge, reaching down to 32, overlaps its top at 30.
  draw_printer(p, QRectF(12, 30, 56, 44), QColor(160, 160, 160));
  p.setPen(QPen(QColor(0, 70, 170), 2));
  p.setBrush(QColor(255, 255, 225));
  p.drawEllipse(QRectF(46, 4, 28, 28));
  QFont f = p.font();
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(46, 4, 28, 28), Qt::AlignCenter, "?");
  return img;
}

}  // namespace

extern "C" {

// The library keeps ownership; callers must not delete the module.
ui::Module* FennickResources() { return &resources(); }

// The match is exact, including case. A null or unknown name gives 0, which OpenPage takes as no
// template, so 0 can't serve as a real template id.
int FennickTemplateId(const char* name) {
  return name && std::strcmp(name, "SNAPINDIALOG") == 0 ? kPageTemplate : 0;
}

// On false *image is left as it was. On true it holds a newly drawn picture, as nothing is cached
// between calls.
bool FennickBitmap(int id, QImage* image) {
  if (!image) return false;
  struct Picture {
    int id;
    const char* model;
    const char* port;
  };
  // The port decides the layout: 2130 has an empty one and shows a wide box marked "BRELLOC 13",
  // while 2142 shows a narrower "BRELLOC 14" with a printer labelled "LPT1". A new server picture
  // needs only a row here, with an id not used in the switch below, since this table is searched
  // first.
  static constexpr Picture kServers[] = {
      {2117, "PRINT SERVER", ""},    {2129, "BRELLOC 14", ""},     {2130, "BRELLOC 13", ""},
      {2131, "BRELLOC 12", ""},      {2132, "BRELLOC 11", ""},     {2141, "BRELLOC 14", "COM"},
      {2142, "BRELLOC 14", "LPT1"},  {2143, "BRELLOC 14", "LPT2"}, {2144, "BRELLOC 12", "COM"},
      {2145, "BRELLOC 12", "LPT1"},  {2146, "BRELLOC 12", "LPT2"},
  };
  for (const auto& s : kServers)
    if (s.id == id) {
      *image = server_picture(s.model, s.port);
      return true;
    }
  // The tree's ids are listed one by one because tree_icon draws a page for any number it doesn't
  // know; passing others on would hide that the library lacks them.
  switch (id) {
    case 2137:
    case 2138:
    case 2139: *image = tree_icon(id); return true;
    case 2308: *image = unknown_state(); return true;
    default: return false;
  }
}

}  // extern "C"
