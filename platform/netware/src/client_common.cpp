/*
 * Finds and edits entries in the shared state that world() returns, and turns names into the form
 * in which they are compared. A connection handle leads to a server name, that name to a
 * FileServer, and the server to its bindery objects and properties. Directory names are first made
 * typeless and absolute, then looked up without case. Nothing here takes a lock, and the pointers
 * returned point into the shared state, so they should not be kept across calls that add or delete
 * entries.
 */
#include "client_common.h"

#include <algorithm>
#include <cstring>

namespace nwworld {

namespace text = platform::text;

// Matches greedily with one point of return: the latest '*' and the place in name where its run
// ends. "A*C" against "ABCC" first pairs C with the third character, finds the pattern used up,
// and goes back to let '*' swallow one more.
bool wildcard_match(const char* pattern, const std::string& name) {
  // '*' any run, '?' one character; without case.
  const char* p = pattern;
  const char* s = name.c_str();
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = p++;
      resume = s;
    } else if (*p == '?' || (*p && text::to_upper(*p) == text::to_upper(*s))) {
      ++p;
      ++s;
    } else if (star) {
      // On a mismatch the last '*' takes one more character and the rest of the pattern is tried
      // again from there.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

bool valid_bindery_name(const char* name) {
  if (!name) return false;
  size_t n = std::strlen(name);
  return n > 0 && n <= 47 && !std::strpbrk(name, "*?/\\:,;");
}

// Compares without case, and the first match in list order wins.
FileServer* server_named(const char* name) {
  if (!name) return nullptr;
  for (auto& fs : world().servers)
    if (text::equal_nocase(fs.name, name)) return &fs;
  return nullptr;
}

// An unknown handle, a vanished server and an unreachable one all give null, so callers need a
// single check.
FileServer* server_of(uint32_t conn) {
  auto it = world().conns.find(conn);
  if (it == world().conns.end()) return nullptr;
  FileServer* fs = server_named(it->second.server.c_str());
  return fs && fs->reachable ? fs : nullptr;
}

bool is_attached(const std::string& server) {
  for (auto& a : world().attached)
    if (text::equal_nocase(a, server)) return true;
  return false;
}

// Attaching twice changes nothing, so a server keeps the reference number it got first.
void attach(const std::string& server) {
  if (is_attached(server)) return;
  world().attached.push_back(server);
  world().refs[server] = world().next_ref++;
}

// Reuses an open connection to the same server before it draws a new handle.
uint32_t handle_for(const std::string& server) {
  for (auto& [h, c] : world().conns)
    if (text::equal_nocase(c.server, server)) return h;
  uint32_t h = world().next_handle++;
  world().conns[h] = Connection{server};
  return h;
}

BinderyObject* find_object(FileServer& fs, const char* name, uint16_t type) {
  if (!name) return nullptr;
  // Type 0xFFFF accepts an object of any type; otherwise name and type must both fit.
  for (auto& o : fs.objects)
    if ((type == 0xFFFF || o.type == type) && text::equal_nocase(o.name, name)) return &o;
  return nullptr;
}

Property* find_property(BinderyObject& o, const char* name) {
  if (!name) return nullptr;
  for (auto& p : o.properties)
    if (text::equal_nocase(p.name, name)) return &p;
  return nullptr;
}

// Does not look for an existing object, so a caller that needs unique names must call find_object
// first.
BinderyObject& new_object(FileServer& fs, const char* name, uint16_t type) {
  BinderyObject o;
  o.id = fs.next_id++;
  o.name = text::upper(name);
  o.type = type;
  o.security = 0x31;
  fs.objects.push_back(std::move(o));
  return fs.objects.back();
}

void delete_object(FileServer& fs, uint32_t id) {
  // Member lists hold bare ids, so the id is taken out of them before the object goes.
  for (auto& o : fs.objects)
    for (auto& p : o.properties)
      p.members.erase(std::remove(p.members.begin(), p.members.end(), id), p.members.end());
  fs.objects.erase(std::remove_if(fs.objects.begin(), fs.objects.end(),
                                  [&](const BinderyObject& o) { return o.id == id; }),
                   fs.objects.end());
}

PsQueue* find_queue(PsStore& ps, const std::string& name) {
  for (auto& q : ps.queues)
    if (text::equal_nocase(q.name, name)) return &q;
  return nullptr;
}

PsQueue bindery_queue(const BinderyObject& o, const char* path) {
  PsQueue q;
  q.name = o.name;
  q.volume = path ? path : "";
  return q;
}

std::string full_path(const FileServer& fs, uint8_t dir_handle, const char* path) {
  std::string base;
  if (dir_handle) {
    auto it = world().dir_handles.find(dir_handle);
    if (it != world().dir_handles.end() && text::equal_nocase(it->second.first, fs.name)) base = it->second.second;
  }
  std::string p = path ? path : "";
  // "\VOL\DIR" names the same directory as "VOL:DIR".
  if (p.size() > 1 && p[0] == '\\') {
    const size_t sep = p.find('\\', 1);
    // "\SYS\PUBLIC" becomes "SYS:PUBLIC", and "\SYS" alone becomes "SYS:".
    p = sep == std::string::npos ? p.substr(1) + ":" : p.substr(1, sep - 1) + ":" + p.substr(sep + 1);
  }
  if (base.empty()) return text::upper(p);
  if (p.empty()) return base;
  return text::upper(base + "\\" + p);
}

bool directory_exists(const FileServer& fs, const std::string& path) {
  if (path.empty()) return false;
  // A volume root ("SYS:") always exists.
  if (path.back() == ':' && path.find_first_of("\\/") == std::string::npos) return true;
  for (auto& d : fs.directories)
    if (text::equal_nocase(d, path)) return true;
  return false;
}

// "CN=BOB.O=ACME" gives "BOB.ACME". Empty parts keep their dots, so "A..B" stays as it is.
std::string strip_types(const std::string& name) {
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    size_t eq = part.find('=');
    if (eq != std::string::npos) part = part.substr(eq + 1);
    if (!out.empty() || start > 0) out += '.';
    out += part;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

bool is_root(const std::string& name) { return name.empty() || text::equal_nocase(name, "[Root]"); }

// A leading dot marks a full name; any other name gets the context appended. In context
// "SALES.ACME", "BOB" gives "BOB.SALES.ACME" while ".BOB.ACME" gives "BOB.ACME".
std::string resolve(const Context& ctx, const char* name) {
  std::string n = name ? name : "";
  if (is_root(n)) return "[Root]";
  if (n[0] == '.') return strip_types(n.substr(1));
  n = strip_types(n);
  if (is_root(ctx.name_context)) return n;
  return n + "." + strip_types(ctx.name_context);
}

// Reverses resolve for names below the context: "BOB.SALES.ACME" in "SALES.ACME" gives "BOB".
// Other names come back unchanged.
std::string abbreviate(const Context& ctx, const std::string& full) {
  if (is_root(ctx.name_context)) return full;
  std::string suffix = "." + strip_types(ctx.name_context);
  if (full.size() > suffix.size() &&
      text::equal_nocase(std::string_view(full).substr(full.size() - suffix.size()), suffix))
    return full.substr(0, full.size() - suffix.size());
  return full;
}

// "BOB.ACME" gives "ACME", and a name without a dot sits directly under "[Root]".
std::string parent_of(const std::string& full) {
  size_t dot = full.find('.');
  return dot == std::string::npos ? "[Root]" : full.substr(dot + 1);
}

DsObject* find_ds(Directory& d, const std::string& full) {
  for (auto& o : d.objects)
    if (text::equal_nocase(o.name, full)) return &o;
  return nullptr;
}

Context* context_of(int32_t handle) {
  auto it = world().contexts.find(static_cast<uint32_t>(handle));
  return it == world().contexts.end() ? nullptr : &it->second;
}

}  // namespace nwworld
