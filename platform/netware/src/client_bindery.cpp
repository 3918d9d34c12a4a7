// The stand-in client's bindery, connection, queue and file-system calls.
#include <algorithm>
#include <cstring>

#include "client_common.h"

using namespace nwworld;
namespace text = platform::text;

extern "C" {

// Shows the order the calls below keep: ENTER names the call and gives the trace t, the arguments
// are noted, and FAULT() comes before the world W is read or changed, so a call ended by a fault
// leaves W as it was. t.done takes the result and hands it back. The two pointers are noted but
// neither read nor written here.
NWCCODE NWCallsInit(void* in, void* out) {
  ENTER("NWCallsInit");
  t.p("in", in).p("out", out);
  FAULT();
  return t.done(W.startup_status);
}

// Country and code page go to the trace only. The answer depends on the world's unicode switch, so
// the same arguments succeed or give 0x88FF depending on the fixture.
NWCCODE NWInitUnicodeTables(int32_t countryCode, int32_t codePage) {
  ENTER("NWInitUnicodeTables");
  t.u("country", static_cast<uint32_t>(countryCode)).u("codePage", static_cast<uint32_t>(codePage));
  FAULT();
  return t.done(W.unicode ? 0 : 0x88FF);
}

NWCCODE NWFreeUnicodeTables(void) {
  ENTER("NWFreeUnicodeTables");
  FAULT();
  return t.done(0);
}

// Nothing is written through taskId, so a caller must not expect a value there. The limits for
// ECBs and packet size are traced but not applied; W.ipx alone decides between 0 and 0xF0.
int32_t IPXInitialize(uint32_t* taskId, uint16_t maxEcbs, uint16_t maxPacketSize) {
  ENTER("IPXInitialize");
  t.p("taskId", taskId).u("maxEcbs", maxEcbs).u("maxPacketSize", maxPacketSize);
  FAULT();
  return t.done(W.ipx ? 0 : 0xF0);
}

// Fills the caller's record and returns that same pointer, so the record stays the caller's to
// keep.
NWLConv* NWLlocaleconv(NWLConv* r) {
  ENTER("NWLlocaleconv");
  t.p("record", r);
  // This call returns a pointer and has no result code to carry a fault, so it asks the trace
  // directly: a fault and a null record both come back as null.
  if (auto f = t.fault(); f || !r) return nullptr;
  // The clearing has to come first: fields not set below then read as zero or empty text, whatever
  // the caller's memory held before.
  std::memset(r, 0, sizeof(*r));
  std::strcpy(r->decimal_point, ".");
  std::strcpy(r->thousands_sep, ",");
  std::strcpy(r->currency_symbol, "$");
  std::strcpy(r->mon_decimal_point, ".");
  std::strcpy(r->mon_thousands_sep, ",");
  std::strcpy(r->int_curr_symbol, "USD ");
  std::strcpy(r->negative_sign, "-");
  r->frac_digits = 2;
  r->int_frac_digits = 2;
  r->code_page = 1252;
  r->country_id = 1;
  std::strcpy(r->date_separator, "/");
  std::strcpy(r->am_text, "AM");
  std::strcpy(r->pm_text, "PM");
  t.done(0);
  return r;
}

// ---- bindery -------------------------------------------------------------------

NWCCODE NWScanObject(NWCONN_HANDLE conn, const char* searchName, uint16_t searchType, uint32_t* objectId,
                     char* objectName, uint16_t* objectType, uint8_t* hasProperties, uint8_t* objectFlags,
                     uint8_t* objectSecurity) {
  ENTER("NWScanObject");
  t.u("conn", conn).s("searchName", searchName).u("type", searchType).u("objectId", objectId ? *objectId : 0);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (!objectId || !searchName) return t.done(kInvalidParameter);
  // Objects come in id order; the scan continues after the id given (-1 starts).
  const BinderyObject* best = nullptr;
  // The store need not be sorted: each pass picks the smallest matching id above the one given.
  // With ids 16, 5 and 9, a scan started at 0xFFFFFFFF gives 5, 9, 16 and then kNoSuchObject. As
  // the position is an id and not an index, objects deleted between two calls do not upset the
  // scan.
  for (const auto& o : fs->objects) {
    // A search type of 0xFFFF matches objects of every type.
    if (searchType != 0xFFFF && o.type != searchType) continue;
    if (!wildcard_match(searchName, o.name)) continue;
    // The start value must be kept out of the comparison: every id is at or below 0xFFFFFFFF, so
    // the scan would otherwise end before its first object.
    if (*objectId != 0xFFFFFFFF && o.id <= *objectId) continue;
    if (!best || o.id < best->id) best = &o;
  }
  if (!best) return t.done(kNoSuchObject);
  *objectId = best->id;
  // Outputs other than the id may be null. The name buffer needs 48 bytes.
  if (objectName) text::copy_field(objectName, 48, best->name);
  if (objectType) *objectType = best->type;
  if (hasProperties) *hasProperties = best->properties.empty() ? 0 : 0xFF;
  if (objectFlags) *objectFlags = best->flags;
  if (objectSecurity) *objectSecurity = best->security;
  return t.done(0);
}

// Serves a property value in segments of 128 bytes, numbered from 1. The caller asks for segment
// 1, 2 and so on while moreSegments is 0xFF. A set has no stored bytes; its value is built from
// the member ids at each call, so a change of members between two reads shows in the later
// segment.
NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                            const char* propertyName, uint8_t segment, uint8_t* value, uint8_t* moreSegments,
                            uint8_t* propertyFlags) {
  ENTER("NWReadPropertyValue");
  t.u("conn", conn).s("object", objectName).u("type", objectType).s("property", propertyName).u("segment", segment);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  Property* p = find_property(*o, propertyName);
  if (!p) return t.done(kNoSuchProperty);
  std::vector<uint8_t> data;
  if (p->is_set) {
    for (uint32_t id : p->members)
      for (int s = 24; s >= 0; s -= 8) data.push_back(static_cast<uint8_t>(id >> s));
    // Rounds up to whole segments and fills with zeros, so the copy below can take 128 bytes at a
    // time. 33 members make 132 bytes, rounded to 256, two segments; 32 members fill exactly one.
    // The lower bound of 128 lets an empty set still answer segment 1, all zeros.
    data.resize(std::max<size_t>(128, (data.size() + 127) / 128 * 128), 0);
  } else {
    data = p->value;
  }
  size_t segments = data.size() / 128;
  // Segment 0 must be refused here, since the copy below would start 128 bytes before the data. An
  // item whose value is shorter than 128 bytes has no segment to give.
  if (segment == 0 || segment > segments) return t.done(kNoSuchSegment);
  if (value) std::memcpy(value, data.data() + (segment - 1) * 128, 128);
  if (moreSegments) *moreSegments = segment < segments ? 0xFF : 0;
  if (propertyFlags) *propertyFlags = p->flags;
  return t.done(0);
}

