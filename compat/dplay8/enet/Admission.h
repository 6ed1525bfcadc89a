#pragma once
// Admission to a listening ENet endpoint. ENet gives a request for a connection one of
// the endpoint's slots at once and holds it until the requester acknowledges the answer,
// which a sender whose address is forged never does: a flood of forged requests would
// keep every slot busy, whatever gave a slot up to whom. So a joiner first knocks at the
// host's port (a datagram of the layer's own, Wire.h) and the host answers with a ticket:
// a keyed hash of the knock's source address and the time, kept nowhere. The joiner's
// request carries the ticket in its user data, and a request whose ticket does not
// belong to its source address (within the last two periods) is refused before ENet
// sees it. Only a sender that receives at its address can hold a slot, and the host
// keeps nothing for a knock.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "compat/dplay8/Transport.h"

namespace plat {
namespace dplay8 {

// What admission looks at in an ENet request for a connection.
struct ConnectRequest {
  std::uint32_t connectId = 0;  // the requester's choice; the same when it asks again
  std::uint32_t data = 0;       // the user data: the ticket
};

// The request in a datagram whose header names no slot: an uncompressed header (with
// the checksum every endpoint's datagrams carry), then a whole connect command first.
// False for anything else.
bool ReadConnectRequest(const std::uint8_t* bytes, std::size_t size, ConnectRequest* request);

class TicketOffice {
 public:
  typedef std::chrono::steady_clock Clock;
  // A ticket holds in the period it was issued in and in the next.
  static constexpr std::chrono::seconds kPeriod{16};

  // With a random key of its own.
  TicketOffice();
  // Never 0 (a request without a ticket carries 0).
  std::uint32_t Issue(const NetAddress& to, Clock::time_point now) const;
  bool Admits(const NetAddress& from, std::uint32_t ticket, Clock::time_point now) const;

 private:
  std::uint32_t Ticket(const NetAddress& address, std::uint64_t period) const;
  std::uint64_t m_key[2];
};

}  // namespace dplay8
}  // namespace plat
