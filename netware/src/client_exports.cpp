// The client functions the layer exports under the client's own names: each
// reaches its slot's binding (generated from the client's declarations).
#include "exports.h"
#include "platform/file_version.h"

extern "C" {

// Turns C calls with the client's signatures into calls on numbered slots. The slot number and
// result type are given to forward as template arguments, and the parameter types are deduced from
// the call. In the direct binding forward calls the slot's entry through a pointer of that
// signature; in the helper binding it widens the arguments to 64 bits and sends the slot's
// request. Both paths rely on slot, parameter types and order matching the client's function. The
// shared state is read afresh on each call, and an unbound slot gives a failure value and leaves
// the out-parameters unwritten.
NWCCODE NWFreeUnicodeTables(void) {
  return keslo::forward<34, NWCCODE>();
}

// The nine arguments fill args[1] to args[9] of a helper request, while args[0] and the tail stay
// 0. Integers are zero-extended: a searchType of 0xFFFF arrives as 65535, not as a 64-bit -1.
NWCCODE NWScanObject(NWCONN_HANDLE conn, const char* searchName, uint16_t searchType, uint32_t* objectId, char* objectName, uint16_t* objectType, uint8_t* hasProperties, uint8_t* objectFlags, uint8_t* objectSecurity) {
  return keslo::forward<36, NWCCODE>(conn, searchName, searchType, objectId, objectName, objectType, hasProperties, objectFlags, objectSecurity);
}

// The segment number goes by value and moreSegments by address, so the loop over segments belongs
// to the caller; no position is kept here. On an unbound slot moreSegments keeps its old content,
// so test the result before reading it.
NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName, uint8_t segment, uint8_t* value, uint8_t* moreSegments, uint8_t* propertyFlags) {
  return keslo::forward<41, NWCCODE>(conn, objectName, objectType, propertyName, segment, value, moreSegments, propertyFlags);
}

// The last two parameters have the same type, so swapping them would still compile and would reach
// slot 42 in the wrong order.
NWCCODE NWCreateProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName, uint8_t propertyFlags, uint8_t propertySecurity) {
  return keslo::forward<42, NWCCODE>(conn, objectName, objectType, propertyName, propertyFlags, propertySecurity);
}

// The scan position lives in the caller's iterHandle variable, which is handed on by address and
// is not initialised here.
NWCCODE NWScanProperty(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* searchPropertyName, uint32_t* iterHandle, char* propertyName, uint8_t* propertyFlags, uint8_t* propertySecurity, uint8_t* valueAvailable, uint8_t* moreProperties) {
  return keslo::forward<43, NWCCODE>(conn, objectName, objectType, searchPropertyName, iterHandle, propertyName, propertyFlags, propertySecurity, valueAvailable, moreProperties);
}

NWCCODE NWCreateObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, uint8_t objectFlags, uint8_t objectSecurity) {
  return keslo::forward<44, NWCCODE>(conn, objectName, objectType, objectFlags, objectSecurity);
}

NWCCODE NWDeleteObject(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType) {
  return keslo::forward<45, NWCCODE>(conn, objectName, objectType);
}

// Both names are const char*, so only their order tells the old name from the new one.
NWCCODE NWRenameObject(NWCONN_HANDLE conn, const char* oldName, const char* newName, uint16_t objectType) {
  return keslo::forward<46, NWCCODE>(conn, oldName, newName, objectType);
}

// Slot numbers do not follow the order of declaration: this one is 79, while the reverse lookup
// NWGetObjectName is 59. Take a number from the slot table, not from the neighbouring functions.
NWCCODE NWGetObjectID(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, uint32_t* objectId) {
  return keslo::forward<79, NWCCODE>(conn, objectName, objectType, objectId);
}

// The id goes by value here, so a helper request holds the number itself in args[2]; in
// NWGetObjectID it is an address in args[4].
NWCCODE NWGetObjectName(NWCONN_HANDLE conn, uint32_t objectId, char* objectName, uint16_t* objectType) {
  return keslo::forward<59, NWCCODE>(conn, objectId, objectName, objectType);
}