NWCCODE NWCreateProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName,
                         uint8_t propertyFlags, uint8_t propertySecurity) {
  ENTER("NWCreateProperty");
  t.u("conn", conn).s("object", objectName).u("type", objectType).s("property", propertyName).u("flags", propertyFlags);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  // 15 characters and the NUL fill the 16-byte name field that NWScanProperty writes.
  if (!propertyName || !*propertyName || std::strlen(propertyName) > 15) return t.done(kInvalidParameter);
  if (find_property(*o, propertyName)) return t.done(kPropertyExists);
  Property p;
  // Stored in upper case, as NWRenameObject does for object names.
  p.name = text::upper(propertyName);
  p.flags = propertyFlags;
  p.security = propertySecurity;
  // Bit 0x02 of the flags fixes for good whether the property holds member ids or bytes.
  // change_set and NWReadPropertyValue go by is_set and not by the flags, so the two must agree
  // from the start.
  p.is_set = (propertyFlags & 0x02) != 0;
  // A new item gets one segment of zeros, so it can be read at once and NWScanProperty reports a
  // value for it. A new set has no members and is reported without one.
  if (!p.is_set) p.value.assign(128, 0);
  o->properties.push_back(std::move(p));
  return t.done(0);
}

// Walks the object's properties in stored order. iterHandle holds the index of the last property
// returned, and the caller passes it back unchanged. A null search name matches all properties.
NWCCODE NWScanProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                       const char* searchPropertyName, uint32_t* iterHandle, char* propertyName,
                       uint8_t* propertyFlags, uint8_t* propertySecurity, uint8_t* valueAvailable,
                       uint8_t* moreProperties) {
  ENTER("NWScanProperty");
  t.u("conn", conn).s("object", objectName).u("type", objectType).s("search", searchPropertyName);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (!iterHandle) return t.done(kInvalidParameter);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  // 0xFFFFFFFF starts at index 0; any other value continues one past itself, so 2 resumes at index
  // 3.
  size_t start = *iterHandle == 0xFFFFFFFF ? 0 : *iterHandle + 1;
  for (size_t i = start; i < o->properties.size(); ++i) {
    const Property& p = o->properties[i];
    if (!wildcard_match(searchPropertyName ? searchPropertyName : "*", p.name)) continue;
    *iterHandle = static_cast<uint32_t>(i);
    if (propertyName) text::copy_field(propertyName, 16, p.name);
    if (propertyFlags) *propertyFlags = p.flags;
    if (propertySecurity) *propertySecurity = p.security;
    if (valueAvailable) *valueAvailable = (p.is_set ? !p.members.empty() : !p.value.empty()) ? 0xFF : 0;
    // Says whether entries are stored after this one, without testing them against the search
    // name. With a narrower pattern the next call can therefore still end in kNoSuchProperty.
    if (moreProperties) *moreProperties = i + 1 < o->properties.size() ? 0xFF : 0;
    return t.done(0);
  }
  return t.done(kNoSuchProperty);
}

