// The gateway plug-in loaded with dlopen by the host program's code in NetWare
// queue mode: the print server found in the stand-in NetWare world's bindery
// and asked over IPX (snmpd behind the relay), the queue prepared in the
// stand-in directory, the administrator's library of the stand-in NDPS
// world. A process of its own: the plug-in stays loaded and configured once
// it has handed over a command string.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "gateway_host.h"
#include "platform/clock.h"
#include "platform/ndpsworld.h"
#include "platform/nwworld.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "private_agent.h"

namespace reg = platform::registry;
namespace ui = platform::ui;

TEST(GatewayHostQueueMode, ConfiguresTheQueueOfAPrintServerFoundOverIpx) {
  if (!brelloc_test::SnmpdPeer::available()) GTEST_SKIP() << "snmpd is not installed";
  ASSERT_TRUE(ui::ensure_application());
  reg::use_memory_hives(true);
  const char* key = "SOFTWARE\\Vextral\\Configuration Utility";
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, key);
  ASSERT_EQ(reg::write_dword(reg::HKEY_LOCAL_MACHINE, key, "IPDiscoveryEnabled", 0), 0);

  ormidel_test::TempDir dir("ormidel-hostq");
  const std::string p = std::string(ormidel_test::kPrivate + 1) + ".12";
  auto device = ormidel_test::print_server(12, "Front desk", "PS-DESK", 1, 1, "DESKPW");
  device.push_back({p + ".6.3.0", "integer", "1"});
  for (const char* text : {".6.15.0", ".6.1.3.0", ".6.1.6.0"}) device.push_back({p + text, "string", ""});
  device.push_back({p + ".1.13.0", "integer", "0"});
  const auto log = dir.path() / "sets.log";
  ormidel_test::PrivateAgent agent(dir.path(), device, "\"log\": \"" + log.string() + "\"",
                                   "rwcommunity DESKPW 127.0.0.1\n");
  ASSERT_TRUE(agent.running());
  ormidel_test::IpxRelay relay(agent.port());
  std::string error;
  ASSERT_TRUE(nwworld::load_fixture_text(R"({"attached": ["FS1"],
    "file_servers": [{"name": "FS1", "tree": "T", "next_id": 4660,
      "objects": [{"name": "QB-DESK", "type": "0xFC03", "id": 7,
                   "properties": [{"name": "NET_ADDRESS", "hex": ")" + relay.net_address_hex() + R"("}]}]}],
    "directory": {"tree": "T", "context": "OPS.CORP", "user": "ADMIN.CORP",
      "objects": [{"name": "CORP", "class": "Organization"}, {"name": "OPS.CORP", "class": "Organizational Unit"},
                  {"name": "ADMIN.CORP", "class": "User"},
                  {"name": "DATA.OPS.CORP", "class": "Volume", "attributes": {"Host Server": "FS1.OPS.CORP"}}]}})",
                                         &error))
      << error;
  // The administrator's folders: the plug-in's help file, and the text the
  // print server keeps in queue mode.
  std::ofstream(dir.path() / "ORMIDEL.HLP") << "help";
  ASSERT_TRUE(ndpsworld::load_fixture_text(
      R"({"search_folders": [")" + dir.path().string() + R"("], "queue_text": "Vextral NDPS Gateway 2.0"})", &error))
      << error;
  platform::ScopedFakeClock clock;

  ormidel_host::HostOptions o;
  o.plugin = ORMIDEL_PLUGIN;
  o.queue_base = "DESK";
  o.choose = 1;  // the serial port
  o.password = "deskpw";  // the device's, typed in lower case
  o.object_password = "Obj-pw";
  o.screenshot_prefix = "ormidel_host_queue";
  const ormidel_host::HostResult r = ormidel_host::run_gateway(o);
  ASSERT_TRUE(r.loaded) << r.error;
  EXPECT_EQ(r.listed, (std::vector<std::string>{"Front desk (Parallel Port 1) | " + relay.address_text(),
                                                "Front desk (Serial Port) | " + relay.address_text()}));
  EXPECT_EQ(r.result, 1u) << testing::PrintToString(r.messages);
  EXPECT_EQ(r.command, "VEXTRALGW TYPE=QUEUE IPX=" + relay.address_text() +
                           " COMMUNITY1=mardok COMMUNITY2=tesvina VERSION=2.0 QID=1234 QBPORT=COM1");
  // The device password (upper case, as the device keeps it) was the
  // community of the writes, and never part of the command string.
  std::vector<std::string> sets;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) sets.push_back(line);
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0], "." + p + ".6.15.0 string Vextral NDPS Gateway 2.0");
  const auto calls = ndpsworld::call_log();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SnapinFindFile(Ormidel.hlp) = 0"), calls.end())
      << testing::PrintToString(calls);
  EXPECT_EQ(r.command.find("DESKPW"), std::string::npos);
  const std::string store = nwworld::print_services_snapshot();
  EXPECT_NE(store.find("Front desk-COM1.OPS.CORP"), std::string::npos) << store;
  EXPECT_NE(store.find("DESK_Queue.OPS.CORP"), std::string::npos) << store;
  reg::RegDeleteKey(reg::HKEY_LOCAL_MACHINE, key);
}
