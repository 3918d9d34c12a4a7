// The registry calls over the hive files.
//
// One mutex guards everything in the process (handles, cached hives, the
// memory hives); a lock file beside each hive orders the processes. A handle
// holds a hive and a key path, not a tree node, so it stays meaningful when
// the hive is read again after another process changed it; a handle whose key
// is gone answers kKeyDeleted.
//
// Reads stat the hive and reuse the parsed tree while its identity (device,
// inode, size, modification time) is unchanged; every change reads the file
// again under the exclusive lock unless the cache still matches it, applies
// the change to the tree and has the paths layer replace the hive with the
// whole file (temporary file, fsync, rename). A change that could not be
// written leaves the cache stale, so nobody reads what the file never held.
#include "platform/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/fd.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "regfile.h"

namespace platform::registry {

struct KeyHandle {
  int hive;
  std::vector<std::string> path;  // key names below the hive's root
};

namespace {

KeyHandle g_predefined[2] = {{0, {}}, {1, {}}};

}  // namespace

HKEY const HKEY_LOCAL_MACHINE = &g_predefined[0];
HKEY const HKEY_CURRENT_USER = &g_predefined[1];

namespace {

using detail::KeyNode;
using detail::ValueNode;

constexpr const char* kHiveNames[2] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileId&) const = default;
};

