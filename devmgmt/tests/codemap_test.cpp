// The service translation tables: each pair and each default.
#include <gtest/gtest.h>

#include "../src/codemap.h"

namespace {
using namespace kestrad::svc;

// One lookup and its expected result. The table is reached through an accessor function, in goes
// to forward or reverse according to the flag, and out must match exactly, whether it is a
// translated code or a default.
struct Pair {
  const char* table;
  const kestrad::CDMCodeMap& (*map)();
  bool forward;  // device code to DM code
  int32_t in, out;
};

TEST(ServiceCodeMaps, PairsAndDefaults) {
  // The two directions are separate rules and need not undo each other. For ethernet, reverse(6)
  // gives 1 while forward(1) gives 0. For baud, reverse(12) gives 10, while 3 and 7 both give 5.
  const Pair cases[] = {
      {"port", maps::port_code, true, 0, 1},          {"port", maps::port_code, true, 256, 4},
      {"port", maps::port_code, true, 5, 0},          {"port", maps::port_code, false, 3, 17},
      {"port", maps::port_code, false, 9, 0},         {"baud", maps::baud, true, 10, 12},
      {"baud", maps::baud, false, 12, 10},            {"baud", maps::baud, false, 3, 5},
      {"baud", maps::baud, false, 7, 5},              {"parity", maps::parity, false, 3, 2},
      {"parity", maps::parity, false, 1, 0},          {"handshake", maps::handshake, true, 0x0101, 4},
      {"handshake", maps::handshake, true, 0x0000, 3}, {"handshake", maps::handshake, false, 9, 0},
      {"speed", maps::parallel_speed, false, 2, 1},   {"speed", maps::parallel_speed, true, 7, 0},
      {"dunmar", maps::dunmar_speed, true, 777, 2},   {"dunmar", maps::dunmar_speed, false, 5, 200},
      {"dunmar", maps::dunmar_speed, false, 2, 500},  {"service", maps::active_service, true, 43, 6},
      {"service", maps::active_service, true, 99, 0}, {"state", maps::tcpip_state, true, 7, -1},
      {"ext", maps::tcpip_state_ext, true, 0x102, 6}, {"ext", maps::tcpip_state_ext, true, 0, -1},
      {"error", maps::tcpip_error, true, 12290, 12290}, {"error", maps::tcpip_error, true, 0, 12289},
      {"lpd", maps::lpd_port_state, true, 3, 0},      {"printer", maps::lpd_printer_state, true, 6, 4},
      {"access", maps::snmp_access, true, 7, 2},      {"access", maps::snmp_access, false, 2, 0},
      {"access", maps::snmp_access, false, 9, 0},     {"smb", maps::smb_port_state, true, 1, 3},
      {"position", maps::smb_position, true, 2, 1},   {"apple", maps::apple_state, true, 7, 0},
      {"ethernet", maps::frame_ethernet, false, 4, 16}, {"ethernet", maps::frame_ethernet, false, 6, 1},
      {"ethernet", maps::frame_ethernet, true, 1, 0},  {"ring", maps::frame_token_ring, false, 5, 16},
      {"ring", maps::frame_token_ring, false, 4, 1},  {"adapter", maps::adapter_code, true, 0x20, 5},
  };
  for (const Pair& p : cases) {
    const auto& m = p.map();
    // EXPECT lets the remaining rows run after a mismatch. The message adds direction and input
    // because several rows share one table name.
    EXPECT_EQ(p.forward ? m.forward(p.in) : m.reverse(p.in), p.out)
        << p.table << (p.forward ? " forward " : " reverse ") << p.in;
  }
  // Unlisted codes that leave the caller's field as it was.
  EXPECT_EQ(maps::trap_kind().forward(5), maps::kUnlisted);
  // Both directions of trap_kind answer the marker, even for 0. A caller has to compare with
  // kUnlisted before storing the result, since an ordinary default would overwrite the field.
  EXPECT_EQ(maps::trap_kind().reverse(0), maps::kUnlisted);
  EXPECT_EQ(maps::apple_mode().forward(2), maps::kUnlisted);
}

}  // namespace
