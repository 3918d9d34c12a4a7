// Fennick, the snap-in's resource library: the page template the
// administrator builds the printer's page from, the snap-in's dialogs,
// menus, strings and bitmaps, by the numbers the snap-in uses.
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstring>

#include "fennick.h"
#include "platform/ui.h"
#include "platform/ui_frame.h"

namespace {

namespace ui = platform::ui;
using ui::Kind;
using ui::Place;

constexpr int kPageTemplate = 2160;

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

ui::Module& resources() {
  static ui::Module m = [] {
    ui::Module mod{"Fennick", strings(), templates(), "Ormidel.HLP"};
    mod.set_title("Print Server");
    const ui::MenuItem pause{2004, "&Pause or Resume"}, spool{2005, "&Spooling On or Off"};
    ui::add_menu(mod, {200, {{0, "Printer", {pause, spool, {}, {1007, "&Further Actions..."}}}}});
    ui::add_menu(mod, {201, {{0, "Printer", {pause, spool}}}});
    const ui::MenuItem web{910, "Print Server's &Web Pages"}, status{1034, "&Status Page"},
        firmware{911, "&Firmware Updates"};
    ui::add_menu(mod, {2118, {{0, "Web", {web, status, firmware, {}, {912, "Start the &Manager"}}}}});
    ui::add_menu(mod, {2126, {{0, "Web", {web, status, firmware}}}});
    return mod;
  }();
  return m;
}

const ui::ModuleRegistrar kRegistered(&resources);

// A print server as a box with its model and port written on it.
QImage server_picture(const char* model, const char* port) {
  QImage img(120, 90, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(70, 90, 120));
  p.setPen(Qt::black);
  p.drawRoundedRect(10, 25, 100, 45, 6, 6);
  p.setBrush(QColor(120, 220, 120));
  p.drawEllipse(QPointF(95, 38), 4, 4);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(14, 45, 80, 20), Qt::AlignLeft | Qt::AlignVCenter, model);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 72, 120, 16), Qt::AlignCenter, port);
  return img;
}

QImage tree_icon(QColor colour, bool round) {
  QImage img(18, 18, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setBrush(colour);
  p.setPen(Qt::black);
  if (round) p.drawEllipse(3, 3, 12, 12);
  else p.drawRect(2, 4, 13, 10);
  return img;
}

QImage unknown_state() {
  QImage img(80, 80, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::darkGray, 3));
  p.drawEllipse(10, 10, 60, 60);
  QFont f = p.font();
  f.setPixelSize(40);
  f.setBold(true);
  p.setFont(f);
  p.drawText(img.rect(), Qt::AlignCenter, "?");
  return img;
}

}  // namespace

extern "C" {

ui::Module* FennickResources() { return &resources(); }

int FennickTemplateId(const char* name) {
  return name && std::strcmp(name, "SNAPINDIALOG") == 0 ? kPageTemplate : 0;
}

bool FennickBitmap(int id, QImage* image) {
  if (!image) return false;
  struct Picture {
    int id;
    const char* model;
    const char* port;
  };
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
  switch (id) {
    case 2137: *image = tree_icon(QColor(70, 90, 120), false); return true;
    case 2138: *image = tree_icon(QColor(230, 200, 80), false); return true;
    case 2139: *image = tree_icon(QColor(120, 180, 230), true); return true;
    case 2308: *image = unknown_state(); return true;
    default: return false;
  }
}

}  // extern "C"
