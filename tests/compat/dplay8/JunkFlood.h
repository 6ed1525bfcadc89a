#pragma once
// A stranger's flood of junk at a session's port on 127.0.0.1, at a steady rate: in
// turn an empty datagram, random bytes (1 to 1,400), a datagram shaped like the
// session's own (a header naming the first peer's slot or a connection request, then
// commands) cut short or with bits flipped, and, one in twenty, a datagram larger than
// any the session reads. Seeded, so every run sends the same datagrams. Test and
// benchmark code: the sender is a plain UDP socket of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace test {

// Datagrams the kernel dropped at the UDP sockets of this machine bound to the port
// because they were full (/proc/net/udp); -1 when that cannot be read.
inline long KernelDrops(std::uint16_t port) {
  std::FILE* table = std::fopen("/proc/net/udp", "r");
  if (!table) return -1;
  char line[512];
  long drops = 0;
  bool header = true;
  while (std::fgets(line, sizeof line, table)) {
    if (header) {
      header = false;
      continue;
    }
    unsigned localPort = 0;
    unsigned long dropped = 0;
    // sl local_address:port rem_address st tx:rx tr:when retrnsmt uid timeout inode ref
    // pointer drops
    if (std::sscanf(line, "%*s %*[0-9A-Fa-f]:%x %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %lu",
                    &localPort, &dropped) == 2 &&
        localPort == port)
      drops += long(dropped);
  }
  std::fclose(table);
  return drops;
}

class JunkFlood {
 public:
  JunkFlood(std::uint16_t port, int perSecond, std::uint32_t seed)
      : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)), m_perSecond(perSecond), m_random(seed) {
    m_to.sin_family = AF_INET;
    m_to.sin_port = htons(port);
    m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~JunkFlood() {
    if (m_socket >= 0) ::close(m_socket);
  }
  JunkFlood(const JunkFlood&) = delete;
  JunkFlood& operator=(const JunkFlood&) = delete;

  bool IsOpen() const { return m_socket >= 0; }

  // Sends the datagrams due since the first call (a burst after a long pause is capped
  // at a tenth of a second's worth).
  void Pump() {
    const Clock::time_point now = Clock::now();
    if (!m_started) {
      m_started = true;
      m_start = now;
    }
    const long due =
        long(std::chrono::duration<double>(now - m_start).count() * double(m_perSecond));
    long count = std::min<long>(due - m_due, std::max(1, m_perSecond / 10));
    m_due = due;
    for (; count > 0; --count) SendOne();
  }

  long Sent() const { return m_sent; }

 private:
  typedef std::chrono::steady_clock Clock;
  typedef std::vector<std::uint8_t> Bytes;

  void SendOne() {
    Bytes datagram;
    switch (m_sent % 4) {
      case 0:  // empty
        break;
      case 1:
      case 3:
        datagram =
            m_sent % 20 == 19 ? Random(5000 + m_random() % 3000) : Random(1 + m_random() % 1400);
        break;
      case 2:
        datagram = Shaped();
        break;
    }
    ::sendto(m_socket, datagram.data(), datagram.size(), 0,
             reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
    ++m_sent;
  }

  Bytes Random(std::size_t size) {
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) b = std::uint8_t(m_random());
    return bytes;
  }

  // A header (the first peer's slot with a sent time, or a connection request), then
  // commands of random numbers and lengths; then cut short, or a few bits flipped.
  Bytes Shaped() {
    const bool request = m_random() % 2 == 0;
    const std::uint16_t peer =
        std::uint16_t(0x8000 | (request ? 0x0FFF : 0) | ((m_random() % 4) << 12));
    Bytes bytes = {std::uint8_t(peer >> 8), std::uint8_t(peer), std::uint8_t(m_random()),
                   std::uint8_t(m_random())};
    const int commands = 1 + int(m_random() % 4);
    for (int i = 0; i < commands; ++i) {
      const Bytes body = Random(4 + m_random() % 60);
      bytes.push_back(std::uint8_t(0x80 | (1 + m_random() % 12)));
      bytes.insert(bytes.end(), body.begin(), body.end());
    }
    if (m_random() % 2 == 0) {
      bytes.resize(1 + m_random() % bytes.size());
    } else {
      for (int i = 0; i < 3; ++i)
        bytes[m_random() % bytes.size()] ^= std::uint8_t(1 << (m_random() % 8));
    }
    return bytes;
  }

  int m_socket;
  int m_perSecond;
  std::mt19937 m_random;
  sockaddr_in m_to{};
  bool m_started = false;
  Clock::time_point m_start;
  long m_due = 0;
  long m_sent = 0;
};

}  // namespace test
