// The stand-in client's print-services configuration calls, over the
// print-services store of a file server (service type 0, handle = connection)
// or of the directory (service type 1, handle = directory context).
#include <algorithm>
#include <cstring>

#include "client_common.h"
#include "platform/nwhelper.h"

using namespace nwworld;
namespace text = platform::text;
namespace nwh = platform::nwhelper;

namespace {

// Resolved target of one call. A successful open_domain sets ps together with either fs or dir,
// and the helpers branch on fs through bindery(). The pointers are borrowed from world(). ctx is
// filled by open_domain for the directory but not by domain_at, so a directory Domain from
// domain_at must not be passed to name_in.
struct Domain {
  PsStore* ps = nullptr;
  FileServer* fs = nullptr;
  Directory* dir = nullptr;
  Context* ctx = nullptr;
  int index = -1;  // file server index; -1 the directory
};

// Turns a service type and handle into a Domain, returning 0 or the code that the DOMAIN macro
// hands back to the caller. On failure ps stays null, though ctx may already be set, so d must not
// be used then.
int32_t open_domain(uint16_t service, uint32_t handle, Domain* d) {
  World& w = world();
  if (service == NWPS_BINDERY_SERVICE) {
    d->fs = server_of(handle);
    if (!d->fs) return kInvalidConnection;
    d->ps = &d->fs->ps;
    // The position in the servers array, found by pointer subtraction: the third server gives 2.
    // Enumerations store this number, and domain_at turns it back into a server.
    d->index = static_cast<int>(d->fs - w.servers.data());
    return 0;
  }
  if (service == NWPS_DIRECTORY_SERVICE) {
    d->ctx = context_of(static_cast<int32_t>(handle));
    // The context is checked before the directory, so a bad handle gives kDsBadContext even when
    // there is no directory.
    if (!d->ctx) return kDsBadContext;
    if (!w.directory) return kDsNoSuchEntry;
    d->dir = &*w.directory;
    d->ps = &d->dir->ps;
    return 0;
  }
  return kInvalidParameter;
}

// Reverse of the index kept in an enumeration: -1 leads to the directory, 0 and up to a file
// server. If the index is past the end or there is no directory, ps stays null and the caller must
// test it.
Domain domain_at(int index) {
  Domain d;
  World& w = world();
  if (index >= 0 && static_cast<size_t>(index) < w.servers.size()) {
    d.fs = &w.servers[index];
    d.ps = &d.fs->ps;
    d.index = index;
  } else if (index < 0 && w.directory) {
    d.dir = &*w.directory;
    d.ps = &d.dir->ps;
  }
  return d;
}

bool bindery(const Domain& d) { return d.fs != nullptr; }
// The two services report the same failure with different codes. This helper and exists() pick the
// code so that the entry points need not branch.
int32_t no_object(const Domain& d) { return bindery(d) ? kNoSuchObject : kDsNoSuchEntry; }
int32_t exists(const Domain& d) { return bindery(d) ? kObjectExists : kDsEntryExists; }

// Brings a caller's name into the form used for lookups. Bindery names are upper-cased, with null
// becoming an empty string, while directory names are resolved against the caller's context. It
// dereferences ctx for the directory, so d must come from open_domain.
std::string name_in(const Domain& d, const char* name) {
  if (bindery(d)) return text::upper(name ? name : "");
  return resolve(*d.ctx, name);
}

// Null, an empty string and "*" all mean that no particular print server was asked for.
bool is_every(const char* name) { return !name || !*name || std::strcmp(name, "*") == 0; }

// Returns a pointer into the servers vector, or null. Adding or erasing a print server can
// invalidate it, so it should not be held across such a change.
PsServer* find_ps(const Domain& d, const std::string& name) {
  for (auto& s : d.ps->servers)
    if (text::equal_nocase(s.name, name)) return &s;
  return nullptr;
}

// Searches one print server and ignores case. The pointer goes stale when that server's printers
// vector changes.
PsPrinter* find_printer(PsServer& s, const std::string& name) {
  for (auto& p : s.printers)
    if (text::equal_nocase(p.name, name)) return &p;
  return nullptr;
}

// Keeps the part before the first dot: "LP1.SALES.ACME" gives "LP1". Without a dot, find returns
// npos and substr keeps the whole name.
std::string short_name(const std::string& full) { return full.substr(0, full.find('.')); }

// Does nothing for a bindery domain or when the name already exists, so callers can use it without
// branching. A caller that needs to know whether an object was really added must check with
// find_ds first.
void add_ds_object(const Domain& d, const std::string& name, const char* cls) {
  if (!d.dir || find_ds(*d.dir, name)) return;
  DsObject o;
  o.name = name;
  o.cls = cls;
  d.dir->objects.push_back(std::move(o));
}

// Also a no-op for the bindery. Matching ignores case, and a name that is not found is no error.
void remove_ds_object(const Domain& d, const std::string& name) {
  if (!d.dir) return;
  auto& v = d.dir->objects;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const DsObject& o) { return text::equal_nocase(o.name, name); }),
          v.end());
}

