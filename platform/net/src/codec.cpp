// Wire forms of the carriages: NetBIOS names and datagrams (RFC 1001/1002)
// and the IPX header carried in UDP (RFC 1234).
#include <algorithm>

#include "platform/bytes.h"
#include "platform/net.h"
#include "nbt_codec.h"

namespace platform::net {

// The result is exactly 16 bytes: up to 15 characters of text, spaces to fill, then the suffix.
// Text stops at its first NUL, longer text is cut at 15 characters, and case is kept as given.
// "AB" with suffix 0x20 becomes 'A', 'B', thirteen spaces and 0x20.
NetbiosName netbios_name(std::string_view text, uint8_t suffix) {
  NetbiosName n;
  n.fill(0x20);
  for (size_t i = 0; i < 15 && i < text.size() && text[i] != '\0'; ++i)
    n[i] = static_cast<uint8_t>(text[i]);
  n[15] = suffix;
  return n;
}

// Leaves out the suffix byte, so names that differ only in it give the same text. Only trailing
// spaces and NULs are stripped; inner ones stay, and a name of nothing but padding gives an empty
// string.
std::string netbios_text(const NetbiosName& name) {
  std::string s(name.begin(), name.begin() + 15);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Each byte becomes two letters from 'A' to 'P', high half first: 0x20 is written as 'C', 'A'. The
// 32 letters sit between a length byte of 0x20 and a zero root label, which makes 34 bytes and an
// empty scope.
std::array<uint8_t, 34> encode_netbios_name(const NetbiosName& name) {
  std::array<uint8_t, 34> out{};
  out[0] = 0x20;
  for (size_t i = 0; i < 16; ++i) {
    out[1 + 2 * i] = static_cast<uint8_t>('A' + (name[i] >> 4));
    out[2 + 2 * i] = static_cast<uint8_t>('A' + (name[i] & 0x0F));
  }
  out[33] = 0;
  return out;
}

namespace {

constexpr uint8_t kFirstFragment = 0x02;  // F bit; B node (SNT 00); M bit clear

// Reads one encoded name and skips its scope labels; a name coded as
// `known` is known's. A route not yet given a name (its coding all zero)
// matches nothing, so a datagram of zero bytes for a name is still refused.
bool read_name(ByteReader& r, NetbiosName* out, const NetbiosRoute* known = nullptr) {
  if (r.u8() != 0x20) return false;
  auto half = r.take(32);
  if (!r.ok()) return false;
  // Only the 32 letters are compared, past the length byte checked above. The scope that follows
  // is still walked on both paths, since the reader has to end up behind it.
  if (known && known->coded[0] == 0x20 && std::equal(half.begin(), half.end(), known->coded.begin() + 1)) {
    *out = known->name;
  } else {
    for (size_t i = 0; i < 16; ++i) {
      uint8_t hi = half[2 * i], lo = half[2 * i + 1];
      // Letters outside 'A' to 'P' would not fit in four bits once 'A' is subtracted. 'C', 'A'
      // gives (2 << 4) | 0 = 0x20.
      if (hi < 'A' || hi > 'P' || lo < 'A' || lo > 'P') return false;
      (*out)[i] = static_cast<uint8_t>(((hi - 'A') << 4) | (lo - 'A'));
    }
  }
  // Scope: labels until the zero-length root label, at most 255 bytes.
  size_t scope = 0;
  for (;;) {
    uint8_t len = r.u8();
    // A label has at most 63 bytes; larger values include compression pointers, which are refused
    // rather than followed.
    if (!r.ok() || len > 63) return false;
    if (len == 0) return true;
    // The length byte counts towards the 255 too, so a label of 5 bytes adds 6.
    scope += len + 1;
    if (scope > 255 || !r.skip(len)) return false;
  }
}

// Writes 12 bytes in the order network, node, socket; read_ipx_address must read them in the same
// order.
void write_ipx_address(ByteWriter& w, const IpxAddress& a) {
  w.u32be(a.network).bytes(a.node.data(), a.node.size()).u16be(a.socket);
}

IpxAddress read_ipx_address(ByteReader& r) {
  IpxAddress a;
  a.network = r.u32be();
  r.bytes(a.node.data(), a.node.size());
  a.socket = r.u16be();
  return a;
}

}  // namespace

void encode_nbt_into(const NbtDatagram& h, std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  encode_nbt_coded(h, encode_netbios_name(h.source), encode_netbios_name(h.destination), data, out);
}

void encode_nbt_coded(const NbtDatagram& h, const CodedName& src, const CodedName& dst,
                      std::span<const uint8_t> data, std::vector<uint8_t>& out) {
  // The fixed fields take 14 bytes and each coded name 34, so 10 bytes of data make a datagram of
  // 92. The writer works inside this span, so the size has to be exact before anything is written.
  out.resize(14 + src.size() + dst.size() + data.size());
  ByteWriter w{std::span<uint8_t>(out)};
  w.u8(static_cast<uint8_t>(h.type)).u8(kFirstFragment).u16be(h.id);
  w.u32be(h.source_ip).u16be(h.source_port);
  // This length leaves out the 14 fixed bytes: 10 bytes of data give 34 + 34 + 10 = 78. The 16-bit
  // field has room for at most 65467 bytes of data.
  w.u16be(static_cast<uint16_t>(src.size() + dst.size() + data.size()));
  w.u16be(0);  // packet offset
  w.bytes(src.data(), src.size()).bytes(dst.data(), dst.size());
  w.bytes(data.data(), data.size());
}

std::vector<uint8_t> encode_nbt_datagram(const NbtDatagram& d) {
  std::vector<uint8_t> out;
  encode_nbt_into(d, d.data, out);
  return out;
}

// The view in *data points into bytes and is valid only as long as they are. It is set on success
// alone, while h may be partly filled when the result is false.
bool decode_nbt_view(std::span<const uint8_t> bytes, NbtDatagram* h, std::span<const uint8_t>* data,
                     const NetbiosRoute* source, const NetbiosRoute* destination) {
  ByteReader r(bytes);
  uint8_t type = r.u8();
  uint8_t flags = r.u8();
  h->id = r.u16be();
  h->source_ip = r.u32be();
  h->source_port = r.u16be();
  uint16_t length = r.u16be();
  uint16_t offset = r.u16be();
  // One check covers all the reads above, because the reader remembers a failed one.
  if (!r.ok()) return false;
  // These are the direct unique, direct group and broadcast types; other NetBIOS datagram types
  // are refused.
  if (type < 0x10 || type > 0x12) return false;
  // Fragments (M bit, or not the first) are not reassembled.
  if ((flags & 0x01) || !(flags & kFirstFragment) || offset != 0) return false;
  if (length > r.remaining()) return false;
  // Names and data are read from the declared length only, so bytes after it are ignored and a
  // name cannot run into them.
  ByteReader body(r.take(length));
  if (!read_name(body, &h->source, source) || !read_name(body, &h->destination, destination)) return false;
  *data = body.rest();
  h->type = static_cast<DatagramType>(type);
  return true;
}

std::optional<NbtDatagram> decode_nbt_datagram(std::span<const uint8_t> bytes) {
  NbtDatagram d;
  std::span<const uint8_t> data;
  if (!decode_nbt_view(bytes, &d, &data)) return std::nullopt;
  // The copy lets the result outlive the received bytes.
  d.data.assign(data.begin(), data.end());
  return d;
}

// The address fills the last four bytes, high byte first: 0x0A000005 becomes 00 00 0A 00 00 05.
std::array<uint8_t, 6> ipx_node_for(uint32_t ipv4) {
  return {0, 0, static_cast<uint8_t>(ipv4 >> 24), static_cast<uint8_t>(ipv4 >> 16),
          static_cast<uint8_t>(ipv4 >> 8), static_cast<uint8_t>(ipv4)};
}

// Undoes ipx_node_for. A node that does not start with two zero bytes, such as one of six 0xFF
// bytes, has no IPv4 address.
std::optional<uint32_t> ipv4_of_node(const std::array<uint8_t, 6>& node) {
  if (node[0] != 0 || node[1] != 0) return std::nullopt;
  return (uint32_t{node[2]} << 24) | (uint32_t{node[3]} << 16) | (uint32_t{node[4]} << 8) | node[5];
}

IpxAddress ipx_address_of(const Interface& iface, uint16_t socket) {
  return IpxAddress{iface.network(), ipx_node_for(iface.address), socket};
}

std::vector<uint8_t> encode_ipx_packet(const IpxPacket& p) {
  ByteWriter w;
  // A checksum of 0xFFFF means that none was computed. The length counts the header as well as the
  // data.
  w.u16be(0xFFFF).u16be(static_cast<uint16_t>(kIpxHeaderSize + p.data.size()));
  w.u8(0).u8(p.packet_type);
  write_ipx_address(w, p.destination);
  write_ipx_address(w, p.source);
  w.bytes(p.data.data(), p.data.size());
  return w.take();
}

std::optional<IpxPacket> decode_ipx_packet(std::span<const uint8_t> bytes) {
  ByteReader r(bytes);
  IpxPacket p;
  r.u16be();  // checksum: 0xFFFF, not used
  uint16_t length = r.u16be();
  r.u8();     // transport control
  p.packet_type = r.u8();
  p.destination = read_ipx_address(r);
  p.source = read_ipx_address(r);
  // The lower bound keeps the subtraction below from wrapping. A length shorter than the received
  // bytes is accepted and the surplus dropped.
  if (!r.ok() || length < kIpxHeaderSize || length > bytes.size()) return std::nullopt;
  auto data = r.take(length - kIpxHeaderSize);
  p.data.assign(data.begin(), data.end());
  return p;
}

}  // namespace platform::net
