// The snap-in loaded with dlopen by the administrator's stand-in, as the
// administrator loads it, against the stand-in NDPS world and directory.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "admin_host.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tobrin_fixture.h"

namespace ui = platform::ui;
namespace reg = platform::registry;
using tobrin_test::kPrinter;
using tobrin_test::kSession;

// The calls follow the order the host needs: load the library, give it the printer text, open the
// page, and close it before the final counts are read.
TEST(AdministratorHost, ShowsThePageActsOnThePrinterAndClosesCleanly) {
  ASSERT_TRUE(ui::ensure_application());
  reg::use_memory_hives(true);
  platform::ScopedFakeClock clock;
  ui::ScopedUiTest uitest;
  tobrin_test::SnapinFolder folder;
  // The resource library's own pictures for the model; the state tables only.
  folder.write("Tobrin.INI", "[Model]\nModel1=B12\n[B12-Port-Status]\nOffline=3,\"The printer is off line.\",0\n");
  folder.use();

  tobrin_host::AdminHost host;
  ASSERT_TRUE(host.Load(TOBRIN_PLUGIN)) << host.error();
  // The first text names no known model and is answered with 0. The second is answered with 1, and
  // only then is the page opened.
  EXPECT_EQ(host.Prepare("OTHER LASER PORT:LPT1", kPrinter, &kSession), 0);
  ASSERT_EQ(host.Prepare("VEXTRAL BRELLOC12 PORT:LPT2", kPrinter, &kSession), 1);
  ASSERT_EQ(host.OpenPage(), 1);
  QApplication::processEvents();
  EXPECT_EQ(ui::describe(ui::check_layout(host.window())), "");
  EXPECT_TRUE(ui::save_screenshot(host.window(), "tobrin_host_page"));

  // The cast gives null both for a missing control and for one that is not a button, so the check
  // must come before the click.
  auto* pause = qobject_cast<QAbstractButton*>(host.control(2004));
  ASSERT_NE(pause, nullptr);
  pause->click();
  EXPECT_EQ(pause->text().toStdString(), "&Resume");
  EXPECT_EQ(ndpsworld::operations(kPrinter), std::vector<std::string>{"2.16.840.1.113719.1.4.1.4.2"});
  EXPECT_EQ(host.Send(kTobrinRefresh, 0, host.page()), 1);
  EXPECT_EQ(ndpsworld::fire_event(kPrinter), 1);
  QApplication::processEvents();
  EXPECT_EQ(host.Send(kTobrinHelp, 0, host.page()), 1);
  // The size is asserted first because the next line indexes the log.
  ASSERT_EQ(ui::help().log().size(), 1u);
  EXPECT_EQ(ui::help().log()[0].data, 210504u);

  host.ClosePage();
  // Opening the page registers an event profile, and closing it has to release that profile.
  EXPECT_EQ(ndpsworld::live_profiles(), 0);
  EXPECT_TRUE(ui::messages().log().empty());
  EXPECT_TRUE(uitest.driver().unexpected().empty());
}