NWCCODE NWCreateObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, uint8_t objectFlags,
                       uint8_t objectSecurity) {
  ENTER("NWCreateObject");
  t.u("conn", conn).s("object", objectName).u("type", objectType).u("flags", objectFlags).u("security", objectSecurity);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (!valid_bindery_name(objectName)) return t.done(kInvalidParameter);
  // Name and type together identify an object, so the same name may exist once under each type.
  if (find_object(*fs, objectName, objectType)) return t.done(kObjectExists);
  BinderyObject& o = new_object(*fs, objectName, objectType);
  o.flags = objectFlags;
  o.security = objectSecurity;
  return t.done(0);
}

// The name is only used to find the object; the removal goes by its id.
NWCCODE NWDeleteObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType) {
  ENTER("NWDeleteObject");
  t.u("conn", conn).s("object", objectName).u("type", objectType);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  delete_object(*fs, o->id);
  return t.done(0);
}

// Changes the name and leaves the id alone. Sets hold their members by id, so memberships survive
// a rename without further work.
NWCCODE NWRenameObject(NWCONN_HANDLE conn, const char* oldName, const char* newName, uint16_t objectType) {
  ENTER("NWRenameObject");
  t.u("conn", conn).s("old", oldName).s("new", newName).u("type", objectType);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, oldName, objectType);
  if (!o) return t.done(kNoSuchObject);
  if (!valid_bindery_name(newName)) return t.done(kInvalidParameter);
  // The search also meets the object itself, so renaming it to the name it already has gives
  // kObjectExists.
  if (find_object(*fs, newName, objectType)) return t.done(kObjectExists);
  o->name = text::upper(newName);
  return t.done(0);
}

NWCCODE NWGetObjectID(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, uint32_t* objectId) {
  ENTER("NWGetObjectID");
  t.u("conn", conn).s("object", objectName).u("type", objectType);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  if (objectId) *objectId = o->id;
  return t.done(0);
}

// The reverse of NWGetObjectID: the id alone selects the object on this server, and both name and
// type are reported. The name buffer needs 48 bytes.
NWCCODE NWGetObjectName(NWCONN_HANDLE conn, uint32_t objectId, char* objectName, uint16_t* objectType) {
  ENTER("NWGetObjectName");
  t.u("conn", conn).u("id", objectId);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  for (auto& o : fs->objects) {
    if (o.id != objectId) continue;
    if (objectName) text::copy_field(objectName, 48, o.name);
    if (objectType) *objectType = o.type;
    return t.done(0);
  }
  return t.done(kNoSuchObject);
}

