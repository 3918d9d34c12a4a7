// One receive thread over one or more UDP sockets (private to the layer).
//
// A loop that serves no callers gives each socket a thread of its own that
// sleeps in the socket's receive call: a datagram then costs one system call
// and one wake-up, as in a plain blocking receive. The datagrams of all its
// sockets reach the handler one at a time.
//
// A loop made with callers_wait also lets a calling thread take the
// datagrams itself while it waits for an answer (receive_here): the kernel
// then wakes that thread, not the receive thread, when a datagram arrives,
// which saves a hand-over and a wake-up per exchange. Each datagram is still
// read and handed to the handler exactly once, in the order of arrival,
// whichever thread reads it.
//
// A caller about to send a request holds the loop until its exchange is
// over. The first hold of a run of exchanges sends the receive thread off
// the sockets (it parks), and it stays parked for as long as holds keep
// coming (it looks again every kParkMs). Meanwhile the answers wait in the
// socket for their callers, who read whatever arrives, whoever it is for:
// an answer that comes back before its caller is waiting again (the peer
// ran first, as on a busy machine) no longer wakes the receive thread,
// which would read it, queue it and wake the caller in turn, and a caller
// sleeps in the socket's receive call itself, one system call per answer
// as in a plain request/reply loop, not a wait and then a read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace platform::net {

class ReceiveLoop {
 public:
  using Handler = std::function<void(int fd, uint32_t ip, uint16_t port, std::span<const uint8_t>)>;
  ReceiveLoop(std::vector<int> fds, Handler handler, bool callers_wait = false);
  ~ReceiveLoop();
  ReceiveLoop(const ReceiveLoop&) = delete;
  ReceiveLoop& operator=(const ReceiveLoop&) = delete;
  // Why the thread ended early (empty while it runs).
  std::string error() const;

  // Waits on the calling thread up to timeout_ms (real time) for datagrams
  // and hands them to the handler on this thread. `ready` is asked once the
  // wait has begun: true ends it at once (what the caller waits for came
  // through the receive thread in the meantime). Unavailable when the loop
  // does not serve callers, another caller is already reading, or the
  // sockets fail; the caller then waits for the receive thread.
  ReceiveHere receive_here(uint64_t timeout_ms, const std::function<bool()>& ready);

  // Holds nest; false (and nothing to release) when the loop does not serve
  // callers.
  bool hold();
  void release();
  // Whether the receive thread is off the sockets.
  bool parked() const { return parked_.load(); }
  // How long the receive thread stays off the sockets before it looks
  // whether callers still hold them: what arrives while no caller waits
  // then, and none holds, is read within twice this.
  static constexpr int kParkMs = 5;
  // The shortest wait a caller sleeps in the socket's receive call for; the
  // socket's receive time-out starts at kLongestSliceMs and only shrinks.
  static constexpr uint64_t kMinSliceMs = 50;
  static constexpr uint64_t kLongestSliceMs = 1000;

 private:
  void run();
  // The thread of one socket of a loop that serves no callers.
  void run_blocking(int fd);
  void fail(std::string why);
  // Stays off the sockets while callers hold them; true when the loop stops.
  bool park();
  // Reads one datagram into the caller's buffer, sleeping in the receive
  // call up to the socket's receive time-out, and hands it over; only for a
  // caller alone on the sockets.
  bool read_blocking(int fd, int* error);
  // Reads one datagram from fd and hands it over; false when none was there
  // (errno says why).
  bool read_one(int fd, std::vector<uint8_t>& buffer, int* error);
  std::vector<int> fds_;
  Handler handler_;
  int wake_fd_ = -1;
  int park_fd_ = -1;      // asks the receive thread to park
  int loop_poll_ = -1;    // the receive thread's epoll set
  int caller_poll_ = -1;  // the waiting caller's epoll set (callers_wait)
  int nudge_fd_ = -1;     // wakes a waiting caller
  std::atomic<bool> caller_waiting_{false};
  // One waiting caller at a time: taken without waiting, released when its
  // wait is over (what a mutex only ever tried would be, without its calls).
  std::atomic<bool> caller_in_{false};
  // Read and hand over one datagram at a time, in order, where a caller and
  // the receive thread may both read; a caller alone on the sockets (the
  // receive thread parked under its hold) reads without it.
  std::mutex read_mu_;
  std::vector<uint8_t> caller_buffer_;
  std::atomic<int> holds_{0};
  std::atomic<uint64_t> holds_taken_{0};  // every hold so far
  std::atomic<bool> parked_{false};        // the receive thread is off the sockets
  std::atomic<bool> park_asked_{false};
  uint64_t receive_timeout_ms_ = 0;        // the socket's, the waiting caller's (0: not set)
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;  // under mu_
  bool stopping_ = false;            // under mu_
  std::atomic<bool> stop_{false};
  std::string error_;
  std::thread thread_;
  std::vector<std::thread> socket_threads_;
};

}  // namespace platform::net