// In a helper request args[2] and args[3] describe the object, args[4] the property, and args[5]
// and args[6] the member. Swapping the two name and type pairs would compile.
NWCCODE NWAddObjectToSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName, const char* memberName, uint16_t memberType) {
  return keslo::forward<60, NWCCODE>(conn, objectName, objectType, propertyName, memberName, memberType);
}

// The signature equals that of NWAddObjectToSet, so the slot number alone, 61 against 60, makes
// this a delete and not an add. The compiler cannot catch a mistyped slot.
NWCCODE NWDeleteObjectFromSet(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* propertyName, const char* memberName, uint16_t memberType) {
  return keslo::forward<61, NWCCODE>(conn, objectName, objectType, propertyName, memberName, memberType);
}

// Both passwords are handed on as pointers to the caller's memory; forward neither copies nor
// clears the text. The old one must come before the new one.
NWCCODE NWChangeObjectPassword(NWCONN_HANDLE conn, const char* objectName, uint16_t objectType, const char* oldPassword, const char* newPassword) {
  return keslo::forward<86, NWCCODE>(conn, objectName, objectType, oldPassword, newPassword);
}

// The 112 here is an index into the slot tables, not a request code. KesloIPXGetInternetAddress
// sends request code 112 directly, and the two numberings are independent.
NWCCODE NWGetBinderyAccessLevel(NWCONN_HANDLE conn, uint8_t* accessLevel, uint32_t* objectId) {
  return keslo::forward<112, NWCCODE>(conn, accessLevel, objectId);
}

// The first handle goes in by value and the last one comes back by address. For an unbound slot -1
// is returned and *conn is not written, so the handle may be used only after the result has been
// checked.
NWCCODE NWCCOpenConnByName(NWCONN_HANDLE startConn, const char* name, uint16_t nameFormat, uint16_t openState, uint16_t transportType, NWCONN_HANDLE* conn) {
  return keslo::forward<48, NWCCODE>(startConn, name, nameFormat, openState, transportType, conn);
}

// The reserved argument is passed on as given and is not forced to 0.
NWCCODE NWCCOpenConnByRef(NWCONN_REF connRef, uint16_t openState, uint16_t reserved, NWCONN_HANDLE* conn) {
  return keslo::forward<62, NWCCODE>(connRef, openState, reserved, conn);
}

// The handle goes by value, so the caller's variable still holds the old handle after the close
// and must not be used again.
NWCCODE NWCCCloseConn(NWCONN_HANDLE conn) {
  return keslo::forward<56, NWCCODE>(conn);
}

// The iterator is the caller's variable, passed by address. Its starting value is the caller's to
// set, since nothing here initialises it.
NWCCODE NWCCScanConnRefs(uint32_t* scanIterator, NWCONN_REF* connRef) {
  return keslo::forward<57, NWCCODE>(scanIterator, connRef);
}

// The buffer is untyped and its size travels only as a 16-bit length, at most 65535. The caller
// must keep that length true to the memory behind the pointer.
NWCCODE NWCCGetConnRefInfo(NWCONN_REF connRef, uint16_t infoType, uint16_t length, void* buffer) {
  return keslo::forward<58, NWCCODE>(connRef, infoType, length, buffer);
}

NWCCODE NWCCGetConnRef(NWCONN_HANDLE conn, NWCONN_REF* connRef) {
  return keslo::forward<114, NWCCODE>(conn, connRef);
}

NWCCODE NWGetConnectionHandle(const char* serverName, uint16_t mode, NWCONN_HANDLE* conn, uint16_t* scope) {
  return keslo::forward<39, NWCCODE>(serverName, mode, conn, scope);
}

// The handle comes back through the pointer while the return value is only a status, so a result
// of -1 from an unbound slot is not a connection.
NWCCODE NWGetDefaultConnectionID(NWCONN_HANDLE* conn) {
  return keslo::forward<47, NWCCODE>(conn);
}

