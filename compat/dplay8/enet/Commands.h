#pragma once
// The commands of an ENet datagram, as ENet's own reader walks them: after the header
// (its peer field, the sent time when the field's flag says so, and the checksum every
// endpoint's datagrams carry), one command after another, each its fixed part and, for a
// send, the data its length names. The datagram comes from the network: the walk reads
// only within its bytes.
#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {
namespace dplay8 {

// Calls `visit(command, at)` with each command of the datagram `data` of `size` bytes
// (`at` is where its fixed part starts; the fixed part lies within the bytes), in order,
// while it answers true. Stops at a command ENet does not know, at one whose fixed part
// the datagram cuts short, and after a send whose data runs past the end (it is visited;
// the walk does not look for more). Visits nothing when the datagram is shorter than its
// header.
template <class Visit>
void EachEnetCommand(const std::uint8_t* data, std::size_t size, Visit visit) {
  std::uint16_t field = 0;
  if (size < sizeof field) return;
  std::memcpy(&field, data, sizeof field);
  std::size_t at = ((ENET_NET_TO_HOST_16(field) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
                        ? sizeof(ENetProtocolHeader)
                        : sizeof field) +
                   sizeof(enet_uint32);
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
    if (!visit(command, start)) return;
  }
}

// ENet's limit on what a peer may have waiting (taken in and not yet handed over) for a
// datagram of the peer's, on its channel 0, such that ENet takes in the messages that
// come in order (each handed over as it comes, with the run held behind it) while less
// than `inOrderLimit` waits, and those it would hold behind a gap while less than
// `heldAheadLimit` waits, and refuses the first that does not, and with it the rest of
// the datagram (ENet refuses a message once the peer has its limit waiting, and reads no
// further). `last` is the channel's last message handed over, `waiting` what the peer
// has waiting, `nothingToTake` whether none of it is ready to be handed over: then the
// message that fills the gap is let in past the limit. `held` gives the messages held
// behind the gap in order: `Front(&sequence, &count, &complete)` tells the first (false
// when none are left), `Pop()` goes past it. ENet reads no further than a message longer
// than `maximumPacketSize`. A message of more fragments than bytes, which no sender makes,
// is refused with what follows: ENet would keep a bit for each fragment, uncounted.
//
// What a message held behind a gap takes cannot be told from here (one held already
// takes nothing), nor what ENet does with the kinds the endpoint never sends (the
// unreliable ones), so the walk counts two sums: the most the datagram's messages can
// take, by which it decides, and the least they surely take (the messages in order), by
// which it sets a refusal. The limit is never above what the peer has waiting when the
// first refused message comes: at worst ENet refuses sooner, and the message is sent again.
template <class Held>
std::size_t WaitingLimitForDatagram(const std::uint8_t* data, std::size_t size, enet_uint16 last,
                                    std::size_t waiting, bool nothingToTake, Held& held,
                                    std::size_t inOrderLimit, std::size_t heldAheadLimit,
                                    std::size_t maximumPacketSize) {
  std::size_t limit = inOrderLimit;
  std::size_t most = waiting, least = waiting;
  bool taken = false;
  auto handedOverUpTo = [&](enet_uint16 sequence) {
    last = sequence;
    enet_uint16 first = 0;
    enet_uint32 count = 0;
    bool complete = false;
    while (held.Front(&first, &count, &complete) && complete && first == enet_uint16(last + 1)) {
      last = enet_uint16(first + (count > 1 ? count : 1) - 1);
      held.Pop();
    }
  };
  // A held message that begins at `sequence`, which a fragment of it joins.
  auto begun = [&](enet_uint16 sequence) {
    enet_uint16 first = 0;
    enet_uint32 count = 0;
    bool complete = false;
    return held.Front(&first, &count, &complete) && first == sequence;
  };
  EachEnetCommand(data, size, [&](const ENetProtocol& command, std::size_t) {
    auto refuse = [&] {
      limit = least;
      return false;
    };
    enet_uint16 sequence = 0;
    std::size_t length = 0;
    enet_uint32 fragments = 0;
    switch (command.header.command & ENET_PROTOCOL_COMMAND_MASK) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        sequence = ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
        length = ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        sequence = ENET_NET_TO_HOST_16(command.sendFragment.startSequenceNumber);
        length = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
        fragments = ENET_NET_TO_HOST_32(command.sendFragment.fragmentCount);
        // ENet keeps a bitmap of a message's fragments (a bit each, up to a million) that
        // its count of what waits leaves out; every fragment carries a byte of the message
        // at the least, so a message of more fragments than bytes is forged: refused, with
        // what follows.
        if (fragments > length) return refuse();
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        // The endpoint sends none: refused, with what follows.
        return refuse();
      default:
        return true;  // takes no room
    }
    // ENet reads no further than a command on a channel other than the first, or a
    // message longer than it takes.
    if (command.header.channelID != 0 || length > maximumPacketSize) return false;
    // ENet drops, taking no room, a message outside its window of sequence numbers ahead
    // (one handed over already among them).
    const unsigned window = sequence / ENET_PEER_RELIABLE_WINDOW_SIZE +
                            (sequence < last ? unsigned(ENET_PEER_RELIABLE_WINDOWS) : 0u);
    const unsigned current = last / ENET_PEER_RELIABLE_WINDOW_SIZE;
    if (sequence == last || window < current ||
        window >= current + ENET_PEER_FREE_RELIABLE_WINDOWS - 1)
      return true;
    if (sequence != enet_uint16(last + 1)) {
      // Held behind a gap, unless held already (then it takes no room).
      if (most >= heldAheadLimit) return refuse();
      most += length;
      return true;
    }
    // In order; a fragment of a message begun already joins it, taking no room.
    if (begun(sequence)) return true;
    if (most >= inOrderLimit) {
      // Past the limit only the message that fills the gap, when nothing else can free it.
      if (!nothingToTake || taken) return refuse();
      limit = std::max(limit, least + 1);
    }
    most += length;
    least += length;
    taken = true;
    if (fragments <= 1) handedOverUpTo(sequence);
    return true;
  });
  return limit;
}

}  // namespace dplay8
}  // namespace plat
