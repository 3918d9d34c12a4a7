// SNMPAccess: requests built in place in the request buffer with the
// library's coder, one exchange with retries per message, answers checked
// field by field and stored through the caller's query list.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "ber.h"
#include "connection.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "rostel.h"

using rostel::ber::TypeClass;

namespace {

// Applies when the caller names no size, and it also caps messages: Prepare takes the smaller of
// the message limit and the buffer size, so a default object sending over UDP works with 512
// bytes, not 1450.
constexpr unsigned long kDefaultBufferSize = 512;
constexpr unsigned long kIpxDefaultLimit = 512;
constexpr unsigned long kUdpDefaultLimit = 1450;
// Room for the OID of an answer binding: in SNMPQuery, and in the checks of
// collected answers.
constexpr uint32_t kQueryOidRoom = 258;
constexpr uint32_t kCollectOidRoom = 129;
// The most elements written into a string or OID index on write-back.
constexpr uint32_t kIndexBufferElements = 255;
// Prepare scans one character past this limit, so a longer community is noticed without reading
// the whole string.
constexpr size_t kMaxCommunity = 127;

// Counts setups that have not been closed yet. It is atomic because all SNMPAccess objects in the
// process share it.
std::atomic<int> g_wsock_users{0};

// The opcode is later added to the GetRequest tag to form the PDU tag, so any other value must be
// stopped before a message is built.
bool valid_opcode(uint32_t op) {
  return op == SNMP_OP_GET || op == SNMP_OP_GETNEXT || op == SNMP_OP_SET;
}

// An entry's cells are usable for its class.
bool cells_present(const SNMPListEntry& e, TypeClass c) {
  if (!e.value) return false;
  // An integer lives in the value cell itself. For strings and OIDs the value cell holds a length
  // and data points at the elements, so both are needed.
  return c == TypeClass::Integer || e.data != nullptr;
}

}  // namespace

int SNMPWSockInit() {
  g_wsock_users.fetch_add(1);
  return 0;
}

int SNMPWSockClose() {
  int users = g_wsock_users.load();
  // A failed exchange reloads users, so the loop retries with the current count and stops at zero.
  // A close without a matching init therefore leaves the count at 0 instead of driving it
  // negative.
  while (users > 0 && !g_wsock_users.compare_exchange_weak(users, users - 1)) {
  }
  return 0;
}

// ---- construction -----------------------------------------------------------

SNMPAccess::SNMPAccess() : SNMPAccess(kDefaultBufferSize) {}

// Both buffers exist or neither does. Allocation failure does not throw; it leaves request_ null,
// which Prepare later reports as an error before anything is written.
SNMPAccess::SNMPAccess(unsigned long size) : connection_(std::make_unique<rostel::Connection>()) {
  if (size > 0) {
    request_.reset(new (std::nothrow) unsigned char[size]());
    reply_.reset(new (std::nothrow) unsigned char[size]());
    if (request_ && reply_) {
      bufferSize_ = size;
    } else {
      request_.reset();
      reply_.reset();
    }
  }
}

// Delegating first gives the copy its own connection and buffers of the same size; the assignment
// then finds a fully built object to copy into.
SNMPAccess::SNMPAccess(const SNMPAccess& other) : SNMPAccess(other.bufferSize_) {
  *this = other;
}

// The connection is not copied: each object keeps its own. list_ and community_ are copied as
// pointers, so both objects then refer to the same caller cells, and an answer parsed by either
// one writes into them.
SNMPAccess& SNMPAccess::operator=(const SNMPAccess& other) {
  if (this == &other) return *this;
  if (bufferSize_ != other.bufferSize_) {
    // Building a temporary object reuses the constructor's both-or-neither allocation. If that
    // allocation fails, the null buffers and their matching size are taken over, and the copies
    // below are skipped by their null checks.
    SNMPAccess fresh(other.bufferSize_);
    request_ = std::move(fresh.request_);
    reply_ = std::move(fresh.reply_);
    bufferSize_ = fresh.bufferSize_;
  }
  if (request_ && other.request_) std::memcpy(request_.get(), other.request_.get(), bufferSize_);
  if (reply_ && other.reply_) std::memcpy(reply_.get(), other.reply_.get(), bufferSize_);
  pendingRequestId_ = other.pendingRequestId_;
  opcode_ = other.opcode_;
  listPosition_ = other.listPosition_;
  bindingCount_ = other.bindingCount_;
  std::memcpy(answerOid_, other.answerOid_, sizeof answerOid_);
  answerOidCount_ = other.answerOidCount_;
  std::memcpy(lastAnswerOid_, other.lastAnswerOid_, sizeof lastAnswerOid_);
  lastAnswerOidCount_ = other.lastAnswerOidCount_;
  std::memcpy(baseOid_, other.baseOid_, sizeof baseOid_);
  messageLimit_ = other.messageLimit_;
  continuation_ = other.continuation_;
  list_ = other.list_;
  groupCount_ = other.groupCount_;
  std::memcpy(index_, other.index_, sizeof index_);
  indexCount_ = other.indexCount_;
  indexTooLong_ = other.indexTooLong_;
  community_ = other.community_;
  communityLength_ = other.communityLength_;
  requestStart_ = other.requestStart_;
  requestLength_ = other.requestLength_;
  return *this;
}

