/*
 * Presents a versioned socket-layer start-up on top of plain sockets, and answers from it whether
 * TCP/IP and version 2.0 can be had. A successful startup raises a count that one cleanup must
 * lower; theApp holds one such start-up while the library is loaded. The offered version, the
 * probe and the count are shared and guarded by one mutex.
 */
#include "vosket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>

#include "platform/fd.h"
#include "winsock.h"

namespace vosket {
namespace {

constexpr int kSysNotReady = 10091;
constexpr int kVerNotSupported = 10092;

// These must stay defined above theApp: its constructor calls startup, which uses them, and the
// globals of one file are initialised in order.
std::mutex mu;
uint16_t highest = make_version(2, 2);
std::function<bool(int, int, int)> probe;
int startups = 0;

bool can_open(int family, int type, int protocol) {
  std::function<bool(int, int, int)> p;
  {
    std::lock_guard g(mu);
    // Copied out so that the probe runs unlocked; one that called a setter would otherwise
    // deadlock.
    p = probe;
  }
  if (p) return p(family, type, protocol);
  return platform::UniqueFd(::socket(family, type, protocol)).valid();
}

// Versions compare major first, then minor.
int rank(uint16_t v) { return (v & 0xFF) * 256 + (v >> 8); }

}  // namespace

int startup(uint16_t requested, StartupData& out) {
  out = {};
  if (!can_open(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) return kSysNotReady;
  std::lock_guard g(mu);
  if (rank(requested) < rank(make_version(1, 1))) return kVerNotSupported;
  out.high_version = highest;
  // Grants the lower of the two: 2.0 (rank 512) asked of a 1.1 layer (rank 257) gives 1.1.
  out.version = rank(requested) <= rank(highest) ? requested : highest;
  ++startups;
  return 0;
}

void cleanup() {
  std::lock_guard g(mu);
  if (startups > 0) --startups;
}

int active_startups() {
  std::lock_guard g(mu);
  return startups;
}

void set_highest_version(uint16_t v) {
  std::lock_guard g(mu);
  highest = v;
}

void set_socket_probe(std::function<bool(int, int, int)> p) {
  std::lock_guard g(mu);
  probe = std::move(p);
}

}  // namespace vosket

CLibrary::CLibrary() {
  vosket::StartupData d;
  started = vosket::startup(vosket::make_version(1, 1), d) == 0;
  version = d.version;
  high_version = d.high_version;
}

CLibrary::~CLibrary() {
  if (started) vosket::cleanup();
}

CLibrary theApp;

extern "C" int IsTcpIpInstalled(void) {
  // UDP must be there for the protocol list, and a TCP stream socket must open.
  if (!vosket::can_open(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) return 0;
  return vosket::can_open(AF_INET, SOCK_STREAM, 0) ? 1 : 0;
}

extern "C" int IsWinsockVersionAcceptable(void) {
  vosket::StartupData d;
  if (vosket::startup(vosket::make_version(2, 0), d) != 0) return 0;
  // Success alone is not enough: a 1.1 layer also returns 0 here, but grants 1.1.
  const bool exact = d.version == vosket::make_version(2, 0);
  vosket::cleanup();
  return exact ? 1 : 0;
}
