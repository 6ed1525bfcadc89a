// The session layer's readers of outside bytes: the first byte chooses the search probe,
// the search answer, a frame a host takes from a client, a frame a client takes from
// its host, the knock and the ticket of admission, the ENet request for a connection
// that admission looks at, or the walk over the commands of an ENet datagram; the rest is
// the datagram or frame. Whatever the bytes, a reader refuses or reads within them, and
// what it reads stays inside the layer's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Admission.h"
#include "compat/dplay8/enet/Commands.h"

using namespace plat::dplay8;

namespace {
void Check(bool holds) {
  if (!holds) std::abort();
}

// The limit on what a peer may have waiting for the datagram, against a channel state
// the datagram's last 8 bytes choose (the last message handed over, what waits, whether
// any of it is ready, and up to 31 messages held behind a gap): never below what waits
// (short of the whole limit), never above what waits and the datagram's ordered messages
// could bring (whatever lengths the others declare), and the walk goes past held
// messages only.
struct FuzzHeld {
  struct Message {
    enet_uint16 sequence;
    enet_uint32 count;
    bool complete;
  };
  std::vector<Message> messages;
  std::size_t at = 0;
  bool Front(enet_uint16* sequence, enet_uint32* count, bool* complete) const {
    if (at >= messages.size()) return false;
    *sequence = messages[at].sequence;
    *count = messages[at].count;
    *complete = messages[at].complete;
    return true;
  }
  void Pop() {
    Check(at < messages.size());
    ++at;
  }
};

void CheckWaitingLimit(const std::uint8_t* bytes, std::size_t length) {
  if (length < 8) return;
  const std::uint8_t* state = bytes + length - 8;
  const enet_uint16 last = enet_uint16(state[0] | (state[1] << 8));
  const std::size_t kInOrder = 1 << 20, kHeldAhead = kInOrder / 2;
  const std::size_t waiting = (std::size_t(state[2]) | (std::size_t(state[3]) << 8) |
                               (std::size_t(state[4] & 0x1F) << 16)) *
                              ((state[4] & 0x20) ? 1 : 16);
  const bool nothingToTake = (state[5] & 1) != 0;
  FuzzHeld held;
  enet_uint16 sequence = enet_uint16(last + 1 + (state[6] & 3));
  for (int i = 0; i < (state[5] >> 3); ++i) {
    const enet_uint32 count = (state[7] >> (i % 8)) & 1 ? 1 + (i % 3) : 0;
    held.messages.push_back({sequence, count, ((state[6] >> (2 + i % 6)) & 1) == 0});
    sequence = enet_uint16(sequence + (count > 1 ? count : 1) + ((state[7] >> (i % 5)) & 2));
  }
  // What the datagram's messages could take at most: the ordered kinds up to the largest
  // packet ENet takes (it reads no further than a longer one); never the unreliable kinds.
  const std::size_t kLargestPacket = 40000;
  std::size_t brought = 0;
  EachEnetCommand(bytes, length, [&](const ENetProtocol& command, std::size_t) {
    std::size_t size = 0;
    switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        size = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        size = ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
        break;
      default:
        return true;
    }
    if (size > kLargestPacket) return false;
    brought += size;
    return true;
  });
  const std::size_t limit = WaitingLimitForDatagram(bytes, length, last, waiting, nothingToTake,
                                                    held, kInOrder, kHeldAhead, kLargestPacket);
  Check(limit >= std::min(waiting, kInOrder));
  Check(limit <= std::max(kInOrder, waiting + brought + 1));
  bool sends = false;
  EachEnetCommand(bytes, length, [&](const ENetProtocol& command, std::size_t) {
    const int kind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
    sends = kind >= ENET_PROTOCOL_COMMAND_SEND_RELIABLE &&
            kind != ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT &&
            kind != ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE;
    return !sends;
  });
  if (!sends) Check(limit == kInOrder);
}

void CheckFrame(const wire::Frame& frame, const std::uint8_t* bytes, std::size_t size) {
  if (frame.payload)
    Check(frame.payload >= bytes && frame.payload + frame.payloadSize <= bytes + size);
  switch (frame.kind) {
    case wire::Kind::MessageTo:
    case wire::Kind::MessageFrom:
      Check(frame.payloadSize >= 1 && frame.payloadSize <= kMaxMessageSize);
      break;
    case wire::Kind::Terminate:
    case wire::Kind::Kick:
      Check(frame.payloadSize <= kMaxTerminateDataSize);
      break;
    case wire::Kind::Welcome:
      Check(!frame.players.empty() && frame.players.size() <= wire::kMaxSessionPlayers);
      for (const wire::PlayerEntry& player : frame.players)
        Check(player.id != 0 && player.data.size() == kPlayerDataSize);
      break;
    case wire::Kind::OwnInfo:
    case wire::Kind::PlayerCreated:
    case wire::Kind::PlayerInfo:
      Check(frame.data.size() == kPlayerDataSize);
      break;
    default:
      break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  switch (data[0] % 7) {
    case 0: {
      wire::Probe probe;
      if (wire::ReadProbe(bytes, length, &probe)) {
        const wire::Bytes again = wire::WriteProbe(probe);
        Check(again.size() == length);
        for (std::size_t i = 0; i < length; ++i) Check(again[i] == bytes[i]);
      }
      break;
    }
    case 1: {
      wire::Answer answer;
      if (wire::ReadAnswer(bytes, length, &answer)) {
        Check(answer.sessionName.size() <= kMaxSessionNameLength);
        Check(answer.maxPlayers <= wire::kMaxSessionPlayers);
        Check(answer.currentPlayers <= wire::kMaxSessionPlayers);
      }
      break;
    }
    case 2: {
      wire::Frame frame;
      if (wire::ReadClientFrame(bytes, length, &frame)) CheckFrame(frame, bytes, length);
      break;
    }
    case 3: {
      wire::Frame frame;
      if (wire::ReadHostFrame(bytes, length, &frame)) CheckFrame(frame, bytes, length);
      break;
    }
    case 4: {
      std::uint64_t nonce = 0;
      std::uint32_t ticket = 0;
      if (wire::ReadKnock(bytes, length, &nonce)) Check(length == wire::kKnockSize);
      if (wire::ReadTicket(bytes, length, &nonce, &ticket)) {
        Check(ticket != 0);
        const wire::Bytes again = wire::WriteTicket(nonce, ticket);
        Check(again.size() == length);
        for (std::size_t i = 0; i < length; ++i) Check(again[i] == bytes[i]);
      }
      break;
    }
    case 5: {
      ConnectRequest request;
      if (ReadConnectRequest(bytes, length, &request)) Check(length >= 50);
      break;
    }
    default: {
      // Each command lies within the bytes, after the header and after the one before
      // (so the walk ends), and is what lies there.
      std::size_t next = sizeof(std::uint16_t) + sizeof(enet_uint32);
      std::size_t visits = 0;
      EachEnetCommand(bytes, length, [&](const ENetProtocol& command, std::size_t at) {
        const std::size_t fixed = enet_protocol_command_size(command.header.command);
        Check(fixed >= sizeof(ENetProtocolCommandHeader));
        Check(at >= next && at <= length && fixed <= length - at);
        Check(std::memcmp(&command, bytes + at, fixed) == 0);
        next = at + fixed;
        ++visits;
        return true;
      });
      Check(visits <= length / sizeof(ENetProtocolCommandHeader));
      CheckWaitingLimit(bytes, length);
      break;
    }
  }
  return 0;
}
