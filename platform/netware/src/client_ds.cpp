// The stand-in client's directory (NDS) calls.
#include <algorithm>
#include <cstring>

#include "client_common.h"

using namespace nwworld;
namespace text = platform::text;

namespace {

// Size of a name field in bytes, terminator included: input of 514 or more characters is refused,
// 513 still fits. Callers must supply output fields of this size.
constexpr size_t kDsName = 514;

// Null when the world has no directory; the calls turn that into an error code before using it.
Directory* dir() { return world().directory ? &*world().directory : nullptr; }

// Decides by class name alone and serves the flags in fill_info. Whether an object may be removed
// or moved depends on its actual children instead.
bool is_container(const std::string& cls) {
  return text::equal_nocase(cls, "Organization") || text::equal_nocase(cls, "Organizational Unit") ||
         text::equal_nocase(cls, "Country") || text::equal_nocase(cls, "Locality");
}

// The root is not stored as an object, so find_ds alone would refuse it as a parent or search
// base.
bool object_or_root(Directory& d, const std::string& name) { return is_root(name) || find_ds(d, name); }

// Values of an attribute of an object as texts ("Object Class" is its class).
std::vector<std::string> values_of(const DsObject& o, const std::string& attr) {
  // The class lives in its own field and the CN is derived from the name, so neither is looked up
  // in attrs.
  if (text::equal_nocase(attr, "Object Class")) return {o.cls};
  // "BOB.SALES.ACME" gives "BOB"; without a dot the whole name is taken.
  if (text::equal_nocase(attr, "CN")) return {o.name.substr(0, o.name.find('.'))};
  for (auto& [k, v] : o.attrs)
    if (text::equal_nocase(k, attr)) return v;
  // An empty list stands for a missing attribute: PRESENT is then false, and NWDSRead leaves the
  // attribute out.
  return {};
}

// Filter grammar: or := and (OR and)*; and := not (AND not)*;
// not := NOT not | ( or ) | ANAME (EQ AVAL | PRESENT).
struct FilterEval {
  // Both references are borrowed, so the token list and the object must outlive the evaluation.
  const std::vector<FilterToken>& t;
  const DsObject& o;
  // Index of the next unread token. It only moves forward, and matches compares it with the token
  // count at the end.
  size_t i = 0;
  // Once false it stays false, so a syntax error deep in the recursion reaches matches whatever
  // the truth value turns out to be.
  bool ok = true;

  const FilterToken* peek() { return i < t.size() ? &t[i] : nullptr; }
  // Takes one AND chain, then another for each OR that follows, which makes AND bind tighter than
  // OR.
  bool any() {
    bool v = all();
    while (peek() && peek()->token == FTOK_OR) {
      ++i;
      // The call stands on the left so that it runs even when v is already true. With the operands
      // swapped, the tokens of the right side would stay unread and the filter would look
      // malformed.
      v = all() || v;
    }
    return v;
  }
  bool all() {
    bool v = unary();
    while (peek() && peek()->token == FTOK_AND) {
      ++i;
      // The same order matters here: unary must consume its tokens even after v has become false.
      v = unary() && v;
    }
    return v;
  }
  // Reads one negation, one parenthesised group or one attribute test, and advances i past it.
  // Each error path sets ok to false and yields false in one expression.
  bool unary() {
    const FilterToken* k = peek();
    if (!k) return ok = false;
    ++i;
    // Negates just the next unary, so NOT a AND b reads as (NOT a) AND b.
    if (k->token == FTOK_NOT) return !unary();
    if (k->token == FTOK_LPAREN) {
      bool v = any();
      // The group must be closed here; running out of tokens counts as an error too.
      if (!peek() || peek()->token != FTOK_RPAREN) return ok = false;
      ++i;
      return v;
    }
    if (k->token != FTOK_ANAME) return ok = false;
    std::vector<std::string> have = values_of(o, k->text);
    const FilterToken* op = peek();
    if (!op) return ok = false;
    ++i;
    if (op->token == FTOK_PRESENT) return !have.empty();
    if (op->token != FTOK_EQ) return ok = false;
    const FilterToken* v = peek();
    if (!v || v->token != FTOK_AVAL) return ok = false;
    ++i;
    // One equal value is enough for an attribute with several. The comparison is for whole texts
    // without case, and '*' has no special meaning.
    return std::any_of(have.begin(), have.end(), [&](const std::string& h) { return text::equal_nocase(h, v->text); });
  }
};

// Evaluates the filter against one object. Syntax errors are reported through well_formed, apart
// from the truth value, so that a broken filter is not mistaken for one that finds nothing.
bool matches(const std::vector<FilterToken>& filter, const DsObject& o, bool* well_formed) {
  std::vector<FilterToken> t;
  for (auto& f : filter)
    if (f.token != FTOK_END) t.push_back(f);
  // An empty filter accepts every object. It leaves well_formed alone, so the caller has to set it
  // to true beforehand.
  if (t.empty()) return true;
  FilterEval e{t, o};
  // Tokens left over also make the filter malformed: two attribute tests side by side without AND
  // are six tokens, and evaluation stops after three.
  bool v = e.any();
  *well_formed = e.ok && e.i == t.size();
  return v;
}

// Gives null for a handle that was never allocated or is already freed.
DsBuffer* buffer_of(uint32_t h) {
  auto it = world().buffers.find(h);
  return it == world().buffers.end() ? nullptr : &it->second;
}

}  // namespace

