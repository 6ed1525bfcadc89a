/*
 * Recognises a connect command at the start of an ENet datagram, and makes and checks the ticket
 * such a command carries. Issue and Admits both go through Ticket, so a check recomputes the hash
 * from address, period and m_key instead of looking anything up. The key is drawn once per
 * TicketOffice, so a ticket has to be checked by the object that issued it.
 */
#include "compat/dplay8/enet/Admission.h"

#include <enet/protocol.h>

#include <cstddef>
#include <random>

namespace plat {
namespace dplay8 {
namespace {

std::uint16_t Big16(const std::uint8_t* bytes) {
  return std::uint16_t((unsigned(bytes[0]) << 8) | bytes[1]);
}

std::uint32_t Big32(const std::uint8_t* bytes) {
  return (std::uint32_t(Big16(bytes)) << 16) | Big16(bytes + 2);
}

// Needs bits from 1 to 63: a shift by 64 is undefined.
std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// SipHash-2-4 of two 64-bit words.
std::uint64_t KeyedHash(const std::uint64_t key[2], std::uint64_t a, std::uint64_t b) {
  std::uint64_t v0 = key[0] ^ 0x736f6d6570736575ULL, v1 = key[1] ^ 0x646f72616e646f6dULL,
                v2 = key[0] ^ 0x6c7967656e657261ULL, v3 = key[1] ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = Rotate(v1, 13);
    v1 ^= v0;
    v0 = Rotate(v0, 32);
    v2 += v3;
    v3 = Rotate(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotate(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotate(v1, 17);
    v1 ^= v2;
    v2 = Rotate(v2, 32);
  };
  const std::uint64_t last = std::uint64_t(16) << 56;  // the length, no bytes left over
  for (std::uint64_t word : {a, b, last}) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
  v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t PeriodOf(TicketOffice::Clock::time_point now) {
  return std::uint64_t(now.time_since_epoch() / TicketOffice::kPeriod);
}

}  // namespace

bool ReadConnectRequest(const std::uint8_t* bytes, std::size_t size, ConnectRequest* request) {
  if (!bytes || size < 2) return false;
  const std::uint16_t peer = Big16(bytes);
  // All ID bits set is ENet's value for a peer without a slot; the session bits are ignored.
  if ((peer & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
      (peer & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
    return false;
  // The peer field, the sent time when flagged, and the checksum (Admission.h).
  const std::size_t header =
      ((peer & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2) +
      sizeof(enet_uint32);
  // Keeps the fixed-offset reads below within the datagram; the header takes 8 bytes with the sent
  // time, 6 without.
  if (size < header + sizeof(ENetProtocolConnect)) return false;
  const std::uint8_t* command = bytes + header;
  if ((command[0] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return false;
  request->connectId = Big32(command + offsetof(ENetProtocolConnect, connectID));
  request->data = Big32(command + offsetof(ENetProtocolConnect, data));
  return true;
}

TicketOffice::TicketOffice() {
  std::random_device random;
  for (std::uint64_t& word : m_key) word = (std::uint64_t(random()) << 32) ^ random();
}

std::uint32_t TicketOffice::Issue(const NetAddress& to, Clock::time_point now) const {
  return Ticket(to, PeriodOf(now));
}

bool TicketOffice::Admits(const NetAddress& from, std::uint32_t ticket,
                          Clock::time_point now) const {
  const std::uint64_t period = PeriodOf(now);
  // With 16-second periods, a ticket issued at 47 s belongs to period 2 and passes until period 4
  // starts at 64 s, so it lasts 16 to 32 s.
  return ticket != 0 && (ticket == Ticket(from, period) || ticket == Ticket(from, period - 1));
}

std::uint32_t TicketOffice::Ticket(const NetAddress& address, std::uint64_t period) const {
  const std::uint32_t ticket =
      std::uint32_t(KeyedHash(m_key, (std::uint64_t(address.port) << 32) | address.ip, period));
  // A hash of 0 becomes 1 for issuing and checking alike, so the two still match.
  return ticket != 0 ? ticket : 1;
}

}  // namespace dplay8
}  // namespace plat
