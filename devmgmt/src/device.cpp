/*
 * Creates device objects by discovered type or model bit and carries out status, record, password
 * and reset calls on them. Record calls go through record_read(), record_write() or
 * record_delete() to slot(), which builds one cached Permrec per table row on first use. Status
 * goes through read_full_status(), which refreshes the cached reply and hands it to
 * take_full_status() to update version, alias and boot time; a detected restart there also empties
 * the record cache. full_status_data() may be used only after read_full_status() has returned 0.
 * The has_tables() and has() tests come before anything is sent, so a family that lacks an
 * operation answers without device traffic.
 */
#include "device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/text.h"

namespace kestrad {

// ---------------------------------------------------------------------------
// Families and models.

std::unique_ptr<CDMBrelloc> create_for_discovered_type(int16_t type, const std::string& name,
                                                       const std::string& address) {
  switch (type) {
    // The plain base object gets an empty alias; the address is dropped for this type.
    case 0: return std::make_unique<CDMBrelloc>(name, "");
    case 1: return std::make_unique<CDMFirstGenBrelloc>(name, address);
    case 2: return std::make_unique<CDMMiravoBrelloc>(name, address);
    case 3: return std::make_unique<CDMDunmarOnePortBrelloc>(name, address);
    case 5: return std::make_unique<CDMDunmarThreePortBrelloc>(name, address);
    case 6: return std::make_unique<CDMOstrana>(name, address);
    case 7: return std::make_unique<CDMPeskelOnePortBrelloc>(name, address);
    case 8: return std::make_unique<CDMPeskelThreePortBrelloc>(name, address);
    default: return nullptr;  // type 4 and unknown types register nothing
  }
}

std::unique_ptr<CDMBrelloc> create_for_model(uint32_t bit, const std::string& name,
                                             const std::string& alias) {
  // The value is compared as a whole, not tested as a mask, so pass exactly one model constant.
  // The result is null for a value not listed, and the caller must check for it.
  switch (bit) {
    case DM_MODEL_COLVY: return std::make_unique<CDMColvyBrelloc>(name, alias);
    case DM_MODEL_SENDRA: return std::make_unique<CDMSendraBrelloc>(name, alias);
    case DM_MODEL_MIRAVO_3PORT: return std::make_unique<CDMMiravoThreePortBrelloc>(name, alias);
    case DM_MODEL_MIRAVO_INTERNAL: return std::make_unique<CDMMiravoInternalBrelloc>(name, alias);
    case DM_MODEL_MIRAVO100_3PORT:
      return std::make_unique<CDMMiravo100ThreePortBrelloc>(name, alias);
    case DM_MODEL_MIRAVO100_1PORT:
      return std::make_unique<CDMMiravo100OnePortBrelloc>(name, alias);
    case DM_MODEL_DUNMAR_1PORT: return std::make_unique<CDMDunmarOnePortBrelloc>(name, alias);
    case DM_MODEL_DUNMAR_3PORT: return std::make_unique<CDMDunmarThreePortBrelloc>(name, alias);
    case DM_MODEL_OSTRANA: return std::make_unique<CDMOstrana>(name, alias);
    case DM_MODEL_PESKEL_1PORT: return std::make_unique<CDMPeskelOnePortBrelloc>(name, alias);
    case DM_MODEL_PESKEL_3PORT: return std::make_unique<CDMPeskelThreePortBrelloc>(name, alias);
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------
// Versions and texts of the full status record.

Version parse_version(std::string_view text) {
  // Fields are read at fixed places: "V02.15C" gives major 2, minor 15 and letter 67. A missing
  // leading zero shifts the rest: "V2.10A" gives major 2 but minor 0, and is too short for a
  // letter. Text that ends early is not an error; its missing numbers are 0.
  Version v;
  auto digits = [&](size_t at) -> uint32_t {
    uint32_t n = 0;
    for (size_t i = at; i < at + 2 && i < text.size(); ++i) {
      char c = text[i];
      // A non-digit ends the number and keeps what was read so far, so "2." counts as 2.
      if (c < '0' || c > '9') break;
      n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
  };
  v.major = digits(1);
  v.minor = digits(4);
  // The letter's code, sign-extended as the character type holds it.
  if (text.size() > 6) v.letter = static_cast<uint32_t>(static_cast<int32_t>(
                           static_cast<signed char>(text[6])));
  return v;
}

namespace {

// A text field of the full status record, bounded by the field that follows it.
std::string status_text(const uint8_t* record, size_t offset, size_t width) {
  // The reader knows only the field's width, not the record's length, so the caller must keep
  // offset + width inside the record.
  platform::ByteReader r(record + offset, width);
  return r.fixed_string(width);
}

}  // namespace

// ---------------------------------------------------------------------------
// CDMBrelloc

CDMBrelloc::CDMBrelloc(std::string name, std::string alias)
    : name_(std::move(name)), alias_(std::move(alias)) {}

CDMBrelloc::~CDMBrelloc() = default;

bool CDMBrelloc::port_type_valid(uint32_t type) const {
  const ModelInfo* m = model();
  // Without a model there is no port list, so no type is valid.
  if (!m) return false;
  for (uint32_t i = 0; i < m->port_count; ++i)
    if (m->ports[i] == type) return true;
  return false;
}

// Destroys the Permrec objects, so a pointer obtained from slot() earlier must not be used after
// this. The next access builds a new object, which has no fetch time and therefore reads from the
// device.
void CDMBrelloc::flush_record_cache() { slots_.clear(); }

size_t CDMBrelloc::cached_records() const {
  // Counts the rows that have a Permrec object, whether or not it holds data: a wiped record still
  // counts, a successfully deleted one does not.
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(),
                                           [](const auto& p) { return p != nullptr; }));
}

uint32_t CDMBrelloc::record_port_type(uint32_t type) const {
  const ModelInfo* m = model();
  // Models whose records name the card store the first parallel port under the internal port type.
  // Other types pass through unchanged.
  if (m && m->records_name_card && type == DM_PORT_PARALLEL1) return DM_PORT_INTERNAL;
  return type;
}

uint32_t CDMBrelloc::network_type() {
  uint32_t type = 0;
  // The result is dropped on purpose of the signature: when the status read fails, type is still
  // 0, so 0 means that the type is not known.
  read_network_type(type);
  return type;
}

int CDMBrelloc::read_network_type(uint32_t& type) {
  // A type fixed by the family wins and costs no device traffic. Only a family with 0 here goes on
  // to ask the device for its interface code.
  type = traits().network_type;
  if (type != 0) return 0;
  if (int result = read_full_status(); result != 0) return result;
  platform::ByteReader r(full_status_data(), fullstatus::kLength);
  r.seek(fullstatus::kInterface);
  // The pairs hold the type first and the interface code second, and are searched by code: 4 gives
  // type 1, 16 gives type 4, 2 gives type 2. An unlisted code gives type 0, still with result 0.
  static const CDMCodeMap interface_to_type({{2, 2}, {1, 4}, {4, 16}}, 0, 0);
  type = static_cast<uint32_t>(interface_to_type.reverse(r.u16le()));
  return 0;
}

// Dereferences full_status_ without a check, so a successful read_full_status() must come first.
// The pointer leads into the reader's own buffer and ends with drop_status_readers().
const uint8_t* CDMBrelloc::full_status_data() const { return full_status_->data().data(); }

int CDMBrelloc::read_full_status() {
  if (!full_status_)
    full_status_ = std::make_unique<StatusReader>(25, 1, fullstatus::kLength, kStatusCacheS);
  // With a null buffer the call only refreshes the reader's cache, which is kept for 96 seconds;
  // the fields are then taken from full_status_data().
  int result = full_status_->read(name_, nullptr, 0);
  if (result != 0) return result;
  // Runs after a cached answer too, so a reply taken over by adopt_status() also fills in the
  // alias and boot time.
  take_full_status();
  return 0;
}

void CDMBrelloc::take_full_status() {
  const uint8_t* rec = full_status_data();
  app_version_ = parse_version(status_text(rec, fullstatus::kAppVersion, 16));
  // Replaces the alias given at construction with the one the device reports, on each successful
  // status read.
  alias_ = status_text(rec, fullstatus::kAlias, 48);
  platform::ByteReader r(rec, fullstatus::kLength);
  r.seek(fullstatus::kUptime);
  uint32_t uptime = r.u32le();
  // The boot time is reckoned from when the record was fetched, so a record
  // served from the cache gives the same boot time every time.
  int64_t boot = full_status_->fetch_wall_s() - static_cast<int64_t>(uptime);
  // A restart shows as a later boot time. Fetched at 10000 with uptime 4000 gives 6000; fetched at
  // 10500 with uptime 20 gives 10480, and if that exceeds 6000 plus the tolerance, the cached
  // records and short status are dropped. full_status_ must stay, because callers go on to read
  // the reply just fetched. 0 means no boot time is known yet.
  if (boot_time_ != 0 && boot > boot_time_ + kBootTimeToleranceS) {
    short_status_.reset();
    flush_record_cache();
    boot_time_ = boot;
  } else if (boot_time_ == 0 || boot < boot_time_) {
    // Only an earlier boot time moves the reference here. A later one within the tolerance is
    // ignored, so small jitter neither flushes the cache nor pushes the reference forward.
    boot_time_ = boot;
  }
}

void CDMBrelloc::adopt_status(const CDMBrelloc& other) {
  // The reply is copied into a reader of our own, so the two objects do not share one. alias_ and
  // boot_time_ are not copied; the next read_full_status() sets them from the reply.
  if (other.full_status_) {
    full_status_ = std::make_unique<StatusReader>(25, 1, fullstatus::kLength, kStatusCacheS);
    full_status_->copy_from(*other.full_status_);
  }
  app_version_ = other.app_version_;
}

StatusReader* CDMBrelloc::short_status() {
  // The object keeps ownership. The pointer ends with drop_status_readers() or when
  // take_full_status() notices a restart, so do not hold it across a full status read.
  if (!short_status_) short_status_ = std::make_unique<StatusReader>(21, 2, 130, kNeverKept);
  return short_status_.get();
}

void CDMBrelloc::drop_status_readers() {
  // After this full_status_ is null, and full_status_data() must wait for the next successful
  // read_full_status().
  full_status_.reset();
  short_status_.reset();
}

int CDMBrelloc::get_status(DMBrellocStatus* status) {
  // Cleared before the first check, so on a failure the caller finds zeros and the size rather
  // than old contents.
  std::memset(status, 0, sizeof *status);
  status->size = sizeof *status;
  if (!has_tables()) return lacking_result(OpGroup::Common);
  int result = read_full_status();
  if (result != 0) return result;
  const uint8_t* rec = full_status_data();
  platform::ByteReader r(rec, fullstatus::kLength);
  r.seek(fullstatus::kUptime);
  uint32_t uptime = r.u32le();
  r.seek(fullstatus::kDeviceState);
  uint16_t state = r.u16le();

  status->modelType = model_bit();
  // Computed from this fetch, so it can differ from boot_time_ by as much as the tolerance lets
  // pass.
  status->bootTime = static_cast<uint32_t>(full_status_->fetch_wall_s() - uptime);
  status->upTime = uptime;
  status->networkType = network_type();
  std::string app = status_text(rec, fullstatus::kAppVersion, 16);
  platform::text::copy_field(status->szAppVersion, app);
  Version v = parse_version(app);
  status->appMajor = v.major;
  status->appMinor = v.minor;
  status->appLetter = v.letter;
  std::string boot = status_text(rec, fullstatus::kBootVersion, 8);
  platform::text::copy_field(status->szBootVersion, boot);
  Version b = parse_version(boot);
  status->bootMajor = b.major;
  status->bootMinor = b.minor;
  status->bootLetter = b.letter;
  // The codes are renumbered so that 0 is left for a state not listed: device state 0 is reported
  // as 3, while 1 and 2 keep their numbers.
  switch (state) {
    case 1: status->state = 1; break;
    case 2: status->state = 2; break;
    case 0: status->state = 3; break;
    default: status->state = 0; break;
  }
  platform::text::copy_field(status->szSerialNumber, status_text(rec, fullstatus::kSerial, 16));
  platform::text::copy_field(status->szManufacturing,
                             status_text(rec, fullstatus::kManufacturing, 4));
  return 0;
}

int CDMBrelloc::reset(int mode) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  uint16_t value;
  // The mode is translated, not sent as given: mode 2 sends 0 and mode 3 sends 0x0103. An unknown
  // mode is refused before anything is sent.
  switch (mode) {
    case 1: value = 1; break;
    case 2: value = 0; break;
    case 3: value = 0x0103; break;
    default: return DM_ERR_BAD_ARG;
  }
  // Low byte first: 0x0103 goes out as 03 01.
  uint8_t request[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  uint8_t reply[10] = {};
  if (send_command(name_, DMCMD_RESET, DMCLASS_RECORD, request, reply) != 0) return DM_ERR_COMM;
  // Caches are dropped only once the command got through; after a transport failure they stay as
  // they were. boot_time_ is kept, so a later full status can still reveal the restart.
  flush_record_cache();
  drop_status_readers();
  return 0;
}

int CDMBrelloc::factory_defaults() {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  uint8_t reply[10] = {};
  if (send_command(name_, DMCMD_FACTORY_DEFAULTS, DMCLASS_RECORD, {}, reply) != 0)
    return DM_ERR_COMM;
  // Cached records may no longer match the device after the command. The status readers stay, so a
  // full status may still come from the cache.
  flush_record_cache();
  return 0;
}

int CDMBrelloc::is_alive() {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  return ping(name_);
}

// --- record accessors -------------------------------------------------------

Permrec* CDMBrelloc::slot(unsigned index) {
  // The index is the row number in the family's record table. Null means the family has no such
  // row, which the record calls report as DM_NOT_AVAILABLE.
  auto rows = records();
  if (index >= rows.size()) return nullptr;
  // The vector holds owning pointers, so growing it moves only those; Permrec objects already
  // handed out stay where they are.
  if (slots_.size() < rows.size()) slots_.resize(rows.size());
  if (!slots_[index]) slots_[index] = std::make_unique<Permrec>(rows[index]);
  return slots_[index].get();
}

int CDMBrelloc::record_read(unsigned index, void* buffer, size_t length, size_t* data_length) {
  Permrec* p = slot(index);
  if (!p) return DM_NOT_AVAILABLE;
  int result = p->read(name_, buffer, length, false, data_length);
  // kRefused is an internal value and must not reach callers. Other results pass through, so a
  // missing record (13) can be told from a refusal.
  return result == kRefused ? static_cast<int>(DM_ERR_GENERAL) : result;
}

int CDMBrelloc::record_write(unsigned index, const void* data, size_t length) {
  Permrec* p = slot(index);
  if (!p) return DM_NOT_AVAILABLE;
  return p->write(name_, data, length);
}

int CDMBrelloc::record_write_text(unsigned index, const char* text, size_t length) {
  // One zero byte is added behind the given length: "abc" with length 3 writes 4 bytes, and length
  // 0 writes a single zero byte.
  std::vector<uint8_t> bytes(length + 1, 0);
  if (length) std::memcpy(bytes.data(), text, length);
  return record_write(index, bytes.data(), bytes.size());
}

int CDMBrelloc::record_delete(unsigned index) {
  Permrec* p = slot(index);
  if (!p) return DM_NOT_AVAILABLE;
  int result = p->remove(name_);
  // Dropping the object after a successful delete makes the next access ask the device again. On a
  // failure the cached copy stays.
  if (result == 0) slots_[index].reset();
  return result;
}

void CDMBrelloc::forget_record(unsigned index) {
  // Does nothing for a record that was never accessed; it does not create the object as slot()
  // would.
  if (index < slots_.size() && slots_[index]) slots_[index]->wipe();
}

int CDMBrelloc::status_read(unsigned row, uint16_t instance, void* buffer, size_t length) {
  auto rows = statuses();
  if (row >= rows.size()) return DM_NOT_AVAILABLE;
  const StatusRow& s = rows[row];
  // The reader lives only for this call, so nothing is kept between calls and each one fetches
  // from the device, whatever cache time the row gives.
  StatusReader reader(s.group, s.item, s.length, s.cache_s, instance);
  return reader.read(name_, buffer, length);
}

// --- texts --------------------------------------------------------------------

namespace {

// Reads a text record into the caller's buffer; the copy is always terminated.
int read_text(CDMBrelloc& dev, unsigned index, char* buffer, uint32_t size) {
  // Without room for the terminator nothing can be copied, and the record
  // read would answer a missing buffer as if it had been filled.
  if (!buffer || size == 0) return DM_ERR_BAD_ARG;
  size_t got = 0;
  int result = dev.record_read(index, buffer, size, &got);
  if (result != 0) return result;
  // A record shorter than the buffer gets a terminator behind it. One that fills the buffer
  // exactly passes only if it ends in NUL: "LAB1" with its NUL fits 5 bytes, "LAB12" does not, and
  // the buffer is emptied.
  if (got < size) {
    buffer[got] = '\0';
  } else if (got == 0 || buffer[got - 1] != '\0') {
    // The record fills the buffer without a terminator: it does not fit.
    buffer[0] = '\0';
    return DM_ERR_BUFFER_SMALL;
  }
  return 0;
}

}  // namespace

int CDMBrelloc::get_alias(char* buffer, uint32_t size) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  int result = read_text(*this, kRecAlias, buffer, size);
  // Changed only after a successful read, so a failure leaves the last known alias in place.
  if (result == 0) alias_ = std::string(platform::text::field_view(buffer, size));
  return result;
}

int CDMBrelloc::write_alias(const char* text) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // Null deletes the record, while an empty text writes a record of one zero byte. alias_ follows
  // only when the device call succeeded.
  if (!text) {
    int result = record_delete(kRecAlias);
    if (result == 0) alias_.clear();
    return result;
  }
  int result = record_write_text(kRecAlias, text, std::strlen(text));
  if (result == 0) alias_ = text;
  return result;
}

