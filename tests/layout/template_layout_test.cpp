// Every dialog template of every library with windows, rendered as a person
// sees it at the default font and at a larger one, and checked: no control
// outside its parent, no overlapping controls, no cut-off text, a caption.
// The screenshots stay in the build tree (screenshots/layout-*.png).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace ui = platform::ui;

namespace {

struct LibraryLoad {
  std::string path;
  std::string error;  // empty when it loaded
};

// Loads the libraries the build lists (once); their modules register as
// they load.
const std::vector<LibraryLoad>& libraries() {
  static const std::vector<LibraryLoad> loads = [] {
    std::vector<LibraryLoad> out;
    std::ifstream in(BRELLOC_UI_LIBRARIES);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      LibraryLoad l{line, {}};
      if (!dlopen(line.c_str(), RTLD_NOW | RTLD_GLOBAL)) l.error = dlerror();
      out.push_back(l);
    }
    return out;
  }();
  return loads;
}

struct Case {
  std::string module;
  int id;
  bool large;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.module << " template " << c.id << (c.large ? " at the large font" : "");
}

std::vector<Case> cases() {
  libraries();
  std::vector<Case> out;
  for (const ui::Module* m : ui::modules())
    for (int id : m->template_ids())
      for (bool large : {false, true}) out.push_back({m->name(), id, large});
  return out;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string n;
  for (char c : info.param.module) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n + "_" + std::to_string(info.param.id) + (info.param.large ? "_large" : "_default");
}

ui::Module* find_module(const std::string& name) {
  for (ui::Module* m : ui::modules())
    if (m->name() == name) return m;
  return nullptr;
}

// The application font for one test, put back after.
class ScopedFont {
 public:
  explicit ScopedFont(double scale) : saved_(QApplication::font()) {
    QFont f = saved_;
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * scale);
    else f.setPixelSize(static_cast<int>(f.pixelSize() * scale));
    QApplication::setFont(f);
  }
  ~ScopedFont() { QApplication::setFont(saved_); }

 private:
  QFont saved_;
};

constexpr double kLargeFont = 1.5;

}  // namespace

TEST(TemplateDiscovery, LoadsEveryLibraryWithWindowsAndFindsTheirTemplates) {
  ASSERT_FALSE(libraries().empty());
  for (const LibraryLoad& l : libraries()) EXPECT_EQ(l.error, "") << l.path;
  // The configuration sheets and the controls' own dialogs are among them.
  for (const char* name : {"Palvor", "Wendral"}) {
    ui::Module* m = find_module(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_FALSE(m->template_ids().empty()) << name;
  }
}

class TemplateLayout : public testing::TestWithParam<Case> {};

TEST_P(TemplateLayout, RendersWithoutVisibleFaults) {
  ASSERT_TRUE(ui::ensure_application());
  const Case& c = GetParam();
  ui::Module* m = find_module(c.module);
  ASSERT_NE(m, nullptr);
  ScopedFont font(c.large ? kLargeFont : 1.0);
  ui::DialogBase dialog(*m, c.id);
  ASSERT_TRUE(dialog.Create(nullptr, false)) << "template " << c.id << " does not build";
  QWidget* w = dialog.widget();
  w->show();
  QApplication::processEvents();
  const std::vector<ui::LayoutFault> faults = ui::check_layout(w);
  std::string shot = "layout-" + case_name({c, 0});
  EXPECT_TRUE(ui::save_screenshot(w, shot));
  EXPECT_TRUE(faults.empty()) << c.module << " template " << c.id << ":\n" << ui::describe(faults);
}

INSTANTIATE_TEST_SUITE_P(All, TemplateLayout, testing::ValuesIn(cases()), case_name);
