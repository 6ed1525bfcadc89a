#pragma once
// The sockets and thread of a relay on 127.0.0.1 between one guest and the host: the
// guest talks to Port(), and the relay talks to the host from a port of its own. A relay
// derives from it, starts its loop with Start and ends it with Finish in its destructor
// (before its own members go); the loop runs until Stopping(). Test code: plain UDP
// sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace test {

class UdpRelay {
 public:
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  std::uint16_t Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(m_guestSide, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  // The port the host sees the guest's datagrams come from.
  std::uint16_t HostSidePort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(m_hostSide, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }

 protected:
  // With `bufferBytes`, each socket's buffers hold that much.
  explicit UdpRelay(std::uint16_t hostPort, int bufferBytes = 0)
      : m_guestSide(Bound(bufferBytes)), m_hostSide(Bound(bufferBytes)) {
    m_host.sin_family = AF_INET;
    m_host.sin_port = htons(hostPort);
    m_host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~UdpRelay() {
    Finish();
    ::close(m_guestSide);
    ::close(m_hostSide);
  }

  void Start(std::function<void()> run) { m_thread = std::thread(std::move(run)); }
  void Finish() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  bool Stopping() const { return m_stop; }

  // A datagram to the host from the relay's port.
  void ToHost(const std::uint8_t* data, std::size_t size) const {
    ::sendto(m_hostSide, data, size, 0, reinterpret_cast<const sockaddr*>(&m_host), sizeof m_host);
  }

  // Until stopped, hands each datagram from the guest to `fromGuest` and each from the host
  // (once the guest has sent one) to `fromHost`, which pass them on or not (ToHost, and
  // `toGuest` for the guest's address).
  template <class FromGuest, class FromHost>
  void Shuttle(FromGuest fromGuest, FromHost fromHost) {
    sockaddr_in guest{};
    std::vector<std::uint8_t> buffer(65536);
    while (!Stopping()) {
      pollfd sides[2] = {{m_guestSide, POLLIN, 0}, {m_hostSide, POLLIN, 0}};
      if (::poll(sides, 2, 5) <= 0) continue;
      if (sides[0].revents & POLLIN) {
        socklen_t length = sizeof guest;
        const ssize_t size = ::recvfrom(m_guestSide, buffer.data(), buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&guest), &length);
        if (size >= 0) fromGuest(buffer.data(), std::size_t(size));
      }
      if (sides[1].revents & POLLIN) {
        const ssize_t size = ::recv(m_hostSide, buffer.data(), buffer.size(), 0);
        if (size >= 0 && guest.sin_port != 0) {
          auto toGuest = [this, &guest](const std::uint8_t* data, std::size_t bytes) {
            ::sendto(m_guestSide, data, bytes, 0, reinterpret_cast<const sockaddr*>(&guest),
                     sizeof guest);
          };
          fromHost(buffer.data(), std::size_t(size), toGuest);
        }
      }
    }
  }

  const int m_guestSide, m_hostSide;

 private:
  static int Bound(int bufferBytes) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    if (bufferBytes > 0) {
      ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
      ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    }
    return s;
  }

  sockaddr_in m_host{};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace test
