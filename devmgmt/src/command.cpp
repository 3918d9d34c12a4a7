/*
 * Carries requests to a device and keeps what comes back. Permrec reads, writes and deletes one
 * stored record and StatusReader fetches one status block; both go through send_command() and hold
 * the last good reply for a number of seconds counted by steady_s(). The transport's status is
 * reduced to DM_OK or DM_ERR_COMM, while the device's own status is read from the reply bytes by
 * the caller. Code translation, record scrambling and a reachability test complete the set.
 */
#include "command.h"

#include <algorithm>
#include <cstring>

#include "kestrad.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "settings.h"
#include "transport.h"

namespace kestrad {

uint64_t steady_s() { return platform::now_ms() / 1000; }

namespace {

// Lengths travel as 16 bits. Capping turns 70000 into 65535, where a plain cast would wrap it to
// 4464.
uint16_t clamp16(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)); }

}  // namespace

int send_command(const std::string& device, uint16_t command, uint8_t cls,
                 std::span<const uint8_t> request, std::span<uint8_t> reply, size_t* received) {
  uint16_t length = clamp16(reply.size());
  uint16_t status = transport().send(device.c_str(), command, cls, request.data(),
                                     clamp16(request.size()), reply.data(), &length);
  // The transport writes its own count into length, so it is cut to the buffer before a caller
  // uses it as a bound. It is set on failure too.
  if (received) *received = std::min<size_t>(length, reply.size());
  return status == 0 ? DM_OK : DM_ERR_COMM;
}

int send_command_retry(const std::string& device, uint16_t command, uint8_t cls,
                       std::span<const uint8_t> request, std::span<uint8_t> reply,
                       uint32_t timeout_s, uint32_t tries, size_t* received) {
  uint16_t length = clamp16(reply.size());
  uint16_t status =
      transport().send_ex(device.c_str(), command, cls, request.data(), clamp16(request.size()),
                          reply.data(), &length, timeout_s, tries);
  if (received) *received = std::min<size_t>(length, reply.size());
  return status == 0 ? DM_OK : DM_ERR_COMM;
}

// ---------------------------------------------------------------------------
// Permrec

Permrec::Permrec(const RecordRow& row) : row_(row) {}

Permrec::~Permrec() { wipe(); }

// Clearing the vector alone would leave the record's bytes in its storage, so they are overwritten
// first. With last_s_ empty, the next read asks the device.
void Permrec::wipe() {
  if (!data_.empty()) secure_wipe(data_.data(), data_.size());
  data_.clear();
  valid_ = false;
  last_s_.reset();
}

// Returns 0, DM_ERR_COMM, DM_ERR_NOT_CONFIGURED or kRefused. Only 0 and DM_ERR_NOT_CONFIGURED set
// last_s_, so the other two are never answered from the cache.
int Permrec::fetch(const std::string& device) {
  platform::ByteWriter req;
  req.u8(row_.cls).u16le(row_.type).u16le(clamp16(row_.max_length)).u32le(0xFFFFFFFF);
  std::vector<uint8_t> reply(row_.max_length + kRecordHeader);
  size_t received = 0;
  if (send_command(device, DMCMD_READ_RECORD, DMCLASS_RECORD, req.data(), reply, &received) != 0) {
    last_s_.reset();
    return DM_ERR_COMM;
  }
  platform::ByteReader r(reply.data(), received);
  uint16_t status = r.u16le();
  if (!r.ok()) {
    // Not even a transaction status: taken as a refusal, fetched again next time.
    secure_wipe(reply.data(), reply.size());
    last_s_.reset();
    refusal_ = 0xFFFF;
    return kRefused;
  }
  if (status != 0 && status != kNoSuchRecord) {
    // A refusal says nothing of the record: it is asked for again next time.
    secure_wipe(reply.data(), reply.size());
    last_s_.reset();
    refusal_ = status;
    return kRefused;
  }
  // Absence is remembered as well: with last_s_ set and valid_ false, read() reports
  // DM_ERR_NOT_CONFIGURED without a new request until cache_s runs out.
  last_s_ = steady_s();
  if (status == kNoSuchRecord) {
    valid_ = false;
    return DM_ERR_NOT_CONFIGURED;
  }
  // The handle lies at bytes 5 to 8 and the data length at 11 to 14; the record itself follows
  // kRecordHeader. In the test below, the header size is compared before it is subtracted, since
  // the unsigned difference would wrap on a short reply.
  r.seek(5);
  uint32_t handle = r.u32le();
  r.seek(11);
  uint32_t length = r.u32le();
  // The length is the device's word: it must fit both what arrived and the row.
  if (!r.ok() || r.size() < kRecordHeader || length > r.size() - kRecordHeader ||
      length > row_.max_length) {
    secure_wipe(reply.data(), reply.size());
    last_s_.reset();
    refusal_ = 0xFFFF;
    return kRefused;
  }
  // assign() may free the old storage or leave a tail of a longer record in it, so the old bytes
  // are wiped beforehand.
  if (!data_.empty()) secure_wipe(data_.data(), data_.size());
  data_.assign(reply.begin() + kRecordHeader, reply.begin() + kRecordHeader + length);
  secure_wipe(reply.data(), reply.size());
  handle_ = handle;
  valid_ = true;
  return 0;
}

