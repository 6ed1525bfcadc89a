// The walk over the commands of an ENet datagram (Commands.h): which commands it visits,
// where, and where it stops, for datagrams whole and cut short. Most are walked over only
// the first `size` bytes of a longer buffer whose rest holds commands, so a walk that read
// past its size would visit them; the one-byte datagram is a buffer of its own, for the
// sanitizers to catch a read of the peer field past it.
#include "compat/dplay8/enet/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The intake (PlanIntake): what ENet is to read of a datagram (with its sent time, as ENet
// sends those that ask for acknowledgements) of a connection whose channel has handed over
// message 100 (and holds behind a gap those `held` names, complete, one fragment each).
// ENet takes a message in order while less than the whole limit of bytes and fewer than
// 32,768 messages are ready (handed over, not yet taken), and one behind a gap while less
// than half of it in bytes and fewer than 256 messages are held there; a message refused is
// left out alone, and a command ENet would stop at ends what it reads.
const std::size_t kWhole = 1 << 20, kAhead = kWhole / 2, kLargest = 40000, kMessages = 32768,
                  kHeld = 256;

Bytes Reliable(unsigned sequence, unsigned length) {
  Bytes bytes = {0x86, 0x00};
  Put16(&bytes, sequence);
  Put16(&bytes, length);
  bytes.insert(bytes.end(), length, 0xAB);
  return bytes;
}

// A fragment (`number` of `count`) of a message numbered `first` declaring `total` bytes,
// carrying one; `command` 8 for the ordered kind, 12 for the unreliable one.
Bytes Fragment(unsigned first, unsigned total, unsigned count, unsigned number = 0,
               std::uint8_t command = 8) {
  Bytes bytes = {std::uint8_t(0x80 | command), 0x00};
  Put16(&bytes, first + number);
  Put16(&bytes, first);
  Put16(&bytes, 1);
  for (unsigned field : {count >> 16, count & 0xFFFF, number >> 16, number & 0xFFFF, total >> 16,
                         total & 0xFFFF, number >> 16, number & 0xFFFF})
    Put16(&bytes, field);
  bytes.push_back(0x5A);
  return bytes;
}

Bytes FragmentStart(unsigned sequence, unsigned total, std::uint8_t command = 8,
                    unsigned count = 2) {
  return Fragment(sequence, total, count, 0, command);
}

Bytes Acknowledge(unsigned sequence, std::uint8_t channel = 0) {
  Bytes bytes = {0x01, channel, 0x00, 0x00};
  Put16(&bytes, sequence);
  Put16(&bytes, 0);
  return bytes;
}

Bytes Repeat(int times, const std::function<Bytes(int)>& command) {
  Bytes bytes;
  for (int i = 0; i < times; ++i) bytes = bytes + command(i);
  return bytes;
}

// Acknowledgements of the messages `given`, each found after those before it.
struct GivenMessages {
  std::vector<enet_uint16> given;
  std::vector<enet_uint16> taken;
  bool Cost(enet_uint8 channel, enet_uint16 sequence, std::uint64_t* work) {
    auto it = std::find(given.begin(), given.end(), sequence);
    if (channel != 0 || it == given.end()) return false;
    *work = std::uint64_t(it - given.begin());
    return true;
  }
  void Take(enet_uint8, enet_uint16 sequence, enet_uint16) {
    taken.push_back(sequence);
    given.erase(std::find(given.begin(), given.end(), sequence));
  }
};

IntakeLimits Limits(std::uint64_t work = 1 << 15) {
  IntakeLimits limits;
  limits.inOrder = kWhole;
  limits.inOrderMessages = kMessages;
  limits.heldAhead = kAhead;
  limits.heldMessages = kHeld;
  limits.maximumPacketSize = kLargest;
  limits.work = work;
  return limits;
}

IntakeState State(std::size_t waitingBytes, std::size_t waitingMessages, bool nothingToTake,
                  const std::vector<enet_uint16>& held) {
  IntakeState state;
  state.last = 100;
  state.waitingBytes = waitingBytes;
  state.waitingMessages = waitingMessages + held.size();
  state.nothingToTake = nothingToTake;
  for (enet_uint16 sequence : held) {
    HeldMessage message;
    message.sequence = sequence;
    state.held.push_back(message);
  }
  return state;
}

