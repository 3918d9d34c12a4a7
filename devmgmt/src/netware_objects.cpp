// The bindery side of the print server role: reading, creating and deleting
// the print server, printer, queue and notify objects on file servers.
#include "netware_objects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "keslo.h"
#include "platform/text.h"

namespace kestrad::nw {
namespace {

namespace text = platform::text;

constexpr uint16_t kBindery = NWPS_BINDERY_SERVICE;
constexpr uint16_t kPrintServerType = 0x0700;  // object type 7 in the client's byte order
constexpr uint16_t kAttrName = 2;
constexpr uint16_t kAttrConfig = 3;
constexpr uint16_t kAttrNotify = 14;
constexpr uint16_t kAttrQueue = 26;
constexpr uint16_t kAttrServicedBy = 31;
// The size of the configuration block as written by set_printer_configuration, and the largest one
// get_printer_port_type accepts.
constexpr size_t kConfigBlock = 1072;
// Room for 256 characters and a NUL.
constexpr size_t kNameBuffer = 257;

// Client answers that the code below tells apart from real failures: an object already gone when
// deleting, an object already there when adding, or an attribute without values. The negative ones
// come from the directory, the others from the bindery.
constexpr int32_t kNoSuchObject = 0x89FC;
constexpr int32_t kNoSuchPropertyValue = 0x89FB;
constexpr int32_t kDsNoSuchAttribute = -603;
constexpr int32_t kDsNoSuchEntry = -601;
constexpr int32_t kNoSuchProperty = 0x89A0;
constexpr int32_t kMemberExists = 0x89E9;
constexpr int32_t kObjectExists = 0x89EE;
constexpr int32_t kPrintServerUnknown = 0x7764;

// A bindery connection, closed when it goes out of scope.
class Conn {
 public:
  // An empty or overlong server name, or a failed open, leaves the object closed without an error,
  // so users must ask open() before they use the handle.
  explicit Conn(const std::string& server) {
    NWCONN_HANDLE h = 0;
    if (!server.empty() && server.size() <= kBinderyNameMax &&
        NWCCOpenConnByName(0, server.c_str(), 2, 1, 0, &h) == 0) {
      handle_ = h;
      open_ = true;
    }
  }
  ~Conn() {
    if (open_) NWCCCloseConn(handle_);
  }
  // Copying would close the same connection twice. This also makes the structs that hold a Conn
  // uncopyable, so the maps keep them through unique_ptr.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  bool open() const { return open_; }
  uint32_t handle() const { return handle_; }