// Common body of NWAddObjectToSet and NWDeleteObjectFromSet. The callers have already entered
// their own name in the trace and tested for a fault, so neither is done here and the log shows
// the public call. Object and member are both looked up on the server of conn.
static NWCCODE change_set(Trace& t, bool add, NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                          const char* propertyName, const char* memberName, uint16_t memberType) {
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  BinderyObject* m = find_object(*fs, memberName, memberType);
  // A missing object and a missing member give the same code, so the caller cannot tell from it
  // which of the two was absent.
  if (!o || !m) return t.done(kNoSuchObject);
  Property* p = find_property(*o, propertyName);
  if (!p) return t.done(kNoSuchProperty);
  if (!p->is_set) return t.done(kNotSetProperty);
  // One search serves both directions: adding requires that the id is absent and deleting that it
  // is present. This keeps each id at most once in the set, so erasing a single entry is enough.
  auto it = std::find(p->members.begin(), p->members.end(), m->id);
  if (add) {
    if (it != p->members.end()) return t.done(kMemberExists);
    p->members.push_back(m->id);
  } else {
    if (it == p->members.end()) return t.done(kNoSuchMember);
    p->members.erase(it);
  }
  return t.done(0);
}

NWCCODE NWAddObjectToSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName,
                         const char* memberName, uint16_t memberType) {
  ENTER("NWAddObjectToSet");
  t.u("conn", conn).s("object", objectName).u("type", objectType).s("property", propertyName)
      .s("member", memberName).u("memberType", memberType);
  FAULT();
  return change_set(t, true, conn, objectName, objectType, propertyName, memberName, memberType);
}

NWCCODE NWDeleteObjectFromSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                              const char* propertyName, const char* memberName, uint16_t memberType) {
  ENTER("NWDeleteObjectFromSet");
  t.u("conn", conn).s("object", objectName).u("type", objectType).s("property", propertyName)
      .s("member", memberName).u("memberType", memberType);
  FAULT();
  return change_set(t, false, conn, objectName, objectType, propertyName, memberName, memberType);
}

NWCCODE NWChangeObjectPassword(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType,
                               const char* oldPassword, const char* newPassword) {
  ENTER("NWChangeObjectPassword");
  // secret is used in place of s so that the passwords do not reach the call log as text.
  t.u("conn", conn).s("object", objectName).u("type", objectType).secret("old", oldPassword).secret("new", newPassword);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* o = find_object(*fs, objectName, objectType);
  if (!o) return t.done(kNoSuchObject);
  // A null password counts as an empty one, both here and for the new value. The comparison is
  // exact, including case.
  if (o->password != (oldPassword ? oldPassword : "")) return t.done(kBadPassword);
  o->password = newPassword ? newPassword : "";
  return t.done(0);
}

NWCCODE NWGetBinderyAccessLevel(NWCONN_HANDLE conn, uint8_t* accessLevel, uint32_t* objectId) {
  ENTER("NWGetBinderyAccessLevel");
  t.u("conn", conn);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (accessLevel) *accessLevel = fs->access_level;
  if (objectId) {
    // The server's user is looked up as an object of type 0x0100. If the fixture names a user
    // without such an object, the id falls back to 1, as it does in NWGetConnectionInformation and
    // in info type 6 of NWCCGetConnRefInfo.
    BinderyObject* u = find_object(*fs, fs->user.c_str(), 0x0100);
    *objectId = u ? u->id : 1;
  }
  return t.done(0);
}

// ---- connections ------------------------------------------------------------------

