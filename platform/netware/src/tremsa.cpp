// tremsa: the helper program through which the NetWare client layer reaches
// the NetWare client in helper binding.
//
//   tremsa --socket PATH
//
// Listens on a UNIX-domain socket (SOCK_SEQPACKET) at PATH, whose folder the
// layer made mode 0700, and returns once it listens, leaving a background
// process that serves the layer's request records (2674 bytes) with reply
// records (1090 bytes), one client call each, through the stand-in NetWare
// client. Only peers of its own user are served. It ends when its last
// client has gone, or when none came within a minute of its start. A second
// copy started while one listens leaves at once.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/nwclient.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"

namespace nwh = platform::nwhelper;

namespace {

constexpr int kIdleStartMs = 60000;

template <typename T>
T from_arg(uint64_t v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<uintptr_t>(v));
  else
    return static_cast<T>(v);
}

template <typename R, typename... A, size_t... I>
int64_t call_with(R (*fn)(A...), const uint64_t* a, std::index_sequence<I...>) {
  if constexpr (std::is_pointer_v<R>)
    return fn(from_arg<A>(a[I + 1])...) ? 0 : -1;
  else
    return static_cast<int64_t>(fn(from_arg<A>(a[I + 1])...));
}

template <auto F>
int64_t invoke(const uint64_t* a) {
  return [&]<typename R, typename... A>(R (*fn)(A...)) {
    return call_with(fn, a, std::index_sequence_for<A...>{});
  }(F);
}

using Invoker = int64_t (*)(const uint64_t*);
struct Entry {
  uint16_t code;
  Invoker fn;
};

int64_t ipx_address(const uint64_t* a) { return nwworld::ipx_get_address(from_arg<uint8_t*>(a[2])); }
int64_t ipx_init(const uint64_t* a) { return nwworld::ipx_open(static_cast<uint16_t>(a[1])); }
int64_t ipx_send(const uint64_t* a) {
  return nwworld::ipx_send(static_cast<uint16_t>(a[1]), from_arg<uint8_t*>(a[2]), from_arg<uint8_t*>(a[3]),
                           from_arg<uint8_t*>(a[4]), static_cast<uint32_t>(a[5]));
}
int64_t ipx_receive(const uint64_t* a) {
  uint32_t capacity = std::min<uint32_t>(static_cast<uint32_t>(a[5]), nwh::HelperCall::kCellSize);
  return nwworld::ipx_receive(static_cast<uint16_t>(a[1]), from_arg<uint8_t*>(a[2]), from_arg<uint8_t*>(a[3]),
                              from_arg<uint8_t*>(a[4]), capacity, from_arg<uint32_t*>(a[6]));
}

