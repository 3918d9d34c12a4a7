#include "session.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace sarvid {
namespace {

std::atomic<uint16_t> g_sequence{0};

// Copies a reply's data out, or reports it too long for the caller.
uint16_t deliver(const Exchange& x, std::span<const uint8_t> data, uint16_t too_long) {
  if (data.size() > x.capacity) {
    if (x.reply_length) *x.reply_length = 0;
    return too_long;
  }
  if (!data.empty()) std::memcpy(x.reply, data.data(), data.size());
  if (x.reply_length) *x.reply_length = static_cast<uint16_t>(data.size());
  return kStatusOk;
}

}  // namespace

Session::Session(Kind kind, std::string name, int16_t type, Path path, uint32_t tries, uint32_t timeout)
    : kind_(kind), type_(type), tries_(tries), timeout_(timeout), name_(std::move(name)) {
  paths_.push_back(path);
}

std::string Session::name() const {
  std::lock_guard<std::mutex> g(state_mu_);
  return name_;
}

void Session::set_name(std::string name) {
  std::lock_guard<std::mutex> g(state_mu_);
  name_ = std::move(name);
}

std::string Session::listed_name() const {
  std::lock_guard<std::mutex> g(state_mu_);
  return listed_name_;
}

void Session::set_listed_name(std::string name) {
  std::lock_guard<std::mutex> g(state_mu_);
  listed_name_ = std::move(name);
}

bool Session::answers_to(std::string_view name) const {
  std::lock_guard<std::mutex> g(state_mu_);
  return platform::text::equal_nocase(name_, name) || platform::text::equal_nocase(listed_name_, name);
}

void Session::set_paths(std::vector<Path> paths) {
  if (paths.empty()) return;
  std::lock_guard<std::mutex> g(state_mu_);
  paths_ = std::move(paths);
  paths_generation_.fetch_add(1, std::memory_order_release);
}

bool Session::add_path(const Path& path) {
  std::lock_guard<std::mutex> g(state_mu_);
  for (auto& p : paths_)
    if (p.transport == path.transport) return false;
  paths_.push_back(path);
  paths_generation_.fetch_add(1, std::memory_order_release);
  return true;
}

std::vector<Path> Session::paths() const {
  std::lock_guard<std::mutex> g(state_mu_);
  return paths_;
}

uint16_t Session::exchange(const Exchange& x) {
  std::lock_guard<std::mutex> g(exchange_mu_);
  // The paths are read again only once they changed (a rename, a device
  // seen on another transport): an exchange takes no other lock of the
  // session's.
  if (first_generation_ != paths_generation_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> s(state_mu_);
    first_generation_ = paths_generation_.load(std::memory_order_relaxed);
    if (first_.transport != paths_.front().transport || first_.address != paths_.front().address)
      route_ = platform::net::NetbiosRoute();
    first_ = paths_.front();
  }
  const Path first = first_;
  if (!first.transport) return kStatusNoReply;
  // Replies that came after their exchange had given up would otherwise be
  // taken for the answer to this one.
  first.transport->flush_replies(first.address);
  return send_command(first, x);
}

void plain_request(std::vector<uint8_t>& out, uint16_t command, uint8_t cls, std::span<const uint8_t> data) {
  out.resize(PlainSession::kHeaderSize + data.size());
  platform::ByteWriter w{std::span<uint8_t>(out)};
  w.u16le(command).u8(cls).u8(0).u16le(static_cast<uint16_t>(data.size()));
  w.bytes(data.data(), data.size());
}

void extended_request(std::vector<uint8_t>& out, uint16_t command, uint8_t cls, uint16_t sequence,
                      std::span<const uint8_t> data) {
  out.resize(ExtendedSession::kHeaderSize + data.size());
  platform::ByteWriter w{std::span<uint8_t>(out)};
  w.u16le(0xFFFF).u8(cls).u8(0).u16le(static_cast<uint16_t>(data.size()));
  w.u16le(sequence).u16le(command).u32le(0);
  w.bytes(data.data(), data.size());
}

uint16_t Session::run_tries(const Path& path, const Exchange& x, std::span<const uint8_t> request,
                           size_t limit, const Judge& judge) {
  const uint64_t timeout_ms = uint64_t{x.timeout_seconds} * 1000;
  ExchangeTurn turn(*path.transport, path.address);
  for (uint32_t attempt = 0; attempt < x.tries; ++attempt) {
    path.transport->send(request, path.address, route_);
    const uint64_t start = platform::now_ms();
    for (bool first = true;; first = false) {
      const uint64_t spent = first ? 0 : platform::now_ms() - start;
      if (spent >= timeout_ms) break;
      platform::net::Sender sender;
      RecvResult r = path.transport->recv(path.address, timeout_ms - spent, limit, &reply_, &sender);
      if (r == RecvResult::None) break;
      // A datagram from the device that is not the answer is dropped and
      // the wait goes on with the time that is left.
      if (auto status = judge(reply_, r == RecvResult::TooLong)) {
        // The answer to our request: the device lives where it came from.
        path.transport->confirm_route(path.address, sender, route_);
        return *status;
      }
    }
  }
  if (x.reply_length) *x.reply_length = 0;
  return kStatusNoReply;
}

uint16_t PlainSession::send_command(const Path& path, const Exchange& x) {
  plain_request(request_, x.command, x.cls, x.request);
  return run_tries(path, x, request_, kReceiveLimit,
                   [&](const std::vector<uint8_t>& reply, bool too_long) -> std::optional<uint16_t> {
                     // A reply names the command and class it answers; anything
                     // else (a short datagram among them) is not the answer.
                     platform::ByteReader h(reply);
                     const uint16_t command = h.u16le();
                     const uint8_t cls = h.u8();
                     if (reply.size() < kHeaderSize || command != x.command || cls != x.cls) return std::nullopt;
                     if (too_long) {  // longer than a plain reply can be
                       if (x.reply_length) *x.reply_length = 0;
                       return kStatusNoReply;
                     }
                     // The header's length field is not trusted: the data is what came.
                     return deliver(x, std::span<const uint8_t>(reply).subspan(kHeaderSize), kStatusNoReply);
                   });
}

uint16_t ExtendedSession::next_sequence() { return static_cast<uint16_t>(g_sequence.fetch_add(1) + 1); }
void ExtendedSession::reset_sequence() { g_sequence.store(0); }

uint16_t ExtendedSession::send_command(const Path& path, const Exchange& x) {
  const uint16_t sequence = next_sequence();
  extended_request(request_, x.command, x.cls, sequence, x.request);
  return run_tries(path, x, request_, kReceiveLimit,
                   [&](const std::vector<uint8_t>& reply, bool too_long) -> std::optional<uint16_t> {
                     platform::ByteReader h(reply);
                     const uint16_t mark = h.u16le();
                     h.seek(6);
                     const uint16_t seq = h.u16le();
                     const uint16_t command = h.u16le();
                     if (!h.ok() || reply.size() < kHeaderSize || mark != 0xFFFF || command == 0 || seq != sequence)
                       return std::nullopt;
                     if (too_long) {
                       if (x.reply_length) *x.reply_length = 0;
                       return kStatusTooLong;
                     }
                     return deliver(x, std::span<const uint8_t>(reply).subspan(kHeaderSize), kStatusTooLong);
                   });
}

}  // namespace sarvid