// Registers an enumeration under a fresh handle and takes over its contents. The entry stays in
// the table until end_iter erases it; reaching the last value does not release it.
uint32_t new_iter(PsIter it) {
  uint32_t h = world().next_handle++;
  world().iters[h] = std::move(it);
  return h;
}

// ---- attribute values ---------------------------------------------------------

bool multi_valued(uint16_t type) {
  // Decides whether add_value appends or replaces. Type 31 is listed by number because its kind
  // alone does not select it; a type that fails all four tests holds a single value.
  auto k = nwh::ps_kind(type);
  return k == nwh::PsKind::NotifyEntry || k == nwh::PsKind::NameValue || k == nwh::PsKind::NumberText ||
         type == 31;
}

// Two images hold the same value: texts compare without case.
bool same_value(uint16_t type, const Image& a, const Image& b) {
  // Data is compared byte by byte as stored. The other kinds are first decoded into the
  // caller-side layout, because their texts must match without regard to case.
  if (nwh::ps_kind(type) == nwh::PsKind::Data) return a == b;
  std::vector<uint8_t> na(nwh::kPsBufferSize), nb(nwh::kPsBufferSize);
  nwh::ps_from_image(type, a, na.data());
  nwh::ps_from_image(type, b, nb.data());
  switch (nwh::ps_kind(type)) {
    case nwh::PsKind::Text:
      return text::equal_nocase(reinterpret_cast<const char*>(na.data()), reinterpret_cast<const char*>(nb.data()));
    case nwh::PsKind::NotifyEntry: {
      // x and y are views into na and nb, so the buffers must stay alive during the comparison.
      // The object kind and the entry's name alone decide whether two notify values are equal.
      auto* x = reinterpret_cast<const NWPSNotifyValue*>(na.data());
      auto* y = reinterpret_cast<const NWPSNotifyValue*>(nb.data());
      return x->objectKind == y->objectKind && text::equal_nocase(x->entry->name, y->entry->name);
    }
    case nwh::PsKind::NameValue: {
      auto* x = reinterpret_cast<const NWPSNameValue*>(na.data());
      auto* y = reinterpret_cast<const NWPSNameValue*>(nb.data());
      return text::equal_nocase(x->name, y->name) && x->value1 == y->value1 && x->value2 == y->value2;
    }
    case nwh::PsKind::NumberText: {
      auto* x = reinterpret_cast<const NWPSNumberText*>(na.data());
      auto* y = reinterpret_cast<const NWPSNumberText*>(nb.data());
      return x->number == y->number && text::equal_nocase(x->text, y->text);
    }
    // A kind without a case above never counts as equal, so delete_value and modify_value end in
    // their not-found code for it, unless to_image has rejected the value earlier.
    default:
      return false;
  }
}

int32_t to_image(uint16_t type, const void* value, Image* img) {
  // The image gets its full size and is zeroed before conversion, so bytes the conversion leaves
  // alone are the same in each image. The raw comparison of Data values relies on that.
  img->assign(nwh::kPsImageSize, 0);
  if (!value) return kInvalidParameter;
  return nwh::ps_to_image(type, value, *img);
}

// Stores a value in the way its type allows. A single-valued type has its old value replaced,
// while a multi-valued one grows unless an equal value is present, which still returns 0. With
// number and text pairs, {0, "A"} followed by {0, "a"} leaves one value, and {1, "a"} then makes
// two.
int32_t add_value(AttrMap& m, uint16_t type, const void* value) {
  Image img;
  // Conversion comes first so that a null or unconvertible value leaves the map untouched.
  if (int32_t r = to_image(type, value, &img)) return r;
  auto& v = m[type];
  if (!multi_valued(type)) {
    v.assign(1, img);
    return 0;
  }
  for (auto& e : v)
    if (same_value(type, e, img)) return 0;
  v.push_back(img);
  return 0;
}

// Removes the first stored value equal to the given one. The value is needed even for
// single-valued types, since null fails in to_image with kInvalidParameter.
int32_t delete_value(const Domain& d, AttrMap& m, uint16_t type, const void* value) {
  Image img;
  if (int32_t r = to_image(type, value, &img)) return r;
  // The lookup creates an empty list when the type is absent, and erasing the last value leaves
  // one too. Readers get the same answer either way, as start_attr_iter treats an empty list like
  // a missing attribute.
  auto& v = m[type];
  for (auto it = v.begin(); it != v.end(); ++it)
    if (same_value(type, *it, img)) {
      v.erase(it);
      return 0;
    }
  return bindery(d) ? kNoSuchProperty : kDsNoSuchAttribute;
}

// Replaces the first value equal to old_value in place, so its position in the list is kept. Both
// values are converted before the search, so a bad new value changes nothing.
int32_t modify_value(const Domain& d, AttrMap& m, uint16_t type, const void* old_value, const void* new_value) {
  Image a, b;
  if (int32_t r = to_image(type, old_value, &a)) return r;
  if (int32_t r = to_image(type, new_value, &b)) return r;
  for (auto& e : m[type])
    if (same_value(type, e, a)) {
      e = b;
      return 0;
    }
  return bindery(d) ? kNoSuchProperty : kDsNoSuchAttribute;
}