const Entry kEntries[] = {
    {3, &invoke<&NWScanObject>},
    {4, &invoke<&NWReadPropertyValue>},
    {5, &invoke<&NWCreateProperty>},
    {6, &invoke<&NWScanProperty>},
    {7, &invoke<&NWCreateObject>},
    {8, &invoke<&NWDeleteObject>},
    {9, &invoke<&NWRenameObject>},
    {10, &invoke<&NWCCOpenConnByName>},
    {11, &invoke<&NWPSCfgAddNServer>},
    {12, &invoke<&NWPSCfgAddPrinter>},
    {13, &invoke<&NWPSCfgAddPrinterAttr>},
    {14, &invoke<&NWPSCfgAddPrintQueue>},
    {15, &invoke<&NWPSCfgAddPrintQueueAttr>},
    {16, &invoke<&NWPSCfgAddPrintServer>},
    {17, &invoke<&NWPSCfgAddPrintServerAttr>},
    {18, &invoke<&NWGetObjectID>},
    {19, &invoke<&NWGetConnectionHandle>},
    {20, &invoke<&NWCCCloseConn>},
    {21, &invoke<&NWCCScanConnRefs>},
    {22, &invoke<&NWCCGetConnRefInfo>},
    {23, &invoke<&NWPSCfgGetFirstNServer>},
    {24, &invoke<&NWPSCfgGetNextNServer>},
    {25, &invoke<&NWPSCfgEndNextNServer>},
    {26, &invoke<&NWGetObjectName>},
    {27, &invoke<&NWAddObjectToSet>},
    {28, &invoke<&NWDeleteObjectFromSet>},
    {29, &invoke<&NWCreateQueue>},
    {30, &invoke<&NWGetDefaultConnectionID>},
    {31, &invoke<&NWAttachToFileServer>},
    {32, &invoke<&NWDestroyQueue>},
    {33, &invoke<&NWDetachFromFileServer>},
    {34, &invoke<&NWCCOpenConnByRef>},
    {35, &invoke<&NWAddTrusteeToDirectory>},
    {36, &invoke<&NWAllocTemporaryDirectoryHandle>},
    {37, &invoke<&NWChangeObjectPassword>},
    {38, &invoke<&NWCreateDirectory>},
    {39, &invoke<&NWDeallocateDirectoryHandle>},
    {40, &invoke<&NWPSCfgGetFirstPrinter>},
    {41, &invoke<&NWPSCfgGetNextPrinter>},
    {42, &invoke<&NWPSCfgEndNextPrinter>},
    {43, &invoke<&NWPSCfgGetFirstPrinterAttr>},
    {44, &invoke<&NWPSCfgGetNextPrinterAttr>},
    {45, &invoke<&NWPSCfgEndNextPrinterAttr>},
    {46, &invoke<&NWPSCfgGetFirstPrintQueueAttr>},
    {47, &invoke<&NWPSCfgGetNextPrintQueueAttr>},
    {48, &invoke<&NWPSCfgEndNextPrintQueueAttr>},
    {49, &invoke<&NWPSCfgDeleteNServer>},
    {50, &invoke<&NWPSCfgDeletePrintQueue>},
    {51, &invoke<&NWPSCfgDeletePrintQueueAttr>},
    {52, &invoke<&NWPSCfgDeletePrintServer>},
    {53, &invoke<&NWPSCfgVerifyPrintQueue>},
    {54, &invoke<&NWDSAbbreviateName>},
    {55, &invoke<&NWDSAddFilterToken>},
    {56, &invoke<&NWDSAddObject>},
    {57, &invoke<&NWDSAllocBuf>},
    {58, &invoke<&NWDSAllocFilter>},
    {59, &invoke<&NWDSBeginClassItem>},
    {60, &invoke<&NWDSCanonicalizeName>},
    {61, &invoke<&NWDSCreateContext>},
    {62, &invoke<&NWDSDefineAttr>},
    {63, &invoke<&NWDSDefineClass>},
    {64, &invoke<&NWDSFreeBuf>},
    {65, &invoke<&NWDSFreeContext>},
    {66, &invoke<&NWDSFreeFilter>},
    {67, &invoke<&NWDSGetContext>},
    {68, &invoke<&NWDSGetEffectiveRights>},
    {69, &invoke<&NWDSGetObjectCount>},
    {70, &invoke<&NWDSGetObjectName>},
    {71, &invoke<&NWDSInitBuf>},
    {72, &invoke<&NWDSLogin>},
    {73, &invoke<&NWDSMoveObject>},
    {74, &invoke<&NWDSPutAttrName>},
    {75, &invoke<&NWDSPutAttrVal>},
    {76, &invoke<&NWDSPutClassItem>},
    {77, &invoke<&NWDSPutFilter>},
    {78, &invoke<&NWDSReadObjectInfo>},
    {79, &invoke<&NWDSRemoveObject>},
    {80, &invoke<&NWDSSearch>},
    {81, &invoke<&NWDSSetContext>},
    {82, &invoke<&NWDSWhoAmI>},
    {83, &invoke<&NWGetDefaultNameContext>},
    {84, &invoke<&NWGetPreferredConnName>},
    {85, &invoke<&NWIsDSServer>},
    {86, &invoke<&NWSetDefaultNameContext>},
    {87, &invoke<&NWSetPreferredDSTree>},
    {88, &invoke<&NWPSCfgDeletePrinter>},
    {89, &invoke<&NWFreeUnicodeTables>},
    {91, &invoke<&NWGetConnectionInformation>},
    {92, &invoke<&NWGetConnectionList>},
    {93, &invoke<&NWGetEffectiveRights>},
    {94, &invoke<&NWLlocaleconv>},
    {95, &invoke<&NWPSCfgDeletePrinterAttr>},
    {96, &invoke<&NWPSCfgGetFirstPrintServerAttr>},
    {97, &invoke<&NWPSCfgGetNextPrintServerAttr>},
    {98, &invoke<&NWPSCfgEndNextPrintServerAttr>},
    {99, &invoke<&NWPSCfgDeletePrintServerAttr>},
    {100, &invoke<&NWPSCfgModifyPrinterAttr>},
    {101, &invoke<&NWPSCfgModifyPrintQueueAttr>},
    {102, &invoke<&NWPSCfgModifyPrintServerAttr>},
    {118, &invoke<&NWGetBinderyAccessLevel>},
    {119, &invoke<&NWIsDSAuthenticated>},
    {121, &invoke<&NWCCGetConnRef>},
    {122, &invoke<&NWDSChangeObjectPassword>},
    {112, &ipx_address},
    {114, &ipx_init},
    {115, &ipx_send},
    {116, &ipx_receive},
};