// A null out asks only whether the record exists and how long it is. data_length is set before the
// buffer check, so a caller given DM_ERR_BUFFER_SMALL knows the size to bring.
int Permrec::read(const std::string& device, void* out, size_t out_length, bool force,
                  size_t* data_length) {
  int result = DM_ERR_NOT_CONFIGURED;
  if (force) last_s_.reset();
  // The limit is inclusive: with cache_s 60, a record fetched at second 100 is still used at 160
  // and fetched again at 161.
  if (!last_s_ || steady_s() > *last_s_ + row_.cache_s) {
    result = fetch(device);
    if (result == DM_ERR_COMM || result == kRefused) return result;
  }
  if (!valid_) return DM_ERR_NOT_CONFIGURED;
  if (data_length) *data_length = data_.size();
  if (!out) return 0;
  if (out_length < data_.size()) return DM_ERR_BUFFER_SMALL;
  if (!data_.empty()) std::memcpy(out, data_.data(), data_.size());
  return 0;
}

int Permrec::write(const std::string& device, const void* data, size_t length) {
  // The forced read settles whether to create or rewrite and brings handle_ up to date. A refusal
  // must end the write here, because it does not tell whether the record exists.
  int found = read(device, nullptr, 0, true);
  if (found == kRefused) return DM_ERR_GENERAL;
  if (found == DM_ERR_COMM) return DM_ERR_COMM;
  bool create = found == DM_ERR_NOT_CONFIGURED;
  if (length > row_.max_length) return DM_NOT_AVAILABLE;
  uint32_t handle = create ? 0xFFFFFFFF : handle_;
  platform::ByteWriter req;
  req.u8(row_.cls)
      .u16le(row_.type)
      .u16le(clamp16(length))
      .u32le(handle)
      .u16le(row_.type)
      .u32le(static_cast<uint32_t>(length))
      .u16le(0)
      .bytes(data, length);
  std::vector<uint8_t> wire = req.take();
  uint8_t reply[9] = {};
  size_t received = 0;
  int sent = send_command(device, create ? DMCMD_WRITE_NEW_RECORD : DMCMD_REWRITE_RECORD,
                          DMCLASS_RECORD, wire, reply, &received);
  // Wiped before the result is tested, so the copy of the record is cleared on both paths.
  secure_wipe(wire.data(), wire.size());
  if (sent != 0) return DM_ERR_COMM;
  platform::ByteReader r(reply, received);
  uint16_t status = r.u16le();
  r.seek(5);
  uint32_t new_handle = r.u32le();
  if (!r.ok() || status != 0) {
    // Refused: nothing is known of the record now, so the next read asks again.
    last_s_.reset();
    refusal_ = r.ok() ? status : 0xFFFF;
    return DM_ERR_GENERAL;
  }
  // The cache now holds what was written, with the handle from the reply, so a read within cache_s
  // needs no request.
  last_s_ = steady_s();
  handle_ = new_handle;
  valid_ = true;
  if (!data_.empty()) secure_wipe(data_.data(), data_.size());
  const auto* bytes = static_cast<const uint8_t*>(data);
  data_.assign(bytes, bytes + length);
  return 0;
}