NWCCODE NWCCOpenConnByName(NWCONN_HANDLE startConn, const char* name, uint16_t nameFormat, uint16_t openState,
                           uint16_t transportType, NWCONN_HANDLE* conn) {
  ENTER("NWCCOpenConnByName");
  t.u("start", startConn).s("name", name).u("format", nameFormat).u("state", openState).u("transport", transportType);
  FAULT();
  FileServer* fs = server_named(name);
  if (!fs || !fs->reachable) return t.done(kServerUnknown);
  // Attaching comes with the open, so the server also turns up in NWCCScanConnRefs and can be
  // found by NWGetConnectionHandle.
  attach(fs->name);
  // Each open takes a new handle, even when the server already has one, so every open can be
  // closed by itself. The handle is recorded even if conn is null.
  uint32_t h = W.next_handle++;
  W.conns[h] = Connection{fs->name};
  if (conn) *conn = h;
  return t.done(0);
}

// Finds the server by searching the table of references by value. NWDetachFromFileServer removes
// the server's entry, after which the old reference leads to kInvalidConnection.
NWCCODE NWCCOpenConnByRef(NWCONN_REF connRef, uint16_t openState, uint16_t reserved, NWCONN_HANDLE* conn) {
  ENTER("NWCCOpenConnByRef");
  t.u("ref", connRef).u("state", openState).u("reserved", reserved);
  FAULT();
  for (auto& [name, ref] : W.refs) {
    if (ref != connRef) continue;
    FileServer* fs = server_named(name.c_str());
    if (!fs || !fs->reachable) return t.done(kServerUnknown);
    uint32_t h = W.next_handle++;
    W.conns[h] = Connection{fs->name};
    if (conn) *conn = h;
    return t.done(0);
  }
  return t.done(kInvalidConnection);
}

// Drops this one handle. The server stays attached and its other handles stay valid;
// NWDetachFromFileServer is the call that ends all of them.
NWCCODE NWCCCloseConn(NWCONN_HANDLE conn) {
  ENTER("NWCCCloseConn");
  t.u("conn", conn);
  FAULT();
  return t.done(W.conns.erase(conn) ? 0 : kInvalidConnection);
}

// The iterator is an index into the list of attached servers, so a scan starts at 0. Attaching or
// detaching during a scan can shift what an index means.
NWCCODE NWCCScanConnRefs(uint32_t* scanIterator, NWCONN_REF* connRef) {
  ENTER("NWCCScanConnRefs");
  t.u("iterator", scanIterator ? *scanIterator : 0);
  FAULT();
  if (!scanIterator) return t.done(kInvalidParameter);
  if (*scanIterator >= W.attached.size()) return t.done(kNoMoreEntries);
  const std::string& server = W.attached[*scanIterator];
  // Moves on before connRef is looked at, so a caller passing null can still step through the
  // entries.
  ++*scanIterator;
  if (connRef) *connRef = W.refs[server];
  return t.done(0);
}

