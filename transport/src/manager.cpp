#include "manager.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "diagnostics.h"
#include "netware_client.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "tcpip.h"

extern char** environ;

namespace sarvid {

namespace net = platform::net;

namespace {
// Counts every change of any manager's name map (under its lock), so that a
// thread's last resolved name (resolve) knows without the lock whether it
// still holds; process-wide, so that a manager made after another never
// meets an old count.
std::atomic<uint64_t> g_names_changed{1};
void names_changed() { g_names_changed.fetch_add(1, std::memory_order_release); }
}  // namespace

CommManager::CommManager(Settings settings, NetwareClient& netware, net::Link& link)
    : settings_(settings), netware_(netware), link_(link),
      activity_(std::make_shared<Transport::Activity>()) {
  if (netware_.calls_init() == 0) {
    netware_present_ = true;
    connection_ = netware_.default_connection();
  }
  // From now on, every 5 seconds, replies and answers nobody took are
  // dropped once they are a minute old.
  timers_ = std::make_unique<platform::TimerQueue>();
  timers_->schedule(kPurgeIntervalMs, [this] { purge_all(kPurgeAgeMs); }, kPurgeIntervalMs);
}

CommManager::~CommManager() {
  timers_.reset();
  {
    std::lock_guard<std::mutex> g(map_mu_);
    names_changed();
    listed_.clear();
    lookup_.clear();
  }
  transports_.clear();
}

std::vector<Transport*> CommManager::transports() const {
  std::vector<Transport*> out;
  if (!built_.load(std::memory_order_acquire)) return out;
  for (auto& t : transports_) out.push_back(t.get());
  return out;
}

size_t CommManager::create_transports() {
  if (built_.load()) return transports_.size();
  const auto interfaces = link_.interfaces();
  if (settings_.enable_nbf || settings_.enable_nbt) {
    for (size_t lana = 0; lana < interfaces.size(); ++lana)
      transports_.push_back(std::make_unique<NetbiosTransport>(link_, interfaces[lana],
                                                               static_cast<int>(lana), settings_.use_ws_nb));
  }
  if (settings_.enable_ipx) {
    // From the highest adapter number down, as the adapters are counted.
    for (size_t i = interfaces.size(); i-- > 0;) {
      transports_.push_back(std::make_unique<IpxTransport>(link_, interfaces[i], 0x87B8));
      if (settings_.enable_mtx)
        transports_.push_back(std::make_unique<IpxTransport>(link_, interfaces[i], 0xE480));
    }
  }
  for (auto& t : transports_) t->set_activity(activity_);
  if (settings_.add_link_local_route) add_link_local_route();
  built_.store(true, std::memory_order_release);
  return transports_.size();
}

void CommManager::add_link_local_route() {
  uint32_t first = 0;
  int r = GetLocalIpAddresses(&first, sizeof first, 0);
  if (r != 0 && r != 4) return;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&first);
  std::string gateway = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) +
                        "." + std::to_string(b[3]);
  const std::vector<std::string> args{"route", "add", "-net", "169.254.0.0", "netmask", "255.255.0.0", "gw", gateway};
  const int code = run_command(args);
  if (code < 0)
    report("route command could not be started");
  else
    report("route add 169.254.0.0/16 gw " + gateway + " exited with " + std::to_string(code));
}

namespace {

std::mutex g_runner_mu;
CommandRunner g_runner;

// Runs a program with an argument vector (no shell) and waits for it.
int spawn_and_wait(const std::vector<std::string>& args) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void set_command_runner(CommandRunner runner) {
  std::lock_guard<std::mutex> g(g_runner_mu);
  g_runner = std::move(runner);
}

int run_command(const std::vector<std::string>& args) {
  CommandRunner runner;
  {
    std::lock_guard<std::mutex> g(g_runner_mu);
    runner = g_runner;
  }
  return runner ? runner(args) : spawn_and_wait(args);
}

size_t CommManager::device_count() {
  std::lock_guard<std::mutex> g(map_mu_);
  return lookup_.size();
}

Session* CommManager::find(const std::string& name) {
  std::lock_guard<std::mutex> g(map_mu_);
  auto it = lookup_.find(name);
  return it == lookup_.end() ? nullptr : it->second.get();
}

Session* CommManager::resolve(const std::string& name) {
  // A caller mostly sends to one device after another: its thread keeps the
  // last name it resolved, which holds until the map changes.
  struct Last {
    uint64_t changed = 0;
    const CommManager* manager = nullptr;
    std::string name;
    Session* session = nullptr;
  };
  thread_local Last last;
  if (last.changed == g_names_changed.load(std::memory_order_acquire) && last.manager == this && last.name == name)
    return last.session;
  std::lock_guard<std::mutex> g(map_mu_);
  Session* s = resolve_locked(name);
  if (s) last = Last{g_names_changed.load(std::memory_order_relaxed), this, name, s};
  return s;
}

Session* CommManager::resolve_locked(const std::string& name) {
  // A device's own name comes first: it may equal another's shortened one.
  if (auto it = lookup_.find(name); it != lookup_.end()) return it->second.get();
  auto l = listed_.find(name);
  if (l == listed_.end()) return nullptr;
  auto it = lookup_.find(l->second);
  return it == lookup_.end() ? nullptr : it->second.get();
}

std::string CommManager::unique_listed_name(const std::string& name) const {
  if (name.size() <= kListedNameLength) return name;
  auto free = [&](const std::string& n) { return !listed_.count(n) && !lookup_.count(n); };
  const std::string first = name.substr(0, kListedNameLength);
  if (free(first)) return first;
  // Two long names that begin alike: the later one is listed with a number
  // in its last characters, so that each listed name reaches one device.
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string tail = "~" + std::to_string(n);
    const std::string candidate = name.substr(0, kListedNameLength - tail.size()) + tail;
    if (free(candidate)) return candidate;
  }
  return first;
}

