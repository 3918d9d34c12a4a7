// One session of client calls gives the same results and outputs in direct
// binding (the client library in-process) and in helper binding (every call
// carried in request and reply records to a helper serving the same world).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "fake_helper.h"
#include "keslo.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"
#include "platform/registry.h"

namespace {

using keslo_test::FakeHelper;
using keslo_test::Record;

// The world is loaded twice, once for each binding, because the session changes it. FS1 starts
// attached and FS2 does not, which gives the connection calls a server to open. The passwords
// "boss" and "pw" are the ones the session presents later, so they must change together with it.
const char* kWorld = R"({
  "client": {"startup_status": 0},
  "attached": ["FS1"],
  "file_servers": [
    {"name": "FS1", "tree": "ACME_TREE", "directories": ["SYS:PUBLIC"],
     "objects": [{"name": "SUPERVISOR", "type": "0x0100", "id": 1, "password": "boss"},
                 {"name": "ABCDEF12345608", "type": "0xFB03",
                  "properties": [{"name": "NET_ADDRESS", "hex": "0000000100A0C912345687B8"}]}],
     "queues": [{"name": "Q1"}]},
    {"name": "FS2"}],
  "directory": {"tree": "ACME_TREE", "context": "SALES.ACME", "user": "ADMIN.ACME",
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "SALES.ACME", "class": "Organizational Unit"},
                {"name": "VOL1.ACME", "class": "Volume"},
                {"name": "ADMIN.ACME", "class": "User", "password": "pw"}],
    "rights": [{"subject": "*", "object": "*", "attribute": "[Entry Rights]", "rights": 16}]}
})";

