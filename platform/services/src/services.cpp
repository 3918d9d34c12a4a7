// The table is one tab-separated line per service:
//   key name, display name, state, dependencies (comma-separated)
// read and replaced whole under one process-wide lock.
#include "platform/services.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/paths.h"
#include "platform/text.h"

namespace platform::services {
namespace {

// Guards both maps below and each read-change-write of the table file. The public functions take
// it and the helpers that touch shared state expect it held, since std::mutex cannot be locked
// twice by one thread.
std::mutex mu;

// A record exists only while a change is under way; erasing it is what lets the stored state show.
// The value UINT32_MAX in left marks a change that never ends.
struct Pending {
  uint32_t target = kStopped;  // state reached at the end
  uint32_t left = 0;           // queries until then
  uint32_t check_point = 0;
};
// Entries are not used up: one setting shapes every later change of that service until it is
// replaced or reset.
std::map<std::string, Transition> transitions;  // lower-case key name
std::map<std::string, Pending> pending;

std::filesystem::path table_file() { return paths::root() / "services" / "services.tbl"; }

// n separators give n + 1 pieces, empty ones included: "a,,b" gives "a", "" and "b", and an empty
// string gives one empty piece.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t p = s.find(sep, start);
    out.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

// Refuses the characters the table uses as separators; a tab in a name would shift the fields of
// its line when read back.
bool valid_name(std::string_view n) {
  return !n.empty() && n.find_first_of("\t\r\n,") == std::string_view::npos;
}

std::vector<Service> load() {
  std::ifstream in(table_file(), std::ios::binary);
  if (!in) return {Service{"Spooler", "Print Spooler", {}, kRunning}};
  std::vector<Service> out;
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& line : split(data, '\n')) {
    const auto f = split(line, '\t');
    if (f.size() < 3 || f[0].empty()) continue;  // a damaged line is not a service
    Service s;
    s.key_name = f[0];
    s.display_name = f[1];
    s.state = f[2] == "4" ? kRunning : kStopped;
    // Without the empty check, split would yield one dependency with an empty name, and a start
    // would fail on it.
    if (f.size() > 3 && !f[3].empty()) s.depends_on = split(f[3], ',');
    out.push_back(std::move(s));
  }
  return out;
}

uint32_t save(const std::vector<Service>& table) {
  std::string data;
  for (const Service& s : table) {
    std::string deps;
    for (const auto& d : s.depends_on) deps += (deps.empty() ? "" : ",") + d;
    // Only the two settled states reach the file. A service handed in as stop pending is still up
    // and is written as running, a start pending one as stopped.
    const uint32_t state = s.state == kRunning || s.state == kStopPending ? kRunning : kStopped;
    data += s.key_name + "\t" + s.display_name + "\t" + std::to_string(state) + "\t" + deps + "\n";
  }
  if (!paths::ensure_dir(table_file().parent_path())) return kErrorWriteFault;
  return paths::replace_file(table_file(), data, 0644) ? 0u : static_cast<uint32_t>(kErrorWriteFault);
}

// The result points into table, so it holds only until an element is added or removed.
Service* lookup(std::vector<Service>& table, std::string_view key) {
  for (auto& s : table) {
    if (text::equal_nocase(s.key_name, key)) return &s;
  }
  return nullptr;
}

// The state a service shows: a pending change counts as done only when its
// queries have run out.
uint32_t effective_state(const Service& s) {
  auto it = pending.find(text::lower(s.key_name));
  if (it == pending.end()) return s.state;
  return it->second.target == kRunning ? kStartPending : kStopPending;
}

std::vector<Service> dependents_locked(std::vector<Service>& table, std::string_view key) {
  std::vector<Service> out;
  std::set<std::string> seen;
  std::function<void(std::string_view)> visit = [&](std::string_view k) {
    for (const Service& s : table) {
      bool depends = false;
      for (const auto& d : s.depends_on) depends |= text::equal_nocase(d, k);
      // The seen set lists a service once however many paths lead to it, and ends the recursion
      // when dependencies form a loop.
      if (!depends || !seen.insert(text::lower(s.key_name)).second) continue;
      // Recursing before the push gives the stop order: with FaxView needing Fax and Fax needing
      // Spooler, a visit to Spooler puts out FaxView, then Fax.
      visit(s.key_name);
      out.push_back(s);
    }
  };
  visit(key);
  return out;
}

// Begins a state change: at once, or pending for the transition's queries.
void change_state(Service& s, uint32_t target) {
  const std::string k = text::lower(s.key_name);
  const Transition t = transitions.count(k) ? transitions[k] : Transition{};
  if (t.pending_queries == 0 && !t.stuck) {
    s.state = target;
    pending.erase(k);
    return;
  }
  // The stored state is the final one; the pending record says it is not
  // there yet. A stuck change never completes.
  s.state = target;
  pending[k] = Pending{target, t.stuck ? UINT32_MAX : t.pending_queries, 1};
}

uint32_t start_locked(std::vector<Service>& table, std::string_view key, int depth) {
  Service* s = lookup(table, key);
  if (!s) return kErrorServiceDoesNotExist;
  if (effective_state(*s) == kRunning || effective_state(*s) == kStartPending) return kErrorServiceAlreadyRunning;
  const std::string k = text::lower(s->key_name);
  // Tested before the dependencies, so a refused start leaves them as they were.
  if (transitions.count(k) && transitions[k].refuse_start) return transitions[k].refuse_start;
  if (depth > 32) return kErrorServiceDependencyFail;  // a dependency loop
  const std::vector<std::string> deps = s->depends_on;
  for (const auto& d : deps) {
    Service* dep = lookup(table, d);
    if (!dep) return kErrorServiceDependencyFail;
    if (effective_state(*dep) == kRunning) continue;
    const uint32_t e = start_locked(table, d, depth + 1);
    // A dependency that is still start pending answers kErrorServiceAlreadyRunning, which is good
    // enough to go on. Other failures become a dependency failure, so the dependency's own code is
    // not passed up.
    if (e && e != kErrorServiceAlreadyRunning) return kErrorServiceDependencyFail;
  }
  s = lookup(table, key);
  change_state(*s, kRunning);
  return 0;
}

}  // namespace

