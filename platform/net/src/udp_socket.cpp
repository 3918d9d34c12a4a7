/*
 * Wraps an IPv4 UDP descriptor: opening binds it, sending addresses each datagram separately, and
 * a failed system call leaves its text in error_. Addresses and ports are in host byte order at
 * the interface and are swapped only when a sockaddr is filled or read.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net.h"

namespace platform::net {

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : fd_(std::move(other.fd_)), port_(other.port_), error_(std::move(other.error_)) {
  // The moved-from socket reports port 0, as a closed one does.
  other.port_ = 0;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    port_ = other.port_;
    error_ = std::move(other.error_);
    other.port_ = 0;
  }
  return *this;
}

bool UdpSocket::open(uint32_t address, uint16_t port, bool broadcast, bool reuse_address) {
  // Closing first means that a failed open leaves the object closed rather than still on its
  // earlier port.
  close();
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  if (broadcast) ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  if (reuse_address) ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    error_ = "bind " + ipv4_text(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t len = sizeof sa;
  // With port 0 the kernel picks a free port at bind, so the real number has to be read back.
  port_ = ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len) == 0 ? ntohs(sa.sin_port) : 0;
  fd_ = std::move(fd);
  error_.clear();
  return true;
}

void UdpSocket::close() {
  fd_.reset();
  port_ = 0;
}

uint16_t UdpSocket::local_port() const { return fd_.valid() ? port_ : 0; }

bool UdpSocket::send_to(uint32_t address, uint16_t port, std::span<const uint8_t> data) {
  if (!fd_.valid()) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  ssize_t n = ::sendto(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (n < 0) {
    error_ = std::string("sendto: ") + std::strerror(errno);
    return false;
  }
  // A short count gives false too, but leaves error_ as it was.
  return static_cast<size_t>(n) == data.size();
}

}  // namespace platform::net
