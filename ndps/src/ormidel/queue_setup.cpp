/*
 * Prepares NetWare queue mode: directory objects first, then the print server's own values and
 * restart. The constructor opens a directory context, builds the full names and finds the volume's
 * host server. After it come PrintServerAndPrinterStep, QueueStep, DeviceStep and Restart, in that
 * order, since each builds on what the one before left. The first failure is kept by fail(), which
 * also releases the context, and the directory steps then do nothing. The object password obtained
 * in the first step is held until DeviceStep sends it to the device.
 */
#include "queue_setup.h"

#include <cstring>

#include "dialogs.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/ndpsclient.h"
#include "resources.h"
#include "snmpio.h"

namespace ormidel {
namespace ui = platform::ui;

namespace {

// Buffer operations of the directory requests.
constexpr uint32_t kReadOperation = 3;
constexpr uint32_t kSearchFilterOperation = 6;
constexpr uint16_t kBufferSize = 4096;
constexpr uint32_t kSubtree = 2;
constexpr uint32_t kClassNameSyntax = 20;

// Codes of objects created but not yet visible everywhere in the directory.
bool not_yet_visible(int32_t rc) { return rc == -601 || rc == -602 || rc == -603; }
// The retry loops do not sleep before their first attempt, so one loop sleeps at most 119 times
// 500 ms, 59.5 seconds, besides the time of the calls.
constexpr int kVisibleAttempts = 120;
constexpr uint64_t kVisibleRetryMs = 500;
constexpr int32_t kNoAccess = -672;
constexpr int32_t kExists = -606;
constexpr int32_t kBadPassword = -669;
constexpr int32_t kNoSuchQueue = 30561;
constexpr int kPasswordAttempts = 3;
// Within the device's message limit of 512 with the request around it.
constexpr size_t kQueueTextRoom = 256;

std::string without_leading_dot(const std::string& s) { return !s.empty() && s[0] == '.' ? s.substr(1) : s; }
// The leading dot makes the name count from the root. The context must come without its own dot:
// P1 and Sales.Corp give .P1.Sales.Corp, while .Sales.Corp would leave two dots in the middle.
std::string dotted(const std::string& name, const std::string& context) { return "." + name + "." + context; }

// A directory context whose name context is [Root]; 0 when none.
NWDSContextHandle root_context(int32_t* rc, bool* name_failed) {
  const NWDSContextHandle ctx = NWDSCreateContext();
  // A handle of zero or below is an error code. name_failed stays false here, which lets the
  // constructor report message 3 instead of 4.
  if (ctx <= 0) {
    *rc = ctx;
    return 0;
  }
  *rc = NWDSSetContext(ctx, DCK_NAME_CONTEXT, "[Root]");
  if (*rc != 0) {
    *name_failed = true;
    NWDSFreeContext(ctx);
    return 0;
  }
  return ctx;
}

}  // namespace

// Searches the whole tree for objects of class Volume and returns the first one's name, or an
// empty string when any required call fails.
std::string find_volume() {
  int32_t rc = 0;
  bool name_failed = false;
  const NWDSContextHandle ctx = root_context(&rc, &name_failed);
  if (!ctx) return {};
  uint32_t flags = 0;
  if (NWDSGetContext(ctx, DCK_FLAGS, &flags) == 0) {
    // Typeless names come back as VOL.Corp rather than CN=VOL.O=Corp. If the flags cannot be read,
    // the search still runs with the context's own.
    flags |= DCV_TYPELESS_NAMES | DCV_CANONICALIZE_NAMES;
    NWDSSetContext(ctx, DCK_FLAGS, &flags);
  }
  std::string volume;
  NWDSBufHandle filter_buf = 0, results = 0;
  NWDSFilterCursor cursor = 0;
  // The chain stops at the first failure. The cursor is allocated last, so it is freed only inside
  // this block, while the buffers start at 0 and are freed below only if they were allocated.
  if (NWDSAllocBuf(kBufferSize, &filter_buf) == 0 && NWDSAllocBuf(kBufferSize, &results) == 0 &&
      NWDSInitBuf(ctx, kSearchFilterOperation, filter_buf) == 0 && NWDSAllocFilter(&cursor) == 0) {
    bool ok = NWDSAddFilterToken(cursor, FTOK_ANAME, "Object Class", kClassNameSyntax) == 0 &&
              NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0) == 0 &&
              NWDSAddFilterToken(cursor, FTOK_AVAL, "Volume", kClassNameSyntax) == 0 &&
              NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0) == 0 &&
              NWDSPutFilter(ctx, filter_buf, cursor, 0) == 0;
    int32_t iteration = -1;
    uint32_t searched = 0, count = 0;
    if (ok && NWDSSearch(ctx, "[Root]", kSubtree, 0, filter_buf, 0, 0, 0, &iteration, 0, &searched, results) == 0 &&
        NWDSGetObjectCount(ctx, results, &count) == 0 && count > 0) {
      char name[514] = {};
      uint32_t attrs = 0;
      NWDSObjectInfo info{};
      // The length is bounded at 513, inside the 514-byte buffer, whatever the call left there.
      if (NWDSGetObjectName(ctx, results, name, &attrs, &info) == 0) volume.assign(name, strnlen(name, 513));
    }
    NWDSFreeFilter(cursor, 0);
  }
  if (results) NWDSFreeBuf(results);
  if (filter_buf) NWDSFreeBuf(filter_buf);
  NWDSFreeContext(ctx);
  return volume;
}