 private:
  NWCONN_HANDLE handle_ = 0;
  bool open_ = false;
};

// A text the client wrote into one of our buffers: up to its NUL, never past
// the buffer, and only when the pointer lies inside it.
std::string text_in(const void* p, const uint8_t* buffer, size_t size) {
  // The range test comes before the first read through the pointer. A pointer 10 bytes before the
  // buffer's end yields at most 10 characters even if no NUL follows.
  auto* c = static_cast<const uint8_t*>(p);
  if (!c || c < buffer || c >= buffer + size) return {};
  size_t room = static_cast<size_t>(buffer + size - c);
  return std::string(reinterpret_cast<const char*>(c), strnlen(reinterpret_cast<const char*>(c), room));
}

std::string name_of(const char (&buffer)[kNameBuffer]) {
  return std::string(buffer, strnlen(buffer, kNameBuffer - 1));
}

// The check for bindery names before they go to the client: not empty and at most kBinderyNameMax
// long.
bool fits(std::string_view name) { return !name.empty() && name.size() <= kBinderyNameMax; }

void put(char* field, size_t size, std::string_view value) { text::copy_field(field, size, value); }

// A printer listed during a read: the name it bears now and the one it had.
struct Listed {
  // Client calls must address the printer by current as long as the read lasts. original is what
  // restore_printer_names puts back; the two are equal when nothing was renamed.
  std::string current;
  std::string original;
};

// The printers of a print server in the bindery or the directory; *listed
// says whether the first read answered at all.
std::vector<std::string> list_printers_of(uint16_t service, uint32_t handle, const std::string& ps, bool* listed) {
  // The sequence from the first call drives the next calls and is ended once. After a failed first
  // call there is no sequence to end, hence the early return.
  std::vector<std::string> names;
  NWPSSequence seq = 0;
  char server[kNameBuffer] = {};
  char printer[kNameBuffer] = {};
  text::copy_field(server, ps);
  *listed = NWPSCfgGetFirstPrinter(service, handle, &seq, server, printer) == 0;
  if (!*listed) return names;
  do {
    names.push_back(name_of(printer));
    // Cleared so that nothing of the previous name is left behind if the client writes less.
    std::memset(printer, 0, sizeof printer);
  } while (NWPSCfgGetNextPrinter(seq, nullptr, printer) == 0);
  NWPSCfgEndNextPrinter(seq);
  return names;
}

// Lists the print server's printers; printers that share the print server's
// name get temporary unique names so that each can be addressed.
int collect_ps_printers(uint32_t conn, const std::string& ps, std::vector<Listed>* out) {
  // Changes names on the file server, so each call must be followed by restore_printer_names with
  // the same list, on error paths too.
  bool listed = false;
  const std::vector<std::string> names = list_printers_of(kBindery, conn, ps, &listed);
  if (!listed) return DM_ERR_FS_CONNECT;
  for (size_t i = 0; i < names.size(); ++i) {
    // current starts as the original name and changes only when the rename succeeded. A printer
    // that could not be renamed is then still addressed by a name that exists.
    Listed l{names[i], names[i]};
    if (text::equal_nocase(names[i], ps)) {
      // The list index makes the name unique: three printers that all bear PS1 become PS1-0, PS1-1
      // and PS1-2.
      std::string temporary = ps + "-" + std::to_string(i);
      if (temporary.size() <= kBinderyNameMax &&
          NWPSCfgModifyPrinterAttr(kBindery, conn, ps.c_str(), names[i].c_str(), kAttrName,
                                   names[i].c_str(), temporary.c_str()) == 0)
        l.current = temporary;
    }
    out->push_back(std::move(l));
  }
  return 0;
}

// Gives every renamed printer back the name it had before the read.
int restore_printer_names(uint32_t conn, const std::string& ps, const std::vector<Listed>& listed) {
  // A failed rename does not stop the loop; the remaining printers still get their names back and
  // the failure is reported at the end.
  int result = 0;
  for (const Listed& l : listed) {
    if (l.current == l.original) continue;
    if (NWPSCfgModifyPrinterAttr(kBindery, conn, ps.c_str(), l.current.c_str(), kAttrName,
                                 l.current.c_str(), l.original.c_str()) != 0)
      result = DM_ERR_NW_RESTORE_NAMES;
  }
  return result;
}

// Answers 0 when the configuration cannot be read, is malformed or holds an unknown combination.
// The bindery and NDS print server reads treat that as an error, the remote printer reads store
// it.
uint32_t get_printer_port_type(uint16_t service, uint32_t handle, const std::string& ps,
                               const std::string& printer) {
  alignas(8) uint8_t buffer[KESLO_PS_ATTR_BUFFER_SIZE] = {};
  NWPSSequence seq = 0;
  if (NWPSCfgGetFirstPrinterAttr(service, handle, ps.c_str(), printer.c_str(), kAttrConfig, &seq,
                                 buffer) != 0)
    return 0;
  NWPSCfgEndNextPrinterAttr(seq);
  NWPSDataValue v;
  // Copied out because the buffer is raw bytes. The data pointer is checked to lie within the
  // buffer, and the 50-byte minimum covers the last field read, at offsets 48 and 49.
  std::memcpy(&v, buffer, sizeof v);
  auto* data = v.data;
  if (v.length < 50 || v.length > kConfigBlock || !data ||
      data < buffer || data + v.length > buffer + sizeof buffer)
    return 0;
  uint16_t type = static_cast<uint16_t>(data[0] | data[1] << 8);
  uint16_t index = static_cast<uint16_t>(data[48] | data[49] << 8);
  // The pair of type and index maps to a port type: (1, 0) gives 2, (1, 1) gives 3, and type 2
  // gives 1 whatever its index.
  if (type == 1 && index == 0) return 2;
  if (type == 1 && index == 1) return 3;
  if (type == 2) return 1;
  return 0;
}

// Writes the fields that get_printer_port_type reads back. Port type 3 is stored as type 1 with
// index 1 and returns as 3; port type 4 is stored as type 1 with index 0 and so returns as 2.
int set_printer_configuration(uint16_t service, uint32_t handle, const std::string& ps,
                              const std::string& printer, uint32_t port_type, bool remote) {
  uint8_t block[kConfigBlock] = {};
  auto put16 = [&](size_t at, uint16_t v) {
    block[at] = static_cast<uint8_t>(v);
    block[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16(0, port_type == 1 ? 2 : (port_type >= 2 && port_type <= 4) ? 1 : 0);
  put16(4, 3);
  put16(8, 4);
  put16(48, port_type == 3 ? 1 : 0);
  // This word is the one difference between a remote and a local printer's block: 0 for remote, 1
  // for local.
  put16(50, remote ? 0 : 1);
  put16(52, 1);
  put16(54, 7);
  NWPSDataValue v{static_cast<uint32_t>(kConfigBlock), block};
  return NWPSCfgAddPrinterAttr(service, handle, ps.c_str(), printer.c_str(), kAttrConfig, &v);
}

// The values of a printer's multi-valued attribute, read into images of the
// client's buffer.
template <class Fn>
int each_printer_value(uint32_t conn, const std::string& ps, const std::string& printer, uint16_t attr,
                       Fn&& fn, uint16_t service = kBindery) {
  // fn runs once per value and sees pointers into this buffer, which is cleared and refilled for
  // the next value, so it must copy what it wants to keep. The buffer is aligned for the
  // structures the client places in it.
  alignas(8) uint8_t buffer[KESLO_PS_ATTR_BUFFER_SIZE] = {};
  NWPSSequence seq = 0;
  int32_t first = NWPSCfgGetFirstPrinterAttr(service, conn, ps.c_str(), printer.c_str(), attr, &seq, buffer);
  // A printer without values of the attribute has none to list.
  if (first == kNoSuchPropertyValue || first == kDsNoSuchAttribute) return 0;
  // A nonzero return means that the first read failed; fn has not been called then.
  if (first != 0) return 1;
  do {
    fn(buffer, sizeof buffer);
    std::memset(buffer, 0, sizeof buffer);
  } while (QBNWPSCfgGetNextPrinterAttr(seq, printer.c_str(), buffer, attr) == 0);
  NWPSCfgEndNextPrinterAttr(seq);
  return 0;
}

std::string queue_of(const uint8_t* buffer, size_t size) {
  NWPSNameValue v;
  std::memcpy(&v, buffer, sizeof v);
  return text_in(v.name, buffer, size);
}

// A notify value points to a second structure, which holds the pointer to the name. That inner
// structure must lie completely inside the buffer before it is copied. If it does not, the name
// comes back empty, and callers skip entries with empty names.
std::pair<uint16_t, std::string> notify_of(const uint8_t* buffer, size_t size) {
  NWPSNotifyValue v;
  std::memcpy(&v, buffer, sizeof v);
  auto* entry = reinterpret_cast<const uint8_t*>(v.entry);
  if (!entry || entry < buffer || entry + sizeof(NWPSNameValue) > buffer + size) return {v.objectKind, {}};
  NWPSNameValue n;
  std::memcpy(&n, entry, sizeof n);
  return {v.objectKind, text_in(n.name, buffer, size)};
}

// Upper-casing makes the map keys ignore case, so FS1 and fs1 share one entry.
std::string key_of(std::string_view name) { return text::upper(name); }

// One file server of a configuration and the printers to create there.
struct PsPrinter {
  std::string name;
  uint32_t port_type = 0;
  std::vector<std::string> queues;
  std::vector<std::pair<uint16_t, std::string>> notify;
};
struct PsFileServer {
  // name must stay declared before conn: members are initialized in that order, and conn opens the
  // connection from name.
  explicit PsFileServer(std::string n) : name(std::move(n)), conn(name) {}
  std::string name;
  Conn conn;
  std::map<std::string, PsPrinter> printers;  // by upper-cased name
};

}  // namespace

// Port types 2 and 4 share a suffix, so their default printer names are the same. An unknown type
// adds nothing and leaves the bare print server name.
const char* port_suffix(uint32_t t) {
  switch (t) {
    case 1: return "-COM1";
    case 2: return "-LPT1";
    case 3: return "-LPT2";
    case 4: return "-LPT1";
    default: return "";
  }
}

// The same port mapping as port_suffix, with an R that marks a remote printer. is_own_printer
// relies on these texts to recognize the device's printers.
const char* remote_suffix(uint32_t t) {
  switch (t) {
    case 1: return "-RCOM1";
    case 2: return "-RLPT1";
    case 3: return "-RLPT2";
    case 4: return "-RLPT1";
    default: return "";
  }
}

int list_serviced_file_servers(const std::string& primary, const std::string& ps,
                               std::vector<std::string>* out) {
  Conn conn(primary);
  if (!conn.open()) return DM_ERR_FS_NOT_CONNECTED;
  NWPSSequence seq = 0;
  char name[49] = {};
  // A first read without a result is reported as not configured, which remove_bindery_ps_objects
  // takes to mean that nothing has to be removed.
  if (NWPSCfgGetFirstNServer(kBindery, conn.handle(), ps.c_str(), &seq, name) != 0) return DM_ERR_NOT_CONFIGURED;
  do {
    // Server names are at most 48 characters; empty ones are skipped.
    std::string n(name, strnlen(name, 48));
    if (!n.empty()) out->push_back(std::move(n));
    std::memset(name, 0, sizeof name);
  } while (NWPSCfgGetNextNServer(seq, name) == 0);
  NWPSCfgEndNextNServer(seq);
  return 0;
}

// Walks the file servers that the primary one lists for the print server and gathers queues and
// notify entries into one configuration. On an error the entries found so far stay in c.
int read_bindery_ps_objects(const std::string& ps, const std::string& primary, DMBinderyPsConfig* c) {
  std::vector<std::string> servers;
  if (int r = list_serviced_file_servers(primary, ps, &servers)) return r;
  c->queueCount = 0;
  c->notifyCount = 0;
  for (const std::string& fs : servers) {
    Conn conn(fs);
    if (!conn.open()) return DM_ERR_FS_UNREACHABLE;
    std::vector<Listed> listed;
    int result = collect_ps_printers(conn.handle(), ps, &listed);
    for (const Listed& p : listed) {
      // Failures leave the loop with break instead of return, so that the names changed by
      // collect_ps_printers are still restored below.
      if (result != 0) break;
      uint32_t port = get_printer_port_type(kBindery, conn.handle(), ps, p.current);
      if (port == 0) {
        result = DM_ERR_BAD_PORT_TYPE;
        break;
      }
      int listed_queues = each_printer_value(conn.handle(), ps, p.current, kAttrQueue,
                                             [&](const uint8_t* b, size_t n) {
        std::string q = queue_of(b, n);
        // The record has 32 queue places; further queues are dropped without an error.
        if (q.empty() || c->queueCount >= 32) return;
        DMBpsQueue& e = c->queues[c->queueCount++];
        e.portType = port;
        put(e.fileServer, sizeof e.fileServer, fs);
        put(e.queue, sizeof e.queue, q);
      });
      if (listed_queues != 0) {
        result = DM_ERR_FS_CONNECT;
        break;
      }
      // The result is not looked at: unlike the queues, notify entries that cannot be listed do
      // not fail the read.
      each_printer_value(conn.handle(), ps, p.current, kAttrNotify, [&](const uint8_t* b, size_t n) {
        auto [kind, name] = notify_of(b, n);
        if (name.empty() || c->notifyCount >= 32) return;
        DMBpsNotify& e = c->notify[c->notifyCount++];
        e.portType = port;
        e.objectKind = kind;
        put(e.fileServer, sizeof e.fileServer, fs);
        put(e.name, sizeof e.name, name);
      });
    }
    // A printer left with a temporary name outweighs any other failure.
    int restored = restore_printer_names(conn.handle(), ps, listed);
    if (restored != 0) return restored;
    if (result != 0) return result;
  }
  return 0;
}

// Works in phases: check the input and group it by file server, open the connections, place the
// notify entries, delete the old objects, create the new ones, rename the printers, and register
// the other servers at the primary. The order matters because the phases before the delete can
// fail without having changed a server.
int configure_bindery_ps_objects(const std::string& ps, const DMBinderyPsConfig& c, const char* password) {
  if (!fits(ps)) return DM_ERR_BAD_ARG;
  // Looks one character past the limit, enough to detect an overlong password without reading
  // further.
  size_t password_length = strnlen(password, kPasswordMax + 1);
  if (password_length > kPasswordMax) return DM_ERR_BAD_ARG;
  // A print server without queues would be left without objects.
  if (c.queueCount == 0 || c.queueCount > 32 || c.notifyCount > 32) return DM_ERR_BAD_ARG;
  std::string primary(text::field_view(c.primaryFileServer));
  Conn primary_conn(primary);
  if (!primary_conn.open()) return DM_ERR_FS_NOT_CONNECTED;

  // Printer names by port type.
  std::map<uint32_t, std::string> printer_names;
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c.printerCount), 3); ++i) {
    std::string n(text::field_view(c.printers[i].name));
    if (n.empty()) continue;
    if (!fits(n)) return DM_ERR_BAD_ARG;
    // emplace keeps the first name if a port type is listed twice.
    printer_names.emplace(uint32_t(c.printers[i].portType), n);
  }

