// The stand-in NDPS world: printers with their attributes, status lists,
// information records and objects, attribute lists handed out by handle,
// event profiles, and the administrator's file search.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/ndpsclient.h"
#include "platform/ndpsworld.h"
#include "platform/text.h"

namespace {


using json = nlohmann::json;

// A number of the fixture as T: a whole number within T's range, else the
// fixture is refused (a cast of anything else would be undefined).
template <class T>
T whole(const json& j) {
  // nlohmann stores a parsed whole number without a minus sign as unsigned and one with a minus
  // sign as signed, so each form is checked in its own width. For uint32_t, 4294967295 passes and
  // 4294967296 falls through to the throw.
  if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
  } else if (j.is_number_integer()) {
    const auto i = j.get<int64_t>();
    // A negative number is settled by the first test alone. Only a non-negative one is compared
    // with the maximum, as unsigned, so the cast cannot turn -5 into a huge value. For an unsigned
    // T the minimum is 0 and -1 is refused.
    if (i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
        (i < 0 || static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max())))
      return static_cast<T>(i);
  }
  // Fractions, texts, booleans and null end here too. The exception travels up to load_json or
  // update_printer, which turn it into a false result with this message.
  throw std::runtime_error("number out of range: " + j.dump());
}
template <class T>
T whole(const json& j, const char* key, T fallback) {
  // The fallback covers only a missing key; a key that is present with a wrong value still throws.
  return j.contains(key) ? whole<T>(j.at(key)) : fallback;
}

// --- identifiers -------------------------------------------------------------

std::string expand(std::string_view text) {
  // "N.1.4.2" becomes "2.16.840.1.113719.1.4.1.4.2". Identifiers are stored and compared as these
  // full texts, so each fixture identifier has to pass through here before it is looked up.
  if (text.substr(0, 2) == "N.") return "2.16.840.1.113719.1.4." + std::string(text.substr(2));
  if (text.substr(0, 2) == "D.") return "1.0.10175.1.0.0.6." + std::string(text.substr(2));
  return std::string(text);
}

