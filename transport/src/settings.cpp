/*
 * Builds a Settings value from named DWORDs read through a replaceable source. read_settings
 * starts from the defaults and offers each switch's current value as the fallback, so a missing
 * entry leaves it unchanged. The source is process-wide and guarded by a mutex, while
 * read_settings takes no lock and works on whichever source it is given.
 */
#include "settings.h"

#include <mutex>

#include "platform/winver.h"

namespace sarvid {
namespace {

std::mutex g_mu;
DwordSource g_source;

struct Switch {
  const char* name;
  bool Settings::*field;
};
// The switches; their defaults, like every other value's, are the
// initialisers of Settings. UseWsNb's default depends on the platform and is
// set apart.
constexpr Switch kSwitches[] = {
    {"EnableIpx", &Settings::enable_ipx},
    {"EnableNbf", &Settings::enable_nbf},
    {"EnableNbt", &Settings::enable_nbt},
    {"EnableMtx", &Settings::enable_mtx},
    {"UseWsNb", &Settings::use_ws_nb},
    {"BroadcastDiscIpx", &Settings::broadcast_disc_ipx},
    {"EnableSapSearch", &Settings::enable_sap_search},
    {"EnableSnmpDiscovery", &Settings::enable_snmp_discovery},
    {"AddLinkLocalRoute", &Settings::add_link_local_route},
};

}  // namespace

Settings read_settings(const DwordSource& source) {
  Settings s;
  // Must come before the loop, which passes it on as the fallback for UseWsNb.
  s.use_ws_nb = platform::is_nt();
  for (const auto& sw : kSwitches) {
    uint32_t v = s.*sw.field ? 1 : 0;
    source(sw.name, v, &v);
    // Any nonzero value turns a switch on, so a stored 2 reads as true.
    s.*sw.field = v != 0;
  }
  uint32_t tries = s.plain_tries, timeout = s.plain_timeout;
  source("DefRetryCount", tries, &tries);
  source("DefTimeout", timeout, &timeout);
  s.plain_tries = s.ext_tries = tries;
  s.plain_timeout = s.ext_timeout = timeout;
  uint32_t ext = 0;
  if (source("ExtSessRetry", 0, &ext)) s.plain_tries = s.ext_tries = s.plain_timeout = s.ext_timeout = ext;
  source("BroadcastDiscTimeout", s.broadcast_disc_timeout, &s.broadcast_disc_timeout);
  return s;
}

void set_dword_source(DwordSource source) {
  std::lock_guard<std::mutex> g(g_mu);
  g_source = std::move(source);
}

DwordSource current_dword_source() {
  {
    std::lock_guard<std::mutex> g(g_mu);
    // Returns a copy made under the lock, so a later set_dword_source doesn't change what this
    // caller holds.
    if (g_source) return g_source;
  }
  return default_dword_source();
}

}  // namespace sarvid
