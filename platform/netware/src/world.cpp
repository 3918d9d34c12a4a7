// Loading the NetWare world from its fixture, the call log and the injected
// faults.
#include "world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/nwhelper.h"
#include "platform/nwworld.h"
#include "platform/text.h"

namespace nwworld {

using nlohmann::json;
namespace nwh = platform::nwhelper;

// The static inside the function is built on first use, whatever order other statics start in. The
// mutex is not recursive: the public calls take it once, and world(), ensure_loaded(),
// append_log() and Trace expect it held and never take it themselves.
std::mutex& world_mutex() {
  static std::mutex m;
  return m;
}

namespace {
World& world_storage() {
  static World w;
  return w;
}
// Set before a load is tried, so a fixture that fails is not read again on every call.
// load_from_environment() clears it for a fresh start.
bool g_loaded = false;
std::vector<std::string>& log_lines() {
  static std::vector<std::string> l;
  return l;
}

// Numbers may also be texts, read with base 0: "0x10" is 16 and "010" is 8. The default covers
// only an explicit null; for a missing key the callers choose theirs through value(). So
// "access_level": null gives 0, while leaving the key out gives 0x33.
int64_t number(const json& v, int64_t def = 0) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned()) return static_cast<int64_t>(v.get<uint64_t>());
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    char* end = nullptr;
    long long n = std::strtoll(s.c_str(), &end, 0);
    // An empty text also leaves end on a zero byte, so it needs its own test to be refused.
    // Trailing characters, as in "12x", leave end short of the terminator and are refused too.
    if (end && *end == 0 && !s.empty()) return n;
    throw std::runtime_error("not a number: " + s);
  }
  if (v.is_null()) return def;
  throw std::runtime_error("not a number: " + v.dump());
}

// Blanks, colons and dashes are dropped before pairing, so "0A:1b-2C" gives the three bytes 0A, 1B
// and 2C. An empty text gives no bytes.
std::vector<uint8_t> hex(const std::string& s) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ':' && c != '-') digits += c;
  if (digits.size() % 2) throw std::runtime_error("odd hex text: " + s);
  for (size_t i = 0; i < digits.size(); i += 2) {
    size_t used = 0;
    int v = std::stoi(digits.substr(i, 2), &used, 16);
    // stoi stops quietly at the first character that is no hex digit: "1g" would pass as 1 with
    // only one character used. A pair that starts with a bad character makes stoi throw by itself.
    if (used != 2) throw std::runtime_error("bad hex text: " + s);
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// A missing key and a null both give the default, and so does a j that is no object, since find()
// then finds nothing. A value of another type is an error rather than being converted.
std::string str(const json& j, const char* key, const std::string& def = {}) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return def;
  if (!it->is_string()) throw std::runtime_error(std::string(key) + " must be a text");
  return it->get<std::string>();
}