SNMPAccess::~SNMPAccess() {
  if (connection_) {
    connection_->close_udp();
    connection_->close_ipx();
  }
}

// ---- connection ------------------------------------------------------------

unsigned int SNMPAccess::OpenUDPPort() { return connection_->open_udp() ? 1 : 0; }

unsigned int SNMPAccess::CloseUDPPort() {
  connection_->close_udp();
  return 1;
}

unsigned int SNMPAccess::OpenIPXPort(const GENADDR& peer) {
  return connection_->open_ipx(peer) ? 1 : 0;
}

unsigned int SNMPAccess::CloseIPXPort() {
  connection_->close_ipx();
  return 1;
}

// Counts the user first and opens the port second, so each successful call must be paired with one
// CloseSNMPConnection for the same kind of peer. The last two parameters are ignored.
unsigned int SNMPAccess::SetupSNMPConnection(const GENADDR& peer, unsigned char*, unsigned long) {
  if (SNMPWSockInit() != 0) return 0;
  bool ok = false;
  if (peer.kind == GENADDR_UDP) {
    ok = OpenUDPPort() != 0;
    if (ok) {
      // The peer address arrives in network byte order, while udp_peer is kept in host order.
      connection_->udp_peer = ntohl(peer.ip);
      connection_->udp_port = platform::net::snmp_port();
    }
  } else if (peer.kind == GENADDR_IPX) {
    ok = OpenIPXPort(peer) != 0;
  }
  // A failed setup leaves nothing open and the socket layer stopped again.
  if (!ok) SNMPWSockClose();
  return ok ? 1 : 0;
}

unsigned int SNMPAccess::CloseSNMPConnection(const GENADDR& peer) {
  if (peer.kind == GENADDR_UDP) {
    CloseUDPPort();
  } else if (peer.kind == GENADDR_IPX) {
    CloseIPXPort();
  } else {
    // An unknown kind never got through setup, which had already taken back its count, so there is
    // nothing to release here.
    return 0;
  }
  SNMPWSockClose();
  return 1;
}

// Sends the same bytes up to tries_ times and waits waitSeconds_ after each send. With 3 tries of
// 2 seconds, a silent peer costs about 6 seconds. As the request id does not change between tries,
// a late answer to an earlier send still matches. Only a timeout leads to another try; a send or
// receive error ends the call at once.
unsigned long SNMPAccess::SNMPSendAndReceive(const GENADDR& peer, const unsigned char* request,
                                             unsigned long* requestLength, unsigned char* reply,
                                             unsigned long* replyLength) {
  if (peer.kind != GENADDR_UDP && peer.kind != GENADDR_IPX) return SNMP_RECEIVE_FAILED;
  if (!valid_opcode(opcode_)) return SNMP_SETUP_FAILED;
  // replyLength works both ways: the room in reply on entry, the length of the answer on success.
  // The room is saved here because every receive needs the original figure.
  const size_t capacity = *replyLength;
  platform::Clock& clock = platform::clock();
  for (uint32_t attempt = 0; attempt < tries_; ++attempt) {
    unsigned long rc = connection_->send(peer.kind, {request, *requestLength});
    if (rc) return rc;
    // Each attempt has its own deadline; a datagram from anyone else is
    // dropped without extending it.
    const uint64_t deadline = clock.now_ms() + waitSeconds_ * 1000ull;
    for (;;) {
      size_t length = 0;
      GENADDR sender;
      rostel::Wait w = connection_->receive(peer.kind, deadline, reply, capacity, &length, &sender);
      if (w == rostel::Wait::Timeout) break;
      if (w == rostel::Wait::Error) return SNMP_RECEIVE_FAILED;
      // Over IPX the agent answers from its own socket: another socket of
      // its node is not the agent.
      bool from_peer = peer.kind == GENADDR_UDP ? sender.ip == peer.ip : connection_->from_ipx_peer();
      if (from_peer) {
        *replyLength = length;
        return SNMP_SUCCESS;
      }
    }
  }
  return SNMP_NO_ANSWER;
}