// A failed call gives an empty text, which DeviceStep passes on like any other.
std::string queue_mode_text() {
  char text[kQueueTextRoom] = {};
  if (SnapinGetQueueText(text, sizeof text) != NDPS_OK) return {};
  return std::string(text, strnlen(text, sizeof text - 1));
}

// Byte 0 takes the port kind and byte 48 is 1 for port number 2 alone: parallel port 2 gives b[0]
// = 1 and b[48] = 1, parallel port 1 gives b[48] = 0. Bytes not set here stay zero, and
// kPrinterBlockSize must be at least 55 for the last index written.
std::vector<uint8_t> printer_block(uint8_t port_kind, uint16_t port_number) {
  std::vector<uint8_t> b(kPrinterBlockSize, 0);
  b[0] = port_kind;
  b[4] = 3;
  b[8] = 4;
  b[48] = port_number == 2 ? 1 : 0;
  b[50] = 1;
  b[52] = 1;
  b[54] = 7;
  return b;
}

// A failure does not throw: the object exists with failed() set, and the caller learns of it after
// the first step.
CQueueModeSetup::CQueueModeSetup(const Params& p)
    : peer_(p.peer),
      context_name_(without_leading_dot(p.context_name)),
      write_community_(p.write_community),
      device_password_(p.device_password),
      model_(p.model),
      port_kind_(p.port_kind),
      port_number_(p.port_number) {
  if (!NWIsClientPresent()) {
    fail(2, 2);
    return;
  }
  int32_t rc = 0;
  bool name_failed = false;
  context_ = root_context(&rc, &name_failed);
  if (!context_) {
    fail(name_failed ? 4 : 3, rc);
    return;
  }
  // Set only once a context really exists, so that a later fail() or the destructor frees it
  // exactly once.
  context_released_ = false;
  volume_ = p.volume_name.empty() || p.volume_name[0] != '.' ? "." + p.volume_name : p.volume_name;
  char dn[514];
  NWDSObjectInfo info{};
  if ((rc = NWDSReadObjectInfo(context_, volume_.c_str(), dn, &info)) != 0) {
    fail(21, rc);
    return;
  }
  // A queue base of LJ in the context Sales.Corp gives .LJ_Queue.Sales.Corp.
  queue_ = dotted(p.queue_base + "_Queue", context_name_);
  // A queue of that name belongs to another printer agent: never taken over.
  if (NWDSReadObjectInfo(context_, queue_.c_str(), dn, &info) == 0) {
    fail(12, 12);
    return;
  }
  print_server_ = dotted(p.display_name, context_name_);
  printer_ = dotted(p.printer_name, context_name_);
  // The result can be ignored because a failure is already recorded through fail().
  read_host_server();
}

CQueueModeSetup::~CQueueModeSetup() {
  release_context();
  wipe(device_password_);
  wipe(object_password_);
}

// Only the first failure's message and code are kept, so a later one cannot hide the cause. The
// constant false lets callers return or pass on the result directly.
bool CQueueModeSetup::fail(uint32_t message, int32_t code) {
  if (!failed()) {
    message_ = message;
    error_ = code;
  }
  release_context();
  return false;
}

// May be called repeatedly: fail() runs it on every failure and the destructor once more.
void CQueueModeSetup::release_context() {
  if (context_released_) return;
  NWDSFreeContext(context_);
  context_ = 0;
  context_released_ = true;
}

