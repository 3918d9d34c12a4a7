/*
 * Supplies the pairs behind the device and DM code translations. A table is a function-local
 * static, built at the first call and then shared by reference until the program ends. The two
 * numbers after the pairs are what forward() and reverse() return for an unlisted code, so they
 * decide whether such a code can be told from a listed one.
 */
#include "codemap.h"

namespace kestrad::svc::maps {

using M = CDMCodeMap;

const M& port_code() {
  static const M m({{0, 1}, {16, 2}, {17, 3}, {256, 4}}, 0, 0);
  return m;
}
const M& baud() {
  // Baud index 0 to 10; a DM code without an index (3, and anything
  // unknown) is written as 9600.
  static const M m({{0, 1}, {1, 2}, {2, 4}, {3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10},
                    {9, 11}, {10, 12}},
                   0, 5);
  return m;
}
const M& parity() {
  static const M m({{0, 1}, {1, 2}, {2, 3}}, 0, 0);
  return m;
}
const M& handshake() {
  // The key is both bytes together: A = 0 and B = 1 make 0x0100, which is DM 2.
  static const M m({{0x0001, 1}, {0x0100, 2}, {0x0000, 3}, {0x0101, 4}}, 0, 0);
  return m;
}
const M& parallel_speed() {
  static const M m({{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0, 1);
  return m;
}
const M& dunmar_speed() {
  // 500 and 2 have no pair but still translate into each other, through the two defaults.
  static const M m({{1000, 1}, {330, 3}, {200, 5}}, 2, 500);
  return m;
}
const M& active_service() {
  static const M m({{0, 1}, {27, 2}, {53, 3}, {38, 4}, {40, 5}, {43, 6}}, 0, 0);
  return m;
}
const M& tcpip_state() {
  static const M m({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, -1, 0);
  return m;
}
const M& tcpip_state_ext() {
  static const M m({{4, 0}, {0x101, 1}, {6, 5}, {0x102, 6}}, -1, 0);
  return m;
}
const M& tcpip_error() {
  static const M m({{12290, 12290}}, 12289, 0);
  return m;
}
const M& lpd_port_state() {
  static const M m({{1, 1}, {2, 2}, {4, 4}, {5, 5}}, 0, 0);
  return m;
}
const M& lpd_printer_state() {
  static const M m({{0, 1}, {2, 2}, {6, 4}}, 0, 0);
  return m;
}
const M& snmp_access() {
  static const M m({{1, 1}, {0, 2}}, 2, 0);
  return m;
}
const M& trap_kind() {
  // Zero is a listed device kind, so a default of 0 would hide an unlisted DM kind.
  static const M m({{1, 1}, {0, 2}}, kUnlisted, kUnlisted);
  return m;
}
const M& smb_port_state() {
  static const M m({{0, 5}, {2, 2}, {1, 3}}, 0, 0);
  return m;
}
const M& smb_position() {
  static const M m({{0, 2}, {1, 3}, {2, 1}}, 0, 0);
  return m;
}
const M& apple_mode() {
  static const M m({{0, 1}, {1, 2}, {3, 3}}, kUnlisted, 3);
  return m;
}
const M& apple_state() {
  static const M m({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}, 0, 0);
  return m;
}
const M& frame_ethernet() {
  static const M m({{2, 3}, {4, 1}, {8, 2}, {16, 4}}, 0, 1);
  return m;
}
const M& frame_token_ring() {
  static const M m({{8, 6}, {16, 5}}, 0, 1);
  return m;
}
const M& adapter_code() {
  // Keys are single bits; two bits set at once, such as 0x06, match no pair and give 0.
  static const M m({{0x02, 1}, {0x04, 2}, {0x08, 3}, {0x10, 4}, {0x20, 5}}, 0, 0);
  return m;
}

}  // namespace kestrad::svc::maps
