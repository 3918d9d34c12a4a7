// The NetWare print services' fixture: simulated print servers of every
// family and the stand-in NetWare world bound in process, with small worlds
// for the four roles.
#pragma once

#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "netware_binding.h"
#include "packed.h"

#include "platform/nwworld.h"
#include "platform/registry.h"
#include "services.h"
#include "svc_fixture.h"

namespace kestrad_test {
namespace netware {


namespace reg = platform::registry;

// Two file servers; FS1 is the print server's primary file server.
constexpr const char* kWorld = R"({"attached": ["FS1", "FS2"],
  "file_servers": [
    {"name": "FS1", "queues": [{"name": "Q1"}, {"name": "Q3"}],
     "objects": [{"name": "JOE", "type": "0x0100"}]},
    {"name": "FS2", "queues": [{"name": "Q2"}]},
    {"name": "FS3", "reachable": false}]})";

inline std::string with_faults(const std::string& faults) {
  std::string w = kWorld;
  w.insert(w.rfind('}'), ", \"faults\": " + faults);
  return w;
}

// A printer configuration block (its first 56 bytes) as fixture hex.
inline std::string config_hex(uint16_t type, uint16_t index) {
  std::vector<uint8_t> b(56, 0);
  put16(b, 0, type);
  put16(b, 4, 3);
  put16(b, 8, 4);
  put16(b, 48, index);
  put16(b, 50, 1);
  put16(b, 52, 1);
  put16(b, 54, 7);
  return hexs(b);
}

// The fixture with its configuration placeholders filled in.
inline std::string blocks(std::string w) {
  const std::pair<const char*, std::string> fill[] = {
      {"@PAR1@", config_hex(1, 0)}, {"@PAR2@", config_hex(1, 1)}, {"@SER@", config_hex(2, 0)}};
  for (auto& [k, v] : fill)
    for (size_t at; (at = w.find(k)) != std::string::npos;) w.replace(at, std::strlen(k), v);
  return w;
}

class NetWareTest : public ServiceTest {
 protected:
  void SetUp() override {
    brelloc_test::bind_netware_client_in_process();
    ServiceTest::SetUp();
    world(kWorld);
  }
  void world(const std::string& text) {
    std::string error;
    ASSERT_TRUE(nwworld::load_fixture_text(text, &error)) << error;
    nwworld::clear_call_log();
  }
  // Through the DM call, so that the device list's copy of the alias changes too.
  void alias(const char* device, const std::string& a) {
    ASSERT_EQ(DMSetBrellocAlias(device, a.c_str()), 0);
    flush(device);
  }
  void flush(const char* device) {
    kestrad::svc::find_device(device)->flush_record_cache();
    dev(device).clear_log();
  }
  static std::vector<std::string> calls(const char* name) {
    std::vector<std::string> out;
    for (auto& l : nwworld::call_log())
      if (l.rfind(std::string(name) + "(", 0) == 0) out.push_back(l);
    return out;
  }
  // The directory print server HOST in SALES.ACME of tree ACME, of a
  // device that is no longer one (its records gone), with one printer of
  // the given name; the directory holds the queues Q1 and Q2.
  void host_nds_print_server(const std::string& printer);
  static nlohmann::json snapshot() { return nlohmann::json::parse(nwworld::print_services_snapshot()); }

  // Port 2 serves Q1 on FS1 and Q2 on FS2, port 1 Q3 on FS1; JOE on FS1 is
  // notified for port 2.
  static DMBinderyPsConfig config(const char* password = "Secret") {
    auto c = sized<DMBinderyPsConfig>();
    std::strcpy(c.primaryFileServer, "FS1");
    std::strcpy(c.password, password);
    c.scanInterval = 15;
    c.queueCount = 3;
    c.queues[0] = {2, "FS1", "Q1"};
    c.queues[1] = {2, "FS2", "Q2"};
    c.queues[2] = {1, "FS1", "Q3"};
    c.notifyCount = 1;
    c.notify[0] = {2, 256, "FS1", "JOE"};
    c.ports[0] = {2, 1, 0, {}};
    c.ports[1] = {1, 0, 1, {}};
    return c;
  }
};