std::vector<enet_uint16> Numbers(enet_uint16 first, int count) {
  std::vector<enet_uint16> run;
  for (int i = 0; i < count; ++i) run.push_back(enet_uint16(first + i));
  return run;
}

struct IntakeCase {
  const char* name;
  Bytes commands;
  std::size_t waitingBytes, waitingMessages;
  bool nothingToTake;
  std::vector<enet_uint16> held;
  // New messages ENet takes in, and why the rest is cut.
  int taken;
  Intake::Cut cut;
  // Of what waits, the bytes of the held messages.
  std::size_t heldBytes = 0;
};

TEST(IntakeTest, EnetTakesInWhatComesInOrderToTheWholeLimitAndWhatIsHeldBehindAGapToItsOwn) {
  const Bytes manyAhead = Repeat(40, [](int i) { return FragmentStart(103 + i, kLargest); });
  const std::vector<IntakeCase> cases = {
      {"in order, under the limit",
       Reliable(101, 100) + Reliable(102, 100),
       1000,
       1,
       false,
       {},
       2,
       Intake::Cut::None},
      {"in order, at the limit, something ready",
       Reliable(101, 100),
       kWhole,
       0,
       false,
       {},
       0,
       Intake::Cut::Limit},
      {"in order, at the limit, all held behind the gap: the gap's message only",
       Reliable(101, 100) + Reliable(103, 100),
       kWhole,
       0,
       true,
       {102},
       1,
       Intake::Cut::Limit},
      {"in order up to the limit of bytes, then held behind the first refused",
       Repeat(40, [](int i) { return Reliable(101 + i, 1000); }),
       kWhole - 5500,
       0,
       false,
       {},
       6 + 33,
       Intake::Cut::Limit},
      {"empty messages in order, up to the limit of messages, then held",
       Repeat(50, [](int i) { return Reliable(101 + i, 0); }),
       0,
       kMessages - 10,
       false,
       {},
       10 + 39,
       Intake::Cut::Limit},
      {"the gap filled: the held run goes, what follows is in order",
       Reliable(101, 100) + Reliable(104, 100),
       1000,
       0,
       false,
       {102, 103},
       2,
       Intake::Cut::None},
      {"behind a gap, under half",
       Reliable(105, 100),
       kAhead - 101,
       0,
       false,
       {},
       1,
       Intake::Cut::None},
      {"behind a gap, with as much held as may be: what comes in order still goes",
       Reliable(101, 100) + Reliable(105, 100),
       kAhead,
       0,
       false,
       {},
       1,
       Intake::Cut::Limit,
       kAhead},
      {"behind a gap, with as much waiting in all as may wait: none more",
       Reliable(105, 100),
       kWhole + kAhead,
       0,
       false,
       {},
       0,
       Intake::Cut::Limit},
      {"behind a gap, with much ready: held all the same",
       Reliable(105, 100),
       kWhole - 1000,
       0,
       false,
       {},
       1,
       Intake::Cut::None},
      {"empty messages behind a gap: 256 held at most",
       Repeat(300, [](int i) { return Reliable(103 + i, 0); }),
       0,
       0,
       false,
       {},
       int(kHeld),
       Intake::Cut::Limit},
      {"behind a gap where 256 are held: none more", Reliable(400, 1), 0, 0, false,
       Numbers(102, int(kHeld)), 0, Intake::Cut::Limit},
      {"fragmented messages behind a gap, up to half of the limit",
       manyAhead,
       0,
       0,
       false,
       {},
       14,
       Intake::Cut::Limit},
      {"an unreliable fragment ENet drops, declaring 2 GB, before fragments behind a gap",
       FragmentStart(100 + 8 * 4096, 0x7FFFFFF0u, 12) + manyAhead,
       1000,
       0,
       false,
       {},
       0,
       Intake::Cut::Refused},
      {"a message of more fragments than bytes behind a gap: refused, with what follows",
       Reliable(101, 100) + FragmentStart(105, 1, 8, 1 << 20) + Reliable(102, 100),
       1000,
       0,
       false,
       {},
       1,
       Intake::Cut::Refused},
      {"a message of more fragments than bytes in order: refused",
       FragmentStart(101, 1, 8, 2) + Reliable(102, 100),
       0,
       0,
       false,
       {},
       0,
       Intake::Cut::Refused},
      {"a message of as many fragments as bytes: taken",
       FragmentStart(105, 2, 8, 2) + FragmentStart(107, kLargest, 8, 73),
       1000,
       0,
       false,
       {},
       2,
       Intake::Cut::None},
      {"a message numbered within a held message's fragments, or reaching a held one: left out",
       FragmentStart(105, 3000, 8, 3) + Reliable(106, 1) + FragmentStart(103, 3000, 8, 2) +
           FragmentStart(102, 3000, 8, 2) + Reliable(109, 1),
       1000,
       0,
       false,
       {},
       3,
       Intake::Cut::Limit},
      {"a fragment joins its message, which another of other totals may not",
       Fragment(105, 2000, 2, 0) + Fragment(105, 2000, 2, 1) + Fragment(105, 3000, 3, 2),
       0,
       0,
       false,
       {},
       1,
       Intake::Cut::Refused},
      {"a duplicate of one handed over takes nothing",
       Reliable(100, 100) + Reliable(101, 100),
       1000,
       0,
       false,
       {},
       1,
       Intake::Cut::None},
      {"a fragment of the message handed over last ends ENet's reading",
       FragmentStart(100, 1000) + Reliable(101, 100),
       0,
       0,
       false,
       {},
       0,
       Intake::Cut::Refused},
      {"a message on a channel ENet does not have ends its reading",
       Bytes{0x86, 0x01, 0x00, 101, 0x00, 0x01, 0xAB} + Reliable(102, 1),
       0,
       0,
       false,
       {},
       0,
       Intake::Cut::Refused},
      {"a message held past the limit is left out alone: the gap's message behind it comes",
       Reliable(400, 1) + Reliable(101, 1), 0, 0, false, Numbers(102, int(kHeld)), 1,
       Intake::Cut::Limit},
      {"a request for a connection ends ENet's reading on one that is up",
       Bytes(sizeof(ENetProtocolConnect), 0x82) + Reliable(101, 1),
       0,
       0,
       false,
       {},
       0,
       Intake::Cut::Refused},
      {"a message larger than ENet takes ends its reading",
       Reliable(102, 1) + FragmentStart(103, kLargest + 1),
       0,
       0,
       false,
       {},
       1,
       Intake::Cut::Refused},
      {"a message whose data runs past the datagram ends its reading",
       Reliable(101, 1) + Bytes{0x86, 0x00, 0x00, 102, 0x00, 0x09, 0xAB},
       0,
       0,
       false,
       {},
       1,
       Intake::Cut::Refused},
  };
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(true) + c.commands;
    GivenMessages none;
    IntakeState state = State(c.waitingBytes, c.waitingMessages, c.nothingToTake, c.held);
    state.heldBytes = c.heldBytes;
    const Intake intake = PlanIntake(datagram.data(), datagram.size(), state, Limits(), none);
    EXPECT_EQ(c.taken, int(intake.after.waitingMessages - c.waitingMessages - c.held.size()));
    EXPECT_EQ(int(c.cut), int(intake.cut));
    // Only what ENet would stop at cuts the datagram; a refused message is left out alone.
    EXPECT_EQ(c.cut != Intake::Cut::Refused, intake.end == datagram.size());
  }
}