FileId file_id(const struct stat& st) {
  return FileId{true, st.st_dev, st.st_ino, st.st_size,
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The parsed form of one hive file, or the reason it could not be parsed.
struct HiveCache {
  bool valid = false;
  std::string path;
  FileId id;
  bool corrupt = false;
  std::string error;
  KeyNode tree;
};

struct State {
  std::mutex mu;
  bool memory = false;
  KeyNode memory_hives[2];
  HiveCache cache[2];
  std::unordered_map<KeyHandle*, std::unique_ptr<KeyHandle>> handles;
  std::string last_error;
  int last_error_hive = -1;
  void (*before_rename)() = nullptr;

  State() { reset(); }
  void reset() {
    for (int i = 0; i < 2; ++i) {
      memory_hives[i] = KeyNode();
      memory_hives[i].name = kHiveNames[i];
      cache[i] = HiveCache();
    }
    handles.clear();
    last_error.clear();
    last_error_hive = -1;
  }
};

// Never destroyed, so that code running at exit can still use the registry.
State& state() {
  static State* s = new State;
  return *s;
}

void set_error(State& s, int hive, std::string message) {
  s.last_error = std::move(message);
  s.last_error_hive = hive;
}

void clear_error(State& s, int hive) {
  if (s.last_error_hive == hive) {
    s.last_error.clear();
    s.last_error_hive = -1;
  }
}

int32_t io_error(State& s, int hive, const std::string& what, int err) {
  set_error(s, hive, what + ": " + std::strerror(err));
  return kRegistryIoFailed;
}

// The hive's file. A link there is followed, so the link stays and its target
// is what gets locked, read and replaced (two roots linked to one file then
// share its lock too).
std::string hive_path(int hive) {
  const paths::fs::path p = paths::registry_dir() / (std::string(kHiveNames[hive]) + ".reg");
  std::error_code ec;
  if (paths::fs::is_symlink(p, ec)) {
    const paths::fs::path target = paths::fs::weakly_canonical(p, ec);
    if (!ec) return target.string();
  }
  return p.string();
}

// ---------------------------------------------------------------- files

using Fd = platform::UniqueFd;

int open_lock(const std::string& hive_file) {
  return ::open((hive_file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool lock_fd(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool read_all(int fd, std::string* out) {
  out->clear();
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// Brings s.cache[hive] up to date with the file at path (the caller holds
// the hive's lock or accepts an unlocked read). Returns kSuccess with a
// parsed tree, kRegistryCorrupt or kRegistryIoFailed.
int32_t refresh(State& s, int hive, const std::string& path) {
  HiveCache& c = s.cache[hive];
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 && errno != ENOENT) return io_error(s, hive, path, errno);
  FileId id;
  struct stat st;
  if (fd.get() >= 0) {
    if (::fstat(fd.get(), &st) != 0) return io_error(s, hive, path, errno);
    id = file_id(st);
  }
  if (!c.valid || c.path != path || !(c.id == id)) {
    std::string bytes;
    if (fd.get() >= 0 && !read_all(fd.get(), &bytes)) return io_error(s, hive, path, errno);
    c = HiveCache();
    c.tree.name = kHiveNames[hive];
    c.path = path;
    c.id = id;
    c.valid = true;
    c.corrupt = !detail::parse_regfile(bytes, path, &c.tree, &c.error);
  }
  if (c.corrupt) {
    set_error(s, hive, c.error);
    return kRegistryCorrupt;
  }
  clear_error(s, hive);
  return kSuccess;
}

// The tree of a hive for reading.
int32_t load(State& s, int hive, const KeyNode** out) {
  if (s.memory) {
    *out = &s.memory_hives[hive];
    return kSuccess;
  }
  const std::string path = hive_path(hive);
  HiveCache& c = s.cache[hive];
  struct stat st;
  FileId id;
  if (::stat(path.c_str(), &st) == 0) {
    id = file_id(st);
  } else if (errno != ENOENT) {
    return io_error(s, hive, path, errno);
  }
  if (!(c.valid && c.path == path && c.id == id)) {
    // A writer renames a complete file into place, so the shared lock only
    // keeps a read from overlapping a hand edit made under the lock; without
    // a lock file (a read-only folder) the read goes ahead unlocked.
    Fd lock(id.exists ? open_lock(path) : -1);
    if (lock.get() >= 0) lock_fd(lock.get(), LOCK_SH);
    if (int32_t r = refresh(s, hive, path)) return r;
  } else if (c.corrupt) {
    set_error(s, hive, c.error);
    return kRegistryCorrupt;
  } else {
    clear_error(s, hive);
  }
  *out = &c.tree;
  return kSuccess;
}

// Temporary files are only made under the exclusive lock, so any found while
// holding it were left by a writer that died before its rename.
void remove_stray_temps(const std::string& dir, const std::string& hive_file) {
  // The paths layer's temporaries, and those of earlier versions of this one.
  const std::string prefixes[] = {"." + hive_file + ".", hive_file + ".tmp-"};
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    for (const std::string& prefix : prefixes) {
      if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
        ::unlinkat(::dirfd(d), e->d_name, 0);
        break;
      }
    }
  }
  ::closedir(d);
}

bool ensure_registry_dir(const std::string& dir) {
  const paths::fs::path p(dir);
  if (!paths::ensure_dir(p.parent_path())) return false;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the cached tree over the hive file; a file there keeps its mode, a
// new one is 0600.
int32_t save(State& s, int hive, const std::string& path) {
  HiveCache& c = s.cache[hive];
  struct stat st;
  paths::ReplaceOptions options;
  options.mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
  options.written = &st;
  if (void (*hook)() = s.before_rename) options.before_rename = [hook] { hook(); };
  if (!paths::replace_file(path, detail::write_regfile(c.tree), options)) {
    return io_error(s, hive, path, errno);
  }
  c.id = file_id(st);
  c.valid = true;
  clear_error(s, hive);
  return kSuccess;
}

// Applies fn(root, &changed) to the hive's current contents and, when it
// succeeds having changed something, writes the hive. fn must change nothing
// when it fails.
template <class Fn>
int32_t modify(State& s, int hive, Fn&& fn) {
  bool changed = false;
  if (s.memory) return fn(s.memory_hives[hive], &changed);

  const std::string registry = paths::registry_dir().string();
  if (!ensure_registry_dir(registry)) {
    return io_error(s, hive, registry, errno ? errno : ENOTDIR);
  }
  const std::string path = hive_path(hive);
  const paths::fs::path file(path);
  const std::string dir = file.parent_path().string();
  Fd lock(open_lock(path));
  if (lock.get() < 0) return io_error(s, hive, path + ".lock", errno);
  if (!lock_fd(lock.get(), LOCK_EX)) return io_error(s, hive, path + ".lock", errno);
  remove_stray_temps(dir, file.filename().string());

  if (int32_t r = refresh(s, hive, path)) return r;
  HiveCache& c = s.cache[hive];
  const int32_t r = fn(c.tree, &changed);
  if (r != kSuccess || !changed) return r;
  // The tree now holds a change the file may never get: until the file is
  // known to hold it, the next read parses the file again.
  c.valid = false;
  return save(s, hive, path);
}

// ---------------------------------------------------------------- keys

int32_t get_handle(State& s, HKEY key, KeyHandle** out) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    *out = key;
    return kSuccess;
  }
  const auto it = s.handles.find(key);
  if (key == nullptr || it == s.handles.end()) return kInvalidHandle;
  *out = it->second.get();
  return kSuccess;
}

// Splits "A\B\C" into key names. A trailing backslash is allowed; a leading
// one, an empty name inside or a name no file line can hold is refused.
int32_t split_path(std::string_view path, size_t base_depth, std::vector<std::string_view>* out) {
  out->clear();
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return kSuccess;
  while (true) {
    const size_t slash = path.find('\\');
    const std::string_view name = path.substr(0, slash);
    if (!detail::valid_key_name(name)) return kInvalidParameter;
    out->push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return base_depth + out->size() > detail::kMaxKeyDepth ? kInvalidParameter : kSuccess;
}

KeyNode* walk(const KeyNode& root, const std::vector<std::string>& path) {
  KeyNode* node = const_cast<KeyNode*>(&root);
  for (const std::string& name : path) {
    if (!(node = node->find_subkey(name))) return nullptr;
  }
  return node;
}

// Runs fn(const KeyNode& key, KeyHandle& handle) on the key of a handle.
template <class Fn>
int32_t read_key(HKEY key, Fn&& fn) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  KeyHandle* h = nullptr;
  if (int32_t r = get_handle(s, key, &h)) return r;
  const KeyNode* root = nullptr;
  if (int32_t r = load(s, h->hive, &root)) return r;
  const KeyNode* node = walk(*root, h->path);
  if (!node) return kKeyDeleted;
  return fn(s, *node, *h);
}

// Runs fn(KeyNode& key, bool* changed) on the key of a handle and saves.
template <class Fn>
int32_t change_key(HKEY key, Fn&& fn) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  KeyHandle* h = nullptr;
  if (int32_t r = get_handle(s, key, &h)) return r;
  return modify(s, h->hive, [&](KeyNode& root, bool* changed) -> int32_t {
    KeyNode* node = walk(root, h->path);
    if (!node) return kKeyDeleted;
    return fn(*node, changed);
  });
}

KeyHandle* new_handle(State& s, int hive, std::vector<std::string> path) {
  auto h = std::make_unique<KeyHandle>(KeyHandle{hive, std::move(path)});
  KeyHandle* raw = h.get();
  s.handles.emplace(raw, std::move(h));
  return raw;
}

// Creates the keys of names below node that are missing; the names as
// stored are appended to *stored. True when any key was created.
bool create_path(KeyNode** node, const std::vector<std::string_view>& names,
                 std::vector<std::string>* stored) {
  bool created = false;
  for (std::string_view name : names) {
    KeyNode* next = (*node)->find_subkey(name);
    if (!next) {
      next = (*node)->add_subkey(name);
      created = true;
    }
    if (stored) stored->push_back(next->name);
    *node = next;
  }
  return created;
}

const KeyNode* find_path(const KeyNode& base, const std::vector<std::string_view>& names) {
  const KeyNode* node = &base;
  for (std::string_view name : names) {
    if (!(node = node->find_subkey(name))) return nullptr;
  }
  return node;
}

std::string_view value_name(const char* name) { return name ? std::string_view(name) : ""; }

uint32_t size32(size_t n) { return static_cast<uint32_t>(n); }

}  // namespace

// ---------------------------------------------------------------- calls

int32_t RegOpenKeyEx(HKEY key, const char* subkey, HKEY* result) {
  if (!result) return kInvalidParameter;
  *result = nullptr;
  return read_key(key, [&](State& s, const KeyNode& node, KeyHandle& h) -> int32_t {
    std::vector<std::string_view> names;
    if (int32_t r = split_path(subkey ? subkey : "", h.path.size(), &names)) return r;
    std::vector<std::string> path = h.path;
    const KeyNode* n = &node;
    for (std::string_view name : names) {
      if (!(n = n->find_subkey(name))) return kFileNotFound;
      path.push_back(n->name);
    }
    *result = new_handle(s, h.hive, std::move(path));
    return kSuccess;
  });
}

int32_t RegCreateKeyEx(HKEY key, const char* subkey, HKEY* result, uint32_t* disposition) {
  if (!result) return kInvalidParameter;
  *result = nullptr;
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  KeyHandle* h = nullptr;
  if (int32_t r = get_handle(s, key, &h)) return r;
  std::vector<std::string_view> names;
  if (int32_t r = split_path(subkey ? subkey : "", h->path.size(), &names)) return r;
  std::vector<std::string> path = h->path;
  bool created = false;
  const int32_t r = modify(s, h->hive, [&](KeyNode& root, bool* changed) -> int32_t {
    KeyNode* node = walk(root, h->path);
    if (!node) return kKeyDeleted;
    path.resize(h->path.size());
    created = *changed = create_path(&node, names, &path);
    return kSuccess;
  });
  if (r != kSuccess) return r;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = new_handle(s, h->hive, std::move(path));
  return kSuccess;
}

int32_t RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return kSuccess;
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  return s.handles.erase(key) ? kSuccess : kInvalidHandle;
}