// Answers one piece of information about the server behind a reference, chosen by infoType. length
// is the caller's room in bytes, and each case tests it before writing; too little room gives
// kInvalidParameter and leaves the buffer untouched.
NWCCODE NWCCGetConnRefInfo(NWCONN_REF connRef, uint16_t infoType, uint16_t length, void* buffer) {
  ENTER("NWCCGetConnRefInfo");
  t.u("ref", connRef).u("infoType", infoType).u("length", length);
  FAULT();
  FileServer* fs = nullptr;
  for (auto& [name, ref] : W.refs)
    if (ref == connRef) fs = server_named(name.c_str());
  if (!fs) return t.done(kInvalidConnection);
  if (!buffer) return t.done(kInvalidParameter);
  auto put32 = [&](uint32_t v) -> NWCCODE {
    if (length < 4) return kInvalidParameter;
    std::memcpy(buffer, &v, 4);
    return 0;
  };
  auto put_text = [&](const std::string& s) -> NWCCODE {
    // The NUL counts too: the tree name ACME needs a length of 5.
    if (length < s.size() + 1) return kInvalidParameter;
    text::copy_field(static_cast<char*>(buffer), length, s);
    return 0;
  };
  switch (infoType) {
    case 1: {  // authentication state: 0 none, 1 bindery, 2 directory
      int auth = fs->authentication;
      // A negative value means the fixture did not set the authentication. It is then worked out
      // at each call: 2 when the user is logged into the directory and the server's tree is the
      // login tree, else 1. The test for an empty tree keeps a server without a tree from matching
      // an empty login tree.
      if (auth < 0) auth = W.ds_authenticated && !fs->tree.empty() && text::equal_nocase(fs->tree, W.login_tree) ? 2 : 1;
      return t.done(put32(static_cast<uint32_t>(auth)));
    }
    case 2: {  // the whole record: authentication at 0, server name at 56, major version at 124
      // The record has a fixed size of 140 bytes, all of them cleared below, so a shorter buffer
      // must be refused before the first write.
      if (length < 140) return t.done(kInvalidParameter);
      uint8_t* rec = static_cast<uint8_t*>(buffer);
      std::memset(rec, 0, 140);
      int auth = fs->authentication;
      if (auth < 0) auth = W.ds_authenticated && !fs->tree.empty() && text::equal_nocase(fs->tree, W.login_tree) ? 2 : 1;
      const uint32_t state = static_cast<uint32_t>(auth), major = fs->major;
      std::memcpy(rec, &state, 4);
      text::copy_field(reinterpret_cast<char*>(rec + 56), 48, fs->name);
      std::memcpy(rec + 124, &major, 4);
      return t.done(0);
    }
    case 3: return t.done(put32(connRef));
    case 4: return t.done(put_text(fs->tree));
    // The server's place in the world's list, counted from 1: the first gives 1, the second 2. The
    // subtraction relies on fs pointing into W.servers itself, not at a copy.
    case 5: return t.done(put32(1 + static_cast<uint32_t>(fs - W.servers.data())));
    case 6: {
      BinderyObject* u = find_object(*fs, fs->user.c_str(), 0x0100);
      return t.done(put32(u ? u->id : 1));
    }
    case 7: return t.done(put_text(fs->name));
    // Packs the version into one number: 4 and 11 give 0x040B.
    case 12: return t.done(put32(static_cast<uint32_t>(fs->major) << 8 | fs->minor));
    default: return t.done(kInvalidParameter);
  }
}

NWCCODE NWCCGetConnRef(NWCONN_HANDLE conn, NWCONN_REF* connRef) {
  ENTER("NWCCGetConnRef");
  t.u("conn", conn);
  FAULT();
  auto it = W.conns.find(conn);
  if (it == W.conns.end()) return t.done(kInvalidConnection);
  // Attaching before the lookup matters: indexing W.refs with a server it lacks would insert a
  // zero entry and hand that out as the reference.
  attach(it->second.server);
  if (connRef) *connRef = W.refs[it->second.server];
  return t.done(0);
}

// Finds a handle for a server that is already attached and never attaches one itself. scope is
// traced but not written.
NWCCODE NWGetConnectionHandle(const char* serverName, uint16_t mode, NWCONN_HANDLE* conn, uint16_t* scope) {
  ENTER("NWGetConnectionHandle");
  t.s("server", serverName).u("mode", mode).p("scope", scope);
  FAULT();
  FileServer* fs = server_named(serverName);
  if (!fs || !is_attached(fs->name)) return t.done(kServerUnknown);
  uint32_t h = handle_for(fs->name);
  if (conn) *conn = h;
  return t.done(0);
}

NWCCODE NWGetDefaultConnectionID(NWCONN_HANDLE* conn) {
  ENTER("NWGetDefaultConnectionID");
  FAULT();
  if (W.default_server.empty() || !is_attached(W.default_server)) return t.done(kServerUnknown);
  if (conn) *conn = handle_for(W.default_server);
  return t.done(0);
}

NWCCODE NWAttachToFileServer(const char* serverName, uint16_t scopeFlag, NWCONN_HANDLE* newConn) {
  ENTER("NWAttachToFileServer");
  t.s("server", serverName).u("scope", scopeFlag);
  FAULT();
  FileServer* fs = server_named(serverName);
  if (!fs || !fs->reachable) return t.done(kServerUnknown);
  // Must be read before attach, which would make the answer true in every case.
  bool was = is_attached(fs->name);
  attach(fs->name);
  if (newConn) *newConn = handle_for(fs->name);
  // kAlreadyAttached comes with a valid handle in newConn, so a caller should not treat this code
  // as a failure to connect.
  return t.done(was ? kAlreadyAttached : 0);
}