// Without its sent time, ENet reads no further than the first command that asks for an
// acknowledgement (it could not acknowledge it).
TEST(IntakeTest, WithoutItsSentTimeADatagramIsReadToItsFirstCommandAskingForAnAcknowledgement) {
  const Bytes datagram = Header(false) + Acknowledge(3) + Reliable(101, 4) + Reliable(102, 4);
  GivenMessages given{{3}, {}};
  const Intake intake =
      PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, {}), Limits(), given);
  EXPECT_EQ(1u, intake.after.waitingMessages);
  EXPECT_EQ(Header(false).size() + 8 + 10, intake.end);
  EXPECT_EQ(1u, given.taken.size());
}

// ENet walks the list of held messages from its end for each message it reads: a datagram's
// work counts the entries it walks past, and a command whose work would pass what the
// datagram may cost is left out.
TEST(IntakeTest, WorkCountsTheHeldMessagesEnetWalksPastAndCutsWhereItPassesTheShare) {
  struct WorkCase {
    const char* name;
    Bytes commands;
    std::vector<enet_uint16> held;
    std::uint64_t limit;
    std::uint64_t work;
    int commandsRead;
  };
  const std::vector<WorkCase> cases = {
      {"messages in order: a command each, and its handing over",
       Repeat(100, [](int i) { return Reliable(101 + i, 8); }),
       {},
       1 << 15,
       200,
       100},
      {"each new message above the held ones: a command each, and its handing over",
       Repeat(10, [](int i) { return Reliable(120 + i, 8); }), Numbers(102, 10), 1 << 15, 20, 10},
      {"the gap's messages walk past the held ones, which are then handed over",
       Reliable(101, 8) + Reliable(102, 8), Numbers(103, 8), 1 << 15, (1 + 8 + 1) + (1 + 8 + 1), 2},
      {"duplicates of the first held walk past all the others, until the share is spent",
       Repeat(40, [](int) { return Reliable(102, 0); }), Numbers(102, int(kHeld)), 1000, 3 * kHeld,
       3},
      {"a new message below 255 held ones: left out when it passes the share", Reliable(102, 0),
       Numbers(103, 255), 100, 0, 0},
  };
  for (const WorkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(true) + c.commands;
    GivenMessages none;
    const Intake intake = PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, c.held),
                                     Limits(c.limit), none);
    EXPECT_EQ(c.work, intake.work);
    Bytes kept = datagram;
    kept.resize(CutDatagram(kept.data(), kept.size(), intake, 1));
    int read = 0;
    EachEnetCommand(kept.data(), kept.size(), [&](const ENetProtocol&, std::size_t) {
      ++read;
      return true;
    });
    EXPECT_EQ(c.commandsRead, read);
  }
}