// Needs the t of ENTER and declares c for the rest of the body. It comes after FAULT, so a fault
// takes precedence over a bad context handle.
#define CONTEXT(ctx)                      \
  Context* c = context_of(ctx);           \
  if (!c) return t.done(kDsBadContext)

extern "C" {

// The new context starts at the default name context, or at the root if none is set. The text is
// copied, so a later NWSetDefaultNameContext does not move contexts that already exist.
NWDSContextHandle NWDSCreateContext(void) {
  ENTER("NWDSCreateContext");
  FAULT();
  // Contexts, buffers, filters and connections draw from this one counter, so these calls never
  // issue a number for two kinds of handle.
  uint32_t h = W.next_handle++;
  Context c;
  c.name_context = W.login_context.empty() ? "[Root]" : W.login_context;
  W.contexts[h] = c;
  return t.done(static_cast<int32_t>(h));
}

NWDSCCODE NWDSFreeContext(NWDSContextHandle context) {
  ENTER("NWDSFreeContext");
  t.u("context", static_cast<uint32_t>(context));
  FAULT();
  // erase returns the number of entries removed, so freeing a handle a second time reports a bad
  // context.
  return t.done(W.contexts.erase(static_cast<uint32_t>(context)) ? 0 : kDsBadContext);
}

// The key decides how much is written to value: four bytes for the numeric settings, eight for the
// transport, and a field of 257 for the two names. The caller must provide that room.
NWDSCCODE NWDSGetContext(NWDSContextHandle context, int32_t key, void* value) {
  ENTER("NWDSGetContext");
  t.u("context", static_cast<uint32_t>(context)).u("key", static_cast<uint32_t>(key));
  FAULT();
  CONTEXT(context);
  if (!value) return t.done(kDsBadKey);
  // Copies bytes instead of storing through a cast pointer, so value need not be aligned.
  auto put32 = [&](uint32_t v) { std::memcpy(value, &v, 4); };
  switch (key) {
    case DCK_FLAGS: put32(c->flags); break;
    case DCK_CONFIDENCE: put32(c->confidence); break;
    case DCK_REFERRAL_SCOPE: put32(c->referral); break;
    case DCK_TRANSPORT_TYPE: std::memcpy(value, c->transport, 8); break;
    case DCK_NAME_CONTEXT: text::copy_field(static_cast<char*>(value), 257, c->name_context); break;
    case DCK_TREE_NAME:
      // The context's own tree comes first, then the tree of the login while one is active, and
      // otherwise an empty text.
      text::copy_field(static_cast<char*>(value), 257, !c->tree.empty() ? c->tree : W.ds_authenticated ? W.login_tree : "");
      break;
    default: return t.done(kDsBadKey);
  }
  return t.done(0);
}

// Checks each value before storing it, so a refused name or tree leaves the context as it was.
NWDSCCODE NWDSSetContext(NWDSContextHandle context, int32_t key, const void* value) {
  ENTER("NWDSSetContext");
  t.u("context", static_cast<uint32_t>(context)).u("key", static_cast<uint32_t>(key));
  if (key == DCK_NAME_CONTEXT || key == DCK_TREE_NAME) t.s("value", static_cast<const char*>(value));
  FAULT();
  CONTEXT(context);
  if (!value) return t.done(kDsBadKey);
  uint32_t v = 0;
  // For the two text keys nothing is read here, as a short string may have fewer than four bytes.
  std::memcpy(&v, value, key == DCK_NAME_CONTEXT || key == DCK_TREE_NAME ? 0 : 4);
  switch (key) {
    case DCK_FLAGS: c->flags = v; break;
    case DCK_CONFIDENCE: c->confidence = v; break;
    case DCK_REFERRAL_SCOPE: c->referral = v; break;
    case DCK_TRANSPORT_TYPE: std::memcpy(c->transport, value, 8); break;
    case DCK_NAME_CONTEXT: {
      std::string n = static_cast<const char*>(value);
      if (n.size() >= kDsName) return t.done(kDsBadKey);
      Directory* d = dir();
      // The new context is always taken as a full name, with or without a leading dot, and not
      // relative to the current one. It is stored typeless: ".OU=SALES.O=ACME" becomes
      // "SALES.ACME".
      std::string full = is_root(n) ? "[Root]" : strip_types(n[0] == '.' ? n.substr(1) : n);
      // A context must name an existing object or the root.
      if (!d || !object_or_root(*d, full)) return t.done(kDsNoSuchEntry);
      c->name_context = full;
      break;
    }
    case DCK_TREE_NAME: {
      std::string n = static_cast<const char*>(value);
      if (n.size() >= 257) return t.done(kDsBadKey);
      // The name is stored without being compared with the directory; NWDSVerifyObjectPassword
      // does that comparison later.
      c->tree = n;
      break;
    }
    default: return t.done(kDsBadKey);
  }
  return t.done(0);
}

NWDSCCODE NWDSWhoAmI(NWDSContextHandle context, char* objectName) {
  ENTER("NWDSWhoAmI");
  t.u("context", static_cast<uint32_t>(context));
  FAULT();
  CONTEXT(context);
  if (!W.ds_authenticated || W.login_user.empty()) return t.done(kDsNotLoggedIn);
  // The name is given relative to this context: user "BOB.SALES.ACME" reads as "BOB" in context
  // "SALES.ACME".
  if (objectName) text::copy_field(objectName, kDsName, abbreviate(*c, W.login_user));
  return t.done(0);
}

// The size is only remembered; the calls here do not limit a buffer's contents by it.
NWDSCCODE NWDSAllocBuf(uint16_t size, NWDSBufHandle* buffer) {
  ENTER("NWDSAllocBuf");
  t.u("size", size);
  FAULT();
  if (!buffer) return t.done(kDsBadBuffer);
  uint32_t h = W.next_handle++;
  W.buffers[h].size = size;
  *buffer = h;
  return t.done(0);
}

// Puts a buffer back to its empty state for a new operation. Filter, attributes, results and read
// positions are all lost, so it has to come before the calls that fill the buffer.
NWDSCCODE NWDSInitBuf(NWDSContextHandle context, uint32_t operation, NWDSBufHandle buffer) {
  ENTER("NWDSInitBuf");
  t.u("context", static_cast<uint32_t>(context)).u("operation", operation).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b) return t.done(kDsBadBuffer);
  // The size belongs to the allocation, so it is saved across the reset.
  uint32_t size = b->size;
  *b = DsBuffer{};
  b->size = size;
  b->operation = operation;
  return t.done(0);
}

