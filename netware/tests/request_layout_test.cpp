// Every export in helper binding lays its arguments out at the offsets the
// helper reads, and nothing else: each request record starts clear.
#include <gtest/gtest.h>

#include <functional>

#include "fake_helper.h"
#include "keslo.h"

namespace {

using keslo_test::FakeHelper;
using keslo_test::Record;
using Bytes = std::vector<uint8_t>;

// These builders give the bytes a field should have in the record, independent of the code that
// fills it.
Bytes u8(uint8_t v) { return {v}; }
Bytes u16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Lowest byte first, whatever the host's byte order: 0x12345678 gives 78 56 34 12.
Bytes u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// Adds the terminator, so str("FS1") is four bytes long. An empty text needs no Field at all,
// since its single 0 equals the cleared record.
Bytes str(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// Bytes expected at one place. The offset counts from the start of the record, header included, so
// the first argument byte is at 6.
struct Field {
  size_t offset;
  Bytes bytes;
};

// One call and the record it must produce. Several cases may share a code when the layout depends
// on an argument, as with the value types of code 75.
struct Case {
  const char* name;
  uint16_t code;
  // The return value is dropped and outputs are not looked at; this test judges the request alone.
  std::function<void()> call;
  std::vector<Field> fields;  // every byte from offset 6 not named here is 0
};

// Arguments that callers pass by address.
uint32_t g_id;
// Mostly a place for outputs, but NWPSCfgAddPrinter also reads it, so that case sets it first.
uint32_t g_number;
char g_text[2048];  // room for the largest output (a print-services value)
uint16_t g_u16;
uint8_t g_a, g_b, g_c;
// Laid out as the name with 257 bytes of room, then the two numbers at 257 and 261 from the start
// of the value. With the value at 526 they land at 783 and 787; with the value at 270, at 527 and
// 531.
NWPSNameValue g_queue{"Q1", 7, 9};
NWPSNameValue g_user{"ADMIN", 1, 2};
// Points at g_user, and the request carries the pointed-to data, never the address: 256 at 526,
// the name at 528, its numbers at 785 and 789.
NWPSNotifyValue g_notify{256, &g_user};
const uint8_t g_data[4] = {1, 2, 3, 4};
// The four data bytes lead at 526 and their length follows at 1598, behind 1072 bytes of room. A
// value thus takes 1074 bytes, which is why the second value of a modify call starts at 1600 for a
// printer (526 + 1074) and at 1344 for a print server (270 + 1074).
NWPSDataValue g_config{4, g_data};
// Number first, then text: 5 at 270 and the directory at 272.
NWPSNumberText g_qdir{5, "SYS:QUEUES\\1.QDR"};
// Five different numbers, so that two swapped members would show. They fill 58 to 77 in order, and
// the text follows at 78.
NWDSAttrInfo g_attr{1, 2, 3, 4, 5, "ASN"};
NWDSClassInfo g_class{6, 7, "CLS"};
uint32_t g_words[2];
const uint32_t g_transport[2] = {0x11111111, 0x22222222};
uint32_t g_flags = 0x14;
// The bytes differ from each other, so a value sent in the wrong byte order cannot match.
uint32_t g_number8 = 0x01020304;
// The length is 3 although g_data holds four bytes. The record must have 1, 2, 3 at 22 to 24 and a
// 0 at 25, which proves that the length limits the copy.
NWDSOctetString g_octets{3, g_data};
// The number goes to 18, the volume to 22 and the path to 536, which leaves 514 bytes for the
// volume.
NWDSPath g_path{4, "VOL1.ACME", "QUEUES"};
// Both names have 514 bytes of room, at 18 and 532, so the rights come at 1046.
NWDSObjectACL g_acl{"[Entry Rights]", "ADMIN.ACME", 0x1F};
int32_t g_iter = -1;
uint32_t g_searched;
// Network and node are raw bytes without a terminator: four at 8 to 11, then six at 12 to 17. They
// travel in the order they are stored, not as numbers.
uint8_t g_net[4] = {0, 0, 0, 9};
uint8_t g_node[6] = {1, 2, 3, 4, 5, 6};
uint32_t g_cursor_in = 0x4444;

// The lambdas capture nothing and work on the globals above, whose addresses stay valid for the
// whole run. The table is built once, before the first call, so a case that needs a certain input
// value in a shared global sets it inside its lambda.
std::vector<Case> cases() {
  return {
      {"NWScanObject", 3,
       [] {
         // The id is input and output at once. Calls share g_id, so it is set here, right before
         // use, to make the four FF bytes at 58 certain. The connection 0x10005 is sent as 5,
         // because the record has only 16 bits for it.
         g_id = 0xFFFFFFFF;
         NWScanObject(0x10005, "PR*", 0x8008, &g_id, g_text, &g_u16, &g_a, &g_b, &g_c);
       },
       {{6, u16(5)}, {8, str("PR*")}, {56, u16(0x8008)}, {58, u32(0xFFFFFFFF)}}},
      {"NWReadPropertyValue", 4,
       [] { NWReadPropertyValue(5, "PR1", 0xFB03, "NET_ADDRESS", 1, reinterpret_cast<uint8_t*>(g_text), &g_a, &g_b); },
       {{6, u16(5)}, {8, str("PR1")}, {56, u16(0xFB03)}, {58, str("NET_ADDRESS")}, {106, u8(1)}}},
      {"NWCreateProperty", 5, [] { NWCreateProperty(5, "O", 0x100, "P", 2, 0x31); },
       {{6, u16(5)}, {8, str("O")}, {56, u16(0x100)}, {58, str("P")}, {106, u8(2)}, {107, u8(0x31)}}},
      {"NWScanProperty", 6,
       [] {
         // Sent at 106 as the place to continue from. g_a is passed for two outputs, which does no
         // harm as outputs are not compared.
         g_id = 0x12345678;
         NWScanProperty(5, "O", 0x100, "*", &g_id, g_text, &g_a, &g_b, &g_c, &g_a);
       },
       {{6, u16(5)}, {8, str("O")}, {56, u16(0x100)}, {58, str("*")}, {106, u32(0x12345678)}}},
      {"NWRenameObject", 9, [] { NWRenameObject(5, "OLD", "NEW", 0x300); },
       {{6, u16(5)}, {8, str("OLD")}, {56, str("NEW")}, {104, u16(0x300)}}},
      {"NWCCOpenConnByName", 10, [] { NWCCOpenConnByName(0, "FS1", 2, 1, 0, &g_id); },
       {{8, str("FS1")}, {56, u16(2)}, {58, u16(1)}}},
      {"NWPSCfgAddNServer", 11, [] { NWPSCfgAddNServer(0, 0x01020304, "PS1", "FS2"); },
       {{8, u32(0x01020304)}, {12, str("PS1")}, {268, str("FS2")}}},
      {"NWPSCfgAddPrinter puts the printer before the print server", 12,
       [] {
         // Only the low half is sent: FF FF at 524, while 526 and 527 must stay 0.
         g_number = 0xFFFFFFFF;
         NWPSCfgAddPrinter(0, 7, "PS1", "PS1-LPT1", &g_number);
       },
       {{8, u32(7)}, {12, str("PS1-LPT1")}, {268, str("PS1")}, {524, u16(0xFFFF)}}},
      {"NWPSCfgAddPrinterAttr queue", 13, [] { NWPSCfgAddPrinterAttr(1, 7, "PS1", "P1", 26, &g_queue); },
       {{6, u16(1)}, {8, u32(7)}, {12, str("PS1")}, {268, str("P1")}, {524, u16(26)}, {526, str("Q1")},
        {526 + 257, u32(7)}, {526 + 261, u32(9)}}},
      {"NWPSCfgAddPrinterAttr notify", 13, [] { NWPSCfgAddPrinterAttr(0, 7, "PS1", "P1", 14, &g_notify); },
       {{8, u32(7)}, {12, str("PS1")}, {268, str("P1")}, {524, u16(14)}, {526, u16(256)}, {528, str("ADMIN")},
        {526 + 259, u32(1)}, {526 + 263, u32(2)}}},
      {"NWPSCfgAddPrinterAttr configuration", 13, [] { NWPSCfgAddPrinterAttr(0, 7, "PS1", "P1", 3, &g_config); },
       {{8, u32(7)}, {12, str("PS1")}, {268, str("P1")}, {524, u16(3)}, {526, {1, 2, 3, 4}}, {526 + 1072, u16(4)}}},
      {"NWPSCfgAddPrintQueue without volume", 14, [] { NWPSCfgAddPrintQueue(0, 7, "Q1", nullptr); },
       {{8, u32(7)}, {12, str("Q1")}}},
      {"NWPSCfgAddPrintQueueAttr queue directory", 15, [] { NWPSCfgAddPrintQueueAttr(0, 7, "Q1", 27, &g_qdir); },
       {{8, u32(7)}, {12, str("Q1")}, {268, u16(27)}, {270, u16(5)}, {272, str("SYS:QUEUES\\1.QDR")}}},
      {"NWGetObjectID", 18, [] { NWGetObjectID(0x20003, "EVERYONE", 0x0200, &g_id); },
       {{6, u16(3)}, {8, str("EVERYONE")}, {56, u16(0x0200)}}},
      {"NWGetConnectionHandle", 19, [] { NWGetConnectionHandle("FS1", 0, &g_id, nullptr); }, {{6, str("FS1")}}},
      {"NWCCScanConnRefs", 21,
       [] {
         // The iterator goes out as 3 at offset 6. The second argument is output only and leaves
         // no trace in the record.
         g_id = 3;
         NWCCScanConnRefs(&g_id, &g_number);
       },
       {{6, u32(3)}}},
      {"NWCCGetConnRefInfo", 22, [] { NWCCGetConnRefInfo(0x100, 7, 98, g_text); },
       {{6, u32(0x100)}, {10, u16(7)}, {12, u16(98)}}},
      {"NWGetObjectName", 26, [] { NWGetObjectName(5, 0xCAFE, g_text, &g_u16); }, {{6, u16(5)}, {8, u32(0xCAFE)}}},
      {"NWAddObjectToSet", 27, [] { NWAddObjectToSet(5, "Q1", 0x300, "Q_USERS", "ADMIN", 0x100); },
       {{6, u16(5)}, {8, str("Q1")}, {56, u16(0x300)}, {58, str("Q_USERS")}, {106, str("ADMIN")}, {154, u16(0x100)}}},
      {"NWCreateQueue", 29, [] { NWCreateQueue(5, "Q1", 0x300, 3, "SYS:QUEUES", &g_id); },
       {{6, u16(5)}, {8, str("Q1")}, {264, u16(0x300)}, {266, u8(3)}, {267, str("SYS:QUEUES")}}},
      {"NWAttachToFileServer", 31, [] { NWAttachToFileServer("FS2", 1, &g_id); }, {{6, str("FS2")}, {54, u16(1)}}},
      {"NWCCOpenConnByRef", 34, [] { NWCCOpenConnByRef(0x101, 1, 0, &g_id); }, {{6, u32(0x101)}, {10, u16(1)}}},
      {"NWAddTrusteeToDirectory", 35, [] { NWAddTrusteeToDirectory(5, 2, "SYS:Q", 0x77, 0xFF); },
       {{6, u16(5)}, {8, u8(2)}, {9, str("SYS:Q")}, {137, u32(0x77)}, {141, u8(0xFF)}}},
      {"NWChangeObjectPassword", 37, [] { NWChangeObjectPassword(5, "PS1", 0x0700, "", "secret"); },
       {{6, u16(5)}, {8, str("PS1")}, {56, u16(0x0700)}, {91, str("secret")}}},
      {"NWCreateDirectory", 38, [] { NWCreateDirectory(5, 1, "Q", 0xFF); },
       {{6, u16(5)}, {8, u8(1)}, {9, str("Q")}, {137, u8(0xFF)}}},
      {"NWPSCfgGetFirstPrinter with no print server", 40,
       [] { NWPSCfgGetFirstPrinter(1, 9, &g_number, nullptr, g_text); }, {{6, u16(1)}, {8, u32(9)}}},
      {"NWPSCfgGetFirstPrinterAttr", 43,
       [] { NWPSCfgGetFirstPrinterAttr(0, 9, "PS1", "P1", 26, &g_number, g_text); },
       {{8, u32(9)}, {12, str("PS1")}, {268, str("P1")}, {524, u16(26)}}},
      {"QBNWPSCfgGetNextPrinterAttr", 44, [] { QBNWPSCfgGetNextPrinterAttr(0xABCD, "P1", g_text, 26); },
       {{6, u32(0xABCD)}, {10, str("P1")}, {266, u16(26)}}},
      {"QBNWPSCfgGetNextPrintQueueAttr", 47, [] { QBNWPSCfgGetNextPrintQueueAttr(0xABCD, "Q1", g_text, 31); },
       {{6, u32(0xABCD)}, {10, str("Q1")}, {266, u16(31)}}},
      {"NWPSCfgDeletePrintServer", 52, [] { NWPSCfgDeletePrintServer(1, 9, "PS1.SALES"); },
       {{6, u16(1)}, {8, u32(9)}, {12, str("PS1.SALES")}}},
      {"NWDSAbbreviateName", 54, [] { NWDSAbbreviateName(0x33, "A.B", g_text); }, {{6, u32(0x33)}, {10, str("A.B")}}},
      {"NWDSAddFilterToken value of syntax 8", 55, [] { NWDSAddFilterToken(0x44, 6, &g_number8, 8); },
       {{6, u32(0x44)}, {10, u16(6)}, {12, u32(0x01020304)}, {1044, u32(8)}}},
      {"NWDSAddFilterToken attribute name", 55, [] { NWDSAddFilterToken(0x44, 14, "Object Class", 20); },
       {{6, u32(0x44)}, {10, u16(14)}, {12, str("Object Class")}, {1044, u32(20)}}},
      {"NWDSAddFilterToken operator", 55, [] { NWDSAddFilterToken(0x44, 1, "ignored", 20); },
       {{6, u32(0x44)}, {10, u16(1)}, {1044, u32(20)}}},
      {"NWDSAddObject", 56, [] { NWDSAddObject(0x33, "Q1.SALES", 0, 1, 0x55); },
       {{6, u32(0x33)}, {10, str("Q1.SALES")}, {528, u8(1)}, {529, u32(0x55)}}},
      {"NWDSAllocBuf", 57, [] { NWDSAllocBuf(4096, &g_number); }, {{6, u16(4096)}}},
      {"NWDSAllocFilter", 58, [] { NWDSAllocFilter(&g_cursor_in); }, {{6, u32(0x4444)}}},
      {"NWDSDefineAttr", 62, [] { NWDSDefineAttr(0x33, "Attr", &g_attr); },
       {{6, u32(0x33)}, {10, str("Attr")}, {58, u32(1)}, {62, u32(2)}, {66, u32(3)}, {70, u32(4)}, {74, u32(5)},
        {78, str("ASN")}}},
      {"NWDSDefineClass", 63, [] { NWDSDefineClass(0x33, "Cls", &g_class, 0x66); },
       {{6, u32(0x33)}, {10, str("Cls")}, {58, u32(6)}, {62, u32(7)}, {66, str("CLS")}, {98, u32(0x66)}}},
      {"NWDSFreeFilter", 66, [] { NWDSFreeFilter(0x44, 0); }, {{6, u32(0x44)}}},
      {"NWDSGetContext", 67, [] { NWDSGetContext(0x33, 4, g_words); }, {{6, u32(0x33)}, {10, u32(4)}}},
      {"NWDSGetEffectiveRights", 68, [] { NWDSGetEffectiveRights(0x33, "U", "O", "[Entry Rights]", &g_number); },
       {{6, u32(0x33)}, {10, str("U")}, {58, str("O")}, {572, str("[Entry Rights]")}}},
      {"NWDSInitBuf", 71, [] { NWDSInitBuf(0x33, 28, 0x55); }, {{6, u32(0x33)}, {10, u32(28)}, {14, u32(0x55)}}},
      {"NWDSLogin", 72, [] { NWDSLogin(0x33, 0, "ADMIN.ACME", "pw", 0x77); },
       {{6, u32(0x33)}, {14, str("ADMIN.ACME")}, {528, str("pw")}, {576, u32(0x77)}}},
      {"NWDSMoveObject", 73, [] { NWDSMoveObject(0x33, "A", "B", "C"); },
       {{6, u32(0x33)}, {10, str("A")}, {524, str("B")}, {1038, str("C")}}},
      {"NWDSPutAttrVal octet string", 75, [] { NWDSPutAttrVal(0x33, 0x55, 9, &g_octets); },
       {{6, u32(0x33)}, {10, u32(0x55)}, {14, u32(9)}, {18, u32(3)}, {22, {1, 2, 3}}}},
      {"NWDSPutAttrVal path", 75, [] { NWDSPutAttrVal(0x33, 0x55, 15, &g_path); },
       {{6, u32(0x33)}, {10, u32(0x55)}, {14, u32(15)}, {18, u32(4)}, {22, str("VOL1.ACME")}, {536, str("QUEUES")}}},
      {"NWDSPutAttrVal object ACL", 75, [] { NWDSPutAttrVal(0x33, 0x55, 17, &g_acl); },
       {{6, u32(0x33)}, {10, u32(0x55)}, {14, u32(17)}, {18, str("[Entry Rights]")}, {532, str("ADMIN.ACME")},
        {1046, u32(0x1F)}}},
      {"NWDSPutAttrVal class name", 75, [] { NWDSPutAttrVal(0x33, 0x55, 20, "Queue"); },
       {{6, u32(0x33)}, {10, u32(0x55)}, {14, u32(20)}, {18, str("Queue")}}},
      {"NWDSPutFilter", 77, [] { NWDSPutFilter(0x33, 0x55, 0x44, 0); },
       {{6, u32(0x33)}, {10, u32(0x55)}, {14, u32(0x44)}}},
      {"NWDSRemoveObject carries the context and the name, nothing else", 79,
       [] { NWDSRemoveObject(0x33, "CN=Q1.OU=SALES"); }, {{6, u32(0x33)}, {10, str("CN=Q1.OU=SALES")}}},
      {"NWDSSearch", 80,
       [] {
         // The call takes the iteration by address, so it is set anew here; -1 appears as FF FF FF
         // FF at 542. The address of g_searched is for output alone, and arguments that are 0 need
         // no Field.
         g_iter = -1;
         NWDSSearch(0x33, "SALES", 1, 0, 0x55, 0, 0, 0x56, &g_iter, 9, &g_searched, 0x57);
       },
       {{6, u32(0x33)}, {10, str("SALES")}, {524, u32(1)}, {529, u32(0x55)}, {538, u32(0x56)},
        {542, u32(0xFFFFFFFF)}, {546, u32(9)}, {550, u32(0x57)}}},
      {"NWDSSetContext flags", 81, [] { NWDSSetContext(0x33, 1, &g_flags); },
       {{6, u32(0x33)}, {10, u32(1)}, {14, u32(0x14)}}},
      {"NWDSSetContext transport", 81, [] { NWDSSetContext(0x33, 4, g_transport); },
       {{6, u32(0x33)}, {10, u32(4)}, {14, u32(0x11111111)}, {18, u32(0x22222222)}}},
      {"NWDSSetContext name context", 81, [] { NWDSSetContext(0x33, 3, "[Root]"); },
       {{6, u32(0x33)}, {10, u32(3)}, {14, str("[Root]")}}},
      {"NWDSSetContext of another key carries no value", 81, [] { NWDSSetContext(0x33, 6, g_words); },
       {{6, u32(0x33)}, {10, u32(6)}}},
      {"NWGetDefaultNameContext", 83, [] { NWGetDefaultNameContext(257, g_text); }, {{6, u16(257)}}},
      {"NWSetPreferredDSTree", 87, [] { NWSetPreferredDSTree(4, "ACME"); }, {{6, u16(4)}, {8, str("ACME")}}},
      {"NWGetConnectionInformation", 91,
       [] { NWGetConnectionInformation(5, 2, g_text, &g_u16, &g_id, nullptr); }, {{6, u16(5)}, {8, u16(2)}}},
      {"NWGetConnectionList", 92, [] { NWGetConnectionList(0, &g_id, 1, &g_u16); }, {{8, u16(1)}}},
      {"NWGetEffectiveRights", 93, [] { NWGetEffectiveRights(5, 1, "SYS:", &g_u16); },
       {{6, u16(5)}, {8, u8(1)}, {9, str("SYS:")}}},
      {"NWPSCfgModifyPrinterAttr renames", 100,
       [] { NWPSCfgModifyPrinterAttr(0, 7, "PS1", "PS1", 2, "PS1", "PS1-0"); },
       {{8, u32(7)}, {12, str("PS1")}, {268, str("PS1")}, {524, u16(2)}, {526, str("PS1")}, {1600, str("PS1-0")}}},
      {"NWPSCfgModifyPrintServerAttr", 102,
       [] { NWPSCfgModifyPrintServerAttr(0, 7, "PS1", 26, &g_queue, &g_user); },
       {{8, u32(7)}, {12, str("PS1")}, {268, u16(26)}, {270, str("Q1")}, {270 + 257, u32(7)}, {270 + 261, u32(9)},
        {1344, str("ADMIN")}, {1344 + 257, u32(1)}, {1344 + 261, u32(2)}}},
      {"KesloIPXGetInternetAddress sends a 0 for its ignored argument", 112,
       [] { KesloIPXGetInternetAddress(0xFFFFFFFF, reinterpret_cast<uint8_t*>(g_text)); }, {}},
      {"KesloIPXInit", 114, [] { KesloIPXInit(0x87B8); }, {{10, u16(0x87B8)}}},
      {"KesloIPXSendPacket", 115, [] { KesloIPXSendPacket(0x87B8, g_net, g_node, "abc", 3); },
       {{6, u16(0x87B8)}, {8, {0, 0, 0, 9}}, {12, {1, 2, 3, 4, 5, 6}}, {18, {'a', 'b', 'c'}}, {530, u32(3)}}},
      {"KesloIPXReceivePacket", 116,
       [] { KesloIPXReceivePacket(0x87B8, g_net, g_node, g_text, 512, &g_number); },
       {{6, u16(0x87B8)}, {8, {0, 0, 0, 9}}, {12, {1, 2, 3, 4, 5, 6}}, {18, u32(512)}}},
      {"NWGetBinderyAccessLevel", 118, [] { NWGetBinderyAccessLevel(0x10005, &g_a, &g_id); }, {{6, u16(5)}}},
      {"NWIsDSAuthenticated", 119, [] { NWIsDSAuthenticated(); }, {}},
      {"NWCCGetConnRef", 121, [] { NWCCGetConnRef(5, &g_id); }, {{6, u16(5)}}},
      {"NWDSChangeObjectPassword", 122, [] { NWDSChangeObjectPassword(0x33, 0, "PS1.SALES", "", "new"); },
       {{6, u32(0x33)}, {14, str("PS1.SALES")}, {561, str("new")}}},
  };
}

TEST(RequestLayout, EveryExportLaysItsArgumentsOutAtTheHelpersOffsets) {
  // The default answer is a zeroed reply with the request's code and slot echoed, enough for a
  // call to complete with success. No state request is asked for at binding.
  FakeHelper helper;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Counted afresh for each case, so only the requests of this one call matter.
    size_t before = helper.count();
    c.call();
    // Exactly one request per call. The helper stores a request before it answers, so a call that
    // has its reply finds the count already raised. Fatal, because last() would otherwise return
    // another case's record.
    ASSERT_EQ(before + 1, helper.count());
    Record req = helper.last();
    // Checked before any indexing. The helper receives into a buffer 16 bytes larger than a
    // request, so a record that is too long shows up here and is not cut to the right size.
    ASSERT_EQ(platform::nwhelper::kRequestSize, req.size());
    // The code is in the first two bytes, low byte first; the shift binds tighter than the OR. For
    // code 3 the bytes are 03 00.
    EXPECT_EQ(c.code, req[0] | req[1] << 8);
    EXPECT_LT(req[2], 20);  // slot index
    Record expected(req.size(), 0);
    // The header is taken over from the request itself, because its slot part is not known
    // beforehand. The comparison below is therefore about the arguments only.
    std::memcpy(expected.data(), req.data(), 6);
    // Lays the fields over a zeroed record. The copy has no bounds check, so offset plus length
    // must stay within the request size.
    for (const Field& f : c.fields) std::memcpy(&expected[f.offset], f.bytes.data(), f.bytes.size());
    // Goes through the whole rest of the record, so a stray byte between two fields fails as
    // surely as a wrong field. The failure is not fatal, and one run lists each differing byte.
    for (size_t i = 6; i < req.size(); ++i)
      if (req[i] != expected[i]) ADD_FAILURE() << "byte " << i << " is " << int(req[i]) << ", expected " << int(expected[i]);
  }
}

// Checks the layout table itself, without a helper or a call.
TEST(RequestLayout, TheTableHoldsEveryRequestCodeOnceWithFieldsInsideTheRecords) {
  namespace nwh = platform::nwhelper;
  // Keeps the table's own order, which the final comparison relies on.
  std::vector<uint16_t> codes;
  for (const nwh::Layout& l : nwh::layouts()) {
    SCOPED_TRACE(l.name);
    codes.push_back(l.code);
    for (const nwh::InField& f : l.in) {
      // The first six bytes belong to the header, so an argument placed there would overwrite the
      // code or the slot.
      EXPECT_GE(f.offset, 6);
      EXPECT_LT(f.offset, nwh::kRequestSize);
      // An entry may not refer to an argument beyond those its export takes.
      EXPECT_LE(f.arg, l.argc);
    }
    for (const nwh::OutField& f : l.out) {
      // The result starts at 10. With 32 bits it reaches to 13 and outputs may begin at 14;
      // otherwise they may begin at 12.
      EXPECT_GE(f.offset, l.result_bits == 32 ? 14 : 12);
      EXPECT_LT(f.offset, nwh::kReplySize);
      EXPECT_LE(f.arg, l.argc);
    }
  }
  // The codes from 3 to 122 less the 13 left out below, which makes 107.
  std::vector<uint16_t> expected;
  for (uint16_t c = 3; c <= 122; ++c)
    if (c != 90 && !(c >= 103 && c <= 111) && c != 113 && c != 117 && c != 120) expected.push_back(c);
  // Comparing whole vectors catches a missing code, a double one and an unknown one at once. It
  // also requires the table to be in ascending order.
  EXPECT_EQ(expected, codes);
}

}  // namespace
