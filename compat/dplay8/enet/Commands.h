#pragma once
// The commands of an ENet datagram, as ENet's own reader walks them: after the header
// (its peer field, the sent time when the field's flag says so, and the checksum every
// endpoint's datagrams carry), one command after another, each its fixed part and, for a
// send, the data its length names. The datagram comes from the network: the walk reads
// only within its bytes.
#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {
namespace dplay8 {

// The size of an ENet datagram's header with the checksum every endpoint's datagrams carry
// (its last four bytes): with the sent time when the peer field's flag says so. The datagram
// holds at least its peer field.
inline std::size_t EnetHeaderSize(const std::uint8_t* data) {
  std::uint16_t field = 0;
  std::memcpy(&field, data, sizeof field);
  return ((ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
              ? sizeof(ENetProtocolHeader)
              : sizeof field) +
         sizeof(enet_uint32);
}

// Calls `visit(command, at)` (or `visit(command, at, end)`) with each command of the
// datagram `data` of `size` bytes (`at` is where its fixed part starts; the fixed part lies
// within the bytes; `end` is where its data ends, which may lie past them), in order,
// while it answers true. Stops at a command ENet does not know, at one whose fixed part
// the datagram cuts short, and after a send whose data runs past the end (it is visited;
// the walk does not look for more). Visits nothing when the datagram is shorter than its
// header.
template <class Visit>
void EachEnetCommand(const std::uint8_t* data, std::size_t size, Visit visit) {
  if (size < sizeof(std::uint16_t)) return;
  std::size_t at = EnetHeaderSize(data);
  while (at < size && size - at >= sizeof(ENetProtocolCommandHeader)) {
    if ((data[at] & ENET_PROTOCOL_COMMAND_MASK) >= ENET_PROTOCOL_COMMAND_COUNT) return;
    const std::size_t fixed = enet_protocol_command_size(data[at]);
    if (fixed == 0 || fixed > size - at) return;
    ENetProtocol command;
    std::memcpy(&command, data + at, fixed);
    const std::size_t start = at;
    at += fixed;
    switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        at += ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        at += ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        at += ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        at += ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
        break;
      default:
        break;
    }
    if constexpr (std::is_invocable_v<Visit, const ENetProtocol&, std::size_t, std::size_t>) {
      if (!visit(command, start, at)) return;
    } else {
      if (!visit(command, start)) return;
    }
  }
}

// The intake: what ENet is to read of a datagram that comes on a connection. ENet takes a
// message in while less than its limit waits (a bound on bytes alone) and files each
// reliable one into the channel's list of messages held behind a gap by walking that list
// from its end, for every message it reads, a duplicate too; an acknowledgement it looks
// up by walking what it sent. A datagram holds up to a thousand commands, and nothing but
// the walk's length tells what one costs: a connection that keeps many messages held
// behind a gap it never fills (empty ones take no bytes) and numbers each new one below
// them made every datagram cost a walk of thousands of entries per command. So the endpoint
// reads each datagram first (PlanIntake): it tells ENet's work on each command from ENet's
// own state (the held list, what was sent), leaves out the acknowledgements of nothing ENet
// holds (ENet would walk all it sent for each), and cuts the datagram before the first
// command ENet is not to read: a message past what may wait (in bytes, and in messages: an
// empty one costs its records), a message that would be held behind a gap past what may
// be held there (bytes, and a count), or a command whose work would pass what the
// datagram may cost. A command cut is not acknowledged, so the sender sends it
// again: at worst ENet refuses sooner than it would have.

// A message ENet holds behind a gap: its first number, its fragments (0 or 1: none), its
// length, whether all of its fragments came, and which of its first 64 fragments did.
struct HeldMessage {
  enet_uint16 sequence = 0;
  enet_uint32 fragments = 1;
  std::size_t length = 0;
  bool complete = true;
  std::uint64_t got = 0;
};

// What ENet holds of a connection's messages on channel 0 when one of its datagrams comes.
struct IntakeState {
  enet_uint16 last = 0;             // the last message handed over in order
  std::deque<HeldMessage> held;     // held behind a gap, in order of their numbers
  std::size_t heldBytes = 0;        // their lengths
  std::size_t waitingBytes = 0;     // what waits (handed over and not taken, and held)
  std::size_t waitingMessages = 0;  // and how many messages it is, at most
  bool nothingToTake = false;       // none of what waits is ready to be taken
};

// What may wait of a connection: a message in order is taken while less than `inOrder`
// bytes and `inOrderMessages` messages are ready (handed over and not taken), one that would
// be held behind a gap while less than `heldAhead` bytes and `heldMessages` messages are held
// there, and less than both together wait in all. Each command ENet is to acknowledge costs
// `answer` besides its own work: ENet queues the acknowledgement and sends it, some 32 to a
// datagram.
struct IntakeLimits {
  std::size_t inOrder = 0;
  std::size_t inOrderMessages = 0;
  std::size_t heldAhead = 0;
  std::size_t heldMessages = 0;
  std::size_t maximumPacketSize = 0;
  std::uint64_t answer = 0;
  // ENet's walks pass over no held message numbered further than this from the last handed
  // over (those are out of its list while it reads the datagram: ShortenWalks); 0 for none.
  enet_uint16 beyond = 0;
  std::uint64_t work = 0;  // the most ENet's work on the datagram may come to
};

// What ENet is to read: the datagram up to `end` (the first command ENet would stop at, or
// its size), without the commands `left` ([start, end) each, before `end`: acknowledgements
// of nothing it holds, and commands refused for a limit or for their work, each of which
// the sender sends again); the work that comes to (in list entries walked and commands
// handled); why commands were left out or the datagram cut (the first reason: Refused for a
// cut); how many were left out for a limit and for their work; and whether the message that
// follows the last handed over came (a fragment of it too), taken in or not. `after` is what
// ENet holds once it has read it, as far as the intake tells (it takes a message whose last
// fragment came for incomplete still).
struct Intake {
  enum class Cut { None, Limit, Work, Refused };
  std::size_t end = 0;
  std::vector<std::pair<std::size_t, std::size_t>> left;
  std::uint64_t work = 0;
  Cut cut = Cut::None;
  std::size_t limited = 0, overWork = 0;
  bool offersGap = false;
  IntakeState after;
};

// `acknowledgements` tells what an acknowledgement costs: `Cost(channel, sequence, &work)`
// answers false when it acknowledges nothing ENet holds (it is left out), else sets the
// work of looking it up; `Take(channel, sequence, sentTime)` notes one ENet is to read (with
// the time, on the other side's ENet clock's low 16 bits, its datagram was sent).
template <class Acknowledgements>
Intake PlanIntake(const std::uint8_t* data, std::size_t size, IntakeState state,
                  const IntakeLimits& limits, Acknowledgements& acknowledgements) {
  Intake intake;
  intake.end = size;
  std::deque<HeldMessage>& held = state.held;
  enet_uint16 last = state.last;
  auto distance = [&last](enet_uint16 sequence) { return enet_uint16(sequence - last); };
  bool takenInOrder = false;
  // The held messages numbered after `d`: ENet walks past each of them from the list's end.
  auto after = [&](enet_uint16 d) {
    return std::upper_bound(held.begin(), held.end(), d,
                            [&](enet_uint16 value, const HeldMessage& message) {
                              return value < distance(message.sequence);
                            });
  };
  // Hands over the run that follows the last message handed over, at once (each message's
  // handing over is charged as it comes in).
  auto handOver = [&] {
    auto run = held.begin();
    for (; run != held.end() && run->complete && distance(run->sequence) == 1; ++run) {
      last = enet_uint16(run->sequence + (run->fragments > 1 ? run->fragments : 1) - 1);
      state.heldBytes -= std::min(state.heldBytes, run->length);
    }
    held.erase(held.begin(), run);
  };
  auto decide = [&](const ENetProtocol& command, std::size_t at, std::size_t end) {
    auto cut = [&](Intake::Cut why) {
      intake.end = at;
      intake.cut = why;
      return false;
    };
    // A command refused for a limit or its work is left out alone: what follows it may be
    // what the sender most needs taken (the message that fills a gap, sent again behind
    // one refused before).
    auto leave = [&](Intake::Cut why) {
      intake.left.emplace_back(at, end);
      if (intake.cut == Intake::Cut::None) intake.cut = why;
      ++(why == Intake::Cut::Limit ? intake.limited : intake.overWork);
      return true;
    };
    // ENet acknowledges every command it reads that asks for it (a duplicate, one outside
    // its window and a keep-alive too), with a datagram for some 32 of them: each that brings
    // nothing new (`answered`) is charged for its answer besides its own work. What a new
    // message or fragment draws is bounded by what may wait.
    const std::uint64_t answer =
        (command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) ? limits.answer : 0;
    auto spend = [&](std::uint64_t work, bool answered) {
      const std::uint64_t total = work + (answered ? answer : 0);
      if (intake.work + total > limits.work) return false;
      intake.work += total;
      return true;
    };
    enet_uint16 sequence = 0;
    std::size_t length = 0;
    enet_uint32 fragments = 0, number = 0;
    const int kind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
    switch (kind) {
      case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: {
        std::uint64_t work = 0;
        const enet_uint16 acknowledged =
            ENET_NET_TO_HOST_16(command.acknowledge.receivedReliableSequenceNumber);
        if (!acknowledgements.Cost(command.header.channelID, acknowledged, &work)) {
          intake.left.emplace_back(at, end);
          return true;
        }
        if (!spend(1 + work, false)) return leave(Intake::Cut::Work);
        acknowledgements.Take(command.header.channelID, acknowledged,
                              ENET_NET_TO_HOST_16(command.acknowledge.receivedSentTime));
        return true;
      }
      case ENET_PROTOCOL_COMMAND_CONNECT:
        // On a connection that is up, ENet reads no further.
        return cut(Intake::Cut::Refused);
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        sequence = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
        length = ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT: {
        sequence = ENET_NET_TO_HOST_16(command.sendFragment.startSequenceNumber);
        length = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
        fragments = ENET_NET_TO_HOST_32(command.sendFragment.fragmentCount);
        number = ENET_NET_TO_HOST_32(command.sendFragment.fragmentNumber);
        const enet_uint32 offset = ENET_NET_TO_HOST_32(command.sendFragment.fragmentOffset);
        const std::size_t carried = ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
        // ENet reads no further than a fragment that does not fit its message. It keeps a
        // bitmap of a message's fragments (a bit each, up to a million) that its count of
        // what waits leaves out; every fragment carries a byte of the message at the least,
        // so a message of more fragments than bytes is forged.
        if (fragments > length || number >= fragments || carried == 0 || offset >= length ||
            carried > length - offset)
          return cut(Intake::Cut::Refused);
        break;
      }
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        // The endpoint sends none.
        return cut(Intake::Cut::Refused);
      default:
        return spend(1, true) ? true : leave(Intake::Cut::Work);
    }
    // ENet reads no further than a command on a channel other than the first, a message
    // longer than it takes, or one whose data runs past the datagram.
    if (command.header.channelID != 0 || length > limits.maximumPacketSize || end > size)
      return cut(Intake::Cut::Refused);
    // ENet drops, at the cost of a look, a message outside its window of numbers ahead (one
    // handed over already among them).
    const unsigned window = sequence / ENET_PEER_RELIABLE_WINDOW_SIZE +
                            (sequence < last ? unsigned(ENET_PEER_RELIABLE_WINDOWS) : 0u);
    const unsigned current = last / ENET_PEER_RELIABLE_WINDOW_SIZE;
    if (window < current || window >= current + ENET_PEER_FREE_RELIABLE_WINDOWS - 1)
      return spend(1, true) ? true : leave(Intake::Cut::Work);
    const enet_uint16 d = distance(sequence);
    if (d == 0) {
      // The last handed over: dropped, but a fragment of it ends ENet's reading.
      if (fragments > 0) return cut(Intake::Cut::Refused);
      return spend(1, true) ? true : leave(Intake::Cut::Work);
    }
    // The first missing message (or a fragment of the first held, in order) came: a game
    // sends it again within a second or two while messages wait behind it.
    if (d == 1) intake.offersGap = true;
    const auto later = after(d);
    const auto walked =
        limits.beyond != 0 && d <= limits.beyond ? after(limits.beyond) : held.end();
    const std::uint64_t walk = std::uint64_t(walked - later);
    if (later != held.begin() && distance((later - 1)->sequence) == d) {
      // Held already: a duplicate is dropped, a fragment joins its message, which must be
      // one of as many fragments and bytes (one that came before is dropped; the last to
      // come completes the message).
      HeldMessage& message = *(later - 1);
      if (fragments > 0 && (message.fragments != fragments || message.length != length))
        return cut(Intake::Cut::Refused);
      const std::uint64_t bit = fragments > 0 && number < 64 ? std::uint64_t(1) << number : 0;
      const bool nothingNew = fragments == 0 || (bit != 0 && (message.got & bit) != 0);
      if (!spend(1 + walk, nothingNew)) return leave(Intake::Cut::Work);
      if (bit != 0 && !nothingNew) {
        message.got |= bit;
        if (fragments <= 64 && std::uint64_t(__builtin_popcountll(message.got)) == fragments) {
          message.complete = true;
          if (d == 1) {
            takenInOrder = true;
            handOver();
          }
        }
      }
      return true;
    }
    // A new message: a fragmented one is looked for, then filed (two walks), and later
    // handed over. One numbered within a held fragmented message's numbers, or whose own
    // fragments' numbers reach a held one, no game sends: ENet would file it all the same,
    // and it would stay in the list once the other is handed over, ahead of all that comes
    // after and never handed over itself. It is left out.
    const auto ends = [&](const HeldMessage& message) {
      return enet_uint32(distance(message.sequence)) +
             (message.fragments > 1 ? message.fragments - 1 : 0);
    };
    if ((later != held.begin() && ends(*(later - 1)) >= d) ||
        (later != held.end() && fragments > 1 &&
         enet_uint32(d) + fragments - 1 >= distance(later->sequence)))
      return leave(Intake::Cut::Limit);
    const bool inOrder = d == 1;
    if (inOrder) {
      // Past what may be ready only the message that fills the gap, when nothing else can
      // free room.
      const bool full =
          state.waitingBytes - std::min(state.waitingBytes, state.heldBytes) >= limits.inOrder ||
          state.waitingMessages - std::min(state.waitingMessages, held.size()) >=
              limits.inOrderMessages;
      if (full && (!state.nothingToTake || takenInOrder)) return leave(Intake::Cut::Limit);
    } else if (held.size() >= limits.heldMessages || state.heldBytes >= limits.heldAhead ||
               state.waitingBytes >= limits.inOrder + limits.heldAhead ||
               state.waitingMessages >= limits.inOrderMessages + limits.heldMessages) {
      // (Nor past what may wait in all: a gap filled hands what was held over to the reader.)
      return leave(Intake::Cut::Limit);
    }
    if (!spend(2 + (fragments > 0 ? 2 : 1) * walk, false)) return leave(Intake::Cut::Work);
    state.waitingBytes += length;
    ++state.waitingMessages;
    if (inOrder && fragments <= 1) {
      // Handed over at once, with the run held behind it.
      last = sequence;
      takenInOrder = true;
      handOver();
      return true;
    }
    HeldMessage message;
    message.sequence = sequence;
    message.fragments = fragments;
    message.length = length;
    message.complete = fragments <= 1;
    message.got = fragments > 0 && number < 64 ? std::uint64_t(1) << number : 0;
    held.insert(later, message);
    state.heldBytes += length;
    if (inOrder) {
      takenInOrder = true;
      handOver();
    }
    return true;
  };
  // ENet acknowledges a command with the time its datagram was sent: without that time, it
  // reads no further than the first that asks for an acknowledgement.
  std::uint16_t field = 0;
  if (size >= sizeof field) std::memcpy(&field, data, sizeof field);
  const bool sentTime = (ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0;
  EachEnetCommand(data, size, [&](const ENetProtocol& command, std::size_t at, std::size_t end) {
    const std::size_t leftOut = intake.left.size();
    if (!decide(command, at, end)) return false;
    if (sentTime || intake.left.size() != leftOut ||
        !(command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
      return true;
    intake.end = end;
    intake.cut = Intake::Cut::Refused;
    return false;
  });
  state.last = last;
  intake.after = std::move(state);
  return intake;
}

namespace intake_detail {

// What waits of the peer besides what is held: its bytes (held ones too), whether any is
// ready, and how many messages are ready: those numbered from the first handed over and not
// taken to the last handed over, at most (a fragmented one takes a number a fragment).
inline void ReadWaiting(const ENetPeer& peer, IntakeState* state) {
  state->waitingBytes = peer.totalWaitingData;
  state->nothingToTake = enet_list_empty(&peer.dispatchedCommands);
  std::size_t handedOver = 0;
  if (!state->nothingToTake) {
    const ENetIncomingCommand* first =
        reinterpret_cast<const ENetIncomingCommand*>(peer.dispatchedCommands.sentinel.next);
    handedOver = std::size_t(enet_uint16(state->last - first->reliableSequenceNumber)) + 1;
  }
  state->waitingMessages = state->held.size() + handedOver;
}

}  // namespace intake_detail

// What ENet holds of the peer's messages on channel 0, reading at most `mostHeld` of those
// held behind a gap (a longer list counts as that long).
inline IntakeState ReadIntakeState(const ENetPeer& peer, std::size_t mostHeld) {
  IntakeState state;
  if (peer.channelCount == 0) return state;
  const ENetChannel& channel = peer.channels[0];
  state.last = channel.incomingReliableSequenceNumber;
  for (const ENetListNode* node = channel.incomingReliableCommands.sentinel.next;
       node != &channel.incomingReliableCommands.sentinel && state.held.size() < mostHeld;
       node = node->next) {
    const ENetIncomingCommand* held = reinterpret_cast<const ENetIncomingCommand*>(node);
    HeldMessage message;
    message.sequence = held->reliableSequenceNumber;
    message.fragments = held->fragmentCount;
    message.length = held->packet ? held->packet->dataLength : 0;
    message.complete = held->fragmentsRemaining == 0;
    if (held->fragments && held->fragmentCount > 0) {
      message.got = held->fragments[0];
      if (held->fragmentCount > 32) message.got |= std::uint64_t(held->fragments[1]) << 32;
    }
    state.held.push_back(message);
    state.heldBytes += message.length;
  }
  intake_detail::ReadWaiting(peer, &state);
  return state;
}

// Brings a copy of what ENet held of the peer (the plan's `after` of its last datagram)
// up to date at the cost of a few looks, for a connection with thousands held behind a gap:
// what waits is read anew, and the held list is kept as the plan left it. False when ENet's
// list no longer starts and ends where the copy does, or has handed over another message
// (the plan takes a fragmented message whose last fragment came for incomplete still, and
// ENet hands it over once the gap before it is filled): the copy is then read anew.
inline bool RefreshIntakeState(const ENetPeer& peer, IntakeState* state) {
  if (peer.channelCount == 0) return false;
  const ENetChannel& channel = peer.channels[0];
  if (state->last != channel.incomingReliableSequenceNumber) return false;
  const ENetList& list = channel.incomingReliableCommands;
  if (enet_list_empty(&list) != state->held.empty()) return false;
  if (!state->held.empty()) {
    const ENetIncomingCommand* front =
        reinterpret_cast<const ENetIncomingCommand*>(list.sentinel.next);
    const ENetIncomingCommand* back =
        reinterpret_cast<const ENetIncomingCommand*>(list.sentinel.previous);
    if (front->reliableSequenceNumber != state->held.front().sequence ||
        back->reliableSequenceNumber != state->held.back().sequence ||
        (front->fragmentsRemaining == 0) != state->held.front().complete)
      return false;
  }
  intake_detail::ReadWaiting(peer, state);
  return true;
}

// What the datagram's messages (ENet's reading of it, as far as it goes) ask of the held list
// of a connection whose last message handed over is `last`: the furthest of them from it (0
// for none), and whether the datagram holds nothing but messages, acknowledgements and
// keep-alives (nothing ENet's reading of which can end or reset the connection).
struct DatagramReach {
  enet_uint16 furthest = 0;
  bool plain = true;
};

inline DatagramReach ReachOf(const std::uint8_t* data, std::size_t size, enet_uint16 last) {
  DatagramReach reach;
  EachEnetCommand(data, size, [&](const ENetProtocol& command, std::size_t) {
    enet_uint16 sequence = 0;
    switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
      case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
      case ENET_PROTOCOL_COMMAND_PING:
        return true;
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        sequence = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        sequence = ENET_NET_TO_HOST_16(command.sendFragment.startSequenceNumber);
        break;
      default:
        reach.plain = false;
        return false;
    }
    // (One numbered behind the last, or far ahead, ENet drops at a look.)
    const enet_uint16 distance = enet_uint16(sequence - last);
    if (distance < 0x8000) reach.furthest = std::max(reach.furthest, distance);
    return true;
  });
  return reach;
}

// ENet files each message it reads into a connection's held list by walking the list from its
// end past every message numbered beyond it: over a link that reorders, each walked past a
// thousand. While ENet reads a datagram of messages, acknowledgements and keep-alives alone,
// the held messages numbered beyond all of the datagram's can be out of the list (its tail),
// so that ENet's walks pass over none of them; they go back once ENet has read the datagram,
// before anything else can touch the list, with what then follows on handed over.
struct HeldTail {
  ENetPeer* peer = nullptr;
  enet_uint32 connectId = 0;
  ENetListNode* first = nullptr;
  ENetListNode* last = nullptr;
  std::size_t count = 0;   // its messages
  enet_uint16 beyond = 0;  // they are numbered further than this from the last handed over
};

// The tail a datagram of the peer's connection may put out, as `state` (what ENet holds, read
// as the intake keeps it) tells it, found by a walk of its length from the list's end and
// checked against ENet's numbers; none (count 0) for a datagram that is not plain, or a tail
// shorter than `atLeast` or longer than `most`.
inline HeldTail FindHeldTail(ENetPeer& peer, const IntakeState& state, const std::uint8_t* data,
                             std::size_t size, std::size_t atLeast, std::size_t most) {
  HeldTail tail;
  if (peer.state != ENET_PEER_STATE_CONNECTED || peer.channelCount == 0 ||
      state.held.size() < atLeast)
    return tail;
  const DatagramReach reach = ReachOf(data, size, state.last);
  if (!reach.plain || reach.furthest == 0) return tail;
  const enet_uint16 last = state.last;
  const auto first = std::upper_bound(state.held.begin(), state.held.end(), reach.furthest,
                                      [last](enet_uint16 value, const HeldMessage& message) {
                                        return value < enet_uint16(message.sequence - last);
                                      });
  const std::size_t count = std::size_t(state.held.end() - first);
  if (count < atLeast || count > most) return tail;
  ENetList& list = peer.channels[0].incomingReliableCommands;
  ENetListNode* node = &list.sentinel;
  for (std::size_t i = 0; i < count; ++i) {
    node = node->previous;
    if (node == &list.sentinel) return tail;
  }
  auto distance = [last](const ENetListNode* at) {
    return enet_uint16(reinterpret_cast<const ENetIncomingCommand*>(at)->reliableSequenceNumber -
                       last);
  };
  if (distance(node) <= reach.furthest ||
      (node->previous != &list.sentinel && distance(node->previous) > reach.furthest))
    return tail;
  tail.peer = &peer;
  tail.connectId = peer.connectID;
  tail.first = node;
  tail.last = list.sentinel.previous;
  tail.count = count;
  tail.beyond = reach.furthest;
  return tail;
}

// Puts the tail out of the list (ENet is to read one datagram, and nothing else, before
// PutBackHeldTail).
inline void TakeOutHeldTail(const HeldTail& tail) {
  ENetList& list = tail.peer->channels[0].incomingReliableCommands;
  ENetListNode* before = tail.first->previous;
  before->next = &list.sentinel;
  list.sentinel.previous = before;
  tail.first->previous = nullptr;
  tail.last->next = nullptr;
}

// Puts it back and hands over what follows on; or, where ENet let the connection go meanwhile
// (its reading of such a datagram never does), lets the messages go as its own end would have.
inline void PutBackHeldTail(const HeldTail& tail) {
  ENetPeer* peer = tail.peer;
  if (peer->state == ENET_PEER_STATE_CONNECTED && peer->connectID == tail.connectId &&
      peer->channels && peer->channelCount > 0) {
    ENetList& list = peer->channels[0].incomingReliableCommands;
    ENetListNode* end = list.sentinel.previous;
    end->next = tail.first;
    tail.first->previous = end;
    tail.last->next = &list.sentinel;
    list.sentinel.previous = tail.last;
    enet_peer_dispatch_incoming_reliable_commands(peer, &peer->channels[0], nullptr);
    return;
  }
  for (ENetListNode* node = tail.first; node;) {
    ENetIncomingCommand* command = reinterpret_cast<ENetIncomingCommand*>(node);
    node = node == tail.last ? nullptr : node->next;
    if (command->packet && --command->packet->referenceCount == 0)
      enet_packet_destroy(command->packet);
    if (command->fragments) enet_free(command->fragments);
    enet_free(command);
  }
}

// Makes the datagram in `data` (`size` bytes, of the connection with the id given, in
// ENet's byte order as ENet keeps it) what the intake has ENet read: its header, then its
// commands before the cut but those left out, with its checksum made anew. The new size.
inline std::size_t CutDatagram(std::uint8_t* data, std::size_t size, const Intake& intake,
                               enet_uint32 connectId) {
  if (intake.end >= size && intake.left.empty()) return size;
  if (size < sizeof(std::uint16_t)) return size;
  const std::size_t header = EnetHeaderSize(data);
  if (size < header) return size;
  std::size_t kept = header, from = header;
  auto keep = [&](std::size_t to) {
    if (to <= from) return;
    std::memmove(data + kept, data + from, to - from);
    kept += to - from;
  };
  for (const auto& left : intake.left) {
    keep(left.first);
    from = std::max(from, left.second);
  }
  keep(std::min(intake.end, size));
  std::memcpy(data + header - sizeof connectId, &connectId, sizeof connectId);
  ENetBuffer buffer;
  buffer.data = data;
  buffer.dataLength = kept;
  const enet_uint32 checksum = enet_crc32(&buffer, 1);
  std::memcpy(data + header - sizeof checksum, &checksum, sizeof checksum);
  return kept;
}

// The numbers of the reliable messages an endpoint gave ENet on channel 0 of a connection
// that the other side has not acknowledged: an acknowledgement of any other acknowledges
// nothing ENet holds. ENet keeps what it sent in the order it sent it (one sent again goes
// last), so one is found after those given before it that are still there: one message
// whose acknowledgement was lost costs the others' acknowledgements one look each, not
// one for each message given since.
class Unacknowledged {
 public:
  void Clear() {
    m_bits.clear();
    m_count = 0;
  }
  // Messages `first` to `last` (16-bit numbers, in order) were given.
  void Given(enet_uint16 first, enet_uint16 last) {
    if (m_bits.empty()) m_bits.assign(65536 / 64, 0);
    for (enet_uint16 sequence = first;; ++sequence) {
      if (!Has(sequence)) {
        if (m_count == 0) m_oldest = sequence;
        m_bits[sequence / 64] |= std::uint64_t(1) << (sequence % 64);
        ++m_count;
      }
      if (sequence == last) break;
    }
  }
  bool Has(enet_uint16 sequence) const {
    return !m_bits.empty() && (m_bits[sequence / 64] >> (sequence % 64)) & 1;
  }
  // How many ENet looks at before it finds the message (it has): those given before it that
  // are still there, counted a word at a time.
  std::size_t Before(enet_uint16 sequence) const {
    std::size_t before = 0;
    for (enet_uint16 at = m_oldest; at != sequence;) {
      if (at % 64 == 0 && enet_uint16(sequence - at) >= 64) {
        before += std::size_t(__builtin_popcountll(m_bits[at / 64]));
        at = enet_uint16(at + 64);
      } else {
        before += Has(at) ? 1 : 0;
        ++at;
      }
    }
    return before;
  }
  void Acknowledged(enet_uint16 sequence) {
    if (!Has(sequence)) return;
    m_bits[sequence / 64] &= ~(std::uint64_t(1) << (sequence % 64));
    if (--m_count == 0 || sequence != m_oldest) return;
    while (!Has(m_oldest)) ++m_oldest;
  }
  std::size_t Count() const { return m_count; }

 private:
  std::vector<std::uint64_t> m_bits;  // a bit for each number, once one was given
  std::size_t m_count = 0;
  enet_uint16 m_oldest = 0;  // the first given of those still there
};

// A connection's round trips as the acknowledgements it brings tell them: the longest of the
// last two seconds or so, one sample for each datagram of this side's that they acknowledge.
// A message waits that long and an eighth more for its acknowledgement before it goes again.
// ENet's own estimate (a smoothed mean and spread, as TCP's) takes every acknowledgement for a
// sample of its own: after a datagram of 30 acknowledgements of one datagram's messages, its
// estimate is that datagram's round trip with next to no spread, and a message that takes a
// little longer goes again needlessly. Over a link whose delay varies by 200 ms each way, ENet
// sent a third of what it sent again, and each copy cost the other side a walk past all it
// held; a smoothed estimate of a sample a datagram swung by half either way.
class RoundTrips {
 public:
  // An acknowledgement read at `now` (ENet's clock) of a datagram sent at `sentTime` (the
  // low 16 bits of the same clock, as the acknowledgement brings it back).
  void Acknowledged(enet_uint32 now, enet_uint16 sentTime) {
    if (m_any && sentTime == m_lastSentTime) return;
    m_any = true;
    m_lastSentTime = sentTime;
    enet_uint32 sent = (now & 0xFFFF0000u) | sentTime;
    if ((sent & 0x8000) > (now & 0x8000)) sent -= 0x10000;
    if (ENET_TIME_LESS(now, sent)) return;
    const enet_uint32 sample = std::max<enet_uint32>(1, ENET_TIME_DIFFERENCE(now, sent));
    m_lastAt = now;
    // Two buckets of a second: the longest of this one and of the one before.
    if (ENET_TIME_DIFFERENCE(now, m_bucketStart) >= kBucketMs) {
      m_before = ENET_TIME_DIFFERENCE(now, m_bucketStart) >= 2 * kBucketMs ? 0 : m_current;
      m_current = 0;
      m_bucketStart = now;
    }
    m_current = std::max(m_current, sample);
  }
  // How long a message waits for its acknowledgement before it goes again, in ms; 0 before
  // any acknowledgement came.
  enet_uint32 Timeout() const {
    const enet_uint32 longest = std::max(m_current, m_before);
    return longest + longest / 8;
  }
  // Whether an acknowledgement came within `within` ms before `now`.
  bool HeardWithin(enet_uint32 now, enet_uint32 within) const {
    return m_any && ENET_TIME_DIFFERENCE(now, m_lastAt) <= within;
  }

 private:
  static constexpr enet_uint32 kBucketMs = 1000;
  bool m_any = false;
  enet_uint16 m_lastSentTime = 0;
  enet_uint32 m_bucketStart = 0, m_current = 0, m_before = 0, m_lastAt = 0;
};

}  // namespace dplay8
}  // namespace plat