NWDSCCODE NWDSFreeBuf(NWDSBufHandle buffer) {
  ENTER("NWDSFreeBuf");
  t.u("buffer", buffer);
  FAULT();
  return t.done(W.buffers.erase(buffer) ? 0 : kDsBadBuffer);
}

NWDSCCODE NWDSAllocFilter(NWDSFilterCursor* cursor) {
  ENTER("NWDSAllocFilter");
  FAULT();
  if (!cursor) return t.done(kDsBadBuffer);
  uint32_t h = W.next_handle++;
  // The bare subscript creates the empty token list under the new handle.
  W.filters[h];
  *cursor = h;
  return t.done(0);
}

// Appends one token without checking its place in the expression; a wrong sequence shows up when
// NWDSSearch evaluates the filter.
NWDSCCODE NWDSAddFilterToken(NWDSFilterCursor cursor, uint16_t token, const void* value, uint32_t syntax) {
  ENTER("NWDSAddFilterToken");
  t.u("cursor", cursor).u("token", token).u("syntax", syntax);
  // The value is traced as text only where the token and syntax make it a string; for numbers and
  // flags the pointer leads to binary data.
  if (token == FTOK_ANAME || (token == FTOK_AVAL && (syntax <= 5 || syntax == 10 || syntax == 20)))
    t.s("value", static_cast<const char*>(value));
  FAULT();
  auto it = W.filters.find(cursor);
  if (it == W.filters.end()) return t.done(kDsBadBuffer);
  // Operators and parentheses keep an empty text, since the evaluation looks only at their token.
  FilterToken f{token, {}};
  if (token == FTOK_ANAME) {
    if (!value) return t.done(kDsBadBuffer);
    f.text = static_cast<const char*>(value);
  } else if (token == FTOK_AVAL) {
    if (!value) return t.done(kDsBadBuffer);
    // Numbers become decimal text, as NWDSPutAttrVal does when storing them, so a 32-bit 25 is
    // compared as "25".
    if (syntax == 8 || syntax == 22 || syntax == 24 || syntax == 27) {
      uint32_t n;
      std::memcpy(&n, value, 4);
      f.text = std::to_string(n);
    } else if (syntax == 7) {
      f.text = *static_cast<const uint8_t*>(value) ? "1" : "0";
    } else {
      f.text = static_cast<const char*>(value);
    }
  }
  it->second.push_back(std::move(f));
  return t.done(0);
}

NWDSCCODE NWDSPutFilter(NWDSContextHandle context, NWDSBufHandle buffer, NWDSFilterCursor cursor, uint32_t freeValue) {
  ENTER("NWDSPutFilter");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer).u("cursor", cursor).u("free", freeValue);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  auto it = W.filters.find(cursor);
  if (!b || it == W.filters.end()) return t.done(kDsBadBuffer);
  // The buffer receives its own copy of the tokens, replacing an earlier filter. The cursor stays
  // valid until NWDSFreeFilter, and freeing it does not affect the buffer.
  b->filter = it->second;
  return t.done(0);
}

NWDSCCODE NWDSFreeFilter(NWDSFilterCursor cursor, uint32_t freeValue) {
  ENTER("NWDSFreeFilter");
  t.u("cursor", cursor).u("free", freeValue);
  FAULT();
  return t.done(W.filters.erase(cursor) ? 0 : kDsBadBuffer);
}