// Sends once and handles answers from any sender until the deadline, which suits a request that
// several agents may answer. The loop has no success exit: SNMP_NO_ANSWER is the normal end, even
// after many callbacks. getNext must agree with the real type of callback, since it alone selects
// the cast.
unsigned long SNMPAccess::SNMPDiscoveryAndCallback(void* callback, const void* user,
                                                   const GENADDR& peer,
                                                   const unsigned char* request,
                                                   unsigned long requestLength,
                                                   unsigned char* reply,
                                                   unsigned long replyCapacity,
                                                   unsigned long getNext) {
  // One cell serves the whole collection, so whatever a callback writes there is seen by the next
  // one.
  unsigned int cell = 0;
  if (peer.kind != GENADDR_UDP && peer.kind != GENADDR_IPX) return SNMP_RECEIVE_FAILED;
  if (!valid_opcode(opcode_)) return SNMP_SETUP_FAILED;
  unsigned long rc = connection_->send(peer.kind, {request, requestLength});
  if (rc) return rc;
  // The collection lasts the tries' waits from the send, whatever arrives.
  platform::Clock& clock = platform::clock();
  const uint64_t deadline = clock.now_ms() + static_cast<uint64_t>(tries_) * waitSeconds_ * 1000ull;
  for (;;) {
    size_t length = 0;
    GENADDR sender;
    rostel::Wait w = connection_->receive(peer.kind, deadline, reply, replyCapacity, &length, &sender);
    if (w == rostel::Wait::Timeout) return SNMP_NO_ANSWER;
    if (w == rostel::Wait::Error) return SNMP_RECEIVE_FAILED;
    int n = static_cast<int>(std::min<size_t>(length, INT_MAX));
    if (!getNext) {
      // Parsing fills the caller's list cells before the callback runs, and the next accepted
      // answer overwrites them. The callback must therefore take what it needs before it returns.
      // Answers that fail a check are dropped silently.
      if (SNMPParseData(reply, n) == SNMP_SUCCESS)
        reinterpret_cast<SNMPCollectCallback>(callback)(user, &sender, &cell);
    } else {
      unsigned short* oid = nullptr;
      if (SNMPParseGetNextCollect(reply, n, &oid) == SNMP_SUCCESS)
        reinterpret_cast<SNMPGetNextCallback>(callback)(user, &sender, &cell, oid);
      // The OID array belongs to this loop and is gone once the callback returns, so a callback
      // that wants to keep it must copy it. After a failed parse the pointer is null and the
      // delete does nothing.
      delete[] oid;
    }
  }
}

// ---- requests --------------------------------------------------------------

unsigned long SNMPAccess::Prepare(SNMP_OPCODE opcode, const GENADDR& peer, const char* community,
                                  unsigned long maxMessage, const unsigned short* baseOid,
                                  const SNMPQueryList& list, bool collect) {
  // Collections report every setup problem as 5, while a plain query gets a specific code. The
  // same choice is made at each return below.
  const unsigned long bad_list = collect ? 5 : SNMP_BAD_GROUP_TYPE;
  if (!valid_opcode(opcode)) return collect ? 5 : SNMP_SETUP_FAILED;
  if (!request_) return collect ? 5 : SNMP_NO_BUFFER;
  unsigned long limit = maxMessage;
  if (limit == 0) limit = peer.kind == GENADDR_IPX ? kIpxDefaultLimit : kUdpDefaultLimit;
  // The limit covers the answer too, because it is later passed as the room in reply_. Keeping it
  // within bufferSize_ protects both buffers, which have the same size.
  messageLimit_ = std::min(limit, bufferSize_);
  opcode_ = opcode;
  // Only the pointer is kept, so the caller's community string must stay alive until the exchange
  // has ended. A null pointer counts as an empty community.
  community_ = community ? community : "";
  communityLength_ = strnlen(community_, kMaxCommunity + 1);
  if (communityLength_ > kMaxCommunity) return collect ? 5 : SNMP_NOTHING_FITS;
  unsigned short count = baseOid ? baseOid[0] : 0;
  if (count > 255) return collect ? 5 : SNMP_NOTHING_FITS;
  baseOid_[0] = count;
  for (unsigned i = 0; i < count; ++i) baseOid_[1 + i] = baseOid[1 + i];

  // This copies the pointers and counts, not the entries. Answers are stored through the caller's
  // own cells, which must outlive the exchange.
  list_ = list;
  if (!list_.index) list_.indexCount = 0;
  if (!list_.groups) list_.groupCount = 0;
  // Column 0 ends the list early: with columns 2, 5, 0, 7 only the first two groups are used.
  groupCount_ = 0;
  while (groupCount_ < list_.groupCount && list_.groups[groupCount_].column != 0) ++groupCount_;
  continuation_ = false;

  // The index part of every request OID. It can never be longer than an
  // encodable OID, so building stops there.
  indexCount_ = 0;
  indexTooLong_ = false;
  // Returns false once the index is full, which also ends the copy loops below. The flag is
  // remembered rather than returned as an error, so that BuildRequest can treat the groups as not
  // fitting.
  auto append = [this](uint32_t v) {
    if (indexCount_ >= rostel::ber::kMaxEncodedSubIds) {
      indexTooLong_ = true;
      return false;
    }
    index_[indexCount_++] = static_cast<uint16_t>(v);
    return true;
  };
  for (unsigned long i = 0; i < list_.indexCount; ++i) {
    const SNMPListEntry& e = list_.index[i];
    TypeClass c = rostel::ber::type_class(e.type);
    // An index entry of unknown type is taken as an integer, whereas BuildRequest refuses a group
    // of unknown type.
    if (c == TypeClass::None) c = TypeClass::Integer;
    if (!cells_present(e, c)) return bad_list;
    // Comes after the cell check on purpose: entries behind an overlong index are still checked
    // for missing cells, though they add nothing.
    if (indexTooLong_) continue;
    if (e.type == rostel::ber::kObjectId) {
      uint32_t n = *e.value;
      if (!append(n)) continue;
      auto* sub = static_cast<const uint16_t*>(e.data);
      for (uint32_t k = 0; k < n && append(sub[k]); ++k) {
      }
    } else if (e.type == rostel::ber::kOctetString || e.type == rostel::ber::kOpaque) {
      uint32_t n = *e.value;
      if (!append(n)) continue;
      auto* bytes = static_cast<const uint8_t*>(e.data);
      for (uint32_t k = 0; k < n && append(bytes[k]); ++k) {
      }
    } else if (e.type == rostel::ber::kIpAddress) {
      uint32_t n = *e.value;
      auto* bytes = static_cast<const uint8_t*>(e.data);
      for (uint32_t k = 0; k < n && append(bytes[k]); ++k) {
      }
    } else {
      // Sub-identifiers are held in 16 bits here, so only the low half is used: 70000 becomes
      // 4464.
      append(*e.value & 0xFFFF);
    }
  }
  return SNMP_SUCCESS;
}