int CDMBrelloc::get_location(char* buffer, uint32_t size) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  return read_text(*this, kRecLocation, buffer, size);
}

int CDMBrelloc::write_location(const char* text) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // Null deletes the record; an empty text is stored as one zero byte.
  if (!text) return record_delete(kRecLocation);
  return record_write_text(kRecLocation, text, std::strlen(text));
}

int CDMBrelloc::get_contact(char* buffer, uint32_t size) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  return read_text(*this, kRecContact, buffer, size);
}

int CDMBrelloc::set_contact(const char* text) {
  // Unlike alias and location, null is not a request to delete here: text must point to a string.
  // "abc" writes 5 bytes, three letters and two zeros.
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // The record is the text, its NUL and one zero byte.
  return record_write_text(kRecContact, text, std::strlen(text) + 1);
}

// --- passwords ------------------------------------------------------------------

int CDMBrelloc::read_password(unsigned index, std::span<uint8_t> out) {
  // Holds the password in clear after unscrambling, so each return path wipes it first.
  uint8_t record[kPasswordRecordLength] = {};
  size_t got = 0;
  int result = record_read(index, record, sizeof record, &got);
  // Nothing of a password stays in the cache beyond the call.
  if (Permrec* p = slot(index)) p->wipe();
  if (result != 0) {
    secure_wipe(record, sizeof record);
    return result;
  }
  unscramble(std::span<uint8_t>(record, got));
  // A record that exactly fills out leaves no room for a closing zero, so it is refused unless the
  // family allows it. With a 21-byte out, 20 bytes pass for every family and 21 only with that
  // trait.
  if (got > out.size() || (!traits().password_may_fill_record && got == out.size())) {
    secure_wipe(record, sizeof record);
    return DM_ERR_BUFFER_SMALL;
  }
  // The bytes behind the password must be zero, because validate_password() compares the whole
  // buffer.
  std::fill(out.begin(), out.end(), 0);
  std::memcpy(out.data(), record, got);
  secure_wipe(record, sizeof record);
  return 0;
}