  std::map<std::string, std::unique_ptr<PsFileServer>> servers;  // by upper-cased name
  for (uint32_t i = 0; i < c.queueCount; ++i) {
    const DMBpsQueue& q = c.queues[i];
    std::string fs(text::field_view(q.fileServer)), queue(text::field_view(q.queue));
    if (!fits(fs) || !fits(queue)) return DM_ERR_BAD_ARG;
    // Queues are grouped by file server and then by printer, so several queues of one port end up
    // on a single printer.
    auto& server = servers[key_of(fs)];
    if (!server) server = std::make_unique<PsFileServer>(fs);
    auto named = printer_names.find(uint32_t(q.portType));
    // The default name is also remembered, so that notify entries for this port find it later. For
    // a print server PS1 and port type 3 it is PS1-LPT2.
    if (named == printer_names.end()) named = printer_names.emplace(uint32_t(q.portType), ps + port_suffix(q.portType)).first;
    if (!fits(named->second)) return DM_ERR_BAD_ARG;
    PsPrinter& p = server->printers[key_of(named->second)];
    p.name = named->second;
    p.port_type = q.portType;
    // A queue listed twice for one printer is added once; the comparison ignores case.
    if (std::none_of(p.queues.begin(), p.queues.end(), [&](const std::string& x) { return text::equal_nocase(x, queue); }))
      p.queues.push_back(queue);
  }
  // The last check of the servers before anything is deleted: one that could not be opened ends
  // the call with the old objects untouched.
  for (auto& [key, server] : servers)
    if (!server->conn.open()) return DM_ERR_GENERAL;

  // Notify entries go to the printer of their port on their file server;
  // all of them are placed before anything is deleted.
  for (uint32_t i = 0; i < c.notifyCount; ++i) {
    const DMBpsNotify& n = c.notify[i];
    auto server = servers.find(key_of(text::field_view(n.fileServer)));
    auto named = printer_names.find(uint32_t(n.portType));
    // Entries for a file server or port without queues in this configuration are skipped. If both
    // are known but that server has no printer for the port, the call fails instead.
    if (server == servers.end() || named == printer_names.end()) continue;
    std::string name(text::field_view(n.name));
    if (!fits(name)) return DM_ERR_BAD_ARG;
    auto printer = server->second->printers.find(key_of(named->second));
    if (printer == server->second->printers.end()) return DM_ERR_BAD_PORT_TYPE;
    printer->second.notify.emplace_back(static_cast<uint16_t>(n.objectKind), name);
  }

  // A server that refuses the delete after another one deleted its print
  // server leaves the configuration half gone: that is a partial state.
  bool deleted = false;
  for (auto& [key, server] : servers) {
    int32_t r = NWPSCfgDeletePrintServer(kBindery, server->conn.handle(), ps.c_str());
    if (r == 0) deleted = true;
    // A print server that was not there counts as deleted.
    if (r != 0 && r != kNoSuchProperty && r != kNoSuchObject) return deleted ? DM_ERR_NW_PARTIAL : DM_ERR_GENERAL;
  }