// Places the groups from `first` on as bindings of one request and adds the
// headers with the next request id. *placed: the groups that went in.
unsigned long SNMPAccess::BuildRequest(size_t first, size_t* placed, bool collect) {
  *placed = 0;
  // Bindings are encoded first, behind a gap sized for the headers, because the header lengths are
  // known only once the bindings are complete. finish_request fills in the front and reports where
  // the message starts, so senders must use requestStart_ and not the start of the buffer.
  const size_t begin = rostel::ber::bindings_offset(communityLength_);
  const size_t limit = messageLimit_;
  std::span<uint8_t> area;
  if (limit > begin) area = std::span<uint8_t>(request_.get() + begin, limit - begin);
  // Computed in signed 64 bits because the headers alone can exceed the limit. A limit of 40 with
  // begin at 50 gives -10, passed on as -1; an unsigned subtraction would wrap to a huge room.
  int64_t capacity = static_cast<int64_t>(limit) - static_cast<int64_t>(begin);
  rostel::ber::Out out(area, static_cast<int32_t>(std::max<int64_t>(capacity, -1)));

  // A base of 255 values plus the column makes 256, so both always fit before the length check
  // below decides whether the index is added.
  std::array<uint16_t, 2 * rostel::ber::kMaxEncodedSubIds + 256> oid;
  const size_t base = baseOid_[0];
  for (size_t k = 0; k < base; ++k) oid[k] = baseOid_[1 + k];

  size_t g = first;
  for (; g < groupCount_; ++g) {
    const SNMPListEntry& e = list_.groups[g];
    TypeClass c = rostel::ber::type_class(e.type);
    if (c == TypeClass::None || !cells_present(e, c))
      return collect ? 5 : SNMP_BAD_GROUP_TYPE;
    size_t n = base;
    oid[n++] = static_cast<uint16_t>(e.column);
    // The index is added whole or not at all; a shortened one would name a different row.
    bool fits = !indexTooLong_ && n + indexCount_ <= rostel::ber::kMaxEncodedSubIds;
    if (fits) {
      std::copy(index_, index_ + indexCount_, oid.begin() + n);
      n += indexCount_;
    }
    std::span<const uint16_t> name(oid.data(), n);
    if (fits) {
      if (opcode_ == SNMP_OP_SET) {
        rostel::ber::SetValue v;
        v.type = static_cast<uint8_t>(e.type);
        if (c == TypeClass::Integer) {
          v.integer = *e.value;
        } else if (c == TypeClass::String) {
          v.bytes = {static_cast<const uint8_t*>(e.data), *e.value};
        } else {
          v.subids = {static_cast<const uint16_t*>(e.data), *e.value};
        }
        fits = rostel::ber::encode_value_binding(out, name, v);
      } else {
        // A get carries no value, but the room the answer may need is passed along as a reserve: 4
        // for an integer, otherwise the size the caller put in the value cell. The cap keeps it
        // within the signed parameter.
        uint32_t room = c == TypeClass::Integer ? 4u : *e.value;
        int32_t reserve = static_cast<int32_t>(std::min<uint32_t>(room, INT32_MAX));
        fits = rostel::ber::encode_null_binding(out, name, reserve);
      }
    }
    // Stops at the first group that does not fit, even if a smaller one follows, so the groups in
    // a request are always one unbroken run starting at first.
    if (!fits) break;
  }
  *placed = g - first;
  // SNMPQuery advances by the number placed, so zero with groups remaining would make it loop
  // forever on the same group.
  if (*placed == 0 && g < groupCount_ && !collect) return SNMP_NOTHING_FITS;

  // In a collection every group must have gone in; a request that lost some
  // is still sent, and its answers are refused.
  if (collect) {
    // The loop above stopped at g, so the groups behind it have not been checked yet. A bad one
    // must still fail the whole collection.
    for (size_t k = g; k < groupCount_; ++k) {
      TypeClass c = rostel::ber::type_class(list_.groups[k].type);
      if (c == TypeClass::None || !cells_present(list_.groups[k], c)) return 5;
    }
    continuation_ = g < groupCount_;
  }

  uint32_t id = rostel::next_request_id();
  rostel::ber::Span msg;
  // The PDU tag is the GetRequest tag plus the opcode, which makes the numeric values of the
  // opcodes part of the wire format.
  if (!rostel::ber::finish_request(
          std::span<uint8_t>(request_.get(), limit),
          {reinterpret_cast<const uint8_t*>(community_), communityLength_},
          static_cast<uint8_t>(rostel::ber::kGetRequest + opcode_), id, begin + out.position(),
          &msg))
    return collect ? 5 : SNMP_NOTHING_FITS;
  // Recorded only after the message is complete. SNMPParseData receives no range of its own and
  // matches answers against this id, position and count, so they must describe the request that
  // was sent.
  pendingRequestId_ = id;
  listPosition_ = first;
  bindingCount_ = static_cast<uint32_t>(*placed);
  requestStart_ = msg.start;
  requestLength_ = msg.length;
  return SNMP_SUCCESS;
}

