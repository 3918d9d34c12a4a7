// Fixture of the service tests: one simulated print server of each family
// (and the models whose port lists differ), discovered, on the fake clock.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "service_sim.h"
#include "sim_fixture.h"

namespace kestrad_test {

// Names of the fixture's print servers.
inline constexpr const char* kSendra = "QB000001";     // first generation, 3 ports
inline constexpr const char* kColvy = "QB000002";      // first generation, 2 ports
inline constexpr const char* kMiravo = "PR000010";     // Miravo three-port
inline constexpr const char* kMiravoCard = "PR000011"; // Miravo internal card
inline constexpr const char* kMiravo1 = "PR000012";    // Miravo/100 one-port
inline constexpr const char* kDunmar1 = "PR000020";    // Dunmar 1-Port
inline constexpr const char* kDunmar3 = "PR000021";    // Dunmar 3-Port
inline constexpr const char* kOstrana = "PR000030";    // Pellant Ostrana, 2 ports
inline constexpr const char* kPeskel = "PR000040";     // Peskel 1-Port

inline std::vector<uint8_t> hex(const char* text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (const char* p = text; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// Bytes as hexadecimal text, so that a mismatch shows every byte.
inline std::string hexs(const std::vector<uint8_t>& v) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (uint8_t b : v) {
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}
inline std::string hexs(const std::vector<uint8_t>* v) { return v ? hexs(*v) : "(none)"; }

inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  if (v.size() < at + 2) v.resize(at + 2);
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x & 0xFFFF);
  put16(v, at + 2, x >> 16);
}
inline void puts_(std::vector<uint8_t>& v, size_t at, const std::string& s) {
  if (v.size() < at + s.size()) v.resize(at + s.size());
  std::copy(s.begin(), s.end(), v.begin() + at);
}

template <class T>
T sized() {
  T t;
  std::memset(&t, 0, sizeof t);
  uint32_t size = sizeof(T);
  std::memcpy(&t, &size, 4);
  return t;
}

class ServiceTest : public KestradTest {
 protected:
  void SetUp() override {
    KestradTest::SetUp();
    add(device(kSendra, "sendra", 1));
    add(device(kColvy, "colvy", 2));
    add(device(kMiravo, "miravo", 4, 2, "V04.41a"));
    add(device(kMiravoCard, "miravo", 3, 2, "V04.41a"));
    add(device(kMiravo1, "miravo", 5, 2, "V04.41a"));
    add(device(kDunmar1, "dunmar", 6));
    add(device(kDunmar3, "dunmar", 8));
    add(device(kOstrana, "ostrana", 9));
    add(device(kPeskel, "peskel", 16));
    discover();
    // Identify every object once, so that counts of exchanges below see only
    // the operation under test.
    for (const char* n : all()) {
      DMBrellocStatus st{};
      st.size = sizeof st;
      ASSERT_EQ(DMGetBrellocStatus(n, &st), 0) << n;
    }
  }
  static std::vector<const char*> all() {
    return {kSendra, kColvy, kMiravo, kMiravoCard, kMiravo1, kDunmar1, kDunmar3, kOstrana, kPeskel};
  }
  sim::DeviceModel& dev(const char* name) { return net.device(name); }
  sim::ServiceSim& svc(const char* name) { return dev(name).services(); }
  sim::RecordStore& store(const char* name) { return dev(name).store(); }
  const std::vector<uint8_t>* record(const char* name, uint16_t type, uint8_t cls = 0x50) {
    return store(name).find(cls, type);
  }
  // Requests the device has seen since the last call.
  size_t exchanges(const char* name) {
    size_t n = dev(name).log().size();
    dev(name).clear_log();
    return n;
  }
  void quiet() {
    for (const char* n : all()) dev(n).clear_log();
  }
  static bool first_gen(const char* n) { return n == kSendra || n == kColvy; }
  static bool miravo(const char* n) { return n == kMiravo || n == kMiravoCard || n == kMiravo1; }
  static bool dunmar(const char* n) { return !first_gen(n) && !miravo(n); }
};

}  // namespace kestrad_test
