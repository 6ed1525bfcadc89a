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

// The limit on what a connection may have waiting for a datagram (WaitingLimitForDatagram),
// and what ENet then takes in of it: a new message while less than the limit waits, each
// adding what it declares, the first refused ending the datagram. The channel has handed
// over message 100; held behind a gap are those `held` names (complete, one each). What
// would wait behind a gap is taken only while it stays under half the limit: a datagram
// that would pass it is refused from its first such message (one held already could
// take nothing, which cannot be told here).
struct HeldRun {
  std::vector<enet_uint16> numbers;
  std::size_t at = 0;
  bool Front(enet_uint16* sequence, enet_uint32* count, bool* complete) const {
    if (at >= numbers.size()) return false;
    *sequence = numbers[at];
    *count = 1;
    *complete = true;
    return true;
  }
  void Pop() { ++at; }
};

const std::size_t kWhole = 1 << 20, kAhead = kWhole / 2, kLargest = 40000;

Bytes Reliable(unsigned sequence, unsigned length) {
  Bytes bytes = {0x86, 0x00};
  Put16(&bytes, sequence);
  Put16(&bytes, length);
  bytes.insert(bytes.end(), length, 0xAB);
  return bytes;
}

// The first fragment (of `count`) of a message numbered `sequence` declaring `total` bytes,
// carrying one; `command` 8 for the ordered kind, 12 for the unreliable one.
Bytes FragmentStart(unsigned sequence, unsigned total, std::uint8_t command = 8,
                    unsigned count = 2) {
  Bytes bytes = {std::uint8_t(0x80 | command), 0x00};
  Put16(&bytes, sequence);
  Put16(&bytes, sequence);
  Put16(&bytes, 1);
  for (unsigned field : {count >> 16, count & 0xFFFF, 0u, 0u, total >> 16, total & 0xFFFF, 0u, 0u})
    Put16(&bytes, field);
  bytes.push_back(0x5A);
  return bytes;
}

struct LimitCase {
  const char* name;
  Bytes commands;
  std::size_t waiting;
  bool nothingToTake;
  std::vector<enet_uint16> held;
  // What ENet takes in: how many of the datagram's new messages, how many bytes.
  int messagesTaken;
  std::size_t bytesTaken;
};

TEST(WaitingLimitTest, EnetTakesInWhatComesInOrderToTheWholeLimitAndWhatWaitsBehindAGapToHalf) {
  Bytes fewAhead, manyAhead, manyInOrder;
  for (unsigned i = 0; i < 13; ++i) fewAhead = fewAhead + FragmentStart(103 + i, kLargest);
  for (unsigned i = 0; i < 40; ++i) manyAhead = manyAhead + FragmentStart(103 + i, kLargest);
  for (unsigned i = 0; i < 40; ++i) manyInOrder = manyInOrder + Reliable(101 + i, 1000);
  const std::vector<LimitCase> cases = {
      {"in order, under the limit",
       Reliable(101, 100) + Reliable(102, 100),
       1000,
       false,
       {},
       2,
       200},
      {"in order, at the limit, something ready", Reliable(101, 100), kWhole, false, {}, 0, 0},
      {"in order, at the limit, all held behind the gap: the gap's message only",
       Reliable(101, 100) + Reliable(103, 100),
       kWhole,
       true,
       {102},
       1,
       100},
      {"in order up to the limit, then refused", manyInOrder, kWhole - 5500, false, {}, 6, 6000},
      {"the gap filled: the held run goes, what follows is in order",
       Reliable(101, 100) + Reliable(104, 100),
       1000,
       false,
       {102, 103},
       2,
       200},
      {"behind a gap, under half", Reliable(105, 100), kAhead - 101, false, {}, 1, 100},
      {"behind a gap, at half", Reliable(101, 100) + Reliable(105, 100), kAhead, false, {}, 1, 100},
      {"fragments behind a gap, up to half: the whole run refused where it would pass it",
       manyAhead,
       kAhead - 200000,
       false,
       {},
       0,
       0},
      {"fragments behind a gap that stay under half", fewAhead, 0, false, {}, 13, 13 * kLargest},
      {"fragments behind a gap that would pass half: refused from the first",
       manyAhead,
       0,
       false,
       {},
       0,
       0},
      {"an unreliable fragment ENet drops, declaring 2 GB, before fragments behind a gap",
       FragmentStart(100 + 8 * 4096, 0x7FFFFFF0u, 12) + manyAhead,
       1000,
       false,
       {},
       0,
       0},
      {"a message of more fragments than bytes behind a gap: refused, with what follows",
       Reliable(101, 100) + FragmentStart(105, 1, 8, 1 << 20) + Reliable(102, 100),
       1000,
       false,
       {},
       1,
       100},
      {"a message of more fragments than bytes in order: refused",
       FragmentStart(101, 1, 8, 2) + Reliable(102, 100),
       0,
       false,
       {},
       0,
       0},
      {"a message of as many fragments as bytes: taken",
       FragmentStart(105, 2, 8, 2) + FragmentStart(106, kLargest, 8, 73),
       1000,
       false,
       {},
       2,
       2 + kLargest},
      {"a duplicate of one handed over takes nothing",
       Reliable(100, 100) + Reliable(101, 100),
       1000,
       false,
       {},
       1,
       100},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(false) + c.commands;
    HeldRun held{c.held};
    const std::size_t limit =
        WaitingLimitForDatagram(datagram.data(), datagram.size(), 100, c.waiting, c.nothingToTake,
                                held, kWhole, kAhead, kLargest);
    // ENet's own reading, of new messages (not handed over, not held, in its window).
    std::size_t waiting = c.waiting;
    int taken = 0;
    enet_uint16 last = 100;
    std::vector<enet_uint16> heldNow = c.held;
    EachEnetCommand(datagram.data(), datagram.size(),
                    [&](const ENetProtocol& command, std::size_t) {
                      const int kind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
                      const bool reliable = kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE;
                      const enet_uint16 sequence =
                          ENET_NET_TO_HOST_16(reliable ? command.header.reliableSequenceNumber
                                                       : command.sendFragment.startSequenceNumber);
                      if (kind == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)
                        return true;  // out of window
                      if (enet_uint16(sequence - last - 1) >= 0x8000)
                        return true;  // handed over already
                      if (waiting >= limit) return false;
                      waiting += reliable ? ENET_NET_TO_HOST_16(command.sendReliable.dataLength)
                                          : ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
                      ++taken;
                      if (reliable && sequence == enet_uint16(last + 1)) {
                        last = sequence;
                        while (!heldNow.empty() && heldNow.front() == enet_uint16(last + 1))
                          last = heldNow.front(), heldNow.erase(heldNow.begin());
                      }
                      return true;
                    });
    EXPECT_EQ(c.messagesTaken, taken) << "limit " << limit;
    EXPECT_EQ(c.bytesTaken, waiting - c.waiting) << "limit " << limit;
  }
}

}  // namespace
