/*
 * Turns a list of Scalar items into one SNMP request and brings the answers back into the same
 * items. device_oid builds the base object identifier, and query_scalars describes each item as a
 * list entry pointing to the memory SNMPQuery works on. Numbers are exchanged directly in the
 * item; texts go through temporary buffers and are copied back only after a successful read.
 */
#include "snmpio.h"

#include <cstring>
#include <memory>

#include "command.h"
#include "platform/bytes.h"
#include "ports.h"

namespace ormidel {

std::vector<uint16_t> device_oid(std::initializer_list<uint16_t> tail) {
  std::vector<uint16_t> oid{0};
  oid.insert(oid.end(), std::begin(kEnterpriseArc), std::end(kEnterpriseArc));
  oid.push_back(2);
  oid.push_back(4);
  oid.insert(oid.end(), tail.begin(), tail.end());
  // Element 0 holds the count of the numbers after it, so it is set last, once the tail is in.
  oid[0] = static_cast<uint16_t>(oid.size() - 1);
  return oid;
}

unsigned long query_scalars(SNMPAccess& access, SNMP_OPCODE opcode, const GENADDR& peer,
                            const std::string& community, std::initializer_list<uint16_t> base,
                            std::vector<Scalar>& items, unsigned long max_message, uint32_t index_value,
                            uint32_t* answered_index) {
  const std::vector<uint16_t> oid = device_oid(base);
  SNMPListEntry index[] = {{0, 2, &index_value, nullptr}};
  // The entries hold pointers into these vectors and into items, so none of them may be resized
  // before SNMPQuery returns.
  std::vector<SNMPListEntry> groups(items.size());
  std::vector<uint32_t> lengths(items.size());
  std::vector<std::unique_ptr<uint8_t[]>> buffers(items.size());
  std::vector<size_t> sizes(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Scalar& s = items[i];
    if (s.text) {
      if (opcode == SNMP_OP_SET) {
        // The extra byte stays zero and ends the text but is not counted: "abc" takes 4 bytes and
        // has length 3.
        sizes[i] = s.value.size() + 1;
        buffers[i] = std::make_unique<uint8_t[]>(sizes[i]);
        std::copy(s.value.begin(), s.value.end(), buffers[i].get());
        lengths[i] = static_cast<uint32_t>(s.value.size());
      } else {
        sizes[i] = s.room + 1;
        buffers[i] = std::make_unique<uint8_t[]>(sizes[i]);
        lengths[i] = s.room;
      }
      groups[i] = {s.column, 4, &lengths[i], buffers[i].get()};
    } else {
      groups[i] = {s.column, 2, &s.number, nullptr};
    }
  }
  unsigned long rc = access.SNMPQuery(opcode, peer, community.c_str(), max_message, oid.data(),
                                      {index, 1, groups.data(), groups.size()});
  if (answered_index) *answered_index = index_value;
  if (rc == SNMP_SUCCESS && opcode != SNMP_OP_SET) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].text) continue;
      // Bounds the copy by room even if the answer's length is larger: 300 against a room of 255
      // reads at most 255 bytes.
      const uint32_t n = std::min(lengths[i], items[i].room);
      // A text ends at its first NUL, as the device's fixed fields do.
      const char* text = reinterpret_cast<const char*>(buffers[i].get());
      items[i].value.assign(text, strnlen(text, n));
    }
  }
  // Runs after failures too, while the buffers still exist; the text in items is left to the
  // caller.
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].secret && buffers[i]) platform::secure_wipe(buffers[i].get(), sizes[i]);
  return rc;
}

unsigned long query_scalars(SNMP_OPCODE opcode, const GENADDR& peer, const std::string& community,
                            std::initializer_list<uint16_t> base, std::vector<Scalar>& items,
                            unsigned long max_message, uint32_t index, uint32_t* answered_index) {
  SNMPAccess access;
  return query_scalars(access, opcode, peer, community, base, items, max_message, index, answered_index);
}

}  // namespace ormidel
