// The gateway plug-in loaded with dlopen by the host program's code, as the
// gateway loads it, against snmpd on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "gateway_host.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "private_agent.h"

namespace reg = platform::registry;
namespace ui = platform::ui;

TEST(GatewayHost, ConfiguresTheSerialPortOfAPrintServer) {
  if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
  ASSERT_TRUE(ui::ensure_application());
  // The plug-in writes its settings when it loads: into memory here.
  reg::use_memory_hives(true);
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Configuration Utility");
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Configuration Utility",
                             "IPXDiscoveryEnabled", 0),
            0);
  setenv("BRELLOC_BROADCAST", "127.0.0.1", 1);
  ormidel_test::TempDir dir("ormidel-host");
  auto device = ormidel_test::print_server(12, "Front desk", "PS-DESK", 1, 2, "SECRET");
  const std::string p = std::string(ormidel_test::kPrivate + 1) + ".12";
  device.push_back({p + ".5.1.0", "integer", "1"});
  device.push_back({p + ".1.16.0", "string", ""});
  device.push_back({p + ".1.17.0", "string", ""});
  device.push_back({p + ".1.18.0", "string", "Q3"});
  ormidel_test::PrivateAgent agent(dir.path(), device);
  ASSERT_TRUE(agent.running());
  platform::ScopedFakeClock clock;

  ormidel_host::HostOptions o;
  o.plugin = ORMIDEL_PLUGIN;
  o.choose = 2;  // the second serial port: overall number 3
  o.password = "secret";  // the device's SECRET, typed in lower case
  o.queue_name = "q3";
  o.screenshot_prefix = "ormidel_host";
  const ormidel_host::HostResult r = ormidel_host::run_gateway(o);
  unsetenv("BRELLOC_BROADCAST");
  ASSERT_TRUE(r.loaded) << r.error;
  EXPECT_FALSE(r.display_name.empty());
  EXPECT_EQ(r.listed, (std::vector<std::string>{"Front desk (Parallel Port 1) | 127.0.0.1",
                                                "Front desk (Serial Port) | 127.0.0.1",
                                                "Front desk (Serial Port) | 127.0.0.1"}));
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.command,
            "VEXTRALGW TYPE=LPR IP=127.0.0.1 COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 "
            "LPRQUEUE=3PQ3@ QBPORT=COM2");
  // The device password is never part of what the gateway gets.
  EXPECT_EQ(r.command.find("secret"), std::string::npos);
  EXPECT_EQ(r.command.find("SECRET"), std::string::npos);
  EXPECT_EQ(r.messages.size(), 1u) << testing::PrintToString(r.messages);  // the confirmation only
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vextral\\Configuration Utility");
}