// The volume's host server: its "Host Server" value, converted to a full
// name, up to its first dot.
bool CQueueModeSetup::read_host_server() {
  NWDSBufHandle request = 0, reply = 0;
  // Each exit goes through done, which frees whichever buffers were allocated; both handles start
  // at 0 for this test.
  auto done = [&](bool ok) {
    if (reply) NWDSFreeBuf(reply);
    if (request) NWDSFreeBuf(request);
    return ok;
  };
  int32_t rc = NWDSAllocBuf(kBufferSize, &request);
  if (rc == 0) rc = NWDSAllocBuf(kBufferSize, &reply);
  if (rc != 0) return done(fail(13, rc));
  if ((rc = NWDSInitBuf(context_, kReadOperation, request)) != 0) return done(fail(14, rc));
  if ((rc = NWDSPutAttrName(context_, request, "Host Server")) != 0) return done(fail(24, rc));
  int32_t iteration = -1;
  uint32_t count = 0;
  if ((rc = NWDSRead(context_, volume_.c_str(), 1, 0, request, &iteration, reply)) != 0 ||
      (rc = NWDSGetAttrCount(context_, reply, &count)) != 0)
    return done(fail(25, rc));
  char attr[33] = {};
  uint32_t values = 0, syntax = 0;
  if ((rc = NWDSGetAttrName(context_, reply, attr, &values, &syntax)) != 0) return done(fail(15, rc));
  // The attribute's name is checked before its value is read, so another attribute is never taken
  // for the host.
  if (std::string(attr, strnlen(attr, 32)) != "Host Server") return done(fail(15, 15));
  char value[514] = {};
  if ((rc = NWDSGetAttrVal(context_, reply, syntax, value)) != 0) return done(fail(26, rc));
  value[513] = 0;
  char full[514] = {};
  if ((rc = NWDSCanonicalizeName(context_, value, full)) != 0) return done(fail(22, rc));
  full[513] = 0;
  std::string host = without_leading_dot(full);
  // Without a dot, find returns npos and the whole name is kept.
  host_server_ = host.substr(0, host.find('.'));
  return done(true);
}

// The printer is added under the print server, so it is attempted only when that part succeeded.
void CQueueModeSetup::PrintServerAndPrinterStep() {
  if (failed() || !context_) return;
  make_print_server();
  if (!failed()) make_printer();
}

// A missing print server is created with a password typed twice; an existing one needs its present
// password, with three tries. Success on either path leaves object_password_ set for DeviceStep.
void CQueueModeSetup::make_print_server() {
  if (NWPSCfgVerifyPrintServer(NWPS_DIRECTORY_SERVICE, static_cast<uint32_t>(context_), print_server_.c_str()) != 0) {
    // Asked before anything is created, so a cancel leaves the directory untouched.
    CPasswordConfirmDlg confirm;
    if (confirm.DoModal() != ui::IDOK) {
      fail(57358, 0);
      return;
    }
    object_password_ = confirm.password;
    const int32_t rc =
        NWPSCfgAddPrintServer(NWPS_DIRECTORY_SERVICE, static_cast<uint32_t>(context_), print_server_.c_str());
    if (rc != 0) {
      fail(rc == kNoAccess ? 152 : rc == kExists ? 27 : 146, rc);
      return;
    }
    if (NWDSChangeObjectPassword(context_, 0, print_server_.c_str(), "", object_password_.c_str()) != 0)
      fail(57353, kBadPassword);
    return;
  }
  for (int attempt = 0; attempt < kPasswordAttempts; ++attempt) {
    // The dialog's purpose must be set before it is constructed, and it goes back to 0 before any
    // of the returns below.
    g_name_entry_mode = 2;
    CNameEntryDlg entry;
    const int answer = entry.DoModal();
    g_name_entry_mode = 0;
    if (answer != ui::IDOK) {
      fail(57358, kBadPassword);
      return;
    }
    if (NWDSVerifyObjectPassword(context_, 0, print_server_.c_str(), entry.text.c_str()) == 0) {
      // Stored only after the directory has accepted it, so a wrong entry never reaches the
      // device.
      object_password_ = entry.text;
      return;
    }
    ui::messages().Show(resources(), 57350, ui::MB_OK | ui::MB_ICONWARNING);
  }
  fail(57353, kBadPassword);
}

void CQueueModeSetup::make_printer() {
  std::vector<uint8_t> block = printer_block(port_kind_, port_number_);
  // data only points into block, which therefore has to outlive the calls that use it.
  const NWPSDataValue data{static_cast<uint32_t>(block.size()), block.data()};
  const uint32_t handle = static_cast<uint32_t>(context_);
  if (NWPSCfgVerifyPrinter(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str()) != 0) {
    int32_t rc = 0;
    // A print server created a moment ago may not be visible yet, so only those codes are retried.
    // Success or any other error ends the loop at once.
    for (int attempt = 0; attempt < kVisibleAttempts; ++attempt) {
      if (attempt) platform::sleep_ms(kVisibleRetryMs);
      uint32_t number = 0xFFFF;
      rc = NWPSCfgAddPrinter(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str(), &number);
      if (!not_yet_visible(rc)) break;
    }
    if (rc != 0) {
      fail(rc == kNoAccess ? 152 : rc == kExists ? 28 : 147, rc);
      return;
    }
    if ((rc = NWPSCfgAddPrinterAttr(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str(), 3,
                                    &data)) != 0)
      fail(147, rc);
    return;
  }
  // A printer that already has attribute 3 keeps it unchanged: the read only tests that there is
  // one, and the sequence is closed straight away.
  std::vector<uint8_t> value(KESLO_PS_ATTR_BUFFER_SIZE);
  NWPSSequence sequence = 0;
  if (NWPSCfgGetFirstPrinterAttr(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str(), 3,
                                 &sequence, value.data()) == 0) {
    NWPSCfgEndNextPrinterAttr(sequence);
    return;
  }
  NWPSCfgModifyPrinterAttr(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str(), 3, &data, &data);
}

