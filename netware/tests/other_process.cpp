// The other process of the tremsa tests: a second client of the layer that
// finds the helper another process started. It binds, checks what the
// helper answers, and exits 0 only when every check held; each failed
// check is printed on stderr.
//
//   keslo_other_process ROOT HELPER_PID
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../src/binding.h"
#include "keslo.h"
#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "keslo_other_process: %s\n", what);
  ++failures;
}

pid_t peer_pid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: keslo_other_process ROOT HELPER_PID\n");
    return 2;
  }
  platform::paths::set_root(argv[1]);
  platform::registry::use_memory_hives(true);
  keslo::set_helper_program(TREMSA_PATH);
  keslo::rebind();
  check(keslo::state().attached, "the layer did not bind");
  check(keslo::state().binding == keslo::Binding::Helper, "the layer is not bound to the helper");
  // No state request: the start-up status the world gives (34887) is not asked.
  check(NWCallsInit(nullptr, nullptr) == 0, "the start-up status was asked for");
  NWCONN_HANDLE conn = 0;
  check(NWGetDefaultConnectionID(&conn) == 0 && conn != 0, "no default connection through the helper");

  // The helper at the socket is the one the first process started.
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (keslo::helper_socket_dir() / "tremsa.sock").string();
  check(path.size() < sizeof addr.sun_path, "the socket path is too long");
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool connected = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  check(connected, "the helper's socket does not answer");
  if (connected) check(peer_pid(fd.get()) == std::atoi(argv[2]), "another helper was started");
  fd.reset();
  keslo::rebind_none();
  return failures == 0 ? 0 : 1;
}