namespace {

// The message, the PDU header and the fields up to the error-status;
// leaves `pdu` at the error-index. Returns 0, the agent's error-status or the
// code of the first field that fails.
unsigned long open_answer(const unsigned char* message, size_t length, uint32_t request_id,
                          bool check_id, platform::ByteReader* pdu, int32_t* id_out) {
  namespace ber = rostel::ber;
  // Each level reads from a reader made of its parent's content, so the fields of the PDU are not
  // read from bytes that follow it.
  platform::ByteReader in(message, length);
  ber::Header h;
  if (!ber::decode_header(in, &h)) return SNMP_BAD_MESSAGE;
  if (h.tag != ber::kSequence) return SNMP_NOT_SEQUENCE;
  platform::ByteReader msg(in.take(h.length));
  int32_t version = 0;
  if (!ber::decode_integer(msg, nullptr, &version)) return SNMP_BAD_VERSION;
  uint8_t community[1];
  uint32_t cap = 0;  // read and ignored
  if (!ber::decode_string(msg, nullptr, community, &cap)) return SNMP_BAD_PDU;
  ber::Header p;
  if (!ber::decode_header(msg, &p) || p.tag != ber::kGetResponse) return SNMP_BAD_PDU;
  *pdu = platform::ByteReader(msg.take(p.length));
  int32_t id = 0;
  if (!ber::decode_integer(*pdu, nullptr, &id)) return SNMP_BAD_REQUEST_ID;
  if (id_out) *id_out = id;
  // Checked before the error-status, so that an answer to some other request cannot report its
  // error as ours. The cast restores ids above INT32_MAX, which decode as negative numbers.
  if (check_id && static_cast<uint32_t>(id) != request_id) return SNMP_BAD_REQUEST_ID;
  int32_t status = 0;
  if (!ber::decode_integer(*pdu, nullptr, &status)) return SNMP_BAD_ERROR_STATUS;
  // SNMP version 1 knows error-status 0 to 5; any other value would read
  // as one of the library's own codes, or as none.
  if (status < 0 || status > 5) return SNMP_BAD_ERROR_STATUS;
  if (status != 0) return static_cast<uint32_t>(status);
  return SNMP_SUCCESS;
}

// After the error-status: the error-index and the binding list header.
unsigned long open_bindings(platform::ByteReader& pdu, platform::ByteReader* bindings) {
  namespace ber = rostel::ber;
  // The error-index is not used, but it has to be read to reach the binding list behind it.
  int32_t index = 0;
  if (!ber::decode_integer(pdu, nullptr, &index)) return SNMP_BAD_ERROR_INDEX;
  ber::Header l;
  if (!ber::decode_header(pdu, &l) || l.tag != ber::kSequence) return SNMP_BAD_BINDING_LIST;
  *bindings = platform::ByteReader(pdu.take(l.length));
  return SNMP_SUCCESS;
}

// Stores a value through a group's cells; a value that does not decode in
// its type leaves them unchanged.
void store_value(const SNMPListEntry& group, const rostel::ber::Binding& b) {
  namespace ber = rostel::ber;
  platform::ByteReader r(b.value_element);
  switch (ber::type_class(group.type)) {
    case TypeClass::Integer: {
      int32_t v = 0;
      if (ber::decode_integer(r, nullptr, &v)) *group.value = static_cast<uint32_t>(v);
      break;
    }
    case TypeClass::String: {
      // The value cell is the buffer's room on entry and the stored length afterwards. A caller
      // reusing the cells must put the room back first.
      uint32_t cap = *group.value;
      if (ber::decode_string(r, nullptr, static_cast<uint8_t*>(group.data), &cap))
        *group.value = cap;
      break;
    }
    case TypeClass::ObjectId: {
      // Decoded aside first, so that a value that fails leaves the buffer
      // as it was. An OID content of n bytes holds at most n + 1 values.
      ber::Header h;
      platform::ByteReader peek(b.value_element);
      if (!ber::decode_header(peek, &h)) break;
      // Bounds the set-aside space by what the answer can really hold, however large the caller's
      // room is. The extra one is there because the first content byte carries two values: the
      // three bytes 2B 06 01 decode to 1.3.6.1.
      uint32_t room = std::min<uint32_t>(*group.value, static_cast<uint32_t>(h.length + 1));
      // OIDs of up to 128 sub-identifiers (SNMP's own limit) are set aside
      // on the stack; only longer ones need the heap.
      uint16_t small[129];
      std::vector<uint16_t> large;
      uint16_t* aside = small;
      if (room > std::size(small)) {
        large.resize(room);
        aside = large.data();
      }
      uint32_t count = room;
      if (!ber::decode_oid(r, nullptr, aside, &count)) break;
      std::copy(aside, aside + count, static_cast<uint16_t*>(group.data));
      *group.value = count;
      break;
    }
    case TypeClass::None:
      break;
  }
}

}  // namespace