// Needs the printer from PrintServerAndPrinterStep, because the queue is attached to it. A missing
// context is reported here as failure 6, where that step just returns.
void CQueueModeSetup::QueueStep() {
  if (failed()) return;
  if (!context_) {
    fail(6, 6);
    return;
  }
  const uint32_t handle = static_cast<uint32_t>(context_);
  int32_t rc = NWPSCfgVerifyPrintQueue(NWPS_DIRECTORY_SERVICE, handle, queue_.c_str());
  if (rc == kNoSuchQueue) {
    rc = NWPSCfgAddPrintQueue(NWPS_DIRECTORY_SERVICE, handle, queue_.c_str(), volume_.c_str());
    if (rc != 0) {
      fail(rc == kNoAccess ? 152 : rc == kExists ? 29 : 7, rc);
      return;
    }
  }
  if ((rc = NWPSCfgAddPrinterAttr(NWPS_DIRECTORY_SERVICE, handle, print_server_.c_str(), printer_.c_str(), 4,
                                  queue_.c_str())) != 0) {
    fail(23, rc);
    return;
  }
  NWCONN_HANDLE conn = 0;
  // The queue's id belongs to the server that holds its volume, so the name is mapped over a
  // connection to that host.
  if ((rc = NWCCOpenConnByName(0, host_server_.c_str(), 1, 0x8000, 0, &conn)) != 0) {
    fail(17, rc);
    return;
  }
  uint32_t id = 0;
  for (int attempt = 0; attempt < kVisibleAttempts; ++attempt) {
    if (attempt) platform::sleep_ms(kVisibleRetryMs);
    rc = NWDSMapNameToID(context_, conn, queue_.c_str(), &id);
    if (!not_yet_visible(rc)) break;
  }
  if (rc != 0) {
    // Closed before fail(), which releases the directory context but knows nothing of this
    // connection.
    NWCCCloseConn(conn);
    fail(18, rc);
    return;
  }
  // Stored before the close, so a failed close leaves an id but still fails the step; callers must
  // test failed() as well as the id.
  queue_id_ = id;
  if ((rc = NWCCCloseConn(conn)) != 0) fail(19, rc);
}

// A device password, when there is one, takes the place of the write community in the SNMP
// requests of DeviceStep and Restart.
std::string CQueueModeSetup::device_community() const {
  return device_password_.empty() ? write_community_ : device_password_;
}

// Does not test failed(), nor does Restart, so the caller must stop after a failed QueueStep. The
// long text goes in a request of its own to stay within the message limit. For model 12 it is
// arc.2.4.12.6.15.0, followed by the context name at arc.2.4.12.6.1.3.0 and the object password at
// arc.2.4.12.6.1.6.0.
unsigned long CQueueModeSetup::DeviceStep() {
  const std::string community = device_community();
  std::vector<Scalar> text(1);
  text[0].column = 15;
  text[0].text = true;
  text[0].value = queue_mode_text();
  unsigned long rc = query_scalars(SNMP_OP_SET, peer_.address, community, {model_, 6}, text);
  if (rc != SNMP_SUCCESS) return rc;
  std::vector<Scalar> values(2);
  values[0].column = 3;
  values[0].text = true;
  values[0].value = context_name_;
  values[1].column = 6;
  values[1].text = true;
  values[1].value = object_password_;
  return query_scalars(SNMP_OP_SET, peer_.address, community, {model_, 6, 1}, values);
}

// Writes 1 to arc.2.4.12.1.13.0 for model 12. It comes after DeviceStep has succeeded, so the
// device starts again with the new values.
unsigned long CQueueModeSetup::Restart() {
  std::vector<Scalar> restart(1);
  restart[0].column = 13;
  restart[0].number = 1;
  return query_scalars(SNMP_OP_SET, peer_.address, device_community(), {model_, 1}, restart);
}

}  // namespace ormidel
