// The records of the NetWare helper exchange, both ways: a request record
// as the helper program reads it from its caller (`nwhelper::serve_request`,
// run against a small world), and a reply record as the client layer reads
// it back into its caller's buffers (`nwhelper::decode_reply`).
//
// The first byte chooses the side; the second a request layout; then the
// helper side takes the rest as the request (cut or padded with zeros to its
// size; with the first byte's bit 1 set the code is the chosen layout's),
// and the layer side takes the caller's arguments (a 16-bit value each),
// then the reply.
//
// The helper answers every whole request with the code and slot echoed and
// error 0 or 1, and a request it did not run leaves the rest of the reply
// empty. The layer writes no output past the room its caller gave (every
// output buffer is exactly that size on the heap), and a reply it refuses
// as too long or not carried writes no output at all.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/nwclient.h"
#include "platform/nwhelper.h"
#include "platform/nwworld.h"

namespace nwh = platform::nwhelper;

namespace {

constexpr const char* kWorld = R"({
  "attached": ["FS1"],
  "file_servers": [{"name": "FS1", "tree": "ACME",
    "objects": [{"name": "PR1", "type": "0x0700", "id": 16, "password": "pw",
                 "properties": [{"name": "NET_ADDRESS", "hex": "00112233"}]},
                {"name": "ADMIN", "type": 1, "id": 17}],
    "print_servers": [{"name": "PS1", "printers": [{"name": "PS1", "number": 0}]}],
    "queues": [{"name": "Q1", "attributes": {"31": ["PS1"]}}]}],
  "directory": {"tree": "ACME", "context": "ACME", "user": "ADMIN.ACME",
    "objects": [{"name": "ACME", "class": "Organization"},
                {"name": "ADMIN.ACME", "class": "User", "password": "pw"}]},
  "ipx": {"address": "0a0000010000000a0001", "packets": [{"socket": 34744, "data": "0102"}]}
})";

uint32_t u32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }

void helper_side(uint8_t flags, const nwh::Layout& layout, const uint8_t* data, size_t size) {
  std::string error;
  FUZZ_CHECK(nwworld::load_fixture_text(kWorld, &error));
  std::vector<uint8_t> request(nwh::kRequestSize, 0), reply(nwh::kReplySize, 0xCC);
  std::memcpy(request.data(), data, std::min(size, request.size()));
  if (flags & 2) {
    request[0] = static_cast<uint8_t>(layout.code);
    request[1] = static_cast<uint8_t>(layout.code >> 8);
  }
  FUZZ_CHECK(nwh::serve_request(request, reply));
  FUZZ_CHECK(std::memcmp(reply.data(), request.data(), 6) == 0);
  const uint32_t status = u32(&reply[6]);
  FUZZ_CHECK(status == 0 || status == 1);
  if (status == 1)
    for (size_t i = 10; i < reply.size(); ++i) FUZZ_CHECK(reply[i] == 0);
  // A record shorter than its size is not answered.
  FUZZ_CHECK(!nwh::serve_request(std::span(request).first(nwh::kRequestSize - 1), reply));
}

// Room of a reply field: up to the next field's start, or the record's end.
size_t room_of(const nwh::Layout& layout, uint16_t offset) {
  size_t end = nwh::kReplySize;
  for (const nwh::OutField& f : layout.out)
    if (f.offset > offset && f.offset < end) end = f.offset;
  return end - offset;
}

void layer_side(const nwh::Layout& layout, const uint8_t* data, size_t size) {
  constexpr size_t kArgBytes = 2 * nwh::HelperCall::kMaxArgs;
  if (size < kArgBytes) return;
  std::vector<uint8_t> reply(data + kArgBytes, data + size);
  reply.resize(nwh::kReplySize, 0);
  uint64_t args[nwh::HelperCall::kMaxArgs + 1] = {};
  for (size_t i = 1; i <= nwh::HelperCall::kMaxArgs; ++i)
    args[i] = static_cast<uint64_t>(data[2 * i - 2] | data[2 * i - 1] << 8);

  // The caller's output rooms, as each output field says (a length the
  // caller asks for fits the reply: the request would not have gone).
  size_t room[nwh::HelperCall::kMaxArgs + 1] = {};
  auto need = [&](uint8_t arg, size_t n) {
    if (arg >= 1 && arg <= nwh::HelperCall::kMaxArgs) room[arg] = std::max(room[arg], n);
  };
  for (const nwh::OutField& f : layout.out) {
    if (f.kind == nwh::Out::BytesArg) args[f.aux] = std::min<uint64_t>(args[f.aux], room_of(layout, f.offset));
  }
  for (const nwh::OutField& f : layout.out) {
    switch (f.kind) {
      case nwh::Out::Store32: need(f.arg, f.k + 4u); break;
      case nwh::Out::StoreU16: need(f.arg, 4); break;
      case nwh::Out::Store16: need(f.arg, 2); break;
      case nwh::Out::Store8: need(f.arg, 1); break;
      case nwh::Out::Str: need(f.arg, f.k + (f.len ? f.len : static_cast<uint16_t>(args[f.aux]))); break;
      case nwh::Out::Bytes: need(f.arg, f.len); break;
      case nwh::Out::BytesArg: need(f.arg, args[f.aux]); break;
      case nwh::Out::PsImage: need(f.arg, nwh::kPsBufferSize); break;
      case nwh::Out::Context: need(f.arg, 257); break;
      case nwh::Out::Received:
        need(f.arg, args[f.aux]);
        need(static_cast<uint8_t>(f.len), 4);
        break;
      case nwh::Out::Locale: need(f.arg, sizeof(NWLConv)); break;
      case nwh::Out::ConnList: need(f.arg, 4 * static_cast<uint16_t>(args[f.aux])); break;
    }
  }
  std::unique_ptr<uint8_t[]> buffers[nwh::HelperCall::kMaxArgs + 1];
  for (size_t i = 1; i <= nwh::HelperCall::kMaxArgs; ++i) {
    if (!room[i]) continue;
    buffers[i].reset(new uint8_t[room[i]]);
    std::memset(buffers[i].get(), 0xA5, room[i]);
    args[i] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffers[i].get()));
  }

  const int32_t result = nwh::decode_reply(layout, reply, args);
  int32_t carried = 0;
  if (layout.result_bits == 16) carried = nwh::widen16(static_cast<uint16_t>(reply[10] | reply[11] << 8));
  if (layout.result_bits == 32) carried = static_cast<int32_t>(u32(&reply[10]));
  if (result == carried) return;
  FUZZ_CHECK(result == nwh::kTooLong || result == nwh::kAttrNotCarried);
  for (size_t i = 1; i <= nwh::HelperCall::kMaxArgs; ++i)
    for (size_t b = 0; b < room[i]; ++b) FUZZ_CHECK(buffers[i][b] == 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::vector<nwh::Layout>& layouts = nwh::layouts();
  const nwh::Layout& layout = layouts[data[1] % layouts.size()];
  if (data[0] & 1)
    layer_side(layout, data + 2, size - 2);
  else
    helper_side(data[0], layout, data + 2, size - 2);
  return 0;
}