int CDMBrelloc::write_password(unsigned index, const char* text) {
  size_t length = std::strlen(text);
  // At most 20 characters, since the terminator takes the last of the 21 bytes. Longer texts are
  // refused before anything is sent, not cut.
  if (length + 1 > kPasswordRecordLength) return DM_ERR_BAD_ARG;
  uint8_t record[kPasswordRecordLength] = {};
  // Upper case in our own copy: the caller's text is left as it was.
  for (size_t i = 0; i < length; ++i)
    record[i] = static_cast<uint8_t>(platform::text::to_upper(text[i]));
  // The terminator is scrambled with the text, matching read_password(), which unscrambles every
  // byte received.
  scramble(std::span<uint8_t>(record, length + 1));
  int result = record_write(index, record, length + 1);
  secure_wipe(record, sizeof record);
  // Done whatever the write returned, so the cached object keeps no password after a failure
  // either.
  if (Permrec* p = slot(index)) p->wipe();
  return result;
}

int CDMBrelloc::has_password() {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  uint8_t stored[kPasswordRecordLength] = {};
  int result = read_password(kRecDevicePassword, stored);
  // A record that starts with a zero byte counts as no password. A failed read gives the same
  // answer, so DM_ERR_GENERAL does not prove that none is set.
  bool present = result == 0 && stored[0] != 0;
  secure_wipe(stored, sizeof stored);
  return present ? DM_OK : DM_ERR_GENERAL;
}

