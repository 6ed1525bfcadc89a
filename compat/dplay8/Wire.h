#pragma once
// The bytes of the session layer: the probe and answer datagrams of a search, and the
// frames that travel over a connection. Everything is little-endian. Every reader
// checks the kind and each size against the bytes it was given before it reads, and
// refuses (false) anything else; what comes from the network is never trusted.
//
// Probe (searcher -> every port of the range):
//   magic "ODP8", version, kind 1, application GUID, nonce (8 bytes): 30 bytes. A
//   searcher that holds a ticket from a host (the answer to a knock at its port) sends
//   that host a probe with the ticket in the upper half of the nonce (TicketedNonce):
//   the host answers those apart from the others, so that senders whose addresses are
//   forged, which never receive a ticket, cannot take every answer it gives. To a host
//   that does not look for the ticket it is a probe like any other.
// Answer (host -> the probe's source, from the host's own port):
//   magic, version, kind 2, application GUID, nonce, instance GUID, maximum players
//   (4), current players (4), session name length in units (2), the name's UTF-16
//   units. At most kMaxSessionPlayers players and kMaxSessionNameLength units.
// Knock (joiner -> host, before its request for a connection; searcher -> every port
//   it probes; the ENet backend answers them): magic, version, kind 3, nonce (8), zeros
//   up to kKnockSize bytes.
// Ticket (host -> the knock's source): magic, version, kind 4, nonce, ticket (4, never
//   0). A knock is larger than its ticket, so a knock whose sender is forged buys no
//   more bytes towards someone else than it cost.
// Frames (one per reliable packet; the first byte is the kind):
//   client -> host: Hello (version, application GUID, data size (4), data),
//                   OwnInfo (data), MessageTo (target (4), payload);
//   host -> client: Welcome (your id, host id, maximum players, count (4), then per
//                   player id and data), Refuse (reason), PlayerCreated (id, data),
//                   PlayerDestroyed (id), PlayerInfo (id, data), MessageFrom (sender
//                   (4), payload), Terminate and Kick (data size (4), data).
//   Player data is kPlayerDataSize bytes everywhere but in a Hello, whose size the
//   host checks itself (so that it can refuse the join); payloads hold 1 to
//   kMaxMessageSize bytes; terminate data at most kMaxTerminateDataSize bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"

namespace plat {
namespace dplay8 {
namespace wire {

constexpr std::uint8_t kVersion = 1;
// The most players a session description or a welcome may name.
constexpr std::uint32_t kMaxSessionPlayers = 64;
// The largest datagram a search exchanges.
constexpr std::size_t kMaxDatagramSize = 30 + 16 + 4 + 4 + 2 + 2 * kMaxSessionNameLength;

typedef std::vector<std::uint8_t> Bytes;

struct Probe {
  GUID application{};
  std::uint64_t nonce = 0;
};

struct Answer {
  GUID application{};
  std::uint64_t nonce = 0;
  GUID instance{};
  std::uint32_t maxPlayers = 0;
  std::uint32_t currentPlayers = 0;
  std::u16string sessionName;
};

Bytes WriteProbe(const Probe& probe);
bool ReadProbe(const std::uint8_t* bytes, std::size_t size, Probe* probe);
// A name longer than kMaxSessionNameLength units is cut.
Bytes WriteAnswer(const Answer& answer);
bool ReadAnswer(const std::uint8_t* bytes, std::size_t size, Answer* answer);
// Whether the datagram starts like a probe or an answer (the transport hands such
// datagrams to the layer and everything else to its own protocol).
bool LooksLikeSearch(const std::uint8_t* bytes, std::size_t size);

constexpr std::size_t kKnockSize = 32;
constexpr std::size_t kTicketSize = 4 + 1 + 1 + 8 + 4;
Bytes WriteKnock(std::uint64_t nonce);
bool ReadKnock(const std::uint8_t* bytes, std::size_t size, std::uint64_t* nonce);
Bytes WriteTicket(std::uint64_t nonce, std::uint32_t ticket);
bool ReadTicket(const std::uint8_t* bytes, std::size_t size, std::uint64_t* nonce,
                std::uint32_t* ticket);
// A probe's nonce with a ticket in its upper half, and the ticket a probe's nonce
// carries (for a probe without one, whatever its upper half holds).
constexpr std::uint64_t TicketedNonce(std::uint64_t nonce, std::uint32_t ticket) {
  return (std::uint64_t(ticket) << 32) | (nonce & 0xFFFFFFFFu);
}
constexpr std::uint32_t TicketOf(std::uint64_t nonce) { return std::uint32_t(nonce >> 32); }

enum class Kind : std::uint8_t {
  Hello = 1,
  OwnInfo = 2,
  MessageTo = 3,
  Welcome = 16,
  Refuse = 17,
  PlayerCreated = 18,
  PlayerDestroyed = 19,
  PlayerInfo = 20,
  MessageFrom = 21,
  Terminate = 22,
  Kick = 23,
};

enum class RefuseReason : std::uint8_t {
  Full = 1,
  Refused = 2,
};

struct PlayerEntry {
  DPNID id = 0;
  Bytes data;
};

// One frame read back. Payloads and data point into the bytes read (valid while they
// are); player data and the welcome's list are copied.
struct Frame {
  Kind kind = Kind::Hello;
  std::uint8_t version = 0;
  GUID application{};
  DPNID id = 0;      // Welcome: the receiver's id; PlayerCreated/Destroyed/Info: the player
  DPNID hostId = 0;  // Welcome
  std::uint32_t maxPlayers = 0;  // Welcome
  DPNID peer = 0;                // MessageTo: the target; MessageFrom: the sender
  RefuseReason reason = RefuseReason::Refused;
  Bytes data;                             // Hello, OwnInfo, PlayerCreated, PlayerInfo: player data
  std::vector<PlayerEntry> players;       // Welcome
  const std::uint8_t* payload = nullptr;  // MessageTo, MessageFrom, Terminate, Kick
  std::size_t payloadSize = 0;
};

Bytes WriteHello(const GUID& application, const std::uint8_t* data, std::size_t size);
Bytes WriteOwnInfo(const Bytes& data);
Bytes WriteMessageTo(DPNID target, const std::uint8_t* payload, std::size_t size);
Bytes WriteWelcome(DPNID id, DPNID hostId, std::uint32_t maxPlayers,
                   const std::vector<PlayerEntry>& players);
Bytes WriteRefuse(RefuseReason reason);
Bytes WritePlayerCreated(DPNID id, const Bytes& data);
Bytes WritePlayerDestroyed(DPNID id);
Bytes WritePlayerInfo(DPNID id, const Bytes& data);
Bytes WriteMessageFrom(DPNID sender, const std::uint8_t* payload, std::size_t size);
Bytes WriteTerminate(Kind kind, const std::uint8_t* data, std::size_t size);

// The frames a host accepts from a client: Hello, OwnInfo, MessageTo.
bool ReadClientFrame(const std::uint8_t* bytes, std::size_t size, Frame* frame);
// The frames a client accepts from its host: every other kind.
bool ReadHostFrame(const std::uint8_t* bytes, std::size_t size, Frame* frame);

}  // namespace wire
}  // namespace dplay8
}  // namespace plat