int Permrec::remove(const std::string& device) {
  int found = read(device, nullptr, 0, true);
  if (found == kRefused) return DM_ERR_GENERAL;
  // A record that is already absent counts as removed.
  if (found == DM_ERR_NOT_CONFIGURED) return 0;
  if (found != 0) return found;
  platform::ByteWriter req;
  req.u8(row_.cls).u16le(row_.type).u16le(0).u32le(handle_);
  uint8_t reply[9] = {};
  size_t received = 0;
  if (send_command(device, DMCMD_DELETE_RECORD, DMCLASS_RECORD, req.data(), reply, &received) != 0)
    return DM_ERR_COMM;
  platform::ByteReader r(reply, received);
  uint16_t status = r.u16le();
  if (!r.ok() || status != 0) return DM_ERR_GENERAL;
  wipe();
  handle_ = 0xFFFFFFFF;
  return 0;
}

// ---------------------------------------------------------------------------
// StatusReader

StatusReader::StatusReader(uint16_t group, uint16_t item, uint32_t length, uint32_t cache_s,
                           uint16_t instance)
    : group_(group), item_(item), instance_(instance), length_(length), cache_s_(cache_s) {}

int StatusReader::read(const std::string& device, void* out, size_t out_length) {
  // kNeverKept is tested on its own, so it forces a request whatever the clock says. A failed
  // request leaves data_ and fetched_ as they were, and the next call tries again.
  bool stale = !fetched_ || cache_s_ == kNeverKept || steady_s() > *fetched_ + cache_s_;
  if (stale) {
    uint16_t now_low = static_cast<uint16_t>(platform::wall_time() & 0xFFFF);
    platform::ByteWriter req;
    req.u16le(item_).u16le(instance_).u16le(0).u16le(now_low).u16le(group_);
    std::vector<uint8_t> reply(length_ + kStatusHeader, 0);
    size_t received = 0;
    if (send_command(device, DMCMD_STATUS, DMCLASS_STATUS, req.data(), reply, &received) != 0)
      return DM_ERR_COMM;
    platform::ByteReader r(reply.data(), received);
    r.seek(4);
    uint16_t device_status = r.u16le();
    if (!r.ok() || received < kStatusHeader) return DM_ERR_GENERAL;
    if (device_status != 0) return map_device_status(device_status);
    // Bytes the device did not send stay zero.
    data_.assign(reply.begin() + kStatusHeader, reply.end());
    fetched_ = steady_s();
    fetch_wall_s_ = static_cast<int64_t>(platform::wall_time());
    // Only the time stamp is dropped; data_ stays, because the copy below still needs it.
    if (cache_s_ == kNeverKept) fetched_.reset();
  }
  if (out) {
    // A short buffer gets the leading bytes and no error, unlike in Permrec::read(); the part of a
    // longer buffer past the data is left untouched.
    size_t n = std::min<size_t>(out_length, data_.size());
    if (n) std::memcpy(out, data_.data(), n);
  }
  return 0;
}

// The cache period and the request fields stay this reader's own, so the copied reply ages by this
// reader's cache_s_.
void StatusReader::copy_from(const StatusReader& other) {
  data_ = other.data_;
  fetched_ = other.fetched_;
  fetch_wall_s_ = other.fetch_wall_s_;
}