NWCCODE NWDetachFromFileServer(NWCONN_HANDLE conn) {
  ENTER("NWDetachFromFileServer");
  t.u("conn", conn);
  FAULT();
  auto it = W.conns.find(conn);
  if (it == W.conns.end()) return t.done(kInvalidConnection);
  // A copy is needed: the loop below erases the entry that it points to, and the name is still
  // used afterwards.
  std::string server = it->second.server;
  // Every handle to the server goes, not only the one passed in. erase returns the next position,
  // which keeps the loop valid while entries disappear.
  for (auto c = W.conns.begin(); c != W.conns.end();)
    c = c->second.server == server ? W.conns.erase(c) : std::next(c);
  W.attached.erase(std::remove(W.attached.begin(), W.attached.end(), server), W.attached.end());
  W.refs.erase(server);
  return t.done(0);
}

// Reports the server's user whatever connNumber is asked for; the number is only traced.
NWCCODE NWGetConnectionInformation(NWCONN_HANDLE conn, uint16_t connNumber, char* objectName, uint16_t* objectType,
                                   uint32_t* objectId, uint8_t* loginTime) {
  ENTER("NWGetConnectionInformation");
  t.u("conn", conn).u("number", connNumber);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  BinderyObject* u = find_object(*fs, fs->user.c_str(), 0x0100);
  if (objectName) text::copy_field(objectName, 48, fs->user);
  if (objectType) *objectType = 0x0100;
  if (objectId) *objectId = u ? u->id : 1;
  if (loginTime) {
    // A fixed time, so the result does not depend on the clock. The caller's buffer needs 7 bytes.
    const uint8_t when[7] = {99, 12, 31, 23, 59, 0, 5};
    std::memcpy(loginTime, when, 7);
  }
  return t.done(0);
}

NWCCODE NWGetConnectionList(uint16_t mode, NWCONN_HANDLE* connList, uint16_t connListSize, uint16_t* connCount) {
  ENTER("NWGetConnectionList");
  t.u("mode", mode).u("size", connListSize);
  FAULT();
  uint16_t n = 0;
  // Counts on past the end of the caller's room but writes only what fits. The count reported is
  // capped to match: with 5 handles and room for 3, 3 are written and 3 reported.
  for (auto& [h, c] : W.conns) {
    if (connList && n < connListSize) connList[n] = h;
    ++n;
  }
  if (connCount) *connCount = std::min<uint16_t>(n, connListSize);
  return t.done(0);
}

// ---- queues, directories, rights ----------------------------------------------------

NWCCODE NWCreateQueue(NWCONN_HANDLE conn, const char* queueName, uint16_t queueType, uint8_t dirHandle,
                      const char* path, uint32_t* queueId) {
  ENTER("NWCreateQueue");
  t.u("conn", conn).s("queue", queueName).u("type", queueType).u("dirHandle", dirHandle).s("path", path);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (!valid_bindery_name(queueName)) return t.done(kInvalidParameter);
  if (find_object(*fs, queueName, queueType)) return t.done(kObjectExists);
  BinderyObject& o = new_object(*fs, queueName, queueType);
  if (queueId) *queueId = o.id;
  // A queue of type 0x0300 lives in two places: as a bindery object and as an entry in the
  // print-services store. An entry of that name already in the store is kept rather than doubled.
  // NWDestroyQueue removes both.
  if (queueType == 0x0300 && !find_queue(fs->ps, queueName)) fs->ps.queues.push_back(bindery_queue(o, path));
  return t.done(0);
}

NWCCODE NWDestroyQueue(NWCONN_HANDLE conn, uint32_t queueId) {
  ENTER("NWDestroyQueue");
  t.u("conn", conn).u("queueId", queueId);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  for (auto& o : fs->objects) {
    if (o.id != queueId) continue;
    // Copied because delete_object removes the object that o refers to, while the print-services
    // entry is still to be found by name. For the same reason the function returns from inside the
    // loop instead of going on through the changed list.
    std::string name = o.name;
    delete_object(*fs, queueId);
    auto& q = fs->ps.queues;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const PsQueue& e) { return text::equal_nocase(e.name, name); }),
            q.end());
    return t.done(0);
  }
  return t.done(kNoSuchObject);
}