// The values of a printer's attribute; type 2 is the printer's name.
std::vector<Image> printer_values(const Domain& d, const PsPrinter& p, uint16_t type) {
  if (type == 2) {
    Image img(nwh::kPsImageSize, 0);
    // Directory printers are stored under their full name but report just the first part as
    // attribute 2; bindery names are returned whole.
    std::string name = bindery(d) ? p.name : short_name(p.name);
    nwh::ps_to_image(2, name.c_str(), img);
    return {img};
  }
  // The list is returned as a copy, which lets an enumeration keep it independently of later
  // changes to the printer.
  auto it = p.attrs.find(type);
  return it == p.attrs.end() ? std::vector<Image>{} : it->second;
}

// Sets a printer's name, which lives in PsPrinter::name and not in the attribute map. value is
// read as a null-terminated string, and an empty name or one over 256 characters is refused.
int32_t rename_printer(const Domain& d, PsPrinter& p, const void* value) {
  if (!value) return kInvalidParameter;
  std::string n = static_cast<const char*>(value);
  if (n.empty() || n.size() > 256) return kInvalidParameter;
  if (bindery(d)) {
    p.name = text::upper(n);
    return 0;
  }
  // A name with a dot is resolved against the context; one without stays in the printer's present
  // container. Renaming "LP1.SALES.ACME" to "LP2" gives "LP2.SALES.ACME".
  std::string full = n.find('.') != std::string::npos ? resolve(*d.ctx, n.c_str()) : n + "." + parent_of(p.name);
  // The directory object is found by the old name, so it must be renamed before p.name is
  // overwritten.
  for (auto& o : d.dir->objects)
    if (text::equal_nocase(o.name, p.name)) o.name = full;
  p.name = full;
  return 0;
}

// Writes the first value of an enumeration into the caller's buffer.
int32_t start_attr_iter(const Domain& d, std::vector<Image> values, uint16_t type, NWPSSequence* sequence,
                        void* value) {
  // The kind is tested before the list, so a type that is not carried gives kInvalidParameter and
  // not the code for a missing value. Both failures return before a handle is made.
  if (nwh::ps_kind(type) == nwh::PsKind::NotCarried) return kInvalidParameter;
  if (values.empty()) return bindery(d) ? kNoSuchProperty : kDsNoSuchAttribute;
  if (value) nwh::ps_from_image(type, values[0], value);
  // The last field is the next position to deliver. It starts at 1 because values[0] has just gone
  // to the caller. The enumeration owns its list, so later edits of the attribute do not show up
  // in it.
  PsIter it{PsIter::Attrs, {}, d.index, {}, 0, 0, std::move(values), type, 1};
  uint32_t h = new_iter(std::move(it));
  if (sequence) *sequence = h;
  return 0;
}

// Common step of the three attribute enumerations. With two values, the first call delivers
// position 0, this one delivers position 1, and the following call returns the not-found code. The
// handle remains open after that and keeps giving the same answer.
int32_t next_attr(uint32_t sequence, void* value) {
  auto it = world().iters.find(sequence);
  // The kind must match as well as the handle, because server, printer and attribute enumerations
  // share one table.
  if (it == world().iters.end() || it->second.kind != PsIter::Attrs) return kInvalidParameter;
  PsIter& i = it->second;
  // The Domain of the first call is gone by now, so the sign of the stored index chooses between
  // the bindery and directory codes.
  if (i.pos >= i.values.size()) return i.domain >= 0 ? kNoSuchProperty : kDsNoSuchAttribute;
  // A null buffer skips the copy but still moves on to the next value.
  if (value) nwh::ps_from_image(i.attr_type, i.values[i.pos], value);
  ++i.pos;
  return 0;
}

// erase returns the number of entries removed, so ending an unknown or already ended sequence
// gives kInvalidParameter.
int32_t end_iter(uint32_t sequence) { return world().iters.erase(sequence) ? 0 : kInvalidParameter; }

// The next printer of a printer enumeration: print server and printer name.
bool next_printer(PsIter& i, std::string* ps, std::string* printer) {
  // Unlike the other enumerations, this one keeps positions and no copy, and reads the live store
  // on each call. If servers A, B and C hold two, no and one printers, it yields both of A's, then
  // C's, then false. Printers added or deleted in between can shift what the positions refer to.
  Domain d = domain_at(i.domain);
  if (!d.ps) return false;
  while (i.server_pos < d.ps->servers.size()) {
    PsServer& s = d.ps->servers[i.server_pos];
    // A server that the filter rejects and one whose printers are used up both fall through to the
    // advance below.
    if ((i.ps_filter.empty() || text::equal_nocase(s.name, i.ps_filter)) && i.printer_pos < s.printers.size()) {
      *ps = s.name;
      *printer = s.printers[i.printer_pos++].name;
      return true;
    }
    ++i.server_pos;
    // The printer position counts within one server, so it must restart when the server changes.
    i.printer_pos = 0;
  }
  return false;
}

}  // namespace

