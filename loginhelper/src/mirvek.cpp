// The exports of the directory login library. One source, three builds:
// MIRVEK_BUILD_9X names the connection exports with the suffix 9X and loads
// the Windows 9x client's login library; MIRVEK_BUILD_SCAN leaves out the
// login dialog and walks the connections to the first directory login.
#include "mirvek.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/nwclient.h"
#include "platform/nwloginui.h"
#include "platform/text.h"
#include "recordfile.h"

#if defined(MIRVEK_BUILD_9X)
#define MIRVEK_EXPORT(name) name##9X
#define MIRVEK_LOGIN_LIBRARY "libLGNW9532.so"
#else
#define MIRVEK_EXPORT(name) name
#define MIRVEK_LOGIN_LIBRARY "liblgnwnt32.so"
#endif

namespace mirvek {
namespace {

namespace text = platform::text;

constexpr size_t kRecordWords = 2048;
constexpr size_t kInfoSize = 140;

// What the last CheckAnyConnection that found a connection learnt; one set
// for the process.
struct Remembered {
  uint8_t info[kInfoSize] = {};
  char context[52] = {};
  char server[52] = {};
  char volume[52] = {};
  char tree[52] = {};
  char user[256] = {};
};

Remembered& remembered() {
  static Remembered r;
  return r;
}

uint32_t info_u32(size_t offset) {
  const uint8_t* p = remembered().info + offset;
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Fills the remembered names from the connection just read (its record is in
// remembered().info) and the directory context.
void remember_connection(NWCONN_REF ref, NWDSContextHandle context) {
  Remembered& r = remembered();
  NWGetDefaultNameContext(50, r.context);
  NWCONN_HANDLE conn = 0;
  if (NWCCOpenConnByRef(ref, 1, 0, &conn) == 0) {
    char volume[17] = {};
    if (NWGetVolumeName(conn, 0, volume) == 0) text::copy_field(r.volume, volume);
    NWCCCloseConn(conn);
  }
  const char* server = reinterpret_cast<const char*>(r.info + 56);
  text::copy_field(r.server, std::string_view(server, strnlen(server, kInfoSize - 56 - 16)));
  NWDSSetContext(context, DCK_NAME_CONTEXT, r.context);
  char tree[257] = {};
  if (NWDSGetContext(context, DCK_TREE_NAME, tree) == 0) text::copy_field(r.tree, tree);
  uint32_t flags = 0;
  NWDSGetContext(context, DCK_FLAGS, &flags);
  NWDSSetContext(context, DCK_NAME_CONTEXT, "[ROOT]");
  flags |= DCV_TYPELESS_NAMES | DCV_CANONICALIZE_NAMES;
  NWDSSetContext(context, DCK_FLAGS, &flags);
  char user[514] = {};
  if (NWDSWhoAmI(context, user) == 0) text::copy_field(r.user, user);
}

// Reads the information record of the next connection; false when the scan
// or the read fails.
bool next_connection(uint32_t* position, NWCONN_REF* ref, NWCCODE* scan) {
  Remembered& r = remembered();
  std::memset(r.info, 0, sizeof r.info);
  *ref = 0;
  *scan = NWCCScanConnRefs(position, ref);
  return NWCCGetConnRefInfo(*ref, 2, kInfoSize, r.info) == 0;
}

int32_t check_any_connection(uint32_t* position) {
  std::memset(remembered().info, 0, kInfoSize);
  const NWDSContextHandle context = NWDSCreateContext();
  if (context == NWCLIENT_ERR_CONTEXT_CREATION || context < 0) return 0;
  uint32_t scratch = 0;
  if (!position) position = &scratch;
  int32_t result = 0;
  NWCONN_REF ref = 0;
  NWCCODE scan = 0;
#if defined(MIRVEK_BUILD_SCAN)
  while (scan == 0) {
    if (!next_connection(position, &ref, &scan)) {
      if (scan != 0) break;
      continue;
    }
    if (info_u32(0) == 2 && info_u32(124) >= 4) {
      remember_connection(ref, context);
      result = 1;
      break;
    }
  }
#else
  if (next_connection(position, &ref, &scan)) {
    const uint32_t state = info_u32(0), major = info_u32(124);
    if ((state == 0 || state == 2) && major >= 4) {
      remember_connection(ref, context);
      result = state == 0 ? 2 : 1;
    } else if (major < 4) {
      result = 3;
    }
    // A bindery login on a directory server is no usable connection: 0.
  }
#endif
  NWDSFreeContext(context);
  return result;
}

int32_t get_server_info(char* path, char* tree, char* context, char* user) {
  const Remembered& r = remembered();
  if (path) text::copy_field(path, 107, std::string("\\\\") + r.server + "\\" + r.volume + "\\");
  if (tree) text::copy_field(tree, 52, r.tree);
  if (context) text::copy_field(context, 52, r.context);
  if (user) text::copy_field(user, 256, r.user);
  return 0;
}

// The first nonzero code of the calls, 0 when the password was verified.
int32_t check_credentials(const char* tree, const char* user, const char* password) {
  const NWDSContextHandle context = NWDSCreateContext();
  if (context < 0) return context;
  int32_t rc = NWDSSetContext(context, DCK_NAME_CONTEXT, "[ROOT]");
  if (rc == 0) rc = NWDSSetContext(context, DCK_TREE_NAME, tree);
  if (rc == 0) rc = NWDSVerifyObjectPassword(context, 0, user, password);
  const int32_t freed = NWDSFreeContext(context);
  return rc != 0 ? rc : freed;
}

#if !defined(MIRVEK_BUILD_SCAN)
int32_t ask_for_login(const char* name) {
  // The client's login library lies beside this one.
  std::string library = MIRVEK_LOGIN_LIBRARY;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&ask_for_login), &self) && self.dli_fname) {
    std::string own = self.dli_fname;
    const size_t slash = own.rfind('/');
    if (slash != std::string::npos) library = own.substr(0, slash + 1) + library;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Linked into a program rather than loaded: the program's library path.
  if (!handle) handle = dlopen(MIRVEK_LOGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return -1;
  auto login = reinterpret_cast<NWLoginUIFn>(dlsym(handle, "NWLoginUI"));
  if (!login) {
    dlclose(handle);
    return -1;
  }
  char name_buffer[33] = {}, context[33] = {}, script[512] = {}, server[128] = {}, profile[512] = {};
  text::copy_field(name_buffer, name ? name : "");
  char node_buffers[4][65] = {};
  NWLoginListNode nodes[4] = {};
  for (int i = 0; i < 4; ++i) nodes[i] = {node_buffers[i], i < 3 ? &nodes[i + 1] : nullptr, 65};
  NWLoginRequest request{};
  request.version = 1;
  request.kind = 7;
  request.flags = 1;
  request.name_size = 33;
  request.name = name_buffer;
  request.context_size = 33;
  request.context = context;
  request.script_size = 512;
  request.script = script;
  request.server_size = 128;
  request.server = server;
  request.profile_size = 512;
  request.profile = profile;
  request.variables = &nodes[0];
  NWLoginReply reply{};
  reply.bytes[1] = 1;
  reply.bytes[13] = 2;
  reply.bytes[14] = 1;
  reply.bytes[16] = 1;
  reply.bytes[19] = 4;
  reply.bytes[56] = 2;
  const int32_t result = login(nullptr, &request, &reply);
  dlclose(handle);
  platform::secure_wipe(&reply, sizeof reply);
  return result;
}
#endif

}  // namespace
}  // namespace mirvek

extern "C" {

int32_t MIRVEK_EXPORT(CheckAnyConnection)(uint32_t* scanPosition) {
  return mirvek::check_any_connection(scanPosition);
}

int32_t MIRVEK_EXPORT(GetServerInfo)(char* path, char* tree, char* context, char* user) {
  return mirvek::get_server_info(path, tree, context, user);
}

int32_t CreateMuddyFile(const char* file, const char* tree, const char* user, const char* password) {
  if (!tree || !user || !password) return 0;
  if (mirvek::check_credentials(tree, user, password) != 0) return 0;
  mirvek::CMuddyFile muddy(mirvek::kRecordWords);
  return muddy.Put(mirvek::record_path(file), tree, user, password) ? 1 : 0;
}

int32_t GetMuddyFile(const char* file, char* tree, char* user, char* password) {
  mirvek::CMuddyFile muddy(mirvek::kRecordWords);
  return muddy.Get(mirvek::record_path(file), tree, user, password) ? 1 : 0;
}

#if !defined(MIRVEK_BUILD_SCAN)
int32_t MIRVEK_EXPORT(AskforLogin)(const char* name) { return mirvek::ask_for_login(name); }
#endif

}  // extern "C"