// Acknowledgements of messages ENet does not hold are left out of what it reads (it would
// walk all it sent for each); the others go, each costing what is found before it.
TEST(IntakeTest, AcknowledgementsOfNothingHeldAreLeftOut) {
  const Bytes datagram = Header(true) + Acknowledge(7) + Acknowledge(40000) + Acknowledge(5) +
                         Acknowledge(5) + Acknowledge(3, 1) + Reliable(101, 4) + Acknowledge(6);
  GivenMessages given{{5, 6, 7}, {}};
  const Intake intake =
      PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, {}), Limits(), given);
  EXPECT_EQ((std::vector<enet_uint16>{7, 5, 6}), given.taken);
  // 7 after 5 and 6; 5 first; then 6 first: a command each besides; the message and its
  // handing over.
  EXPECT_EQ((1u + 2) + (1 + 0) + (1 + 1) + (1 + 0), intake.work);
  ASSERT_EQ(3u, intake.left.size());
  Bytes read = datagram;
  read.resize(CutDatagram(read.data(), read.size(), intake, 0x12345678));
  EXPECT_EQ(Header(true).size() + 3 * 8 + 10, read.size());
  Visits visits = Walk(read, read.size());
  ASSERT_EQ(4u, visits.size());
  EXPECT_EQ(ENET_PROTOCOL_COMMAND_SEND_RELIABLE, visits[2].first);
}