int CDMBrelloc::validate_password(const char* password) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  uint8_t stored[kPasswordRecordLength] = {};
  int result = read_password(kRecDevicePassword, stored);
  // A missing record ends here too, so an empty password does not match a device that has no
  // password record.
  if (result != 0) {
    secure_wipe(stored, sizeof stored);
    return DM_ERR_GENERAL;
  }
  uint8_t given[kPasswordRecordLength] = {};
  size_t length = std::strlen(password);
  // Only the first 21 characters are copied below, so a longer text could match on its beginning
  // alone; this flag rejects it.
  bool fits = length < kPasswordRecordLength;
  for (size_t i = 0; i < length && i < kPasswordRecordLength; ++i)
    given[i] = static_cast<uint8_t>(platform::text::to_upper(password[i]));
  // Both sides are folded to upper case, so a record stored in lower case still matches. Given
  // "abc" and stored "ABC" both become 41 42 43 followed by zeros.
  for (auto& c : stored) c = static_cast<uint8_t>(platform::text::to_upper(static_cast<char>(c)));
  // The comparison stands before the length flag so that it runs for a text that is too long as
  // well.
  bool same = constant_time_equal(stored, given) && fits;
  secure_wipe(stored, sizeof stored);
  secure_wipe(given, sizeof given);
  return same ? DM_OK : DM_ERR_GENERAL;
}

