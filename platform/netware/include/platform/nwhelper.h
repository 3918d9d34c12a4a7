// The records with which the NetWare client layer (keslo) carries one client
// call to the helper program (tremsa) and back: a 2674-byte request and a
// 1090-byte reply, little-endian, one layout per request code.
//
// The layouts are data (one table); both sides read them:
//  - the layer encodes a call's arguments into a request (encode_request) and
//    copies the reply's outputs to the caller (decode_reply);
//  - the helper rebuilds the arguments from a request in storage of its own
//    (HelperCall), runs the client function and encodes the reply.
// Every text, data and length is checked against the room of its field and
// the caller's room: nothing is cut silently on the way out, nothing is
// copied past a buffer on the way in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace nwhelper {

constexpr size_t kRequestSize = 2674;
constexpr size_t kReplySize = 1090;
constexpr size_t kSlotCount = 20;
constexpr uint16_t kStateRequest = 2;

// Result codes of the exchange itself.
constexpr int32_t kNoAnswer = 0x8801;
constexpr int32_t kAttrNotCarried = 0x8811;
constexpr int32_t kTooLong = 0x880E;

// Request field kinds.
enum class In : uint8_t {
  Arg32,      // argument as a 32-bit value
  Low16,      // its low 16 bits
  Low8,       // its low 8 bits
  Deref32,    // the 32-bit value at argument + k (0 when the pointer is null)
  Deref16,    // its low 16 bits
  Str,        // the text at argument + k, with its NUL (empty when null)
  Bytes,      // len bytes from the argument
  BytesArg,   // as many bytes as argument `aux` says
  Zero32,     // a 32-bit 0
  PsImage,    // print-services attribute image of type argument `aux` from the argument
  DsImage,    // directory value image of syntax argument `aux` from the argument
  Context,    // NWDSSetContext value by key argument `aux`
  Filter,     // NWDSAddFilterToken value by token argument `aux` (syntax argument aux2)
};

// Reply field kinds.
enum class Out : uint8_t {
  Store32,    // 32-bit value -> [argument]
  StoreU16,   // 16-bit value -> [argument] as 32 bits, zero-extended
  Store16,    // 16 bits -> argument
  Store8,     // 8 bits -> argument
  Str,        // text -> argument + k, caller's room `len` (or argument `aux` when len is 0)
  Bytes,      // len bytes -> argument
  BytesArg,   // as many bytes as argument `aux` says -> argument
  PsImage,    // attribute image of type argument `aux` -> caller's buffer
  Context,    // NWDSGetContext value by key argument `aux`
  Received,   // request 116: count at 534 -> [argument `len`], that many bytes at 22, caller's room argument `aux`
  Locale,     // request 94: the packed locale record
  ConnList,   // request 92: count at 14, handles from 16 into argument, room argument `aux`
};

enum : uint8_t { kOnZero = 1, kIfNotNull = 2 };

struct InField {
  uint16_t offset;
  In kind;
  uint8_t arg;   // 1-based argument number (0: none)
  uint16_t k;    // offset into the structure at the argument
  uint16_t len;  // Bytes: count
  uint8_t aux;   // second argument number
  uint8_t aux2;
};

struct OutField {
  uint16_t offset;
  Out kind;
  uint8_t arg;
  uint16_t k;
  uint16_t len;  // Bytes: count; Str: caller's room
  uint8_t aux;
  uint8_t flags;
};

struct Layout {
  uint16_t code;
  const char* name;
  uint8_t argc;
  uint8_t result_bits;  // 16, 32, or 0 (no result field)
  std::vector<InField> in;
  std::vector<OutField> out;
};

// Every request code of the helper (3 to 122; 2 is the state request).
const std::vector<Layout>& layouts();
const Layout* find_layout(uint16_t code);

// 16-bit client codes from 0xF000 up are sign-extended, others zero-extended.
int32_t widen16(uint16_t v);

// ---- layer side ----------------------------------------------------------
// Fills `request` (already cleared by the caller, slot index in place) with
// the code and arguments. 0, or kAttrNotCarried / kTooLong without writing a
// usable record.
int32_t encode_request(const Layout& layout, const uint64_t* args, std::span<uint8_t> request);
// Reads the result and copies the outputs to the caller. A reply length that
// does not fit the caller's room gives kTooLong and copies nothing.
int32_t decode_reply(const Layout& layout, std::span<const uint8_t> reply, const uint64_t* args);

// ---- helper side ---------------------------------------------------------
// The arguments of one call rebuilt in storage owned by the call.
class HelperCall {
 public:
  static constexpr size_t kMaxArgs = 12;
  static constexpr size_t kCellSize = 4096;
  HelperCall() = default;
  HelperCall(const HelperCall&) = delete;
  HelperCall& operator=(const HelperCall&) = delete;
  ~HelperCall();  // wipes the storage: it may hold passwords
  // False when the request does not decode (unknown code, text without room).
  bool decode(const Layout& layout, std::span<const uint8_t> request);
  const uint64_t* args() const { return args_.data(); }
  // Writes code, slot, error 0, the result and the outputs into reply.
  void encode_reply(const Layout& layout, int64_t result, std::span<uint8_t> reply) const;
  // For the call log: whether argument n came from a password field.
  std::span<const uint8_t> cell(size_t arg) const;

 private:
  uint8_t* cell_for(size_t arg);
  std::array<uint64_t, kMaxArgs + 1> args_{};
  std::array<std::unique_ptr<std::vector<uint8_t>>, kMaxArgs + 1> cells_;
};

// Runs one request record through the stand-in NetWare client (libnwclient)
// and writes its reply (code and slot echoed; error 1 when the request could
// not be run). Implemented in the nwhelper_server library. False when the
// records are too short to answer.
bool serve_request(std::span<const uint8_t> request, std::span<uint8_t> reply);

// ---- value images --------------------------------------------------------
constexpr size_t kPsImageSize = 1074;
constexpr size_t kPsDataMax = 1072;
constexpr size_t kPsBufferSize = 1104;  // the caller's buffer of a get

enum class PsKind { NotCarried, Text, Data, NotifyEntry, NameValue, NumberText };
PsKind ps_kind(uint16_t type);
// Native value (as the caller passes it) -> image. 0, kAttrNotCarried or kTooLong.
int32_t ps_to_image(uint16_t type, const void* value, std::span<uint8_t> image);
// Image -> the native value built in buffer (kPsBufferSize bytes): the
// structure first, what it points at behind it.
int32_t ps_from_image(uint16_t type, std::span<const uint8_t> image, void* buffer);

// Directory values by syntax. to_image: bytes written into image, or -1 when
// the value does not fit (kTooLong) ; 0 for a syntax that carries nothing.
int ds_to_image(uint32_t syntax, const void* value, std::span<uint8_t> image);
// Image -> native value in buffer (kCellSize bytes). False when malformed.
bool ds_from_image(uint32_t syntax, std::span<const uint8_t> image, void* buffer, size_t size);

}  // namespace nwhelper
}  // namespace platform