Invoker invoker(uint16_t code) {
  for (const Entry& e : kEntries)
    if (e.code == code) return e.fn;
  return nullptr;
}

void wipe(void* p, size_t n) {
  volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
  while (n--) *v++ = 0;
}

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Serves one request record; false when nothing can be answered (the record
// names no slot to answer).
bool serve(const std::array<uint8_t, nwh::kRequestSize>& req, std::array<uint8_t, nwh::kReplySize>& reply) {
  reply.fill(0);
  std::memcpy(reply.data(), req.data(), 6);  // code and slot echoed
  uint16_t code = static_cast<uint16_t>(req[0] | req[1] << 8);
  if (code == nwh::kStateRequest) {
    put32(&reply[10], static_cast<uint32_t>(nwworld::ipx_initialize()));
    put32(&reply[14], static_cast<uint32_t>(NWCallsInit(nullptr, nullptr)));
    put32(&reply[18], static_cast<uint32_t>(NWInitUnicodeTables(0, 0)));
    return true;
  }
  const nwh::Layout* layout = nwh::find_layout(code);
  Invoker fn = invoker(code);
  nwh::HelperCall call;
  if (!layout || !fn || !call.decode(*layout, req)) {
    put32(&reply[6], 1);  // not run
    return true;
  }
  int64_t result = fn(call.args());
  call.encode_reply(*layout, result, reply);
  std::memcpy(reply.data(), req.data(), 6);
  return true;
}

int listen_on(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE) {
      ::close(fd);
      return -1;
    }
    // Someone listens there already, or a helper left its socket behind.
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (alive) {
      ::close(fd);
      return -2;
    }
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::chmod(path.c_str(), 0600);
  if (::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

int run(int listener, const std::string& path) {
  std::vector<int> clients;
  bool had_client = false;
  std::array<uint8_t, nwh::kRequestSize + 1> in{};
  std::array<uint8_t, nwh::kRequestSize> req{};
  std::array<uint8_t, nwh::kReplySize> reply{};
  for (;;) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (int c : clients) fds.push_back({c, POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), had_client ? -1 : kIdleStartMs);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;  // nobody came
    if (fds[0].revents & POLLIN) {
      int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0 && same_user(c)) {
        clients.push_back(c);
        had_client = true;
      } else if (c >= 0) {
        ::close(c);
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      int c = fds[i].fd;
      ssize_t got = ::recv(c, in.data(), in.size(), 0);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        ::close(c);
        clients.erase(std::find(clients.begin(), clients.end(), c));
        continue;
      }
      if (static_cast<size_t>(got) != nwh::kRequestSize) continue;  // not a request record
      std::memcpy(req.data(), in.data(), req.size());
      if (serve(req, reply)) ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      // Records may carry passwords.
      wipe(in.data(), in.size());
      wipe(req.data(), req.size());
      wipe(reply.data(), reply.size());
    }
    if (had_client && clients.empty()) break;
  }
  ::close(listener);
  ::unlink(path.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  bool foreground = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--socket" && i + 1 < argc) path = argv[++i];
    else if (a == "--foreground") foreground = true;
    else {
      std::fprintf(stderr, "usage: tremsa --socket PATH [--foreground]\n");
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: tremsa --socket PATH [--foreground]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  int listener = listen_on(path);
  if (listener == -2) return 0;  // a helper is running
  if (listener < 0) {
    std::fprintf(stderr, "tremsa: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  if (!foreground) {
    // The starter waits for this process; the server goes on in the background.
    pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid > 0) return 0;
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (null > 2) ::close(null);
    }
  }
  return run(listener, path);
}