int CDMBrelloc::set_password(const char* password) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // An empty password removes the record instead of storing an empty one. Null is not accepted, as
  // the first character is read at once.
  if (password[0] == '\0') return record_delete(kRecDevicePassword);
  return write_password(kRecDevicePassword, password);
}

// --- hardware address, auto recovery, device value ---------------------------------

int CDMBrelloc::get_mac(char* out) {
  if (!has(OpGroup::IpxFamily)) return lacking_result(OpGroup::IpxFamily);
  uint8_t address[6] = {};
  size_t got = 0;
  int result = record_read(kRecHardwareAddress, address, sizeof address, &got);
  if (result != 0) return result;
  // A shorter record is refused, as its missing bytes would otherwise print as 00.
  if (got != sizeof address) return DM_ERR_GENERAL;
  // out needs 13 bytes. Each step writes two digits and a NUL that the next step overwrites: 00 1A
  // 2B starts the text "001A2B", without separators.
  for (int i = 0; i < 6; ++i) std::snprintf(out + 2 * i, 3, "%02X", address[i]);
  out[12] = '\0';
  return 0;
}

int CDMBrelloc::write_mac(const uint8_t address[6]) {
  if (!has(OpGroup::IpxFamily)) return lacking_result(OpGroup::IpxFamily);
  return record_write(kRecHardwareAddress, address, 6);
}

