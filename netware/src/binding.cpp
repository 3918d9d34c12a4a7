// The binding of the NetWare client, chosen once per process at the first use
// of the layer:
//  - direct: the stand-in client library loaded with dlopen, its functions
//    bound slot by slot by name (a missing library or name leaves the slot
//    unbound);
//  - helper: the helper program tremsa, reached over a UNIX-domain socket in a
//    folder of mode 0700 under the system root, started from its absolute path
//    when it is not running; its peer credentials must be this user's;
//  - none.
#include "binding.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/fd.h"
#include "platform/nwhelper.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/winver.h"

extern char** environ;

namespace keslo {

namespace nwh = platform::nwhelper;
namespace reg = platform::registry;

namespace {

constexpr const char* kKesloKey = "SOFTWARE\\Vextral\\Brelloc Manager\\KESLO";
constexpr const char* kClientLibrary = "libnwclient.so";
constexpr const char* kHelperProgram = "tremsa";
constexpr const char* kSocketName = "tremsa.sock";

std::filesystem::path module_dir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&module_dir), &info) && info.dli_fname)
    return std::filesystem::path(info.dli_fname).parent_path();
  return {};
}

// ---- the helper connection ---------------------------------------------------

class HelperLink {
 public:
  explicit HelperLink(int fd) : fd_(fd) { reader_ = std::thread([this] { read_loop(); }); }
  ~HelperLink() {
    ::shutdown(fd_.get(), SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    fd_.reset();
    for (auto& s : slots_) {
      platform::secure_wipe(s.request.data(), s.request.size());
      platform::secure_wipe(s.reply.data(), s.reply.size());
    }
  }

  size_t busy() {
    std::lock_guard lock(mu_);
    size_t n = 0;
    for (auto& s : slots_) n += s.state != SlotState::Free;
    return n;
  }
  // *sent (when given) tells whether the request reached the helper's socket.
  int32_t call(const nwh::Layout* layout, uint16_t code, const uint64_t* args,
               std::array<uint8_t, nwh::kReplySize>* raw_reply, bool* sent = nullptr);

 private:
  enum class SlotState { Free, Waiting, Answered, Abandoned };
  struct RequestSlot {
    SlotState state = SlotState::Free;
    uint16_t code = 0;
    std::array<uint8_t, nwh::kRequestSize> request{};
    std::array<uint8_t, nwh::kReplySize> reply{};
  };

  void read_loop();

  platform::UniqueFd fd_;
  std::mutex mu_;
  std::mutex send_mu_;
  std::condition_variable cv_;
  bool dead_ = false;

 public:
  bool dead() {
    std::lock_guard lock(mu_);
    return dead_;
  }

 private:
  std::array<RequestSlot, nwh::kSlotCount> slots_;
  std::thread reader_;
};

void HelperLink::read_loop() {
  std::array<uint8_t, nwh::kReplySize + 1> buf;
  for (;;) {
    ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A record of another size, or naming no slot, is dropped.
    if (static_cast<size_t>(n) != nwh::kReplySize) continue;
    uint16_t code = platform::u16le_at(buf, 0);
    uint32_t index = platform::u32le_at(buf, 2);
    std::lock_guard lock(mu_);
    if (index >= slots_.size()) continue;
    RequestSlot& s = slots_[index];
    if (s.state == SlotState::Abandoned) {
      // The late answer of a call that gave up: the slot is free again.
      s.state = SlotState::Free;
      platform::secure_wipe(s.request.data(), s.request.size());
      continue;
    }
    if (s.state != SlotState::Waiting || s.code != code) continue;
    std::memcpy(s.reply.data(), buf.data(), nwh::kReplySize);
    s.state = SlotState::Answered;
    cv_.notify_all();
  }
  platform::secure_wipe(buf.data(), buf.size());
  std::lock_guard lock(mu_);
  dead_ = true;
  cv_.notify_all();
}

int32_t HelperLink::call(const nwh::Layout* layout, uint16_t code, const uint64_t* args,
                         std::array<uint8_t, nwh::kReplySize>* raw_reply, bool* sent_out) {
  if (sent_out) *sent_out = false;
  size_t index = 0;
  {
    std::lock_guard lock(mu_);
    if (dead_) return nwh::kNoAnswer;
    while (index < slots_.size() && slots_[index].state != SlotState::Free) ++index;
    if (index == slots_.size()) return nwh::kNoAnswer;
    slots_[index].state = SlotState::Waiting;
    slots_[index].code = code;
  }
  RequestSlot& s = slots_[index];
  // The record starts clear each time: no earlier call's bytes (passwords) travel again.
  std::memset(s.request.data(), 0, s.request.size());
  std::memset(s.reply.data(), 0, s.reply.size());
  s.request[0] = static_cast<uint8_t>(code);
  s.request[1] = static_cast<uint8_t>(code >> 8);
  s.request[2] = static_cast<uint8_t>(index);
  int32_t result = layout ? nwh::encode_request(*layout, args, s.request) : 0;
  auto release = [&](SlotState next) {
    std::lock_guard lock(mu_);
    platform::secure_wipe(s.request.data(), s.request.size());
    platform::secure_wipe(s.reply.data(), s.reply.size());
    s.state = next;
  };
  if (result != 0) {
    release(SlotState::Free);
    return result;
  }
  bool sent;
  {
    std::lock_guard lock(send_mu_);
    sent = ::send(fd_.get(), s.request.data(), s.request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.request.size());
  }
  if (!sent) {
    {
      std::lock_guard lock(mu_);
      dead_ = true;
    }
    release(SlotState::Free);
    return nwh::kNoAnswer;
  }
  if (sent_out) *sent_out = true;
  bool answered, dead;
  {
    std::unique_lock lock(mu_);
    answered = platform::clock().wait_for(lock, cv_, kReplyTimeoutMs,
                                          [&] { return s.state == SlotState::Answered || dead_; });
    answered = answered && s.state == SlotState::Answered;
    dead = dead_;  // the reader thread writes it
  }
  if (!answered) {
    // The slot stays taken until the late answer comes, so that answer cannot
    // be taken for another call's.
    release(dead ? SlotState::Free : SlotState::Abandoned);
    return nwh::kNoAnswer;
  }
  uint32_t error = platform::u32le_at(s.reply, 6);
  if (error != 0) {
    result = nwh::kNoAnswer;
  } else if (raw_reply) {
    *raw_reply = s.reply;
  } else if (layout) {
    result = nwh::decode_reply(*layout, s.reply, args);
  }
  release(SlotState::Free);
  return result;
}

// ---- process state -------------------------------------------------------------

std::mutex g_mu;
bool g_bound = false;
State g_state;
void* g_library = nullptr;
std::shared_ptr<HelperLink> g_link;
bool g_link_restartable = false;  // a link to a helper this layer found or started
std::filesystem::path g_helper_program;

void detach_locked() {
  g_link.reset();
  g_link_restartable = false;
  if (g_library) dlclose(g_library);
  g_library = nullptr;
  g_state = State{};
  g_bound = false;
}

bool bind_direct() {
  std::filesystem::path dir = module_dir();
  std::string path = (dir / kClientLibrary).string();
  g_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_library) g_library = dlopen(kClientLibrary, RTLD_NOW | RTLD_LOCAL);
  const Slot* table = function_table();
  for (int i = 0; i < kSlotCount; ++i)
    g_state.entries[i] = g_library ? dlsym(g_library, table[i].name) : nullptr;
  using InitFn = int32_t (*)(void*, void*);
  if (auto init = reinterpret_cast<InitFn>(g_state.entries[35])) {
    g_state.startup_status = init(nullptr, nullptr);
    g_state.unicode_flag = 0;
  } else {
    g_state.startup_status = -1;
    g_state.unicode_flag = -1;
  }
  g_state.ipx_flag = -1;
  return true;
}