// Walks the whole directory once, keeps the objects in scope that pass the filter, and stores
// their names in objectInfo. NWDSGetObjectCount and NWDSGetObjectName then read them from there.
// The alias, attribute and limit arguments are traced but do not influence the result.
NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, uint32_t scope, uint8_t searchAliases,
                     NWDSBufHandle filter, uint32_t infoType, uint8_t allAttrs, NWDSBufHandle attrNames,
                     int32_t* iterationHandle, uint32_t countObjectsToSearch, uint32_t* countObjectsSearched,
                     NWDSBufHandle objectInfo) {
  ENTER("NWDSSearch");
  t.u("context", static_cast<uint32_t>(context)).s("base", baseObjectName).u("scope", scope).u("aliases", searchAliases)
      .u("filter", filter).u("infoType", infoType).u("allAttrs", allAttrs).u("attrNames", attrNames)
      .u("iteration", iterationHandle ? static_cast<uint32_t>(*iterationHandle) : 0).u("count", countObjectsToSearch);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  DsBuffer* f = buffer_of(filter);
  DsBuffer* out = buffer_of(objectInfo);
  if (!f || !out) return t.done(kDsBadBuffer);
  if (!d) return t.done(kDsNoSuchEntry);
  std::string base = resolve(*c, baseObjectName);
  if (!object_or_root(*d, base)) return t.done(kDsNoSuchEntry);
  // Clearing the list and rewinding the read position lets a buffer be used for several searches
  // without mixing their results.
  out->results.clear();
  out->read = 0;
  uint32_t searched = 0;
  for (const auto& o : d->objects) {
    bool in_scope = false;
    std::string parent = parent_of(o.name);
    // Scope 0 takes the base object alone, 1 its direct children, and 2 the base with everything
    // below it. Another value matches nothing.
    if (scope == 0) in_scope = text::equal_nocase(o.name, base);
    if (scope == 1) in_scope = is_root(base) ? is_root(parent) : text::equal_nocase(parent, base);
    if (scope == 2) {
      // The leading dot keeps the comparison on a name boundary: with base "ACME", "BOB.ACME" is
      // below it but "BOB.NEWACME" is not.
      std::string suffix = "." + base;
      in_scope = is_root(base) || text::equal_nocase(o.name, base) ||
                 (o.name.size() > suffix.size() &&
                  text::equal_nocase(std::string_view(o.name).substr(o.name.size() - suffix.size()), suffix));
    }
    if (!in_scope) continue;
    // Counts the objects examined, including those that the filter then rejects.
    ++searched;
    bool well_formed = true;
    bool hit = matches(f->filter, o, &well_formed);
    if (!well_formed) return t.done(kDsBadBuffer);
    if (hit) out->results.push_back(o.name);
  }
  // All results are delivered at once, so the iteration handle reports that no further call is
  // needed.
  if (iterationHandle) *iterationHandle = -1;
  if (countObjectsSearched) *countObjectsSearched = searched;
  return t.done(0);
}

NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t* objectCount) {
  ENTER("NWDSGetObjectCount");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b) return t.done(kDsBadBuffer);
  // This is the total of the last search and does not shrink as names are read.
  if (objectCount) *objectCount = static_cast<uint32_t>(b->results.size());
  return t.done(0);
}

// Fills the info block from the stored object. It reads the directory without a check, so it may
// be called only when there is one.
static void fill_info(const DsObject& o, NWDSObjectInfo* info) {
  if (!info) return;
  // Clears the block first, so fields not set below read as zero.
  std::memset(info, 0, sizeof(*info));
  info->objectFlags = is_container(o.cls) ? 0x04 : 0;
  uint32_t subs = 0;
  // Counts direct children only: "BOB.SALES.ACME" counts for "SALES.ACME" but not for "ACME".
  for (const auto& other : world().directory->objects)
    if (text::equal_nocase(parent_of(other.name), o.name)) ++subs;
  info->subordinateCount = subs;
  info->modificationTime = o.modified;
  text::copy_field(info->baseClass, o.cls);
}

// Each successful call returns the next name of the last search, until the list is used up and
// kDsNoMoreEntries comes back.
NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, NWDSBufHandle buffer, char* objectName, uint32_t* attrCount,
                            NWDSObjectInfo* objectInfo) {
  ENTER("NWDSGetObjectName");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b) return t.done(kDsBadBuffer);
  if (b->read >= b->results.size()) return t.done(kDsNoMoreEntries);
  // The position advances even if the caller passes no field for the name.
  const std::string& name = b->results[b->read++];
  if (objectName) text::copy_field(objectName, kDsName, name);
  if (attrCount) *attrCount = 0;
  // The results are names, not pointers, so the object is looked up again. If it has been removed
  // or renamed since the search, the name is still returned and objectInfo stays untouched.
  if (DsObject* o = find_ds(*dir(), name)) fill_info(*o, objectInfo);
  return t.done(0);
}

NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName, char* canonicalName) {
  ENTER("NWDSCanonicalizeName");
  t.u("context", static_cast<uint32_t>(context)).s("name", objectName);
  FAULT();
  CONTEXT(context);
  if (!objectName || std::strlen(objectName) >= kDsName) return t.done(kDsBadKey);
  // Works on the text alone and does not ask whether the object exists. "CN=BOB" in context "ACME"
  // gives "BOB.ACME".
  if (canonicalName) text::copy_field(canonicalName, kDsName, resolve(*c, objectName));
  return t.done(0);
}

NWDSCCODE NWDSAbbreviateName(NWDSContextHandle context, const char* objectName, char* abbreviatedName) {
  ENTER("NWDSAbbreviateName");
  t.u("context", static_cast<uint32_t>(context)).s("name", objectName);
  FAULT();
  CONTEXT(context);
  if (!objectName || std::strlen(objectName) >= kDsName) return t.done(kDsBadKey);
  // The input counts as a full name even without a leading dot, unlike in resolve. Types go first
  // because abbreviate compares with a typeless context.
  std::string full = objectName[0] == '.' ? strip_types(objectName + 1) : strip_types(objectName);
  if (abbreviatedName) text::copy_field(abbreviatedName, kDsName, abbreviate(*c, full));
  return t.done(0);
}

