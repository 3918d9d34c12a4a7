// Sessions: one per device, carrying one request/response exchange at a
// time over the route on which the device was found.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transport.h"

namespace sarvid {

struct Path {
  BrellocAddress address{};
  Transport* transport = nullptr;  // owned by the manager's transport set
};

// Status values of an exchange.
enum : uint16_t { kStatusOk = 0, kStatusNoReply = 1, kStatusTooLong = 2 };

struct Exchange {
  uint16_t command = 0;
  uint8_t cls = 0;
  std::span<const uint8_t> request;
  uint8_t* reply = nullptr;
  uint16_t capacity = 0;
  uint16_t* reply_length = nullptr;  // may be null
  uint32_t timeout_seconds = 0;
  uint32_t tries = 0;
};

class Session {
 public:
  enum class Kind : uint16_t { Plain = 0, Extended = 1 };
  Session(Kind kind, std::string name, int16_t type, Path path, uint32_t tries, uint32_t timeout);
  virtual ~Session() = default;

  Kind kind() const { return kind_; }
  int16_t type() const { return type_; }
  uint32_t tries() const { return tries_; }
  uint32_t timeout() const { return timeout_; }
  std::string name() const;
  void set_name(std::string name);
  std::string second_name() const { return {}; }
  // The name under which the device list hands the session out (at most
  // the list's 9 characters, unique among the listed names).
  std::string listed_name() const;
  void set_listed_name(std::string name);
  // Whether `name` is the session's name or its listed name, without case.
  bool answers_to(std::string_view name) const;

  // Adds a path on another transport (a device seen on several); false when
  // the session already has one on that transport.
  bool add_path(const Path& path);
  std::vector<Path> paths() const;
  void set_paths(std::vector<Path> paths);

  // Runs one exchange under the session's lock.
  uint16_t exchange(const Exchange& x);

 protected:
  virtual uint16_t send_command(const Path& path, const Exchange& x) = 0;
  // Sends the request once per try and waits each time up to the time-out;
  // judge sees each datagram from the device (and whether it was longer
  // than limit) and returns the exchange's status when it is the answer.
  using Judge = std::function<std::optional<uint16_t>(const std::vector<uint8_t>& reply, bool too_long)>;
  uint16_t run_tries(const Path& path, const Exchange& x, std::span<const uint8_t> request, size_t limit,
                     const Judge& judge);
  // The request's wire form, built in place by send_command; under the
  // exchange lock, and kept, so that an exchange allocates nothing once the
  // session has made one of the same size.
  std::vector<uint8_t> request_;
  // Where the request goes, kept between exchanges (exchange lock): the
  // session's first path when it was last read, and its NetBIOS route (the
  // device's name coded once, and where the name table placed it).
  Path first_;
  platform::net::NetbiosRoute route_;

 private:
  Kind kind_;
  int16_t type_;
  uint32_t tries_, timeout_;
  mutable std::mutex state_mu_;  // name and paths
  std::mutex exchange_mu_;       // one exchange at a time
  // Counts the changes of paths_ (under state_mu_), so that an exchange
  // reads them again only after one; first_ was read at first_generation_.
  std::atomic<uint64_t> paths_generation_{1};
  uint64_t first_generation_ = 0;
  std::string name_;
  std::string listed_name_;
  std::vector<Path> paths_;
  std::vector<uint8_t> reply_;  // the datagram in hand in run_tries (exchange lock)
};

// The 6-byte command header of devices that answered discovery in the old form.
class PlainSession final : public Session {
 public:
  PlainSession(std::string name, int16_t type, Path path, uint32_t tries, uint32_t timeout)
      : Session(Kind::Plain, std::move(name), type, path, tries, timeout) {}
  static constexpr size_t kHeaderSize = 6;
  static constexpr size_t kReceiveLimit = 512;

 protected:
  uint16_t send_command(const Path& path, const Exchange& x) override;
};

// The 14-byte extended header with a sequence number.
class ExtendedSession final : public Session {
 public:
  ExtendedSession(std::string name, int16_t type, Path path, uint32_t tries, uint32_t timeout)
      : Session(Kind::Extended, std::move(name), type, path, tries, timeout) {}
  static constexpr size_t kHeaderSize = 14;
  static constexpr size_t kReceiveLimit = 2048;
  // The process-wide sequence: each extended request takes the next number
  // (the first carries 1; 65535 is followed by 0).
  static uint16_t next_sequence();
  static void reset_sequence();

 protected:
  uint16_t send_command(const Path& path, const Exchange& x) override;
};

// Builds the wire form of a plain or extended request into out.
void plain_request(std::vector<uint8_t>& out, uint16_t command, uint8_t cls, std::span<const uint8_t> data);
void extended_request(std::vector<uint8_t>& out, uint16_t command, uint8_t cls, uint16_t sequence,
                      std::span<const uint8_t> data);

}  // namespace sarvid