NWCCODE NWAttachToFileServer(const char* serverName, uint16_t scopeFlag, NWCONN_HANDLE* newConn) {
  return keslo::forward<38, NWCCODE>(serverName, scopeFlag, newConn);
}

NWCCODE NWDetachFromFileServer(NWCONN_HANDLE conn) {
  return keslo::forward<37, NWCCODE>(conn);
}

// The name and the login time go on as bare addresses without sizes, so the caller must provide
// enough room for what the client writes.
NWCCODE NWGetConnectionInformation(NWCONN_HANDLE conn, uint16_t connNumber, char* objectName, uint16_t* objectType, uint32_t* objectId, uint8_t* loginTime) {
  return keslo::forward<90, NWCCODE>(conn, connNumber, objectName, objectType, objectId, loginTime);
}

// The list, its size and the address of the count are separate arguments, and no consistency
// between them is enforced here.
NWCCODE NWGetConnectionList(uint16_t mode, NWCONN_HANDLE* connList, uint16_t connListSize, uint16_t* connCount) {
  return keslo::forward<91, NWCCODE>(mode, connList, connListSize, connCount);
}

NWCCODE NWCreateQueue(NWCONN_HANDLE conn, const char* queueName, uint16_t queueType, uint8_t dirHandle, const char* path, uint32_t* queueId) {
  return keslo::forward<78, NWCCODE>(conn, queueName, queueType, dirHandle, path, queueId);
}

NWCCODE NWDestroyQueue(NWCONN_HANDLE conn, uint32_t queueId) {
  return keslo::forward<80, NWCCODE>(conn, queueId);
}

// The rights mask is an input by value here, while NWAllocTemporaryDirectoryHandle has a parameter
// of the same name that is an address to be written.
NWCCODE NWAddTrusteeToDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint32_t trusteeId, uint8_t rightsMask) {
  return keslo::forward<84, NWCCODE>(conn, dirHandle, path, trusteeId, rightsMask);
}

// The existing directory handle goes in by value and the new one comes back by address, so the
// caller ends up holding two handles.
NWCCODE NWAllocTemporaryDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint8_t* newDirHandle, uint8_t* rightsMask) {
  return keslo::forward<85, NWCCODE>(conn, dirHandle, path, newDirHandle, rightsMask);
}

NWCCODE NWCreateDirectory(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint8_t accessMask) {
  return keslo::forward<87, NWCCODE>(conn, dirHandle, path, accessMask);
}

NWCCODE NWDeallocateDirectoryHandle(NWCONN_HANDLE conn, uint8_t dirHandle) {
  return keslo::forward<88, NWCCODE>(conn, dirHandle);
}

// The result goes to a 16-bit variable. The mask in NWAllocTemporaryDirectoryHandle is 8 bits
// wide, so variables for the two calls are not interchangeable.
NWCCODE NWGetEffectiveRights(NWCONN_HANDLE conn, uint8_t dirHandle, const char* path, uint16_t* rights) {
  return keslo::forward<92, NWCCODE>(conn, dirHandle, path, rights);
}

// Each argument takes a whole 64-bit place in a helper request, so the 16-bit service type is
// args[1] and the 32-bit handle args[2], with no packing between them.
NWCCODE NWPSCfgAddNServer(uint16_t serviceType, uint32_t handle, const char* printServer, const char* fileServer) {
  return keslo::forward<49, NWCCODE>(serviceType, handle, printServer, fileServer);
}

NWCCODE NWPSCfgAddPrinter(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer, uint32_t* printerNumber) {
  return keslo::forward<50, NWCCODE>(serviceType, handle, printServer, printer, printerNumber);
}

// The value is an untyped pointer, so what it points to must fit the attribute type passed beside
// it. The compiler cannot check that pairing.
NWCCODE NWPSCfgAddPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer, uint16_t attrType, const void* value) {
  return keslo::forward<51, NWCCODE>(serviceType, handle, printServer, printer, attrType, value);
}

NWCCODE NWPSCfgAddPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue, const char* volume) {
  return keslo::forward<52, NWCCODE>(serviceType, handle, queue, volume);
}