void CommManager::list_session(Session& s) {
  s.set_listed_name(unique_listed_name(s.name()));
  listed_[s.listed_name()] = s.name();
}

int CommManager::remap(const std::string& old_name, const std::string& new_name) {
  std::lock_guard<std::mutex> g(map_mu_);
  Session* s = resolve_locked(old_name);
  if (!s || s->name() == new_name || resolve_locked(new_name)) return 0;
  auto node = lookup_.extract(s->name());
  listed_.erase(s->listed_name());
  node.key() = new_name;
  s->set_name(new_name);
  list_session(*s);
  // The device answers under its new name now: NetBIOS routes name it.
  std::vector<Path> paths = s->paths();
  for (Path& p : paths)
    if (p.transport && p.transport->kind() == Transport::Kind::Netbios)
      p.address = netbios_device_address(new_name);
  s->set_paths(std::move(paths));
  lookup_.insert(std::move(node));
  names_changed();
  return 1;
}

void CommManager::list(QBCBrellocListEntry* entries, uint16_t count) {
  if (!entries) return;
  std::lock_guard<std::mutex> g(map_mu_);
  uint16_t filled = 0;
  for (auto& [key, session] : lookup_) {
    if (filled >= count) break;
    if (key.empty()) continue;
    QBCBrellocListEntry& e = entries[filled++];
    std::memset(&e, 0, sizeof e);
    // szName holds at most 9 characters; a 9-character name runs into the
    // (empty) szAddress for its terminator. Longer names are listed under
    // their shortened name, which resolve() maps back.
    const std::string name = session->listed_name();
    std::memcpy(e.szName, name.data(), std::min(name.size(), sizeof e.szName));
    platform::text::copy_field(e.szAddress, session->second_name());
    platform::ByteWriter w(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&e.nType), sizeof e.nType));
    w.u16le(static_cast<uint16_t>(session->type()));
  }
}

std::unique_ptr<Session> CommManager::make_session(bool extended, const std::string& name, int16_t type,
                                                   const Path& path) {
  if (extended)
    return std::make_unique<ExtendedSession>(name, type, path, settings_.ext_tries, settings_.ext_timeout);
  return std::make_unique<PlainSession>(name, type, path, settings_.plain_tries, settings_.plain_timeout);
}

bool CommManager::add_device(const std::string& name, std::unique_ptr<Session> session, int16_t type,
                             const Path& path) {
  if (name.empty() || !path.transport || !session) return false;
  std::lock_guard<std::mutex> g(map_mu_);
  auto it = lookup_.find(name);
  if (it == lookup_.end()) {
    // A longer name may be listed under this device's own name already:
    // the device's own name is its own, and the other is listed anew.
    auto taken = listed_.find(name);
    const std::string displaced = taken != listed_.end() ? taken->second : std::string();
    Session* filed = lookup_.emplace(name, std::move(session)).first->second.get();
    list_session(*filed);
    if (!displaced.empty() && displaced != name) list_session(*lookup_.at(displaced));
    names_changed();
    return true;
  }
  // The first answer decided the session; the newer families may be
  // reached over several transports.
  if (type >= 3) it->second->add_path(path);
  return false;
}

void CommManager::purge_all(uint64_t age_ms) {
  for (Transport* t : transports()) t->purge(age_ms);
}

namespace {
std::mutex g_manager_mu;
std::unique_ptr<CommManager> g_manager;
// The manager once made: every exchange asks for it, so the lock is only
// taken to make it.
std::atomic<CommManager*> g_made{nullptr};
}  // namespace

CommManager& manager() {
  if (CommManager* made = g_made.load(std::memory_order_acquire)) return *made;
  std::lock_guard<std::mutex> g(g_manager_mu);
  if (!g_manager) {
    g_manager = std::make_unique<CommManager>(read_settings(current_dword_source()), netware_client(),
                                              net::link());
    g_made.store(g_manager.get(), std::memory_order_release);
  }
  return *g_manager;
}

void reset_manager() {
  std::unique_ptr<CommManager> old;
  {
    std::lock_guard<std::mutex> g(g_manager_mu);
    g_made.store(nullptr, std::memory_order_release);
    old = std::move(g_manager);
  }
  old.reset();
  ExtendedSession::reset_sequence();
}

}  // namespace sarvid
