// The walk over the commands of an ENet datagram (Commands.h): which commands it visits,
// where, and where it stops, for datagrams whole and cut short. Most are walked over only
// the first `size` bytes of a longer buffer whose rest holds commands, so a walk that read
// past its size would visit them; the one-byte datagram is a buffer of its own, for the
// sanitizers to catch a read of the peer field past it.
#include "compat/dplay8/enet/Commands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace plat::dplay8;
typedef std::vector<std::uint8_t> Bytes;
typedef std::vector<std::pair<int, std::size_t>> Visits;  // command number, offset

void Put16(Bytes* bytes, unsigned value) {
  bytes->push_back(std::uint8_t(value >> 8));
  bytes->push_back(std::uint8_t(value));
}

// The header of a datagram to peer 0 of session 1 (8 bytes with the sent time, 6
// without), its checksum left 0: the walk does not look at it.
Bytes Header(bool sentTime) {
  Bytes bytes;
  Put16(&bytes, (sentTime ? 0x8000u : 0u) | 0x1000u);
  if (sentTime) Put16(&bytes, 0x1234);
  bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A reliable send (acknowledgement asked) naming `dataLength` bytes of data and carrying
// `carried` of them.
Bytes Send(unsigned dataLength, std::size_t carried) {
  Bytes bytes = {0x86, 0x00};
  Put16(&bytes, 1);
  Put16(&bytes, dataLength);
  bytes.insert(bytes.end(), carried, 0xAB);
  return bytes;
}

Bytes Fragment() {
  Bytes bytes = {0x88, 0x00};
  Put16(&bytes, 2);  // its sequence number
  Put16(&bytes, 2);  // the first fragment's
  Put16(&bytes, 4);  // its data's length
  for (unsigned field : {0u, 2u, 0u, 1u, 0u, 8u, 0u, 0u}) Put16(&bytes, field);
  bytes.insert(bytes.end(), 4, 0xCD);
  return bytes;
}

const Bytes kDisconnect = {0x84, 0xFF, 0x00, 0x03, 0, 0, 0, 0};
const Bytes kPing = {0x85, 0xFF, 0x00, 0x04};

Visits Walk(const Bytes& bytes, std::size_t size) {
  Visits visits;
  EachEnetCommand(bytes.data(), size, [&visits](const ENetProtocol& command, std::size_t at) {
    visits.emplace_back(command.header.command & ENET_PROTOCOL_COMMAND_MASK, at);
    return true;
  });
  return visits;
}

TEST(EnetCommandsTest, VisitsTheCommandsWithinTheDatagramAndStopsWhereENetWould) {
  const int kSend = ENET_PROTOCOL_COMMAND_SEND_RELIABLE;
  const int kEnd = ENET_PROTOCOL_COMMAND_DISCONNECT;
  const int kPingNumber = ENET_PROTOCOL_COMMAND_PING;
  const Bytes sendThenEnd = Header(true) + Send(3, 3) + kDisconnect;
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t size;  // walked
    Visits visits;
  } cases[] = {
      {"empty", sendThenEnd, 0, {}},
      {"shorter than the peer field", {0x90}, 1, {}},
      {"shorter than the header with the sent time", sendThenEnd, 7, {}},
      {"a header alone", sendThenEnd, 8, {}},
      {"a command header cut short", sendThenEnd, 11, {}},
      {"a send's fixed part cut short", sendThenEnd, 13, {}},
      {"a send whose data runs past the end", sendThenEnd, 15, {{kSend, 8}}},
      {"a send's data past the end by its length",
       Header(true) + Send(40, 0) + kPing + kPing,
       8 + 6 + 8,
       {{kSend, 8}}},
      {"a disconnect after a send", sendThenEnd, sendThenEnd.size(), {{kSend, 8}, {kEnd, 17}}},
      {"a disconnect cut short after a send",
       sendThenEnd + kPing,
       sendThenEnd.size() - 1,
       {{kSend, 8}}},
      {"without the sent time",
       Header(false) + kPing + kDisconnect,
       6 + 4 + 8,
       {{kPingNumber, 6}, {kEnd, 10}}},
      {"a fragment with its data",
       Header(true) + Fragment() + kPing,
       8 + 28 + 4,
       {{ENET_PROTOCOL_COMMAND_SEND_FRAGMENT, 8}, {kPingNumber, 36}}},
      {"an unknown command number",
       Header(true) + kPing + Bytes{0x0D, 0, 0, 0} + kPing,
       8 + 12,
       {{kPingNumber, 8}}},
      {"command number 0",
       Header(true) + kPing + Bytes{0x80, 0, 0, 0} + kPing,
       8 + 12,
       {{kPingNumber, 8}}},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.size, c.bytes.size()) << c.what;
    EXPECT_EQ(c.visits, Walk(c.bytes, c.size)) << c.what;
  }
}

TEST(EnetCommandsTest, StopsWhenTheVisitAnswersFalse) {
  const Bytes bytes = Header(true) + kPing + kDisconnect + kPing;
  int visits = 0;
  EachEnetCommand(bytes.data(), bytes.size(), [&visits](const ENetProtocol& command, std::size_t) {
    ++visits;
    return (command.header.command & ENET_PROTOCOL_COMMAND_MASK) !=
           ENET_PROTOCOL_COMMAND_DISCONNECT;
  });
  EXPECT_EQ(2, visits);
}

}  // namespace
