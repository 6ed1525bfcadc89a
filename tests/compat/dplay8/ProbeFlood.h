#pragma once
// A stranger's flood of search probes at a session's port on 127.0.0.1, at a steady
// rate, on a thread of its own: each a well-formed probe naming the game's application,
// with a nonce of its own, from a few addresses of the loopback network 127.0.0.0/8
// (127.0.0.2 upwards, one socket each, in turn). The stranger never reads what comes
// back, as a sender that forges its addresses never receives it. Test and benchmark
// code: plain UDP sockets of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "compat/dplay8/Wire.h"

namespace test {

class ProbeFlood {
 public:
  ProbeFlood(std::uint16_t port, int perSecond, int addresses, const GUID& application,
             std::uint32_t seed)
      : m_perSecond(perSecond), m_random(seed) {
    m_to.sin_family = AF_INET;
    m_to.sin_port = htons(port);
    m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_probe.application = application;
    for (int i = 0; i < addresses; ++i) {
      const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(0x7F000002u + std::uint32_t(i));
      if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        m_sockets.push_back(s);
      else if (s >= 0)
        ::close(s);
    }
    m_thread = std::thread([this] { Run(); });
  }
  ~ProbeFlood() {
    m_stop = true;
    m_thread.join();
    for (int s : m_sockets) ::close(s);
  }
  ProbeFlood(const ProbeFlood&) = delete;
  ProbeFlood& operator=(const ProbeFlood&) = delete;

  long Sent() const { return m_sent; }
  // The addresses the probes come from.
  int Addresses() const { return int(m_sockets.size()); }

 private:
  typedef std::chrono::steady_clock Clock;

  void Run() {
    const Clock::time_point start = Clock::now();
    long done = 0;
    std::size_t next = 0;
    while (!m_stop && !m_sockets.empty()) {
      const long due =
          long(std::chrono::duration<double>(Clock::now() - start).count() * double(m_perSecond));
      // A burst after a long pause is capped at a tenth of a second's worth.
      done = std::max(done, due - std::max(1, m_perSecond / 10));
      for (; done < due; ++done) {
        m_probe.nonce = m_random();
        const std::vector<std::uint8_t> bytes = plat::dplay8::wire::WriteProbe(m_probe);
        ::sendto(m_sockets[next], bytes.data(), bytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
        next = (next + 1) % m_sockets.size();
        ++m_sent;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  int m_perSecond;
  std::mt19937_64 m_random;
  sockaddr_in m_to{};
  plat::dplay8::wire::Probe m_probe;
  std::vector<int> m_sockets;
  std::atomic<long> m_sent{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace test
