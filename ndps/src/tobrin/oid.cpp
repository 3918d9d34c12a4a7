/*
 * Converts object identifiers between dotted text and their BER form: tag 6, one length byte, then
 * the arcs in base 128. The constructor encodes and oid_text decodes; bad text adds nothing to
 * ber_, bad bytes give nullopt.
 */
#include "oid.h"

#include <charconv>

namespace tobrin {

namespace {

std::string expand(std::string_view text) {
  if (text.substr(0, 2) == "N.") return "2.16.840.1.113719.1.4." + std::string(text.substr(2));
  if (text.substr(0, 2) == "D.") return "1.0.10175.1.0.0.6." + std::string(text.substr(2));
  return std::string(text);
}

// Base-128 digits are gathered lowest first and written in reverse, with the top bit on all but
// the last: 840 gives 86 48 hex.
void put_arc(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n--) out.push_back(static_cast<uint8_t>(tmp[n] | (n ? 0x80 : 0)));
}

}  // namespace

Oid::Oid(std::string_view dotted) {
  const std::string text = expand(dotted);
  std::vector<uint32_t> arcs;
  size_t pos = 0;
  // The <= lets an empty text or a trailing dot reach the empty-arc check and fail.
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('.', pos), text.size());
    uint32_t v = 0;
    const auto r = std::from_chars(text.data() + pos, text.data() + end, v);
    if (end == pos || r.ec != std::errc() || r.ptr != text.data() + end) return;
    arcs.push_back(v);
    pos = end + 1;
  }
  // The first two arcs share one number, 2.16 being 96, so under 0 and 1 the second must stay
  // below 40.
  if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return;
  std::vector<uint8_t> body;
  put_arc(body, arcs[0] * 40 + arcs[1]);
  for (size_t i = 2; i < arcs.size(); ++i) put_arc(body, arcs[i]);
  if (body.size() > 127) return;
  ber_.reserve(body.size() + 2);
  ber_.push_back(6);
  ber_.push_back(static_cast<uint8_t>(body.size()));
  for (uint8_t b : body) ber_.push_back(b);
}

std::optional<std::string> oid_text(const uint8_t* data, size_t length) {
  if (!data || length < 3 || data[0] != 6 || data[1] > 127 || size_t(data[1]) + 2 != length)
    return std::nullopt;
  std::string out;
  uint64_t v = 0;
  bool first = true;
  for (size_t i = 2; i < length; ++i) {
    v = (v << 7) | (data[i] & 0x7F);
    // Checked at each byte, so the 64-bit value cannot overflow.
    if (v > 0xFFFFFFFFu) return std::nullopt;
    if (data[i] & 0x80) continue;
    if (first) {
      const uint64_t a = v < 80 ? v / 40 : 2;
      out = std::to_string(a) + "." + std::to_string(v - a * 40);
      first = false;
    } else {
      out += "." + std::to_string(v);
    }
    v = 0;
  }
  if (first || (data[length - 1] & 0x80)) return std::nullopt;
  return out;
}

}  // namespace tobrin