int32_t RegQueryValueEx(HKEY key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  if (data && !size) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    const ValueNode* v = node.find_value(value_name(name));
    if (!v) return kFileNotFound;
    if (type) *type = v->type;
    if (!size) return kSuccess;
    const uint32_t needed = size32(v->data.size());
    if (data && *size < needed) {
      *size = needed;
      return kMoreData;
    }
    if (data && needed) std::memcpy(data, v->data.data(), needed);
    *size = needed;
    return kSuccess;
  });
}

int32_t RegSetValueEx(HKEY key, const char* name, uint32_t type, const void* data, uint32_t size) {
  const std::string_view n = value_name(name);
  if (!detail::valid_value_name(n) || (!data && size)) return kInvalidParameter;
  const auto* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> bytes(p, p + (p ? size : 0));
  return change_key(key, [&](KeyNode& node, bool* changed) -> int32_t {
    const ValueNode* old = node.find_value(n);
    if (old && old->type == type && old->data == bytes) return kSuccess;
    node.set_value(n, type, std::move(bytes));
    *changed = true;
    return kSuccess;
  });
}

int32_t RegDeleteValue(HKEY key, const char* name) {
  return change_key(key, [&](KeyNode& node, bool* changed) -> int32_t {
    if (!node.delete_value(value_name(name))) return kFileNotFound;
    *changed = true;
    return kSuccess;
  });
}