// The login belongs to the shared world and not to the context, so it holds for all contexts.
NWDSCCODE NWDSLogin(NWDSContextHandle context, uint32_t optionsFlag, const char* objectName, const char* password,
                    uint32_t validityPeriod) {
  ENTER("NWDSLogin");
  t.u("context", static_cast<uint32_t>(context)).u("options", optionsFlag).s("object", objectName)
      .secret("password", password).u("validity", validityPeriod);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  // A null password counts as an empty one. A failed attempt returns before the session fields are
  // written, so an earlier login remains.
  if (o->password != (password ? password : "")) return t.done(kDsFailedAuthentication);
  // Keeps the name as stored in the directory, not as typed by the caller.
  W.login_user = o->name;
  W.login_tree = d->tree;
  W.ds_authenticated = true;
  return t.done(0);
}

// Makes the same password comparison as NWDSLogin but leaves the session alone.
NWDSCCODE NWDSVerifyObjectPassword(NWDSContextHandle context, uint32_t optionsFlag, const char* objectName,
                                   const char* password) {
  ENTER("NWDSVerifyObjectPassword");
  t.u("context", static_cast<uint32_t>(context)).u("options", optionsFlag).s("object", objectName)
      .secret("password", password);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d || !objectName) return t.done(kDsNoSuchEntry);
  // If the context names a tree, it must be this directory's tree; a context without one accepts
  // it.
  if (!c->tree.empty() && !text::equal_nocase(c->tree, d->tree)) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  if (o->password != (password ? password : "")) return t.done(kDsFailedAuthentication);
  return t.done(0);
}

// The subject must be a stored object, while the object asked about may also be the root.
NWDSCCODE NWDSGetEffectiveRights(NWDSContextHandle context, const char* subjectName, const char* objectName,
                                 const char* attrName, uint32_t* privileges) {
  ENTER("NWDSGetEffectiveRights");
  t.u("context", static_cast<uint32_t>(context)).s("subject", subjectName).s("object", objectName).s("attribute", attrName);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  std::string subject = resolve(*c, subjectName);
  std::string object = resolve(*c, objectName);
  if (!find_ds(*d, subject) || !object_or_root(*d, object)) return t.done(kDsNoSuchEntry);
  // The default applies only if no rule fits.
  uint32_t r = d->default_rights;
  for (auto& e : d->rights) {
    // A rule field is either "*", which fits any value, or a name compared without case. Partial
    // patterns do not exist.
    auto fits = [](const std::string& pattern, const std::string& v) {
      return pattern == "*" || text::equal_nocase(pattern, v);
    };
    if (fits(e.subject, subject) && fits(e.object, object) && fits(e.attribute, attrName ? attrName : "")) {
      r = e.rights;
      // The first fitting rule decides, so specific rules must stand before general ones in the
      // list.
      break;
    }
  }
  if (privileges) *privileges = r;
  return t.done(0);
}

NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, NWDSBufHandle buffer, const char* attrName) {
  ENTER("NWDSPutAttrName");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer).s("attribute", attrName);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b || !attrName || !*attrName) return t.done(kDsBadBuffer);
  // Opens a new attribute without values; the NWDSPutAttrVal calls that follow add to it until the
  // next name is put.
  b->attrs.push_back({attrName, {}});
  return t.done(0);
}

NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntax, const void* value) {
  ENTER("NWDSPutAttrVal");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer).u("syntax", syntax);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  // A value needs an attribute to belong to, so NWDSPutAttrName must have come first.
  if (!b || b->attrs.empty() || !value) return t.done(kDsBadBuffer);
  std::string v;
  if (syntax == 8 || syntax == 22 || syntax == 24 || syntax == 27) {
    uint32_t n;
    std::memcpy(&n, value, 4);
    v = std::to_string(n);
  } else if (syntax == 7) {
    v = *static_cast<const uint8_t*>(value) ? "1" : "0";
  } else if (syntax <= 5 || syntax == 10 || syntax == 20) {
    v = static_cast<const char*>(value);
  } else {
    // For other syntaxes only a marker such as "<syntax 9>" is stored, and value is not read.
    v = "<syntax " + std::to_string(syntax) + ">";
  }
  b->attrs.back().second.push_back(v);
  return t.done(0);
}

