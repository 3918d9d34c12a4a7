// The helper's side of the exchange: one request record run through the
// stand-in client and answered.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/bytes.h"
#include "platform/nwclient.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"

namespace platform::nwhelper {

namespace {


// Turns one 64-bit argument slot back into a parameter. Integers are cut to the parameter's width,
// so 0x12345 given to a uint16_t parameter arrives as 0x2345. Pointers pass through uintptr_t,
// which keeps the cast valid where pointers are narrower than the slot.
template <typename T>
T from_arg(uint64_t v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<uintptr_t>(v));
  else
    return static_cast<T>(v);
}

// Expands the parameter list against the slots. Slots count from 1, hence I + 1: a function of two
// parameters reads a[1] and a[2], and a[0] is not touched. The caller must supply a slot for each
// parameter.
template <typename R, typename... A, size_t... I>
int64_t call_with(R (*fn)(A...), const uint64_t* a, std::index_sequence<I...>) {
  // An address would mean nothing to the process that asked, so a pointer result becomes 0 for
  // non-null and -1 for null. Other results are widened to 64 bits, with the sign kept for signed
  // types; a function returning void would not compile here.
  if constexpr (std::is_pointer_v<R>)
    return fn(from_arg<A>(a[I + 1])...) ? 0 : -1;
  else
    return static_cast<int64_t>(fn(from_arg<A>(a[I + 1])...));
}

// Calls the client function at p, of type Fn, with the rebuilt arguments.
template <typename Fn>
int64_t invoke(void* p, const uint64_t* a) {
  // The lambda's template parameters take the function type apart, so the argument count and types
  // come from the client's declaration and need not be repeated by hand. Fn is a plain function
  // type from decltype, so the untyped address is cast to Fn*.
  return [&]<typename R, typename... A>(R (*fn)(A...)) {
    return call_with(fn, a, std::index_sequence_for<A...>{});
  }(reinterpret_cast<Fn*>(p));
}

using Invoker = int64_t (*)(void*, const uint64_t*);
// One row of the dispatch table. The code selects the row, the name finds the address at run time,
// and the invoker knows the signature at compile time.
struct Entry {
  // Compared with the first two bytes of the request, and also the key for find_layout, so a
  // request needs both a row here and a layout.
  uint16_t code;
  const char* name;  // the client function, or null for the helper's own requests
  // Receives the address found by name as its first parameter. For the helper's own requests that
  // address is null, and their invokers ignore it.
  Invoker fn;
};

// Reads slot 2 and leaves slot 1 unused, unlike the client calls, whose slots follow the parameter
// order without gaps.
int64_t ipx_address(void*, const uint64_t* a) { return nwworld::ipx_get_address(from_arg<uint8_t*>(a[2])); }
int64_t ipx_init(void*, const uint64_t* a) { return nwworld::ipx_open(static_cast<uint16_t>(a[1])); }
int64_t ipx_send(void*, const uint64_t* a) {
  return nwworld::ipx_send(static_cast<uint16_t>(a[1]), from_arg<uint8_t*>(a[2]), from_arg<uint8_t*>(a[3]),
                           from_arg<uint8_t*>(a[4]), static_cast<uint32_t>(a[5]));
}
int64_t ipx_receive(void*, const uint64_t* a) {
  // The output buffers are HelperCall cells of kCellSize bytes, while the capacity is a number
  // taken from the request. Without the cap, a larger number would let the receive write past the
  // end of a cell.
  uint32_t capacity = std::min<uint32_t>(static_cast<uint32_t>(a[5]), HelperCall::kCellSize);
  return nwworld::ipx_receive(static_cast<uint16_t>(a[1]), from_arg<uint8_t*>(a[2]), from_arg<uint8_t*>(a[3]),
                              from_arg<uint8_t*>(a[4]), capacity, from_arg<uint32_t*>(a[6]));
}

// The rows are not in code order (112 follows 122) and there are gaps such as 90 and 120, so the
// code cannot serve as an index. The name and the decltype in a row must agree: the compiler
// checks that the declaration exists, but not that the string matches it, and a mismatch would
// call a function with the wrong signature.
const Entry kEntries[] = {
    {3, "NWScanObject", &invoke<decltype(NWScanObject)>},
    {4, "NWReadPropertyValue", &invoke<decltype(NWReadPropertyValue)>},
    {5, "NWCreateProperty", &invoke<decltype(NWCreateProperty)>},
    {6, "NWScanProperty", &invoke<decltype(NWScanProperty)>},
    {7, "NWCreateObject", &invoke<decltype(NWCreateObject)>},
    {8, "NWDeleteObject", &invoke<decltype(NWDeleteObject)>},
    {9, "NWRenameObject", &invoke<decltype(NWRenameObject)>},
    {10, "NWCCOpenConnByName", &invoke<decltype(NWCCOpenConnByName)>},
    {11, "NWPSCfgAddNServer", &invoke<decltype(NWPSCfgAddNServer)>},
    {12, "NWPSCfgAddPrinter", &invoke<decltype(NWPSCfgAddPrinter)>},
    {13, "NWPSCfgAddPrinterAttr", &invoke<decltype(NWPSCfgAddPrinterAttr)>},
    {14, "NWPSCfgAddPrintQueue", &invoke<decltype(NWPSCfgAddPrintQueue)>},
    {15, "NWPSCfgAddPrintQueueAttr", &invoke<decltype(NWPSCfgAddPrintQueueAttr)>},
    {16, "NWPSCfgAddPrintServer", &invoke<decltype(NWPSCfgAddPrintServer)>},
    {17, "NWPSCfgAddPrintServerAttr", &invoke<decltype(NWPSCfgAddPrintServerAttr)>},
    {18, "NWGetObjectID", &invoke<decltype(NWGetObjectID)>},
    {19, "NWGetConnectionHandle", &invoke<decltype(NWGetConnectionHandle)>},
    {20, "NWCCCloseConn", &invoke<decltype(NWCCCloseConn)>},
    {21, "NWCCScanConnRefs", &invoke<decltype(NWCCScanConnRefs)>},
    {22, "NWCCGetConnRefInfo", &invoke<decltype(NWCCGetConnRefInfo)>},
    {23, "NWPSCfgGetFirstNServer", &invoke<decltype(NWPSCfgGetFirstNServer)>},
    {24, "NWPSCfgGetNextNServer", &invoke<decltype(NWPSCfgGetNextNServer)>},
    {25, "NWPSCfgEndNextNServer", &invoke<decltype(NWPSCfgEndNextNServer)>},
    {26, "NWGetObjectName", &invoke<decltype(NWGetObjectName)>},
    {27, "NWAddObjectToSet", &invoke<decltype(NWAddObjectToSet)>},
    {28, "NWDeleteObjectFromSet", &invoke<decltype(NWDeleteObjectFromSet)>},
    {29, "NWCreateQueue", &invoke<decltype(NWCreateQueue)>},
    {30, "NWGetDefaultConnectionID", &invoke<decltype(NWGetDefaultConnectionID)>},
    {31, "NWAttachToFileServer", &invoke<decltype(NWAttachToFileServer)>},
    {32, "NWDestroyQueue", &invoke<decltype(NWDestroyQueue)>},
    {33, "NWDetachFromFileServer", &invoke<decltype(NWDetachFromFileServer)>},
    {34, "NWCCOpenConnByRef", &invoke<decltype(NWCCOpenConnByRef)>},
    {35, "NWAddTrusteeToDirectory", &invoke<decltype(NWAddTrusteeToDirectory)>},
    {36, "NWAllocTemporaryDirectoryHandle", &invoke<decltype(NWAllocTemporaryDirectoryHandle)>},
    {37, "NWChangeObjectPassword", &invoke<decltype(NWChangeObjectPassword)>},
    {38, "NWCreateDirectory", &invoke<decltype(NWCreateDirectory)>},
    {39, "NWDeallocateDirectoryHandle", &invoke<decltype(NWDeallocateDirectoryHandle)>},
    {40, "NWPSCfgGetFirstPrinter", &invoke<decltype(NWPSCfgGetFirstPrinter)>},
    {41, "NWPSCfgGetNextPrinter", &invoke<decltype(NWPSCfgGetNextPrinter)>},
    {42, "NWPSCfgEndNextPrinter", &invoke<decltype(NWPSCfgEndNextPrinter)>},
    {43, "NWPSCfgGetFirstPrinterAttr", &invoke<decltype(NWPSCfgGetFirstPrinterAttr)>},
    {44, "NWPSCfgGetNextPrinterAttr", &invoke<decltype(NWPSCfgGetNextPrinterAttr)>},
    {45, "NWPSCfgEndNextPrinterAttr", &invoke<decltype(NWPSCfgEndNextPrinterAttr)>},
    {46, "NWPSCfgGetFirstPrintQueueAttr", &invoke<decltype(NWPSCfgGetFirstPrintQueueAttr)>},
    {47, "NWPSCfgGetNextPrintQueueAttr", &invoke<decltype(NWPSCfgGetNextPrintQueueAttr)>},
    {48, "NWPSCfgEndNextPrintQueueAttr", &invoke<decltype(NWPSCfgEndNextPrintQueueAttr)>},
    {49, "NWPSCfgDeleteNServer", &invoke<decltype(NWPSCfgDeleteNServer)>},
    {50, "NWPSCfgDeletePrintQueue", &invoke<decltype(NWPSCfgDeletePrintQueue)>},
    {51, "NWPSCfgDeletePrintQueueAttr", &invoke<decltype(NWPSCfgDeletePrintQueueAttr)>},
    {52, "NWPSCfgDeletePrintServer", &invoke<decltype(NWPSCfgDeletePrintServer)>},
    {53, "NWPSCfgVerifyPrintQueue", &invoke<decltype(NWPSCfgVerifyPrintQueue)>},
    {54, "NWDSAbbreviateName", &invoke<decltype(NWDSAbbreviateName)>},
    {55, "NWDSAddFilterToken", &invoke<decltype(NWDSAddFilterToken)>},
    {56, "NWDSAddObject", &invoke<decltype(NWDSAddObject)>},
    {57, "NWDSAllocBuf", &invoke<decltype(NWDSAllocBuf)>},
    {58, "NWDSAllocFilter", &invoke<decltype(NWDSAllocFilter)>},
    {59, "NWDSBeginClassItem", &invoke<decltype(NWDSBeginClassItem)>},
    {60, "NWDSCanonicalizeName", &invoke<decltype(NWDSCanonicalizeName)>},
    {61, "NWDSCreateContext", &invoke<decltype(NWDSCreateContext)>},
    {62, "NWDSDefineAttr", &invoke<decltype(NWDSDefineAttr)>},
    {63, "NWDSDefineClass", &invoke<decltype(NWDSDefineClass)>},
    {64, "NWDSFreeBuf", &invoke<decltype(NWDSFreeBuf)>},
    {65, "NWDSFreeContext", &invoke<decltype(NWDSFreeContext)>},
    {66, "NWDSFreeFilter", &invoke<decltype(NWDSFreeFilter)>},
    {67, "NWDSGetContext", &invoke<decltype(NWDSGetContext)>},
    {68, "NWDSGetEffectiveRights", &invoke<decltype(NWDSGetEffectiveRights)>},
    {69, "NWDSGetObjectCount", &invoke<decltype(NWDSGetObjectCount)>},
    {70, "NWDSGetObjectName", &invoke<decltype(NWDSGetObjectName)>},
    {71, "NWDSInitBuf", &invoke<decltype(NWDSInitBuf)>},
    {72, "NWDSLogin", &invoke<decltype(NWDSLogin)>},
    {73, "NWDSMoveObject", &invoke<decltype(NWDSMoveObject)>},
    {74, "NWDSPutAttrName", &invoke<decltype(NWDSPutAttrName)>},
    {75, "NWDSPutAttrVal", &invoke<decltype(NWDSPutAttrVal)>},
    {76, "NWDSPutClassItem", &invoke<decltype(NWDSPutClassItem)>},
    {77, "NWDSPutFilter", &invoke<decltype(NWDSPutFilter)>},
    {78, "NWDSReadObjectInfo", &invoke<decltype(NWDSReadObjectInfo)>},
    {79, "NWDSRemoveObject", &invoke<decltype(NWDSRemoveObject)>},
    {80, "NWDSSearch", &invoke<decltype(NWDSSearch)>},
    {81, "NWDSSetContext", &invoke<decltype(NWDSSetContext)>},
    {82, "NWDSWhoAmI", &invoke<decltype(NWDSWhoAmI)>},
    {83, "NWGetDefaultNameContext", &invoke<decltype(NWGetDefaultNameContext)>},
    {84, "NWGetPreferredConnName", &invoke<decltype(NWGetPreferredConnName)>},
    {85, "NWIsDSServer", &invoke<decltype(NWIsDSServer)>},
    {86, "NWSetDefaultNameContext", &invoke<decltype(NWSetDefaultNameContext)>},
    {87, "NWSetPreferredDSTree", &invoke<decltype(NWSetPreferredDSTree)>},
    {88, "NWPSCfgDeletePrinter", &invoke<decltype(NWPSCfgDeletePrinter)>},
    {89, "NWFreeUnicodeTables", &invoke<decltype(NWFreeUnicodeTables)>},
    {91, "NWGetConnectionInformation", &invoke<decltype(NWGetConnectionInformation)>},
    {92, "NWGetConnectionList", &invoke<decltype(NWGetConnectionList)>},
    {93, "NWGetEffectiveRights", &invoke<decltype(NWGetEffectiveRights)>},
    {94, "NWLlocaleconv", &invoke<decltype(NWLlocaleconv)>},
    {95, "NWPSCfgDeletePrinterAttr", &invoke<decltype(NWPSCfgDeletePrinterAttr)>},
    {96, "NWPSCfgGetFirstPrintServerAttr", &invoke<decltype(NWPSCfgGetFirstPrintServerAttr)>},
    {97, "NWPSCfgGetNextPrintServerAttr", &invoke<decltype(NWPSCfgGetNextPrintServerAttr)>},
    {98, "NWPSCfgEndNextPrintServerAttr", &invoke<decltype(NWPSCfgEndNextPrintServerAttr)>},
    {99, "NWPSCfgDeletePrintServerAttr", &invoke<decltype(NWPSCfgDeletePrintServerAttr)>},
    {100, "NWPSCfgModifyPrinterAttr", &invoke<decltype(NWPSCfgModifyPrinterAttr)>},
    {101, "NWPSCfgModifyPrintQueueAttr", &invoke<decltype(NWPSCfgModifyPrintQueueAttr)>},
    {102, "NWPSCfgModifyPrintServerAttr", &invoke<decltype(NWPSCfgModifyPrintServerAttr)>},
    {118, "NWGetBinderyAccessLevel", &invoke<decltype(NWGetBinderyAccessLevel)>},
    {119, "NWIsDSAuthenticated", &invoke<decltype(NWIsDSAuthenticated)>},
    {121, "NWCCGetConnRef", &invoke<decltype(NWCCGetConnRef)>},
    {122, "NWDSChangeObjectPassword", &invoke<decltype(NWDSChangeObjectPassword)>},
    {112, nullptr, &ipx_address},
    {114, nullptr, &ipx_init},
    {115, nullptr, &ipx_send},
    {116, nullptr, &ipx_receive},
};

// The client's functions are taken from the client library itself, by name,
// so that a process that also holds the layer's functions of the same names
// (a test running the helper in-process) still reaches the client.
void* client_library() {
  // The initializer runs once, at the first call, and is thread-safe as a static local. A null
  // result is kept as well, so a failed lookup is not tried again. The handle is not closed, which
  // keeps addresses taken from it valid.
  static void* handle = [] {
    Dl_info info{};
    // dladdr maps the address of a function known to belong to the client library to the path of
    // the object that holds it, so no path has to be configured.
    if (!dladdr(reinterpret_cast<void*>(&nwworld::clear_call_log), &info) || !info.dli_fname) return (void*)nullptr;
    // Opening a path that is already loaded gives a handle to that same object rather than a
    // second copy. dlsym on this handle then looks in the library and its dependencies instead of
    // the global search order.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_LOCAL);
  }();
  return handle;
}

// A linear search that returns the first row with the code, or null when there is none. The row is
// in a static table, so the pointer stays valid.
const Entry* entry(uint16_t code) {
  for (const Entry& e : kEntries)
    if (e.code == code) return &e;
  return nullptr;
}

// Writes the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11. The
// caller must have four bytes at p.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Returns false only when a record is too short, and then leaves the reply untouched. Each other
// outcome returns true and is told by the word at offset 6: 0 when the request was run, 1 when it
// was not. The spans must not overlap, because the reply is cleared before the request is read.
bool serve_request(std::span<const uint8_t> req, std::span<uint8_t> reply) {
  if (req.size() < kRequestSize || reply.size() < kReplySize) return false;
  // Clearing first means that fields nobody fills go out as zero, and that the word at offset 6
  // already says the request was run unless it is set below.
  std::fill(reply.begin(), reply.end(), 0);
  std::memcpy(reply.data(), req.data(), 6);  // code and slot echoed
  uint16_t code = platform::u16le_at(req, 0);
  // This request has no layout or table row. It starts the three parts of the client and reports
  // each result in its own word, at offsets 10, 14 and 18, so one failing does not hide the
  // others.
  if (code == kStateRequest) {
    using InitFn = NWCCODE (*)(void*, void*);
    using UnicodeFn = NWCCODE (*)(int32_t, int32_t);
    void* lib = client_library();
    // If the library or the function cannot be found, the pointer is null and the matching word
    // becomes -1, sent as 0xFFFFFFFF.
    auto init = lib ? reinterpret_cast<InitFn>(dlsym(lib, "NWCallsInit")) : nullptr;
    auto unicode = lib ? reinterpret_cast<UnicodeFn>(dlsym(lib, "NWInitUnicodeTables")) : nullptr;
    put32(&reply[10], static_cast<uint32_t>(nwworld::ipx_initialize()));
    put32(&reply[14], static_cast<uint32_t>(init ? init(nullptr, nullptr) : -1));
    put32(&reply[18], static_cast<uint32_t>(unicode ? unicode(0, 0) : -1));
    return true;
  }
  const Layout* layout = find_layout(code);
  const Entry* e = entry(code);
  // The helper's own requests have no name, so a null address is normal for them. The test below
  // therefore counts it as a failure only when the row has a name.
  void* fn = e && e->name && client_library() ? dlsym(client_library(), e->name) : nullptr;
  // Owns the storage behind the rebuilt pointers, so it must live until encode_reply has read the
  // outputs back. Its destructor wipes that storage on return.
  HelperCall call;
  // The order matters: decode dereferences the layout, so the null test must come first, and
  // arguments are rebuilt only once there is something to call.
  if (!layout || !e || (e->name && !fn) || !call.decode(*layout, req)) {
    put32(&reply[6], 1);  // not run
    return true;
  }
  int64_t result = e->fn(fn, call.args());
  call.encode_reply(*layout, result, reply);
  // encode_reply writes the code from the layout into the first two bytes. Copying the six bytes
  // again leaves the reply's head exactly as the request had it.
  std::memcpy(reply.data(), req.data(), 6);
  return true;
}


}  // namespace platform::nwhelper
