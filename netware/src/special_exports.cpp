// The exports that answer locally, the enumerators with a fourth argument
// and the layer's own IPX functions.
#include "exports.h"
#include "platform/nwhelper.h"

using keslo::Binding;
using keslo::forward;
using keslo::state;

namespace {

// Handles the exports whose behaviour differs between bindings, so that a plain forward would not
// do. Start-up calls answer from flags in the shared state when the helper is bound, and otherwise
// go to the client's slot. The attribute enumerators build a three-argument direct call or a
// four-argument helper request. The IPX functions skip the slot tables and send fixed request
// codes through ipx_request.
constexpr int32_t kLocalFailure = 0x88FF;

// The three enumerators: the client's function takes three arguments, the
// helper request four.
template <int Slot>
NWCCODE next_attr(NWPSSequence sequence, const char* name, void* value, uint16_t attrType) {
  keslo::State& s = state();
  if (s.binding == Binding::Direct) {
    using Fn = NWCCODE (*)(NWPSSequence, const char*, void*);
    auto fn = reinterpret_cast<Fn>(s.entries[Slot]);
    // The direct function has no place for the attribute type, so it is dropped here; the helper
    // gets it in args[4].
    return fn ? fn(sequence, name, value) : -1;
  }
  if (s.binding == Binding::Helper) {
    uint64_t args[13] = {0, sequence, keslo::to_arg(name), keslo::to_arg(value), attrType};
    return keslo::helper_call(keslo::function_table()[Slot].request, args);
  }
  return -1;
}

NWCCODE ipx_request(uint16_t code, std::initializer_list<uint64_t> a) {
  // Values start at index 1 because args[0] stays 0, as in forward. The array has room for twelve;
  // the longest list here, in KesloIPXReceivePacket, has six.
  uint64_t args[13] = {0};
  size_t i = 1;
  for (uint64_t v : a) args[i++] = v;
  return keslo::helper_call(code, args);
}

}  // namespace

extern "C" {

NWCCODE NWCallsInit(void*, void*) {
  keslo::State& s = state();
  // With no binding no client is there to report.
  if (s.binding == Binding::None) return -1;
  return s.startup_status;
}

NWCCODE NWInitUnicodeTables(int32_t countryCode, int32_t codePage) {
  keslo::State& s = state();
  // Nothing is sent to the helper and both arguments are ignored; a nonzero flag gives the failure
  // code.
  if (s.binding == Binding::Helper) return s.unicode_flag ? kLocalFailure : 0;
  return forward<33, NWCCODE>(countryCode, codePage);
}

int32_t IPXInitialize(uint32_t* taskId, uint16_t maxEcbs, uint16_t maxPacketSize) {
  keslo::State& s = state();
  // In this case taskId is not written, even when the result is 0.
  if (s.binding == Binding::Helper) return s.ipx_flag ? kLocalFailure : 0;
  return forward<40, int32_t>(taskId, maxEcbs, maxPacketSize);
}

NWLConv* NWLlocaleconv(NWLConv* record) {
  keslo::State& s = state();
  if (s.binding == Binding::Helper) {
    if (!record) return nullptr;
    uint64_t args[13] = {0, keslo::to_arg(record)};
    // The request is sent by hand because forward returns null for pointer results in the helper
    // binding. The 94 is a request code, while the slot used below is 93.
    return keslo::helper_call(94, args) == 0 ? record : nullptr;
  }
  return forward<93, NWLConv*>(record);
}

NWCCODE QBNWPSCfgGetNextPrinterAttr(NWPSSequence sequence, const char* printer, void* value, uint16_t attrType) {
  return next_attr<70>(sequence, printer, value, attrType);
}

NWCCODE QBNWPSCfgGetNextPrintQueueAttr(NWPSSequence sequence, const char* queue, void* value, uint16_t attrType) {
  return next_attr<77>(sequence, queue, value, attrType);
}

NWCCODE QBNWPSCfgGetNextPrintServerAttr(NWPSSequence sequence, const char* printServer, void* value,
                                        uint16_t attrType) {
  return next_attr<96>(sequence, printServer, value, attrType);
}

// The layer's IPX functions always go to the helper; in the other bindings
// there is none, and they give 0x8801.
NWCCODE KesloIPXInit(uint16_t socket) { return ipx_request(114, {socket}); }

NWCCODE KesloIPXSendPacket(uint16_t socket, const uint8_t* network, const uint8_t* node, const void* data,
                           uint32_t length) {
  return ipx_request(115, {socket, keslo::to_arg(network), keslo::to_arg(node), keslo::to_arg(data), length});
}

NWCCODE KesloIPXReceivePacket(uint16_t socket, uint8_t* network, uint8_t* node, void* data, uint32_t capacity,
                              uint32_t* received) {
  return ipx_request(116, {socket, keslo::to_arg(network), keslo::to_arg(node), keslo::to_arg(data), capacity,
                           keslo::to_arg(received)});
}

// Nothing is sent and the socket is ignored, so this succeeds in every binding.
NWCCODE KesloIPXDeInit(uint16_t) { return 0; }

NWCCODE KesloIPXGetInternetAddress(uint32_t ignored, uint8_t* address) {
  return ipx_request(112, {ignored, keslo::to_arg(address)});
}

}  // extern "C"
