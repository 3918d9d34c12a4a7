// A print server in the test process for the update procedures: the
// simulator's firmware loader behind the procedures' Target, with a record
// directory, the flash-list records, the full status record, restarts with
// their silent time and a log of every exchange, all on the platform clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "firmware.h"
#include "firmware_loader.h"
#include "platform/clock.h"

namespace kestrad::test_files {

// Logged before the silence check, so an attempt that timed out is in the log too, and at_ms is
// the time it began, not the time it was answered. The request is copied because the caller's span
// is only borrowed.
struct Exchange {
  uint16_t command;
  uint8_t command_class;
  std::vector<uint8_t> request;
  uint64_t at_ms;
};

struct DirRecord {
  uint16_t type;
  uint32_t handle;
  std::vector<uint8_t> data;
};

class LoaderTarget : public firmware::Target {
 public:
  LoaderTarget(brelloc_sim::firmware::LoaderFamily family,
               brelloc_sim::firmware::LoaderSettings settings, uint32_t model_bit,
               uint16_t interface_code = 2)
      : loader(family, std::move(settings)), model_(model_bit) {
    status_.assign(251, 0);
    status_[103] = static_cast<uint8_t>(interface_code);
  }

  // Transport time-out of one exchange: 2 seconds, 3 tries.
  static constexpr uint64_t kTimeoutMs = 6000;

  // Returns 0 or 16, and reply_length stays 0 on each failure. The loader handles the request
  // before its delay is judged, so its state may have moved on although the caller sees a
  // time-out. A delay of exactly 6000 ms still succeeds; a longer one costs 6000 ms, not the full
  // delay.
  int send(uint16_t command, uint8_t cls, std::span<const uint8_t> request,
           std::span<uint8_t> reply, size_t& reply_length) override {
    log.push_back({command, cls, {request.begin(), request.end()}, platform::now_ms()});
    reply_length = 0;
    if (silent()) return timeout();
    const brelloc_sim::firmware::LoaderAnswer a = loader.handle(command, cls, request);
    if (a.kind != brelloc_sim::firmware::LoaderAnswer::Kind::Reply) return timeout();
    if (a.delay_ms > kTimeoutMs) return timeout();
    platform::sleep_ms(a.delay_ms);
    // The smallest of three limits wins: a 10-byte answer into 64 bytes of room with short_replies
    // at 3 gives 3.
    reply_length = std::min({reply.size(), a.reply.size(), short_replies});
    std::copy_n(a.reply.begin(), reply_length, reply.begin());
    return 0;
  }

  int send_with_retries(uint16_t command, uint8_t cls, std::span<const uint8_t> request,
                        std::span<uint8_t> reply, uint32_t timeout_s, uint32_t tries) override {
    log.push_back({command, cls, {request.begin(), request.end()}, platform::now_ms()});
    if (silent()) {
      // The caller's own limits set the wait here, not kTimeoutMs: 5 seconds and 3 tries sleep
      // 15000 ms. The product is formed in 64 bits, so large limits do not wrap at 32.
      platform::sleep_ms(uint64_t{timeout_s} * 1000 * tries);
      return 16;
    }
    const brelloc_sim::firmware::LoaderAnswer a = loader.handle(command, cls, request);
    if (a.kind != brelloc_sim::firmware::LoaderAnswer::Kind::Reply) return 16;
    platform::sleep_ms(a.delay_ms);
    std::copy_n(a.reply.begin(), std::min(reply.size(), a.reply.size()), reply.begin());
    return 0;
  }

  int reset(int mode) override {
    resets.push_back(mode);
    if (silent()) return timeout();
    const uint16_t value = mode == 1 ? 1 : mode == 3 ? 0x0103 : 0;
    // The reset itself returns at once; the calls after it meet the silence, until the clock
    // reaches this time.
    silent_until_ = platform::now_ms() + loader.on_reset(value);
    return 0;
  }

  // A failed ping costs 6 seconds of platform time, so polling alone gets through a restart: with
  // 20 seconds of silence, pings at 0, 6, 12 and 18 seconds fail and the one at 24 succeeds,
  // provided the loader itself is not silent.
  int is_alive() override {
    ++pings;
    return silent() ? timeout() : 0;
  }