  for (auto& [key, server] : servers) {
    uint32_t h = server->conn.handle();
    int32_t r = NWPSCfgAddPrintServer(kBindery, h, ps.c_str());
    // An object that already exists is accepted, and its printers are added to it.
    if (r != 0 && r != kMemberExists && r != kObjectExists) return DM_ERR_NW_ADD_PS;
    // The password is changed from an empty old one, which fits the print server just added. An
    // empty new password leaves it as it is.
    if (password_length > 0 &&
        NWChangeObjectPassword(h, ps.c_str(), kPrintServerType, "", password) != 0)
      return DM_ERR_NW_PASSWORD;
    for (auto& [pkey, p] : server->printers) {
      uint32_t number = 0xFFFFFFFF;
      if (NWPSCfgAddPrinter(kBindery, h, ps.c_str(), p.name.c_str(), &number) != 0) return DM_ERR_NW_ADD_PRINTER;
      if (set_printer_configuration(kBindery, h, ps, p.name, p.port_type, false) != 0)
        return DM_ERR_NW_PRINTER_CONFIG;
      for (const std::string& q : p.queues) {
        NWPSCfgAddPrintQueueAttr(kBindery, h, q.c_str(), kAttrServicedBy, ps.c_str());
        // The value borrows the string's pointer. The queue text lives in the printer list, so it
        // outlasts the call.
        NWPSNameValue v{q.c_str(), 0, 0};
        if (NWPSCfgAddPrinterAttr(kBindery, h, ps.c_str(), p.name.c_str(), kAttrQueue, &v) != 0)
          return DM_ERR_NW_ADD_QUEUE;
      }
      for (const auto& [kind, name] : p.notify) {
        NWPSNameValue entry{name.c_str(), 0, 0};
        // The notify value points to entry, so entry must stay in scope until the call has
        // returned.
        NWPSNotifyValue v{kind, &entry};
        if (NWPSCfgAddPrinterAttr(kBindery, h, ps.c_str(), p.name.c_str(), kAttrNotify, &v) != 0)
          return DM_ERR_NW_ADD_NOTIFY;
      }
    }
    // All printers of the print server bear its name.
    bool renamed = true;
    // This comes last because the configuration, queues and notify entries are addressed by
    // printer name, which no longer tells the printers apart once they share one. A failed rename
    // does not keep the others from being tried.
    for (auto& [pkey, p] : server->printers)
      if (!text::equal_nocase(p.name, ps) &&
          NWPSCfgModifyPrinterAttr(kBindery, h, ps.c_str(), p.name.c_str(), kAttrName, p.name.c_str(),
                                   ps.c_str()) != 0)
        renamed = false;
    if (!renamed) return DM_ERR_NW_PARTIAL;
  }

  // The other file servers are registered at the primary, where list_serviced_file_servers later
  // finds them. The primary itself is skipped.
  for (auto& [key, server] : servers) {
    if (text::equal_nocase(server->name, primary)) continue;
    int32_t r = NWPSCfgAddNServer(kBindery, primary_conn.handle(), ps.c_str(), server->name.c_str());
    if (r != 0 && r != kMemberExists) return DM_ERR_NW_PARTIAL;
  }
  return 0;
}

// deleted reports whether at least one print server was removed, even when the result is an error,
// so the caller can tell a partial removal from none.
int remove_bindery_ps_objects(const std::string& ps, const std::string& primary, bool* deleted) {
  if (deleted) *deleted = false;
  std::vector<std::string> servers;
  int r = list_serviced_file_servers(primary, ps, &servers);
  if (r == DM_ERR_NOT_CONFIGURED) return 0;
  if (r != 0) return r;
  // The first pass only tests that every server can be reached, so that an unreachable one stops
  // the call before the first delete.
  for (const std::string& fs : servers) {
    Conn conn(fs);
    if (!conn.open()) return DM_ERR_FS_UNREACHABLE;
  }
  int result = 0;
  for (const std::string& fs : servers) {
    Conn conn(fs);
    // The connection is opened again here. A server lost since the first pass gives -1 and counts
    // as a failure, but the remaining servers are still worked through.
    int32_t d = conn.open() ? NWPSCfgDeletePrintServer(kBindery, conn.handle(), ps.c_str()) : -1;
    if (d == 0 && deleted) *deleted = true;
    if (d != 0 && d != kNoSuchObject) result = DM_ERR_FS_CONNECT;
  }
  return result;
}

}  // namespace kestrad::nw

// ---- remote printers ------------------------------------------------------------