// Turns a dotted identifier into its BER encoding. An empty result means the text was refused; a
// good one has at least three bytes, so the two cannot be confused.
std::vector<uint8_t> encode_oid(const std::string& dotted) {
  std::vector<uint32_t> arcs;
  std::stringstream s(dotted);
  std::string part;
  while (std::getline(s, part, '.')) {
    // Nine digits is the longest part that fits 32 bits whatever its digits are, so stoul cannot
    // throw and the cast loses nothing.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
      return {};
    arcs.push_back(static_cast<uint32_t>(std::stoul(part)));
  }
  if (arcs.size() < 2 || arcs[0] > 2) return {};
  std::vector<uint8_t> body;
  // Writes one number in groups of seven bits, the highest group first, with the top bit set on
  // every byte but the last. The groups come out lowest first, hence the buffer and the backward
  // loop: 113719 gives 0x37, 0x78, 0x06 and is written as 86 F8 37. Five groups hold any 32-bit
  // number.
  auto put = [&](uint32_t v) {
    uint8_t tmp[5];
    int n = 0;
    do {
      tmp[n++] = v & 0x7F;
      v >>= 7;
    } while (v);
    while (n--) body.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
  };
  // BER packs the first two numbers into one: 2.16 becomes 2 * 40 + 16 = 96, the single byte 0x60.
  put(arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) put(arcs[i]);
  // The length is written as one byte, and that short form ends at 127. With tag and length the
  // longest encoding is 129 bytes, the limit decode_oid and DPAAddValue also apply.
  if (body.size() > 127) return {};
  std::vector<uint8_t> out;
  out.reserve(body.size() + 2);
  out.push_back(6);
  out.push_back(static_cast<uint8_t>(body.size()));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

// Reverses encode_oid for identifiers that come from callers, and answers nothing for a null,
// wrongly tagged, wrongly sized or cut off encoding. The library's lookups work on the dotted text
// it returns.
std::optional<std::string> decode_oid(const NDPSOid* oid) {
  if (!oid || !oid->ber || oid->length < 3 || oid->length > 129) return std::nullopt;
  const uint8_t* b = oid->ber;
  // The length in the structure counts the tag and length bytes, the one in the encoding does not,
  // hence the 2.
  if (b[0] != 6 || b[1] + 2u != oid->length) return std::nullopt;
  std::string out;
  uint64_t v = 0;
  bool first = true;
  for (uint32_t i = 2; i < oid->length; ++i) {
    v = (v << 7) | (b[i] & 0x7F);
    // Checked after every byte, so v is at most 32 bits wide before the next shift and cannot
    // overflow its 64 bits, however many continuation bytes follow.
    if (v > 0xFFFFFFFFu) return std::nullopt;
    if (b[i] & 0x80) continue;
    if (first) {
      // Splits the packed first number. 40 gives 1 and 0, so "1.0"; 96 is 80 or more, so the first
      // number is 2 and the second 96 - 80 = 16.
      const uint64_t a = v < 80 ? v / 40 : 2;
      out = std::to_string(a) + "." + std::to_string(v - a * 40);
      first = false;
    } else {
      out += "." + std::to_string(v);
    }
    v = 0;
  }
  // A last byte with its top bit set announces another byte that is not there, so the final number
  // is incomplete.
  if (first || (b[oid->length - 1] & 0x80)) return std::nullopt;
  return out;
}

// Fixture texts are UTF-8; malformed sequences become U+FFFD.
std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    // The number of continuation bytes the lead byte announces, or -1 for a byte that cannot start
    // a sequence.
    const int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence that runs past the end of the text fails here, before its missing bytes are read.
    bool ok = n >= 0 && i + n < utf8.size() + (n == 0 ? 1 : 0);
    for (int k = 1; ok && k <= n; ++k) {
      const uint8_t c = static_cast<uint8_t>(utf8[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Only the lead byte is skipped, so decoding picks up again at the very next byte: C3 followed
    // by "A" gives U+FFFD and then "A", and the letter is not lost.
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += n + 1;
    // Code points above U+FFFF take two code units. U+1F5A8 leaves 0xF5A8 after the subtraction,
    // whose upper bits give D83D and lower ten bits DDA8.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// --- values ------------------------------------------------------------------

struct Value {
  // A kind of 0 marks "no value"; DPPReadAttributes relies on this default for attributes the
  // printer does not have.
  uint32_t kind = 0;
  uint32_t subkind = 0;
  int32_t integer = 0;
  std::u16string text;
  std::vector<uint8_t> oid;
  uint32_t time = 0, number1 = 0, number2 = 0;
  std::u16string texts[3];

  // Gives the C view of this value. The pointers lead into this object's own strings and bytes, so
  // the view is good only while the Value is neither changed, moved nor destroyed. Empty texts
  // still get a pointer to a terminator; an empty identifier gets null.
  void fill(NDPSValue& v) const {
    v = {};
    v.kind = kind;
    v.subkind = subkind;
    v.integer = integer;
    v.text_length = static_cast<uint32_t>(text.size());
    v.text = reinterpret_cast<const uint16_t*>(text.c_str());
    v.oid = {static_cast<uint32_t>(oid.size()), oid.empty() ? nullptr : oid.data()};
    v.time = time;
    v.number1 = number1;
    v.number2 = number2;
    for (int i = 0; i < 3; ++i) {
      v.texts[i] = reinterpret_cast<const uint16_t*>(texts[i].c_str());
      v.text_lengths[i] = static_cast<uint32_t>(texts[i].size());
    }
  }
};

// A plain text or number is shorthand for a value of the text or integer kind. Anything else is
// read by its keys, and what is absent keeps the default of its field.
Value parse_value(const json& j) {
  Value v;
  if (j.is_string()) {
    v.kind = NDPS_KIND_TEXT;
    v.text = utf16(j.get<std::string>());
    return v;
  }
  if (j.is_number()) {
    v.kind = NDPS_KIND_INTEGER;
    v.integer = whole<int32_t>(j);
    return v;
  }
  v.kind = whole<uint32_t>(j, "kind", 0u);
  v.subkind = whole<uint32_t>(j, "subkind", 0u);
  v.integer = whole<int32_t>(j, "integer", 0);
  if (j.contains("text")) v.text = utf16(j.at("text").get<std::string>());
  if (j.contains("oid")) {
    v.oid = encode_oid(expand(j.at("oid").get<std::string>()));
    // encode_oid reports a malformed identifier only by an empty result. The throw makes the whole
    // fixture fail instead of loading a value without its identifier.
    if (v.oid.empty()) throw std::runtime_error("bad identifier " + j.at("oid").get<std::string>());
  }
  v.time = whole<uint32_t>(j, "time", 0u);
  v.number1 = whole<uint32_t>(j, "number1", 0u);
  v.number2 = whole<uint32_t>(j, "number2", 0u);
  // Missing texts stay empty and those after the third are ignored.
  if (j.contains("texts"))
    for (size_t i = 0; i < 3 && i < j.at("texts").size(); ++i) v.texts[i] = utf16(j.at("texts").at(i).get<std::string>());
  return v;
}

// One attribute with its values in order. Its identifier is the full dotted form, which the
// lookups compare as text.
struct Attribute {
  std::string oid;  // dotted
  std::vector<Value> values;
};
using AttrList = std::vector<Attribute>;

AttrList parse_list(const json& j) {
  AttrList out;
  // The default nlohmann object is sorted by key, so attributes come out in the order of their key
  // texts, not in the order the fixture wrote them.
  for (const auto& [k, vals] : j.items()) {
    Attribute a{expand(k), {}};
    if (vals.is_array())
      for (const auto& v : vals) a.values.push_back(parse_value(v));
    else
      a.values.push_back(parse_value(vals));
    // An attribute given an empty array is kept without values. DPPReadAttributes and
    // DPALookupAttribute treat it as absent, while DPAWalkValues finds it and makes no calls.
    out.push_back(std::move(a));
  }
  return out;
}

// A list handed out: its attributes and the values as the caller sees them.
struct HeldList {
  // views runs parallel to attrs: views[i][k] shows attrs[i].values[k]. Whatever changes attrs
  // must call refresh before the lock is given up, or the views point at strings that have moved.
  AttrList attrs;
  std::vector<std::vector<NDPSValue>> views;
  // Rebuilds all views from nothing, because growing attrs can relocate any of its values. A
  // pointer taken from the views earlier is good only until this runs again.
  void refresh() {
    views.clear();
    for (const auto& a : attrs) {
      std::vector<NDPSValue> vs(a.values.size());
      for (size_t i = 0; i < vs.size(); ++i) a.values[i].fill(vs[i]);
      views.push_back(std::move(vs));
    }
  }
};

// The two attribute lists are separate: DPPReadAttributes and DPPWriteAttributes work on
// attributes, DPPReadStatus and DPPPrinterOperation on status. The information name is kept in
// UTF-8 and converted when it is read.
struct Printer {
  uint32_t handle = 0;
  AttrList attributes, status;
  std::string info_name;
  uint32_t info_flags = 0;
  std::vector<std::pair<std::string, std::vector<AttrList>>> objects;  // class, objects
  std::vector<std::string> operations;
};

// A profile is built in steps: it is added inactive, given an object class (listed) and a callback
// in either order, and only then can DPSActivateProfile make it active.
struct Profile {
  uint32_t printer = 0;
  NDPSEventCallback callback = nullptr;
  bool active = false;
  bool listed = false;
};

// Makes calls of one function fail with a code. after is the number of matching calls let through
// first, seen counts them, and times is how many calls then fail. With after 2 and times 1, the
// third call fails and the fault is gone.
struct Fault {
  std::string call;
  int32_t code;
  int64_t times, after, seen = 0;
};

// All the state of the library, guarded by g_mu. Loading a fixture replaces it whole, so lists,
// profiles, value blocks and the call log of the old world go with it and the handle counters
// start again.
struct World {
  std::map<uint32_t, std::vector<std::array<std::u16string, 3>>> agent_entries;  // by selector
  std::vector<std::string> search_folders;
  std::string queue_text;
  std::map<std::string, std::string> names;
  std::map<uint32_t, Printer> printers;
  std::vector<Fault> faults;
  std::vector<std::string> log;
  std::map<uint32_t, std::unique_ptr<HeldList>> lists;
  // Starts at 1 because the handle 0 means "no list".
  uint32_t next_list = 1;
  // Keyed by the array the caller received. The block owns the texts and identifiers that array
  // points to, so it must stay until DPAFreeValues.
  std::map<NDPSValue*, std::unique_ptr<std::vector<Value>>> value_blocks;
  std::map<uint32_t, Profile> profiles;
  uint32_t next_profile = 100;
  bool loaded = false;
};

// Recursive because the first call loads the fixture while it already holds the lock: Call runs
// ensure_loaded, which reaches load_json, and that locks again on the same thread.
std::recursive_mutex g_mu;
World& world() {
  static World w;
  return w;
}

// Replaces only the members present in the JSON, which is what lets update_printer change one and
// keep the others. An exception can leave p half changed, so callers pass a printer that is not
// yet in the world.
void parse_printer_members(Printer& p, const json& j) {
  if (j.contains("attributes")) p.attributes = parse_list(j.at("attributes"));
  if (j.contains("status")) p.status = parse_list(j.at("status"));
  // The record is replaced as a unit: an "info" without a name or flags resets the missing one to
  // empty or 0.
  if (j.contains("info")) {
    p.info_name = j.at("info").value("name", "");
    p.info_flags = whole<uint32_t>(j.at("info"), "flags", 0u);
  }
  if (j.contains("objects")) {
    p.objects.clear();
    for (const auto& [cls, objs] : j.at("objects").items()) {
      std::vector<AttrList> list;
      for (const auto& o : objs) list.push_back(parse_list(o));
      p.objects.emplace_back(expand(cls), std::move(list));
    }
  }
}

// Builds the new world aside, without the lock, and swaps it in only when everything has been
// read. A failure installs an empty world rather than keeping the previous one.
bool load_json(const json& j, std::string* error) {
  World fresh;
  try {
    for (const auto& f : j.value("search_folders", json::array())) fresh.search_folders.push_back(f);
    fresh.queue_text = j.value("queue_text", "");
    // Held in a variable because items() only refers to the object; called on the temporary, it
    // would leave the loop iterating over something already destroyed.
    const json names = j.value("names", json::object());
    for (const auto& [k, v] : names.items()) fresh.names[expand(k)] = v.get<std::string>();
    const json entries = j.value("agent_entries", json::object());
    for (const auto& [sel, list] : entries.items())
      for (const auto& e : list) {
        std::array<std::u16string, 3> texts;
        for (size_t i = 0; i < 3 && i < e.size(); ++i) texts[i] = utf16(e.at(i).get<std::string>());
        fresh.agent_entries[static_cast<uint32_t>(std::stoul(sel))].push_back(std::move(texts));
      }
    for (const auto& pj : j.value("printers", json::array())) {
      Printer p;
      p.handle = whole<uint32_t>(pj.at("handle"));
      parse_printer_members(p, pj);
      // When two printers share a handle, the later one replaces the earlier.
      fresh.printers[p.handle] = std::move(p);
    }
    for (const auto& f : j.value("faults", json::array()))
      fresh.faults.push_back({f.at("call"), whole<int32_t>(f.at("code")), whole<int64_t>(f, "times", 1), whole<int64_t>(f, "after", 0)});
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    std::lock_guard lock(g_mu);
    world() = World{};
    // Marked as loaded even after a failure, so the next call works on the empty world instead of
    // reading the environment's fixture.
    world().loaded = true;
    return false;
  }
  fresh.loaded = true;
  std::lock_guard lock(g_mu);
  world() = std::move(fresh);
  return true;
}

// The caller holds g_mu. The environment is tried once, since a failed load also counts as loaded;
// its error is not reported from here.
void ensure_loaded() {
  if (!world().loaded) ndpsworld::load_from_environment();
}

// One call: checks the faults and logs its line.
struct Call {
  std::string line;
  std::optional<int32_t> fault;
  explicit Call(std::string name, std::string args) : line(std::move(name)) {
    ensure_loaded();
    line += "(" + args + ")";
    // The name was moved into line, so it is cut out again from before the parenthesis.
    const std::string call = line.substr(0, line.find('('));
    for (auto it = world().faults.begin(); it != world().faults.end(); ++it) {
      if (it->call != call) continue;
      // A fault still waiting is counted and passed over, so a later fault for the same function
      // can apply to this call.
      if (it->seen++ < it->after) continue;
      fault = it->code;
      // A times that is not positive never counts down, so that fault stays for good. The erase
      // invalidates the iterator, which the break right after makes harmless. One call takes one
      // fault at most.
      if (it->times > 0 && --it->times == 0) world().faults.erase(it);
      break;
    }
  }
  int32_t done(int32_t rc) {
    world().log.push_back(line + " = " + std::to_string(rc));
    return rc;
  }
};

// The "?" stands for an identifier that cannot be decoded, both in the log and where
// DPSAddEventProfile tests for it.
std::string oid_text(const NDPSOid* o) { return decode_oid(o).value_or("?"); }

Printer* find_printer(uint32_t handle) {
  auto it = world().printers.find(handle);
  return it == world().printers.end() ? nullptr : &it->second;
}

const Attribute* find_attr(const AttrList& l, const std::string& oid) {
  for (const auto& a : l)
    if (a.oid == oid) return &a;
  return nullptr;
}

// Finds the attribute or appends an empty one. The reference holds only until the list grows
// again.
Attribute& attr_for(AttrList& l, const std::string& oid) {
  for (auto& a : l)
    if (a.oid == oid) return a;
  l.push_back({oid, {}});
  return l.back();
}

// Takes its own copy of the attributes, so a list is a snapshot: later operations or writes on the
// printer do not show in it. The views are built after the move, when the values have reached
// their final place.
NDPSList hand_out(AttrList attrs) {
  auto h = std::make_unique<HeldList>();
  h->attrs = std::move(attrs);
  h->refresh();
  const uint32_t id = world().next_list++;
  world().lists[id] = std::move(h);
  return id;
}

// Null for 0 and for a list already freed. The pointer may be used only while g_mu is held.
HeldList* held(NDPSList list) {
  auto it = world().lists.find(list);
  return it == world().lists.end() ? nullptr : it->second.get();
}

std::string session_text(const NDPSSession* s) { return s ? std::to_string(s->id) : "null"; }

// The same prefix that expand puts in place of "N.".
const std::string kPrefix = "2.16.840.1.113719.1.4.";

}  // namespace

extern "C" {

int32_t DPPReadAttributes(const NDPSSession* session, uint32_t printer, const NDPSOid* object_class,
                          const NDPSOid* attributes, uint32_t attribute_count, uint32_t* count,
                          NDPSValue** values) {
  std::lock_guard lock(g_mu);
  Call c("DPPReadAttributes", session_text(session) + ", " + std::to_string(printer) + ", " +
                                  oid_text(object_class) + ", " + std::to_string(attribute_count));
  if (c.fault) return c.done(*c.fault);
  // The outputs are cleared only after this test, so on an injected fault or a bad parameter the
  // caller's variables keep what they held.
  if (!session || !count || !values || (attribute_count && !attributes) || attribute_count > 256)
    return c.done(NDPS_ERR_BAD_PARAMETER);
  *count = 0;
  *values = nullptr;
  Printer* p = find_printer(printer);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
  // Sized once and never grown, because the views filled below point into its elements. Handing
  // the block to the world moves only the pointer to it, not the values.
  auto block = std::make_unique<std::vector<Value>>(attribute_count);
  bool any = false;
  for (uint32_t i = 0; i < attribute_count; ++i) {
    const auto oid = decode_oid(&attributes[i]);
    const Attribute* a = oid ? find_attr(p->attributes, *oid) : nullptr;
    // Only the first value of an attribute is reported. Asked for three attributes of which the
    // printer has the second, the call answers a count of 3 with the kinds 0, its own and 0.
    if (a && !a->values.empty()) {
      (*block)[i] = a->values.front();
      any = true;
    }
  }
  // Success with a count of 0 and a null array, so there is nothing to free.
  if (!any) return c.done(NDPS_OK);
  auto* out = new NDPSValue[attribute_count];
  for (uint32_t i = 0; i < attribute_count; ++i) (*block)[i].fill(out[i]);
  world().value_blocks[out] = std::move(block);
  *count = attribute_count;
  *values = out;
  return c.done(NDPS_OK);
}

int32_t DPPReadPrinterInfo(const NDPSSession* session, uint32_t printer,
                           uint8_t record[NDPS_PRINTER_INFO_SIZE]) {
  std::lock_guard lock(g_mu);
  Call c("DPPReadPrinterInfo", session_text(session) + ", " + std::to_string(printer));
  if (c.fault) return c.done(*c.fault);
  if (!session || !record) return c.done(NDPS_ERR_BAD_PARAMETER);
  Printer* p = find_printer(printer);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
  std::memset(record, 0, NDPS_PRINTER_INFO_SIZE);
  // 255 code units and the terminator left by the memset take 512 bytes, well clear of the flags
  // at byte 644.
  const std::u16string name = utf16(p->info_name).substr(0, 255);
  for (size_t i = 0; i < name.size(); ++i) {
    record[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
    record[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  // Lowest byte first: flags of 0x01020304 are stored as 04 03 02 01 in bytes 644 to 647.
  for (int i = 0; i < 4; ++i) record[NDPS_PRINTER_INFO_FLAGS + i] = static_cast<uint8_t>(p->info_flags >> (8 * i));
  return c.done(NDPS_OK);
}

int32_t DPPReadStatus(const NDPSSession* session, uint32_t printer, NDPSList* list) {
  std::lock_guard lock(g_mu);
  Call c("DPPReadStatus", session_text(session) + ", " + std::to_string(printer));
  if (c.fault) return c.done(*c.fault);
  if (!session || !list) return c.done(NDPS_ERR_BAD_PARAMETER);
  Printer* p = find_printer(printer);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
  *list = hand_out(p->status);
  return c.done(NDPS_OK);
}

int32_t DPPEnumerateObjects(const NDPSSession* session, uint32_t printer, const NDPSOid* object_class,
                            uint32_t, uint32_t, NDPSObjectCallback callback, void* context) {
  std::vector<AttrList> objects;
  {
    std::lock_guard lock(g_mu);
    Call c("DPPEnumerateObjects",
           session_text(session) + ", " + std::to_string(printer) + ", " + oid_text(object_class));
    if (c.fault) return c.done(*c.fault);
    if (!session || !callback) return c.done(NDPS_ERR_BAD_PARAMETER);
    Printer* p = find_printer(printer);
    if (!p) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
    const auto cls = decode_oid(object_class);
    if (!cls) return c.done(NDPS_ERR_BAD_PARAMETER);
    for (const auto& [k, objs] : p->objects)
      if (k == *cls) objects = objs;
    // Logged as successful before any callback has run, so a callback that ends the enumeration
    // does not change this line. A class without objects is no error either; it gets the closing
    // call alone.
    c.done(NDPS_OK);
  }
  // The callbacks run outside the world's lock: they call back into it.
  uint32_t n = 0;
  // For two objects the callback sees (list, 0, 1), (list, 1, 2) and then (0, 2, 2). It works on
  // copies, so it may change the printer without disturbing the enumeration.
  for (const auto& o : objects) {
    NDPSList l;
    {
      std::lock_guard lock(g_mu);
      l = hand_out(o);
    }
    const int32_t rc = callback(l, context, n, n + 1, nullptr);
    ++n;
    {
      std::lock_guard lock(g_mu);
      // The list lives only for its callback, which must copy what it wants to keep. If the
      // callback already freed it, this erase finds nothing.
      world().lists.erase(l);
    }
    if (rc != 0) return rc;
  }
  // The result of this closing call becomes the result of the enumeration.
  return callback(0, context, n, n, nullptr);
}

int32_t DPPPrinterOperation(const NDPSSession* session, uint32_t printer, const NDPSOid* operation) {
  std::lock_guard lock(g_mu);
  const std::string op = oid_text(operation);
  Call c("DPPPrinterOperation", session_text(session) + ", " + std::to_string(printer) + ", " + op);
  if (c.fault) return c.done(*c.fault);
  Printer* p = find_printer(printer);
  // The printer is judged before the session: an unknown printer answers so even when the session
  // is null.
  if (!session || !p) return c.done(p ? NDPS_ERR_BAD_PARAMETER : NDPS_ERR_NO_SUCH_PRINTER);
  // Recorded before the operation is recognised, so operations() also shows those refused below.
  p->operations.push_back(op);
  // The printer agent's state follows what it was told.
  auto set = [&](const std::string& attr, Value v) { attr_for(p->status, kPrefix + attr).values = {v}; };
  Value v;
  if (op == kPrefix + "1.4.2") {
    v.kind = NDPS_KIND_OID;
    v.oid = encode_oid(kPrefix + "1.0.3");
    set("0.3.2.52", v);
  } else if (op == kPrefix + "1.4.3") {
    v.kind = NDPS_KIND_OID;
    v.oid = encode_oid("1.0.10175.1.0.0.6.30.1");
    set("0.3.2.52", v);
  } else if (op == kPrefix + "1.4.0" || op == kPrefix + "1.4.1") {
    v.kind = NDPS_KIND_INTEGER;
    v.integer = op == kPrefix + "1.4.1" ? 1 : 0;
    set("0.3.0.244", v);
  } else {
    return c.done(NDPS_ERR_BAD_PARAMETER);
  }
  return c.done(NDPS_OK);
}

int32_t DPPWriteAttributes(const NDPSSession* session, uint32_t printer, NDPSList list, uint32_t mode) {
  std::lock_guard lock(g_mu);
  Call c("DPPWriteAttributes", session_text(session) + ", " + std::to_string(printer) + ", " + std::to_string(list) +
                                   ", " + std::to_string(mode));
  if (c.fault) return c.done(*c.fault);
  Printer* p = find_printer(printer);
  HeldList* h = held(list);
  if (!session || !h) return c.done(NDPS_ERR_BAD_PARAMETER);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
  for (const auto& a : h->attrs) {
    auto& held_values = attr_for(p->attributes, a.oid).values;
    // With A held and B written, mode 2 leaves B and any other mode leaves A, B, of which
    // DPPReadAttributes still reports A. In mode 2 an attribute without values empties the one
    // held.
    if (mode == 2) held_values = a.values;
    else held_values.insert(held_values.end(), a.values.begin(), a.values.end());
  }
  return c.done(NDPS_OK);
}

int32_t DPACreateList(NDPSList* list) {
  std::lock_guard lock(g_mu);
  Call c("DPACreateList", "");
  if (c.fault) return c.done(*c.fault);
  if (!list) return c.done(NDPS_ERR_BAD_PARAMETER);
  *list = hand_out({});
  return c.done(NDPS_OK);
}

int32_t DPAAddAttribute(NDPSList list, const NDPSOid* attribute) {
  std::lock_guard lock(g_mu);
  Call c("DPAAddAttribute", std::to_string(list) + ", " + oid_text(attribute));
  if (c.fault) return c.done(*c.fault);
  HeldList* h = held(list);
  const auto oid = decode_oid(attribute);
  if (!h || !oid) return c.done(NDPS_ERR_BAD_PARAMETER);
  // Appended even when the list already has this attribute, because DPAAddValue always adds to the
  // last one.
  h->attrs.push_back({*oid, {}});
  h->refresh();
  return c.done(NDPS_OK);
}

int32_t DPAAddValue(NDPSList list, const NDPSValue* value) {
  std::lock_guard lock(g_mu);
  Call c("DPAAddValue", std::to_string(list) + ", kind " + std::to_string(value ? value->kind : 0));
  if (c.fault) return c.done(*c.fault);
  HeldList* h = held(list);
  // An empty list is refused since there is no attribute to take the value. The lengths are
  // bounded and checked against null pointers before anything is copied.
  if (!h || !value || h->attrs.empty() || value->text_length > 4096 ||
      (value->text_length && !value->text) || value->oid.length > 129 || (value->oid.length && !value->oid.ber))
    return c.done(NDPS_ERR_BAD_PARAMETER);
  Value v;
  v.kind = value->kind;
  v.subkind = value->subkind;
  v.integer = value->integer;
  // Copied by the length given, not up to a terminator. The list owns its copies, so the caller
  // may drop its buffers afterwards.
  if (value->text_length) v.text.assign(reinterpret_cast<const char16_t*>(value->text), value->text_length);
  if (value->oid.length) v.oid.assign(value->oid.ber, value->oid.ber + value->oid.length);
  v.time = value->time;
  v.number1 = value->number1;
  v.number2 = value->number2;
  // The value joins the list only after all three texts have passed, so a refusal leaves the list
  // as it was.
  for (int i = 0; i < 3; ++i) {
    if (value->text_lengths[i] > 4096 || (value->text_lengths[i] && !value->texts[i])) return c.done(NDPS_ERR_BAD_PARAMETER);
    if (value->text_lengths[i])
      v.texts[i].assign(reinterpret_cast<const char16_t*>(value->texts[i]), value->text_lengths[i]);
  }
  h->attrs.back().values.push_back(std::move(v));
  h->refresh();
  return c.done(NDPS_OK);
}

int32_t DPALookupAttribute(NDPSList list, const NDPSValue** value, const NDPSOid* attribute) {
  std::lock_guard lock(g_mu);
  const std::string name = oid_text(attribute);
  Call c("DPALookupAttribute", std::to_string(list) + ", " + name);
  if (c.fault) return c.done(*c.fault);
  HeldList* h = held(list);
  if (!h || !value) return c.done(NDPS_ERR_BAD_PARAMETER);
  for (size_t i = 0; i < h->attrs.size(); ++i) {
    // An attribute without values is passed over, so a later one with the same identifier can
    // still answer.
    if (h->attrs[i].oid != name || h->views[i].empty()) continue;
    *value = &h->views[i].front();
    return c.done(NDPS_OK);
  }
  return c.done(NDPS_ERR_NO_SUCH_ATTRIBUTE);
}

int32_t DPAWalkValues(NDPSList list, const NDPSOid* attribute, NDPSValueCallback callback, void* context) {
  std::vector<NDPSValue> values;
  {
    std::lock_guard lock(g_mu);
    const std::string name = oid_text(attribute);
    Call c("DPAWalkValues", std::to_string(list) + ", " + name);
    if (c.fault) return c.done(*c.fault);
    HeldList* h = held(list);
    if (!h || !callback) return c.done(NDPS_ERR_BAD_PARAMETER);
    // Takes the first attribute of that name, with or without values, unlike DPALookupAttribute,
    // which skips an empty one.
    size_t i = 0;
    while (i < h->attrs.size() && h->attrs[i].oid != name) ++i;
    if (i == h->attrs.size()) return c.done(NDPS_ERR_NO_SUCH_ATTRIBUTE);
    values = h->views[i];
    c.done(NDPS_OK);
  }
  // The views stay valid while the list lives; the caller holds it.
  for (const auto& v : values)
    if (callback(&v, context) != 0) break;
  // Success even when the callback stopped the walk; its result is not passed on.
  return NDPS_OK;
}

// Touches no shared state and so takes no lock. An unreadable identifier gives an error code
// rather than 1, and is unequal even to itself.
int32_t DPACompareOid(const NDPSOid* a, const NDPSOid* b) {
  const auto x = decode_oid(a), y = decode_oid(b);
  if (!x || !y) return NDPS_ERR_BAD_PARAMETER;
  return *x == *y ? 0 : 1;
}

int32_t DPAOidToName(const NDPSSession* session, const NDPSOid* oid, uint16_t* name, uint32_t capacity) {
  std::lock_guard lock(g_mu);
  const std::string text = oid_text(oid);
  Call c("DPAOidToName", session_text(session) + ", " + text);
  if (c.fault) return c.done(*c.fault);
  if (!session || !name || capacity == 0) return c.done(NDPS_ERR_BAD_PARAMETER);
  auto it = world().names.find(text);
  if (it == world().names.end()) return c.done(NDPS_ERR_NOT_FOUND);
  const std::u16string n = utf16(it->second);
  // A name that does not fit is not cut: nothing is written, and five characters need a capacity
  // of 6.
  if (n.size() + 1 > capacity) return c.done(NDPS_ERR_BUFFER_TOO_SMALL);
  std::memcpy(name, n.c_str(), (n.size() + 1) * 2);
  return c.done(NDPS_OK);
}

int32_t DPAFreeList(NDPSList list) {
  std::lock_guard lock(g_mu);
  Call c("DPAFreeList", std::to_string(list));
  // Erase answers how many entries it removed, so an unknown handle or a second free becomes an
  // error.
  return c.done(world().lists.erase(list) ? NDPS_OK : NDPS_ERR_BAD_PARAMETER);
}

int32_t DPAFreeValues(NDPSValue* values) {
  std::lock_guard lock(g_mu);
  Call c("DPAFreeValues", values ? "values" : "null");
  // Only arrays handed out by DPPReadAttributes are known here, so null or an array already freed
  // is refused before delete is reached.
  auto it = world().value_blocks.find(values);
  if (it == world().value_blocks.end()) return c.done(NDPS_ERR_BAD_PARAMETER);
  world().value_blocks.erase(it);
  delete[] values;
  return c.done(NDPS_OK);
}

int32_t LOCUnicodeToLocal(uint32_t conversion, char* dest, uint32_t capacity, const uint16_t* src,
                          uint32_t* length) {
  // The handle only has to be nonzero; its value selects nothing.
  if (conversion == 0) return NDPS_ERR_CONVERSION;
  if (!dest || !src || capacity == 0) return NDPS_ERR_BAD_PARAMETER;
  uint32_t n = 0;
  // Stops one short of the capacity to keep room for the terminator. A longer text is cut and
  // still succeeds: "ABCDE" into 4 bytes gives "ABC" and a length of 3.
  for (; src[n] && n + 1 < capacity; ++n) dest[n] = platform::text::from_unicode(src[n]);
  dest[n] = 0;
  if (length) *length = n;
  return NDPS_OK;
}

int32_t LOCLocalToUnicode(uint32_t conversion, uint16_t* dest, uint32_t capacity, const char* src,
                          uint32_t* length) {
  if (conversion == 0) return NDPS_ERR_CONVERSION;
  if (!dest || !src || capacity == 0) return NDPS_ERR_BAD_PARAMETER;
  uint32_t n = 0;
  // Each byte goes through uint8_t because char may be signed, and 0xE9 would otherwise arrive as
  // a negative number. Long texts are cut as in LOCUnicodeToLocal.
  for (; src[n] && n + 1 < capacity; ++n)
    dest[n] = static_cast<uint16_t>(platform::text::to_unicode(static_cast<uint8_t>(src[n])));
  dest[n] = 0;
  if (length) *length = n;
  return NDPS_OK;
}

int32_t DPSReadAgentEntries(const NDPSSession* session, uint32_t selector, NDPSAgentEntryCallback callback,
                            void* context) {
  std::vector<std::array<std::u16string, 3>> entries;
  {
    std::lock_guard lock(g_mu);
    Call c("DPSReadAgentEntries", session_text(session) + ", " + std::to_string(selector));
    if (c.fault) return c.done(*c.fault);
    if (!session || !callback) return c.done(NDPS_ERR_BAD_PARAMETER);
    auto it = world().agent_entries.find(selector);
    // A selector without entries is no error; the callback is simply not called.
    if (it != world().agent_entries.end()) entries = it->second;
    c.done(NDPS_OK);
  }
  // Runs on the copy without the lock, so callbacks may call the library. The texts they receive
  // live only until this function returns.
  for (const auto& e : entries) {
    const uint16_t* texts[3];
    uint32_t lengths[3];
    for (int i = 0; i < 3; ++i) {
      texts[i] = reinterpret_cast<const uint16_t*>(e[i].c_str());
      lengths[i] = static_cast<uint32_t>(e[i].size());
    }
    if (const int32_t rc = callback(texts, lengths, context)) return rc;
  }
  return NDPS_OK;
}

int32_t DPSAddEventProfile(const NDPSSession* session, uint32_t printer, const NDPSEventProfile* profile,
                           uint32_t* profile_id) {
  std::lock_guard lock(g_mu);
  std::string owner, event = "?";
  if (profile) {
    // This runs before the profile is checked, because the log line needs the owner. The bound of
    // 32 keeps it inside the array whatever length was given.
    for (uint32_t i = 0; i < profile->owner_length && i < 32; ++i)
      owner += platform::text::from_unicode(profile->owner[i]);
    // The event's length counts two more than its encoding, so 12 encoded bytes arrive as 14.
    // Below 2 the subtraction would wrap round to a huge length.
    if (profile->event_length >= 2) {
      const NDPSOid o{profile->event_length - 2, profile->event};
      event = oid_text(&o);
    }
  }
  Call c("DPSAddEventProfile", session_text(session) + ", " + std::to_string(printer) + ", " + owner + ", " + event);
  if (c.fault) return c.done(*c.fault);
  if (!session || !profile || !profile_id || profile->owner_length == 0 || profile->owner_length > 32 ||
      event == "?")
    return c.done(NDPS_ERR_BAD_PARAMETER);
  if (!find_printer(printer)) return c.done(NDPS_ERR_NO_SUCH_PRINTER);
  const uint32_t id = world().next_profile++;
  // Only the printer is kept from the profile; it starts inactive, with no callback and no class.
  world().profiles[id] = Profile{printer};
  *profile_id = id;
  return c.done(NDPS_OK);
}

namespace {
Profile* find_profile(uint32_t id) {
  auto it = world().profiles.find(id);
  return it == world().profiles.end() ? nullptr : &it->second;
}
}  // namespace

int32_t DPSAddEventList(const NDPSSession* session, uint32_t profile_id, const NDPSOid* object_class) {
  std::lock_guard lock(g_mu);
  Call c("DPSAddEventList", session_text(session) + ", " + std::to_string(profile_id) + ", " + oid_text(object_class));
  if (c.fault) return c.done(*c.fault);
  Profile* p = find_profile(profile_id);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PROFILE);
  if (!session || !decode_oid(object_class)) return c.done(NDPS_ERR_BAD_PARAMETER);
  // The class must be readable but is not stored; only the fact that one was given matters to
  // DPSActivateProfile.
  p->listed = true;
  return c.done(NDPS_OK);
}

int32_t DPSSetEventCallback(const NDPSSession* session, uint32_t profile_id, NDPSEventCallback callback) {
  std::lock_guard lock(g_mu);
  Call c("DPSSetEventCallback", session_text(session) + ", " + std::to_string(profile_id));
  if (c.fault) return c.done(*c.fault);
  Profile* p = find_profile(profile_id);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PROFILE);
  if (!session || !callback) return c.done(NDPS_ERR_BAD_PARAMETER);
  // May also be called on an active profile; the next fire_event uses the new callback.
  p->callback = callback;
  return c.done(NDPS_OK);
}

int32_t DPSActivateProfile(const NDPSSession* session, uint32_t profile_id) {
  std::lock_guard lock(g_mu);
  Call c("DPSActivateProfile", session_text(session) + ", " + std::to_string(profile_id));
  if (c.fault) return c.done(*c.fault);
  Profile* p = find_profile(profile_id);
  if (!p) return c.done(NDPS_ERR_NO_SUCH_PROFILE);
  // Both earlier steps must be done, which also means fire_event never meets an active profile
  // without a callback.
  if (!session || !p->callback || !p->listed) return c.done(NDPS_ERR_BAD_PARAMETER);
  p->active = true;
  return c.done(NDPS_OK);
}

int32_t DPSReleaseProfile(const NDPSSession* session, uint32_t profile_id) {
  std::lock_guard lock(g_mu);
  Call c("DPSReleaseProfile", session_text(session) + ", " + std::to_string(profile_id));
  if (c.fault) return c.done(*c.fault);
  // Erasing the profile also ends its activity, so there is no separate step to deactivate it.
  return c.done(world().profiles.erase(profile_id) ? NDPS_OK : NDPS_ERR_NO_SUCH_PROFILE);
}

int32_t DPLGetDirectoryContext(const NDPSSession* session, int32_t* context) {
  std::lock_guard lock(g_mu);
  Call c("DPLGetDirectoryContext", session_text(session));
  if (c.fault) return c.done(*c.fault);
  if (!session || !context) return c.done(NDPS_ERR_BAD_PARAMETER);
  *context = session->directory_context;
  return c.done(NDPS_OK);
}

int32_t SnapinFindFile(const char* file, char* folder, uint32_t capacity) {
  std::lock_guard lock(g_mu);
  // Reads at most 260 bytes, so a longer or unterminated name is cut there. Null becomes an empty
  // name, which is refused below.
  const std::string name = file ? std::string(file, strnlen(file, 260)) : "";
  Call c("SnapinFindFile", name);
  if (c.fault) return c.done(*c.fault);
  // The name is compared with single directory entries, so one with a slash could not match.
  if (name.empty() || !folder || capacity == 0 || name.find('/') != std::string::npos)
    return c.done(NDPS_ERR_BAD_PARAMETER);
  // Folders are tried in their given order and the first that has the file wins. One that cannot
  // be opened is skipped.
  for (const auto& dir : world().search_folders) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    bool found = false;
    while (dirent* e = ::readdir(d))
      if (platform::text::equal_nocase(e->d_name, name)) found = true;
    ::closedir(d);
    if (!found) continue;
    // Ends the search with an error instead of going on to a later folder with a shorter path.
    if (dir.size() + 1 > capacity) return c.done(NDPS_ERR_BUFFER_TOO_SMALL);
    std::memcpy(folder, dir.c_str(), dir.size() + 1);
    return c.done(NDPS_OK);
  }
  return c.done(NDPS_ERR_NOT_FOUND);
}

int32_t SnapinGetQueueText(char* text, uint32_t capacity) {
  std::lock_guard lock(g_mu);
  Call c("SnapinGetQueueText", "");
  if (c.fault) return c.done(*c.fault);
  if (!text || capacity == 0) return c.done(NDPS_ERR_BAD_PARAMETER);
  platform::text::copy_field(text, capacity, world().queue_text);
  return c.done(NDPS_OK);
}

}  // extern "C"

namespace ndpsworld {

bool load_fixture_text(std::string_view text, std::string* error) {
  // Exceptions are turned off here, so malformed text comes back as a discarded value and is
  // handled with the test below.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "the fixture is not a JSON object";
    std::lock_guard lock(g_mu);
    // The previous world is dropped even though the text was unusable, so a test cannot go on with
    // an older fixture unnoticed.
    world() = World{};
    world().loaded = true;
    return false;
  }
  return load_json(j, error);
}

bool load_from_environment(std::string* error) {
  const char* path = std::getenv("BRELLOC_NETWARE");
  // Without a path the empty world is a success; a path that cannot be read is a failure. In both
  // cases the world ends up loaded and empty.
  if (!path || !*path) return load_json(json::object(), error);
  std::ifstream in(path);
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = std::string("cannot read ") + path;
    // Installs the empty world for its effect and turns its success into false. No error pointer
    // is passed, so the message just set stays.
    return load_json(json::object(), nullptr) && false;
  }
  return load_json(j.value("ndps", json::object()), error);
}

bool update_printer(uint32_t handle, std::string_view text, std::string* error) {
  json j = json::parse(text, nullptr, false);
  std::lock_guard lock(g_mu);
  ensure_loaded();
  Printer* p = find_printer(handle);
  if (j.is_discarded() || !j.is_object() || !p) {
    if (error) *error = p ? "not a JSON object" : "no such printer";
    return false;
  }
  // The members are read into a copy that replaces the printer only at the end, so a bad value
  // leaves the printer exactly as it was.
  Printer copy = *p;
  try {
    parse_printer_members(copy, j);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  *p = std::move(copy);
  return true;
}

void set_search_folders(const std::vector<std::string>& folders) {
  std::lock_guard lock(g_mu);
  // Loads first: otherwise the next call would load the environment's fixture over the folders set
  // here. inject_fault does the same for its faults.
  ensure_loaded();
  world().search_folders = folders;
}

std::vector<std::string> call_log() {
  std::lock_guard lock(g_mu);
  return world().log;
}

void clear_call_log() {
  std::lock_guard lock(g_mu);
  // Clears the lines only; faults keep their counts and printers their recorded operations.
  world().log.clear();
}

void inject_fault(std::string_view call, int32_t code, int64_t times, int64_t after) {
  std::lock_guard lock(g_mu);
  ensure_loaded();
  // Zero times adds nothing, while a negative number makes the fault permanent.
  if (times != 0) world().faults.push_back({std::string(call), code, times, after});
}

std::vector<std::string> operations(uint32_t printer) {
  std::lock_guard lock(g_mu);
  const Printer* p = find_printer(printer);
  return p ? p->operations : std::vector<std::string>{};
}

int live_profiles() {
  std::lock_guard lock(g_mu);
  return static_cast<int>(world().profiles.size());
}

int fire_event(uint32_t printer) {
  std::vector<NDPSEventCallback> callbacks;
  {
    // The callbacks are copied out, so a profile released by another thread after this block is
    // still called once for this event.
    std::lock_guard lock(g_mu);
    for (const auto& [id, p] : world().profiles)
      if (p.printer == printer && p.active && p.callback) callbacks.push_back(p.callback);
  }
  // The lock must be free here. A callback that uses the library takes g_mu on the new thread,
  // where its being recursive does not help, and with the lock held the join would wait forever.
  std::thread service([&] {
    for (auto cb : callbacks) cb(printer, 1, 0, 0);
  });
  service.join();
  // Counts profiles, not distinct functions: one callback set on two active profiles runs twice
  // and counts as 2.
  return static_cast<int>(callbacks.size());
}

}  // namespace ndpsworld
