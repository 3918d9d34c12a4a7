// The in-memory NetWare world of the stand-in client.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/nwclient.h"

namespace nwworld {

// NetWare codes the world answers with.
enum : int32_t {
  kOk = 0,
  kAlreadyAttached = 0x8800,
  kInvalidConnection = 0x8801,
  kNoMoreEntries = 0x8810,
  kInvalidParameter = 0x8836,
  kServerUnknown = 0x880F,
  kNoPacket = 0x88FC,
  kPrintServerUnknown = 0x7764,
  kQueueUnknown = 0x7761,
  kBadPassword = 0x89DE,
  kMemberExists = 0x89E9,
  kNoSuchMember = 0x89EA,
  kNotSetProperty = 0x89EB,
  kNoSuchSegment = 0x89EC,
  kPropertyExists = 0x89ED,
  kObjectExists = 0x89EE,
  kNoSuchProperty = 0x89FB,
  kNoSuchObject = 0x89FC,
  kFailure = 0x89FF,
  kDsNoSuchEntry = -601,
  kDsNoSuchAttribute = -603,
  kDsEntryExists = -606,
  kDsNotLeaf = -627,
  kDsBadContext = -317,
  kDsBadBuffer = -319,
  kDsNoMoreEntries = -765,
  kDsFailedAuthentication = -669,
  kDsNotLoggedIn = -637,
  kDsBadKey = -304,
};

// Print-services attribute values are kept as their 1074-byte images.
using Image = std::vector<uint8_t>;
using AttrMap = std::map<uint16_t, std::vector<Image>>;

struct Property {
  std::string name;
  uint8_t flags = 0;
  uint8_t security = 0;
  bool is_set = false;
  std::vector<uint8_t> value;     // item property: segments of 128 bytes
  std::vector<uint32_t> members;  // set property: object ids
  std::vector<std::string> pending_members;  // while loading
};

struct BinderyObject {
  uint32_t id = 0;
  std::string name;
  uint16_t type = 0;
  uint8_t flags = 0;
  uint8_t security = 0;
  std::string password;
  std::vector<Property> properties;
};

struct PsPrinter {
  std::string name;
  uint16_t number = 0;
  AttrMap attrs;
};

struct PsServer {
  std::string name;
  std::vector<std::string> file_servers;  // serviced file servers besides its own
  std::vector<PsPrinter> printers;
  AttrMap attrs;
};

struct PsQueue {
  std::string name;
  std::string volume;
  AttrMap attrs;
};

struct PsStore {
  std::vector<PsServer> servers;
  std::vector<PsQueue> queues;
};

struct Trustee {
  std::string path;
  uint32_t id;
  uint8_t rights;
};

struct FileServer {
  std::string name;
  bool reachable = true;
  uint8_t major = 4, minor = 11;
  std::string tree;
  std::string user = "SUPERVISOR";
  uint8_t access_level = 0x33;
  uint16_t directory_rights = 0x1FF;
  std::vector<BinderyObject> objects;
  PsStore ps;
  std::vector<std::string> directories;
  std::vector<std::string> volumes{"SYS"};
  int authentication = -1;  // 0 none, 1 bindery, 2 directory; -1: from the login state
  std::vector<Trustee> trustees;
  uint32_t next_id = 0x01000000;
};

struct DsObject {
  std::string name;  // full, typeless: "PS1.SALES.ACME"
  std::string cls;
  std::map<std::string, std::vector<std::string>> attrs;  // text values by attribute name
  std::string password;
  uint32_t modified = 0;
  uint32_t id = 0;  // its id on its host server; 0 until first asked
};

struct Rights {
  std::string subject, object, attribute;
  uint32_t rights;
};

struct Directory {
  std::string tree;
  std::vector<DsObject> objects;
  std::vector<Rights> rights;
  uint32_t default_rights = 0;
  PsStore ps;
  std::map<std::string, NWDSAttrInfo> schema_attrs;
  std::map<std::string, NWDSClassInfo> schema_classes;
};

struct Connection {
  std::string server;
};

struct Context {
  uint32_t flags = DCV_CANONICALIZE_NAMES | 0x03;
  uint32_t confidence = 0;
  std::string name_context;
  uint32_t transport[2] = {0, 0};
  uint32_t referral = 0;
  std::string tree;  // set by the caller (key 11); empty: the tree logged into
};

struct FilterToken {
  uint16_t token;
  std::string text;  // attribute name, or the value as text
};

struct DsBuffer {
  uint32_t size = 0;
  uint32_t operation = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> attrs;  // put by the caller
  std::vector<FilterToken> filter;
  std::vector<std::string> class_items;
  std::vector<std::string> results;  // search results (full names)
  size_t read = 0;
  // What NWDSRead put in: attributes with their values and syntax, walked by
  // NWDSGetAttrName and NWDSGetAttrVal.
  struct ReadAttr {
    std::string name;
    uint32_t syntax;
    std::vector<std::string> values;
  };
  std::vector<ReadAttr> read_attrs;
  size_t attr_pos = 0, value_pos = 0;
  bool attr_count_read = false;
};

// One running print-services enumeration.
struct PsIter {
  enum Kind { NServers, Printers, Attrs } kind;
  std::vector<std::string> names;           // NServers
  int domain = -1;                          // file-server index, or -1 for the directory
  std::string ps_filter;                    // Printers: print server ("" every one)
  size_t server_pos = 0, printer_pos = 0;   // Printers
  std::vector<Image> values;                // Attrs
  uint16_t attr_type = 0;
  size_t pos = 0;
};

struct Fault {
  std::string call;
  int32_t code;
  int64_t times;  // -1 always
  int64_t after;
};

struct Packet {
  uint16_t socket;
  uint8_t network[4];
  uint8_t node[6];
  std::vector<uint8_t> data;
};

struct World {
  int32_t startup_status = 0;
  bool present = true;  // a NetWare client is installed
  bool ipx = true;
  bool unicode = true;
  std::string call_log_path;
  std::vector<FileServer> servers;
  std::vector<std::string> attached;  // attached file servers, in attach order
  std::string default_server;
  std::string preferred_server;
  std::optional<Directory> directory;
  std::string login_tree, login_context, login_user;
  bool ds_authenticated = false;
  std::string preferred_tree;
  uint8_t ipx_address[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  std::vector<Packet> packets;
  std::vector<Packet> sent;
  std::vector<Fault> faults;

  // Handles.
  uint32_t next_handle = 1;
  std::map<uint32_t, Connection> conns;
  std::map<std::string, uint32_t> refs;  // upper-cased server name -> reference
  uint32_t next_ref = 0x100;
  std::map<uint32_t, Context> contexts;
  std::map<uint32_t, DsBuffer> buffers;
  std::map<uint32_t, std::vector<FilterToken>> filters;
  std::map<uint32_t, PsIter> iters;
  std::map<uint32_t, std::pair<std::string, std::string>> dir_handles;  // handle -> server, path
};

// The world and its lock; every client call holds the lock throughout.
std::mutex& world_mutex();
World& world();
// Loads the environment's fixture once (caller holds the lock).
void ensure_loaded();
bool parse_world(const nlohmann::json& j, World* w, std::string* error);

// Call log and faults.
class Trace {
 public:
  explicit Trace(const char* name);
  Trace& u(const char* k, uint64_t v);
  Trace& s(const char* k, const char* v);
  Trace& secret(const char* k, const char* v);
  Trace& p(const char* k, const void* v);
  // The injected code for this call, if a fault applies.
  std::optional<int32_t> fault();
  int32_t done(int32_t result);
  int64_t done64(int64_t result);

 private:
  std::string name_;
  std::string args_;
};
void append_log(const std::string& line);

}  // namespace nwworld