namespace kestrad::nw {
namespace {

// A printer of the device: its own name, or its own name and a remote suffix.
// Other printers whose names merely begin with it (PS1 and PS10-RLPT1) are
// not the device's.
bool is_own_printer(std::string_view printer, std::string_view own) {
  if (text::equal_nocase(printer, own)) return true;
  if (printer.size() <= own.size() || !text::equal_nocase(printer.substr(0, own.size()), own)) return false;
  // What follows the own name must be exactly a remote suffix: for own name PS1, ps1-rlpt2
  // matches. Trying types 1 to 3 is enough, since type 4 has the suffix of type 2.
  std::string_view rest = printer.substr(own.size());
  for (uint32_t t : {1u, 2u, 3u})
    if (text::equal_nocase(rest, remote_suffix(t))) return true;
  return false;
}

std::vector<std::string> list_printers(uint32_t conn, const std::string& ps, bool* listed) {
  return list_printers_of(kBindery, conn, ps, listed);
}

// The device's printers of the print server; the second and later of those
// that share the own name get temporary unique names.
std::vector<Listed> collect_rp_printers(uint32_t conn, const std::string& ps, const std::string& own) {
  // Like collect_ps_printers this renames on the server and needs restore_printer_names
  // afterwards. If the printers cannot be listed the result is simply empty.
  bool listed_any = false;
  std::vector<Listed> out;
  size_t shared = 0;
  for (const std::string& n : list_printers(conn, ps, &listed_any)) {
    if (!is_own_printer(n, own)) continue;
    Listed l{n, n};
    // shared goes up only for printers with exactly the own name, and the first of them keeps it.
    // For PS1, PS1-RLPT2, PS1 the third has two entries before it and becomes PS1-2.
    if (text::equal_nocase(n, own) && shared++ > 0) {
      std::string temporary = own + "-" + std::to_string(out.size());
      if (temporary.size() <= kBinderyNameMax &&
          NWPSCfgModifyPrinterAttr(kBindery, conn, ps.c_str(), n.c_str(), kAttrName, n.c_str(),
                                   temporary.c_str()) == 0)
        l.current = temporary;
    }
    out.push_back(std::move(l));
  }
  return out;
}

// Proves the print server by looking up its object id; a file server that cannot be opened counts
// as not having it.
int print_server_exists_on(const std::string& ps, const std::string& fs) {
  Conn conn(fs);
  if (!conn.open()) return DM_ERR_GENERAL;
  uint32_t id = 0;
  return NWGetObjectID(conn.handle(), ps.c_str(), kPrintServerType, &id) == 0 ? 0 : DM_ERR_GENERAL;
}

struct RpFileServer {
  // As in PsFileServer, name must be declared before conn, which is opened from it.
  explicit RpFileServer(std::string n) : name(std::move(n)), conn(name) {}
  std::string name;
  Conn conn;
  std::map<std::string, PsPrinter> printers;
};

}  // namespace

// A name passed in fs is tried first. Otherwise the client's existing connections are scanned and
// the first server that knows the print server is stored in fs.
int find_print_server_file_server(const std::string& ps, std::string* fs) {
  if (!fs->empty() && print_server_exists_on(ps, *fs) == 0) return 0;
  uint32_t iterator = 0;
  NWCONN_REF ref = 0;
  while (NWCCScanConnRefs(&iterator, &ref) == 0) {
    char name[98] = {};
    // A connection whose name cannot be read ends the search with an error; it is not skipped.
    if (NWCCGetConnRefInfo(ref, 7, sizeof name, name) != 0) return DM_ERR_GENERAL;
    std::string server(name, strnlen(name, sizeof name - 1));
    if (print_server_exists_on(ps, server) == 0) {
      *fs = server;
      return 0;
    }
  }
  return DM_ERR_GENERAL;
}

int read_bindery_rp_objects(const std::string& ps, const std::string& own, DMBrpConfig* c) {
  c->queueCount = 0;
  std::string fs;
  // fs is empty at this point, so the file server is found by the scan and not taken from the
  // caller.
  if (find_print_server_file_server(ps, &fs) != 0) return DM_ERR_GENERAL;
  put(c->fileServer, sizeof c->fileServer, fs);
  std::vector<std::string> servers;
  if (list_serviced_file_servers(fs, ps, &servers) != 0) return DM_ERR_GENERAL;
  for (const std::string& server : servers) {
    Conn conn(server);
    if (!conn.open()) return DM_ERR_FS_UNREACHABLE;
    std::vector<Listed> listed = collect_rp_printers(conn.handle(), ps, own);
    for (const Listed& p : listed) {
      // Unlike the print server read, a port type of 0 is not an error; it is stored with the
      // queues.
      uint32_t port = get_printer_port_type(kBindery, conn.handle(), ps, p.current);
      each_printer_value(conn.handle(), ps, p.current, kAttrQueue, [&](const uint8_t* b, size_t n) {
        std::string q = queue_of(b, n);
        if (q.empty() || c->queueCount >= 32) return;
        DMBpsQueue& e = c->queues[c->queueCount++];
        e.portType = port;
        put(e.fileServer, sizeof e.fileServer, server);
        put(e.queue, sizeof e.queue, q);
      });
    }
    // Runs after the values of all listed printers have been read, because those reads use the
    // temporary names.
    if (int r = restore_printer_names(conn.handle(), ps, listed)) return r;
  }
  return 0;
}

// Replaces the device's own printers on the file servers named in the queue list and leaves other
// printers of the print server alone. With no queues nothing is deleted or created. The print
// server must already exist on fs.
int configure_bindery_rp_objects(const std::string& ps, const std::string& fs, const std::string& own,
                                 const DMBrpConfig& c) {
  if (!fits(ps) || !fits(own) || c.queueCount > 32) return DM_ERR_BAD_ARG;
  if (print_server_exists_on(ps, fs) != 0) return DM_ERR_GENERAL;
  std::map<std::string, std::unique_ptr<RpFileServer>> servers;
  for (uint32_t i = 0; i < c.queueCount; ++i) {
    const DMBpsQueue& q = c.queues[i];
    std::string server(text::field_view(q.fileServer)), queue(text::field_view(q.queue));
    // The suffix keeps the printers of different ports apart while they are set up; at the end
    // they get the plain own name.
    std::string printer = own + remote_suffix(q.portType);
    if (!fits(server) || !fits(queue) || !fits(printer)) return DM_ERR_BAD_ARG;
    auto& s = servers[key_of(server)];
    if (!s) s = std::make_unique<RpFileServer>(server);
    PsPrinter& p = s->printers[key_of(printer)];
    p.name = printer;
    p.port_type = q.portType;
    if (std::none_of(p.queues.begin(), p.queues.end(), [&](const std::string& x) { return text::equal_nocase(x, queue); }))
      p.queues.push_back(queue);
  }
  for (auto& [key, s] : servers)
    if (!s->conn.open()) return DM_ERR_GENERAL;

  // Failed deletes do not stop the loop. Creation starts only if none failed; otherwise the answer
  // is partial when something was deleted, and general when nothing was.
  bool deleted = false, failed = false;
  for (auto& [key, s] : servers) {
    bool listed = false;
    for (const std::string& n : list_printers(s->conn.handle(), ps, &listed)) {
      if (!is_own_printer(n, own)) continue;
      if (NWPSCfgDeletePrinter(kBindery, s->conn.handle(), ps.c_str(), n.c_str()) == 0)
        deleted = true;
      else
        failed = true;
    }
  }
  if (failed) return deleted ? DM_ERR_NW_PARTIAL : DM_ERR_GENERAL;

  for (auto& [key, s] : servers) {
    uint32_t h = s->conn.handle();
    for (auto& [pkey, p] : s->printers) {
      uint32_t number = 0xFFFFFFFF;
      // A file server that does not know the print server yet gets it now, and the printer is then
      // added a second time.
      if (NWPSCfgAddPrinter(kBindery, h, ps.c_str(), p.name.c_str(), &number) == kPrintServerUnknown) {
        if (NWPSCfgAddPrintServer(kBindery, h, ps.c_str()) != 0) return DM_ERR_NW_ADD_PS;
        number = 0xFFFFFFFF;
        if (NWPSCfgAddPrinter(kBindery, h, ps.c_str(), p.name.c_str(), &number) != 0) return DM_ERR_NW_ADD_PRINTER;
      }
      if (set_printer_configuration(kBindery, h, ps, p.name, p.port_type, true) != 0)
        return DM_ERR_NW_PRINTER_CONFIG;
      for (const std::string& q : p.queues) {
        NWPSCfgAddPrintQueueAttr(kBindery, h, q.c_str(), kAttrServicedBy, ps.c_str());
        NWPSNameValue v{q.c_str(), 0, 0};
        if (NWPSCfgAddPrinterAttr(kBindery, h, ps.c_str(), p.name.c_str(), kAttrQueue, &v) != 0)
          return DM_ERR_NW_ADD_QUEUE;
      }
    }
    // Renaming waits until the attributes are set, since those calls need the distinct suffixed
    // names. is_own_printer recognizes both forms, so printers left with a suffix are found by a
    // later run.
    bool renamed = true;
    for (auto& [pkey, p] : s->printers)
      if (NWPSCfgModifyPrinterAttr(kBindery, h, ps.c_str(), p.name.c_str(), kAttrName, p.name.c_str(),
                                   own.c_str()) != 0)
        renamed = false;
    if (!renamed) return DM_ERR_NW_PARTIAL;
  }

  Conn conn(fs);
  if (!conn.open()) return DM_ERR_FS_NOT_CONNECTED;
  for (auto& [key, s] : servers) {
    if (text::equal_nocase(s->name, fs)) continue;
    int32_t r = NWPSCfgAddNServer(kBindery, conn.handle(), ps.c_str(), s->name.c_str());
    if (r != 0 && r != kMemberExists) return DM_ERR_NW_PARTIAL;
  }
  return 0;
}

// Servers are checked one by one as they are reached, so an unreachable one ends the call after
// the printers on earlier servers were deleted. Failed printer deletes do not change the result.
int remove_bindery_rp_printers(const std::string& ps, const std::string& fs, const std::string& own) {
  std::vector<std::string> servers;
  if (list_serviced_file_servers(fs, ps, &servers) != 0) return DM_ERR_GENERAL;
  for (const std::string& server : servers) {
    Conn conn(server);
    if (!conn.open()) return DM_ERR_FS_UNREACHABLE;
    bool listed = false;
    for (const std::string& n : list_printers(conn.handle(), ps, &listed))
      if (is_own_printer(n, own)) NWPSCfgDeletePrinter(kBindery, conn.handle(), ps.c_str(), n.c_str());
  }
  return 0;
}

}  // namespace kestrad::nw

