/*
 * Joins the update procedures to a device object and to the callback and record types of the DM
 * API. An update picks the file format from the device's family traits, wraps the device in a
 * DeviceTarget and the callback in a Reporter, runs the matching procedure and copies its progress
 * record back. Checking a file uses the same choice of format but sends nothing, and reading a
 * file's version needs no device at all.
 */
#include "firmware_device.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "command.h"
#include "device.h"
#include "firmware.h"
#include "platform/text.h"
#include "services.h"
#include "update_file.h"

namespace kestrad::firmware {

namespace {

// The update file format of the device's family; none for the generic
// object, which has no default update file either.
std::optional<Format> format_of(const CDMBrelloc& device) {
  const FamilyTraits& t = device.traits();
  // Tested first, so the format of a family without an update base is never used.
  if (!t.update_base) return std::nullopt;
  return t.update_format;
}

// The procedures reach the print server through its device object.
class DeviceTarget final : public Target {
 public:
  explicit DeviceTarget(CDMBrelloc& device) : device_(device) {}

  int send(uint16_t command, uint8_t command_class, std::span<const uint8_t> request,
           std::span<uint8_t> reply, size_t& reply_length) override {
    // Cleared first, so a failed send cannot leave an old count behind.
    reply_length = 0;
    return send_command(device_.name(), command, command_class, request, reply, &reply_length);
  }
  int send_with_retries(uint16_t command, uint8_t command_class, std::span<const uint8_t> request,
                        std::span<uint8_t> reply, uint32_t timeout_seconds,
                        uint32_t tries) override {
    return send_command_retry(device_.name(), command, command_class, request, reply,
                              timeout_seconds, tries);
  }
  int reset(int mode) override { return device_.reset(mode); }
  int is_alive() override { return device_.is_alive(); }
  int read_full_status(std::span<uint8_t> record) override {
    // Reads the status afresh before the reader's data is used, so the copy below is not taken
    // from an earlier read.
    if (const int rc = device_.read_full_status(); rc != 0) return rc;
    const StatusReader* reader = device_.full_status_reader();
    if (!reader) return DM_ERR_GENERAL;
    const auto data = reader->data();
    // A status shorter than the record leaves zeros behind it, and a longer one is cut. The
    // first-generation procedure reads at a fixed offset and relies on those bytes being defined.
    std::fill(record.begin(), record.end(), uint8_t{0});
    std::copy_n(data.begin(), std::min(data.size(), record.size()), record.begin());
    return 0;
  }
  int read_raw(uint8_t record_class, uint16_t type, uint32_t handle, uint16_t max_length,
               RawRecord& out) override {
    svc::RawRecord rec;
    const int rc = svc::raw_read(device_, record_class, type, max_length, handle, max_length, rec);
    // On failure out keeps its earlier contents.
    if (rc != 0) return rc;
    // Narrowed to the 16 bits in which the directory types are compared.
    out.type = static_cast<uint16_t>(rec.type);
    out.handle = rec.handle;
    out.data = std::move(rec.data);
    return 0;
  }
  int read_record(int row, std::span<uint8_t> out, size_t& length) override {
    length = 0;
    return device_.record_read(static_cast<unsigned>(row), out.data(), out.size(), &length);
  }
  int write_record(int row, std::span<const uint8_t> data) override {
    return device_.record_write(static_cast<unsigned>(row), data.data(), data.size());
  }
  void flush_after_update() override { device_.flush_after_update(); }
  uint32_t model_bit() override { return device_.model_bit(); }

 private:
  // Not owned; the device must outlive the target, which lives for one update call.
  CDMBrelloc& device_;
};

}  // namespace

// Opens the file with the same format that update_brelloc would use, and the file object closes
// with the function. A device without a format gets the lacking result before the file is touched.
int validate_update_file(CDMBrelloc& device, const char* file) {
  const auto format = format_of(device);
  if (!format) return lacking_result(OpGroup::Common);
  UpdateFile f;
  return UpdateFile::open(file, *format, f) == FileError::None ? DM_OK : DM_ERR_UPDATE_FILE;
}

int update_brelloc(CDMBrelloc& device, const char* file, DMUpdateProgressProc proc, void* context,
                   uint32_t message, DMUpdateProgress* progress) {
  const auto format = format_of(device);
  if (!format) return lacking_result(OpGroup::Common);

  // Each report hands the callback a record of the procedure's own, never
  // the caller's, as the window message did.
  Reporter report;
  if (proc) {
    // The callback, context and message are captured by value. Whatever the callback writes into
    // its record is lost when the call returns.
    report = [proc, context, message](const Progress& p) {
      DMUpdateProgress own{p.size, p.stage, p.total, p.done, p.zero, p.result};
      return proc(context, message, &own);
    };
  }
  // Starts from the caller's own values, because some failures set only the result and an unusable
  // Miravo or Dunmar file sets nothing. Copied back at the end, the other fields then stay as they
  // were. This reads through progress, so it must not be null.
  Progress caller{progress->size,      progress->stage, progress->totalBytes,
                  progress->doneBytes, progress->zero,  progress->result};
  DeviceTarget target(device);
  int rc = 0;
  switch (*format) {
    case Format::FirstGeneration:
      rc = update_first_generation(target, file, report, caller);
      break;
    case Format::Miravo:
      rc = update_miravo(target, file, report, caller);
      break;
    case Format::Dunmar:
    // Both formats share one procedure; the format is passed on because the file must still be
    // opened as the right kind.
    case Format::Ostrana:
      rc = update_dunmar(target, file, *format, report, caller);
      break;
  }
  *progress = DMUpdateProgress{caller.size, caller.stage, caller.total,
                               caller.done, caller.zero,  caller.result};
  return rc;
}

int update_file_get_info(const char* file, DMUpdateFileInfo* info) {
  UpdateFile f;
  // The format is found from the file itself. Until this succeeds, info is not written.
  if (UpdateFile::open_any(file, f) != FileError::None) return DM_ERR_UPDATE_FILE;
  const std::string text = f.version();
  const Version v = kestrad::parse_version(text);
  info->major = v.major;
  info->minor = v.minor;
  info->letter = v.letter;
  // The text is stored as well as its parsed parts, so a caller can show the version as the file
  // gives it.
  platform::text::copy_field(info->szVersion, text);
  return DM_OK;
}

}  // namespace kestrad::firmware