int32_t RegDeleteKey(HKEY key, const char* subkey) {
  // Deleting the handle's own key through an empty name is refused: a slip
  // there would take the whole hive with it.
  if (!subkey || !*subkey) return kInvalidParameter;
  std::vector<std::string_view> names;
  if (int32_t r = split_path(subkey, 0, &names)) return r;
  if (names.empty()) return kInvalidParameter;
  return change_key(key, [&](KeyNode& node, bool* changed) -> int32_t {
    const std::vector<std::string_view> parent_names(names.begin(), names.end() - 1);
    KeyNode* parent = const_cast<KeyNode*>(find_path(node, parent_names));
    if (!parent) return kFileNotFound;
    if (!parent->delete_subkey(names.back())) return kFileNotFound;
    *changed = true;
    return kSuccess;
  });
}

int32_t RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* name_size) {
  if (!name || !name_size) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    if (index >= node.subkeys.size()) return kNoMoreItems;
    const std::string& n = node.subkeys[index]->name;
    if (*name_size < n.size() + 1) {
      *name_size = size32(n.size() + 1);
      return kMoreData;
    }
    std::memcpy(name, n.c_str(), n.size() + 1);
    *name_size = size32(n.size());
    return kSuccess;
  });
}

int32_t RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* name_size, uint32_t* type,
                     void* data, uint32_t* data_size) {
  if (!name || !name_size || (data && !data_size)) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    if (index >= node.values.size()) return kNoMoreItems;
    const ValueNode& v = node.values[index];
    if (*name_size < v.name.size() + 1) {
      *name_size = size32(v.name.size() + 1);
      return kMoreData;
    }
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *name_size = size32(v.name.size());
    if (type) *type = v.type;
    if (!data_size) return kSuccess;
    const uint32_t needed = size32(v.data.size());
    if (data && *data_size < needed) {
      *data_size = needed;
      return kMoreData;
    }
    if (data && needed) std::memcpy(data, v.data.data(), needed);
    *data_size = needed;
    return kSuccess;
  });
}

int32_t RegQueryInfoKey(HKEY key, uint32_t* subkeys, uint32_t* max_subkey_len, uint32_t* values,
                        uint32_t* max_value_name_len, uint32_t* max_value_len) {
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    size_t max_key = 0, max_name = 0, max_data = 0;
    for (const auto& k : node.subkeys) max_key = std::max(max_key, k->name.size());
    for (const auto& v : node.values) {
      max_name = std::max(max_name, v.name.size());
      max_data = std::max(max_data, v.data.size());
    }
    if (subkeys) *subkeys = size32(node.subkeys.size());
    if (max_subkey_len) *max_subkey_len = size32(max_key);
    if (values) *values = size32(node.values.size());
    if (max_value_name_len) *max_value_name_len = size32(max_name);
    if (max_value_len) *max_value_len = size32(max_data);
    return kSuccess;
  });
}

// ---------------------------------------------------------------- conveniences

int32_t query_value(HKEY key, std::string_view name, Value* out) {
  if (!out) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    const ValueNode* v = node.find_value(name);
    if (!v) return kFileNotFound;
    *out = Value{v->name, v->type, v->data};
    return kSuccess;
  });
}