// RPS on FS1 services FS2 as well; another device's remote printer
// PR0000210-RLPT1 begins with the name of PR000021.
constexpr const char* kRpWorld = R"({"attached": ["FS1", "FS2"],
  "file_servers": [
    {"name": "FS1", "queues": [{"name": "Q1"}, {"name": "Q3"}],
     "objects": [{"name": "RPS", "type": "0x0700"}],
     "print_servers": [{"name": "RPS", "file_servers": ["FS2"],
       "printers": [{"name": "PR0000210-RLPT1", "attributes": {"3": {"hex": "@PAR1@"}, "26": [{"name": "Q1"}]}}]}]},
    {"name": "FS2", "queues": [{"name": "Q2"}]}]})";

// Remote printers of RPS (kRpWorld): port 2 serves Q1 on FS1, port 1 Q2 on
// FS2.
inline DMBrpConfig remote_config() {
  auto c = sized<DMBrpConfig>();
  std::strcpy(c.printServer, "RPS");
  std::strcpy(c.fileServer, "FS1");
  c.queueCount = 2;
  c.queues[0] = {2, "FS1", "Q1"};
  c.queues[1] = {1, "FS2", "Q2"};
  return c;
}

constexpr const char* kDsWorld = R"({"attached": ["FS1"],
  "file_servers": [{"name": "FS1", "tree": "ACME", "queues": [{"name": "Q1"}]}],
  "directory": {"tree": "@TREE@", "context": "SALES.ACME", "user": "ADMIN.ACME", "authenticated": true,
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "SALES.ACME", "class": "Organizational Unit"},
                {"name": "ADMIN.ACME", "class": "User"},
                {"name": "Q1.SALES.ACME", "class": "Queue"}],
    "queues": [{"name": "Q1.SALES.ACME", "attributes": {"8": "FS1\\Q1"}}]}})";

inline std::string ds_world(const char* tree) {
  std::string w = kDsWorld;
  w.replace(w.find("@TREE@"), 6, tree);
  return w;
}


// The stand-in's call log in the form the order tests compare: the client
// name and the names, attribute ids and new names it was given, with the
// result when it is not 0. Handles, sequence numbers and the iteration
// calls of a listing are left out; passwords never appear.
inline std::vector<std::string> call_order() {
  static const std::regex call(R"((\w+)\((.*)\) = (-?\d+)( \(injected\))?)");
  static const std::regex arg(R"((\w+)=("[^"]*"|<[^>]*>|[^,]*))");
  static const std::set<std::string> kept = {"name", "printServer", "printer", "queue", "attr",
                                             "fileServer", "new", "key", "value", "object"};
  std::vector<std::string> out;
  for (const std::string& line : nwworld::call_log()) {
    std::smatch m;
    if (!std::regex_match(line, m, call)) continue;
    std::string name = m[1], args = m[2], result = m[3];
    if (name.find("GetNext") != std::string::npos || name.find("EndNext") != std::string::npos ||
        name == "NWCallsInit")
      continue;
    std::string text = name;
    for (std::sregex_iterator a(args.begin(), args.end(), arg), end; a != end; ++a) {
      if (!kept.count((*a)[1])) continue;
      std::string v = (*a)[2];
      if (v.size() >= 2 && v.front() == '"') v = v.substr(1, v.size() - 2);
      text += " " + v;
    }
    // A context's handle is no result; its error values are.
    bool handle = name == "NWDSCreateContext" && result[0] != '-' && result != std::to_string(0x8801);
    if (result != "0" && !handle) text += " = " + result;
    out.push_back(text);
  }
  return out;
}

inline void NetWareTest::host_nds_print_server(const std::string& printer) {
  std::string w = ds_world("ACME");
  w.insert(w.rfind("]}}"), R"(, {"name": "Q2.SALES.ACME", "class": "Queue"})");
  world(w);
  auto setup = sized<DMNdsPsConfig>();
  std::strcpy(setup.context, "SALES.ACME");
  std::strcpy(setup.tree, "ACME");
  setup.printerCount = 1;
  setup.printers[0] = {2, "", "SALES.ACME"};
  std::snprintf(setup.printers[0].name, sizeof setup.printers[0].name, "%s", printer.c_str());
  alias(kPeskel, "HOST");
  ASSERT_EQ(DMConfigNDSPS(kPeskel, &setup), 0);
  store(kPeskel).clear();
  flush(kPeskel);
}

}  // namespace netware
}  // namespace kestrad_test
