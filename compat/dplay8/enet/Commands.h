#pragma once
// The commands of an ENet datagram, as ENet's own reader walks them: after the header
// (its peer field, the sent time when the field's flag says so, and the checksum every
// endpoint's datagrams carry), one command after another, each its fixed part and, for a
// send, the data its length names. The datagram comes from the network: the walk reads
// only within its bytes.
#include <enet/enet.h>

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

}  // namespace dplay8
}  // namespace plat
