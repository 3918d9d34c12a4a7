// A helper played by the test: it receives the layer's request records on
// one end of a socket pair and answers as the test tells it.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "../src/binding.h"
#include "platform/fd.h"
#include "platform/nwhelper.h"
#include "platform/paths.h"

namespace keslo_test {

using Record = std::vector<uint8_t>;

inline void put16(Record& r, size_t off, uint16_t v) {
  r[off] = static_cast<uint8_t>(v);
  r[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Record& r, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_text(Record& r, size_t off, const std::string& s) { std::memcpy(&r[off], s.c_str(), s.size() + 1); }

// A reply that echoes the request's code and slot, error 0, the rest zero.
inline Record reply_to(const Record& req) {
  Record r(platform::nwhelper::kReplySize, 0);
  std::memcpy(r.data(), req.data(), 6);
  return r;
}

// A system root of its own for one test, removed afterwards.
class TempRoot {
 public:
  explicit TempRoot(const char* name) {
    std::string tmpl = std::string("/tmp/keslo-") + name + "-XXXXXX";
    path_ = ::mkdtemp(tmpl.data());
    platform::paths::set_root(path_);
  }
  ~TempRoot() {
    platform::paths::set_root({});
    std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakeHelper {
 public:
  // answer: the reply to send, or nullopt for silence.
  using Answer = std::function<std::optional<Record>(const Record&)>;

  explicit FakeHelper(Answer answer = [](const Record& r) { return reply_to(r); }, bool ask_state = false,
                      Answer state = nullptr)
      : answer_(std::move(answer)), state_(std::move(state)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    peer_.reset(fds[1]);
    thread_ = std::thread([this] { loop(); });
    keslo::bind_helper_fd(fds[0], ask_state);
  }
  ~FakeHelper() {
    keslo::rebind_none();
    ::shutdown(peer_.get(), SHUT_RDWR);
    thread_.join();
  }

  std::vector<Record> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  size_t count() {
    std::lock_guard lock(mu_);
    return requests_.size();
  }
  Record last() {
    std::lock_guard lock(mu_);
    return requests_.empty() ? Record{} : requests_.back();
  }
  // Sends a record to the layer as if the helper answered late.
  void send(const Record& r) { ::send(peer_.get(), r.data(), r.size(), MSG_NOSIGNAL); }
  void set_answer(Answer a) {
    std::lock_guard lock(mu_);
    answer_ = std::move(a);
  }
  // Waits (real time, bounded) until n requests arrived.
  bool wait_for_count(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= n; });
  }

 private:
  void loop() {
    std::vector<uint8_t> buf(platform::nwhelper::kRequestSize + 16);
    for (;;) {
      ssize_t n = ::recv(peer_.get(), buf.data(), buf.size(), 0);
      if (n <= 0) return;
      Record req(buf.begin(), buf.begin() + n);
      Answer a;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(req);
        a = (req[0] == 2 && req[1] == 0 && state_) ? state_ : answer_;
        cv_.notify_all();
      }
      if (auto r = a(req)) send(*r);
    }
  }

  Answer answer_;
  Answer state_;
  platform::UniqueFd peer_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Record> requests_;
  std::thread thread_;
};

}  // namespace keslo_test