// Matches the answer's bindings in order with the groups from first on. Values are stored as they
// are read, so a failure at a later binding leaves the earlier groups already updated. Bindings
// beyond count are ignored; too few give 5.
unsigned long SNMPAccess::CheckAnswer(const unsigned char* message, size_t length,
                                      uint32_t requestId, size_t first, size_t count,
                                      uint32_t room) {
  // Nothing pending to check against (a get-next collection keeps no
  // groups), or a request that was never built.
  if (count > 0 && (!list_.groups || first + count > groupCount_)) return 5;
  platform::ByteReader pdu;
  unsigned long rc = open_answer(message, length, requestId, true, &pdu, nullptr);
  if (rc) return rc;
  // The answer to a set only confirms it, so the caller's cells are left alone.
  if (opcode_ == SNMP_OP_SET) return SNMP_SUCCESS;
  platform::ByteReader bindings;
  rc = open_bindings(pdu, &bindings);
  if (rc) return rc;

  std::array<uint16_t, kQueryOidRoom> oid;
  room = std::min<uint32_t>(room, kQueryOidRoom);
  const size_t base = baseOid_[0];
  size_t read = 0;
  while (!bindings.at_end() && read < count) {
    rostel::ber::Binding b;
    if (!rostel::ber::decode_binding(bindings, oid.data(), room, &b)) return SNMP_BAD_BINDING;
    const SNMPListEntry& group = list_.groups[first + read];
    if (b.oid_count < base + 1 || !std::equal(oid.begin(), oid.begin() + base, baseOid_ + 1) ||
        oid[base] != static_cast<uint16_t>(group.column))
      return 2;
    TypeClass c = rostel::ber::type_class(b.value_tag);
    // Classes are compared, not exact tags, so an answer may use a different tag of the same class
    // as the group's type.
    if (c == TypeClass::None || c != rostel::ber::type_class(group.type))
      return SNMP_BAD_VALUE_TYPE;
    store_value(group, b);
    // The answer OID: the last binding decoded, for the index write-back.
    lastAnswerOidCount_ = b.oid_count;
    std::copy(oid.begin(), oid.begin() + b.oid_count, lastAnswerOid_);
    ++read;
  }
  if (read < count) return 5;
  return SNMP_SUCCESS;
}

