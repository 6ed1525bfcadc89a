// The session layer's readers of outside bytes: the first byte chooses the search probe,
// the search answer, a frame a host takes from a client, a frame a client takes from
// its host, the knock and the ticket of admission, the ENet request for a connection
// that admission looks at, or the walk over the commands of an ENet datagram; the rest is
// the datagram or frame. Whatever the bytes, a reader refuses or reads within them, and
// what it reads stays inside the layer's bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compat/dplay8/Wire.h"
#include "compat/dplay8/enet/Admission.h"
#include "compat/dplay8/enet/Commands.h"

using namespace plat::dplay8;

namespace {
// A check that fails says where.
void CheckAt(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "SessionWireFuzz: the check at line %d failed\n", line);
  std::abort();
}
#define Check(holds) CheckAt((holds), __LINE__)

// The intake's plan for the datagram (PlanIntake, at the endpoint's own limits), against a
// channel state the datagram's last 9 bytes choose (the last message handed over, what
// waits in bytes and messages, whether any of it is ready, up to 31 messages held behind a
// gap, how far ENet's walks reach) and acknowledgements of messages the state's bits choose:
// ENet reads the datagram to a command's start or end, without whole commands it leaves out;
// the work stays within the datagram's share; what waits and what is held grow only within
// the limits (one message that fills a gap past them); the held messages stay in order, their
// bytes counted; and the cut datagram walks as exactly the commands kept.
struct FuzzAcknowledgements {
  std::uint8_t given;
  int taken = 0;
  bool Cost(enet_uint8 channel, enet_uint16 sequence, std::uint64_t* work) {
    if (channel != 0 || ((given >> (sequence % 8)) & 1) == 0) return false;
    *work = sequence % 64;
    return true;
  }
  void Take(enet_uint8, enet_uint16, enet_uint16) { ++taken; }
};

void CheckIntake(const std::uint8_t* bytes, std::size_t length) {
  if (length < 9) return;
  const std::uint8_t* state = bytes + length - 9;
  IntakeState before;
  before.last = enet_uint16(state[0] | (state[1] << 8));
  before.waitingBytes = (std::size_t(state[2]) | (std::size_t(state[3]) << 8) |
                         (std::size_t(state[4] & 0x1F) << 16)) *
                        ((state[4] & 0x20) ? 1 : 16);
  before.nothingToTake = (state[5] & 1) != 0;
  enet_uint16 sequence = enet_uint16(before.last + 1 + (state[6] & 3));
  for (int i = 0; i < (state[5] >> 3); ++i) {
    HeldMessage message;
    message.fragments = (state[7] >> (i % 8)) & 1 ? 1 + (i % 3) : 0;
    message.complete = ((state[6] >> (2 + i % 6)) & 1) == 0;
    message.sequence = sequence;
    message.length = std::size_t(i) * 100;
    // Of a fragmented one, its first fragment came (all of them if it is complete).
    if (message.fragments > 0)
      message.got = message.complete ? (std::uint64_t(1) << message.fragments) - 1 : 1;
    before.held.push_back(message);
    before.heldBytes += message.length;
    sequence = enet_uint16(sequence + (message.fragments > 1 ? message.fragments : 1) +
                           ((state[7] >> (i % 5)) & 2));
  }
  before.waitingMessages = before.held.size() + (std::size_t(state[4] >> 6) << 14);
  // The endpoint's own limits (EnetTransport.h).
  IntakeLimits limits;
  limits.inOrder = 1 << 20;
  limits.inOrderMessages = 32768;
  limits.heldAhead = 1 << 20;
  limits.heldMessages = 20480;
  limits.maximumPacketSize = 40000;
  limits.answer = 64;
  // Held messages further than this from the last handed over are out of ENet's list.
  limits.beyond = state[8];
  limits.work = (state[1] & 1) ? 1 << 20 : state[2];
  FuzzAcknowledgements acknowledgements{state[3]};
  const Intake intake = PlanIntake(bytes, length, before, limits, acknowledgements);
  Check(intake.work <= limits.work);
  Check(intake.end <= length);
  if (intake.cut == Intake::Cut::None) Check(intake.end == length);
  // Where ENet stops is where a command starts or ends (or the datagram's end); what is
  // left out is whole commands before it, in order.
  bool endAtCommand = intake.end == length;
  std::size_t commands = 0, acknowledgementsRead = 0;
  std::size_t leftAt = 0;
  EachEnetCommand(bytes, length, [&](const ENetProtocol& command, std::size_t at, std::size_t end) {
    if (at == intake.end || end == intake.end) endAtCommand = true;
    if (at >= intake.end) return false;
    const bool left = leftAt < intake.left.size() && intake.left[leftAt].first == at;
    if (left) {
      Check(intake.left[leftAt].second == end && end <= intake.end);
      ++leftAt;
    } else {
      ++commands;
      acknowledgementsRead += (command.header.command & ENET_PROTOCOL_COMMAND_MASK) ==
                              ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
    }
    return true;
  });
  Check(endAtCommand);
  Check(leftAt == intake.left.size());
  Check(std::size_t(acknowledgements.taken) <= acknowledgementsRead);
  // What waits grows within the limits, but for one message past them.
  const IntakeState& after = intake.after;
  Check(after.waitingBytes >= before.waitingBytes);
  // (A message in order, one held, and the first fragment of one in order past each.)
  Check(after.waitingBytes <= std::max(before.waitingBytes, limits.inOrder + limits.heldAhead) +
                                  3 * limits.maximumPacketSize);
  Check(after.waitingMessages <=
        std::max(before.waitingMessages, limits.inOrderMessages + limits.heldMessages) + 1);
  Check(after.held.size() <= std::max(before.held.size(), limits.heldMessages) + 1);
  std::size_t heldBytes = 0;
  for (const HeldMessage& message : after.held) heldBytes += message.length;
  Check(after.heldBytes == heldBytes);
  for (std::size_t i = 1; i < after.held.size(); ++i)
    Check(enet_uint16(after.held[i - 1].sequence - after.last) <
          enet_uint16(after.held[i].sequence - after.last));
  if (intake.offersGap) {
    bool offered = false;
    EachEnetCommand(bytes, length, [&](const ENetProtocol& command, std::size_t) {
      const int kind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
      const enet_uint16 number = ENET_NET_TO_HOST_16(kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT
                                                         ? command.sendFragment.startSequenceNumber
                                                         : command.header.reliableSequenceNumber);
      offered = offered || ((kind == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
                             kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) &&
                            number == enet_uint16(before.last + 1));
      return !offered;
    });
    // A message handed over within the datagram moves the first missing one on.
    Check(offered || after.last != before.last);
  }
  // The datagram as ENet reads it: the commands kept, and nothing else.
  std::vector<std::uint8_t> cut(bytes, bytes + length);
  cut.resize(CutDatagram(cut.data(), cut.size(), intake, 0x01020304));
  Check(cut.size() <= length);
  std::size_t walked = 0;
  EachEnetCommand(cut.data(), cut.size(), [&](const ENetProtocol&, std::size_t) {
    ++walked;
    return true;
  });
  if (intake.end < length || !intake.left.empty()) Check(walked == commands);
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
      CheckIntake(bytes, length);
      break;
    }
  }
  return 0;
}
