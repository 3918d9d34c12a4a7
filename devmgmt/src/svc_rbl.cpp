// Remote boot load (first generation): where the print server loads its
// application code from at start-up (a bindery file server, an NDS server
// or a Microsoft networking share, each with an alternate), and whether the
// last load succeeded.
#include <algorithm>

#include "platform/bytes.h"
#include "services.h"

using namespace kestrad;
using namespace kestrad::svc;

namespace {

constexpr int kUnknown = DM_ERR_UNKNOWN_BRELLOC;
// Tells a record that is not configured from one that could not be read. get_config branches on it
// for the two context records; for the others it is returned like any failure.
constexpr int kAbsent = DM_ERR_NOT_CONFIGURED;

// Server record: two 48-byte halves (primary, alternate).
constexpr size_t kServers = 96;
// A name may take at most 47 of these bytes, since servers_record refuses 48 or more.
constexpr size_t kHalf = 48;
// A context may fill all 256 bytes, because its end is given by the record's length and not by a
// NUL.
constexpr size_t kContext = 256;
// The tree name must stay below this, so 255 characters is the longest that set_config accepts.
constexpr size_t kTree = 256;
// NetBIOS record: machine, share and user of the primary and the alternate.
constexpr size_t kNetbios = 168;
// Offsets into the NetBIOS record, with one width for both machines. Each alternate field lies 84
// bytes after its primary: 16 and 100, 32 and 116, 45 and 129. The last field ends at 129 + 39 =
// 168, exactly the record's length.
struct NetbiosField {
  size_t primary, alternate, width;
};
constexpr NetbiosField kMachine{16, 100, 16};
constexpr NetbiosField kShare{32, 116, 13};
constexpr NetbiosField kUser{45, 129, 39};

// Clears everything except the first four bytes, which hold the size the caller filled in.
void clear_config(DMRblConfig* c) {
  std::memset(reinterpret_cast<uint8_t*>(c) + 4, 0, sizeof *c - 4);
}

// The mode is not stored as such but worked out from the records. A server record that starts with
// a backslash means NetBIOS; otherwise a missing first context means bindery and a present one
// means NDS. The caller's struct is cleared only after the server record has been read, so a
// failure there leaves it alone, while a later failure leaves it partly filled.
int get_config(CDMBrelloc& d, DMRblConfig* c) {
  std::vector<uint8_t> servers;
  int result = read_record(d, rec::kRblServers, servers, kServers);
  if (result != 0) return result;
  clear_config(c);
  std::span<const uint8_t> halves(servers);
  // set_config puts backslashes here as a marker; the real names are then in the NetBIOS record.
  if (servers[0] == '\\') {
    std::vector<uint8_t> nb;
    result = read_record(d, rec::kRblNetbios, nb, kNetbios);
    if (result != 0) return result;
    std::span<const uint8_t> r(nb);
    c->primary.mode = c->alternate.mode = DM_RBL_NETBIOS;
    put_text(c->primary.netbios.szMachine, r.subspan(kMachine.primary, kMachine.width));
    put_text(c->primary.netbios.szShare, r.subspan(kShare.primary, kShare.width));
    put_text(c->primary.netbios.szUser, r.subspan(kUser.primary, kUser.width));
    put_text(c->alternate.netbios.szMachine, r.subspan(kMachine.alternate, kMachine.width));
    put_text(c->alternate.netbios.szShare, r.subspan(kShare.alternate, kShare.width));
    put_text(c->alternate.netbios.szUser, r.subspan(kUser.alternate, kUser.width));
    return 0;
  }
  std::vector<uint8_t> context;
  size_t length = 0;
  result = read_record(d, rec::kRblContext1, context, kContext, &length);
  if (result == kAbsent) {
    // No directory context: the file servers of a bindery.
    c->primary.mode = c->alternate.mode = DM_RBL_BINDERY;
    put_text(c->primary.szFileServer, halves.subspan(0, kHalf));
    put_text(c->alternate.szFileServer, halves.subspan(kHalf, kHalf));
    return 0;
  }
  if (result != 0) return result;
  c->primary.mode = c->alternate.mode = DM_RBL_NDS;
  // Only the first length bytes belong to the context, as set_config writes it without padding.
  put_text(c->primary.nds.szContext, std::span<const uint8_t>(context).first(length));
  std::vector<uint8_t> tree;
  result = read_record(d, rec::kTreeName, tree, kTree);
  if (result != 0) return result;
  put_text(c->primary.nds.szTree, tree);
  // There is one tree record for both servers, so the alternate gets a copy of the primary's tree.
  std::memcpy(c->alternate.nds.szTree, c->primary.nds.szTree, sizeof c->primary.nds.szTree);
  result = read_record(d, rec::kRblContext2, context, kContext, &length);
  if (result == 0) {
    put_text(c->alternate.nds.szContext, std::span<const uint8_t>(context).first(length));
  } else if (result == kAbsent) {
    // Without a second context the alternate server is taken to be in the primary's context.
    std::memcpy(c->alternate.nds.szContext, c->primary.nds.szContext, sizeof c->primary.nds.szContext);
  } else {
    return result;
  }
  put_text(c->primary.nds.szServer, halves.subspan(0, kHalf));
  put_text(c->alternate.nds.szServer, halves.subspan(kHalf, kHalf));
  return 0;
}

// Builds the server record from two names; false when one does not fit.
bool servers_record(std::string_view primary, std::string_view alternate, std::vector<uint8_t>& out) {
  // The comparison keeps one byte for the NUL: 47 characters fit, 48 do not. On refusal out is
  // left as it was.
  if (primary.size() >= kHalf || alternate.size() >= kHalf) return false;
  platform::ByteWriter w;
  w.fixed_string(primary, kHalf).fixed_string(alternate, kHalf);
  out = w.take();
  return true;
}

// Writes the records from which get_config later works out the mode. Only the primary's mode is
// looked at. In every mode the texts are checked before the first record is changed, so a refused
// argument leaves the device as it was; a write that fails midway leaves the earlier records
// changed.
int set_config(CDMBrelloc& d, const DMRblConfig* c) {
  std::vector<uint8_t> servers;
  int result;
  switch (c->primary.mode) {
    case DM_RBL_BINDERY:
      if (!servers_record(field_text(c->primary.szFileServer), field_text(c->alternate.szFileServer), servers))
        return DM_ERR_BAD_ARG;
      // The contexts have to go, because get_config reports NDS as long as the first one exists.
      d.record_delete(rec::kRblContext1);
      d.record_delete(rec::kRblContext2);
      return d.record_write(rec::kRblServers, servers.data(), servers.size());
    case DM_RBL_NDS: {
      // The alternate's tree is not read, since the single tree record serves both servers.
      std::string_view tree = field_text(c->primary.nds.szTree);
      std::string_view ctx1 = field_text(c->primary.nds.szContext);
      std::string_view ctx2 = field_text(c->alternate.nds.szContext);
      if (tree.size() >= kTree || ctx1.size() > kContext || ctx2.size() > kContext ||
          !servers_record(field_text(c->primary.nds.szServer), field_text(c->alternate.nds.szServer), servers))
        return DM_ERR_BAD_ARG;
      if ((result = d.record_write_text(rec::kTreeName, tree.data(), tree.size())) != 0) return result;
      if ((result = d.record_write(rec::kRblServers, servers.data(), servers.size())) != 0) return result;
      if ((result = d.record_write(rec::kRblContext1, ctx1.data(), ctx1.size())) != 0) return result;
      return d.record_write(rec::kRblContext2, ctx2.data(), ctx2.size());
    }
    case DM_RBL_NETBIOS: {
      const DMRblNetbios& p = c->primary.netbios;
      const DMRblNetbios& a = c->alternate.netbios;
      std::vector<uint8_t> nb(kNetbios, 0);
      // Ties each text to its place in the record, so that one loop does the length check and the
      // copy for all six fields.
      struct Put {
        std::string_view text;
        size_t at, width;
      };
      const Put puts[] = {
          {field_text(p.szMachine), kMachine.primary, kMachine.width},
          {field_text(p.szShare), kShare.primary, kShare.width},
          {field_text(p.szUser), kUser.primary, kUser.width},
          {field_text(a.szMachine), kMachine.alternate, kMachine.width},
          {field_text(a.szShare), kShare.alternate, kShare.width},
          {field_text(a.szUser), kUser.alternate, kUser.width},
      };
      for (const Put& x : puts) {
        // The text must be shorter than its field, so that a zero from the cleared buffer ends it:
        // 15 characters for a machine, 12 for a share, 38 for a user. Returning from inside the
        // loop is harmless to the device, as only the local buffer has been filled.
        if (x.text.size() >= x.width) return DM_ERR_BAD_ARG;
        std::memcpy(nb.data() + x.at, x.text.data(), x.text.size());
      }
      // Two backslashes in each half are the marker that get_config tests. They always fit, so the
      // result needs no check.
      servers_record("\\\\", "\\\\", servers);
      d.record_delete(rec::kRblContext1);
      d.record_delete(rec::kRblContext2);
      if ((result = d.record_write(rec::kRblServers, servers.data(), servers.size())) != 0) return result;
      return d.record_write(rec::kRblNetbios, nb.data(), nb.size());
    }
    default:
      return DM_ERR_GENERAL;
  }
}

// Turns the device state into a load state: 0 becomes 2 and 1 becomes 3, and any other value is an
// error. The mode and the server name are filled in only for load state 3.
int get_status(CDMBrelloc& d, DMRblStatus* s) {
  int result = d.read_full_status();
  if (result != 0) return result;
  StatusReader* reader = d.full_status_reader();
  if (!reader) return DM_ERR_GENERAL;
  std::span<const uint8_t> st = reader->data();
  // The reads below use fixed offsets, so a shorter answer has to be stopped here.
  if (st.size() < fullstatus::kLength) return DM_ERR_GENERAL;
  // The state is stored low byte first: bytes 01 00 give 1, while 00 01 give 256 and are refused
  // below.
  uint16_t state = static_cast<uint16_t>(st[fullstatus::kDeviceState] | st[fullstatus::kDeviceState + 1] << 8);
  if (state == 0) {
    s->loadState = 2;
    return 0;
  }
  if (state != 1) return DM_ERR_GENERAL;
  s->loadState = 3;
  // The mode is taken from the stored configuration and not from the status block, so an error
  // from get_config also ends this call, with loadState already set.
  DMRblConfig config{};
  config.size = sizeof config;
  result = get_config(d, &config);
  if (result != 0) return result;
  s->mode = config.primary.mode;
  // The name of the server in use, up to the boot version's field.
  std::span<const uint8_t> in_use = st.subspan(117, fullstatus::kBootVersion - 117);
  // NDS has a name field of its own; bindery and NetBIOS share szServer.
  if (s->mode == DM_RBL_NDS) put_text(s->szNdsServer, in_use);
  else put_text(s->szServer, in_use);
  return 0;
}

}  // namespace

extern "C" {

// The size is checked inside the callback, so the struct is not looked at until on_device runs it.
int DMGetRBLConfig(const char* name, DMRblConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::RemoteBootLoad, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != sizeof(DMRblConfig)) return DM_ERR_STRUCT_SIZE;
    return get_config(d, config);
  });
}

// The struct is only read: set_config takes it as const and nothing is written back to the caller.
int DMConfigRBL(const char* name, DMRblConfig* config) {
  if (!name || !config) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::RemoteBootLoad, [&](CDMBrelloc& d) -> int {
    if (size_field(config) != sizeof(DMRblConfig)) return DM_ERR_STRUCT_SIZE;
    return set_config(d, config);
  });
}

// Needs the size field filled in beforehand, like the two calls above.
int DMGetRBLStatus(const char* name, DMRblStatus* status) {
  if (!name || !status) return DM_ERR_BAD_ARG;
  return on_device(name, kUnknown, OpGroup::RemoteBootLoad, [&](CDMBrelloc& d) -> int {
    if (size_field(status) != sizeof(DMRblStatus)) return DM_ERR_STRUCT_SIZE;
    return get_status(d, status);
  });
}

}  // extern "C"