NWCCODE NWPSCfgAddPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType, const void* value) {
  return keslo::forward<53, NWCCODE>(serviceType, handle, queue, attrType, value);
}

NWCCODE NWPSCfgAddPrintServer(uint16_t serviceType, uint32_t handle, const char* printServer) {
  return keslo::forward<54, NWCCODE>(serviceType, handle, printServer);
}

NWCCODE NWPSCfgAddPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer, uint16_t attrType, const void* value) {
  return keslo::forward<55, NWCCODE>(serviceType, handle, printServer, attrType, value);
}

// The sequence goes by address here and by value in the next and end calls for the same list. An
// unbound slot leaves it unwritten, so go on to those calls only after a good result.
NWCCODE NWPSCfgGetFirstNServer(uint16_t serviceType, uint32_t handle, const char* printServer, NWPSSequence* sequence, char* fileServer) {
  return keslo::forward<63, NWCCODE>(serviceType, handle, printServer, sequence, fileServer);
}

// With the sequence passed by value, the client cannot change the caller's variable; any progress
// has to be kept behind that value.
NWCCODE NWPSCfgGetNextNServer(NWPSSequence sequence, char* fileServer) {
  return keslo::forward<64, NWCCODE>(sequence, fileServer);
}

NWCCODE NWPSCfgEndNextNServer(NWPSSequence sequence) {
  return keslo::forward<65, NWCCODE>(sequence);
}

// Both names are outputs here, although NWPSCfgGetFirstNServer takes printServer as input. The
// sequence also stands third instead of fourth.
NWCCODE NWPSCfgGetFirstPrinter(uint16_t serviceType, uint32_t handle, NWPSSequence* sequence, char* printServer, char* printer) {
  return keslo::forward<66, NWCCODE>(serviceType, handle, sequence, printServer, printer);
}

NWCCODE NWPSCfgGetNextPrinter(NWPSSequence sequence, char* printServer, char* printer) {
  return keslo::forward<67, NWCCODE>(sequence, printServer, printer);
}

NWCCODE NWPSCfgEndNextPrinter(NWPSSequence sequence) {
  return keslo::forward<68, NWCCODE>(sequence);
}

// The step that follows is QBNWPSCfgGetNextPrinterAttr in special_exports.cpp, on slot 70, between
// this slot 69 and the end call's 71. It is kept apart because its direct and helper forms differ
// in their argument count.
NWCCODE NWPSCfgGetFirstPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer, uint16_t attrType, NWPSSequence* sequence, void* value) {
  return keslo::forward<69, NWCCODE>(serviceType, handle, printServer, printer, attrType, sequence, value);
}

NWCCODE NWPSCfgEndNextPrinterAttr(NWPSSequence sequence) {
  return keslo::forward<71, NWCCODE>(sequence);
}

// The slots for this enumeration do not follow the order of use: end is 75, first is 76 and next,
// in special_exports.cpp, is 77.
NWCCODE NWPSCfgGetFirstPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType, NWPSSequence* sequence, void* value) {
  return keslo::forward<76, NWCCODE>(serviceType, handle, queue, attrType, sequence, value);
}

NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSSequence sequence) {
  return keslo::forward<75, NWCCODE>(sequence);
}

// Here the slots do follow the order of use: first 95, next 96 in special_exports.cpp, end 97.
NWCCODE NWPSCfgGetFirstPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer, uint16_t attrType, NWPSSequence* sequence, void* value) {
  return keslo::forward<95, NWCCODE>(serviceType, handle, printServer, attrType, sequence, value);
}

NWCCODE NWPSCfgEndNextPrintServerAttr(NWPSSequence sequence) {
  return keslo::forward<97, NWCCODE>(sequence);
}

NWCCODE NWPSCfgDeleteNServer(uint16_t serviceType, uint32_t handle, const char* printServer, const char* fileServer) {
  return keslo::forward<73, NWCCODE>(serviceType, handle, printServer, fileServer);
}

