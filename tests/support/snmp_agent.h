// A small SNMP agent of the tests' own (Rostel's, Sarvid's) for what snmpd will not do: silence,
// wrong request ids, answers from another address, malformed answers. It
// decodes every request with net-snmp's parser (through platform/snmp), so
// each message the library builds is cross-checked, and answers with bytes
// the test composes with the plain TLV helpers below (independent of the
// library's coder).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace brelloc_test {

using Bytes = std::vector<uint8_t>;

// ---- composing BER by hand ---------------------------------------------------
Bytes tlv(uint8_t tag, const Bytes& content);
Bytes cat(std::initializer_list<Bytes> parts);
Bytes integer(int64_t value, uint8_t tag = 0x02);  // minimal two's complement
Bytes octets(const std::string& s, uint8_t tag = 0x04);
Bytes oid(const std::vector<uint32_t>& subids);
Bytes null();
Bytes binding(const std::vector<uint32_t>& name, const Bytes& value);
// GetResponse message (version 1).
Bytes response(uint32_t request_id, const std::vector<Bytes>& bindings, int error_status = 0,
               const std::string& community = "public");

// ---- a request as net-snmp decoded it --------------------------------------------
struct Varbind {
  std::vector<uint32_t> name;
  uint8_t type = 0;
  long integer = 0;
  Bytes string;
  std::vector<uint32_t> objid;
};
struct Request {
  bool decoded = false;  // net-snmp's parser took the message
  Bytes raw;
  long version = -1;
  std::string community;
  int command = 0;
  long reqid = 0;
  long errstat = -1, errindex = -1;
  std::vector<Varbind> bindings;
};
Request decode_with_netsnmp(const Bytes& message);

// ---- the agent --------------------------------------------------------------------
struct Reply {
  Bytes data;
  bool from_foreign = false;  // sent from the agent's second address
};

class FakeAgent {
 public:
  using Handler = std::function<std::vector<Reply>(const Request&)>;
  // Listens on `address` (host order) at `port` (0: any free port); foreign
  // replies leave `foreign` from a port of their own. An agent on a
  // broadcast address hears broadcasts; its answers should then be foreign
  // ones, from a unicast address.
  explicit FakeAgent(Handler handler, uint32_t address = 0x7F000001, uint16_t port = 0,
                     uint32_t foreign = 0x7F000002);
  ~FakeAgent();

  uint16_t port() const { return port_; }
  bool ok() const { return socket_.is_open(); }
  std::vector<Request> requests();
  size_t request_count();
  // Waits (real time, bounded) until n requests have arrived.
  bool wait_for_requests(size_t n, int timeout_ms = 5000);

 private:
  void run();
  Handler handler_;
  platform::net::UdpSocket socket_, foreign_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// Points the library at the agent's port for the lifetime of the object.
class ScopedSnmpPort {
 public:
  explicit ScopedSnmpPort(uint16_t port);
  ~ScopedSnmpPort();

 private:
  std::string old_;
  bool had_ = false;
};

}  // namespace brelloc_test