// An attribute value from its fixture form into its image.
Image attr_image(uint16_t type, const json& v) {
  Image img(nwh::kPsImageSize, 0);
  // Stays as it is for a kind that no case converts, so that the test after the switch refuses the
  // value.
  int32_t r = nwh::kAttrNotCarried;
  switch (nwh::ps_kind(type)) {
    case nwh::PsKind::Text: {
      std::string t = v.is_string() ? v.get<std::string>() : str(v, "text");
      r = nwh::ps_to_image(type, t.c_str(), img);
      break;
    }
    case nwh::PsKind::Data: {
      std::vector<uint8_t> d = hex(v.is_string() ? v.get<std::string>() : str(v, "hex"));
      // dv only points into d, so d has to live until ps_to_image() has built the image. The name
      // and text buffers in the other cases are held in locals for the same reason.
      NWPSDataValue dv{static_cast<uint32_t>(d.size()), d.data()};
      r = nwh::ps_to_image(type, &dv, img);
      break;
    }
    case nwh::PsKind::NotifyEntry: {
      std::string name = str(v, "name");
      // Unlike the text, data and name cases, a bare string will not do here: value() throws on
      // anything but an object.
      NWPSNameValue e{name.c_str(), static_cast<uint32_t>(number(v.value("value1", json(0)))),
                      static_cast<uint32_t>(number(v.value("value2", json(0))))};
      NWPSNotifyValue nv{static_cast<uint16_t>(number(v.value("kind", json(256)))), &e};
      r = nwh::ps_to_image(type, &nv, img);
      break;
    }
    case nwh::PsKind::NameValue: {
      std::string name = v.is_string() ? v.get<std::string>() : str(v, "name");
      NWPSNameValue e{name.c_str(), 0, 0};
      // The short form, a bare name, leaves both numbers 0.
      if (v.is_object()) {
        e.value1 = static_cast<uint32_t>(number(v.value("value1", json(0))));
        e.value2 = static_cast<uint32_t>(number(v.value("value2", json(0))));
      }
      r = nwh::ps_to_image(type, &e, img);
      break;
    }
    case nwh::PsKind::NumberText: {
      std::string t = str(v, "text");
      NWPSNumberText nt{static_cast<uint16_t>(number(v.value("number", json(0)))), t.c_str()};
      r = nwh::ps_to_image(type, &nt, img);
      break;
    }
    case nwh::PsKind::NotCarried:
      break;
  }
  if (r != 0) throw std::runtime_error("attribute " + std::to_string(type) + ": value cannot be held");
  return img;
}

// Keys are attribute types written as numbers. An array adds one image per element and any other
// value adds one, so an empty array leaves no entry for its type. Anything but an object gives an
// empty map.
AttrMap attrs(const json& j) {
  AttrMap m;
  if (!j.is_object()) return m;
  for (auto& [k, v] : j.items()) {
    // Different spellings of a type meet in one list: "31" and "0x1F" both append to type 31.
    uint16_t type = static_cast<uint16_t>(number(json(k)));
    if (v.is_array())
      for (auto& e : v) m[type].push_back(attr_image(type, e));
    else
      m[type].push_back(attr_image(type, v));
  }
  return m;
}

// Serves both a file server and the directory, which describe print servers and queues with the
// same keys.
PsStore ps_store(const json& j) {
  PsStore ps;
  for (auto& s : j.value("print_servers", json::array())) {
    PsServer srv;
    srv.name = str(s, "name");
    for (auto& f : s.value("file_servers", json::array())) srv.file_servers.push_back(f.get<std::string>());
    srv.attrs = attrs(s.value("attributes", json::object()));
    // The default printer number is the position in the list, and explicit numbers do not shift
    // it: three printers with no number, number 7 and no number become 0, 7 and 2.
    uint16_t n = 0;
    for (auto& p : s.value("printers", json::array())) {
      PsPrinter pr;
      pr.name = str(p, "name");
      pr.number = static_cast<uint16_t>(number(p.value("number", json(n))));
      pr.attrs = attrs(p.value("attributes", json::object()));
      srv.printers.push_back(std::move(pr));
      ++n;
    }
    ps.servers.push_back(std::move(srv));
  }
  for (auto& q : j.value("queues", json::array())) {
    PsQueue pq;
    pq.name = str(q, "name");
    pq.volume = str(q, "volume");
    pq.attrs = attrs(q.value("attributes", json::object()));
    ps.queues.push_back(std::move(pq));
  }
  return ps;
}

// An object is known by name and type together, so the same name under another type does not
// count. Case is ignored.
bool has_object(const FileServer& fs, const std::string& name, uint16_t type) {
  for (auto& o : fs.objects)
    if (o.type == type && platform::text::equal_nocase(o.name, name)) return true;
  return false;
}

// A bindery object id: 32 bits, but never 0xFFFFFFFF, where a scan starts
// (an object of that id would be answered again and again).
constexpr uint32_t kScanStart = 0xFFFFFFFF;

uint32_t object_id(const json& v, const std::string& what) {
  const int64_t n = number(v);
  // The check runs on the 64-bit value, before narrowing; otherwise -1 would turn into 0xFFFFFFFF,
  // the very id that must not occur.
  if (n < 0 || n >= kScanStart) throw std::runtime_error(what + " must be from 0 to 4294967294, not " + v.dump());
  return static_cast<uint32_t>(n);
}