// ---- the directory ----------------------------------------------------------------

namespace kestrad::nw {
namespace {

constexpr uint16_t kDirectory = NWPS_DIRECTORY_SERVICE;
constexpr uint16_t kAttrHostReference = 8;
constexpr size_t kDsNameMax = 256;

// A directory context, freed on every way out once it was created.
class DsContext {
 public:
  // 0, DM_ERR_NDS_CONTEXT, or DM_ERR_NDS_ROOT when the name context cannot be set.
  int create() {
    NWDSContextHandle h = NWDSCreateContext();
    // An error value is never a handle: negative codes, and the layer's
    // "no answer" code.
    if (h < 0 || h == KESLO_ERR_NO_ANSWER) return DM_ERR_NDS_CONTEXT;
    handle_ = h;
    created_ = true;
    return 0;
  }
  // Creates the context and sets the name context, against which the names in later calls are
  // resolved. If that step fails, the destructor still frees the context.
  int setup(const char* name_context, uint32_t add_flags) {
    if (int r = create()) return r;
    uint32_t confidence = 0;
    NWDSGetContext(handle_, DCK_CONFIDENCE, &confidence);
    uint32_t two = 2;
    NWDSSetContext(handle_, DCK_CONFIDENCE, &two);
    if (NWDSSetContext(handle_, DCK_NAME_CONTEXT, name_context) != 0) return DM_ERR_NDS_ROOT;
    if (add_flags) {
      // The flags are read first and then combined, so that the context's default flags stay set.
      uint32_t flags = 0;
      NWDSGetContext(handle_, DCK_FLAGS, &flags);
      flags |= add_flags;
      NWDSSetContext(handle_, DCK_FLAGS, &flags);
    }
    return 0;
  }
  // A failed create leaves created_ false, so a handle that was never obtained is not freed.
  ~DsContext() {
    if (created_) NWDSFreeContext(handle_);
  }
  uint32_t handle() const { return static_cast<uint32_t>(handle_); }