std::vector<Service> list() {
  std::lock_guard lock(mu);
  auto table = load();
  for (auto& s : table) s.state = effective_state(s);
  return table;
}

uint32_t add_service(const Service& s) {
  if (!valid_name(s.key_name) || s.display_name.find_first_of("\t\r\n") != std::string::npos)
    return kErrorInvalidParameter;
  for (const auto& d : s.depends_on) {
    if (!valid_name(d)) return kErrorInvalidParameter;
  }
  std::lock_guard lock(mu);
  auto table = load();
  if (lookup(table, s.key_name)) return kErrorServiceExists;
  // With no file yet, load has supplied the spooler, so the first service added writes both lines.
  table.push_back(s);
  return save(table);
}

uint32_t remove_service(std::string_view key_name) {
  std::lock_guard lock(mu);
  auto table = load();
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (text::equal_nocase(it->key_name, key_name)) {
      table.erase(it);
      return save(table);
    }
  }
  return kErrorServiceDoesNotExist;
}

std::optional<std::string> key_name_of(std::string_view display_name) {
  std::lock_guard lock(mu);
  for (const auto& s : load()) {
    if (text::equal_nocase(s.display_name, display_name)) return s.key_name;
  }
  return std::nullopt;
}

std::optional<Service> find(std::string_view key_name) {
  std::lock_guard lock(mu);
  auto table = load();
  Service* s = lookup(table, key_name);
  if (!s) return std::nullopt;
  Service out = *s;
  out.state = effective_state(*s);
  return out;
}

std::vector<Service> dependents(std::string_view key_name) {
  std::lock_guard lock(mu);
  auto table = load();
  auto out = dependents_locked(table, key_name);
  for (auto& s : out) s.state = effective_state(s);
  return out;
}

uint32_t query(std::string_view key_name, Status& out) {
  std::lock_guard lock(mu);
  auto table = load();
  Service* s = lookup(table, key_name);
  if (!s) return kErrorServiceDoesNotExist;
  const std::string k = text::lower(s->key_name);
  auto it = pending.find(k);
  if (it == pending.end()) {
    out = Status{s->state, 0, 0};
    return 0;
  }
  Pending& p = it->second;
  const uint32_t hint = transitions.count(k) ? transitions[k].wait_hint_ms : 0;
  out = Status{p.target == kRunning ? kStartPending : kStopPending, p.check_point, hint};
  // With left at 2, the first query reports check point 1, the second reports 2 and drops the
  // record, and the third shows the stored state. A stuck change is not counted down and keeps its
  // check point.
  if (p.left != UINT32_MAX) {
    ++p.check_point;
    if (p.left-- <= 1) pending.erase(it);
  }
  return 0;
}

uint32_t stop(std::string_view key_name) {
  std::lock_guard lock(mu);
  auto table = load();
  Service* s = lookup(table, key_name);
  if (!s) return kErrorServiceDoesNotExist;
  // A service still starting or stopping counts as not active too.
  if (effective_state(*s) != kRunning) return kErrorServiceNotActive;
  // Indirect dependents count as well, and one that is only stop pending still blocks the stop.
  for (const Service& d : dependents_locked(table, s->key_name)) {
    if (effective_state(d) != kStopped) return kErrorDependentServicesRunning;
  }
  change_state(*s, kStopped);
  return save(table);
}

uint32_t start(std::string_view key_name) {
  std::lock_guard lock(mu);
  auto table = load();
  if (uint32_t e = start_locked(table, key_name, 0)) return e;
  return save(table);
}

void set_transition(std::string_view key_name, const Transition& t) {
  std::lock_guard lock(mu);
  transitions[text::lower(key_name)] = t;
}

void reset_transitions() {
  std::lock_guard lock(mu);
  transitions.clear();
  pending.clear();
}

}  // namespace platform::services
