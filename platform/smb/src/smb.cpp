/*
 * Checks the arguments of each SMB call, splits the UNC path into server, share and path, and
 * hands the work to one backend shared by the whole process. That backend is made on first use,
 * local or libsmbclient, and use_local_network drops it when the choice changes. Browsing goes one
 * level at a time: an entry from one enumerate call is the parent of the next. A failure with its
 * own code and text is stored by provider_error for the calling thread, where get_last_error finds
 * it.
 */
#include <cctype>
#include <mutex>

#include "backend.h"
#include "local.h"

namespace platform::smb {

const char* const kProviderName = "Microsoft Windows Network";

namespace {

std::mutex g_mutex;
std::unique_ptr<Backend> g_backend;
bool g_local = false;

// The lock covers only the choice and the creation; the call made on the returned backend runs
// outside it.
Backend& backend() {
  std::lock_guard lock(g_mutex);
  if (!g_backend) g_backend = g_local ? make_local_backend() : make_libsmbclient_backend();
  return *g_backend;
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  // The char must be unsigned: as a signed value a byte from 0x80 up would be negative, and every
  // UTF-8 name would fail the 0x20 test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == ':' || c == '\\') return false;
  }
  return true;
}

// The type is not applied to containers, so a search for disk shares still shows the domains and
// servers that lead to them. A usage of 0 filters nothing.
bool keep(uint32_t type, uint32_t usage, const NetResource& r) {
  const bool container = (r.usage & RESOURCEUSAGE_CONTAINER) != 0;
  if (usage == RESOURCEUSAGE_CONTAINER && !container) return false;
  if (usage == RESOURCEUSAGE_CONNECTABLE && container) return false;
  if (type != RESOURCETYPE_ANY && !container && r.type != type) return false;
  return true;
}

}  // namespace

namespace {
struct ProviderError {
  int32_t code = 0;
  std::string description;
};
thread_local ProviderError t_provider_error;
}  // namespace

int32_t provider_error(int32_t code, std::string description) {
  // Returns kExtendedError so that a caller can record the error and return in one statement.
  t_provider_error = {code, std::move(description)};
  return kExtendedError;
}

int32_t get_last_error(int32_t* code, std::string* description, std::string* provider) {
  if (!code || !description || !provider) return kInvalidParameter;
  *code = t_provider_error.code;
  *description = t_provider_error.description;
  *provider = t_provider_error.code || !t_provider_error.description.empty() ? kProviderName : "";
  return kSuccess;
}

LocalBackend* local_backend() {
  std::lock_guard lock(g_mutex);
  if (!g_local) return nullptr;
  if (!g_backend) g_backend = make_local_backend();
  // The cast relies on use_local_network dropping the backend whenever the flag changes: with
  // g_local set, g_backend came from make_local_backend.
  return static_cast<LocalBackend*>(g_backend.get());
}

int32_t parse_unc(std::string_view text, Unc* out) {
  if (!out) return kInvalidParameter;
  *out = {};
  // Five characters are the shortest form, \\a\b.
  if (text.size() < 5 || text.substr(0, 2) != "\\\\") return kInvalidParameter;
  text.remove_prefix(2);
  std::vector<std::string_view> parts;
  while (true) {
    const size_t slash = text.find('\\');
    // Without a further backslash this takes the rest. A trailing or doubled backslash yields an
    // empty part, which valid_name refuses below.
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  if (parts.size() < 2 || !valid_name(parts[0]) || !valid_name(parts[1])) return kInvalidParameter;
  Unc unc{std::string(parts[0]), std::string(parts[1]), {}};
  for (size_t i = 2; i < parts.size(); ++i) {
    // Dot parts are refused, so a path cannot climb out of its share.
    if (!valid_name(parts[i]) || parts[i] == "." || parts[i] == "..") return kInvalidParameter;
    if (!unc.path.empty()) unc.path += '\\';
    unc.path += parts[i];
  }
  *out = std::move(unc);
  return kSuccess;
}

int32_t read_file(std::string_view text, size_t max_bytes, std::string* out) {
  if (!out) return kInvalidParameter;
  out->clear();
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  // A bare share names no file to read; open_file lets it through, since opening a print share
  // starts a job.
  if (unc.path.empty()) return kInvalidParameter;
  return backend().read(unc, max_bytes, out);
}

int32_t open_file(std::string_view text, FileHandle* out) {
  if (!out) return kInvalidParameter;
  *out = kInvalidFile;
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  return backend().open(unc, out);
}

int32_t write_file(FileHandle file, const void* data, size_t count, size_t* written) {
  if (written) *written = 0;
  if (!data && count) return kInvalidParameter;
  if (file < 0) return kInvalidHandle;
  size_t done = 0;
  const int32_t rc = backend().write(file, data, count, &done);
  // A failed write reports what the backend counted before it failed.
  if (written) *written = rc == kSuccess ? count : done;
  return rc;
}

int32_t close_file(FileHandle file) {
  if (file < 0) return kInvalidHandle;
  return backend().close(file);
}

int32_t add_connection(std::string_view text, std::string_view user, std::string_view password) {
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  // A connection is made to a whole share, so a folder below it is refused. The user may hold a
  // backslash, as in SALES\ADMIN.
  if (!unc.path.empty() || user.size() > 256 || password.size() > 256) return kInvalidParameter;
  for (unsigned char c : user)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '@' || c == '%' || c == ':') return kInvalidParameter;
  return backend().add_connection(unc, user, password);
}