int32_t list_subkeys(HKEY key, std::vector<std::string>* out) {
  if (!out) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    out->clear();
    for (const auto& k : node.subkeys) out->push_back(k->name);
    return kSuccess;
  });
}

int32_t list_values(HKEY key, std::vector<Value>* out) {
  if (!out) return kInvalidParameter;
  return read_key(key, [&](State&, const KeyNode& node, KeyHandle&) -> int32_t {
    out->clear();
    for (const auto& v : node.values) out->push_back(Value{v.name, v.type, v.data});
    return kSuccess;
  });
}

namespace {

// Reads value `name` of the key at `path` below root (one read, no handle).
int32_t read_path_value(HKEY root, std::string_view path, std::string_view name, Value* out) {
  return read_key(root, [&](State&, const KeyNode& node, KeyHandle& h) -> int32_t {
    std::vector<std::string_view> names;
    if (int32_t r = split_path(path, h.path.size(), &names)) return r;
    const KeyNode* key = find_path(node, names);
    if (!key) return kFileNotFound;
    const ValueNode* v = key->find_value(name);
    if (!v) return kFileNotFound;
    *out = Value{v->name, v->type, v->data};
    return kSuccess;
  });
}

// Creates the key at `path` below root as needed and sets its values, in one
// write of the hive. Every name is checked before anything changes, so a
// refused one leaves the tree as it was.
int32_t write_path_values(HKEY root, std::string_view path, std::vector<Value> values) {
  for (const Value& v : values) {
    if (!detail::valid_value_name(v.name)) return kInvalidParameter;
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  KeyHandle* h = nullptr;
  if (int32_t r = get_handle(s, root, &h)) return r;
  std::vector<std::string_view> names;
  if (int32_t r = split_path(path, h->path.size(), &names)) return r;
  return modify(s, h->hive, [&](KeyNode& tree, bool* changed) -> int32_t {
    KeyNode* node = walk(tree, h->path);
    if (!node) return kKeyDeleted;
    *changed = create_path(&node, names, nullptr);
    for (Value& v : values) {
      const ValueNode* old = node->find_value(v.name);
      if (old && old->type == v.type && old->data == v.data) continue;
      node->set_value(v.name, v.type, std::move(v.data));
      *changed = true;
    }
    return kSuccess;
  });
}

}  // namespace

// A DWORD is read from a REG_DWORD, or from a 4-byte REG_BINARY as code that
// reads a DWORD-sized buffer would; anything else is the wrong type.
int32_t read_dword(HKEY root, std::string_view path, std::string_view name, uint32_t* out) {
  if (!out) return kInvalidParameter;
  Value v;
  if (int32_t r = read_path_value(root, path, name, &v)) return r;
  if ((v.type != REG_DWORD && v.type != REG_BINARY) || v.data.size() != 4) return kInvalidParameter;
  *out = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
         static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
  return kSuccess;
}

Value dword_value(std::string_view name, uint32_t value) {
  return Value{std::string(name), REG_DWORD,
               {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                static_cast<uint8_t>(value >> 24)}};
}

int32_t write_dword(HKEY root, std::string_view path, std::string_view name, uint32_t value) {
  return write_path_values(root, path, {dword_value(name, value)});
}

// The text up to the first NUL (a missing terminator is no error).
int32_t read_string(HKEY root, std::string_view path, std::string_view name, std::string* out) {
  if (!out) return kInvalidParameter;
  Value v;
  if (int32_t r = read_path_value(root, path, name, &v)) return r;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return kInvalidParameter;
  std::string s(v.data.begin(), v.data.end());
  *out = s.substr(0, s.find('\0'));
  return kSuccess;
}

Value string_value(std::string_view name, std::string_view text) {
  Value v{std::string(name), REG_SZ, std::vector<uint8_t>(text.begin(), text.end())};
  v.data.push_back(0);
  return v;
}

int32_t write_string(HKEY root, std::string_view path, std::string_view name,
                     std::string_view value) {
  return write_path_values(root, path, {string_value(name, value)});
}

int32_t write_values(HKEY root, std::string_view path, std::vector<Value> values) {
  return write_path_values(root, path, std::move(values));
}

void use_memory_hives(bool memory) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  s.reset();
  s.memory = memory;
}

std::string registry_error() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  return s.last_error;
}

void set_before_rename_hook_for_tests(void (*hook)()) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.mu);
  s.before_rename = hook;
}

}  // namespace platform::registry