// The socket folder: created mode 0700, and refused when it is not ours
// or others can reach into it.
bool secure_dir(const std::filesystem::path& dir) {
  platform::paths::ensure_dir(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

int connect_to(const std::filesystem::path& socket_path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string p = socket_path.string();
  if (p.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  platform::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return -1;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  // The helper must run as this user.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) return -1;
  return fd.release();
}

// Starts the helper from its absolute path; it returns once it listens.
bool start_helper(const std::filesystem::path& socket_path) {
  std::filesystem::path program = g_helper_program.empty() ? module_dir() / kHelperProgram : g_helper_program;
  if (!program.is_absolute() || ::access(program.c_str(), X_OK) != 0) return false;
  std::string prog = program.string(), sock = socket_path.string();
  std::string flag = "--socket";
  char* argv[] = {prog.data(), flag.data(), sock.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The state request: unanswered, the flags and the status stay 0.
void ask_helper_state() {
  std::array<uint8_t, nwh::kReplySize> reply{};
  uint64_t none[1] = {0};
  if (g_link->call(nullptr, nwh::kStateRequest, none, &reply) != 0) return;
  auto word = [&](size_t o) {
    return static_cast<int32_t>(platform::u32le_at(reply, o));
  };
  g_state.ipx_flag = word(10);
  g_state.startup_status = word(14);
  g_state.unicode_flag = word(18);
}

bool bind_helper() {
  std::filesystem::path dir = helper_socket_dir();
  if (!secure_dir(dir)) return false;
  std::filesystem::path socket_path = dir / kSocketName;
  int fd = connect_to(socket_path);
  bool started_here = false;
  if (fd < 0) {
    if (!start_helper(socket_path)) return false;
    started_here = true;
    uint64_t deadline = platform::now_ms() + kHelperStartTimeoutMs;
    while ((fd = connect_to(socket_path)) < 0 && platform::now_ms() < deadline) platform::sleep_ms(20);
    if (fd < 0) return false;
  }
  g_link = std::make_shared<HelperLink>(fd);
  g_link_restartable = true;
  // Only the process that started the helper asks for its start-up state.
  if (started_here) ask_helper_state();
  return true;
}

void bind_locked() {
  if (g_bound) return;
  g_bound = true;
  g_state = State{};
  platform::WinVer v = platform::winver();
  g_state.platform = platform::is_win32s() ? 0 : platform::is_win9x(v) ? 1 : 2;
  uint32_t kind = 0;
  if (g_state.platform == 2) {
    reg::HKEY key = nullptr;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, kKesloKey, &key) == reg::kSuccess) {
      uint32_t type = 0, value = 0, size = sizeof value;
      // Only a REG_DWORD counts; anything else keeps the default.
      if (reg::RegQueryValueEx(key, "Client Access", &type, &value, &size) == reg::kSuccess &&
          type == reg::REG_DWORD && size == sizeof value)
        kind = value;
      reg::RegCloseKey(key);
    }
  }
  g_state.chosen = static_cast<Binding>(kind);
  switch (kind) {
    case 0:
      g_state.binding = Binding::Helper;
      g_state.attached = bind_helper();
      break;
    case 1:
      g_state.binding = Binding::Direct;
      g_state.attached = bind_direct();
      break;
    case 2:
      g_state.binding = Binding::None;
      g_state.attached = true;
      break;
    default:
      g_state.attached = false;
      break;
  }
  if (!g_state.attached) {
    // A failed attach leaves the layer answering as with no binding.
    g_link.reset();
    int platform_kept = g_state.platform;
    g_state = State{};
    g_state.platform = platform_kept;
    g_state.binding = Binding::None;
    g_state.chosen = static_cast<Binding>(kind);
  }
}

struct Unloader {
  ~Unloader() {
    std::lock_guard lock(g_mu);
    detach_locked();
  }
} g_unloader;

}  // namespace

// The platform is known without binding the client, so that the settings
// store never starts the helper.
int platform_id() {
  std::lock_guard lock(g_mu);
  if (g_bound) return g_state.platform;
  return platform::is_win32s() ? 0 : platform::is_win9x() ? 1 : 2;
}

State& state() {
  std::lock_guard lock(g_mu);
  bind_locked();
  return g_state;
}

void* direct_entry(int slot) {
  State& s = state();
  if (s.binding != Binding::Direct || slot < 0 || slot >= kSlotCount) return nullptr;
  return s.entries[slot];
}

namespace {
// The helper link, found or started again when the helper went away (it
// ended as another process let go of it, or it failed).
std::shared_ptr<HelperLink> live_link() {
  std::lock_guard lock(g_mu);
  bind_locked();
  // A start that failed is tried again on the next call, not given up for good.
  if (g_link_restartable && (!g_link || g_link->dead())) {
    g_link.reset();
    bind_helper();
  }
  return g_link;
}
}  // namespace

int32_t helper_call(uint16_t code, const uint64_t* args) {
  const nwh::Layout* layout = nwh::find_layout(code);
  if (!layout) return nwh::kNoAnswer;
  std::shared_ptr<HelperLink> link = live_link();
  if (!link) return nwh::kNoAnswer;
  bool sent = false;
  int32_t r = link->call(layout, code, args, nullptr, &sent);
  // A request that never reached the helper goes once more to a fresh one.
  if (!sent && r == nwh::kNoAnswer && link->dead()) {
    link = live_link();
    if (link) r = link->call(layout, code, args, nullptr);
  }
  return r;
}

void rebind() {
  std::lock_guard lock(g_mu);
  detach_locked();
  bind_locked();
}

void bind_helper_fd(int fd, bool ask_state) {
  std::lock_guard lock(g_mu);
  detach_locked();
  g_bound = true;
  g_state.platform = platform::is_win32s() ? 0 : platform::is_win9x() ? 1 : 2;
  g_state.binding = g_state.chosen = Binding::Helper;
  g_state.attached = true;
  g_link = std::make_shared<HelperLink>(fd);
  g_link_restartable = false;
  if (ask_state) ask_helper_state();
}

size_t busy_slots() {
  std::lock_guard lock(g_mu);
  return g_link ? g_link->busy() : 0;
}

void rebind_none() {
  std::lock_guard lock(g_mu);
  detach_locked();
  g_bound = true;
  g_state.platform = platform::is_win32s() ? 0 : platform::is_win9x() ? 1 : 2;
  g_state.attached = true;
}

void set_helper_program(const std::filesystem::path& path) {
  std::lock_guard lock(g_mu);
  g_helper_program = path;
}

std::filesystem::path helper_socket_dir() { return platform::paths::root() / "run" / "tremsa"; }

}  // namespace keslo