// 0x1500 and 0xE002 share the result 23; an unlisted status becomes DM_ERR_GENERAL.
int map_device_status(uint16_t status) {
  static const CDMCodeMap map(
      {{0x1500, 23}, {0x1501, 1}, {0x1502, 24}, {0x1503, 25}, {0xE001, 30}, {0xE002, 23}},
      DM_ERR_GENERAL);
  return map.forward(status);
}

// ---------------------------------------------------------------------------
// CDMCodeMap

CDMCodeMap::CDMCodeMap(std::initializer_list<std::pair<int32_t, int32_t>> pairs,
                       int32_t forward_default, int32_t reverse_default)
    : pairs_(pairs), forward_default_(forward_default), reverse_default_(reverse_default) {}

int32_t CDMCodeMap::forward(int32_t key) const {
  // A key listed twice: the later pair wins.
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
    if (it->first == key) return it->second;
  return forward_default_;
}

// When several device codes share a DM code, the last one listed is returned, so pair order
// matters in this direction too.
int32_t CDMCodeMap::reverse(int32_t value) const {
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
    if (it->second == value) return it->first;
  return reverse_default_;
}

// ---------------------------------------------------------------------------
// Scrambled records. Every writer and reader of the password records uses
// these values; they are fixed once here.

namespace {
constexpr uint16_t kScrambleSeed = 0xA5C3;
constexpr uint16_t kScrambleMul = 0x6F4D;
constexpr uint16_t kScrambleAdd = 0x2B17;

// The state is kept modulo 65536. The largest product, 0xFFFF times kScrambleMul, still fits a
// 32-bit int, so the promoted multiplication cannot overflow.
uint16_t advance(uint16_t state, uint8_t plain) {
  return static_cast<uint16_t>((static_cast<uint16_t>(state + plain)) * kScrambleMul +
                               kScrambleAdd);
}
}  // namespace

// The state moves on by the plain byte, so each output depends on the bytes before it and a record
// must be processed whole, from its first byte. A first byte 0x41 is combined with 0xA5 and
// becomes 0xE4.
void scramble(std::span<uint8_t> bytes) {
  uint16_t state = kScrambleSeed;
  for (auto& b : bytes) {
    uint8_t plain = b;
    b = static_cast<uint8_t>(plain ^ (state >> 8));
    state = advance(state, plain);
  }
}

void unscramble(std::span<uint8_t> bytes) {
  uint16_t state = kScrambleSeed;
  for (auto& b : bytes) {
    // The plain byte has to be recovered first, because advancing by the scrambled one would lose
    // step with scramble() from the second byte on.
    uint8_t plain = static_cast<uint8_t>(b ^ (state >> 8));
    b = plain;
    state = advance(state, plain);
  }
}

bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint8_t diff = 0;
  // Differences are gathered without leaving the loop, so the running time does not show where the
  // first mismatch lies. Only unequal sizes return early.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

// ---------------------------------------------------------------------------

int ping(const std::string& device) {
  uint8_t buffer[261] = {};
  uint16_t now_low = static_cast<uint16_t>(platform::wall_time() & 0xFFFF);
  platform::ByteWriter w(std::span<uint8_t>(buffer, kStatusHeader));
  w.u16le(1).u16le(0).u16le(0).u16le(now_low).u16le(25);
  uint8_t request[kStatusHeader];
  // The buffer also receives the reply, so the request is sent from its own copy and a retry
  // cannot send overwritten bytes.
  std::memcpy(request, buffer, sizeof request);
  size_t received = 0;
  const Settings& s = settings();
  if (send_command_retry(device, DMCMD_STATUS, DMCLASS_STATUS, request, buffer, s.ping_timeout_s,
                         s.ping_retry, &received) != 0)
    return DM_ERR_COMM;
  platform::ByteReader r(buffer, received);
  r.seek(4);
  uint16_t status = r.u16le();
  // An answer with a non-zero device status, or one too short to hold it, counts as a failed ping.
  return r.ok() && status == 0 ? DM_OK : DM_ERR_COMM;
}

}  // namespace kestrad