 private:
  NWDSContextHandle handle_ = 0;
  bool created_ = false;
};

// The full directory name of a printer of the device's own print server.
std::string nds_ps_printer_name(const std::string& ps, const DMNdsPrinter& p) {
  // For print server PS1, port type 1, no name and context Sales.Org this gives
  // PS1-COM1.Sales.Org.
  std::string name(text::field_view(p.name));
  if (name.empty()) name = ps + port_suffix(p.portType);
  return name + "." + std::string(text::field_view(p.context));
}

std::vector<std::string> list_ds_printers(uint32_t ctx, const std::string& ps, bool* listed) {
  return list_printers_of(kDirectory, ctx, ps, listed);
}

// Lets the bindery print server service a queue that lives on a file server. It has no result: a
// reference without a backslash, or a server that cannot be opened, is passed over and the
// directory setup goes on.
void reference_bindery_queue(const std::string& full_ps, const std::string& reference) {
  size_t slash = reference.find('\\');
  if (slash == std::string::npos) return;
  std::string server = reference.substr(0, slash), queue = reference.substr(slash + 1);
  Conn conn(server);
  if (!conn.open()) return;
  // The bindery has no contexts, so the print server's name is cut at its first dot: PS1.Sales.Org
  // becomes PS1.
  std::string short_name = full_ps.substr(0, full_ps.find('.'));
  int32_t r = NWPSCfgAddPrintServer(kBindery, conn.handle(), short_name.c_str());
  if (r != 0 && r != kObjectExists) return;
  NWPSCfgAddPrintQueueAttr(kBindery, conn.handle(), queue.c_str(), kAttrServicedBy, short_name.c_str());
}

// First enters the print server at the queue, then the queue at the printer; an error from either
// is returned. The bindery reference that follows is optional and cannot fail the call.
int add_queue_to_printer(uint32_t ctx, const std::string& ps, const std::string& printer, const std::string& queue) {
  if (int32_t r = NWPSCfgAddPrintQueueAttr(kDirectory, ctx, queue.c_str(), kAttrServicedBy, ps.c_str())) return r;
  NWPSNameValue v{queue.c_str(), 0, 0};
  if (int32_t r = NWPSCfgAddPrinterAttr(kDirectory, ctx, ps.c_str(), printer.c_str(), kAttrQueue, &v)) return r;
  alignas(8) uint8_t buffer[KESLO_PS_ATTR_BUFFER_SIZE] = {};
  NWPSSequence seq = 0;
  if (NWPSCfgGetFirstPrintQueueAttr(kDirectory, ctx, queue.c_str(), kAttrHostReference, &seq, buffer) == 0) {
    NWPSCfgEndNextPrintQueueAttr(seq);
    // For this attribute the text starts at the beginning of the buffer, not behind a pointer.
    reference_bindery_queue(ps, text_in(buffer, buffer, sizeof buffer));
  }
  return 0;
}

}  // namespace

int check_directory_tree(const std::string& tree) {
  DsContext ctx;
  if (ctx.create() != 0) return DM_ERR_NDS_CONTEXT;
  char logged[kNameBuffer] = {};
  if (NWDSGetContext(static_cast<NWDSContextHandle>(ctx.handle()), DCK_TREE_NAME, logged) != 0) return DM_ERR_GENERAL;
  logged[kNameBuffer - 1] = 0;
  // The comparison is exact, including case.
  return tree == logged ? 0 : DM_ERR_NDS_OTHER_TREE;
}

int read_nds_ps_objects(const std::string& ps, const std::string& context, DMNdsPsConfig* c) {
  std::string full = ps + "." + context;
  // The counts are zeroed up front and set again only at the end, so after a failure the caller
  // sees no entries even if some were written.
  c->queueCount = c->printerCount = c->notifyCount = 0;
  if (full.size() > kDsNameMax) return DM_ERR_BAD_ARG;
  DsContext ctx;
  if (int r = ctx.setup("[Root]", 0x14)) return r;
  bool listed = false;
  std::vector<std::string> printers = list_ds_printers(ctx.handle(), full, &listed);
  if (!listed) return DM_ERR_FS_CONNECT;
  uint32_t queues = 0, notify = 0, count = 0;
  for (const std::string& p : printers) {
    // The record has three printer places; printers beyond the third are not read, and neither are
    // their queues.
    if (count >= 3) break;
    uint32_t port = get_printer_port_type(kDirectory, ctx.handle(), full, p);
    if (port == 0) return DM_ERR_BAD_PORT_TYPE;
    each_printer_value(ctx.handle(), full, p, kAttrQueue, [&](const uint8_t* b, size_t n) {
      std::string q = queue_of(b, n);
      if (q.empty() || queues >= 32) return;
      c->queues[queues].portType = port;
      // queues is advanced by the first argument; the sizeof operand is not evaluated, so it has
      // no part in the order.
      put(c->queues[queues++].queue, sizeof c->queues[0].queue, q);
    }, kDirectory);
    each_printer_value(ctx.handle(), full, p, kAttrNotify, [&](const uint8_t* b, size_t n) {
      auto [kind, name] = notify_of(b, n);
      if (name.empty() || notify >= 32) return;
      c->notify[notify].portType = port;
      c->notify[notify].objectKind = kind;
      put(c->notify[notify++].name, sizeof c->notify[0].name, name);
    }, kDirectory);
    DMNdsPrinter& e = c->printers[count++];
    e.portType = port;
    std::string name;
    // The name attribute gives the printer's short name; the first value that is not empty is
    // used.
    each_printer_value(ctx.handle(), full, p, kAttrName, [&](const uint8_t* b, size_t n) {
      if (name.empty()) name = text_in(b, b, n);
    }, kDirectory);
    put(e.name, sizeof e.name, name);
    // The context is what follows the short name and its dot: PS1-COM1.Sales.Org with the name
    // PS1-COM1 (8 characters) is cut at 9 and gives Sales.Org.
    put(e.context, sizeof e.context, p.size() > name.size() + 1 ? p.substr(name.size() + 1) : std::string());
  }
  c->queueCount = queues;
  c->printerCount = count;
  c->notifyCount = notify;
  return 0;
}

// Works inside the given context with short names. The printers go first and the print server
// last; the first failed printer delete stops the call while the print server is still there to
// try again.
int delete_nds_ps_objects(const std::string& ps, const std::string& context) {
  DsContext ctx;
  if (int r = ctx.setup(context.c_str(), 0)) return r;
  bool listed = false;
  bool deleted = false;
  std::string tail = "." + context;
  // Taken by value because the name is shortened here: P1.Sales.Org with the tail .Sales.Org
  // becomes P1. A printer in another context keeps its full name.
  for (std::string p : list_ds_printers(ctx.handle(), ps, &listed)) {
    // Names are addressed relative to the name context.
    if (p.size() > tail.size() && text::equal_nocase(std::string_view(p).substr(p.size() - tail.size()), tail))
      p.resize(p.size() - tail.size());
    if (NWPSCfgDeletePrinter(kDirectory, ctx.handle(), ps.c_str(), p.c_str()) != 0)
      return deleted ? DM_ERR_NW_PARTIAL : DM_ERR_NW_DEL_PRINTER;
    deleted = true;
  }
  int32_t r = NWPSCfgDeletePrintServer(kDirectory, ctx.handle(), ps.c_str());
  if (r == 0 || r == kDsNoSuchEntry) return 0;
  return deleted ? DM_ERR_NW_PARTIAL : DM_ERR_GENERAL;
}

// Clears the way before creation, using the names in c and not a list from the print server. It
// has no result and gives up at the first failure other than an object that is not there.
void clear_nds_ps_objects(const std::string& ps, const DMNdsPsConfig& c) {
  std::string context(text::field_view(c.context));
  DsContext ctx;
  if (ctx.setup("[Root]", 0) != 0) return;
  std::string full = ps + "." + context;
  int32_t r = NWPSCfgDeletePrintServer(kDirectory, ctx.handle(), full.c_str());
  if (r != 0 && r != kDsNoSuchEntry) return;
  for (uint32_t i = 0; i < std::min<uint32_t>(uint32_t(c.printerCount), 3); ++i) {
    std::string printer = nds_ps_printer_name(ps, c.printers[i]);
    r = NWPSCfgDeletePrinter(kDirectory, ctx.handle(), "*", printer.c_str());
    if (r != 0 && r != kDsNoSuchEntry) return;
  }
}

// The counts are held to the array sizes before they are used as loop limits, and each printer
// name is measured with its context, as it will be sent.
int check_nds_ps_names(const std::string& ps, const DMNdsPsConfig& c) {
  std::string full = ps + "." + std::string(text::field_view(c.context));
  if (full.size() > kDsNameMax || c.printerCount > 3 || c.queueCount > 32 || c.notifyCount > 32)
    return DM_ERR_BAD_ARG;
  for (uint32_t i = 0; i < c.printerCount; ++i)
    if (nds_ps_printer_name(ps, c.printers[i]).size() > kDsNameMax) return DM_ERR_BAD_ARG;
  return 0;
}

int create_nds_ps_objects(const std::string& ps, const DMNdsPsConfig& c, const char* password) {
  // Checked again before the first object is created, so that a bad name or count leaves the
  // directory unchanged.
  if (int r = check_nds_ps_names(ps, c)) return r;
  std::string full = ps + "." + std::string(text::field_view(c.context));
  DsContext ctx;
  if (int r = ctx.setup("[Root]", 0)) return r;
  if (NWPSCfgAddPrintServer(kDirectory, ctx.handle(), full.c_str()) != 0) return DM_ERR_NW_ADD_PS;
  if (*password &&
      NWDSChangeObjectPassword(static_cast<NWDSContextHandle>(ctx.handle()), 0, full.c_str(), "", password) != 0)
    return DM_ERR_NW_PASSWORD;
  for (uint32_t i = 0; i < c.printerCount; ++i) {
    const DMNdsPrinter& p = c.printers[i];
    std::string printer = nds_ps_printer_name(ps, p);
    uint32_t number = 0xFFFFFFFF;
    if (NWPSCfgAddPrinter(kDirectory, ctx.handle(), full.c_str(), printer.c_str(), &number) != 0)
      return DM_ERR_NW_ADD_PRINTER;
    if (set_printer_configuration(kDirectory, ctx.handle(), full, printer, p.portType, false) != 0)
      return DM_ERR_NW_PRINTER_CONFIG;
    // Queues and notify entries are tied to a printer by port type alone. Those whose port has no
    // printer in c are not created.
    for (uint32_t q = 0; q < c.queueCount; ++q)
      if (c.queues[q].portType == p.portType &&
          add_queue_to_printer(ctx.handle(), full, printer, std::string(text::field_view(c.queues[q].queue))) != 0)
        return DM_ERR_NW_ADD_QUEUE;
    for (uint32_t k = 0; k < c.notifyCount; ++k) {
      if (c.notify[k].portType != p.portType) continue;
      std::string who(text::field_view(c.notify[k].name));
      NWPSNameValue entry{who.c_str(), 0, 0};
      NWPSNotifyValue v{static_cast<uint16_t>(c.notify[k].objectKind), &entry};
      if (NWPSCfgAddPrinterAttr(kDirectory, ctx.handle(), full.c_str(), printer.c_str(), kAttrNotify, &v) != 0)
        return DM_ERR_NW_ADD_NOTIFY;
    }
  }
  return 0;
}

}  // namespace kestrad::nw

