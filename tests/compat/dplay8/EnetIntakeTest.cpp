// The intake (Commands.h) against ENet itself: a host and a peer of ENet's own on 127.0.0.1,
// the host's intercept planning each datagram as the endpoint's does (ReadIntakeState,
// PlanIntake, CutDatagram), and datagrams made here on the peer's connection, seeded: messages
// in order, ahead of a gap, duplicates, empty ones, fragments, acknowledgements of nothing,
// keep-alives. After each, what ENet holds is what the plan said it would (a datagram that
// completes a fragmented message aside, which the plan takes for incomplete still), and
// never more than the intake lets wait: so the work the plan counts is the work ENet does,
// and ENet refuses nothing the intake took in.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "compat/dplay8/enet/Commands.h"

namespace {

using namespace plat::dplay8;
typedef std::vector<std::uint8_t> Bytes;

const std::size_t kWhole = 1 << 20, kAhead = kWhole / 2, kMessages = 500, kHeld = 64,
                  kLargest = 4000;

// Acknowledgements of nothing: the host sends nothing on the channel.
struct NothingGiven {
  bool Cost(enet_uint8, enet_uint16, std::uint64_t*) { return false; }
  void Take(enet_uint8, enet_uint16, enet_uint16) {}
};

void Put16(Bytes* bytes, unsigned value) {
  bytes->push_back(std::uint8_t(value >> 8));
  bytes->push_back(std::uint8_t(value));
}

void Put32(Bytes* bytes, std::uint32_t value) {
  Put16(bytes, value >> 16);
  Put16(bytes, value & 0xFFFF);
}

// What ENet holds of the peer: the sequence numbers held, and the messages that wait.
std::vector<enet_uint16> Sequences(const IntakeState& state) {
  std::vector<enet_uint16> sequences;
  for (const HeldMessage& message : state.held) sequences.push_back(message.sequence);
  return sequences;
}

std::size_t Length(const ENetList& list) {
  std::size_t length = 0;
  for (const ENetListNode* node = list.sentinel.next; node != &list.sentinel; node = node->next)
    ++length;
  return length;
}

class EnetIntakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, enet_initialize());
    ENetAddress address{};
    address.host = ENET_HOST_TO_NET_32(0x7F000001u);
    address.port = 0;
    m_host = enet_host_create(&address, 1, 1, 0, 0);
    m_peerHost = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_TRUE(m_host && m_peerHost);
    m_host->checksum = enet_crc32;
    m_peerHost->checksum = enet_crc32;
    m_host->maximumPacketSize = kLargest;
    m_host->maximumWaitingData = 2 * kWhole;
    ASSERT_EQ(0, enet_socket_get_address(m_host->socket, &m_address));
    m_address.host = ENET_HOST_TO_NET_32(0x7F000001u);
    m_peer = enet_host_connect(m_peerHost, &m_address, 1, 0);
    ASSERT_NE(nullptr, m_peer);
    ENetEvent event;
    for (int round = 0; round < 60000 && !(m_connected && m_peerConnected); ++round) {
      if (enet_host_service(m_host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
        m_connected = event.peer;
      if (enet_host_service(m_peerHost, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
        m_peerConnected = true;
    }
    ASSERT_TRUE(m_connected && m_peerConnected);
    s_test = this;
    m_host->intercept = &EnetIntakeTest::Intercept;
  }
  void TearDown() override {
    s_test = nullptr;
    if (m_host) enet_host_destroy(m_host);
    if (m_peerHost) enet_host_destroy(m_peerHost);
    enet_deinitialize();
  }

  // Plans the datagram as the endpoint does: over what ENet holds as the last plan left it
  // (read anew where ENet's list tells otherwise), with the held messages beyond all of the
  // datagram's out of ENet's list while it reads it (put back by Deliver).
  static int Intercept(ENetHost* host, ENetEvent*) {
    EnetIntakeTest* test = s_test;
    if (!test || host != test->m_host || !test->m_connected) return 0;
    ENetPeer& peer = *test->m_connected;
    if (!test->m_known || !RefreshIntakeState(peer, &test->m_state)) {
      test->m_state = ReadIntakeState(peer, 1 << 20);
      test->m_known = true;
      ++test->m_read;
    }
    IntakeLimits limits;
    limits.inOrder = kWhole;
    limits.inOrderMessages = kMessages;
    limits.heldAhead = kAhead;
    limits.heldMessages = kHeld;
    limits.maximumPacketSize = kLargest;
    limits.work = test->m_work;
    test->m_tail = FindHeldTail(peer, test->m_state, host->receivedData, host->receivedDataLength,
                                test->m_shortenedAtLeast, 1 << 20);
    limits.beyond = test->m_tail.beyond;
    NothingGiven nothing;
    test->m_plan =
        PlanIntake(host->receivedData, host->receivedDataLength, test->m_state, limits, nothing);
    test->m_state = test->m_plan.after;
    host->receivedDataLength =
        CutDatagram(host->receivedData, host->receivedDataLength, test->m_plan, peer.connectID);
    if (test->m_tail.count > 0) {
      TakeOutHeldTail(test->m_tail);
      ++test->m_shortened;
    }
    ++test->m_planned;
    return 0;
  }

  // Sends a datagram of the commands on the peer's connection, with the time it was sent or
  // without, and has the host read it.
  void Deliver(const Bytes& commands, bool sentTime) {
    Bytes datagram;
    Put16(&datagram, m_peer->outgoingPeerID | (sentTime ? ENET_PROTOCOL_HEADER_FLAG_SENT_TIME : 0) |
                         (m_peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT));
    if (sentTime) Put16(&datagram, 1234);
    const std::size_t at = datagram.size();
    datagram.resize(at + 4);
    std::memcpy(datagram.data() + at, &m_peer->connectID, 4);
    datagram.insert(datagram.end(), commands.begin(), commands.end());
    ENetBuffer buffer{datagram.data(), datagram.size()};
    const enet_uint32 checksum = enet_crc32(&buffer, 1);
    std::memcpy(datagram.data() + at, &checksum, 4);
    const long planned = m_planned;
    ASSERT_EQ(int(datagram.size()), enet_socket_send(m_peerHost->socket, &m_address, &buffer, 1));
    for (int round = 0; m_planned == planned && round < 600000; ++round) {
      enet_host_service(m_host, nullptr, 0);
      if (m_tail.count > 0) PutBackHeldTail(m_tail);
      m_tail = HeldTail();
    }
    ASSERT_EQ(planned + 1, m_planned) << "the host did not read the datagram";
  }

  static EnetIntakeTest* s_test;
  ENetHost* m_host = nullptr;
  ENetHost* m_peerHost = nullptr;
  ENetAddress m_address{};
  ENetPeer* m_peer = nullptr;
  ENetPeer* m_connected = nullptr;
  bool m_peerConnected = false;
  std::uint64_t m_work = 1 << 15;
  Intake m_plan;
  long m_planned = 0;
  // What ENet holds as the plans left it; how often it was read anew; the tail out of ENet's
  // list while it reads a datagram, the least one put out, and how many datagrams were read so.
  IntakeState m_state;
  bool m_known = false;
  long m_read = 0;
  HeldTail m_tail;
  std::size_t m_shortenedAtLeast = 8;
  long m_shortened = 0;
};

EnetIntakeTest* EnetIntakeTest::s_test = nullptr;

TEST_F(EnetIntakeTest, EnetHoldsWhatThePlanSaysAndNeverMoreThanMayWait) {
  std::mt19937 random(20261217);
  const ENetPeer& peer = *m_connected;
  int compared = 0;
  for (int datagram = 0; datagram < 3000 && !HasFailure(); ++datagram) {
    const IntakeState before = ReadIntakeState(peer, 1 << 20);
    const enet_uint16 last = before.last;
    Bytes commands;
    const bool mayFragment = random() % 4 == 0;
    const int count = 1 + int(random() % 40);
    for (int i = 0; i < count; ++i) {
      const unsigned kind = random() % 100;
      enet_uint16 sequence;
      const unsigned where = random() % 10;
      if (where < 3)
        sequence = enet_uint16(last + 1 + i);  // in order
      else if (where < 5 && !before.held.empty())
        sequence = before.held[random() % before.held.size()].sequence;  // a duplicate
      else if (where < 6)
        sequence = last;  // handed over
      else
        sequence = enet_uint16(last + 2 + random() % 600);  // ahead of a gap
      if (kind < 70) {
        const unsigned length = random() % 4 == 0 ? 0 : random() % 60;
        commands.push_back(ENET_PROTOCOL_COMMAND_SEND_RELIABLE |
                           ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
        commands.push_back(0);
        Put16(&commands, sequence);
        Put16(&commands, length);
        commands.insert(commands.end(), length, std::uint8_t(random()));
      } else if (kind < 82 && mayFragment) {
        // A fragment of a message of 2 to 4 fragments of 300 bytes.
        const std::uint32_t total = 2 + random() % 3, number = random() % total;
        commands.push_back(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT |
                           ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
        commands.push_back(0);
        Put16(&commands, enet_uint16(sequence + number));
        Put16(&commands, sequence);
        Put16(&commands, 300);
        Put32(&commands, total);
        Put32(&commands, number);
        Put32(&commands, total * 300);
        Put32(&commands, number * 300);
        commands.insert(commands.end(), 300, 0x5A);
      } else if (kind < 95) {
        commands.push_back(ENET_PROTOCOL_COMMAND_ACKNOWLEDGE);
        commands.push_back(random() % 2 ? 0 : 0xFF);
        Put16(&commands, 0);
        Put16(&commands, std::uint16_t(random()));
        Put16(&commands, 0);
      } else {
        commands.push_back(ENET_PROTOCOL_COMMAND_PING | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
        commands.push_back(0xFF);
        Put16(&commands, std::uint16_t(random()));
      }
    }
    if (commands.size() > 1200) commands.resize(1200);  // cut anywhere: ENet stops there too
    m_work = random() % 8 == 0 ? random() % 2000 : 1 << 15;
    Deliver(commands, random() % 10 != 0);
    const IntakeState after = ReadIntakeState(peer, 1 << 20);
    SCOPED_TRACE("datagram " + std::to_string(datagram));
    // ENet holds what the plan says (a fragmented message's arrival counted), with the
    // tail it read the datagram without back in place.
    ++compared;
    EXPECT_EQ(m_plan.after.last, after.last);
    EXPECT_EQ(Sequences(m_plan.after), Sequences(after));
    EXPECT_EQ(m_plan.after.heldBytes, after.heldBytes);
    for (std::size_t i = 0; i < after.held.size() && i < m_plan.after.held.size(); ++i)
      EXPECT_EQ(after.held[i].complete, m_plan.after.held[i].complete) << i;
    EXPECT_EQ(m_plan.after.waitingBytes, after.waitingBytes);
    EXPECT_LE(m_plan.work, m_work);
    // What waits: never more than the intake lets in, but for the one message that fills a
    // gap past the limit (and the run held behind it).
    const std::size_t messages = Length(peer.dispatchedCommands) + after.held.size();
    EXPECT_LE(messages, m_plan.after.waitingMessages);
    EXPECT_LE(messages, kMessages + kHeld + 1);
    EXPECT_LE(after.held.size(), kHeld + 1);
    // A reader takes some of what is ready, at times.
    if (random() % 3 == 0) {
      enet_uint8 channel = 0;
      for (int taken = int(random() % 200); taken > 0; --taken) {
        ENetPacket* packet = enet_peer_receive(m_connected, &channel);
        if (!packet) break;
        enet_packet_destroy(packet);
      }
    }
  }
  EXPECT_GT(compared, 1000);
  // The plans kept up with ENet (read once, at the start); many datagrams were read with a
  // tail out.
  EXPECT_EQ(1, m_read);
  EXPECT_GT(m_shortened, 300);
}

// A request for a connection on a connection that is up ends ENet's reading of the
// datagram: the message in order behind it is not taken, and the plan says so.
TEST_F(EnetIntakeTest, ARequestForAConnectionMidDatagramEndsTheReadingAsEnetDoes) {
  const enet_uint16 last = m_connected->channels[0].incomingReliableSequenceNumber;
  Bytes commands(sizeof(ENetProtocolConnect), 0);
  commands[0] = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
  commands[1] = 0xFF;
  commands.push_back(ENET_PROTOCOL_COMMAND_SEND_RELIABLE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
  commands.push_back(0);
  Put16(&commands, enet_uint16(last + 1));
  Put16(&commands, 10);
  commands.insert(commands.end(), 10, 0x42);
  Deliver(commands, true);
  EXPECT_EQ(Intake::Cut::Refused, m_plan.cut);
  EXPECT_EQ(last, ReadIntakeState(*m_connected, 1 << 20).last);
  EXPECT_EQ(last, m_plan.after.last);
}

}  // namespace