// Declares d in the calling function and returns from it when the handle cannot be resolved. It
// needs t in scope, and as it expands to more than one statement it cannot be the unbraced body of
// an if.
#define DOMAIN(service, handle)                     \
  Domain d;                                         \
  if (int32_t r_ = open_domain(service, handle, &d)) \
    return t.done(r_)

extern "C" {

// Creates both the print server's object, in the bindery or directory, and its entry in the store.
// The checks come before the first change, so a refused call leaves neither behind.
NWCCODE NWPSCfgAddPrintServer(uint16_t serviceType, uint32_t handle, const char* printServer) {
  ENTER("NWPSCfgAddPrintServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer);
  FAULT();
  DOMAIN(serviceType, handle);
  std::string name = name_in(d, printServer);
  // A name of 256 characters plus its terminator just fills the 257-byte fields that the printer
  // enumeration writes.
  if (name.empty() || name.size() > 256) return t.done(kInvalidParameter);
  if (find_ps(d, name)) return t.done(exists(d));
  if (bindery(d)) {
    if (!valid_bindery_name(name.c_str())) return t.done(kInvalidParameter);
    // The store was searched above, but an object of the same name and type can exist without a
    // store entry, so the bindery is asked as well.
    if (find_object(*d.fs, name.c_str(), 0x0700)) return t.done(kObjectExists);
    new_object(*d.fs, name.c_str(), 0x0700);
  } else {
    if (find_ds(*d.dir, name)) return t.done(kDsEntryExists);
    // The container must already exist, except when the new name sits directly under the root.
    if (!is_root(parent_of(name)) && !find_ds(*d.dir, parent_of(name))) return t.done(kDsNoSuchEntry);
    add_ds_object(d, name, "Print Server");
  }
  PsServer s;
  s.name = name;
  d.ps->servers.push_back(std::move(s));
  return t.done(0);
}

// Removes the print server, its printers and their directory objects. For the bindery, a missing
// object is passed over, since the store entry decides whether the server exists.
NWCCODE NWPSCfgDeletePrintServer(uint16_t serviceType, uint32_t handle, const char* printServer) {
  ENTER("NWPSCfgDeletePrintServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer);
  FAULT();
  DOMAIN(serviceType, handle);
  std::string name = name_in(d, printServer);
  auto& v = d.ps->servers;
  auto it = std::find_if(v.begin(), v.end(), [&](const PsServer& s) { return text::equal_nocase(s.name, name); });
  if (it == v.end()) return t.done(no_object(d));
  // This has to run before the erase, which destroys the printer list along with the server. It
  // has no effect for a bindery domain.
  for (auto& p : it->printers) remove_ds_object(d, p.name);
  v.erase(it);
  if (bindery(d)) {
    if (BinderyObject* o = find_object(*d.fs, name.c_str(), 0x0700)) delete_object(*d.fs, o->id);
  } else {
    remove_ds_object(d, name);
  }
  return t.done(0);
}

// Adds a file server to the list a print server services. The name is stored in upper case and
// compared without case.
NWCCODE NWPSCfgAddNServer(uint16_t serviceType, uint32_t handle, const char* printServer, const char* fileServer) {
  ENTER("NWPSCfgAddNServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("fileServer", fileServer);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  // 47 characters plus the terminator fill the 48-byte field used by the enumeration calls.
  if (!fileServer || !*fileServer || std::strlen(fileServer) > 47) return t.done(kInvalidParameter);
  for (auto& f : s->file_servers)
    if (text::equal_nocase(f, fileServer)) return t.done(kMemberExists);
  // A bindery print server services its own file server implicitly. It is not in the stored list,
  // so it needs a separate duplicate check.
  if (bindery(d) && text::equal_nocase(d.fs->name, fileServer)) return t.done(kMemberExists);
  s->file_servers.push_back(text::upper(fileServer));
  return t.done(0);
}

NWCCODE NWPSCfgDeleteNServer(uint16_t serviceType, uint32_t handle, const char* printServer, const char* fileServer) {
  ENTER("NWPSCfgDeleteNServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("fileServer", fileServer);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  auto& v = s->file_servers;
  // A null name is searched for as an empty string, which NWPSCfgAddNServer refuses to store. The
  // file server that a bindery enumeration puts first does not come from this list, so it cannot
  // be removed here.
  auto it = std::find_if(v.begin(), v.end(), [&](const std::string& f) { return text::equal_nocase(f, fileServer ? fileServer : ""); });
  if (it == v.end()) return t.done(kNoSuchMember);
  v.erase(it);
  return t.done(0);
}

NWCCODE NWPSCfgGetFirstNServer(uint16_t serviceType, uint32_t handle, const char* printServer,
                               NWPSSequence* sequence, char* fileServer) {
  ENTER("NWPSCfgGetFirstNServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  // A bindery print server services its own file server first.
  std::vector<std::string> names;
  if (bindery(d)) names.push_back(d.fs->name);
  names.insert(names.end(), s->file_servers.begin(), s->file_servers.end());
  // Reached only for a directory print server with no file servers, because the bindery list has
  // at least its own server.
  if (names.empty()) return t.done(no_object(d));
  if (fileServer) text::copy_field(fileServer, 48, names[0]);
  // The names are copied into the enumeration, so later additions and deletions do not affect it.
  // Position 0 has been delivered, hence the start at 1.
  PsIter it{PsIter::NServers, names, d.index, {}, 0, 0, {}, 0, 1};
  uint32_t h = new_iter(std::move(it));
  if (sequence) *sequence = h;
  return t.done(0);
}

NWCCODE NWPSCfgGetNextNServer(NWPSSequence sequence, char* fileServer) {
  ENTER("NWPSCfgGetNextNServer");
  t.u("sequence", sequence);
  FAULT();
  auto it = W.iters.find(sequence);
  if (it == W.iters.end() || it->second.kind != PsIter::NServers) return t.done(kInvalidParameter);
  PsIter& i = it->second;
  // Running past the end leaves the sequence open; it still has to be closed with
  // NWPSCfgEndNextNServer.
  if (i.pos >= i.names.size()) return t.done(i.domain >= 0 ? kNoSuchObject : kDsNoSuchEntry);
  if (fileServer) text::copy_field(fileServer, 48, i.names[i.pos]);
  ++i.pos;
  return t.done(0);
}

NWCCODE NWPSCfgEndNextNServer(NWPSSequence sequence) {
  ENTER("NWPSCfgEndNextNServer");
  t.u("sequence", sequence);
  FAULT();
  return t.done(end_iter(sequence));
}

// Adds a printer to an existing print server. printerNumber is both input and output: it holds the
// number wanted and receives the number given, which may differ.
NWCCODE NWPSCfgAddPrinter(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer,
                          uint32_t* printerNumber) {
  ENTER("NWPSCfgAddPrinter");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer)
      .u("number", printerNumber ? *printerNumber : 0);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(kPrintServerUnknown);
  std::string name = name_in(d, printer);
  if (name.empty() || name.size() > 256) return t.done(kInvalidParameter);
  // Directory names are checked across all print servers and against the other directory objects,
  // since a full name stands for one entry in the whole tree.
  if (!bindery(d)) {
    for (auto& other : d.ps->servers)
      if (find_printer(other, name)) return t.done(kDsEntryExists);
    if (find_ds(*d.dir, name)) return t.done(kDsEntryExists);
  }
  // A number asked for is taken when free; -1 (or a taken one) takes the lowest free.
  auto taken = [&](uint32_t n) {
    return std::any_of(s->printers.begin(), s->printers.end(), [&](const PsPrinter& p) { return p.number == n; });
  };
  // Only the low 16 bits count, so -1 becomes 0xFFFF, the request for a free number; a null
  // pointer means the same. With 0, 1 and 3 in use, asking for 3 gives 2, while asking for 7 gives
  // 7.
  uint32_t number = printerNumber ? (*printerNumber & 0xFFFF) : 0xFFFF;
  if (number == 0xFFFF || taken(number)) {
    number = 0;
    while (taken(number)) ++number;
  }
  PsPrinter p;
  p.name = name;
  p.number = static_cast<uint16_t>(number);
  s->printers.push_back(std::move(p));
  add_ds_object(d, name, "Printer");
  // The caller must read this back, as a number that was taken is replaced without an error.
  if (printerNumber) *printerNumber = number;
  return t.done(0);
}

// Deletes the first printer of that name, either on the named print server or, with no particular
// one given, on the first server that has it.
NWCCODE NWPSCfgDeletePrinter(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer) {
  ENTER("NWPSCfgDeletePrinter");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer);
  FAULT();
  DOMAIN(serviceType, handle);
  std::string name = name_in(d, printer);
  std::string ps = is_every(printServer) ? "" : name_in(d, printServer);
  bool any_ps = false;
  for (auto& s : d.ps->servers) {
    if (!ps.empty() && !text::equal_nocase(s.name, ps)) continue;
    any_ps = true;
    auto it = std::find_if(s.printers.begin(), s.printers.end(),
                           [&](const PsPrinter& p) { return text::equal_nocase(p.name, name); });
    if (it == s.printers.end()) continue;
    s.printers.erase(it);
    if (!bindery(d)) remove_ds_object(d, name);
    // Returning at once matters: the erase has invalidated the iterator, and one call removes one
    // printer.
    return t.done(0);
  }
  // A named print server that does not exist gives kPrintServerUnknown. If it exists, or none was
  // named, the printer is what is missing.
  return t.done(any_ps || ps.empty() ? no_object(d) : kPrintServerUnknown);
}

// printServer is input and output. It is read as a filter first and then overwritten with the name
// of the server found, so a non-null pointer must refer to a writable field of 257 bytes, even
// when it holds "*".
NWCCODE NWPSCfgGetFirstPrinter(uint16_t serviceType, uint32_t handle, NWPSSequence* sequence, char* printServer,
                               char* printer) {
  ENTER("NWPSCfgGetFirstPrinter");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer);
  FAULT();
  DOMAIN(serviceType, handle);
  PsIter it{PsIter::Printers, {}, d.index, {}, 0, 0, {}, 0, 0};
  if (!is_every(printServer)) {
    it.ps_filter = name_in(d, printServer);
    if (!find_ps(d, it.ps_filter)) return t.done(no_object(d));
  }
  std::string ps, name;
  // The first printer is fetched before the enumeration is registered, so an empty result creates
  // no handle. The saved positions already point past that printer.
  if (!next_printer(it, &ps, &name)) return t.done(no_object(d));
  if (printServer) text::copy_field(printServer, 257, ps);
  if (printer) text::copy_field(printer, 257, name);
  uint32_t h = new_iter(std::move(it));
  if (sequence) *sequence = h;
  return t.done(0);
}

NWCCODE NWPSCfgGetNextPrinter(NWPSSequence sequence, char* printServer, char* printer) {
  ENTER("NWPSCfgGetNextPrinter");
  t.u("sequence", sequence);
  FAULT();
  auto it = W.iters.find(sequence);
  if (it == W.iters.end() || it->second.kind != PsIter::Printers) return t.done(kInvalidParameter);
  std::string ps, name;
  // Here printServer is output only; the filter was fixed by the first call and is kept in the
  // enumeration.
  if (!next_printer(it->second, &ps, &name)) return t.done(it->second.domain >= 0 ? kNoSuchObject : kDsNoSuchEntry);
  if (printServer) text::copy_field(printServer, 257, ps);
  if (printer) text::copy_field(printer, 257, name);
  return t.done(0);
}

NWCCODE NWPSCfgEndNextPrinter(NWPSSequence sequence) {
  ENTER("NWPSCfgEndNextPrinter");
  t.u("sequence", sequence);
  FAULT();
  return t.done(end_iter(sequence));
}

// ---- printer attributes ------------------------------------------------------------

static int32_t printer_of(const Domain& d, const char* printServer, const char* printer, PsPrinter** out) {
  // Finds a printer for the attribute calls. *out is set only on success and points into the
  // store, so it holds until that server's printers change.
  std::string name = name_in(d, printer);
  std::string ps = is_every(printServer) ? "" : name_in(d, printServer);
  // With no server named, the search counts as having found one, so a miss is reported as a
  // missing printer and not as an unknown print server.
  bool found_ps = ps.empty();
  for (auto& s : d.ps->servers) {
    if (!ps.empty() && !text::equal_nocase(s.name, ps)) continue;
    found_ps = true;
    if (PsPrinter* p = find_printer(s, name)) {
      *out = p;
      return 0;
    }
  }
  return found_ps ? no_object(d) : kPrintServerUnknown;
}

NWCCODE NWPSCfgAddPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer,
                              uint16_t attrType, const void* value) {
  ENTER("NWPSCfgAddPrinterAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsPrinter* p = nullptr;
  if (int32_t r = printer_of(d, printServer, printer, &p)) return t.done(r);
  // Type 2 is the printer's name, which is kept outside the attribute map. Adding it therefore
  // renames the printer and, in a directory, its object as well.
  if (attrType == 2) return t.done(rename_printer(d, *p, value));
  return t.done(add_value(p->attrs, attrType, value));
}

NWCCODE NWPSCfgDeletePrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer,
                                 uint16_t attrType, const void* value) {
  ENTER("NWPSCfgDeletePrinterAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsPrinter* p = nullptr;
  if (int32_t r = printer_of(d, printServer, printer, &p)) return t.done(r);
  // A printer cannot be without a name, so attribute 2 can be changed but not deleted.
  if (attrType == 2) return t.done(kInvalidParameter);
  return t.done(delete_value(d, p->attrs, attrType, value));
}

NWCCODE NWPSCfgModifyPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer,
                                 uint16_t attrType, const void* oldValue, const void* newValue) {
  ENTER("NWPSCfgModifyPrinterAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer).u("attr", attrType);
  // Only for type 2 are the values known to be plain strings that can be traced as such; other
  // types may be structures.
  if (attrType == 2) t.s("old", static_cast<const char*>(oldValue)).s("new", static_cast<const char*>(newValue));
  FAULT();
  DOMAIN(serviceType, handle);
  PsPrinter* p = nullptr;
  if (int32_t r = printer_of(d, printServer, printer, &p)) return t.done(r);
  // oldValue is not compared for a rename, because the printer has already been found by its name.
  if (attrType == 2) return t.done(rename_printer(d, *p, newValue));
  return t.done(modify_value(d, p->attrs, attrType, oldValue, newValue));
}

NWCCODE NWPSCfgGetFirstPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer,
                                   const char* printer, uint16_t attrType, NWPSSequence* sequence, void* value) {
  ENTER("NWPSCfgGetFirstPrinterAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsPrinter* p = nullptr;
  if (int32_t r = printer_of(d, printServer, printer, &p)) return t.done(r);
  // printer_values supplies the name as a one-element list, so type 2 is enumerated like the
  // stored attributes.
  return t.done(start_attr_iter(d, printer_values(d, *p, attrType), attrType, sequence, value));
}

// The printer name is only traced. The sequence alone selects the values, including their type.
NWCCODE NWPSCfgGetNextPrinterAttr(NWPSSequence sequence, const char* printer, void* value) {
  ENTER("NWPSCfgGetNextPrinterAttr");
  t.u("sequence", sequence).s("printer", printer);
  FAULT();
  return t.done(next_attr(sequence, value));
}

NWCCODE NWPSCfgEndNextPrinterAttr(NWPSSequence sequence) {
  ENTER("NWPSCfgEndNextPrinterAttr");
  t.u("sequence", sequence);
  FAULT();
  return t.done(end_iter(sequence));
}

// ---- print servers' attributes ----------------------------------------------------------

NWCCODE NWPSCfgAddPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer, uint16_t attrType,
                                  const void* value) {
  ENTER("NWPSCfgAddPrintServerAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  // Print server attributes have no special case for type 2, unlike those of a printer; each type
  // goes straight to the map.
  return t.done(add_value(s->attrs, attrType, value));
}

NWCCODE NWPSCfgDeletePrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer,
                                     uint16_t attrType, const void* value) {
  ENTER("NWPSCfgDeletePrintServerAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  return t.done(delete_value(d, s->attrs, attrType, value));
}

NWCCODE NWPSCfgModifyPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer,
                                     uint16_t attrType, const void* oldValue, const void* newValue) {
  ENTER("NWPSCfgModifyPrintServerAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  return t.done(modify_value(d, s->attrs, attrType, oldValue, newValue));
}

NWCCODE NWPSCfgGetFirstPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer,
                                       uint16_t attrType, NWPSSequence* sequence, void* value) {
  ENTER("NWPSCfgGetFirstPrintServerAttr");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsServer* s = find_ps(d, name_in(d, printServer));
  if (!s) return t.done(no_object(d));
  auto it = s->attrs.find(attrType);
  // A missing attribute is passed on as an empty list, which start_attr_iter turns into the
  // not-found code of the service.
  return t.done(start_attr_iter(d, it == s->attrs.end() ? std::vector<Image>{} : it->second, attrType, sequence, value));
}

// As with printers, the name is traced but not checked against the sequence.
NWCCODE NWPSCfgGetNextPrintServerAttr(NWPSSequence sequence, const char* printServer, void* value) {
  ENTER("NWPSCfgGetNextPrintServerAttr");
  t.u("sequence", sequence).s("printServer", printServer);
  FAULT();
  return t.done(next_attr(sequence, value));
}

NWCCODE NWPSCfgEndNextPrintServerAttr(NWPSSequence sequence) {
  ENTER("NWPSCfgEndNextPrintServerAttr");
  t.u("sequence", sequence);
  FAULT();
  return t.done(end_iter(sequence));
}

// ---- queues ----------------------------------------------------------------------------

NWCCODE NWPSCfgAddPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue, const char* volume) {
  ENTER("NWPSCfgAddPrintQueue");
  t.u("service", serviceType).u("handle", handle).s("queue", queue).s("volume", volume);
  FAULT();
  DOMAIN(serviceType, handle);
  std::string name = name_in(d, queue);
  if (name.empty() || name.size() > 256) return t.done(kInvalidParameter);
  if (find_queue(*d.ps, name)) return t.done(exists(d));
  PsQueue q;
  q.name = name;
  if (bindery(d)) {
    if (!valid_bindery_name(name.c_str())) return t.done(kInvalidParameter);
    if (find_object(*d.fs, name.c_str(), 0x0300)) return t.done(kObjectExists);
    BinderyObject& o = new_object(*d.fs, name.c_str(), 0x0300);
    // This replaces the whole queue, including the name set above, so attributes must be added
    // after it.
    q = bindery_queue(o, volume);
    // The queue directory of a bindery queue.
    char hexid[16];
    // Eight hex digits and a terminator take 9 of the 16 bytes. An id of 0x1A gives the directory
    // "SYS:QUEUES\0000001A.QDR".
    std::snprintf(hexid, sizeof hexid, "%08X", o.id);
    std::string dir = std::string("SYS:QUEUES\\") + hexid + ".QDR";
    // v only points at dir's characters, so dir must outlive the add_value call that converts them
    // into an image.
    NWPSNumberText v{0, dir.c_str()};
    add_value(q.attrs, 27, &v);
  } else {
    if (find_ds(*d.dir, name)) return t.done(kDsEntryExists);
    std::string vol = volume && *volume ? resolve(*d.ctx, volume) : "";
    // Tested before the queue object is added, so an unknown volume leaves nothing behind.
    if (!vol.empty() && !find_ds(*d.dir, vol)) return t.done(kDsNoSuchEntry);
    q.volume = vol;
    add_ds_object(d, name, "Queue");
    // back() is the new queue because add_ds_object has just appended it. That holds only thanks
    // to the find_ds check above: for an existing name nothing would be appended, and another
    // object would get the volume.
    if (!vol.empty()) d.dir->objects.back().attrs["Queue Volume"] = {vol};
  }
  d.ps->queues.push_back(std::move(q));
  return t.done(0);
}

// Removes the store entry first and then the matching object. name is a separate string, so it
// remains usable after the erase.
NWCCODE NWPSCfgDeletePrintQueue(uint16_t serviceType, uint32_t handle, const char* queue) {
  ENTER("NWPSCfgDeletePrintQueue");
  t.u("service", serviceType).u("handle", handle).s("queue", queue);
  FAULT();
  DOMAIN(serviceType, handle);
  std::string name = name_in(d, queue);
  auto& v = d.ps->queues;
  auto it = std::find_if(v.begin(), v.end(), [&](const PsQueue& q) { return text::equal_nocase(q.name, name); });
  if (it == v.end()) return t.done(no_object(d));
  v.erase(it);
  if (bindery(d)) {
    if (BinderyObject* o = find_object(*d.fs, name.c_str(), 0x0300)) delete_object(*d.fs, o->id);
  } else {
    remove_ds_object(d, name);
  }
  return t.done(0);
}

NWCCODE NWPSCfgVerifyPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue) {
  ENTER("NWPSCfgVerifyPrintQueue");
  t.u("service", serviceType).u("handle", handle).s("queue", queue);
  FAULT();
  DOMAIN(serviceType, handle);
  if (find_queue(*d.ps, name_in(d, queue))) return t.done(0);
  // A missing directory queue is reported as kQueueUnknown here, whereas the other queue calls use
  // no_object for both services.
  return t.done(bindery(d) ? no_object(d) : kQueueUnknown);
}

