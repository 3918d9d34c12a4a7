// snmpd on loopback with the print server's private objects served by our
// pass_persist script (pass_persist.py), for the plug-in's tests.
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <span>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/net.h"
#include "rostel.h"
#include "snmp_agent.h"
#include "snmpd_peer.h"

namespace ormidel_test {

inline const char* kPrivate = ".1.3.6.1.4.1.32473.2.4";

struct Obj {
  std::string oid, type, value;
};

// The objects, and optionally members of the script's own (the set log,
// read-only objects) as JSON text after a comma.
inline std::string json_objects(const std::vector<Obj>& objs, const std::string& more = {}) {
  std::string s = "{\"objects\": {";
  for (size_t i = 0; i < objs.size(); ++i) {
    if (i) s += ", ";
    s += "\"" + objs[i].oid + "\": [\"" + objs[i].type + "\", \"" + objs[i].value + "\"]";
  }
  return s + "}" + (more.empty() ? "" : ", " + more) + "}";
}

// A print server of model m: description, name, parallel and serial ports,
// and its device password (empty: none set).
inline std::vector<Obj> print_server(int m, const std::string& description, const std::string& name,
                              int parallel, int serial, const std::string& password = "") {
  const std::string p = std::string(kPrivate + 1) + "." + std::to_string(m);
  return {{p + ".1.1.0", "string", description},
          {p + ".1.2.0", "string", name},
          {p + ".1.4.0", "string", password},
          {p + ".3.1.0", "integer", std::to_string(parallel)},
          {p + ".3.2.0", "integer", std::to_string(serial)}};
}

// snmpd answering the communities mardok (read) and tesvina (write), with
// the device objects given and ipForwarding 2 (so snmpd itself is never
// taken for a router). Asked once in real time when started, so that the
// scripts run before a test's fake clock takes over.
class PrivateAgent {
 public:
  // `script` adds members to the device's script file; `config` lines to
  // snmpd's configuration (another community, say).
  PrivateAgent(const std::filesystem::path& dir, const std::vector<Obj>& device,
               const std::string& script = {}, const std::string& extra_config = {}) {
    std::string config =
        "rocommunity public 127.0.0.1\nrocommunity mardok 127.0.0.1\n"
        "rwcommunity tesvina 127.0.0.1\n" + extra_config;
    if (!device.empty()) {
      std::ofstream(dir / "device.json") << json_objects(device, script);
      config += std::string("pass_persist ") + kPrivate + " " + ORMIDEL_PASS_PERSIST + " " +
                (dir / "device.json").string() + "\n";
    }
    std::ofstream(dir / "ip.json") << json_objects({{"1.3.6.1.2.1.4.1.0", "integer", "2"}});
    config += std::string("pass_persist -p 1 .1.3.6.1.2.1.4.1 ") + ORMIDEL_PASS_PERSIST + " " +
              (dir / "ip.json").string() + "\n";
    snmpd_ = std::make_unique<brelloc_test::SnmpdPeer>(config);
    if (!snmpd_->running()) return;
    port_ = std::make_unique<brelloc_test::ScopedSnmpPort>(snmpd_->port());
    GENADDR peer;
    peer.kind = GENADDR_UDP;
    peer.ip = htonl(0x7F000001);
    SNMPAccess a;
    uint32_t zero = 0, v = 0, len = 255;
    uint8_t text[255];
    SNMPListEntry idx[] = {{0, 2, &zero, nullptr}};
    if (!device.empty()) {
      for (uint16_t m = 11; m <= 14; ++m) {
        const unsigned short names[] = {11, 1, 3, 6, 1, 4, 1, 32473, 2, 4, m, 1};
        SNMPListEntry g[] = {{2, 4, &len, text}};
        len = 255;
        if (a.SNMPQuery(SNMP_OP_GET, peer, "mardok", 512, names, {idx, 1, g, 1}) == 0) break;
      }
    }
    SNMPListEntry g[] = {{1, 2, &v, nullptr}};
    const unsigned short ipg[] = {7, 1, 3, 6, 1, 2, 1, 4};
    a.SNMPQuery(SNMP_OP_GET, peer, "mardok", 512, ipg, {idx, 1, g, 1});
  }
  bool running() const { return snmpd_ && snmpd_->running(); }
  uint16_t port() const { return snmpd_->port(); }

 private:
  std::unique_ptr<brelloc_test::SnmpdPeer> snmpd_;
  std::unique_ptr<brelloc_test::ScopedSnmpPort> port_;
};

// IPX on the in-process hub, with a print server at an IPX address whose
// SNMP requests are carried to snmpd on loopback and its answers back: the
// plug-in speaks SNMP over IPX to snmpd. The local network is 10.0.0.0/24;
// the print server's node stands for `address`.
class IpxRelay {
 public:
  IpxRelay(uint16_t snmpd_port, uint32_t address = 0x0A000005) : scoped_(hub_), port_(snmpd_port) {
    hub_.add_local_interface(platform::net::MemoryLink::make_interface("lan0", 0x0A000001, 0xFFFFFF00));
    endpoint_ = hub_.open_ipx(platform::net::MemoryLink::make_interface("ps", address, 0xFFFFFF00), 0x900F,
                              [this](const platform::net::IpxAddress& from, std::span<const uint8_t> data) {
                                relay(from, data);
                              });
    node_ = platform::net::ipx_node_for(address);
    network_ = address & 0xFFFFFF00;
  }
  // NET_ADDRESS of the print server's bindery object: network, node, socket.
  std::string net_address_hex() const {
    char s[32];
    std::snprintf(s, sizeof s, "%08x%02x%02x%02x%02x%02x%02x900f", network_, node_[0], node_[1], node_[2],
                  node_[3], node_[4], node_[5]);
    return s;
  }
  // The address as the port list shows it.
  std::string address_text() const { return net_address_hex().substr(0, 8) + ":" + net_address_hex().substr(8, 12); }

 private:
  // On the sender's thread, so the answer is queued before it waits.
  void relay(const platform::net::IpxAddress& from, std::span<const uint8_t> data) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(0x7F000001);
    timeval wait{2, 0};  // real time: snmpd on loopback answers well within it
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint8_t answer[1500];
    ssize_t n = -1;
    if (::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(data.size()))
      n = ::recv(fd, answer, sizeof answer, 0);
    ::close(fd);
    if (n > 0) endpoint_->send(from, std::span<const uint8_t>(answer, static_cast<size_t>(n)));
  }
  platform::net::MemoryLink hub_;
  platform::net::ScopedLink scoped_;
  uint16_t port_;
  std::unique_ptr<platform::net::IpxEndpoint> endpoint_;
  std::array<uint8_t, 6> node_{};
  uint32_t network_ = 0;
};

// A temporary folder of the test's own, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ormidel_test