// Splits the index of the last answer OID back into the caller's index cells, undoing what Prepare
// did. Since Prepare reads the same cells, repeating the get-next with the same list continues
// from the row just returned.
unsigned long SNMPAccess::WriteBackIndex() {
  size_t pos = static_cast<size_t>(baseOid_[0]) + 1;  // after the base OID and the column
  auto next = [&](uint16_t* v) {
    if (pos >= lastAnswerOidCount_) return false;
    *v = lastAnswerOid_[pos++];
    return true;
  };
  for (unsigned long i = 0; i < list_.indexCount; ++i) {
    const SNMPListEntry& e = list_.index[i];
    uint16_t v = 0;
    switch (rostel::ber::type_class(e.type)) {
      case TypeClass::Integer:
        // An OID that ends early is not an error; the remaining index cells keep their old values.
        if (!next(&v)) return SNMP_SUCCESS;
        *e.value = v;
        break;
      case TypeClass::String:
      case TypeClass::ObjectId: {
        // A count, then that many sub-identifiers: one byte each for a
        // string, as they are for an OID.
        if (!next(&v)) return SNMP_SUCCESS;
        *e.value = v;
        const bool bytes = rostel::ber::type_class(e.type) == TypeClass::String;
        // The cap limits what is written, so the caller's index buffers need room for 255 elements
        // whatever length they currently hold.
        for (uint32_t k = 0; k < v && k < kIndexBufferElements; ++k) {
          uint16_t sub = 0;
          if (!next(&sub)) return SNMP_SUCCESS;
          if (bytes)
            static_cast<uint8_t*>(e.data)[k] = static_cast<uint8_t>(sub);
          else
            static_cast<uint16_t*>(e.data)[k] = sub;
        }
        break;
      }
      case TypeClass::None:
        return SNMP_BAD_VALUE_TYPE;
    }
  }
  return SNMP_SUCCESS;
}

// Splits the groups over as many messages as needed: if 3 of 5 fit, the second message starts at
// group 3 and carries the other 2. When a later message fails, the groups of earlier ones are
// already stored or, for a set, already applied by the agent.
unsigned long SNMPAccess::SNMPQuery(SNMP_OPCODE opcode, const GENADDR& peer,
                                    const char* community, unsigned long maxMessage,
                                    const unsigned short* baseOid, const SNMPQueryList& list) {
  unsigned long rc = Prepare(opcode, peer, community, maxMessage, baseOid, list, false);
  if (rc) return rc;
  if (groupCount_ == 0) return SNMP_NOTHING_FITS;
  lastAnswerOidCount_ = 0;
  size_t g = 0;
  while (g < groupCount_) {
    size_t placed = 0;
    rc = BuildRequest(g, &placed, false);
    if (rc) return rc;
    if (!SetupSNMPConnection(peer, nullptr, 0)) return SNMP_SETUP_FAILED;
    unsigned long requestLength = requestLength_;
    // Set afresh in every round, because SNMPSendAndReceive replaces it with the length of the
    // answer.
    unsigned long replyLength = messageLimit_;
    rc = SNMPSendAndReceive(peer, request_.get() + requestStart_, &requestLength, reply_.get(),
                            &replyLength);
    // Closed before the result is looked at, so a failed exchange releases the port too.
    CloseSNMPConnection(peer);
    if (rc) return rc;
    rc = CheckAnswer(reply_.get(), replyLength, pendingRequestId_, g, placed, kQueryOidRoom);
    if (rc) return rc;
    g += placed;
  }
  // Done once, after the last message, so the caller's index cells change only if every message
  // succeeded.
  if (opcode_ == SNMP_OP_GETNEXT) return WriteBackIndex();
  return SNMP_SUCCESS;
}

unsigned long SNMPAccess::SNMPCollect(SNMPCollectCallback callback, const void* user,
                                      SNMP_OPCODE opcode, const GENADDR& peer,
                                      const char* community, unsigned long maxMessage,
                                      const unsigned short* baseOid, const SNMPQueryList& list) {
  if (Prepare(opcode, peer, community, maxMessage, baseOid, list, true)) return 5;
  size_t placed = 0;
  // A collection sends a single message. Groups that do not fit set continuation_, which later
  // makes SNMPParseData refuse every answer.
  if (BuildRequest(0, &placed, true)) return 5;
  lastAnswerOidCount_ = 0;
  if (!SetupSNMPConnection(peer, nullptr, 0)) return SNMP_SETUP_FAILED;
  unsigned long rc = SNMPDiscoveryAndCallback(reinterpret_cast<void*>(callback), user, peer,
                                              request_.get() + requestStart_, requestLength_,
                                              reply_.get(), messageLimit_, 0);
  CloseSNMPConnection(peer);
  return rc;
}

