// Lookups shared by the stand-in client's calls (the world's lock is held).
#pragma once

#include <string>

#include "platform/text.h"
#include "world.h"

// Must come first in a call, as it declares the locals W and t that the rest of the body and FAULT
// use. The lock is declared before the trace and both last until the function returns, so the
// trace is destroyed while the lock is still held.
#define ENTER(name)                                   \
  std::lock_guard lock_(::nwworld::world_mutex());    \
  ::nwworld::ensure_loaded();                         \
  ::nwworld::World& W = ::nwworld::world();           \
  ::nwworld::Trace t(name);                           \
  (void)W
// Needs the t of ENTER. When t.fault() yields a value, the call returns it at once. It stands
// after the arguments are traced and before state is touched, so a call ended here leaves the
// world as it was.
#define FAULT()                   \
  if (auto f_ = t.fault()) return *f_

namespace nwworld {

bool wildcard_match(const char* pattern, const std::string& name);
bool valid_bindery_name(const char* name);

FileServer* server_named(const char* name);
FileServer* server_of(uint32_t conn);
bool is_attached(const std::string& server);
void attach(const std::string& server);
uint32_t handle_for(const std::string& server);  // an open connection to an attached server

BinderyObject* find_object(FileServer& fs, const char* name, uint16_t type);
Property* find_property(BinderyObject& o, const char* name);
BinderyObject& new_object(FileServer& fs, const char* name, uint16_t type);
void delete_object(FileServer& fs, uint32_t id);

PsQueue* find_queue(PsStore& ps, const std::string& name);
PsQueue bindery_queue(const BinderyObject& o, const char* path);
std::string full_path(const FileServer& fs, uint8_t dir_handle, const char* path);
bool directory_exists(const FileServer& fs, const std::string& path);

// Directory names: typeless, dot-separated, compared without case.
std::string strip_types(const std::string& name);
bool is_root(const std::string& name);
std::string resolve(const Context& ctx, const char* name);
std::string abbreviate(const Context& ctx, const std::string& full);
std::string parent_of(const std::string& full);
DsObject* find_ds(Directory& d, const std::string& full);
Context* context_of(int32_t handle);

}  // namespace nwworld