// ENet holds messages behind a gap: whether a datagram brings the first missing one tells
// whether the sender still sends it.
TEST(IntakeTest, TellsWhetherTheFirstMissingMessageCame) {
  struct GapCase {
    const char* name;
    Bytes commands;
    std::size_t waiting;
    bool offers;
  };
  const std::vector<GapCase> cases = {
      {"messages above the held ones", Reliable(120, 1) + Reliable(110, 1), 0, false},
      {"one below the held ones but not the first missing", Reliable(102, 1), 0, false},
      {"the first missing", Reliable(103, 1) + Reliable(101, 1), 0, true},
      {"the first missing, past the limit", Reliable(101, 1), kWhole, true},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(true) + c.commands;
    GivenMessages none;
    const Intake intake = PlanIntake(datagram.data(), datagram.size(),
                                     State(c.waiting, 0, false, {105, 106}), Limits(), none);
    EXPECT_EQ(c.offers, intake.offersGap);
  }
}

// What a datagram costs besides its commands' walks: each command ENet acknowledges that
// brings nothing new (a keep-alive, a setting, a copy of a message taken or held, a fragment
// that came before) is charged for its answer; a new message or fragment is not (what those
// draw is bounded by what may wait). A fragmented message's arrival is counted: the last of
// its fragments completes it, and, first in line, hands it over with the run held behind it.
TEST(IntakeTest, WhatBringsNothingNewIsChargedItsAnswer) {
  const std::uint64_t kAnswer = 50;
  struct AnswerCase {
    const char* name;
    Bytes commands;
    std::vector<enet_uint16> held;
    std::uint64_t work;
    enet_uint16 last;
  };
  const std::vector<AnswerCase> cases = {
      {"keep-alives", kPing + kPing + kPing, {}, 3 * (1 + kAnswer), 100},
      {"a copy of the last handed over", Reliable(100, 4), {}, 1 + kAnswer, 100},
      {"a copy of a held message, walking past the one after it",
       Reliable(105, 4),
       {105, 106},
       1 + 1 + kAnswer,
       100},
      {"a new message: its command and its handing over, no answer", Reliable(101, 4), {}, 2, 101},
      {"fragments: the first files the message, the second joins it, its copy is dropped",
       Fragment(103, 200, 3, 0) + Fragment(103, 200, 3, 1) + Fragment(103, 200, 3, 1),
       {},
       2 + 1 + (1 + kAnswer),
       100},
      {"the last fragment of the first held message hands it over, with the run behind it",
       Fragment(101, 200, 2, 0) + Fragment(101, 200, 2, 1),
       {103, 104},
       (2 + 2 * 2) + (1 + 2),
       104},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(true) + c.commands;
    IntakeLimits limits = Limits();
    limits.answer = kAnswer;
    GivenMessages none;
    const Intake intake =
        PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, c.held), limits, none);
    EXPECT_EQ(c.work, intake.work);
    EXPECT_EQ(c.last, intake.after.last);
  }
}

// While ENet reads a datagram without the held messages numbered beyond all of its own (out
// of its list), its walks pass over none of them; the plan counts so.
TEST(IntakeTest, WalksPassOverNoneOfTheHeldMessagesOutOfTheList) {
  const Bytes datagram = Header(true) + Reliable(103, 1) + Reliable(105, 1);
  GivenMessages none;
  IntakeLimits limits = Limits();
  std::vector<enet_uint16> held = Numbers(106, 200);
  held.insert(held.begin(), 102);
  const Intake whole =
      PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, held), limits, none);
  limits.beyond = 5;  // from 100: message 105
  const Intake shortened =
      PlanIntake(datagram.data(), datagram.size(), State(0, 0, false, held), limits, none);
  // 103 walks past the 200 held above it, 105 past them too; in the shortened list there is
  // nothing above either.
  EXPECT_EQ((2u + 200) + (2 + 200), whole.work);
  EXPECT_EQ(2u + 2, shortened.work);
  ASSERT_EQ(whole.after.held.size(), shortened.after.held.size());
  for (std::size_t i = 0; i < whole.after.held.size(); ++i)
    EXPECT_EQ(whole.after.held[i].sequence, shortened.after.held[i].sequence);
}