NWCCODE NWAddTrusteeToDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint32_t trusteeId,
                                uint8_t rightsMask) {
  ENTER("NWAddTrusteeToDirectory");
  t.u("conn", conn).u("dirHandle", dirHandle).s("path", path).u("trustee", trusteeId).u("rights", rightsMask);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  std::string full = full_path(*fs, dirHandle, path);
  // The path is first resolved against the directory handle, and 0x899C answers for a directory
  // the server does not have. The trustee is then stored under the full path, so the record does
  // not depend on the handle staying allocated.
  if (!directory_exists(*fs, full)) return t.done(0x899C);
  fs->trustees.push_back({full, trusteeId, rightsMask});
  return t.done(0);
}

NWCCODE NWAllocTemporaryDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path,
                                        uint8_t* newDirHandle, uint8_t* rightsMask) {
  ENTER("NWAllocTemporaryDirectoryHandle");
  t.u("conn", conn).u("dirHandle", dirHandle).s("path", path);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  std::string full = full_path(*fs, dirHandle, path);
  if (!directory_exists(*fs, full)) return t.done(0x899C);
  // Takes the lowest free number from 1 up, so 0 is never handed out: with 1 and 2 in use the
  // result is 3. The table is shared by all servers, which is why each entry also keeps the
  // server's name.
  uint8_t h = 1;
  while (W.dir_handles.count(h) && h < 255) ++h;
  // The loop stops at 255 whether that number is free or taken, so it is tested once more; 0x899D
  // means all 255 are in use.
  if (W.dir_handles.count(h)) return t.done(0x899D);
  W.dir_handles[h] = {fs->name, full};
  if (newDirHandle) *newDirHandle = h;
  // Only the low 8 bits fit here: rights of 511 are reported as 255. NWGetEffectiveRights gives
  // the full 16-bit value.
  if (rightsMask) *rightsMask = static_cast<uint8_t>(fs->directory_rights);
  return t.done(0);
}

NWCCODE NWCreateDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint8_t accessMask) {
  ENTER("NWCreateDirectory");
  t.u("conn", conn).u("dirHandle", dirHandle).s("path", path).u("mask", accessMask);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  std::string full = full_path(*fs, dirHandle, path);
  // Here an existing directory is the error. accessMask is traced but not stored with the new
  // directory.
  if (directory_exists(*fs, full)) return t.done(0x89FF);
  fs->directories.push_back(full);
  return t.done(0);
}

NWCCODE NWDeallocateDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle) {
  ENTER("NWDeallocateDirectoryHandle");
  t.u("conn", conn).u("dirHandle", dirHandle);
  FAULT();
  if (!server_of(conn)) return t.done(kInvalidConnection);
  // Frees the number for the next allocation. Releasing it a second time gives 0x899B, unless it
  // has been handed out again in between.
  return t.done(W.dir_handles.erase(dirHandle) ? 0 : 0x899B);
}

NWCCODE NWGetEffectiveRights(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint16_t* rights) {
  ENTER("NWGetEffectiveRights");
  t.u("conn", conn).u("dirHandle", dirHandle).s("path", path);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  std::string full = full_path(*fs, dirHandle, path);
  if (!directory_exists(*fs, full)) return t.done(0x899C);
  if (rights) *rights = fs->directory_rights;
  return t.done(0);
}

NWCCODE NWGetVolumeName(NWCONN_HANDLE conn, uint16_t volNumber, char* volName) {
  ENTER("NWGetVolumeName");
  t.u("conn", conn).u("volume", volNumber);
  FAULT();
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  if (!volName) return t.done(kInvalidParameter);
  // Volumes are numbered from 0: with SYS and VOL1, number 1 gives VOL1 and number 2 ends here. A
  // caller can list the volumes by counting up until this code appears.
  if (volNumber >= fs->volumes.size()) return t.done(0x8998);  // volume does not exist
  // The caller's buffer needs 17 bytes.
  text::copy_field(volName, 17, fs->volumes[volNumber]);
  return t.done(0);
}

}  // extern "C"
