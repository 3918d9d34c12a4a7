// The protocol settings, read once when the library's manager is built.
#pragma once

#include <cstdint>
#include <functional>

namespace sarvid {

inline constexpr const char* kProtocolsKey = "SOFTWARE\\Vextral\\Brelloc Manager\\SARVID\\Protocols";

// The defaults of every value are these initialisers, and nowhere else:
// read_settings starts from them.
struct Settings {
  bool enable_ipx = true;
  bool enable_nbf = true;
  bool enable_nbt = true;
  bool enable_mtx = true;
  bool use_ws_nb = true;
  uint32_t plain_tries = 3;
  uint32_t plain_timeout = 5;  // seconds per try
  uint32_t ext_tries = 3;
  uint32_t ext_timeout = 5;
  bool broadcast_disc_ipx = true;
  bool enable_sap_search = true;
  bool enable_snmp_discovery = false;
  uint32_t broadcast_disc_timeout = 4000;  // milliseconds
  // Adding the link-local route changes the system's routing: off unless
  // asked for.
  bool add_link_local_route = false;
};

// Reads one REG_DWORD value under kProtocolsKey: true and *value when
// present, false (and *value = fallback) when missing.
using DwordSource = std::function<bool(const char* name, uint32_t fallback, uint32_t* value)>;

Settings read_settings(const DwordSource& source);
// The source the library uses (the NetWare layer's registry helper).
DwordSource default_dword_source();
// Tests put their own source in place (an empty one restores the default).
void set_dword_source(DwordSource source);
DwordSource current_dword_source();

}  // namespace sarvid