// What a datagram asks of the held list: the furthest of its messages from the last handed
// over (those behind it, or far ahead, ENet drops at a look), and whether it holds nothing
// but messages, acknowledgements and keep-alives.
TEST(IntakeTest, TellsHowFarADatagramsMessagesReachAndWhetherItIsPlain) {
  struct ReachCase {
    const char* name;
    Bytes commands;
    enet_uint16 furthest;
    bool plain;
  };
  const std::vector<ReachCase> cases = {
      {"messages, acknowledgements, keep-alives",
       Reliable(105, 1) + Acknowledge(9) + Reliable(103, 1) + kPing, 5, true},
      {"a fragment by its message's first number", FragmentStart(108, 2000) + Reliable(102, 1), 8,
       true},
      {"a message handed over long ago", Reliable(60000, 1) + Reliable(101, 1), 1, true},
      {"an end of the connection", Reliable(101, 1) + kDisconnect, 1, false},
      {"nothing", Bytes(), 0, true},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes datagram = Header(true) + c.commands;
    const DatagramReach reach = ReachOf(datagram.data(), datagram.size(), 100);
    EXPECT_EQ(c.furthest, reach.furthest);
    EXPECT_EQ(c.plain, reach.plain);
  }
}

// The round trips a connection's acknowledgements tell: the longest of the last two seconds
// or so, one sample a datagram acknowledged (later acknowledgements of the same datagram
// count for nothing), none from the future; a message waits that and an eighth more.
TEST(IntakeTest, RoundTripsAreTheLongestOfTheLastSeconds) {
  struct Sample {
    enet_uint32 now;
    enet_uint16 sentTime;
  };
  struct TripCase {
    const char* name;
    std::vector<Sample> samples;
    enet_uint32 timeout;
  };
  const std::vector<TripCase> cases = {
      {"none yet", {}, 0},
      {"one", {{1100, 1000}}, 100 + 12},
      {"the longest of several", {{1100, 1000}, {1350, 1050}, {1400, 1350}}, 300 + 37},
      {"a datagram's later acknowledgements count for nothing",
       {{1100, 1000}, {1900, 1000}},
       100 + 12},
      {"a datagram sent in the future counts for nothing", {{1100, 1000}, {1200, 1300}}, 112},
      {"forgotten after two seconds", {{1400, 1000}, {2500, 2450}, {3600, 3550}}, 50 + 6},
      {"across the wrap of the 16-bit time", {{0x10010, 0xFFF0}}, 32 + 4},
  };
  for (const TripCase& c : cases) {
    SCOPED_TRACE(c.name);
    RoundTrips trips;
    for (const Sample& sample : c.samples) trips.Acknowledged(sample.now, sample.sentTime);
    EXPECT_EQ(c.timeout, trips.Timeout());
  }
}

// What the endpoint gave ENet and is not acknowledged: found after those given before it.
TEST(IntakeTest, UnacknowledgedKeepsWhatWasGivenUntilAcknowledged) {
  Unacknowledged given;
  EXPECT_FALSE(given.Has(0));
  given.Given(65530, 3);  // across the wrap
  EXPECT_EQ(10u, given.Count());
  EXPECT_TRUE(given.Has(65535) && given.Has(0) && given.Has(3) && !given.Has(4));
  EXPECT_EQ(0u, given.Before(65530));
  EXPECT_EQ(7u, given.Before(1));
  given.Acknowledged(65530);
  given.Acknowledged(65530);
  EXPECT_EQ(9u, given.Count());
  EXPECT_EQ(0u, given.Before(65531));
  given.Acknowledged(1);
  EXPECT_FALSE(given.Has(1));
  EXPECT_EQ(8u, given.Count());
  for (enet_uint16 sequence = 65531; sequence != 4; ++sequence) given.Acknowledged(sequence);
  EXPECT_EQ(0u, given.Count());
  given.Given(9, 9);
  EXPECT_EQ(0u, given.Before(9));
  given.Clear();
  EXPECT_FALSE(given.Has(9));
  // One whose acknowledgement was lost delays the others' lookups by one look, not by all
  // given since.
  given.Given(100, 1100);
  for (enet_uint16 sequence = 101; sequence < 1100; ++sequence) given.Acknowledged(sequence);
  EXPECT_EQ(1u, given.Before(1100));
  given.Given(1101, 1300);
  EXPECT_EQ(2u, given.Before(1101));
  EXPECT_EQ(201u, given.Before(1300));
}

}  // namespace
