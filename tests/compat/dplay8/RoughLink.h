#pragma once
// A relay on 127.0.0.1 that carries the datagrams of any number of guests to a host and
// back as a real link does: each way apart, each datagram is delayed (a delay drawn anew
// for each datagram between the least and the most, so that a wide range reorders many),
// and some are lost, some arrive twice, and some are held longer (later ones overtake
// them). A guest talks to Port(); the relay talks to the host from a port of its own for
// each guest (as a router's address translation does), so the host tells the guests apart.
// The relay runs on a thread of its own, started by the constructor and ended by the
// destructor. Test and benchmark code: plain UDP sockets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace test {

class RoughLink {
 public:
  typedef std::chrono::steady_clock Clock;

  // One way of the link. Chances are per million datagrams.
  struct Way {
    unsigned lossPerMillion = 0;
    unsigned duplicatePerMillion = 0;
    // Held `reorderMs` longer (at most), on top of the delay.
    unsigned reorderPerMillion = 0;
    unsigned reorderMs = 40;
    unsigned leastDelayMs = 0, mostDelayMs = 0;
  };
  struct Shape {
    Way toHost, toGuest;
  };
  // The same shape both ways.
  static Shape BothWays(const Way& way) { return Shape{way, way}; }

  // The guests talk to `guestPort` (0: a port the system chooses).
  RoughLink(std::uint16_t hostPort, const Shape& shape, std::uint32_t seed = 12345,
            std::uint16_t guestPort = 0)
      : m_shape(shape), m_random(seed), m_guestSide(Bound(guestPort)) {
    m_host.sin_family = AF_INET;
    m_host.sin_port = htons(hostPort);
    m_host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_thread = std::thread([this] { Run(); });
  }
  ~RoughLink() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    ::close(m_guestSide);
    for (const auto& guest : m_guests) ::close(guest.second.socket);
  }
  RoughLink(const RoughLink&) = delete;
  RoughLink& operator=(const RoughLink&) = delete;

  std::uint16_t Port() const { return PortOf(m_guestSide); }
  void SetShape(const Shape& shape) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_shape = shape;
  }
  // Datagrams lost, doubled and held longer, both ways together.
  long Lost() const { return m_lost; }
  long Duplicated() const { return m_duplicated; }
  long Reordered() const { return m_reordered; }
  long Carried() const { return m_carried; }

 private:
  static constexpr int kSocketBuffer = 8 << 20;

  struct Guest {
    int socket;
    sockaddr_in address;
  };
  struct Going {
    Clock::time_point due;
    std::uint64_t order;
    int socket;
    sockaddr_in to;
    std::vector<std::uint8_t> bytes;
    bool operator>(const Going& other) const {
      return due != other.due ? due > other.due : order > other.order;
    }
  };

  static int Bound(std::uint16_t port = 0) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    const int bytes = kSocketBuffer;
    // Past the system's usual most only for a privileged process; either way as much as
    // it allows.
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    return s;
  }
  static std::uint16_t PortOf(int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  static std::uint64_t KeyOf(const sockaddr_in& address) {
    return (std::uint64_t(address.sin_addr.s_addr) << 16) | address.sin_port;
  }

  bool Chance(unsigned perMillion) { return perMillion > 0 && m_random() % 1000000 < perMillion; }

  // Puts a datagram on its way, as the way's shape has it.
  void Enter(const Way& way, int socket, const sockaddr_in& to, const std::uint8_t* data,
             std::size_t size, Clock::time_point now) {
    if (Chance(way.lossPerMillion)) {
      ++m_lost;
      return;
    }
    const int copies = Chance(way.duplicatePerMillion) ? 2 : 1;
    if (copies == 2) ++m_duplicated;
    for (int copy = 0; copy < copies; ++copy) {
      unsigned delay = way.leastDelayMs;
      if (way.mostDelayMs > way.leastDelayMs)
        delay += unsigned(m_random() % (way.mostDelayMs - way.leastDelayMs + 1));
      std::chrono::microseconds extra(0);
      if (Chance(way.reorderPerMillion)) {
        ++m_reordered;
        extra = std::chrono::microseconds(m_random() % (1000 * way.reorderMs + 1));
      }
      m_going.push(Going{now + std::chrono::milliseconds(delay) + extra, m_order++, socket, to,
                         std::vector<std::uint8_t>(data, data + size)});
    }
  }

  void Deliver(Clock::time_point now) {
    while (!m_going.empty() && m_going.top().due <= now) {
      const Going& going = m_going.top();
      ::sendto(going.socket, going.bytes.data(), going.bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&going.to), sizeof going.to);
      ++m_carried;
      m_going.pop();
    }
  }

  void Run() {
    std::vector<std::uint8_t> buffer(65536);
    std::vector<pollfd> sockets;
    std::vector<std::uint64_t> owners;
    while (!m_stop) {
      Clock::time_point now = Clock::now();
      Deliver(now);
      int wait = 5;
      if (!m_going.empty())
        wait = int(std::clamp<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_going.top().due - now).count(),
            0, 5));
      sockets.assign(1, pollfd{m_guestSide, POLLIN, 0});
      owners.assign(1, 0);
      for (const auto& guest : m_guests) {
        sockets.push_back(pollfd{guest.second.socket, POLLIN, 0});
        owners.push_back(guest.first);
      }
      if (::poll(sockets.data(), sockets.size(), wait) <= 0) continue;
      Shape shape;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        shape = m_shape;
      }
      now = Clock::now();
      // What each socket holds now, at most a socket's worth at a time (the relay keeps up
      // with both sides).
      for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (!(sockets[i].revents & POLLIN)) continue;
        for (int read = 0; read < 4096; ++read) {
          sockaddr_in from{};
          socklen_t length = sizeof from;
          const ssize_t size = ::recvfrom(sockets[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &length);
          if (size < 0) break;
          if (i == 0) {
            auto guest = m_guests.find(KeyOf(from));
            if (guest == m_guests.end())
              guest = m_guests.emplace(KeyOf(from), Guest{Bound(), from}).first;
            Enter(shape.toHost, guest->second.socket, m_host, buffer.data(), std::size_t(size),
                  now);
          } else {
            Enter(shape.toGuest, m_guestSide, m_guests[owners[i]].address, buffer.data(),
                  std::size_t(size), now);
          }
        }
      }
    }
  }

  std::mutex m_lock;
  Shape m_shape;
  std::mt19937 m_random;
  const int m_guestSide;
  sockaddr_in m_host{};
  std::map<std::uint64_t, Guest> m_guests;
  std::priority_queue<Going, std::vector<Going>, std::greater<Going>> m_going;
  std::uint64_t m_order = 0;
  std::atomic<long> m_lost{0}, m_duplicated{0}, m_reordered{0}, m_carried{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace test
