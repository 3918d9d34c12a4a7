// Object identifiers as the NDPS libraries hand them to the snap-in (BER
// encodings of status values, event identifiers, names).
//
// An encoding decodes only when it is one whole identifier of its announced
// length; a decoded text encodes again, and that encoding decodes to the
// same text.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "oid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto text = tobrin::oid_text(data, size);
  if (!text) return 0;
  FUZZ_CHECK(size >= 3 && data[0] == 6 && size_t(data[1]) + 2 == size);
  const tobrin::Oid again(*text);
  if (!again.valid()) {
    // Only an identifier too long for one length byte cannot be written again.
    FUZZ_CHECK(text->size() > 100);
    return 0;
  }
  const auto back = tobrin::oid_text(again.ber().data(), again.ber().size());
  FUZZ_CHECK(back && *back == *text);
  FUZZ_CHECK(again.ber().size() <= size);
  return 0;
}
