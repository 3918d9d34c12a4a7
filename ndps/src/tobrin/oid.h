// Object identifiers as the NDPS libraries take them: BER encodings (tag 6,
// length, contents), written in the code as dotted texts in which "N."
// stands for Novell's arc 2.16.840.1.113719.1.4. and "D." for the ISO DPA
// arc 1.0.10175.1.0.0.6.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ndpsclient.h"

namespace tobrin {

class Oid {
 public:
  Oid() = default;
  // An invalid text gives an empty identifier (valid() false).
  explicit Oid(std::string_view dotted);
  bool valid() const { return !ber_.empty(); }
  const std::vector<uint8_t>& ber() const { return ber_; }
  NDPSOid view() const { return {static_cast<uint32_t>(ber_.size()), ber_.data()}; }

 private:
  std::vector<uint8_t> ber_;
};

// The dotted text of an encoding from outside; nullopt when the encoding is
// not one whole identifier (wrong tag, length beyond the data, a component
// of more than 32 bits, a truncated last component).
std::optional<std::string> oid_text(const uint8_t* data, size_t length);

}  // namespace tobrin