// Builds the object from the attributes collected in the buffer. The checks all come before the
// first change to the directory, so a refused call adds nothing.
NWDSCCODE NWDSAddObject(NWDSContextHandle context, const char* objectName, uint32_t iterationHandle, uint8_t more,
                        NWDSBufHandle objectInfo) {
  ENTER("NWDSAddObject");
  t.u("context", static_cast<uint32_t>(context)).s("object", objectName).u("iteration", iterationHandle)
      .u("more", more).u("buffer", objectInfo);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  DsBuffer* b = buffer_of(objectInfo);
  if (!b) return t.done(kDsBadBuffer);
  if (!d) return t.done(kDsNoSuchEntry);
  std::string name = resolve(*c, objectName);
  // The resolved name must fit a name field, and the root cannot be added.
  if (name.empty() || name.size() >= kDsName || is_root(name)) return t.done(kDsBadKey);
  if (find_ds(*d, name)) return t.done(kDsEntryExists);
  // The parent must already exist, so a tree has to be built from the top down.
  if (!object_or_root(*d, parent_of(name))) return t.done(kDsNoSuchEntry);
  DsObject o;
  o.name = name;
  // The class moves into its own field, and only its first value counts. An attribute that was put
  // twice has its values joined in order.
  for (auto& [attr, values] : b->attrs) {
    if (text::equal_nocase(attr, "Object Class")) {
      if (!values.empty()) o.cls = values.front();
      continue;
    }
    auto& dst = o.attrs[attr];
    dst.insert(dst.end(), values.begin(), values.end());
  }
  if (o.cls.empty()) return t.done(kDsNoSuchAttribute);
  // A queue object also needs an entry in the directory's print service store, unless one of that
  // name is there already.
  if (text::equal_nocase(o.cls, "Queue") && !find_queue(d->ps, name)) {
    PsQueue q;
    q.name = name;
    for (auto& v : values_of(o, "Host Resource Name")) {
      // Each host resource becomes a zero-filled block of fixed size with the name in its leading
      // 257-byte field.
      std::vector<uint8_t> img(1074, 0);
      text::copy_field(reinterpret_cast<char*>(img.data()), 257, v);
      q.attrs[8].push_back(img);
    }
    d->ps.queues.push_back(std::move(q));
  }
  d->objects.push_back(std::move(o));
  return t.done(0);
}

// Deletes a leaf along with the print service entries that carry its name.
NWDSCCODE NWDSRemoveObject(NWDSContextHandle context, const char* objectName) {
  ENTER("NWDSRemoveObject");
  t.u("context", static_cast<uint32_t>(context)).s("object", objectName);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  // This is a separate string, so the comparisons below stay valid while the object itself is
  // erased.
  std::string name = resolve(*c, objectName);
  if (!find_ds(*d, name)) return t.done(kDsNoSuchEntry);
  // An object with children is refused, as they would be left with a parent that does not exist.
  for (auto& o : d->objects)
    if (text::equal_nocase(parent_of(o.name), name)) return t.done(kDsNotLeaf);
  auto same = [&](const std::string& n) { return text::equal_nocase(n, name); };
  d->objects.erase(std::remove_if(d->objects.begin(), d->objects.end(), [&](const DsObject& o) { return same(o.name); }),
                   d->objects.end());
  d->ps.queues.erase(std::remove_if(d->ps.queues.begin(), d->ps.queues.end(), [&](const PsQueue& q) { return same(q.name); }),
                     d->ps.queues.end());
  d->ps.servers.erase(std::remove_if(d->ps.servers.begin(), d->ps.servers.end(), [&](const PsServer& s) { return same(s.name); }),
                      d->ps.servers.end());
  // Printers are kept inside their print servers, so each remaining server has to be searched.
  for (auto& s : d->ps.servers)
    s.printers.erase(std::remove_if(s.printers.begin(), s.printers.end(), [&](const PsPrinter& p) { return same(p.name); }),
                     s.printers.end());
  return t.done(0);
}

// Moves or renames, or both in one call. Moving "BOB.SALES.ACME" to parent "ACME" with the new
// name "ROB" gives "ROB.ACME".
NWDSCCODE NWDSMoveObject(NWDSContextHandle context, const char* objectName, const char* destParentName,
                         const char* destRDN) {
  ENTER("NWDSMoveObject");
  t.u("context", static_cast<uint32_t>(context)).s("object", objectName).s("parent", destParentName).s("rdn", destRDN);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  std::string parent = resolve(*c, destParentName);
  if (!object_or_root(*d, parent)) return t.done(kDsNoSuchEntry);
  // Without a new name the object keeps the first part of its old one.
  std::string rdn = strip_types(destRDN && *destRDN ? destRDN : o->name.substr(0, o->name.find('.')));
  // The root adds no suffix, since top-level names are stored without "[Root]".
  std::string full = is_root(parent) ? rdn : rdn + "." + parent;
  // Moving an object to the name it already has ends here too, as the lookup finds the object
  // itself.
  if (find_ds(*d, full)) return t.done(kDsEntryExists);
  // Children carry the full name of their parent in their own, so renaming it would cut them off.
  for (auto& other : d->objects)
    if (text::equal_nocase(parent_of(other.name), o->name)) return t.done(kDsNotLeaf);
  o->name = full;
  return t.done(0);
}

NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* objectName, char* distinguishedName,
                             NWDSObjectInfo* objectInfo) {
  ENTER("NWDSReadObjectInfo");
  t.u("context", static_cast<uint32_t>(context)).s("object", objectName);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  // Returns the full stored name, not one shortened by the context.
  if (distinguishedName) text::copy_field(distinguishedName, kDsName, o->name);
  fill_info(*o, objectInfo);
  return t.done(0);
}

NWDSCCODE NWDSDefineAttr(NWDSContextHandle context, const char* attrName, const NWDSAttrInfo* attrDef) {
  ENTER("NWDSDefineAttr");
  t.u("context", static_cast<uint32_t>(context)).s("attribute", attrName);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  if (!attrName || !*attrName || !attrDef) return t.done(kDsBadKey);
  // An existing definition is never replaced by this call.
  if (d->schema_attrs.count(attrName)) return t.done(kDsEntryExists);
  d->schema_attrs[attrName] = *attrDef;
  return t.done(0);
}