int32_t cancel_connection(std::string_view text) {
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  return backend().cancel_connection(unc);
}

int32_t check_write_access(std::string_view text) {
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  return backend().check_write_access(unc);
}

int32_t query_printer(std::string_view text, PrinterState* out) {
  if (!out) return kInvalidParameter;
  *out = {};
  Unc unc;
  if (int32_t rc = parse_unc(text, &unc); rc != kSuccess) return rc;
  if (!unc.path.empty()) return kInvalidParameter;
  return backend().query_printer(unc, out);
}

int32_t enumerate(uint32_t scope, uint32_t type, uint32_t usage, const NetResource* parent,
                  std::vector<NetResource>* out) {
  if (!out) return kInvalidParameter;
  out->clear();
  std::vector<NetResource> all;
  int32_t rc = kSuccess;
  if (!parent && scope == RESOURCE_CONTEXT) {
    rc = backend().list_domains(&all);
  } else if (!parent) {
    NetResource provider;
    provider.display_type = RESOURCEDISPLAYTYPE_NETWORK;
    provider.usage = RESOURCEUSAGE_CONTAINER;
    provider.remote_name = kProviderName;
    all.push_back(provider);
  } else if (!(parent->usage & RESOURCEUSAGE_CONTAINER)) {
    return kInvalidParameter;
  } else if (parent->display_type == RESOURCEDISPLAYTYPE_NETWORK ||
             parent->display_type == RESOURCEDISPLAYTYPE_GENERIC) {
    rc = backend().list_domains(&all);
  } else if (parent->display_type == RESOURCEDISPLAYTYPE_DOMAIN) {
    if (!valid_name(parent->remote_name)) return kInvalidParameter;
    rc = backend().list_servers(parent->remote_name, &all);
  } else if (parent->display_type == RESOURCEDISPLAYTYPE_SERVER) {
    const std::string& name = parent->remote_name;
    // Servers are listed with their leading backslashes: \\SRV1 is checked and passed on as SRV1.
    if (name.size() < 3 || name.compare(0, 2, "\\\\") != 0 || !valid_name(name.substr(2)))
      return kInvalidParameter;
    rc = backend().list_shares(name.substr(2), &all);
  } else {
    return kInvalidParameter;
  }
  if (rc != kSuccess) return rc;
  for (auto& r : all) {
    if (!keep(type, usage, r)) continue;
    // Entries of a context listing are marked as global ones.
    r.scope = scope == RESOURCE_CONTEXT ? RESOURCE_GLOBALNET : scope;
    out->push_back(std::move(r));
  }
  return kSuccess;
}

void use_local_network(bool local) {
  std::lock_guard lock(g_mutex);
  // An unchanged choice keeps the backend and whatever state it holds.
  if (local == g_local && g_backend) return;
  g_local = local;
  g_backend.reset();
}

}  // namespace platform::smb
