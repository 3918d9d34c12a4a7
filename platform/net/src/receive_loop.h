// One receive thread over one or more UDP sockets (private to the layer).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd.h"

namespace platform::net {

class ReceiveLoop {
 public:
  using Handler = std::function<void(int fd, uint32_t ip, uint16_t port, std::span<const uint8_t>)>;
  ReceiveLoop(std::vector<int> fds, Handler handler);
  ~ReceiveLoop();
  ReceiveLoop(const ReceiveLoop&) = delete;
  ReceiveLoop& operator=(const ReceiveLoop&) = delete;
  // Why the thread ended early (empty while it runs).
  std::string error() const;

 private:
  void run();
  std::vector<int> fds_;
  Handler handler_;
  platform::UniqueFd wake_fd_;
  mutable std::mutex mu_;
  std::string error_;
  std::thread thread_;
};

}  // namespace platform::net