int CDMBrelloc::get_auto_recovery(uint32_t* value) {
  if (!has(OpGroup::AutoRecovery)) return lacking_result(OpGroup::AutoRecovery);
  uint8_t record[4] = {};
  size_t got = 0;
  int result = record_read(kRecAutoRecovery, record, sizeof record, &got);
  if (result != 0) return result;
  if (got < 1) return DM_ERR_GENERAL;
  *value = record[0];
  return 0;
}

int CDMBrelloc::set_auto_recovery(uint32_t value) {
  if (!has(OpGroup::AutoRecovery)) return lacking_result(OpGroup::AutoRecovery);
  // Low byte first, independent of the host's byte order: 1 is stored as 01 00 00 00.
  uint8_t record[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                       static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return record_write(kRecAutoRecovery, record, sizeof record);
}

int CDMBrelloc::read_device_value(uint8_t out[3]) {
  if (!has(OpGroup::DeviceValue)) return lacking_result(OpGroup::DeviceValue);
  uint8_t record[4] = {};
  size_t got = 0;
  int result = record_read(kRecDeviceValue, record, sizeof record, &got);
  if (result != 0) return result;
  // The record must have all 4 bytes; the first is skipped, so 01 02 03 04 gives 02 03 04.
  if (got != sizeof record) return DM_ERR_GENERAL;
  std::memcpy(out, record + 1, 3);
  return 0;
}

// --- print services --------------------------------------------------------------------

int CDMBrelloc::get_print_servers(DMPrintServices* services) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // A fixed answer without asking the device: 0x7F sets all seven bits that the first-generation
  // version can find.
  services->services = 0x7F;
  return 0;
}

