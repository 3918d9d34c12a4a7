// The transport library behind the seam.
#include <vector>

#include "platform/bytes.h"
#include "sarvid.h"
#include "transport.h"

namespace kestrad {

class SarvidTransport final : public Transport {
 public:
  int discover(int flags, int reserved) override { return QBCDiscoverBrellocs(flags, reserved); }

  // The result has count rows even when the transport filled fewer, and a count of 0 gives an
  // empty list. Rows left unfilled are read from zero bytes, so their type is 0.
  std::vector<DiscoveredDevice> list(uint16_t count) override {
    // One spare entry, zeroed, as the transport may fill fewer than asked.
    std::vector<QBCBrellocListEntry> entries(static_cast<size_t>(count) + 1);
    std::vector<uint8_t> raw(entries.size() * sizeof(QBCBrellocListEntry), 0);
    QBCGetBrellocList(reinterpret_cast<QBCBrellocListEntry*>(raw.data()), count);
    std::vector<DiscoveredDevice> out;
    platform::ByteReader r(raw);
    for (uint16_t i = 0; i < count; ++i) {
      DiscoveredDevice d;
      // These three reads walk packed bytes, 9 + 17 + 2 = 28 per row, so row 1 starts at byte 28.
      // Changing one width or the order shifts everything read after it.
      d.name = r.fixed_string(9);
      d.address = r.fixed_string(17);
      d.type = r.i16le();
      out.push_back(std::move(d));
    }
    return out;
  }

  uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                uint16_t request_length, void* reply, uint16_t* reply_length) override {
    return QBCSendCommand(name, command, cls, request, request_length, reply, reply_length);
  }

  uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                   uint16_t request_length, void* reply, uint16_t* reply_length,
                   uint32_t timeout_s, uint32_t tries) override {
    return QBCSendCommandEx(name, command, cls, request, request_length, reply, reply_length,
                            timeout_s, tries, 0, 0);
  }

  int remap(const char* old_name, const char* new_name) override {
    return QBCRemapNameToBrelloc(old_name, new_name);
  }

  std::string listed_name(const char* name) override {
    // Zeroed and one byte longer than the list's name field, so a name filling that field still
    // ends in a NUL.
    char listed[sizeof(QBCBrellocListEntry::szName) + 1] = {};
    if (!QBCGetBrellocListName(name, listed, sizeof listed)) return {};
    return listed;
  }
};

// Built on the first call and shared by later ones; callers hold a reference and must not delete
// it.
Transport& sarvid_transport() {
  static SarvidTransport instance;
  return instance;
}

}  // namespace kestrad