NWDSCCODE NWDSBeginClassItem(NWDSContextHandle context, NWDSBufHandle buffer) {
  ENTER("NWDSBeginClassItem");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b) return t.done(kDsBadBuffer);
  // The empty text marks the start of an item list; names put afterwards belong to it until the
  // next marker.
  b->class_items.push_back("");
  return t.done(0);
}

NWDSCCODE NWDSPutClassItem(NWDSContextHandle context, NWDSBufHandle buffer, const char* itemName) {
  ENTER("NWDSPutClassItem");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer).s("item", itemName);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b || !itemName) return t.done(kDsBadBuffer);
  // Appends behind the latest marker, so the order of calls is what assigns an item to its list.
  b->class_items.push_back(itemName);
  return t.done(0);
}

NWDSCCODE NWDSDefineClass(NWDSContextHandle context, const char* className, const NWDSClassInfo* classInfo,
                          NWDSBufHandle classItems) {
  ENTER("NWDSDefineClass");
  t.u("context", static_cast<uint32_t>(context)).s("class", className).u("items", classItems);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  if (!className || !*className || !classInfo) return t.done(kDsBadKey);
  // As with attributes, a class name that is already defined is refused and its definition stays.
  if (d->schema_classes.count(className)) return t.done(kDsEntryExists);
  d->schema_classes[className] = *classInfo;
  return t.done(0);
}

NWDSCCODE NWDSChangeObjectPassword(NWDSContextHandle context, uint32_t optionsFlag, const char* objectName,
                                   const char* oldPassword, const char* newPassword) {
  ENTER("NWDSChangeObjectPassword");
  t.u("context", static_cast<uint32_t>(context)).u("options", optionsFlag).s("object", objectName)
      .secret("old", oldPassword).secret("new", newPassword);
  FAULT();
  CONTEXT(context);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  // The old password must fit before anything changes, with null again taken as empty.
  if (o->password != (oldPassword ? oldPassword : "")) return t.done(kDsFailedAuthentication);
  o->password = newPassword ? newPassword : "";
  return t.done(0);
}

// Collects attribute values into the result buffer. To read them, call NWDSGetAttrCount once, then
// NWDSGetAttrName for each attribute and NWDSGetAttrVal for each of its values.
NWDSCCODE NWDSRead(NWDSContextHandle context, const char* objectName, uint32_t infoType, uint8_t allAttrs,
                   NWDSBufHandle attrNames, int32_t* iterationHandle, NWDSBufHandle objectInfo) {
  ENTER("NWDSRead");
  t.u("context", static_cast<uint32_t>(context)).s("object", objectName).u("infoType", infoType)
      .u("allAttrs", allAttrs).u("attrNames", attrNames).u("buffer", objectInfo);
  FAULT();
  CONTEXT(context);
  DsBuffer* out = buffer_of(objectInfo);
  // The buffer of names is needed only for a selection; with allAttrs its handle is ignored.
  DsBuffer* names = allAttrs ? nullptr : buffer_of(attrNames);
  if (!out || (!allAttrs && !names)) return t.done(kDsBadBuffer);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  const DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  std::vector<std::string> wanted;
  if (allAttrs) {
    // The class is not in attrs, so it has to be requested by name.
    wanted.push_back("Object Class");
    for (const auto& [k, v] : o->attrs) wanted.push_back(k);
  } else {
    for (const auto& [k, v] : names->attrs) wanted.push_back(k);
  }
  out->read_attrs.clear();
  // Both read positions restart, and the count must be fetched again before names can be read.
  out->attr_pos = out->value_pos = 0;
  out->attr_count_read = false;
  for (const std::string& name : wanted) {
    std::vector<std::string> values = values_of(*o, name);
    // An attribute without values is left out, so the count may be lower than the number of names
    // requested.
    if (values.empty()) continue;
    // Names (distinguished-name syntax 1) for what points at other objects,
    // class names (20) for the class, case-ignoring texts (3) otherwise.
    const uint32_t syntax = text::equal_nocase(name, "Object Class") ? 20
                            : (text::equal_nocase(name, "Host Server") || text::equal_nocase(name, "Queue Volume")) ? 1
                                                                                                                   : 3;
    out->read_attrs.push_back({name, syntax, std::move(values)});
  }
  if (iterationHandle) *iterationHandle = -1;
  return t.done(0);
}

NWDSCCODE NWDSGetAttrCount(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t* attrCount) {
  ENTER("NWDSGetAttrCount");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b || !attrCount) return t.done(kDsBadBuffer);
  *attrCount = static_cast<uint32_t>(b->read_attrs.size());
  // Unlocks NWDSGetAttrName, which refuses the buffer until the count has been read.
  b->attr_count_read = true;
  return t.done(0);
}

NWDSCCODE NWDSGetAttrName(NWDSContextHandle context, NWDSBufHandle buffer, char* attrName, uint32_t* attrValCount,
                          uint32_t* syntaxID) {
  ENTER("NWDSGetAttrName");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  if (!b || !b->attr_count_read) return t.done(kDsBadBuffer);
  if (b->attr_pos >= b->read_attrs.size()) return t.done(kDsNoMoreEntries);
  // The position moves past the attribute at once, so from here on the current one is at attr_pos
  // - 1.
  const DsBuffer::ReadAttr& a = b->read_attrs[b->attr_pos++];
  // Values of the new attribute are read from the first, even if some of the previous one were
  // skipped.
  b->value_pos = 0;
  if (attrName) text::copy_field(attrName, 33, a.name);
  if (attrValCount) *attrValCount = static_cast<uint32_t>(a.values.size());
  if (syntaxID) *syntaxID = a.syntax;
  return t.done(0);
}

