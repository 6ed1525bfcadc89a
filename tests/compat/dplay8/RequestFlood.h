#pragma once
// A stranger's flood of requests for a connection at a session's port on 127.0.0.1, at a
// steady rate, on a thread of its own: each request a well-formed ENet one (56 bytes, a
// connect id of its own) whose sender never answers the host. The requests come from
// many addresses (the loopback network 127.0.0.0/8) and ports: 256 sockets, each
// bound anew to another address and port after a few requests. Plain requests carry
// no ticket, as the requests of a sender that forges its address; with `ticketed`, each
// socket first knocks and carries the ticket the host sent back, as a sender that
// receives at its addresses and still never completes. Seeded. Test and benchmark code:
// plain UDP sockets of its own.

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

inline void PutBig(std::vector<std::uint8_t>* bytes, std::uint32_t value, int size) {
  for (int i = size - 1; i >= 0; --i) bytes->push_back(std::uint8_t(value >> (8 * i)));
}

// CRC-32 (the reflected polynomial 0xEDB88320), as ENet's checksum computes it.
inline std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A well-formed request for a new ENet connection (header: no peer yet, with a sent
// time, and the checksum the endpoints use; one connect command that asks for an
// acknowledgement), with the connect id and the user data (the ticket) given.
inline std::vector<std::uint8_t> ConnectionRequest(std::uint32_t connectId,
                                                   std::uint32_t data = 0) {
  std::vector<std::uint8_t> bytes;
  PutBig(&bytes, 0x8000 | 0x0FFF, 2);
  PutBig(&bytes, 1234, 2);
  PutBig(&bytes, 0, 4);  // the checksum, computed with zeros here (no connection yet)
  bytes.push_back(0x80 | 2);
  bytes.push_back(0xFF);
  PutBig(&bytes, 1, 2);
  PutBig(&bytes, 0, 2);  // the requester's slot
  bytes.push_back(0xFF);
  bytes.push_back(0xFF);
  for (std::uint32_t value : {1400u, 32768u, 1u, 0u, 0u, 5000u, 2u, 2u}) PutBig(&bytes, value, 4);
  PutBig(&bytes, connectId, 4);
  PutBig(&bytes, data, 4);
  const std::uint32_t checksum = Crc32(bytes);
  for (int i = 0; i < 4; ++i) bytes[4 + i] = std::uint8_t(checksum >> (8 * (3 - i)));
  return bytes;
}

class RequestFlood {
 public:
  // With `address` other than 0, every request comes from that address (many ports).
  RequestFlood(std::uint16_t port, int perSecond, bool ticketed, std::uint32_t seed,
               std::uint32_t address = 0)
      : m_port(port),
        m_perSecond(perSecond),
        m_ticketed(ticketed),
        m_address(address),
        m_random(seed) {
    m_thread = std::thread([this] { Run(); });
  }
  ~RequestFlood() {
    m_stop = true;
    m_thread.join();
    for (Source& source : m_sources)
      if (source.socket >= 0) ::close(source.socket);
  }
  RequestFlood(const RequestFlood&) = delete;
  RequestFlood& operator=(const RequestFlood&) = delete;

  long Sent() const { return m_sent; }
  // Addresses and ports the requests came from, so far.
  long Sources() const { return m_opened; }

 private:
  typedef std::chrono::steady_clock Clock;
  static constexpr int kSources = 256;
  static constexpr int kRequestsPerSource = 8;

  struct Source {
    int socket = -1;
    int sent = 0;
    int waited = 0;  // turns without a ticket
    std::uint32_t ticket = 0;
  };

  void Run() {
    m_sources.resize(kSources);
    const Clock::time_point start = Clock::now();
    std::size_t next = 0;
    while (!m_stop) {
      const long due =
          long(std::chrono::duration<double>(Clock::now() - start).count() * double(m_perSecond));
      // A burst after a long pause is capped at a tenth of a second's worth.
      long count = std::min<long>(due - m_due, std::max(1, m_perSecond / 10));
      m_due = due;
      for (int tries = 0; count > 0 && tries < 4 * kSources; ++tries) {
        Source& source = m_sources[next];
        next = (next + 1) % m_sources.size();
        if (source.socket < 0 || source.sent >= kRequestsPerSource) Open(&source);
        if (m_ticketed && !TakeTicket(&source)) {
          // A knock or its ticket lost: another address and port, another knock.
          if (++source.waited > kRequestsPerSource * 8) Open(&source);
          continue;
        }
        const std::vector<std::uint8_t> request =
            ConnectionRequest(std::uint32_t(m_random()), source.ticket);
        Send(source, request);
        ++source.sent;
        ++m_sent;
        --count;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Binds the source anew to an address of 127.0.0.0/8 and a port the system picks.
  void Open(Source* source) {
    if (source->socket >= 0) ::close(source->socket);
    *source = Source();
    source->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (source->socket < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr =
        htonl(m_address != 0 ? m_address : 0x7F000000u | (1 + m_random() % 0xFFFFFEu));
    ::bind(source->socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ++m_opened;
    if (m_ticketed) Send(*source, plat::dplay8::wire::WriteKnock(m_random()));
  }

  bool TakeTicket(Source* source) {
    if (source->ticket != 0) return true;
    std::uint8_t bytes[64];
    const ssize_t size = ::recv(source->socket, bytes, sizeof bytes, 0);
    std::uint64_t nonce = 0;
    return size > 0 &&
           plat::dplay8::wire::ReadTicket(bytes, std::size_t(size), &nonce, &source->ticket);
  }

  void Send(const Source& source, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(source.socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
  }

  std::uint16_t m_port;
  int m_perSecond;
  bool m_ticketed;
  std::uint32_t m_address;
  std::mt19937 m_random;
  std::vector<Source> m_sources;
  long m_due = 0;
  std::atomic<long> m_sent{0};
  std::atomic<long> m_opened{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace test
