// The snap-in's world for tests: a printer agent in the stand-in NDPS world,
// the directory the event registration reads its user from, and a folder
// with the snap-in's settings files and pictures, found by the
// administrator's file search together with the resource library.
#pragma once

#include <unistd.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ndpsclient.h"
#include "platform/ndpsworld.h"
#include "platform/nwworld.h"

namespace tobrin_test {

namespace fs = std::filesystem;

inline constexpr uint32_t kPrinter = 7;
inline NDPSSession kSession{1, 1, 0};

// Printer 7: a BRELLOC 12 on LPT1, off line, with a web address and the
// details of the information tree; its printer objects (by the printer
// text they stand for) and its server object, which holds no server name.
inline const char* kWorld = R"({
  "names": {"N.0.23.2.300": "Off line", "N.0.23.2.301": "Paused"},
  "printers": [{"handle": 7,
    "attributes": {"N.0.3.3.111.1.0": "Front desk", "N.0.3.3.111.2.0": "5.21", "N.0.3.2.68": 2048,
                   "N.0.3.3.111.7.0": "Second floor", "N.0.3.3.111.3.0": 1, "N.0.3.3.111.4.0": 2,
                   "N.0.3.0.78": 1234, "N.0.3.3.111.0.0": "127.0.0.1", "N.0.3.3.111.6.0": 1},
    "status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.300", "text": "Tray 2", "time": 77}],
               "N.0.3.2.52": {"kind": 36, "oid": "D.30.1"}, "N.0.3.0.244": 1},
    "info": {"name": "PA-DESK", "flags": 0},
    "objects": {
      "N.0.34": [{"N.0.34.1.0.5.2": "READY", "N.0.34.1.0.5.1": 0}],
      "N.0.3": [{"N.0.3.2.35": {"kind": 56, "text": "Vextral Brelloc12 Port:LPT2 on PS-DESK"}, "N.0.3.0.3": "Front desk, LPT2"},
                {"N.0.3.2.35": {"kind": 56, "text": "Vextral Brelloc12 Port:LPT1 on PS-DESK"}, "N.0.3.0.3": "Front desk, LPT1"}],
      "N.0.0": [{"N.0.0.0.12": "FS1, not a server name"}],
      "N.0.28": [{"N.0.28.1.15.1.1": 0, "N.0.28.1.15.1.5": "LPT1"},
                 {"N.0.28.1.15.1.1": 1, "N.0.28.1.15.1.5": "LPT2"},
                 {"N.0.28.1.15.1.1": 100, "N.0.28.1.15.1.5": "COM of unit 2"}],
      "N.0.15": [{"N.0.15.1.8.2.1": 0, "N.0.15.1.8.2.18": "LPD"},
                 {"N.0.15.1.8.2.1": 1, "N.0.15.1.8.2.18": "NetWare"}],
      "N.0.16": [{"N.0.16.1.9.2.1": 0, "N.0.16.1.9.2.12": "PASSTHRU"}]}}]})";

inline const char* kDirectory = R"({"directory": {"tree": "ACME", "context": "ACME", "user": "ADMIN.ACME",
  "authenticated": true, "objects": [{"name": "ACME", "class": "Organization"},
                                     {"name": "ADMIN.ACME", "class": "User", "password": "pw"}]}})";

inline const char* kTobrinIni = R"([Model]
Model1=B12
Model2=B11
[B12]
LPT1=b12lpt1.bmp
[B12-Port-Status]
Paused=1,"The printer is paused.",0
Jam=2,"",0
Offline=3,"The printer is off line.",0
[B12-Front-Panel]
TONER LOW=7,"The toner is running low.",0
)";

class SnapinFolder {
 public:
  SnapinFolder() {
    dir_ = fs::temp_directory_path() / ("tobrin-" + std::to_string(::getpid()) + "-" + std::to_string(++count()));
    fs::create_directories(dir_ / "Wesbitmap");
    write("Tobrin.pc2", "");
    write("Tobrin.INI", kTobrinIni);
    write("Vextral.ini", "[Admin]\nUserCustomizable=1\n[Polling]\nInterval=5\n");
    write("Ormidel.HLP", "");
    for (auto [n, c] : {std::pair{1, Qt::green}, {2, Qt::yellow}, {3, Qt::red}, {7, Qt::blue}})
      picture(n, c);
    QImage port(120, 90, QImage::Format_RGB32);
    port.fill(Qt::cyan);
    port.save(QString::fromStdString((dir_ / "Wesbitmap" / "b12lpt1.bmp").string()), "BMP");
  }
  ~SnapinFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }
  void picture(int number, Qt::GlobalColor colour) const {
    QImage img(80, 80, QImage::Format_RGB32);
    img.fill(colour);
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bmp", number);
    img.save(QString::fromStdString((dir_ / "Wesbitmap" / name).string()), "BMP");
  }
  // The NDPS world, the directory and the file search over this folder and
  // the resource library's.
  void use(const char* world = kWorld) const {
    ndpsworld::load_fixture_text(world);
    ndpsworld::set_search_folders({dir_.string(), FENNICK_DIR});
    nwworld::load_fixture_text(kDirectory);
  }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  fs::path dir_;
};

}  // namespace tobrin_test