NWCCODE NWPSCfgDeletePrintQueue(uint16_t serviceType, uint32_t handle, const char* queue) {
  return keslo::forward<81, NWCCODE>(serviceType, handle, queue);
}

// The parameters are the same as for NWPSCfgAddPrintQueueAttr, value pointer included, so only
// slot 74 against 53 separates removing from adding.
NWCCODE NWPSCfgDeletePrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType, const void* value) {
  return keslo::forward<74, NWCCODE>(serviceType, handle, queue, attrType, value);
}

NWCCODE NWPSCfgDeletePrintServer(uint16_t serviceType, uint32_t handle, const char* printServer) {
  return keslo::forward<72, NWCCODE>(serviceType, handle, printServer);
}

NWCCODE NWPSCfgDeletePrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer, uint16_t attrType, const void* value) {
  return keslo::forward<98, NWCCODE>(serviceType, handle, printServer, attrType, value);
}

NWCCODE NWPSCfgDeletePrinter(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer) {
  return keslo::forward<89, NWCCODE>(serviceType, handle, printServer, printer);
}

NWCCODE NWPSCfgDeletePrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer, uint16_t attrType, const void* value) {
  return keslo::forward<94, NWCCODE>(serviceType, handle, printServer, printer, attrType, value);
}

NWCCODE NWPSCfgVerifyPrintQueue(uint16_t serviceType, uint32_t handle, const char* queue) {
  return keslo::forward<82, NWCCODE>(serviceType, handle, queue);
}

// Seven arguments go on, with the old value in args[6] and the new one in args[7] of a helper
// request. Both are const void*, so a swap would compile.
NWCCODE NWPSCfgModifyPrinterAttr(uint16_t serviceType, uint32_t handle, const char* printServer, const char* printer, uint16_t attrType, const void* oldValue, const void* newValue) {
  return keslo::forward<99, NWCCODE>(serviceType, handle, printServer, printer, attrType, oldValue, newValue);
}

// Without a printer name there is one argument fewer than in NWPSCfgModifyPrinterAttr, so the old
// value moves to args[5] and the new one to args[6].
NWCCODE NWPSCfgModifyPrintQueueAttr(uint16_t serviceType, uint32_t handle, const char* queue, uint16_t attrType, const void* oldValue, const void* newValue) {
  return keslo::forward<100, NWCCODE>(serviceType, handle, queue, attrType, oldValue, newValue);
}

NWCCODE NWPSCfgModifyPrintServerAttr(uint16_t serviceType, uint32_t handle, const char* printServer, uint16_t attrType, const void* oldValue, const void* newValue) {
  return keslo::forward<101, NWCCODE>(serviceType, handle, printServer, attrType, oldValue, newValue);
}

// The result is a handle, and its type steers forward. If it is a pointer type, the helper binding
// returns null without sending a request and an unbound slot also gives null; if it is an integer
// type, the helper's result is cast to it and an unbound slot gives -1.
NWDSContextHandle NWDSCreateContext(void) {
  return keslo::forward<1, NWDSContextHandle>();
}

// Slot 0 is an ordinary slot. Unbound is marked by a null entry or a request code of 0, not by the
// slot number.
NWDSCCODE NWDSFreeContext(NWDSContextHandle context) {
  return keslo::forward<0, NWDSCCODE>(context);
}

// The key is signed but is widened as unsigned for the helper: a key of -1 becomes
// 0x00000000FFFFFFFF. The untyped value must point to storage that suits the key.
NWDSCCODE NWDSGetContext(NWDSContextHandle context, int32_t key, void* value) {
  return keslo::forward<2, NWDSCCODE>(context, key, value);
}

NWDSCCODE NWDSSetContext(NWDSContextHandle context, int32_t key, const void* value) {
  return keslo::forward<3, NWDSCCODE>(context, key, value);
}

NWDSCCODE NWDSWhoAmI(NWDSContextHandle context, char* objectName) {
  return keslo::forward<4, NWDSCCODE>(context, objectName);
}