int CDMFirstGenBrelloc::get_print_servers(DMPrintServices* services) {
  // The module list is copied to a local buffer, because the full status read further down may
  // notice a restart and destroy the short status reader.
  uint8_t modules[130] = {};
  int result = short_status()->read(name(), modules, sizeof modules);
  if (result != 0) return result;
  // Entries are 4 bytes apart from offset 4; a count beyond the record is cut.
  size_t count = std::min<size_t>(modules[0], (sizeof modules - 4) / 4);
  // The count is cut to (130 - 4) / 4 = 31, so the last entry starts at offset 124 and its two id
  // bytes stay inside the buffer.
  auto loaded = [&](uint16_t id) {
    for (size_t i = 0; i < count; ++i) {
      size_t at = 4 + 4 * i;
      if (platform::u16le_at(modules, at) == id) return true;
    }
    return false;
  };
  struct Group {
    uint32_t bit;
    uint16_t a, b;
  };
  // A service needs both of its modules; where one is enough, it is listed twice. With 26, 27 and
  // 31 loaded, the rows 0x01 and 0x04 match and the result is 0x05.
  static const Group kGroups[] = {{0x01, 26, 27}, {0x02, 49, 27}, {0x04, 26, 31}, {0x08, 49, 31},
                                  {0x10, 47, 53}, {0x20, 38, 38}, {0x40, 39, 39}};
  uint32_t bits = 0;
  for (const Group& g : kGroups)
    if (loaded(g.a) && loaded(g.b)) bits |= g.bit;
  // Stored before the device state is checked, so the bits are filled in even when the result is
  // DM_ERR_NO_APP_CODE.
  services->services = bits & 0x7F;
  result = read_full_status();
  if (result != 0) return result;
  platform::ByteReader r(full_status_data(), fullstatus::kLength);
  r.seek(fullstatus::kDeviceState);
  return r.u16le() == 1 ? 0 : DM_ERR_NO_APP_CODE;
}

int CDMBrelloc::get_configured_print_servers(DMPrintServices* services) {
  if (!has_tables()) return lacking_result(OpGroup::Common);
  // Also fixed: 0x7F without the bit 0x20.
  services->services = 0x5F;
  return 0;
}

// ---------------------------------------------------------------------------
// Identification and the default update file.

uint32_t CDMBrelloc::identify() {
  const auto models = traits().models;
  // 0 stands for a family without a model list, a failed status read and an unlisted code alike.
  if (models.empty() || read_full_status() != 0) return 0;
  const uint8_t* rec = full_status_data();
  platform::ByteReader r(rec, fullstatus::kLength);
  r.seek(fullstatus::kInterface);
  const uint16_t interface_code = r.u16le();
  // The first match wins, and a row with interface code 0 accepts any interface. A row for a
  // specific interface must therefore stand before a general one with the same model code.
  for (const ModelCode& m : models)
    if (m.code == rec[fullstatus::kModelCode] &&
        (m.interface_code == 0 || m.interface_code == interface_code))
      return m.model_bit;
  return 0;
}

int CDMBrelloc::default_update_file(char* base, char* extension) {
  const FamilyTraits& t = traits();
  // A family without an update file has a null base name. Otherwise the caller must supply 8 bytes
  // for the base and 5 for the extension.
  if (!t.update_base) return lacking_result(OpGroup::Common);
  platform::text::copy_field(base, 8, t.update_base);
  platform::text::copy_field(extension, 5, t.update_extension);
  return 0;
}

}  // namespace kestrad