unsigned long SNMPAccess::SNMPCollectGetNext(SNMPGetNextCallback callback, const void* user,
                                             SNMP_OPCODE opcode, const GENADDR& peer,
                                             const char* community, unsigned long maxMessage,
                                             const unsigned short* oid) {
  if (opcode != SNMP_OP_GETNEXT || !request_) return 5;
  // The given OID is the base; the one binding asks for oid.0.
  SNMPQueryList none;
  if (Prepare(opcode, peer, community, maxMessage, oid, none, true)) return 5;

  const size_t begin = rostel::ber::bindings_offset(communityLength_);
  const size_t limit = messageLimit_;
  std::span<uint8_t> area;
  if (limit > begin) area = std::span<uint8_t>(request_.get() + begin, limit - begin);
  int64_t capacity = static_cast<int64_t>(limit) - static_cast<int64_t>(begin);
  rostel::ber::Out out(area, static_cast<int32_t>(std::max<int64_t>(capacity, -1)));
  // Up to 255 base values plus the added zero make 256, within the array.
  std::array<uint16_t, 257> name{};
  const size_t base = baseOid_[0];
  std::copy(baseOid_ + 1, baseOid_ + 1 + base, name.begin());
  name[base] = 0;
  if (!rostel::ber::encode_null_binding(out, {name.data(), base + 1}, 4))
    return SNMP_NOTHING_FITS;
  uint32_t id = rostel::next_request_id();
  rostel::ber::Span msg;
  if (!rostel::ber::finish_request(std::span<uint8_t>(request_.get(), limit),
                                   {reinterpret_cast<const uint8_t*>(community_), communityLength_},
                                   rostel::ber::kGetRequest + SNMP_OP_GETNEXT, id,
                                   begin + out.position(), &msg))
    return SNMP_NOTHING_FITS;
  pendingRequestId_ = id;
  listPosition_ = 0;
  bindingCount_ = 1;
  requestStart_ = msg.start;
  requestLength_ = msg.length;

  if (!SetupSNMPConnection(peer, nullptr, 0)) return SNMP_SETUP_FAILED;
  unsigned long rc = SNMPDiscoveryAndCallback(reinterpret_cast<void*>(callback), user, peer,
                                              request_.get() + requestStart_, requestLength_,
                                              reply_.get(), messageLimit_, 1);
  CloseSNMPConnection(peer);
  return rc;
}

unsigned long SNMPAccess::SNMPParseData(unsigned char* message, int length) {
  if (!message || length <= 0) return SNMP_BAD_MESSAGE;
  unsigned long rc = CheckAnswer(message, static_cast<size_t>(length), pendingRequestId_,
                                 listPosition_, bindingCount_, kCollectOidRoom);
  if (rc) return rc;
  answerOidCount_ = std::min<uint32_t>(lastAnswerOidCount_, kCollectOidRoom);
  std::copy(lastAnswerOid_, lastAnswerOid_ + answerOidCount_, answerOid_);
  // Tested only after the values have been stored, so the cells may change even though the caller
  // is told 5 and no callback runs.
  if (continuation_) return 5;
  if (opcode_ == SNMP_OP_GETNEXT) return WriteBackIndex();
  return SNMP_SUCCESS;
}

// Looks at the first binding only and passes on its OID, not its value. On success the caller owns
// the array and must release it with delete[]; on any failure the pointer stays null.
unsigned long SNMPAccess::SNMPParseGetNextCollect(unsigned char* message, int length,
                                                  unsigned short** oidOut) {
  if (oidOut) *oidOut = nullptr;
  if (!message || length <= 0) return SNMP_BAD_MESSAGE;
  platform::ByteReader pdu;
  unsigned long rc =
      open_answer(message, static_cast<size_t>(length), pendingRequestId_, true, &pdu, nullptr);
  if (rc) return rc;
  if (opcode_ == SNMP_OP_SET) return SNMP_SUCCESS;
  platform::ByteReader bindings;
  rc = open_bindings(pdu, &bindings);
  if (rc) return rc;
  rostel::ber::Binding b;
  if (!rostel::ber::decode_binding(bindings, answerOid_, kCollectOidRoom, &b))
    return SNMP_BAD_BINDING;
  answerOidCount_ = b.oid_count;
  const size_t base = baseOid_[0];
  // An OID equal to the base is accepted, as is anything below it; an answer that has left the
  // subtree gives 2.
  if (b.oid_count < base || !std::equal(answerOid_, answerOid_ + base, baseOid_ + 1)) return 2;
  if (!oidOut) return SNMP_SUCCESS;
  // The extra element holds the count, the same layout SNMPCollectGetNext expects for its oid, so
  // a result can be passed back in to continue the walk.
  auto* out = new (std::nothrow) unsigned short[b.oid_count + 1];
  if (!out) return 5;
  out[0] = static_cast<unsigned short>(b.oid_count);
  std::copy(answerOid_, answerOid_ + b.oid_count, out + 1);
  *oidOut = out;
  return SNMP_SUCCESS;
}

unsigned long SNMPAccess::GetErrorCode(unsigned char* message, int length) {
  if (!message || length <= 0) return 5;
  platform::ByteReader pdu;
  // The request id is not compared, so this works on any answer, not just one to the pending
  // request.
  unsigned long rc = open_answer(message, static_cast<size_t>(length), 0, false, &pdu, nullptr);
  // Own codes from SNMP_BAD_MESSAGE upwards become 5, SNMP's genErr, so an unreadable message
  // looks like a general error from the agent. Statuses 0 to 5 pass unchanged.
  if (rc >= SNMP_BAD_MESSAGE) return 5;
  return rc;
}