  // The first record after the handle (any type for 0xFFFE), as a print
  // server's record store answers a raw read.
  int read_raw(uint8_t, uint16_t type, uint32_t handle, uint16_t max_length,
               firmware::RawRecord& out) override {
    if (silent()) return timeout();
    size_t start = 0;
    // 0xFFFFFFFF starts at the first record. An unknown handle leaves start one past the size, so
    // the loop below does not run and the answer is 2.
    if (handle != 0xFFFFFFFFu) {
      while (start < directory.size() && directory[start].handle != handle) ++start;
      ++start;
    }
    for (size_t i = start; i < directory.size(); ++i) {
      const DirRecord& d = directory[i];
      if (type != 0xFFFE && d.type != type) continue;
      out.type = d.type;
      out.handle = d.handle;
      out.data.assign(d.data.begin(), d.data.begin() + std::min<size_t>(d.data.size(), max_length));
      return 0;
    }
    return 2;  // no such record
  }

  int read_full_status(std::span<uint8_t> record) override {
    if (silent()) return timeout();
    // This failure returns without sleeping, unlike silence, which costs the full time-out.
    if (status_fails) return 16;
    std::copy_n(status_.begin(), std::min(record.size(), status_.size()), record.begin());
    return 0;
  }

  int read_record(int row, std::span<uint8_t> out, size_t& length) override {
    if (silent()) return timeout();
    auto it = records.find(row);
    if (it == records.end()) return 13;
    // A record is handed over whole or not at all, and length is set only on success.
    if (out.size() < it->second.size()) return 18;
    std::copy(it->second.begin(), it->second.end(), out.begin());
    length = it->second.size();
    return 0;
  }

  int write_record(int row, std::span<const uint8_t> data) override {
    if (silent()) return timeout();
    const size_t max = row == firmware::kRowFlashSelect ? 2 : 128;
    // An oversized write stores nothing and is not noted in record_writes. Empty data is stored as
    // an empty record, which read_record then returns with length 0 instead of 13.
    if (data.size() > max) return -1;
    records[row].assign(data.begin(), data.end());
    record_writes.push_back(row);
    return 0;
  }

  void flush_after_update() override { ++flushes; }
  uint32_t model_bit() override { return model_; }

  // The pointers refer to elements of log, so another exchange may invalidate them: collect them
  // once the procedure has finished.
  std::vector<const Exchange*> commands(uint16_t command) const {
    std::vector<const Exchange*> out;
    for (const Exchange& e : log) {
      if (e.command == command && e.command_class == 34) out.push_back(&e);
    }
    return out;
  }
  // Transfer requests (119) of one operation.
  size_t transfers(uint16_t operation) const {
    size_t n = 0;
    // The empty check must come first, as request[0] needs a byte to read. One byte is compared,
    // so an operation above 255 matches nothing.
    for (const Exchange* e : commands(119)) n += !e->request.empty() && e->request[0] == operation;
    return n;
  }
  size_t firmware_commands() const {
    size_t n = 0;
    for (const Exchange& e : log) n += e.command_class == 34;
    return n;
  }

  brelloc_sim::firmware::FirmwareLoader loader;
  std::vector<DirRecord> directory;
  std::map<int, std::vector<uint8_t>> records;
  std::vector<int> record_writes;
  std::vector<Exchange> log;
  std::vector<int> resets;
  bool status_fails = false;
  size_t short_replies = SIZE_MAX;  // firmware replies cut to this many bytes
  int pings = 0;
  int flushes = 0;

 private:
  // Two sources of silence count: the loader's own state and the time set by reset(). At exactly
  // silent_until_ the server answers again.
  bool silent() const { return loader.silent() || platform::now_ms() < silent_until_; }
  int timeout() {
    platform::sleep_ms(kTimeoutMs);
    return 16;
  }

  std::vector<uint8_t> status_;
  uint32_t model_;
  uint64_t silent_until_ = 0;
};

}  // namespace kestrad::test_files