// The file server's next free id, for an object the fixture gives none.
uint32_t take_id(FileServer& fs) {
  // After 4294967294 has been handed out, next_id equals kScanStart. Throwing here keeps that id
  // from being given away and the counter from wrapping to 0.
  if (fs.next_id == kScanStart) throw std::runtime_error("file server " + fs.name + ": no object id left");
  return fs.next_id++;
}

// Does nothing if the fixture already lists the object, which thus keeps its own id, flags and
// properties.
void add_object(FileServer& fs, const std::string& name, uint16_t type) {
  if (has_object(fs, name, type)) return;
  BinderyObject o;
  o.id = take_id(fs);
  o.name = platform::text::upper(name);
  o.type = type;
  fs.objects.push_back(std::move(o));
}

}  // namespace

// Builds the world in a local and moves it to *out only when everything has been read. Any error
// on the way, including those thrown by the JSON library, ends in the handler below, which leaves
// *out an empty World. Takes no lock: the callers hold world_mutex().
bool parse_world(const json& j, World* out, std::string* error) {
  try {
    World w;
    if (!j.is_object()) throw std::runtime_error("the world must be an object");
    json client = j.value("client", json::object());
    w.startup_status = static_cast<int32_t>(number(client.value("startup_status", json(0))));
    w.ipx = client.value("ipx", true);
    w.present = client.value("present", true);
    w.unicode = client.value("unicode", true);
    w.call_log_path = str(j, "call_log");
    for (auto& f : j.value("file_servers", json::array())) {
      FileServer fs;
      fs.name = platform::text::upper(str(f, "name"));
      if (fs.name.empty() || fs.name.size() > 47) throw std::runtime_error("file server name");
      fs.reachable = f.value("reachable", true);
      fs.next_id = object_id(f.value("next_id", json(0x01000000)), "next_id");
      json ver = f.value("version", json::array({4, 11}));
      // at() throws if the version has fewer than two elements, which fails the whole load.
      fs.major = static_cast<uint8_t>(number(ver.at(0)));
      fs.minor = static_cast<uint8_t>(number(ver.at(1)));
      fs.tree = str(f, "tree");
      fs.user = platform::text::upper(str(f, "user", "SUPERVISOR"));
      fs.access_level = static_cast<uint8_t>(number(f.value("access_level", json(0x33))));
      fs.directory_rights = static_cast<uint16_t>(number(f.value("directory_rights", json(0x1FF))));
      for (auto& d : f.value("directories", json::array())) fs.directories.push_back(d.get<std::string>());
      // A given list replaces the volumes a FileServer starts with, and an empty one leaves none.
      // Without the key the initial ones stay.
      if (f.contains("volumes")) {
        fs.volumes.clear();
        for (auto& v : f["volumes"]) fs.volumes.push_back(platform::text::upper(v.get<std::string>()));
      }
      // Without this key the FileServer's initial authentication stays; an unknown word fails the
      // load.
      std::string auth = str(f, "authentication");
      if (auth == "none") fs.authentication = 0;
      else if (auth == "bindery") fs.authentication = 1;
      else if (auth == "directory") fs.authentication = 2;
      else if (!auth.empty()) throw std::runtime_error("authentication: none, bindery or directory");
      for (auto& o : f.value("objects", json::array())) {
        BinderyObject b;
        b.name = platform::text::upper(str(o, "name"));
        if (b.name.empty() || b.name.size() > 47) throw std::runtime_error("bindery object name");
        b.type = static_cast<uint16_t>(number(o.at("type")));
        b.id = o.contains("id") ? object_id(o["id"], "bindery object id") : take_id(fs);
        b.flags = static_cast<uint8_t>(number(o.value("flags", json(0))));
        b.security = static_cast<uint8_t>(number(o.value("security", json(0x31))));
        b.password = str(o, "password");
        for (auto& p : o.value("properties", json::array())) {
          Property pr;
          pr.name = platform::text::upper(str(p, "name"));
          if (pr.name.empty() || pr.name.size() > 15) throw std::runtime_error("property name");
          pr.flags = static_cast<uint8_t>(number(p.value("flags", json(0))));
          pr.security = static_cast<uint8_t>(number(p.value("security", json(0x31))));
          if (p.contains("members")) {
            pr.is_set = true;
            // Keeps the flag bit in step with is_set, whatever flags the fixture gave.
            pr.flags |= 0x02;
            // Only the names are kept for now, as a member may be listed further down in the
            // fixture and have no id yet.
            for (auto& m : p["members"]) pr.pending_members.push_back(m.get<std::string>());
          } else {
            pr.value = hex(str(p, "hex"));
            // Pads with zeros to whole blocks of 128 bytes, with at least one block: 0 bytes
            // become 128, 1 becomes 128, 128 stays 128 and 129 becomes 256.
            pr.value.resize(((pr.value.size() + 127) / 128) * 128 + (pr.value.empty() ? 128 : 0), 0);
          }
          b.properties.push_back(std::move(pr));
        }
        fs.objects.push_back(std::move(b));
      }
      // Moves next_id past the highest id in use, so that objects added below for print servers
      // and queues get fresh ones. The sum cannot wrap: the highest id allowed is 4294967294,
      // which gives kScanStart, and take_id() refuses that.
      for (auto& o : fs.objects) fs.next_id = std::max(fs.next_id, o.id + 1);
      // Resolve set members by name.
      for (auto& o : fs.objects)
        for (auto& p : o.properties) {
          if (!p.is_set) continue;
          for (auto& member : p.pending_members) {
            uint32_t id = 0;
            // Matches by name alone, whatever the type, and does not stop at a hit, so the last
            // object of that name is taken.
            for (auto& m : fs.objects)
              if (platform::text::equal_nocase(m.name, member)) id = m.id;
            if (!id) throw std::runtime_error("set member " + member + " is no object");
            p.members.push_back(id);
          }
          p.pending_members.clear();
        }
      fs.ps = ps_store(f);
      // Print servers and queues also need bindery objects. They are added after the set members
      // were resolved, so a set can name one only if the fixture lists it under "objects" itself.
      for (auto& s : fs.ps.servers) add_object(fs, s.name, 0x0700);
      for (auto& q : fs.ps.queues) add_object(fs, q.name, 0x0300);
      w.servers.push_back(std::move(fs));
    }
    for (auto& a : j.value("attached", json::array())) w.attached.push_back(platform::text::upper(a.get<std::string>()));
    // Falls back to the first attached server, and the preferred server in turn to this one. Names
    // are upper-cased here as they are in the server list.
    w.default_server = platform::text::upper(str(j, "default_server", w.attached.empty() ? "" : w.attached[0]));
    w.preferred_server = platform::text::upper(str(j, "preferred_server", w.default_server));
    if (j.contains("directory")) {
      const json& d = j["directory"];
      Directory dir;
      dir.tree = str(d, "tree");
      dir.default_rights = static_cast<uint32_t>(number(d.value("default_rights", json(0))));
      for (auto& o : d.value("objects", json::array())) {
        DsObject obj;
        obj.name = str(o, "name");
        obj.cls = str(o, "class");
        obj.password = str(o, "password");
        obj.id = static_cast<uint32_t>(number(o.value("id", json(0))));
        // Held by name: items() of the temporary would outlive it.
        const json attributes = o.value("attributes", json::object());
        for (auto& [k, v] : attributes.items()) {
          if (v.is_array())
            for (auto& e : v) obj.attrs[k].push_back(e.get<std::string>());
          else
            obj.attrs[k].push_back(v.get<std::string>());
        }
        dir.objects.push_back(std::move(obj));
      }
      for (auto& r : d.value("rights", json::array()))
        dir.rights.push_back({str(r, "subject", "*"), str(r, "object", "*"),
                              str(r, "attribute", "[Entry Rights]"),
                              static_cast<uint32_t>(number(r.value("rights", json(0))))});
      dir.ps = ps_store(d);
      // The login fields copy from dir, so they have to be set before dir is moved away below.
      w.login_tree = dir.tree;
      w.login_context = str(d, "context", "[Root]");
      w.login_user = str(d, "user");
      // Naming a user implies being authenticated, unless the fixture says otherwise: a user with
      // "authenticated": false is known but not logged in.
      w.ds_authenticated = d.value("authenticated", !w.login_user.empty());
      w.preferred_tree = dir.tree;
      w.directory = std::move(dir);
    }
    if (j.contains("ipx")) {
      const json& x = j["ipx"];
      if (x.contains("address")) {
        auto a = hex(str(x, "address"));
        // The lengths are checked because the copies that follow take a fixed count of bytes: 10
        // here, and 4 and 6 for a packet's network and node.
        if (a.size() != 10) throw std::runtime_error("ipx address must be 10 bytes");
        std::memcpy(w.ipx_address, a.data(), 10);
      }
      for (auto& p : x.value("packets", json::array())) {
        Packet pk{};
        pk.socket = static_cast<uint16_t>(number(p.value("socket", json(0))));
        auto net = hex(str(p, "network", "00000000"));
        auto node = hex(str(p, "node", "000000000000"));
        if (net.size() != 4 || node.size() != 6) throw std::runtime_error("ipx packet address");
        std::memcpy(pk.network, net.data(), 4);
        std::memcpy(pk.node, node.data(), 6);
        pk.data = hex(str(p, "data"));
        w.packets.push_back(std::move(pk));
      }
    }
    // "code" is required; by default a fault strikes once, at the first call. A "times" of 0 never
    // runs out here, as Trace::fault() counts down positive values only.
    for (auto& f : j.value("faults", json::array()))
      w.faults.push_back({str(f, "call"), static_cast<int32_t>(number(f.at("code"))),
                          number(f.value("times", json(1))), number(f.value("after", json(0)))});
    // Every attached server has a reference and an open connection.
    for (auto& a : w.attached) {
      w.refs[a] = w.next_ref++;
      w.conns[w.next_handle++] = Connection{a};
    }
    *out = std::move(w);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    *out = World{};
    return false;
  }
}

