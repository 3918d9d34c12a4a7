// The request and reply layout of every helper request code, row by row.
// Offsets count from the start of the record; arguments are numbered from 1
// in the order of the client function's parameters.
#include "platform/nwhelper.h"

namespace platform::nwhelper {
namespace {

// Short constexpr builders each turn a few arguments into one positional field record, the table
// in build() strings them into rows, and find_layout() hands a row out by its code. Every input
// builder fills the same seven slots: offset, kind, argument number, k, a byte count, and two
// further argument numbers, with 0 where the kind has no use for a slot. Because the initializers
// are positional, reordering the members of InField or OutField would silently change the meaning
// of every row.
constexpr InField A(uint16_t off, uint8_t n) { return {off, In::Arg32, n, 0, 0, 0, 0}; }
// Offsets are packed by hand, so the builder must match the space left in the row. In NWScanObject
// the argument 3 field sits at 56 and the next one at 58, which leaves two bytes; A() there would
// run into its neighbour.
constexpr InField L16(uint16_t off, uint8_t n) { return {off, In::Low16, n, 0, 0, 0, 0}; }
// Takes a single byte of the record, which can leave later fields on odd offsets:
// NWAddTrusteeToDirectory has L8 at 8, a text at 9 and a 32-bit argument at 137. Record fields
// therefore cannot be assumed to be aligned.
constexpr InField L8(uint16_t off, uint8_t n) { return {off, In::Low8, n, 0, 0, 0, 0}; }
// The argument is a pointer and k is the byte offset of the value behind it. NWDSDefineAttr reads
// argument 3 at k = 0, 4, 8, 12 and 16 into record offsets 58, 62, 66, 70 and 74. Arguments used
// for both input and output, such as argument 4 of NWScanObject, appear here and again in the
// reply list.
constexpr InField D(uint16_t off, uint8_t n, uint16_t k = 0) { return {off, In::Deref32, n, k, 0, 0, 0}; }
constexpr InField D16(uint16_t off, uint8_t n) { return {off, In::Deref16, n, 0, 0, 0, 0}; }
// A text; max_source bounds the read of a text held in a fixed field of a
// caller's structure.
constexpr InField S(uint16_t off, uint8_t n, uint16_t k = 0, uint16_t max_source = 0) {
  // k and max_source work together for texts inside a structure. NWDSDefineClass has S(66, 3, 8,
  // 32): the text lies 8 bytes into argument 3, at most 32 bytes are read, and the next record
  // field follows at 66 + 32 = 98. With both left at 0 the argument itself points to the text.
  return {off, In::Str, n, k, max_source, 0, 0};
}
// The count is fixed by the row and goes into the fifth slot, the one S() uses for max_source.
// KesloIPXSendPacket copies 4 bytes to 8 and 6 bytes to 12, so the data that follows starts at 18.
constexpr InField B(uint16_t off, uint8_t n, uint16_t len) { return {off, In::Bytes, n, 0, len, 0, 0}; }
// The count comes from another argument of the same call, whose number goes into the sixth slot
// while the fixed count stays 0. In KesloIPXSendPacket, BA(18, 4, 5) takes the data from argument
// 4 and its length from argument 5.
constexpr InField BA(uint16_t off, uint8_t n, uint8_t len_arg) { return {off, In::BytesArg, n, 0, 0, len_arg, 0}; }
// Argument number 0 means no argument, since real ones start at 1. The field only fills its place
// in the request.
constexpr InField Z(uint16_t off) { return {off, In::Zero32, 0, 0, 0, 0, 0}; }
// The shape of the data depends on a type held in another argument, so type_arg must name the
// right one. It is 5 in the printer rows, which carry an extra name before the type, and 4 in the
// queue and print server rows.
constexpr InField PS(uint16_t off, uint8_t n, uint8_t type_arg) { return {off, In::PsImage, n, 0, 0, type_arg, 0}; }
// Like PS(), but the sixth slot names the argument that holds the syntax. NWDSPutAttrVal passes
// the value as argument 4 and its syntax as argument 3.
constexpr InField DS(uint16_t off, uint8_t n, uint8_t syntax_arg) { return {off, In::DsImage, n, 0, 0, syntax_arg, 0}; }
// The key argument decides how the value is read, so the key is sent as a field of its own as
// well: NWDSSetContext has the key in argument 2 and the value in argument 3.
constexpr InField CTX(uint16_t off, uint8_t n, uint8_t key_arg) { return {off, In::Context, n, 0, 0, key_arg, 0}; }
// The one input kind that needs two companion arguments, and so the only user of the seventh slot.
// NWDSAddFilterToken takes the value from argument 3, the token from argument 2 and the syntax
// from argument 4.
constexpr InField FLT(uint16_t off, uint8_t n, uint8_t token_arg, uint8_t syntax_arg) {
  return {off, In::Filter, n, 0, 0, token_arg, syntax_arg};
}

// Output builders also fill seven slots, but the last one holds flags instead of a second argument
// number. Here k comes before flags, so a row that wants flags must write k too, as in O32(12, 4,
// 0, kOnZero); O32(12, 4, kOnZero) would compile and set k instead.
constexpr OutField O32(uint16_t off, uint8_t n, uint16_t k = 0, uint8_t flags = 0) {
  return {off, Out::Store32, n, k, 0, 0, flags};
}
// Has no k, so the third argument is already the flags, unlike in O32().
constexpr OutField OU16(uint16_t off, uint8_t n, uint8_t flags = 0) { return {off, Out::StoreU16, n, 0, 0, 0, flags}; }
constexpr OutField O16(uint16_t off, uint8_t n, uint8_t flags = 0) { return {off, Out::Store16, n, 0, 0, 0, flags}; }
constexpr OutField O8(uint16_t off, uint8_t n, uint8_t flags = 0) { return {off, Out::Store8, n, 0, 0, 0, flags}; }
// A text into the caller's buffer of `room` bytes.
constexpr OutField OS(uint16_t off, uint8_t n, uint16_t k, uint16_t room, uint8_t flags = 0) {
  // The room limits what goes into the caller's buffer and is independent of the space the text
  // has in the reply. In NWScanProperty the text starts at 16 and the next field at 64, yet the
  // room is only 16 bytes.
  return {off, Out::Str, n, k, room, 0, flags};
}
// A text into a buffer whose room argument room_arg gives.
constexpr OutField OSA(uint16_t off, uint8_t n, uint8_t room_arg) { return {off, Out::Str, n, 0, 0, room_arg, 0}; }
constexpr OutField OB(uint16_t off, uint8_t n, uint16_t len, uint8_t flags = 0) {
  return {off, Out::Bytes, n, 0, len, 0, flags};
}
// NWCCGetConnRefInfo uses this with the buffer in argument 4 and its length in argument 3; the
// same length is also sent in the request.
constexpr OutField OBA(uint16_t off, uint8_t n, uint8_t len_arg) { return {off, Out::BytesArg, n, 0, 0, len_arg, 0}; }
// The flags default to kOnZero, unlike in the other output builders, where they default to 0. A
// row that passes its own flags replaces that default and does not add to it.
constexpr OutField OPS(uint16_t off, uint8_t n, uint8_t type_arg, uint8_t flags = kOnZero) {
  return {off, Out::PsImage, n, 0, 0, type_arg, flags};
}
// The counterpart of CTX(), with the key argument in the same slot. kOnZero is fixed here and a
// row cannot change it.
constexpr OutField OCTX(uint16_t off, uint8_t n, uint8_t key_arg) { return {off, Out::Context, n, 0, 0, key_arg, kOnZero}; }

// Caller's rooms of output texts.
constexpr uint16_t kBinderyName = 48;
// Much smaller than the space the reply gives the text, so kBinderyName must not be used for a
// property name: it would allow 48 bytes into a 16-byte buffer.
constexpr uint16_t kPropertyName = 16;
// Not a measure of the reply field: in NWPSCfgGetNextPrinter the two texts start at 12 and 268,
// which is 256 bytes apart.
constexpr uint16_t kPsName = 257;
// Also the space such a name takes in the reply: in NWDSGetObjectName it starts at 14 and the next
// field at 14 + 514 = 528.
constexpr uint16_t kDsName = 514;
// Bounds a text that lies inside a caller's structure, 12 bytes in, after three 32-bit values at k
// = 0, 4 and 8.
constexpr uint16_t kClassName = 33;
constexpr uint16_t kTreeName = 33;

// Called only from layouts(), which keeps the result, so the rows are put together once.
std::vector<Layout> build() {
  // Each row gives the code, the function name, the number of arguments, a width of 0, 16 or 32,
  // then the request fields and the reply fields. Rows with 32 start their reply fields at 14,
  // those with 16 at 12 or later, so changing the width means checking the offsets too. An
  // argument may have no field at all, as arguments 2 and 4 of NWGetConnectionHandle. The
  // ConnList, Locale and Received kinds have no builder and are written out as plain seven-slot
  // records.
  return {
      {3, "NWScanObject", 9, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), D(58, 4)},
       {O32(12, 4, 0, kOnZero), OS(16, 5, 0, kBinderyName, kOnZero), O16(64, 6, kOnZero),
        O8(66, 7, kOnZero), O8(67, 8, kOnZero), O8(68, 9, kOnZero)}},
      {4, "NWReadPropertyValue", 8, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), L8(106, 5)},
       {OB(12, 6, 128, kOnZero), O8(140, 7, kOnZero), O8(141, 8, kOnZero)}},
      {5, "NWCreateProperty", 6, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), L8(106, 5), L8(107, 6)}, {}},
      {6, "NWScanProperty", 10, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), D(106, 5)},
       {O32(12, 5), OS(16, 6, 0, kPropertyName), O8(64, 7), O8(65, 8), O8(66, 9), O8(67, 10)}},
      {7, "NWCreateObject", 5, 16, {L16(6, 1), S(8, 2), L16(56, 3), L8(58, 4), L8(59, 5)}, {}},
      {8, "NWDeleteObject", 3, 16, {L16(6, 1), S(8, 2), L16(56, 3)}, {}},
      {9, "NWRenameObject", 4, 16, {L16(6, 1), S(8, 2), S(56, 3), L16(104, 4)}, {}},
      {10, "NWCCOpenConnByName", 6, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), L16(58, 4), L16(60, 5)}, {OU16(12, 6)}},
      {11, "NWPSCfgAddNServer", 4, 16, {L16(6, 1), A(8, 2), S(12, 3), S(268, 4)}, {}},
      {12, "NWPSCfgAddPrinter", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 4), S(268, 3), D16(524, 5)}, {OU16(12, 5, kIfNotNull)}},
      {13, "NWPSCfgAddPrinterAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), S(268, 4), L16(524, 5), PS(526, 6, 5)}, {}},
      {14, "NWPSCfgAddPrintQueue", 4, 16, {L16(6, 1), A(8, 2), S(12, 3), S(268, 4)}, {}},
      {15, "NWPSCfgAddPrintQueueAttr", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4)}, {}},
      {16, "NWPSCfgAddPrintServer", 3, 16, {L16(6, 1), A(8, 2), S(12, 3)}, {}},
      {17, "NWPSCfgAddPrintServerAttr", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4)}, {}},
      {18, "NWGetObjectID", 4, 16, {L16(6, 1), S(8, 2), L16(56, 3)}, {O32(12, 4)}},
      {19, "NWGetConnectionHandle", 4, 16, {S(6, 1)}, {OU16(12, 3, kIfNotNull)}},
      {20, "NWCCCloseConn", 1, 16, {L16(6, 1)}, {}},
      {21, "NWCCScanConnRefs", 2, 16, {D(6, 1)}, {O32(12, 1), O32(16, 2)}},
      {22, "NWCCGetConnRefInfo", 4, 16, {A(6, 1), L16(10, 2), L16(12, 3)}, {OBA(12, 4, 3)}},
      {23, "NWPSCfgGetFirstNServer", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 3)}, {OB(12, 4, 4), OS(16, 5, 0, kBinderyName)}},
      {24, "NWPSCfgGetNextNServer", 2, 16, {A(6, 1)}, {OS(12, 2, 0, kBinderyName)}},
      {25, "NWPSCfgEndNextNServer", 1, 16, {A(6, 1)}, {}},
      {26, "NWGetObjectName", 4, 16, {L16(6, 1), A(8, 2)}, {OB(12, 3, 48), O16(60, 4)}},
      {27, "NWAddObjectToSet", 6, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), S(106, 5), L16(154, 6)}, {}},
      {28, "NWDeleteObjectFromSet", 6, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), S(106, 5), L16(154, 6)}, {}},
      {29, "NWCreateQueue", 6, 16,
       {L16(6, 1), S(8, 2), L16(264, 3), L8(266, 4), S(267, 5)}, {O32(12, 6)}},
      {30, "NWGetDefaultConnectionID", 1, 16, {}, {OU16(12, 1)}},
      {31, "NWAttachToFileServer", 3, 16, {S(6, 1), L16(54, 2)}, {OU16(12, 3)}},
      {32, "NWDestroyQueue", 2, 16, {L16(6, 1), A(8, 2)}, {}},
      {33, "NWDetachFromFileServer", 1, 16, {L16(6, 1)}, {}},
      {34, "NWCCOpenConnByRef", 4, 16, {A(6, 1), L16(10, 2), L16(12, 3)}, {OU16(12, 4)}},
      {35, "NWAddTrusteeToDirectory", 5, 16,
       {L16(6, 1), L8(8, 2), S(9, 3), A(137, 4), L8(141, 5)}, {}},
      {36, "NWAllocTemporaryDirectoryHandle", 5, 16,
       {L16(6, 1), L8(8, 2), S(9, 3)}, {O8(12, 4), O8(13, 5)}},
      {37, "NWChangeObjectPassword", 5, 16,
       {L16(6, 1), S(8, 2), L16(56, 3), S(58, 4), S(91, 5)}, {}},
      {38, "NWCreateDirectory", 4, 16, {L16(6, 1), L8(8, 2), S(9, 3), L8(137, 4)}, {}},
      {39, "NWDeallocateDirectoryHandle", 2, 16, {L16(6, 1), L8(8, 2)}, {}},
      {40, "NWPSCfgGetFirstPrinter", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 4)},
       {OB(12, 3, 4), OS(16, 4, 0, kPsName, kIfNotNull), OS(64, 5, 0, kPsName)}},
      {41, "NWPSCfgGetNextPrinter", 3, 16,
       {A(6, 1)}, {OS(12, 2, 0, kPsName, kIfNotNull), OS(268, 3, 0, kPsName, kOnZero)}},
      {42, "NWPSCfgEndNextPrinter", 1, 16, {A(6, 1)}, {}},
      {43, "NWPSCfgGetFirstPrinterAttr", 7, 16,
       {L16(6, 1), A(8, 2), S(12, 3), S(268, 4), L16(524, 5)},
       {OB(12, 6, 4, kIfNotNull), OPS(16, 7, 5)}},
      {44, "QBNWPSCfgGetNextPrinterAttr", 4, 16, {A(6, 1), S(10, 2), L16(266, 4)}, {OPS(12, 3, 4)}},
      {45, "NWPSCfgEndNextPrinterAttr", 1, 16, {A(6, 1)}, {}},
      {46, "NWPSCfgGetFirstPrintQueueAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4)}, {OB(12, 5, 4), OPS(16, 6, 4)}},
      {47, "QBNWPSCfgGetNextPrintQueueAttr", 4, 16, {A(6, 1), S(10, 2), L16(266, 4)}, {OPS(12, 3, 4)}},
      {48, "NWPSCfgEndNextPrintQueueAttr", 1, 16, {A(6, 1)}, {}},
      {49, "NWPSCfgDeleteNServer", 4, 16, {L16(6, 1), A(8, 2), S(12, 3), S(268, 4)}, {}},
      {50, "NWPSCfgDeletePrintQueue", 3, 16, {L16(6, 1), A(8, 2), S(12, 3)}, {}},
      {51, "NWPSCfgDeletePrintQueueAttr", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4)}, {}},
      {52, "NWPSCfgDeletePrintServer", 3, 16, {L16(6, 1), A(8, 2), S(12, 3)}, {}},
      {53, "NWPSCfgVerifyPrintQueue", 3, 16, {L16(6, 1), A(8, 2), S(12, 3)}, {}},
      {54, "NWDSAbbreviateName", 3, 32, {A(6, 1), S(10, 2)}, {OS(14, 3, 0, kDsName)}},
      {55, "NWDSAddFilterToken", 4, 32, {A(6, 1), L16(10, 2), FLT(12, 3, 2, 4), A(1044, 4)}, {}},
      {56, "NWDSAddObject", 5, 32, {A(6, 1), S(10, 2), A(524, 3), L8(528, 4), A(529, 5)}, {}},
      {57, "NWDSAllocBuf", 2, 32, {L16(6, 1)}, {O32(14, 2)}},
      {58, "NWDSAllocFilter", 1, 32, {D(6, 1)}, {O32(14, 1)}},
      {59, "NWDSBeginClassItem", 2, 32, {A(6, 1), A(10, 2)}, {}},
      {60, "NWDSCanonicalizeName", 3, 32, {A(6, 1), S(10, 2)}, {OS(14, 3, 0, kDsName)}},
      {61, "NWDSCreateContext", 0, 32, {}, {}},
      {62, "NWDSDefineAttr", 3, 32,
       {A(6, 1), S(10, 2), D(58, 3, 0), D(62, 3, 4), D(66, 3, 8), D(70, 3, 12), D(74, 3, 16),
        S(78, 3, 20, 32)},
       {}},
      {63, "NWDSDefineClass", 4, 32,
       {A(6, 1), S(10, 2), D(58, 3, 0), D(62, 3, 4), S(66, 3, 8, 32), A(98, 4)}, {}},
      {64, "NWDSFreeBuf", 1, 32, {A(6, 1)}, {}},
      {65, "NWDSFreeContext", 1, 32, {A(6, 1)}, {}},
      {66, "NWDSFreeFilter", 2, 32, {A(6, 1), A(10, 2)}, {}},
      {67, "NWDSGetContext", 3, 32, {A(6, 1), A(10, 2)}, {OCTX(14, 3, 2)}},
      {68, "NWDSGetEffectiveRights", 5, 32, {A(6, 1), S(10, 2), S(58, 3), S(572, 4)}, {O32(14, 5)}},
      {69, "NWDSGetObjectCount", 3, 32, {A(6, 1), A(10, 2)}, {O32(14, 3)}},
      {70, "NWDSGetObjectName", 5, 32,
       {A(6, 1), A(10, 2)},
       {OS(14, 3, 0, kDsName), O32(528, 4), O32(532, 5, 0), O32(536, 5, 4), O32(540, 5, 8),
        OS(544, 5, 12, kClassName)}},
      {71, "NWDSInitBuf", 3, 32, {A(6, 1), A(10, 2), A(14, 3)}, {}},
      {72, "NWDSLogin", 5, 32, {A(6, 1), A(10, 2), S(14, 3), S(528, 4), A(576, 5)}, {}},
      {73, "NWDSMoveObject", 4, 32, {A(6, 1), S(10, 2), S(524, 3), S(1038, 4)}, {}},
      {74, "NWDSPutAttrName", 3, 32, {A(6, 1), A(10, 2), S(14, 3)}, {}},
      {75, "NWDSPutAttrVal", 4, 32, {A(6, 1), A(10, 2), A(14, 3), DS(18, 4, 3)}, {}},
      {76, "NWDSPutClassItem", 3, 32, {A(6, 1), A(10, 2), S(14, 3)}, {}},
      {77, "NWDSPutFilter", 4, 32, {A(6, 1), A(10, 2), A(14, 3), A(18, 4)}, {}},
      {78, "NWDSReadObjectInfo", 4, 32,
       {A(6, 1), S(10, 2)},
       {OS(14, 3, 0, kDsName), O32(528, 4, 0), O32(532, 4, 4), O32(536, 4, 8),
        OS(540, 4, 12, kClassName)}},
      {79, "NWDSRemoveObject", 2, 32, {A(6, 1), S(10, 2)}, {}},
      {80, "NWDSSearch", 12, 32,
       {A(6, 1), S(10, 2), A(524, 3), L8(528, 4), A(529, 5), A(533, 6), L8(537, 7), A(538, 8),
        D(542, 9), A(546, 10), A(550, 12)},
       {O32(14, 9), O32(18, 11)}},
      {81, "NWDSSetContext", 3, 32, {A(6, 1), A(10, 2), CTX(14, 3, 2)}, {}},
      {82, "NWDSWhoAmI", 2, 32, {A(6, 1)}, {OS(14, 2, 0, kDsName)}},
      {83, "NWGetDefaultNameContext", 2, 16, {L16(6, 1)}, {OSA(12, 2, 1)}},
      {84, "NWGetPreferredConnName", 2, 16, {}, {OS(12, 1, 0, kDsName), O8(526, 2)}},
      {85, "NWIsDSServer", 2, 32, {L16(6, 1)}, {OS(14, 2, 0, kTreeName)}},
      {86, "NWSetDefaultNameContext", 2, 16, {L16(6, 1), S(8, 2)}, {}},
      {87, "NWSetPreferredDSTree", 2, 16, {L16(6, 1), S(8, 2)}, {}},
      {88, "NWPSCfgDeletePrinter", 4, 16, {L16(6, 1), A(8, 2), S(12, 3), S(268, 4)}, {}},
      {89, "NWFreeUnicodeTables", 0, 16, {}, {}},
      {91, "NWGetConnectionInformation", 6, 16,
       {L16(6, 1), L16(8, 2)},
       {OS(12, 3, 0, kBinderyName), O16(60, 4), O32(62, 5), OB(66, 6, 7, kIfNotNull)}},
      {92, "NWGetConnectionList", 4, 16,
       {L16(6, 1), L16(8, 3)}, {O16(14, 4), {16, Out::ConnList, 2, 0, 0, 3, 0}}},
      {93, "NWGetEffectiveRights", 4, 16, {L16(6, 1), L8(8, 2), S(9, 3)}, {O16(12, 4)}},
      {94, "NWLlocaleconv", 1, 0, {}, {{12, Out::Locale, 1, 0, 0, 0, 0}}},
      {95, "NWPSCfgDeletePrinterAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), S(268, 4), L16(524, 5), PS(526, 6, 5)}, {}},
      {96, "NWPSCfgGetFirstPrintServerAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4)}, {OB(12, 5, 4), OPS(16, 6, 4)}},
      {97, "QBNWPSCfgGetNextPrintServerAttr", 4, 16, {A(6, 1), S(10, 2), L16(266, 4)}, {OPS(12, 3, 4)}},
      {98, "NWPSCfgEndNextPrintServerAttr", 1, 16, {A(6, 1)}, {}},
      {99, "NWPSCfgDeletePrintServerAttr", 5, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4)}, {}},
      {100, "NWPSCfgModifyPrinterAttr", 7, 16,
       {L16(6, 1), A(8, 2), S(12, 3), S(268, 4), L16(524, 5), PS(526, 6, 5), PS(1600, 7, 5)}, {}},
      {101, "NWPSCfgModifyPrintQueueAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4), PS(1344, 6, 4)}, {}},
      {102, "NWPSCfgModifyPrintServerAttr", 6, 16,
       {L16(6, 1), A(8, 2), S(12, 3), L16(268, 4), PS(270, 5, 4), PS(1344, 6, 4)}, {}},
      {112, "KesloIPXGetInternetAddress", 2, 16, {Z(6)}, {OB(12, 2, 10, kOnZero)}},
      {114, "KesloIPXInit", 1, 16, {L16(10, 1)}, {}},
      {115, "KesloIPXSendPacket", 5, 16,
       {L16(6, 1), B(8, 2, 4), B(12, 3, 6), BA(18, 4, 5), A(530, 5)}, {}},
      {116, "KesloIPXReceivePacket", 6, 16,
       {L16(6, 1), B(8, 2, 4), B(12, 3, 6), A(18, 5)},
       {OB(12, 2, 4, kOnZero), OB(16, 3, 6, kOnZero), {22, Out::Received, 4, 0, 6, 5, kOnZero}}},
      {118, "NWGetBinderyAccessLevel", 3, 16, {L16(6, 1)}, {O8(12, 2), O32(13, 3)}},
      {119, "NWIsDSAuthenticated", 0, 16, {}, {}},
      {121, "NWCCGetConnRef", 2, 16, {L16(6, 1)}, {O32(12, 2)}},
      {122, "NWDSChangeObjectPassword", 5, 32, {A(6, 1), A(10, 2), S(14, 3), S(528, 4), S(561, 5)}, {}},
  };
}

}  // namespace

const std::vector<Layout>& layouts() {
  // Built on the first call, and the language makes that initialization happen once even when
  // several threads arrive together. The table is const and never grows, so references and
  // pointers into it stay valid until static objects are destroyed at exit.
  static const std::vector<Layout> table = build();
  return table;
}

// Returns a pointer into the shared table, which the caller must not delete. A caller has to
// handle null, because the codes have gaps.
const Layout* find_layout(uint16_t code) {
  // Searches by code because a row's position does not give it: code 89 is followed by 91, and 102
  // by 112. If two rows had the same code, the first would win and the second would never be
  // found.
  for (const Layout& l : layouts())
    if (l.code == code) return &l;
  // Reached for codes without a row, such as 90 or 113.
  return nullptr;
}

}  // namespace platform::nwhelper