// The new buffer's handle comes back by address; the calls that use or free the buffer then take
// it by value. The 16-bit size limits a request to 65535.
NWDSCCODE NWDSAllocBuf(uint16_t size, NWDSBufHandle* buffer) {
  return keslo::forward<5, NWDSCCODE>(size, buffer);
}

NWDSCCODE NWDSInitBuf(NWDSContextHandle context, uint32_t operation, NWDSBufHandle buffer) {
  return keslo::forward<6, NWDSCCODE>(context, operation, buffer);
}

NWDSCCODE NWDSFreeBuf(NWDSBufHandle buffer) {
  return keslo::forward<13, NWDSCCODE>(buffer);
}

NWDSCCODE NWDSAllocFilter(NWDSFilterCursor* cursor) {
  return keslo::forward<7, NWDSCCODE>(cursor);
}

// The syntax argument is the only hint to what the untyped value points to, so the two must agree.
NWDSCCODE NWDSAddFilterToken(NWDSFilterCursor cursor, uint16_t token, const void* value, uint32_t syntax) {
  return keslo::forward<8, NWDSCCODE>(cursor, token, value, syntax);
}

NWDSCCODE NWDSPutFilter(NWDSContextHandle context, NWDSBufHandle buffer, NWDSFilterCursor cursor, uint32_t freeValue) {
  return keslo::forward<9, NWDSCCODE>(context, buffer, cursor, freeValue);
}

NWDSCCODE NWDSFreeFilter(NWDSFilterCursor cursor, uint32_t freeValue) {
  return keslo::forward<14, NWDSCCODE>(cursor, freeValue);
}

// These twelve arguments are the most a helper request can hold: with the leading 0 they fill
// args[13] exactly, objectInfo landing in args[12]. A thirteenth would not compile in forward.
NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, uint32_t scope, uint8_t searchAliases, NWDSBufHandle filter, uint32_t infoType, uint8_t allAttrs, NWDSBufHandle attrNames, int32_t* iterationHandle, uint32_t countObjectsToSearch, uint32_t* countObjectsSearched, NWDSBufHandle objectInfo) {
  return keslo::forward<10, NWDSCCODE>(context, baseObjectName, scope, searchAliases, filter, infoType, allAttrs, attrNames, iterationHandle, countObjectsToSearch, countObjectsSearched, objectInfo);
}

NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t* objectCount) {
  return keslo::forward<11, NWDSCCODE>(context, buffer, objectCount);
}

NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, NWDSBufHandle buffer, char* objectName, uint32_t* attrCount, NWDSObjectInfo* objectInfo) {
  return keslo::forward<12, NWDSCCODE>(context, buffer, objectName, attrCount, objectInfo);
}

// NWDSAbbreviateName has the same signature, so slots 15 and 16 alone keep the two conversions
// apart. The output has no length argument, so its size is the caller's duty.
NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName, char* canonicalName) {
  return keslo::forward<15, NWDSCCODE>(context, objectName, canonicalName);
}

NWDSCCODE NWDSAbbreviateName(NWDSContextHandle context, const char* objectName, char* abbreviatedName) {
  return keslo::forward<16, NWDSCCODE>(context, objectName, abbreviatedName);
}

NWDSCCODE NWDSLogin(NWDSContextHandle context, uint32_t optionsFlag, const char* objectName, const char* password, uint32_t validityPeriod) {
  return keslo::forward<17, NWDSCCODE>(context, optionsFlag, objectName, password, validityPeriod);
}

// Three strings of one type follow each other: subject in args[2], object in args[3] and attribute
// in args[4] of a helper request.
NWDSCCODE NWDSGetEffectiveRights(NWDSContextHandle context, const char* subjectName, const char* objectName, const char* attrName, uint32_t* privileges) {
  return keslo::forward<18, NWDSCCODE>(context, subjectName, objectName, attrName, privileges);
}

NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, NWDSBufHandle buffer, const char* attrName) {
  return keslo::forward<19, NWDSCCODE>(context, buffer, attrName);
}

NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, NWDSBufHandle buffer, uint32_t syntax, const void* value) {
  return keslo::forward<20, NWDSCCODE>(context, buffer, syntax, value);
}

// The iteration handle goes by value here, while NWDSSearch takes the address of one.
NWDSCCODE NWDSAddObject(NWDSContextHandle context, const char* objectName, uint32_t iterationHandle, uint8_t more, NWDSBufHandle objectInfo) {
  return keslo::forward<21, NWDSCCODE>(context, objectName, iterationHandle, more, objectInfo);
}

NWDSCCODE NWDSRemoveObject(NWDSContextHandle context, const char* objectName) {
  return keslo::forward<22, NWDSCCODE>(context, objectName);
}

// The object, the destination parent and the new relative name are all const char*, so their order
// is the only safeguard against a mix-up.
NWDSCCODE NWDSMoveObject(NWDSContextHandle context, const char* objectName, const char* destParentName, const char* destRDN) {
  return keslo::forward<28, NWDSCCODE>(context, objectName, destParentName, destRDN);
}

NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* objectName, char* distinguishedName, NWDSObjectInfo* objectInfo) {
  return keslo::forward<27, NWDSCCODE>(context, objectName, distinguishedName, objectInfo);
}

// The definition is passed as an address and its fields are not examined here, so the structure
// must have the layout the client expects.
NWDSCCODE NWDSDefineAttr(NWDSContextHandle context, const char* attrName, const NWDSAttrInfo* attrDef) {
  return keslo::forward<23, NWDSCCODE>(context, attrName, attrDef);
}

NWDSCCODE NWDSBeginClassItem(NWDSContextHandle context, NWDSBufHandle buffer) {
  return keslo::forward<24, NWDSCCODE>(context, buffer);
}

NWDSCCODE NWDSPutClassItem(NWDSContextHandle context, NWDSBufHandle buffer, const char* itemName) {
  return keslo::forward<25, NWDSCCODE>(context, buffer, itemName);
}

// The class items arrive in a buffer handle of the same type that NWDSBeginClassItem and
// NWDSPutClassItem work on.
NWDSCCODE NWDSDefineClass(NWDSContextHandle context, const char* className, const NWDSClassInfo* classInfo, NWDSBufHandle classItems) {
  return keslo::forward<26, NWDSCCODE>(context, className, classInfo, classItems);
}

NWDSCCODE NWDSChangeObjectPassword(NWDSContextHandle context, uint32_t optionsFlag, const char* objectName, const char* oldPassword, const char* newPassword) {
  return keslo::forward<115, NWDSCCODE>(context, optionsFlag, objectName, oldPassword, newPassword);
}

// No length accompanies the name buffer, unlike in NWGetDefaultNameContext, so the caller has to
// know how much room is needed.
NWCCODE NWGetPreferredConnName(char* preferredName, uint8_t* preferredType) {
  return keslo::forward<29, NWCCODE>(preferredName, preferredType);
}

NWCCODE NWSetPreferredDSTree(uint16_t length, const char* treeName) {
  return keslo::forward<30, NWCCODE>(length, treeName);
}

NWCCODE NWGetDefaultNameContext(uint16_t length, char* context) {
  return keslo::forward<31, NWCCODE>(length, context);
}

NWCCODE NWSetDefaultNameContext(uint16_t length, const char* context) {
  return keslo::forward<83, NWCCODE>(length, context);
}

NWDSCCODE NWIsDSServer(NWCONN_HANDLE conn, char* treeName) {
  return keslo::forward<32, NWDSCCODE>(conn, treeName);
}

// With no parameters the helper request is all zeros. An unbound slot gives -1, which is nonzero,
// so a plain test for nonzero does not distinguish it from other nonzero answers.
NWCCODE NWIsDSAuthenticated(void) {
  return keslo::forward<113, NWCCODE>();
}

}  // extern "C"

// This stands outside the extern "C" block, so the block's linkage does not apply to it.
BRELLOC_DEFINE_FILE_VERSION(Keslo, KESLO_API)