NWCCODE NWPSCfgVerifyPrintServer(uint16_t serviceType, uint32_t handle, const char* printServer) {
  ENTER("NWPSCfgVerifyPrintServer");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer);
  FAULT();
  DOMAIN(serviceType, handle);
  return t.done(find_ps(d, name_in(d, printServer)) ? 0 : no_object(d));
}

NWCCODE NWPSCfgVerifyPrinter(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer) {
  ENTER("NWPSCfgVerifyPrinter");
  t.u("service", serviceType).u("handle", handle).s("printServer", printServer).s("printer", printer);
  FAULT();
  DOMAIN(serviceType, handle);
  PsPrinter* p = nullptr;
  // Only the result code is wanted, so the pointer is dropped. An unknown print server and an
  // unknown printer stay distinguishable, as in the attribute calls.
  return t.done(printer_of(d, printServer, printer, &p));
}

NWCCODE NWPSCfgAddPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType,
                                 const void* value) {
  ENTER("NWPSCfgAddPrintQueueAttr");
  t.u("service", serviceType).u("handle", handle).s("queue", queue).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsQueue* q = find_queue(*d.ps, name_in(d, queue));
  if (!q) return t.done(no_object(d));
  // The queue pointer is used at once, before anything can change the queues vector it may point
  // into.
  return t.done(add_value(q->attrs, attrType, value));
}

