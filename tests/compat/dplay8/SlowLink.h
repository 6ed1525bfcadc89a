#pragma once
// The line of one guest to the host, through a relay on 127.0.0.1 with a thread of its
// own: the guest searches and connects at the relay's port, which passes what comes on
// to the host from a port of its own, and what the host sends there back to the guest.
// Each way the line carries at most so many bytes a second (each datagram with its UDP
// and IP headers), through a buffer that drops what does not fit (a router's queue), and
// delivers after a delay. It can stop as a stopped game does (a laptop's lid closed):
// nothing comes from the guest, and what comes for it waits as in its socket's buffer
// (the rest is lost) until the game goes on. Test code: plain UDP sockets.

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "tests/compat/dplay8/UdpRelay.h"

namespace test {

class SlowLink : public UdpRelay {
 public:
  typedef std::chrono::steady_clock Clock;

  struct Shape {
    std::size_t bytesPerSecond = 0;       // each way; 0: as fast as the relay goes
    std::chrono::milliseconds delay{0};   // each way
    std::size_t bufferBytes = 64 * 1024;  // waiting for the line, each way
  };

  // The relay's own sockets take what a fast sender sends in a burst.
  SlowLink(std::uint16_t hostPort, const Shape& shape)
      : UdpRelay(hostPort, 4 << 20), m_shape(shape) {
    Start([this] { Run(); });
  }
  ~SlowLink() { Finish(); }

  // The guest's game stops: it sends nothing, and what comes for it waits (up to a
  // socket's default buffer) until Resume hands it over; or, `asleep`, its machine sleeps
  // with it and nothing that comes meanwhile is kept.
  void Stop(bool asleep = false) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = true;
    m_asleep = asleep;
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = false;
    m_resumed = true;
  }
  // Datagrams dropped for a full buffer (or a full socket while stopped), both ways.
  long Dropped() const { return m_dropped; }

 private:
  // What the kernel keeps for a socket by default (/proc/sys/net/core/rmem_default), and
  // what it counts for a datagram beside its bytes.
  static constexpr std::size_t kSocketBuffer = 212992;
  static constexpr std::size_t kSocketOverhead = 768;
  static constexpr std::size_t kHeaders = 28;

  struct Datagram {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };
  // One way of the line: datagrams on their way (due in order), and when the line is
  // free to send the next.
  struct Way {
    std::deque<Datagram> going;
    Clock::time_point free;
  };

  void Enter(Way& way, const std::uint8_t* data, std::size_t size, Clock::time_point now) {
    Clock::time_point start = std::max(now, way.free);
    if (m_shape.bytesPerSecond > 0) {
      const double waiting =
          std::chrono::duration<double>(start - now).count() * double(m_shape.bytesPerSecond);
      if (waiting + double(size) > double(m_shape.bufferBytes)) {
        ++m_dropped;
        return;
      }
      start += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(double(size + kHeaders) / double(m_shape.bytesPerSecond)));
    }
    way.free = start;
    way.going.push_back(
        Datagram{start + m_shape.delay, std::vector<std::uint8_t>(data, data + size)});
  }

  void Run() {
    sockaddr_in guest{};
    std::vector<std::uint8_t> buffer(65536);
    Way toHost, toGuest;
    std::deque<std::vector<std::uint8_t>> held;  // for the stopped guest
    std::size_t heldBytes = 0;
    auto toGuestNow = [this, &guest](const std::vector<std::uint8_t>& bytes) {
      if (guest.sin_port != 0)
        ::sendto(m_guestSide, bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&guest), sizeof guest);
    };
    while (!Stopping()) {
      Clock::time_point now = Clock::now();
      bool stopped, asleep;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        stopped = m_stopped;
        asleep = m_asleep;
        if (m_resumed) {
          m_resumed = false;
          for (const auto& bytes : held) toGuestNow(bytes);
          held.clear();
          heldBytes = 0;
        }
      }
      while (!toHost.going.empty() && toHost.going.front().due <= now) {
        ToHost(toHost.going.front().bytes.data(), toHost.going.front().bytes.size());
        toHost.going.pop_front();
      }
      while (!toGuest.going.empty() && toGuest.going.front().due <= now) {
        std::vector<std::uint8_t>& bytes = toGuest.going.front().bytes;
        if (!stopped) {
          toGuestNow(bytes);
        } else if (!asleep && heldBytes + bytes.size() + kSocketOverhead <= kSocketBuffer) {
          heldBytes += bytes.size() + kSocketOverhead;
          held.push_back(std::move(bytes));
        } else {
          ++m_dropped;
        }
        toGuest.going.pop_front();
      }
      int wait = 5;
      for (const Way* way : {&toHost, &toGuest})
        if (!way->going.empty())
          wait = std::min<int>(wait, int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             way->going.front().due - now)
                                             .count()));
      pollfd sides[2] = {{m_guestSide, POLLIN, 0}, {m_hostSide, POLLIN, 0}};
      if (::poll(sides, 2, std::max(wait, 0)) <= 0) continue;
      now = Clock::now();
      if (sides[0].revents & POLLIN) {
        socklen_t length = sizeof guest;
        const ssize_t size = ::recvfrom(m_guestSide, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&guest), &length);
        if (size >= 0 && !stopped) Enter(toHost, buffer.data(), std::size_t(size), now);
      }
      if (sides[1].revents & POLLIN) {
        const ssize_t size = ::recv(m_hostSide, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (size >= 0) Enter(toGuest, buffer.data(), std::size_t(size), now);
      }
    }
  }

  const Shape m_shape;
  std::mutex m_lock;
  bool m_stopped = false, m_asleep = false, m_resumed = false;
  std::atomic<long> m_dropped{0};
};

}  // namespace test