// Writes n bytes as lower-case hex, high half first: 0xA0 gives d[10] and d[0], so "a0". A length
// of 0 gives an empty text.
std::string hexs(const void* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = static_cast<const uint8_t*>(p)[i];
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// Runs the session; every result and output goes into the transcript.
std::string session() {
  std::ostringstream out;
// Writes the call as spelled in the source, then its result. Stringizing does not evaluate, so the
// call runs once. The test searches for some of these spellings, so rewording a call here can
// break a search there.
#define R(expr) out << #expr << " = " << (expr) << "\n"
  // These buffers and numbers are reused by many calls. A call that fails may leave an earlier
  // value in them, which is then printed, so the two bindings have to agree about untouched
  // outputs as well.
  char name[600];
  char text[600];
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint8_t a = 0, b = 0, c = 0, d = 0;
  std::vector<uint8_t> value(KESLO_PS_ATTR_BUFFER_SIZE);

  R(NWCallsInit(nullptr, nullptr));
  NWCONN_HANDLE conn = 0;
  R(NWGetDefaultConnectionID(&conn));
  // Handles are printed as raw numbers, so both runs must hand out the same ones.
  out << "conn " << conn << "\n";
  uint32_t id = 0xFFFFFFFF;
  // The identifier goes both ways: 0xFFFFFFFF starts the scan, and each success replaces it with
  // the object found, from which the next step continues. The first nonzero result ends the loop.
  // The casts to int print the byte outputs as numbers instead of characters.
  while (NWScanObject(conn, "*", 0xFFFF, &id, name, &u16, &a, &b, &c) == 0)
    out << "object " << id << " " << name << " " << u16 << " " << int(a) << int(b) << int(c) << "\n";
  uint8_t segment[128];
  R(NWReadPropertyValue(conn, "ABCDEF12345608", 0xFB03, "NET_ADDRESS", 1, segment, &a, &b));
  out << hexs(segment, 16) << "\n";
  R(NWCreateObject(conn, "GROUP1", 0x0200, 0, 0x31));
  // The order matters from here on: the set property needs the object, and the member needs the
  // set.
  R(NWCreateProperty(conn, "GROUP1", 0x0200, "GROUP_MEMBERS", 2, 0x31));
  R(NWAddObjectToSet(conn, "GROUP1", 0x0200, "GROUP_MEMBERS", "SUPERVISOR", 0x0100));
  // The object scan left its last position in id, so it is reset before another scan starts.
  id = 0xFFFFFFFF;
  R(NWScanProperty(conn, "GROUP1", 0x0200, "*", &id, name, &a, &b, &c, &d));
  out << name << " " << id << int(a) << int(b) << int(c) << int(d) << "\n";
  R(NWRenameObject(conn, "GROUP1", "GROUP2", 0x0200));
  // The identifier found by name is turned back into a name by the next call, which shows that the
  // rename took hold on both paths.
  R(NWGetObjectID(conn, "GROUP2", 0x0200, &u32));
  R(NWGetObjectName(conn, u32, name, &u16));
  out << name << " " << u16 << "\n";
  R(NWDeleteObjectFromSet(conn, "GROUP2", 0x0200, "GROUP_MEMBERS", "SUPERVISOR", 0x0100));
  R(NWDeleteObject(conn, "GROUP2", 0x0200));
  // This changes the world for good: "boss" is no longer the password afterwards. A second session
  // over the same world would therefore answer differently.
  R(NWChangeObjectPassword(conn, "SUPERVISOR", 0x0100, "boss", "boss2"));
  R(NWGetBinderyAccessLevel(conn, &a, &u32));
  out << int(a) << " " << u32 << "\n";

  uint32_t it = 0;
  NWCONN_REF ref = 0;
  // The iterator starts at 0 and is advanced by the call itself; a nonzero result ends the list.
  while (NWCCScanConnRefs(&it, &ref) == 0) {
    R(NWCCGetConnRefInfo(ref, 7, 49, name));
    out << name << "\n";
  }
  NWCONN_HANDLE conn2 = 0;
  R(NWCCOpenConnByName(0, "FS2", 2, 1, 0, &conn2));
  R(NWCCGetConnRef(conn2, &ref));
  NWCONN_HANDLE conn3 = 0;
  R(NWCCOpenConnByRef(ref, 1, 0, &conn3));
  R(NWCCCloseConn(conn3));
  R(NWGetConnectionHandle("FS2", 0, &conn3, nullptr));
  R(NWAttachToFileServer("FS2", 0, &conn3));
  R(NWGetConnectionInformation(conn, 1, name, &u16, &u32, nullptr));
  out << name << " " << u16 << " " << u32 << "\n";
  // Cleared so that list[0] can be printed even if the call fills in nothing.
  NWCONN_HANDLE list[8] = {};
  R(NWGetConnectionList(0, list, 8, &u16));
  out << u16 << " " << list[0] << "\n";
  R(NWDetachFromFileServer(conn2));

  R(NWCreateQueue(conn, "Q2", 0x0300, 0, "SYS:QUEUES", &u32));
  R(NWDestroyQueue(conn, u32));
  R(NWCreateDirectory(conn, 0, "SYS:QUEUES", 0xFF));
  // The directory handle arrives in a and is used by the next three calls, the last of which gives
  // it back. Nothing between them may write to a.
  R(NWAllocTemporaryDirectoryHandle(conn, 0, "SYS:QUEUES", &a, &b));
  out << int(a) << " " << int(b) << "\n";
  R(NWAddTrusteeToDirectory(conn, a, "", 1, 0xFF));
  R(NWGetEffectiveRights(conn, a, "", &u16));
  R(NWDeallocateDirectoryHandle(conn, a));

  // Print services on the bindery.
  R(NWPSCfgAddPrintServer(0, conn, "PS1"));
  R(NWPSCfgAddNServer(0, conn, "PS1", "FS2"));
  // One sequence variable serves each enumeration in turn. In this bindery part, each is closed by
  // its End call before the next first-get overwrites the variable.
  NWPSSequence seq = 0;
  R(NWPSCfgGetFirstNServer(0, conn, "PS1", &seq, name));
  out << name << "\n";
  R(NWPSCfgGetNextNServer(seq, name));
  out << name << "\n";
  // One step beyond the two names printed. Its result goes into the transcript, so both bindings
  // must report this step alike.
  R(NWPSCfgGetNextNServer(seq, name));
  R(NWPSCfgEndNextNServer(seq));
  R(NWPSCfgDeleteNServer(0, conn, "PS1", "FS2"));
  uint32_t number = 0xFFFFFFFF;
  R(NWPSCfgAddPrinter(0, conn, "PS1", "PS1-LPT1", &number));
  out << number << "\n";
  // 1072 bytes is the largest data value that a helper request can carry, so this call runs at the
  // limit. The bytes after the first five are zero.
  uint8_t block[1072] = {1, 0, 0, 0, 3};
  NWPSDataValue config{sizeof block, block};
  R(NWPSCfgAddPrinterAttr(0, conn, "PS1", "PS1-LPT1", 3, &config));
  // The attribute type decides what the value pointer must point to: a data value for 3, a name
  // value for 26, a notify value for 14 and plain text for 31. The compiler cannot catch a
  // mismatch.
  NWPSNameValue q1{"Q1", 0, 0};
  R(NWPSCfgAddPrinterAttr(0, conn, "PS1", "PS1-LPT1", 26, &q1));
  NWPSNameValue user{"SUPERVISOR", 0, 0};
  NWPSNotifyValue notify{256, &user};
  R(NWPSCfgAddPrinterAttr(0, conn, "PS1", "PS1-LPT1", 14, &notify));
  R(NWPSCfgGetFirstPrinter(0, conn, &seq, nullptr, name));
  out << name << "\n";
  R(NWPSCfgGetNextPrinter(seq, text, name));
  R(NWPSCfgEndNextPrinter(seq));
  R(NWPSCfgGetFirstPrinterAttr(0, conn, "PS1", "PS1-LPT1", 3, &seq, value.data()));
  // The structure is laid over the shared buffer, so it must be printed before the next get writes
  // there.
  auto* dv = reinterpret_cast<NWPSDataValue*>(value.data());
  out << dv->length << " " << hexs(dv->data, 8) << "\n";
  R(NWPSCfgEndNextPrinterAttr(seq));
  R(NWPSCfgGetFirstPrinterAttr(0, conn, "PS1", "PS1-LPT1", 14, &seq, value.data()));
  auto* nv = reinterpret_cast<NWPSNotifyValue*>(value.data());
  out << nv->objectKind << " " << nv->entry->name << "\n";
  R(QBNWPSCfgGetNextPrinterAttr(seq, "PS1-LPT1", value.data(), 14));
  R(NWPSCfgEndNextPrinterAttr(seq));
  // Attribute 2 holds the printer's name, so this renames PS1-LPT1 to PS1. That is why the later
  // calls on this printer give "PS1" twice, once for the server and once for the printer.
  R(NWPSCfgModifyPrinterAttr(0, conn, "PS1", "PS1-LPT1", 2, "PS1-LPT1", "PS1"));
  R(NWPSCfgDeletePrinterAttr(0, conn, "PS1", "PS1", 14, &notify));
  R(NWPSCfgAddPrintQueue(0, conn, "Q3", nullptr));
  NWPSNameValue ps_ref{"PS1", 0, 0};
  R(NWPSCfgAddPrintQueueAttr(0, conn, "Q3", 31, "PS1"));
  R(NWPSCfgGetFirstPrintQueueAttr(0, conn, "Q3", 27, &seq, value.data()));
  auto* qd = reinterpret_cast<NWPSNumberText*>(value.data());
  out << qd->number << " " << qd->text << "\n";
  R(QBNWPSCfgGetNextPrintQueueAttr(seq, "Q3", value.data(), 27));
  R(NWPSCfgEndNextPrintQueueAttr(seq));
  // Replaces the text PS1 with PS9, so the deletion that follows has to name PS9.
  R(NWPSCfgModifyPrintQueueAttr(0, conn, "Q3", 31, "PS1", "PS9"));
  R(NWPSCfgDeletePrintQueueAttr(0, conn, "Q3", 31, "PS9"));
  R(NWPSCfgVerifyPrintQueue(0, conn, "Q3"));
  R(NWPSCfgAddPrintServerAttr(0, conn, "PS1", 26, &ps_ref));
  R(NWPSCfgGetFirstPrintServerAttr(0, conn, "PS1", 26, &seq, value.data()));
  out << reinterpret_cast<NWPSNameValue*>(value.data())->name << "\n";
  R(QBNWPSCfgGetNextPrintServerAttr(seq, "PS1", value.data(), 26));
  R(NWPSCfgEndNextPrintServerAttr(seq));
  R(NWPSCfgModifyPrintServerAttr(0, conn, "PS1", 26, &ps_ref, &q1));
  R(NWPSCfgDeletePrintServerAttr(0, conn, "PS1", 26, &q1));
  R(NWPSCfgDeletePrinter(0, conn, "PS1", "PS1"));
  R(NWPSCfgDeletePrintQueue(0, conn, "Q3"));
  R(NWPSCfgDeletePrintServer(0, conn, "PS1"));

  // The directory.
  NWDSContextHandle ctx = NWDSCreateContext();
  out << "context " << ctx << "\n";
  // Key 4 fills two words, so a single number would be overrun. Keys 1 and 2 fill one word and key
  // 11 a text.
  uint32_t words[2] = {};
  R(NWDSGetContext(ctx, 1, &u32));
  out << u32 << "\n";
  R(NWDSGetContext(ctx, 4, words));
  R(NWDSGetContext(ctx, 11, text));
  out << text << "\n";
  uint32_t two = 2;
  R(NWDSSetContext(ctx, 2, &two));
  R(NWDSGetContext(ctx, 2, &u32));
  out << u32 << "\n";
  R(NWDSWhoAmI(ctx, name));
  out << name << "\n";
  R(NWDSCanonicalizeName(ctx, "CN=NEWQ", name));
  out << name << "\n";
  R(NWDSAbbreviateName(ctx, "NEWQ.SALES.ACME", name));
  out << name << "\n";
  R(NWDSGetEffectiveRights(ctx, ".ADMIN.ACME", ".ADMIN.ACME", "[Entry Rights]", &u32));
  out << u32 << "\n";
  NWDSBufHandle buf = 0;
  R(NWDSAllocBuf(4096, &buf));
  // A buffer is initialised for one operation, here 7 for adding an object, before anything is put
  // in. Each attribute name must come before its values.
  R(NWDSInitBuf(ctx, 7, buf));
  R(NWDSPutAttrName(ctx, buf, "Object Class"));
  R(NWDSPutAttrVal(ctx, buf, 20, "Queue"));
  R(NWDSPutAttrName(ctx, buf, "Host Resource Name"));
  R(NWDSPutAttrVal(ctx, buf, 3, "FS1\\Q1"));
  R(NWDSAddObject(ctx, "NEWQ", 0, 0, buf));
  NWDSObjectInfo info{};
  R(NWDSReadObjectInfo(ctx, "NEWQ", name, &info));
  out << name << " " << info.baseClass << "\n";
  // Reads the new queue through the print services: a first argument of 1 goes with a directory
  // context, as 0 went with a connection. The text printed is the host resource stored above.
  R(NWPSCfgGetFirstPrintQueueAttr(1, ctx, "NEWQ", 8, &seq, value.data()));
  out << reinterpret_cast<char*>(value.data()) << "\n";
  R(NWDSMoveObject(ctx, "NEWQ", ".ACME", "OLDQ"));
  R(NWDSRemoveObject(ctx, ".OLDQ.ACME"));
  // The same removal again, now that the object is gone, to compare how a failure is reported.
  R(NWDSRemoveObject(ctx, ".OLDQ.ACME"));
  // From here names are resolved from the root, so the calls below spell them out in full, such as
  // PS2.SALES.ACME.
  R(NWDSSetContext(ctx, 3, "[Root]"));
  NWDSFilterCursor cur = 0;
  R(NWDSAllocFilter(&cur));
  // The tokens are added in reading order, name, comparison, value, and closed by the end token.
  // NWDSPutFilter then places the expression in a request buffer that was initialised for 28, the
  // search.
  R(NWDSAddFilterToken(cur, FTOK_ANAME, "Object Class", 20));
  R(NWDSAddFilterToken(cur, FTOK_EQ, nullptr, 0));
  R(NWDSAddFilterToken(cur, FTOK_AVAL, "Volume", 20));
  R(NWDSAddFilterToken(cur, FTOK_END, nullptr, 0));
  NWDSBufHandle request = 0, result = 0;
  R(NWDSAllocBuf(4096, &request));
  R(NWDSInitBuf(ctx, 28, request));
  R(NWDSPutFilter(ctx, request, cur, 0));
  R(NWDSAllocBuf(8192, &result));
  int32_t iter = -1;
  R(NWDSSearch(ctx, "[Root]", 2, 0, request, 0, 0, 0, &iter, 0, &u32, result));
  out << iter << " " << u32 << "\n";
  // The result buffer is read from front to back, so the count has to be taken before the first
  // object name.
  R(NWDSGetObjectCount(ctx, result, &u32));
  R(NWDSGetObjectName(ctx, result, name, &u32, &info));
  out << name << " " << info.baseClass << "\n";
  R(NWDSFreeFilter(cur, 0));
  R(NWDSFreeBuf(request));
  R(NWDSFreeBuf(result));
  NWDSAttrInfo attr{0, 3, 0, 0, 0, ""};
  R(NWDSDefineAttr(ctx, "Brelloc Port", &attr));
  // The buffer of the added object is used again for the class items, and is freed once
  // NWDSDefineClass has read them.
  R(NWDSBeginClassItem(ctx, buf));
  R(NWDSPutClassItem(ctx, buf, "Top"));
  NWDSClassInfo cls{0, 0, ""};
  R(NWDSDefineClass(ctx, "Brelloc Device", &cls, buf));
  R(NWDSFreeBuf(buf));
  R(NWDSLogin(ctx, 0, ".ADMIN.ACME", "pw", 0));
  R(NWPSCfgAddPrintServer(1, ctx, "PS2.SALES.ACME"));
  R(NWDSChangeObjectPassword(ctx, 0, "PS2.SALES.ACME", "", "secret"));
  R(NWPSCfgAddPrinter(1, ctx, "PS2.SALES.ACME", "PS2-LPT1.SALES.ACME", &number));
  // The print server's name goes in through text, which is printed after the call, so a writable
  // copy is passed instead of a literal.
  strcpy(text, "PS2.SALES.ACME");
  R(NWPSCfgGetFirstPrinter(1, ctx, &seq, text, name));
  out << text << " " << name << "\n";
  R(NWPSCfgDeletePrinter(1, ctx, "*", "PS2-LPT1.SALES.ACME"));
  R(NWPSCfgDeletePrintServer(1, ctx, "PS2.SALES.ACME"));
  R(NWGetPreferredConnName(name, &a));
  out << name << " " << int(a) << "\n";
  // The length is given separately and leaves out the terminator: "OTHER_TR" has 8 characters, and
  // "ACME" below has 4.
  R(NWSetPreferredDSTree(8, "OTHER_TR"));
  R(NWGetDefaultNameContext(sizeof text, text));
  out << text << "\n";
  R(NWSetDefaultNameContext(4, "ACME"));
  R(NWGetDefaultNameContext(sizeof text, text));
  out << text << "\n";
  R(NWIsDSServer(conn, name));
  out << name << "\n";
  R(NWIsDSAuthenticated());
  R(NWFreeUnicodeTables());
  NWLConv lc{};
  // The comparison puts a 1 into the transcript. The pointer itself could differ between two runs
  // that agree in everything else.
  R(NWLlocaleconv(&lc) == &lc);
  out << lc.decimal_point << lc.currency_symbol << lc.code_page << lc.am_text << "\n";
  R(NWDSFreeContext(ctx));
#undef R
  return out.str();
}

class BindingsAgree : public ::testing::Test {
 protected:
  void SetUp() override { platform::registry::use_memory_hives(true); }
  void TearDown() override { keslo::rebind_none(); }
};

TEST_F(BindingsAgree, ASessionGivesTheSameAnswersDirectAndThroughTheHelper) {
  // Direct binding.
  ASSERT_TRUE(nwworld::load_fixture_text(kWorld));
  uint32_t direct = 1;
  ASSERT_EQ(0, KesloRegWriteDword("SOFTWARE\\Vextral\\Brelloc Manager\\KESLO", "Client Access", direct));
  keslo::rebind();
  ASSERT_EQ(keslo::Binding::Direct, keslo::state().binding);
  std::string in_process = session();

  // Helper binding, the helper serving a fresh copy of the same world.
  ASSERT_TRUE(nwworld::load_fixture_text(kWorld));
  // Cleared so that the log read at the end comes from the helper session alone.
  nwworld::clear_call_log();
  {
    FakeHelper helper([](const Record& req) -> std::optional<Record> {
      Record reply(platform::nwhelper::kReplySize);
      // When the request cannot be served no reply is sent, and the caller ends with a timeout
      // that would show up as a difference.
      if (!platform::nwhelper::serve_request(req, reply)) return std::nullopt;
      return reply;
    });
    std::string through_helper = session();
    EXPECT_EQ(in_process, through_helper);
  }
  // The session reached the world, and did real work there.
  EXPECT_NE(std::string::npos, in_process.find("object 1 SUPERVISOR 256"));
  EXPECT_NE(std::string::npos, in_process.find("NWDSAddObject(ctx, \"NEWQ\", 0, 0, buf) = 0"));
  // This matches the value read back, not the echoed call. The echo keeps the source spelling with
  // two backslashes, while this literal holds one.
  EXPECT_NE(std::string::npos, in_process.find("FS1\\Q1"));
  EXPECT_NE(std::string::npos, in_process.find("VOL1.ACME Volume"));
  size_t failures = 0;
  // The line end in the search text limits the count to exactly -1, the answer of a layer without
  // a binding. A directory error such as -601 is not counted.
  for (size_t p = in_process.find(" = -1\n"); p != std::string::npos; p = in_process.find(" = -1\n", p + 1)) ++failures;
  EXPECT_EQ(0u, failures) << in_process;
  std::string log;
  for (auto& l : nwworld::call_log()) log += l + "\n";
  EXPECT_NE(std::string::npos, log.find("NWDSDefineClass("));
  // The transcript does contain this password, since calls are echoed there. The claim is about
  // the world's call log, where it must not appear.
  EXPECT_EQ(std::string::npos, log.find("secret"));
}

}  // namespace