NWCCODE NWPSCfgDeletePrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType,
                                    const void* value) {
  ENTER("NWPSCfgDeletePrintQueueAttr");
  t.u("service", serviceType).u("handle", handle).s("queue", queue).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsQueue* q = find_queue(*d.ps, name_in(d, queue));
  if (!q) return t.done(no_object(d));
  return t.done(delete_value(d, q->attrs, attrType, value));
}

NWCCODE NWPSCfgModifyPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType,
                                    const void* oldValue, const void* newValue) {
  ENTER("NWPSCfgModifyPrintQueueAttr");
  t.u("service", serviceType).u("handle", handle).s("queue", queue).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsQueue* q = find_queue(*d.ps, name_in(d, queue));
  if (!q) return t.done(no_object(d));
  // For multi-valued types oldValue selects which value is replaced; for single-valued ones it
  // must still equal the stored value, or the not-found code comes back.
  return t.done(modify_value(d, q->attrs, attrType, oldValue, newValue));
}

NWCCODE NWPSCfgGetFirstPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType,
                                      NWPSSequence* sequence, void* value) {
  ENTER("NWPSCfgGetFirstPrintQueueAttr");
  t.u("service", serviceType).u("handle", handle).s("queue", queue).u("attr", attrType);
  FAULT();
  DOMAIN(serviceType, handle);
  PsQueue* q = find_queue(*d.ps, name_in(d, queue));
  if (!q) return t.done(no_object(d));
  auto it = q->attrs.find(attrType);
  // The list is copied into the enumeration, so deleting the queue or its attribute afterwards
  // does not disturb a running sequence.
  return t.done(start_attr_iter(d, it == q->attrs.end() ? std::vector<Image>{} : it->second, attrType, sequence, value));
}

NWCCODE NWPSCfgGetNextPrintQueueAttr(NWPSSequence sequence, const char* queue, void* value) {
  ENTER("NWPSCfgGetNextPrintQueueAttr");
  t.u("sequence", sequence).s("queue", queue);
  FAULT();
  return t.done(next_attr(sequence, value));
}

// Needed even after the last value was read, because next_attr does not drop the enumeration.
NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSSequence sequence) {
  ENTER("NWPSCfgEndNextPrintQueueAttr");
  t.u("sequence", sequence);
  FAULT();
  return t.done(end_iter(sequence));
}

}  // extern "C"