NWDSCCODE NWDSGetAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntaxID, void* value) {
  ENTER("NWDSGetAttrVal");
  t.u("context", static_cast<uint32_t>(context)).u("buffer", buffer).u("syntax", syntaxID);
  FAULT();
  CONTEXT(context);
  DsBuffer* b = buffer_of(buffer);
  // A position of zero means that no attribute name has been read yet, so there are no values to
  // take.
  if (!b || b->attr_pos == 0 || !value) return t.done(kDsBadBuffer);
  const DsBuffer::ReadAttr& a = b->read_attrs[b->attr_pos - 1];
  // The caller must pass the syntax reported by NWDSGetAttrName. A mismatch does not use up the
  // value.
  if (syntaxID != a.syntax) return t.done(kDsBadBuffer);
  if (b->value_pos >= a.values.size()) return t.done(kDsNoMoreEntries);
  // Values go out as text into a field of 514 bytes, which the caller must provide.
  text::copy_field(static_cast<char*>(value), kDsName, a.values[b->value_pos++]);
  return t.done(0);
}

NWDSCCODE NWDSMapNameToID(NWDSContextHandle context, NWCONN_HANDLE conn, const char* objectName, uint32_t* objectID) {
  ENTER("NWDSMapNameToID");
  t.u("context", static_cast<uint32_t>(context)).u("conn", conn).s("object", objectName);
  FAULT();
  CONTEXT(context);
  FileServer* fs = server_of(conn);
  if (!fs) return t.done(kInvalidConnection);
  Directory* d = dir();
  if (!d) return t.done(kDsNoSuchEntry);
  DsObject* o = find_ds(*d, resolve(*c, objectName));
  if (!o) return t.done(kDsNoSuchEntry);
  // An id of 0 means none has been given yet. The first request draws one from the counter that
  // new_object uses for this server, and later calls return the same id.
  if (o->id == 0) o->id = fs->next_id++;
  if (objectID) *objectID = o->id;
  t.u("id", o->id);
  return t.done(0);
}

int32_t NWIsClientPresent(void) {
  ENTER("NWIsClientPresent");
  FAULT();
  // Returns a yes or no value, not an error code.
  return t.done(W.present ? 1 : 0);
}

NWCCODE NWGetPreferredConnName(char* preferredName, uint8_t* preferredType) {
  ENTER("NWGetPreferredConnName");
  FAULT();
  // The preferred tree when there is one (type 1), else the preferred server (0).
  bool tree = !W.preferred_tree.empty();
  // Both operands are strings that live in W, so the reference binds to the chosen one without a
  // copy.
  const std::string& name = tree ? W.preferred_tree : W.preferred_server;
  if (name.empty()) return t.done(kServerUnknown);
  if (preferredName) text::copy_field(preferredName, kDsName, name);
  if (preferredType) *preferredType = tree ? 1 : 0;
  return t.done(0);
}

NWCCODE NWSetPreferredDSTree(uint16_t length, const char* treeName) {
  ENTER("NWSetPreferredDSTree");
  t.u("length", length).s("tree", treeName);
  FAULT();
  if (!treeName) return t.done(kInvalidParameter);
  // Takes at most length characters and stops at a terminator, so the name may come with or
  // without one. An empty name clears the preference, and NWGetPreferredConnName goes back to the
  // server.
  W.preferred_tree.assign(treeName, strnlen(treeName, length));
  return t.done(0);
}

NWCCODE NWGetDefaultNameContext(uint16_t length, char* context) {
  ENTER("NWGetDefaultNameContext");
  t.u("length", length);
  FAULT();
  if (!context || length == 0) return t.done(kInvalidParameter);
  // The terminator needs room too: "ACME" takes a length of at least 5. A field that is too small
  // is refused instead of getting a shortened name.
  if (W.login_context.size() + 1 > length) return t.done(0x8815);
  text::copy_field(context, length, W.login_context);
  return t.done(0);
}

NWCCODE NWSetDefaultNameContext(uint16_t length, const char* context) {
  ENTER("NWSetDefaultNameContext");
  t.u("length", length).s("context", context);
  FAULT();
  if (!context) return t.done(kInvalidParameter);
  // Sets where later contexts start; existing ones keep their place. The name is not looked up
  // here.
  W.login_context.assign(context, strnlen(context, length));
  return t.done(0);
}

NWDSCCODE NWIsDSServer(NWCONN_HANDLE conn, char* treeName) {
  ENTER("NWIsDSServer");
  t.u("conn", conn);
  FAULT();
  FileServer* fs = server_of(conn);
  // A dead connection and a server without a tree both answer 0 with an empty treeName; neither is
  // reported as an error.
  if (!fs || fs->tree.empty()) {
    if (treeName) treeName[0] = 0;
    return t.done(0);
  }
  if (treeName) text::copy_field(treeName, 33, fs->tree);
  return t.done(1);
}

NWCCODE NWIsDSAuthenticated(void) {
  ENTER("NWIsDSAuthenticated");
  FAULT();
  // Reports the flag that NWDSLogin sets: 1 for logged in, 0 for not.
  return t.done(W.ds_authenticated ? 1 : 0);
}

}  // extern "C"
