/*
 * Holds the print-server records and the groups that point at them, loads and saves both, and
 * keeps the records current by asking the print servers. The map owns the records; groups, the
 * current device and the refresh queue hold bare pointers, so a record must leave these before it
 * is freed. The built-in groups come first, then the device cache, then the groups file, whose IDs
 * are matched to the loaded records. IDs without a record wait as pending members until a later
 * load places them. SaveAll writes both files at most once.
 */
#include "document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "resources.h"

namespace dravik32 {

namespace fs = std::filesystem;
using platform::ByteReader;
using platform::ByteWriter;

// --- records and groups ------------------------------------------------------

CDeviceRecord::CDeviceRecord(const DMBrellocListEntry& e, const DMBrellocStatus& s,
                             const std::string& loc, uint32_t time)
    : entry(e), status(s), lastRefresh(time) {
  platform::text::copy_field(location, loc);
}

std::string CDeviceRecord::id() const { return std::string(platform::text::field_view(entry.szName)); }
std::string CDeviceRecord::alias() const { return std::string(platform::text::field_view(entry.szAlias)); }
std::string CDeviceRecord::location_text() const { return std::string(platform::text::field_view(location)); }
std::string CDeviceRecord::version() const {
  return std::string(platform::text::field_view(status.szAppVersion));
}
std::string CDeviceRecord::display_name() const {
  std::string a = alias();
  return a.empty() ? id() : a;
}

bool CDomain::has(const CDeviceRecord* r) const {
  return std::find(members.begin(), members.end(), r) != members.end();
}
bool CDomain::has_id(const std::string& id) const {
  return std::any_of(members.begin(), members.end(), [&](const CDeviceRecord* m) { return m->id() == id; });
}
void CDomain::remove(const CDeviceRecord* r) { std::erase(members, r); }

// --- the document --------------------------------------------------------------

namespace {

struct BuiltIn {
  int name_id;
  int icon;
  std::vector<int> types;
};
// The rows pair with builtin_ by position: AddToModelGroups takes the types of row i for group i
// and starts at 1, so All has to stay the first row. A model type listed in no row puts a print
// server in All only.
const BuiltIn kBuiltIns[] = {
    {61453, kGroupAll, {}},
    {61454, kGroupDunmar, {DM_MODEL_DUNMAR_1PORT, DM_MODEL_DUNMAR_3PORT}},
    {61480, kGroupDunmar, {DM_MODEL_PESKEL_1PORT, DM_MODEL_PESKEL_3PORT}},
    {61455, kGroupMiravo100, {DM_MODEL_MIRAVO100_3PORT, DM_MODEL_MIRAVO100_1PORT}},
    {61456, kGroupMiravo, {DM_MODEL_MIRAVO_3PORT}},
    {61457, kGroupInternal, {DM_MODEL_MIRAVO_INTERNAL}},
    {61458, kGroupSendra, {DM_MODEL_SENDRA}},
    {61459, kGroupColvy, {DM_MODEL_COLVY}},
};

// Fixed text fields come from outside: each is cut at its last byte.
template <size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// The fields come in the file's order, which write_entry mirrors; a change of size in one moves
// every field behind it. Text is cut at its last byte even when the read failed, and ok() tells of
// the failure.
bool read_entry(ByteReader& r, DMBrellocListEntry& e) {
  r.bytes(e.szName, sizeof e.szName);
  r.bytes(e.szAlias, sizeof e.szAlias);
  e.familyMask = r.u32le();
  r.bytes(e.reserved, sizeof e.reserved);
  terminate(e.szName);
  terminate(e.szAlias);
  return r.ok();
}

bool read_status(ByteReader& r, DMBrellocStatus& s) {
  s.size = r.u32le();
  s.modelType = r.u32le();
  s.bootTime = r.u32le();
  s.upTime = r.u32le();
  s.networkType = r.u32le();
  s.appMajor = r.u32le();
  s.appMinor = r.u32le();
  s.appLetter = r.u32le();
  r.bytes(s.szAppVersion, sizeof s.szAppVersion);
  s.bootMajor = r.u32le();
  s.bootMinor = r.u32le();
  s.bootLetter = r.u32le();
  r.bytes(s.szBootVersion, sizeof s.szBootVersion);
  s.state = r.u32le();
  r.bytes(s.zero, sizeof s.zero);
  r.bytes(s.szSerialNumber, sizeof s.szSerialNumber);
  r.bytes(s.szManufacturing, sizeof s.szManufacturing);
  terminate(s.szAppVersion);
  terminate(s.szBootVersion);
  terminate(s.szSerialNumber);
  terminate(s.szManufacturing);
  return r.ok();
}

void write_entry(ByteWriter& w, const DMBrellocListEntry& e) {
  w.bytes(e.szName, sizeof e.szName).bytes(e.szAlias, sizeof e.szAlias).u32le(e.familyMask);
  w.bytes(e.reserved, sizeof e.reserved);
}

void write_status(ByteWriter& w, const DMBrellocStatus& s) {
  w.u32le(s.size).u32le(s.modelType).u32le(s.bootTime).u32le(s.upTime).u32le(s.networkType);
  w.u32le(s.appMajor).u32le(s.appMinor).u32le(s.appLetter).bytes(s.szAppVersion, sizeof s.szAppVersion);
  w.u32le(s.bootMajor).u32le(s.bootMinor).u32le(s.bootLetter).bytes(s.szBootVersion, sizeof s.szBootVersion);
  w.u32le(s.state).bytes(s.zero, sizeof s.zero).bytes(s.szSerialNumber, sizeof s.szSerialNumber);
  w.bytes(s.szManufacturing, sizeof s.szManufacturing);
}

// Reads a whole file. False with an empty reason when the file is not
// there; false with the reason when it is there but cannot be read (a
// folder in its place, no permission, a read error).
bool read_file(const fs::path& path, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  // Not blocking: a pipe in the file's place must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOENT leaves error empty, by which the callers tell a file that does not exist yet from one
    // they must not overwrite.
    if (errno != ENOENT) error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Checked on the open descriptor, so what is checked is what is read. A folder can be opened
  // read-only without an error and is caught here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      out.clear();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// A device ID as the files may name one: 1 to 19 characters, no control
// characters.
bool valid_id(std::string_view id) {
  if (id.empty() || id.size() >= sizeof(DMBrellocListEntry{}.szName)) return false;
  // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
  // characters: 0xC3 is compared as 195 and not as -61. A line break, refused here, would split an
  // ID over two lines of the groups file.
  return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void warn(const fs::path& file, const LoadReport& rep) {
  const int damaged = rep.skipped + rep.repaired;
  if (damaged == 0) return;
  std::fprintf(stderr, "dravik32: %s: %d damaged %s (%d skipped, %d repaired)\n", file.string().c_str(),
               damaged, damaged == 1 ? "entry" : "entries", rep.skipped, rep.repaired);
}

// A case-folded key, so that a name is found among thousands without a walk.
std::string name_key(std::string_view name) { return platform::text::lower(name); }

}  // namespace

CUiDoc::CUiDoc(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

// A failure to save here still calls notify_, so what that refers to has to outlive the document.
// After an earlier SaveAll this does nothing.
CUiDoc::~CUiDoc() { SaveAll(); }

fs::path CUiDoc::default_data_dir() {
  const char* user = std::getenv("USER");
  std::string name = user && *user ? user : std::to_string(::getuid());
  return platform::paths::root() / "users" / name / "Brelloc Manager";
}

void CUiDoc::OnNewDocument() {
  // Only the groups start anew; the records in map_ stay. builtin_ holds plain pointers into
  // groups_ and is filled in table order.
  groups_.clear();
  builtin_.clear();
  for (const auto& b : kBuiltIns) {
    auto g = std::make_unique<CDomain>();
    g->name = text(b.name_id);
    g->icon = b.icon;
    g->builtIn = true;
    builtin_.push_back(g.get());
    groups_.push_back(std::move(g));
  }
  current_group_ = builtin_[0];
}

CDeviceRecord* CUiDoc::find(const std::string& id) const {
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second.get();
}

// Takes over the record and puts it in no group. One with the same ID is replaced: the assignment
// to map_ frees the old record, so every pointer to it goes first. Its group memberships are lost
// unless DetachFromGroups collected them before.
CDeviceRecord* CUiDoc::add_record(std::unique_ptr<CDeviceRecord> r) {
  const std::string id = r->id();
  if (CDeviceRecord* old = find(id)) {
    for (auto& g : groups_) g->remove(old);
    RemoveFromRefreshQueue(old);
    if (current_device_ == old) current_device_ = nullptr;
  }
  CDeviceRecord* raw = r.get();
  map_[id] = std::move(r);
  return raw;
}

void CUiDoc::delete_record(const std::string& id) {
  CDeviceRecord* r = find(id);
  if (!r) return;
  for (auto& g : groups_) g->remove(r);
  RemoveFromRefreshQueue(r);
  if (current_device_ == r) current_device_ = nullptr;
  map_.erase(id);
}

CDomain* CUiDoc::find_group(const std::string& name) const {
  for (const auto& g : groups_)
    if (platform::text::equal_nocase(g->name, name)) return g.get();
  return nullptr;
}

CDomain* CUiDoc::add_user_group(const std::string& name) {
  auto g = std::make_unique<CDomain>();
  g->name = name.substr(0, kMaxGroupName);
  g->icon = kGroupUser;
  CDomain* raw = g.get();
  groups_.push_back(std::move(g));
  return raw;
}

void CUiDoc::delete_group(CDomain* g) {
  if (!g || g->builtIn) return;
  if (current_group_ == g) current_group_ = nullptr;
  // Waiting members hold a plain pointer to the group, so they are dropped before it is freed.
  std::erase_if(pending_, [&](const PendingMember& p) { return p.group == g; });
  std::erase_if(groups_, [&](const std::unique_ptr<CDomain>& x) { return x.get() == g; });
}

bool CUiDoc::has_group(const CDomain* g) const {
  // Pointers are compared and not followed, so ReattachToGroups can ask about a group that was
  // deleted in the meantime.
  return std::any_of(groups_.begin(), groups_.end(), [&](const auto& x) { return x.get() == g; });
}

void CUiDoc::AddToModelGroups(CDeviceRecord* r) {
  // Being in All stands for being placed, so a record whose type changed has to leave through
  // RemoveFromModelGroups before it can be placed anew. Before OnNewDocument there is no group to
  // place it in.
  if (builtin_.empty() || builtin_[0]->has(r)) return;
  builtin_[0]->members.push_back(r);
  const int type = r->type_code();
  for (size_t i = 1; i < builtin_.size(); ++i) {
    const auto& t = kBuiltIns[i].types;
    if (std::find(t.begin(), t.end(), type) != t.end()) builtin_[i]->members.push_back(r);
  }
}

void CUiDoc::RemoveFromModelGroups(CDeviceRecord* r) {
  for (CDomain* g : builtin_) g->remove(r);
}

void CUiDoc::DetachFromGroups(CDeviceRecord* r, std::vector<CDomain*>& out) {
  for (auto& g : groups_) {
    if (!g->has(r)) continue;
    g->remove(r);
    out.push_back(g.get());
  }
}

void CUiDoc::ReattachToGroups(CDeviceRecord* r, const std::vector<CDomain*>& groups) {
  for (CDomain* g : groups)
    if (has_group(g) && !g->has(r)) g->members.push_back(r);
}

int CUiDoc::GetDeviceIcon(const CDeviceRecord& r) {
  const bool up = r.reachable != 0;
  switch (r.type_code()) {
    case DM_MODEL_MIRAVO_3PORT:
    case DM_MODEL_MIRAVO100_3PORT:
    case DM_MODEL_MIRAVO100_1PORT:
      return up ? kIconMiravo : kIconMiravoDown;
    case DM_MODEL_MIRAVO_INTERNAL:
      return up ? kIconInternal : kIconInternalDown;
    case DM_MODEL_COLVY:
    case DM_MODEL_SENDRA:
      return up ? kIconFirstGen : kIconFirstGenDown;
    case DM_MODEL_DUNMAR_1PORT:
    case DM_MODEL_DUNMAR_3PORT:
    case DM_MODEL_PESKEL_1PORT:
    case DM_MODEL_PESKEL_3PORT:
      return up ? kIconDunmar : kIconDunmarDown;
    default:
      return kIconUnknown;
  }
}

// --- the device cache ------------------------------------------------------------

LoadReport CUiDoc::LoadDeviceCache() {
  LoadReport rep;
  std::string data;
  if (!read_file(cache_file_path(), data, rep.error)) {
    if (!rep.error.empty()) {
      cache_unreadable_ = true;
      tell("The print server cache " + cache_file_path().string() + " could not be read (" + rep.error +
           "). It is left as it is and not saved in this session.");
      return rep;
    }
    // Without a file the cache counts as changed, so that the save writes one even if nothing else
    // happens.
    cache_dirty_ = true;
    return rep;
  }
  rep.opened = true;
  // A file of three and a half records gives n = 3, and the half counts as one skipped.
  const size_t n = data.size() / kCacheRecordSize;
  // A record cut short at the end (a save that was interrupted) is dropped.
  if (data.size() % kCacheRecordSize != 0) ++rep.skipped;
  for (size_t i = 0; i < n; ++i) {
    // Each record gets its own reader at a fixed offset, so a damaged one cannot shift those after
    // it.
    ByteReader r(data.data() + i * kCacheRecordSize, kCacheRecordSize);
    auto rec = std::make_unique<CDeviceRecord>();
    bool ok = read_entry(r, rec->entry) && read_status(r, rec->status);
    r.bytes(rec->location, sizeof rec->location);
    terminate(rec->location);
    rec->lastRefresh = r.u32le();
    // A record is refused when its status is not the 150-byte record or when
    // it has no usable device ID: its key would be wrong everywhere.
    if (!ok || !r.ok() || rec->status.size != sizeof(DMBrellocStatus) || !valid_id(rec->id())) {
      ++rep.skipped;
      continue;
    }
    add_record(std::move(rec));
    ++rep.loaded;
  }
  warn(cache_file_path(), rep);
  return rep;
}

bool CUiDoc::SaveDeviceCache() {
  if (!cache_dirty_ || cache_unreadable_) return true;
  ByteWriter w;
  for (const auto& [id, rec] : map_) {
    write_entry(w, rec->entry);
    write_status(w, rec->status);
    w.bytes(rec->location, sizeof rec->location).u32le(rec->lastRefresh);
  }
  const auto& bytes = w.data();
  if (platform::paths::ensure_dir(data_dir_) &&
      platform::paths::replace_file(cache_file_path(),
                                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return true;
  const int err = errno;  // before anything else can set it
  tell("The print server cache could not be saved to " + cache_file_path().string() + " (" +
       std::strerror(err) + "). The file is left as it was.");
  return false;
}

// --- the groups file -------------------------------------------------------------

LoadReport CUiDoc::LoadGroupFile() {
  LoadReport rep;
  // The file is read once per run: what the user deleted or renamed since
  // must not come back. Later calls only place members met since.
  if (groups_loaded_) {
    place_pending();
    rep.opened = true;
    return rep;
  }
  std::string data;
  if (!read_file(group_file_path(), data, rep.error)) {
    if (!rep.error.empty()) {
      groups_unreadable_ = true;
      tell("The groups file " + group_file_path().string() + " could not be read (" + rep.error +
           "). It is left as it is and not saved in this session.");
    }
    return rep;
  }
  groups_loaded_ = true;
  rep.opened = true;
  std::istringstream in(data);
  std::string line;
  // Who is in which group already: a group of thousands is checked for
  // duplicates without walking its members for every line.
  std::unordered_map<const CDomain*, std::unordered_set<const CDeviceRecord*>> placed;
  auto members_of = [&](const CDomain* g) -> std::unordered_set<const CDeviceRecord*>& {
    auto [it, fresh] = placed.try_emplace(g);
    if (fresh) it->second.insert(g->members.begin(), g->members.end());
    return it->second;
  };
  // The groups by name, without case (the first of a name) and exactly (the
  // last of a name), as the lines look them up.
  std::unordered_map<std::string, CDomain*> by_key;
  std::unordered_map<std::string, CDomain*> by_name;
  for (const auto& g : groups_) {
    by_key.try_emplace(name_key(g->name), g.get());
    by_name[g->name] = g.get();
  }
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // A line is a tag, one separator and the value: "2 PRF00001" gives the tag '2' and, from the
    // third character on, the value "PRF00001". Three characters are the least that leave a value.
    const char tag = line[0];
    if (line.size() < 3 || tag < '1' || tag > '4') {
      ++rep.skipped;
      continue;
    }
    std::string value = line.substr(2);
    if (tag == '1') {
      // Cut before the lookup, so that two long names alike in the kept part meet as one group.
      // The entry counts as repaired and as loaded.
      if (value.size() > kMaxGroupName) {
        value.resize(kMaxGroupName);
        ++rep.repaired;
      }
      // One lookup both finds the name and reserves its place, filled just below if it was new. A
      // name already in use, that of a built-in group included, selects its group instead of
      // making a second.
      auto [it, fresh] = by_key.try_emplace(name_key(value), nullptr);
      if (fresh) {
        it->second = add_user_group(value);
        by_name[value] = it->second;
      }
      // current_group_ doubles as the reading position: the '2' lines that follow belong to it.
      // The '3' line, which SaveGroupFile writes after the groups, then restores the group that
      // was current at the save.
      current_group_ = it->second;
    } else if (!valid_id(value)) {
      ++rep.skipped;
      continue;
    } else if (tag == '2') {
      if (!current_group_) continue;
      CDeviceRecord* r = find(value);
      if (!r) {
        // An ID that has no record yet waits in pending_ for a later load. For a built-in group it
        // is dropped, since membership there follows from the model type.
        if (!current_group_->builtIn) pending_.push_back({current_group_, value});
      } else if (members_of(current_group_).insert(r).second) {
        current_group_->members.push_back(r);
      }
    } else if (tag == '3') {
      if (auto it = by_name.find(value); it != by_name.end()) current_group_ = it->second;
    } else if (CDeviceRecord* r = find(value)) {
      current_device_ = r;
    }
    ++rep.loaded;
  }
  warn(group_file_path(), rep);
  return rep;
}

void CUiDoc::place_pending() {
  std::unordered_set<const CDomain*> live;
  for (const auto& g : groups_) live.insert(g.get());
  std::unordered_map<const CDomain*, std::unordered_set<const CDeviceRecord*>> placed;
  std::erase_if(pending_, [&](const PendingMember& p) {
    // The group is looked up by address before it is followed; an entry whose group is gone is
    // dropped.
    if (!live.count(p.group)) return true;
    CDeviceRecord* r = find(p.id);
    if (!r) return false;
    auto [it, fresh] = placed.try_emplace(p.group);
    if (fresh) it->second.insert(p.group->members.begin(), p.group->members.end());
    if (it->second.insert(r).second) p.group->members.push_back(r);
    return true;
  });
}

void CUiDoc::tell(const std::string& text) const {
  std::fprintf(stderr, "dravik32: %s\n", text.c_str());
  if (notify_) notify_(text);
}

bool CUiDoc::SaveGroupFile() {
  if (groups_unreadable_) return true;
  // Members an interrupted discovery did not reach keep their place.
  std::unordered_map<const CDomain*, std::vector<const std::string*>> unreached;
  // Unless the last discovery was cancelled, a waiting ID is left out of the file and so loses its
  // place. The stored pointers lead into pending_, which does not change here.
  if (last_discovery_cancelled_)
    for (const auto& p : pending_) unreached[p.group].push_back(&p.id);
  std::string out;
  auto line = [&](char tag, const std::string& value) {
    out += tag;
    out += ' ';
    out += value;
    out += "\r\n";
  };
  for (const auto& g : groups_) {
    // OnNewDocument makes the built-in groups from the table, so they are not written.
    if (g->builtIn) continue;
    std::vector<std::string> ids;
    for (const CDeviceRecord* m : g->members) ids.push_back(m->id());
    if (auto it = unreached.find(g.get()); it != unreached.end()) {
      std::unordered_set<std::string> listed(ids.begin(), ids.end());
      for (const std::string* id : it->second)
        if (listed.insert(*id).second) ids.push_back(*id);
    }
    // A group without members is not written, so a later start does not bring it back.
    if (ids.empty()) continue;
    line('1', g->name.substr(0, kMaxGroupName));
    for (const auto& id : ids) line('2', id);
  }
  if (current_group_) {
    // These lines come last because reading a '1' line changes the current group. The device is
    // saved only together with a group.
    line('3', current_group_->name);
    if (current_device_) line('4', current_device_->id());
  }
  if (platform::paths::ensure_dir(data_dir_) && platform::paths::replace_file(group_file_path(), out))
    return true;
  const int err = errno;  // before anything else can set it
  tell("The groups could not be saved to " + group_file_path().string() + " (" + std::strerror(err) +
       "). The file is left as it was.");
  return false;
}

void CUiDoc::SaveAll() {
  // A document whose groups were never set up has nothing to store and must not replace the files
  // with empty ones.
  if (saved_ || builtin_.empty()) return;
  // Set before the writes, so a failed save is reported once and not tried again by the
  // destructor.
  saved_ = true;
  SaveDeviceCache();
  SaveGroupFile();
}

// --- the refresh queue -------------------------------------------------------------

void CUiDoc::QueueRefresh(CDeviceRecord* r, bool forced, bool at_head) {
  if (!r) return;
  // An earlier request goes first, so queueing again moves the record instead of asking it twice.
  RemoveFromRefreshQueue(r);
  RefreshRequest req{forced ? RefreshRequest::Forced : RefreshRequest::Normal, r};
  if (forced) forced_ = true;
  if (at_head) queue_.push_front(req);
  else queue_.push_back(req);
}

void CUiDoc::RemoveFromRefreshQueue(const CDeviceRecord* r) {
  if (!r) return;
  // Erases every request of the record and not just the first, since QueueAllDevices can add a
  // second.
  std::erase_if(queue_, [&](const RefreshRequest& q) { return q.record == r; });
}

void CUiDoc::QueueAllDevices() {
  for (const auto& [id, rec] : map_) queue_.push_back({RefreshRequest::Normal, rec.get()});
}

// Returns 1 when the status was read. Without an answer or a status the old details stay and only
// reachable drops to 0. A location or alias that cannot be read becomes empty rather than stale,
// and does not count as a failure.
int CUiDoc::RefreshDevice(CDeviceRecord* r) {
  const std::string id = r->id();
  if (DMIsBrellocAlive(id.c_str()) != 0) {
    r->reachable = 0;
    return 0;
  }
  DMBrellocStatus s{};
  s.size = sizeof s;
  if (DMGetBrellocStatus(id.c_str(), &s) != 0) {
    r->reachable = 0;
    return 0;
  }
  r->status = s;
  terminate(r->status.szAppVersion);
  r->lastRefresh = static_cast<uint32_t>(platform::wall_time());
  if (DMGetBrellocLocation(id.c_str(), r->location, sizeof r->location) != 0) r->location[0] = '\0';
  terminate(r->location);
  if (DMGetBrellocAlias(id.c_str(), r->entry.szAlias, sizeof r->entry.szAlias) != 0) r->entry.szAlias[0] = '\0';
  terminate(r->entry.szAlias);
  r->reachable = 1;
  return 1;
}

void CUiDoc::ProcessRefreshQueue() {
  // Each round handles one request and goes on only while the next one is Forced. With Forced,
  // Forced, Normal, Normal queued, this call handles the two Forced ones and leaves the rest; with
  // Normal, Normal it handles one. Ordinary requests are thus spread over several calls.
  for (;;) {
    if (!queue_.empty()) {
      RefreshRequest head = queue_.front();
      queue_.pop_front();
      if (RefreshDevice(head.record)) cache_dirty_ = true;
    }
    UpdateAllViews(nullptr);
    if (queue_.empty()) return;
    if (queue_.front().kind != RefreshRequest::Forced) break;
  }
  forced_ = false;
}

// Unlike the queue, this asks the whole set in one go and updates the views a single time at the
// end, so the user waits for all of it.
int CUiDoc::RefreshNow(const std::vector<CDeviceRecord*>& set, platform::ui::View* sender) {
  platform::ui::WaitCursor wait;
  int answered = 0;
  for (CDeviceRecord* r : set) {
    const std::string id = r->id();
    if (DMIsBrellocAlive(id.c_str()) != 0) {
      r->reachable = 0;
      continue;
    }
    // A print server counts as answered even when its status then cannot be read; in that case its
    // status, refresh time and reachable stay as they were.
    ++answered;
    DMBrellocStatus s{};
    s.size = sizeof s;
    if (DMGetBrellocStatus(id.c_str(), &s) == 0) {
      r->status = s;
      terminate(r->status.szAppVersion);
      r->lastRefresh = static_cast<uint32_t>(platform::wall_time());
      r->reachable = 1;
    }
    if (DMGetBrellocLocation(id.c_str(), r->location, sizeof r->location) != 0) r->location[0] = '\0';
    terminate(r->location);
    if (DMGetBrellocAlias(id.c_str(), r->entry.szAlias, sizeof r->entry.szAlias) != 0) r->entry.szAlias[0] = '\0';
    terminate(r->entry.szAlias);
  }
  cache_dirty_ = true;
  UpdateAllViews(sender);
  return answered;
}

}  // namespace dravik32
