// SNMP messages as the discovery's answers arrive, decoded by the platform
// SNMP layer and printed the way the discovery reads them.
//
// A decoded message's community is cut to the caller's room and
// terminated; every binding's identifier and value lie within the limits
// and the received bytes; printing never writes past the text's size and
// always terminates.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "platform/snmp.h"

namespace ps = platform::snmp;

namespace {

constexpr uint8_t kCanary = 0xA5;

// Prints into a text of `size` bytes followed by guard bytes.
void check_print(const ps::Variable* v, size_t size) {
  std::vector<char> text(size + 8, static_cast<char>(kCanary));
  ps::sprint_objid(text.data(), size, v->name, v->name_length);
  FUZZ_CHECK(std::memchr(text.data(), 0, size) != nullptr);
  for (size_t i = size; i < text.size(); ++i) FUZZ_CHECK(static_cast<uint8_t>(text[i]) == kCanary);
  std::fill(text.begin(), text.end(), static_cast<char>(kCanary));
  ps::sprint_valueQuiet(text.data(), size, v->name, v->name_length, v);
  FUZZ_CHECK(std::memchr(text.data(), 0, size) != nullptr);
  for (size_t i = size; i < text.size(); ++i) FUZZ_CHECK(static_cast<uint8_t>(text[i]) == kCanary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> message(data, data + size);
  ps::Pdu* pdu = ps::snmp_pdu_create(0);
  FUZZ_CHECK(pdu != nullptr);
  uint8_t community[16];
  std::memset(community, kCanary, sizeof community);
  size_t community_length = 12;  // room for 11 characters and the terminator
  size_t length = message.size();
  long version = -1;
  if (ps::snmp_msg_Decode(message.data(), &length, community, &community_length, &version, pdu)) {
    FUZZ_CHECK(version == ps::kVersion1 || version == ps::kVersion2c);
    FUZZ_CHECK(community_length < 12);
    FUZZ_CHECK(community[community_length] == 0);
    for (size_t i = 12; i < sizeof community; ++i) FUZZ_CHECK(community[i] == kCanary);
    size_t count = 0;
    for (const ps::Variable* v = pdu->variables; v; v = v->next_variable) {
      FUZZ_CHECK(++count <= size);
      FUZZ_CHECK(v->name_length <= ps::kMaxOidLen);
      FUZZ_CHECK(v->string_length <= size);
      FUZZ_CHECK(v->objid_length <= ps::kMaxOidLen);
      check_print(v, 64);
      check_print(v, 1);
    }
  }
  ps::snmp_free_pdu(pdu);
  return 0;
}