// ---- NDS remote printers ------------------------------------------------------------

namespace kestrad::nw {
namespace {

// Printer slots of the NDS remote printer record by port type.
uint32_t slot_of(uint32_t port_type) { return port_type == 3 ? 1 : port_type == 1 ? 2 : 0; }

// A directory printer of the device: the first part of its name is the own
// name, or the own name and a remote suffix.
bool is_own_ds_printer(std::string_view printer, std::string_view own) {
  // PS1-RLPT1.Sales.Org is compared as PS1-RLPT1. A name without a dot is compared whole.
  return is_own_printer(printer.substr(0, printer.find('.')), own);
}

}  // namespace

int read_nds_rp_printers(const std::string& ps, const std::string& context, const std::string& own, DMNdsRpConfig* c) {
  std::string full = ps + "." + context;
  c->queueCount = 0;
  if (full.size() > kDsNameMax) return DM_ERR_BAD_ARG;
  DsContext ctx;
  if (int r = ctx.setup("[Root]", 0x04)) return r;
  bool listed = false;
  std::vector<std::string> printers = list_ds_printers(ctx.handle(), full, &listed);
  // An unanswered listing is reported as not configured, where read_nds_ps_objects gives a
  // connection error.
  if (!listed) return DM_ERR_NOT_CONFIGURED;
  uint32_t queues = 0;
  for (const std::string& p : printers) {
    if (!is_own_ds_printer(p, own)) continue;
    uint32_t port = get_printer_port_type(kDirectory, ctx.handle(), full, p);
    DMNdsPrinter& e = c->printers[slot_of(port)];
    e.portType = port;
    // The plain own name is stored, without the remote suffix; the suffix can be formed again from
    // the port type.
    put(e.name, sizeof e.name, own);
    size_t dot = p.find('.');
    put(e.context, sizeof e.context, dot == std::string::npos ? std::string() : p.substr(dot + 1));
    each_printer_value(ctx.handle(), full, p, kAttrQueue, [&](const uint8_t* b, size_t n) {
      std::string q = queue_of(b, n);
      if (q.empty() || queues >= 32) return;
      c->queues[queues].portType = port;
      put(c->queues[queues++].queue, sizeof c->queues[0].queue, q);
    }, kDirectory);
  }
  c->queueCount = queues;
  return 0;
}

// Removes the device's printers and leaves the print server itself in place. A failed delete does
// not change the result.
int delete_nds_rp_printers(const std::string& ps, const std::string& context, const std::string& own) {
  std::string full = ps + "." + context;
  DsContext ctx;
  if (int r = ctx.setup("[Root]", 0)) return r;
  bool listed = false;
  std::vector<std::string> printers = list_ds_printers(ctx.handle(), full, &listed);
  if (!listed) return DM_ERR_NOT_CONFIGURED;
  for (const std::string& p : printers)
    if (is_own_ds_printer(p, own)) NWPSCfgDeletePrinter(kDirectory, ctx.handle(), full.c_str(), p.c_str());
  return 0;
}

int create_nds_rp_printers(const std::string& own, const DMNdsRpConfig& c) {
  std::string full = std::string(text::field_view(c.printServer)) + "." + std::string(text::field_view(c.context));
  if (full.size() > kDsNameMax || c.queueCount > 32) return DM_ERR_BAD_ARG;
  // Every printer's name must fit before the device's old printers go.
  for (uint32_t i = 0; i < c.queueCount; ++i) {
    uint32_t port = c.queues[i].portType;
    // The length is own name, suffix, one dot and context: 8 + 6 + 1 + 20 = 35 for an 8-character
    // name with -RLPT1 and a 20-character context.
    if (own.size() + std::strlen(remote_suffix(port)) + 1 + text::field_view(c.printers[slot_of(port)].context).size() >
        kDsNameMax)
      return DM_ERR_BAD_ARG;
  }
  DsContext ctx;
  if (int r = ctx.setup("[Root]", 0x04)) return r;
  bool listed = false;
  bool deleted = false;
  for (const std::string& p : list_ds_printers(ctx.handle(), full, &listed)) {
    if (!is_own_ds_printer(p, own)) continue;
    // Stops at the first printer that cannot be deleted; the answer is partial if an earlier one
    // is already gone.
    if (NWPSCfgDeletePrinter(kDirectory, ctx.handle(), full.c_str(), p.c_str()) != 0)
      return deleted ? DM_ERR_NW_PARTIAL : DM_ERR_GENERAL;
    deleted = true;
  }
  // Marks the printers already created, by slot. Several queues of one port share the printer made
  // for the first of them, and port types 2 and 4 do too, since they have the same slot and
  // suffix.
  bool made[3] = {};
  for (uint32_t i = 0; i < c.queueCount; ++i) {
    uint32_t port = c.queues[i].portType;
    uint32_t slot = slot_of(port);
    std::string printer = own + remote_suffix(port) + "." + std::string(text::field_view(c.printers[slot].context));
    if (printer.size() > kDsNameMax) return DM_ERR_BAD_ARG;
    if (!made[slot]) {
      uint32_t number = 0xFFFFFFFF;
      if (NWPSCfgAddPrinter(kDirectory, ctx.handle(), full.c_str(), printer.c_str(), &number) != 0)
        return DM_ERR_NW_ADD_PRINTER;
      if (set_printer_configuration(kDirectory, ctx.handle(), full, printer, port, true) != 0)
        return DM_ERR_NW_PRINTER_CONFIG;
      made[slot] = true;
    }
    std::string queue(text::field_view(c.queues[i].queue));
    NWPSNameValue v{queue.c_str(), 0, 0};
    if (NWPSCfgAddPrinterAttr(kDirectory, ctx.handle(), full.c_str(), printer.c_str(), kAttrQueue, &v) != 0)
      return DM_ERR_NW_ADD_QUEUE;
  }
  return 0;
}

}  // namespace kestrad::nw