// The reference is to the one shared world, so it is to be used only while world_mutex() is held.
World& world() { return world_storage(); }

// Loads the fixture on the first call that needs it. A failure is logged and printed but not
// returned: the calls then go on with an empty world. With the variable unset or empty, nothing is
// read.
void ensure_loaded() {
  if (g_loaded) return;
  g_loaded = true;
  const char* path = std::getenv("BRELLOC_NETWARE");
  if (!path || !*path) return;
  std::ifstream in(path);
  std::string error;
  // The last argument turns parse exceptions off, so bad JSON comes back as a discarded value. A
  // file that cannot be opened ends the same way, as there is nothing to parse.
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !parse_world(j, &world_storage(), &error)) {
    // error is still empty if the text was no JSON, because parse_world() was then not called.
    std::string line = std::string("NetWare world not loaded from ") + path + ": " + (error.empty() ? "not JSON" : error);
    append_log(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Each line goes to memory and, if the world names a log file, to its end. The file is opened and
// closed for every line, so what was logged is written out before the call returns.
void append_log(const std::string& line) {
  log_lines().push_back(line);
  const std::string& path = world_storage().call_log_path;
  if (path.empty()) return;
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

// One Trace covers one call: add the arguments, ask fault(), and finish with done(). The name is
// both what the log shows and what a fault's "call" must equal exactly.
Trace::Trace(const char* name) : name_(name) {}

// Returns the Trace for chaining: u("socket", 5).u("length", 30) makes "socket=5, length=30".
Trace& Trace::u(const char* k, uint64_t v) {
  if (!args_.empty()) args_ += ", ";
  args_ += k;
  args_ += '=';
  args_ += std::to_string(v);
  return *this;
}

Trace& Trace::s(const char* k, const char* v) {
  if (!args_.empty()) args_ += ", ";
  args_ += k;
  args_ += '=';
  // Written without quotes, so a null pointer differs in the log from the text "null".
  if (!v) {
    args_ += "null";
    return *this;
  }
  // One call, one line: quotes, backslashes and control bytes are escaped.
  args_ += '"';
  for (const char* c = v; *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    if (b == '"' || b == '\\') {
      args_ += '\\';
      args_ += *c;
    } else if (b < 0x20 || b == 0x7F) {
      // Four characters and the terminator fit easily: a newline becomes \x0a. Bytes from 0x80 up
      // are not escaped and go through as they are.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", b);
      args_ += esc;
    } else {
      args_ += *c;
    }
  }
  args_ += '"';
  return *this;
}

// Tells only whether a password was given, never its text or length. Null and an empty text look
// the same.
Trace& Trace::secret(const char* k, const char* v) {
  if (!args_.empty()) args_ += ", ";
  args_ += k;
  args_ += (v && *v) ? "=<password>" : "=<empty>";
  return *this;
}

// Logs whether there is a pointer, not its address, which would differ from run to run.
Trace& Trace::p(const char* k, const void* v) {
  if (!args_.empty()) args_ += ", ";
  args_ += k;
  args_ += v ? "=ptr" : "=null";
  return *this;
}

// Finds the first entry for this call that is due. Entries still waiting are counted down as they
// are passed: with after 2 and times 1, two calls go through, the third fails and the entry is
// gone. The injected result is logged here, so the caller returns the code without calling done().
std::optional<int32_t> Trace::fault() {
  for (auto it = world().faults.begin(); it != world().faults.end(); ++it) {
    if (it->call != name_) continue;
    if (it->after > 0) {
      --it->after;
      continue;
    }
    int32_t code = it->code;
    // The code was copied out first because erase() destroys the entry. A times of 0 or below
    // skips the countdown, and such a fault stays.
    if (it->times > 0 && --it->times == 0) world().faults.erase(it);
    append_log(name_ + "(" + args_ + ") = " + std::to_string(code) + " (injected)");
    return code;
  }
  return std::nullopt;
}

// Hands the result back, so that a call can log and return in one statement.
int32_t Trace::done(int32_t result) {
  append_log(name_ + "(" + args_ + ") = " + std::to_string(result));
  return result;
}

int64_t Trace::done64(int64_t result) {
  append_log(name_ + "(" + args_ + ") = " + std::to_string(result));
  return result;
}

// ---- the control interface ----------------------------------------------------

bool load_fixture_text(std::string_view text, std::string* error) {
  std::lock_guard lock(world_mutex());
  // Set even if the text turns out bad, so that ensure_loaded() does not later put the
  // environment's fixture in place of this one.
  g_loaded = true;
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "not JSON";
    world_storage() = World{};
    return false;
  }
  return parse_world(j, &world_storage(), error);
}

// Starts over from an empty world and, unlike ensure_loaded(), reports a bad fixture to its
// caller. No fixture named in the environment counts as success, with the empty world.
bool load_from_environment(std::string* error) {
  {
    // The inner block ends the lock early: load_fixture_text() takes the same mutex and would
    // otherwise wait forever.
    std::lock_guard lock(world_mutex());
    world_storage() = World{};
    g_loaded = false;
  }
  const char* path = std::getenv("BRELLOC_NETWARE");
  if (!path || !*path) {
    std::lock_guard lock(world_mutex());
    g_loaded = true;
    return true;
  }
  // A file that cannot be read yields an empty text, which is then reported as "not JSON".
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return load_fixture_text(ss.str(), error);
}

std::vector<std::string> call_log() {
  std::lock_guard lock(world_mutex());
  return log_lines();
}

namespace {

// Gives the number of values per attribute, not the values. Entries are keyed by name, so of two
// print servers or queues with the same name the later one is shown.
nlohmann::json store_snapshot(const PsStore& store) {
  nlohmann::json servers = nlohmann::json::object();
  for (const PsServer& s : store.servers) {
    nlohmann::json printers = nlohmann::json::array();
    for (const PsPrinter& p : s.printers) {
      nlohmann::json attrs = nlohmann::json::object();
      for (const auto& [type, values] : p.attrs)
        if (!values.empty()) attrs[std::to_string(type)] = values.size();
      printers.push_back({{"name", p.name}, {"attrs", attrs}});
    }
    servers[s.name] = {{"file_servers", s.file_servers}, {"printers", printers}};
  }
  nlohmann::json queues = nlohmann::json::object();
  for (const PsQueue& q : store.queues) {
    // A queue is reduced to how many values it has for attribute type 31, or 0 if it has none.
    auto it = q.attrs.find(31);
    queues[q.name] = it == q.attrs.end() ? 0 : it->second.size();
  }
  return {{"print_servers", servers}, {"queues", queues}};
}

}  // namespace

std::string print_services_snapshot() {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  nlohmann::json j = nlohmann::json::object();
  for (const FileServer& fs : world().servers) j[fs.name] = store_snapshot(fs.ps);
  if (world().directory) j["[Directory]"] = store_snapshot(world().directory->ps);
  return j.dump();
}

// Empties the log in memory only; a log file keeps its lines.
void clear_call_log() {
  std::lock_guard lock(world_mutex());
  log_lines().clear();
}

void inject_fault(std::string_view call, int32_t code, int64_t times, int64_t after) {
  std::lock_guard lock(world_mutex());
  // The world has to be loaded first, since a later load would replace it together with the fault
  // just added. A negative times makes the fault permanent, and 0 adds nothing.
  ensure_loaded();
  if (times != 0) world().faults.push_back({std::string(call), code, times, after});
}

// Makes no Trace, so this call is not logged and no fault can be injected into it.
int32_t ipx_initialize() {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  return world().ipx ? 0 : 0xF0;
}

int32_t ipx_get_address(uint8_t address[10]) {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  Trace t("KesloIPXGetInternetAddress");
  if (auto f = t.fault()) return *f;
  std::memcpy(address, world().ipx_address, 10);
  return t.done(0);
}

int32_t ipx_open(uint16_t socket) {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  // Faults for this function go by this name, not by ipx_open. The socket is only logged: nothing
  // records it as open, and sending and receiving do not ask for it.
  Trace t("KesloIPXInit");
  t.u("socket", socket);
  if (auto f = t.fault()) return *f;
  return t.done(world().ipx ? 0 : 0xF0);
}

int32_t ipx_send(uint16_t socket, const uint8_t network[4], const uint8_t node[6], const uint8_t* data,
                 uint32_t length) {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  Trace t("KesloIPXSendPacket");
  t.u("socket", socket).u("length", length);
  // An injected fault returns before the packet is recorded, so "sent" holds only packets whose
  // send succeeded.
  if (auto f = t.fault()) return *f;
  Packet p{};
  p.socket = socket;
  std::memcpy(p.network, network, 4);
  std::memcpy(p.node, node, 6);
  p.data.assign(data, data + length);
  world().sent.push_back(std::move(p));
  return t.done(0);
}

// Hands out the oldest queued packet for the socket and leaves those of other sockets in place. It
// never waits: with none queued it returns kNoPacket at once. Packets from ipx_send() go to a
// separate list and do not turn up here.
int32_t ipx_receive(uint16_t socket, uint8_t network[4], uint8_t node[6], uint8_t* data, uint32_t capacity,
                    uint32_t* received) {
  std::lock_guard lock(world_mutex());
  ensure_loaded();
  Trace t("KesloIPXReceivePacket");
  t.u("socket", socket).u("capacity", capacity);
  if (auto f = t.fault()) return *f;
  auto& q = world().packets;
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (it->socket != socket) continue;
    // The packet stays queued and the outputs are untouched, so the caller can try again with a
    // larger buffer.
    if (it->data.size() > capacity) return t.done(kInvalidParameter);
    std::memcpy(network, it->network, 4);
    std::memcpy(node, it->node, 6);
    std::memcpy(data, it->data.data(), it->data.size());
    *received = static_cast<uint32_t>(it->data.size());
    // Comes after the copies and the length, as erasing ends the packet's life and the iterator
    // with it.
    q.erase(it);
    return t.done(0);
  }
  return t.done(kNoPacket);
}

}  // namespace nwworld
