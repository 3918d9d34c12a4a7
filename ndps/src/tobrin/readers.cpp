/*
 * Turns what the NDPS client library returns for one printer into plain structures and strings
 * that the dialogs can show. Identifiers are written as dotted text and wrapped in Oid for a call;
 * objects are visited through for_each_object, their attributes fetched with lookup, and 16-bit
 * text goes through convert. Whatever is kept is copied out before the list is freed or the
 * callback returns. Between reads the object remembers only the agent name and the printer
 * description, both stored by ReadPrinterInformation; the other reads ask the library afresh each
 * time.
 */
#include "readers.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "oid.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "resources.h"

namespace tobrin {

namespace {

namespace text = platform::text;
namespace ui = platform::ui;

// The state codes of the printer's status values, tested in this order.
struct StateCode {
  const char* oid;
  int code;
};
constexpr StateCode kStateCodes[] = {
    {"N.0.23.2.301", 1}, {"N.0.23.2.300", 3}, {"N.0.23.2.808", 2},
    {"N.0.23.2.1800", 4}, {"N.0.23.2.1622", 5}, {"N.0.23.2.1701", 6},
};
// Any one of these values of N.0.3.2.52 counts as paused.
constexpr const char* kPausedValues[] = {"D.30.4", "N.1.0.3", "N.1.0.4"};

constexpr size_t kMaxPanelLines = 3, kMaxStatusEntries = 10;

// Which device record field an attribute fills, in the order they are asked.
enum class Field { TextA, NumberA, TextB, TextC, NumberB, NumberC, NumberD, Web, Details };
struct RecordAttribute {
  const char* oid;
  Field field;
};
// Answers are matched to rows by position, so a row's place decides both what is asked and how the
// answer is read. An attribute added here needs its Field and a case in ReadDeviceRecord.
constexpr RecordAttribute kRecordAttributes[] = {
    {"N.0.3.3.111.1.0", Field::TextB},   {"N.0.3.3.111.2.0", Field::TextC},
    {"N.0.3.2.68", Field::NumberA},      {"N.0.3.3.111.7.0", Field::TextA},
    {"N.0.3.3.111.3.0", Field::NumberB}, {"N.0.3.3.111.4.0", Field::NumberC},
    {"N.0.3.0.78", Field::NumberD},      {"N.0.3.3.111.0.0", Field::Web},
    {"N.0.3.3.111.6.0", Field::Details},
};

// The object lists: class, capacity, the field that holds the unit number
// and index, and the attribute of each field.
struct ListRow {
  int field;
  const char* oid;
};
struct ListSpec {
  const char* object_class;
  size_t capacity;
  int unit_field;
  std::vector<ListRow> rows;
};

// The tables hold vectors, so they are built on the first call and then live as long as the
// program, which keeps the returned reference valid. Fields 1 to 6 can receive text and fields up
// to 24 a number; a row beyond those bounds would be dropped by ReadObjectList.
const ListSpec& list_spec(ObjectList which) {
  static const ListSpec a{"N.0.15", 10, 7,
      {{1, "N.0.15.1.8.2.18"}, {2, "N.0.15.1.8.2.15"}, {7, "N.0.15.1.8.2.1"}, {8, "N.0.15.1.8.2.8"},
       {9, "N.0.15.1.8.2.9"}, {10, "N.0.15.1.8.2.10"}, {11, "N.0.15.1.8.2.2"}, {12, "N.0.15.1.8.2.3"},
       {13, "N.0.15.1.8.2.4"}, {14, "N.0.15.1.8.2.6"}, {15, "N.0.15.1.8.2.5"}, {16, "N.0.15.1.8.2.7"},
       {17, "N.0.15.1.8.2.11"}, {18, "N.0.15.1.8.2.19"}}};
  static const ListSpec b{"N.0.28", 5, 1, {{1, "N.0.28.1.15.1.1"}, {5, "N.0.28.1.15.1.5"}}};
  static const ListSpec c{"N.0.16", 10, 7,
      {{1, "N.0.16.1.9.2.12"}, {2, "N.0.16.1.9.2.9"}, {7, "N.0.16.1.9.2.1"}, {8, "N.0.16.1.9.2.3"},
       {9, "N.0.16.1.9.2.4"}, {10, "N.0.16.1.9.2.5"}, {11, "N.0.16.1.9.2.2"}, {12, "N.0.16.1.9.2.14"},
       {13, "N.0.16.1.9.2.15"}, {14, "N.0.16.1.9.2.16"}, {15, "N.0.16.1.9.2.17"}, {16, "N.0.16.1.9.2.18"},
       {17, "N.0.16.1.9.2.19"}, {18, "N.0.16.1.9.2.20"}, {19, "N.0.16.1.9.2.6"}, {20, "N.0.16.1.9.2.13"},
       {21, "N.0.16.1.9.2.21"}, {22, "N.0.16.1.9.2.22"}, {23, "N.0.16.1.9.2.23"}, {24, "N.0.16.1.9.2.24"}}};
  return which == ObjectList::A ? a : which == ObjectList::B ? b : c;
}

bool is_integer(uint32_t kind) { return kind == NDPS_KIND_INTEGER || kind == NDPS_KIND_CARDINAL; }

// A value without encoded bytes matches nothing and is not handed to the comparison.
bool same_oid(const NDPSOid& value, const char* dotted) {
  const Oid o(dotted);
  const NDPSOid v = o.view();
  return value.ber && DPACompareOid(&value, &v) == 0;
}

// Enumerates the objects of a class, skipping the call that carries none.
template <class F>
int32_t for_each_object(const NDPSSession* session, uint32_t printer, const char* cls, F&& f) {
  // The callable travels through the library as a plain context pointer, because a lambda with
  // captures cannot become a C callback. Pass a temporary lambda: for a named one F would be a
  // reference type, and the cast to F* would not compile. The result is the enumeration's own, and
  // the callers here go on with whatever was visited.
  const Oid o(cls);
  const NDPSOid c = o.view();
  auto cb = [](NDPSList list, void* ctx, uint32_t before, uint32_t number, const NDPSValue*) -> int32_t {
    if (before == number || !list) return 0;
    (*static_cast<F*>(ctx))(list, number);
    return 0;
  };
  return DPPEnumerateObjects(session, printer, &c, 0, 0, cb, &f);
}

// Null covers both an absent attribute and a failed lookup, so callers have one thing to test.
// They use the pointer only while the list is still held.
const NDPSValue* lookup(NDPSList list, const char* dotted) {
  const Oid o(dotted);
  const NDPSOid a = o.view();
  const NDPSValue* v = nullptr;
  return DPALookupAttribute(list, &v, &a) == 0 ? v : nullptr;
}

// The number after the first word of a text ("%s %d"); 0 when none.
int parse_after_word(const std::string& s) {
  // The width 129 leaves room for the terminator in 130 bytes. "Tray 3" gives 3, while "Tray" or
  // "Tray x" converts only one item and gives 0.
  char word[130];
  int n = 0;
  return std::sscanf(s.c_str(), "%129s %d", word, &n) == 2 ? n : 0;
}

}  // namespace

std::optional<std::string> CNdpsPrinter::convert(const uint16_t* units, size_t max_units) const {
  if (!session_ || !units) return std::nullopt;
  // The source need not be terminated: copying stops at the first zero or after max_units, and a
  // terminator is then added for the library. Callers can therefore pass a field's fixed size as
  // the limit.
  std::vector<uint16_t> bounded;
  for (size_t i = 0; i < max_units && units[i]; ++i) bounded.push_back(units[i]);
  bounded.push_back(0);
  std::vector<char> local(bounded.size() + 1);
  uint32_t len = 0;
  if (LOCUnicodeToLocal(session_->conversion, local.data(), static_cast<uint32_t>(local.size()),
                        bounded.data(), &len) != 0)
    return std::nullopt;
  // The reported length is capped below the buffer's size, so the view cannot run past its end.
  return text::to_utf8(std::string_view(local.data(), std::min<size_t>(len, local.size() - 1)));
}

bool CNdpsPrinter::ReadDeviceRecord(DeviceRecord& r) {
  // Zeroing makes every field left unfilled read as an empty text or 0, including on the early
  // returns; the information tree relies on this when it tests details_present.
  std::memset(&r, 0, sizeof r);
  std::vector<Oid> oids;
  std::vector<NDPSOid> asked;
  for (const auto& a : kRecordAttributes) oids.emplace_back(a.oid);
  // The views are taken in a second loop, once oids has stopped growing, because growth moves the
  // Oid objects to new storage.
  for (const auto& o : oids) asked.push_back(o.view());
  const Oid cls("N.0.3");
  const NDPSOid c = cls.view();
  uint32_t count = 0;
  NDPSValue* values = nullptr;
  if (DPPReadAttributes(session_, printer_, &c, asked.data(), static_cast<uint32_t>(asked.size()), &count,
                        &values) != 0)
    return false;
  if (count == 0 || !values) return false;
  auto local = [&](const NDPSValue& v) -> std::string {
    const auto s = convert(v.text, v.text_length);
    return s ? text::from_utf8(*s) : std::string();
  };
  // The count comes from the library, so it is capped by the table that says what each position
  // means. With fewer answers than rows, the remaining fields stay zero.
  const size_t n = std::min<size_t>(count, std::size(kRecordAttributes));
  for (size_t i = 0; i < n; ++i) {
    const NDPSValue& v = values[i];
    // A value of an unexpected kind is passed over and its field keeps the zero from the start.
    const bool is_text = v.kind == NDPS_KIND_TEXT && v.text;
    switch (kRecordAttributes[i].field) {
      case Field::TextA: if (is_text) text::copy_field(r.text_a, local(v)); break;
      case Field::TextB: if (is_text) text::copy_field(r.text_b, local(v)); break;
      case Field::TextC: if (is_text) text::copy_field(r.text_c, local(v)); break;
      case Field::Web:
        // An address that does not fit is no address: cut short it would
        // lead somewhere else.
        if (is_text) {
          const std::string value = local(v);
          text::copy_field(r.web_address, value.size() <= 44 ? "http://" + value : std::string("http://"));
        }
        break;
      case Field::NumberA: if (is_integer(v.kind)) r.number_a = static_cast<uint32_t>(v.integer); break;
      case Field::NumberB: if (is_integer(v.kind)) r.number_b = static_cast<uint32_t>(v.integer); break;
      case Field::NumberC: if (is_integer(v.kind)) r.number_c = static_cast<uint32_t>(v.integer); break;
      case Field::NumberD: if (is_integer(v.kind)) r.number_d = static_cast<uint32_t>(v.integer); break;
      case Field::Details: if (is_integer(v.kind)) r.details_present = static_cast<uint32_t>(v.integer); break;
    }
  }
  DPAFreeValues(values);
  return true;
}

std::vector<FrontPanelLine> CNdpsPrinter::ReadFrontPanel() {
  std::vector<FrontPanelLine> lines;
  for_each_object(session_, printer_, "N.0.34", [&](NDPSList list, uint32_t number) {
    // Objects numbered above 100 are passed over before any attribute is looked up.
    if (number > 100) return;
    const NDPSValue* t = lookup(list, "N.0.34.1.0.5.2");
    const NDPSValue* n = lookup(list, "N.0.34.1.0.5.1");
    if (!t || !n || !t->text || !is_integer(n->kind)) return;
    // The text's data up to 128 bytes.
    const auto s = convert(t->text, std::min<size_t>(t->text_length, 64));
    if (!s) return;
    const int value = n->integer;
    FrontPanelLine line{value / 100 + 1, *s, value % 100};
    // The line number is left out of the comparison, so the same text on two lines of a panel is
    // kept once, with the line seen first. The same text on another panel is a separate entry.
    for (const auto& l : lines)
      if (l.panel == line.panel && l.text == line.text) return;
    if (lines.size() < kMaxPanelLines) lines.push_back(std::move(line));
  });
  return lines;
}

std::vector<StatusEntry> CNdpsPrinter::ReadStatusList() {
  // Taken once, so that all entries made up here rather than read from a recognised value carry
  // the same time.
  const uint32_t now = static_cast<uint32_t>(platform::wall_time());
  NDPSList list = 0;
  if (DPPReadStatus(session_, printer_, &list) != 0)
    return {StatusEntry{kStateUnreadable, load_string(1677), now}};
  std::vector<StatusEntry> entries;
  const Oid attr("N.0.3.2.1");
  const NDPSOid a = attr.view();
  // The callback is a plain function pointer and can capture nothing, so what it needs is passed
  // through this structure, which stays in scope for the whole walk.
  struct Walk {
    CNdpsPrinter* self;
    std::vector<StatusEntry>* entries;
    uint32_t now;
  } walk{this, &entries, now};
  auto cb = [](const NDPSValue* v, void* ctx) -> int32_t {
    auto& w = *static_cast<Walk*>(ctx);
    // Ten entries are stored at most; a value met after that adds nothing.
    if (w.entries->size() >= kMaxStatusEntries) return 1;
    StatusEntry e;
    // A value that is not an identifier still yields an entry of code 106: its own text when that
    // converts to something non-empty, otherwise string 1678.
    if (v->kind != NDPS_KIND_OID) {
      const auto s = w.self->convert(v->text, 128);
      w.entries->push_back({kStateUnknownValue, s && !s->empty() ? *s : load_string(1678), w.now});
      return 0;
    }
    for (const auto& sc : kStateCodes) {
      if (!same_oid(v->oid, sc.oid)) continue;
      e.code = sc.code;
      // A recognised value keeps its own time and numbers, unlike the made-up entries, which take
      // the time of the read.
      e.time = v->time;
      e.number1 = v->number1;
      e.number2 = v->number2;
      if (const auto t = w.self->convert(v->text, 128)) e.parsed = parse_after_word(*t);
      uint16_t name[256];
      std::optional<std::string> resolved;
      if (DPAOidToName(w.self->session_, &v->oid, name, 256) == 0) resolved = w.self->convert(name, 255);
      // The name is looked up in the library; string 1679 stands in when the lookup or the
      // conversion fails, so the entry and its code are kept either way.
      e.text = resolved ? *resolved : load_string(1679);
      w.entries->push_back(std::move(e));
      return 0;
    }
    // Reached when no row of kStateCodes matches the identifier.
    w.entries->push_back({kStateUnknownValue, load_string(1678), w.now});
    return 0;
  };
  const int32_t rc = DPAWalkValues(list, &a, cb, &walk);
  // Freed before the result is examined, so that each return below leaves no list behind. The
  // entries hold copies and do not depend on it.
  DPAFreeList(list);
  // A printer without the attribute has an empty list, which ReadStateCode reports as 0; other
  // failures become a single entry in place of whatever had been gathered.
  if (rc == NDPS_ERR_NO_SUCH_ATTRIBUTE) return {};
  if (rc != 0) return {StatusEntry{kStateNotWalked, load_string(1678), now}};
  return entries;
}

// Makes a full status read for one number. Entries keep the order in which the library walks the
// values, so the first value decides the code; a failed read shows up as 101.
int CNdpsPrinter::ReadStateCode() {
  const auto list = ReadStatusList();
  return list.empty() ? 0 : list.front().code;
}

void CNdpsPrinter::ReadPauseAndSpooling(bool& paused, bool& spooling_off) {
  paused = spooling_off = false;
  NDPSList list = 0;
  if (DPPReadStatus(session_, printer_, &list) != 0) return;
  if (const NDPSValue* v = lookup(list, "N.0.3.2.52"); v && v->kind == NDPS_KIND_OID)
    for (const char* p : kPausedValues)
      if (same_oid(v->oid, p)) paused = true;
  // Spooling counts as off only when the attribute is there, is an integer and equals 0. A missing
  // attribute leaves it reported as on.
  if (const NDPSValue* v = lookup(list, "N.0.3.0.244"); v && is_integer(v->kind)) spooling_off = v->integer == 0;
  DPAFreeList(list);
}

// Works in three stages: description, server names, then the information record. Only the last
// decides the result, so a failure there can follow a changed description and boxes already shown,
// while agent_name_ and extra_actions stay as they were.
int32_t CNdpsPrinter::ReadPrinterInformation(const std::string& printer_text, bool& extra_actions) {
  // The printer object of the page's printer; the enumerations' failures
  // leave what they would have found as it was.
  for_each_object(session_, printer_, "N.0.3", [&](NDPSList list, uint32_t) {
    const NDPSValue* name = lookup(list, "N.0.3.2.35");
    if (!name || name->kind != NDPS_KIND_AGENT_TEXT || !name->text) return;
    const auto shown = convert(name->text, name->text_length);
    // The comparison ignores case and is made in the local code page, the form in which
    // printer_text is given.
    if (!shown || !text::equal_nocase(text::from_utf8(*shown), printer_text)) return;
    const NDPSValue* description = lookup(list, "N.0.3.0.3");
    if (!description || description->kind != NDPS_KIND_TEXT || !description->text) return;
    if (const auto d = convert(description->text, description->text_length)) printer_description_ = *d;
  });
  // Every server name the printer's objects hold, each in its box.
  std::vector<std::string> servers;
  for_each_object(session_, printer_, "N.0.0", [&](NDPSList list, uint32_t) {
    const NDPSValue* server = lookup(list, "N.0.0.0.12");
    if (!server || server->kind != NDPS_KIND_SERVER_TEXT || !server->text) return;
    if (const auto s = convert(server->text, server->text_length)) servers.push_back(*s);
  });
  // Shown once the scan is over, never from inside the library's callback.
  for (const std::string& s : servers) ui::messages().Show(s, "Server Name", ui::MB_OK);
  uint8_t record[NDPS_PRINTER_INFO_SIZE] = {};
  const int32_t rc = DPPReadPrinterInfo(session_, printer_, record);
  if (rc != 0) return rc;
  uint16_t name[256] = {};
  // Two bytes make one unit, low byte first: 0x41, 0x00 gives 0x0041, "A". The loop ends before
  // the flags, and the last element of name stays zero as terminator.
  for (size_t i = 0; i + 1 < std::size(name) && 2 * i + 1 < NDPS_PRINTER_INFO_FLAGS; ++i)
    name[i] = static_cast<uint16_t>(record[2 * i] | (record[2 * i + 1] << 8));
  agent_name_ = convert(name, 255).value_or("");
  // The flags are also stored low byte first. The top byte is widened before its shift, since
  // shifting a value of 0x80 or more by 24 would not fit a signed int.
  const uint32_t flags = record[NDPS_PRINTER_INFO_FLAGS] | (record[NDPS_PRINTER_INFO_FLAGS + 1] << 8) |
                         (record[NDPS_PRINTER_INFO_FLAGS + 2] << 16) |
                         (uint32_t(record[NDPS_PRINTER_INFO_FLAGS + 3]) << 24);
  // extra_actions is only ever raised here, so the caller must set it to false beforehand.
  if (flags == 0) extra_actions = true;
  return 0;
}

std::vector<ObjectRecord> CNdpsPrinter::ReadObjectList(ObjectList which) {
  const ListSpec& spec = list_spec(which);
  std::vector<ObjectRecord> records;
  for_each_object(session_, printer_, spec.object_class, [&](NDPSList list, uint32_t number) {
    if (number == 0 || number > spec.capacity) return;
    // Object n goes to place n - 1, whatever order the objects arrive in. If only 1 and 3 exist,
    // place 1 holds a default record whose unit is 0, which the tree leaves out.
    if (records.size() < number) records.resize(number);
    ObjectRecord& r = records[number - 1];
    for (const auto& row : spec.rows) {
      const NDPSValue* v = lookup(list, row.oid);
      if (!v) continue;
      const size_t f = static_cast<size_t>(row.field);
      if (row.field == spec.unit_field && (is_integer(v->kind) || v->kind == NDPS_KIND_ENUMERATION)) {
        // Same packing as the front panel: 104 gives unit 2, index 4.
        r.unit = v->integer / 100 + 1;
        r.index = v->integer % 100;
        continue;
      }
      if (v->kind == NDPS_KIND_INTEGER || v->kind == NDPS_KIND_ENUMERATION) {
        if (f < r.number.size()) r.number[f] = static_cast<uint32_t>(v->integer);
        continue;
      }
      if (f >= r.text.size()) continue;
      if (v->kind == NDPS_KIND_TEXT || (v->kind == NDPS_KIND_NAME && v->subkind != 1)) {
        r.text[f] = convert(v->text, 128).value_or("");
        continue;
      }
      uint16_t name[256];
      // What remains is taken as an identifier and shown by its name; without one, or when the
      // lookup fails, the text stays empty.
      if (v->oid.ber && DPAOidToName(session_, &v->oid, name, 256) == 0) r.text[f] = convert(name, 255).value_or("");
    }
  });
  return records;
}

int32_t CNdpsPrinter::SendPrinterOperation(Operation op) {
  // Indexed by the value of Operation, so the order must follow that enumeration: Pause sends
  // N.1.4.2 and EnableSpooling N.1.4.1.
  static const char* const kOps[] = {"N.1.4.2", "N.1.4.3", "N.1.4.0", "N.1.4.1"};
  const Oid o(kOps[static_cast<int>(op)]);
  const NDPSOid v = o.view();
  return DPPPrinterOperation(session_, printer_, &v);
}

}  // namespace tobrin
