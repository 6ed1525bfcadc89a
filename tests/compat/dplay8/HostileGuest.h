#pragma once
// A stranger that joins a session's host as a game does (a knock at the host's port, the
// ticket it brings back, ENet's request with it, a hello) over an ENet host of its own, and
// then sends datagrams of its own making on its connection: they name its slot and carry
// its connection's checksum, so the host's endpoint takes every one of them as its
// connection's, whatever commands they hold. Its own ENet host goes on acknowledging what
// the host sends (Service), as a game's would, or reads nothing at all. Test and benchmark
// code: it links ENet itself.

#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Wire.h"

namespace test {

class HostileGuest {
 public:
  typedef std::vector<std::uint8_t> Bytes;
  typedef std::chrono::steady_clock Clock;

  HostileGuest(std::uint16_t hostPort, const GUID& application)
      : m_application(application), m_random(std::random_device{}()) {
    enet_initialize();
    m_host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (m_host) m_host->checksum = enet_crc32;
    m_to.host = ENET_HOST_TO_NET_32(0x7F000001u);
    m_to.port = hostPort;
  }
  ~HostileGuest() {
    if (m_host) enet_host_destroy(m_host);
    enet_deinitialize();
  }
  static constexpr enet_uint32 kNeverMs = 3600000;

  HostileGuest(const HostileGuest&) = delete;
  HostileGuest& operator=(const HostileGuest&) = delete;

  // Joins: knocks until the ticket comes, asks for the connection with it, says hello and
  // waits for the welcome (without `hello`, joins an endpoint that is no session's host:
  // the connection is up); `others` runs between rounds (the session's games). False when
  // it is not welcome within the time.
  bool Join(const std::function<void()>& others, int milliseconds = 120000, bool sayHello = true) {
    if (!m_host) return false;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    const std::uint64_t nonce = m_random();
    std::uint32_t ticket = 0;
    for (Clock::time_point knocked; ticket == 0;) {
      if (Clock::now() > until) return false;
      if (Clock::now() - knocked > std::chrono::milliseconds(250)) {
        const plat::dplay8::wire::Bytes knock = plat::dplay8::wire::WriteKnock(nonce);
        SendRaw(knock.data(), knock.size());
        knocked = Clock::now();
      }
      others();
      pollfd socket{m_host->socket, POLLIN, 0};
      if (::poll(&socket, 1, 5) <= 0) continue;
      std::uint8_t buffer[256];
      ENetAddress from;
      ENetBuffer read{buffer, sizeof buffer};
      const int size = enet_socket_receive(m_host->socket, &from, &read, 1);
      std::uint64_t answered = 0;
      std::uint32_t issued = 0;
      if (size > 0 &&
          plat::dplay8::wire::ReadTicket(buffer, std::size_t(size), &answered, &issued) &&
          answered == nonce)
        ticket = issued;
    }
    m_peer = enet_host_connect(m_host, &m_to, 1, ticket);
    if (!m_peer) return false;
    // It stays until the host ends the connection: its own ENet never gives up on what goes
    // unacknowledged (a host that cuts its datagrams for their work acknowledges none of them).
    enet_peer_timeout(m_peer, 0, kNeverMs, kNeverMs);
    while (!m_connected) {
      if (Clock::now() > until || m_ended) return false;
      others();
      Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!sayHello) return true;
    const Bytes data(kPlayerDataSize, 0);
    const plat::dplay8::wire::Bytes hello =
        plat::dplay8::wire::WriteHello(m_application, data.data(), data.size());
    enet_peer_send(m_peer, 0,
                   enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(m_host);
    while (!m_welcome) {
      if (Clock::now() > until || m_ended) return false;
      others();
      Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Runs its ENet host: what came is acknowledged and counted, keep-alives go.
  void Service() {
    ENetEvent event;
    while (m_host && enet_host_service(m_host, &event, 0) > 0) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          m_connected = true;
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          m_ended = true;
          m_endData = event.data;
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          plat::dplay8::wire::Frame frame;
          if (plat::dplay8::wire::ReadHostFrame(event.packet->data, event.packet->dataLength,
                                                &frame) &&
              frame.kind == plat::dplay8::wire::Kind::Welcome)
            m_welcome = true;
          ++m_received;
          enet_packet_destroy(event.packet);
          break;
        }
        default:
          break;
      }
    }
  }

  // A message through its own ENet, reliable and in order after the hello; Flush sends
  // what waits.
  void SendMessage(const Bytes& bytes) {
    if (!m_peer) return;
    enet_peer_send(m_peer, 0,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    ++m_messages;
  }
  // The messages given to its own ENet (SendMessage).
  long Messages() const { return m_messages; }
  void Flush() {
    if (m_host) enet_host_flush(m_host);
  }

  // What its ENet sent on the channel that the host has not acknowledged, and the most times
  // one of them went.
  std::size_t Unacknowledged() const {
    std::size_t count = 0;
    if (m_peer)
      for (const ENetList* list : {&m_peer->sentReliableCommands, &m_peer->outgoingCommands})
        for (const ENetListNode* node = list->sentinel.next; node != &list->sentinel;
             node = node->next)
          count +=
              reinterpret_cast<const ENetOutgoingCommand*>(node)->command.header.channelID == 0;
    return count;
  }
  int MostSendAttempts() const {
    int most = 0;
    if (m_peer)
      for (const ENetList* list : {&m_peer->sentReliableCommands, &m_peer->outgoingCommands})
        for (const ENetListNode* node = list->sentinel.next; node != &list->sentinel;
             node = node->next)
          most =
              std::max<int>(most, reinterpret_cast<const ENetOutgoingCommand*>(node)->sendAttempts);
    return most;
  }

  bool Ended() const { return m_ended; }
  // The datagrams its ENet read (the host's answers among them).
  long DatagramsRead() const { return m_host ? long(m_host->totalReceivedPackets) : 0; }
  // The reason the host's end brought (EndReason).
  std::uint32_t EndData() const { return m_endData; }
  long Received() const { return m_received; }

  // The last number of a message its ENet sent on the channel (the hello's): the host
  // holds a message numbered further than one ahead of it behind the gap.
  std::uint16_t LastSequence() const {
    return m_peer ? m_peer->channels[0].outgoingReliableSequenceNumber : 0;
  }

  // Commands, appended to a datagram's: a reliable message on channel 0 of `length` bytes;
  // an acknowledgement of a message of the host's; a fragment of a message of
  // `total` bytes in `count` fragments.
  static void Reliable(Bytes* commands, std::uint16_t sequence, std::size_t length,
                       std::uint8_t fill = 0) {
    Header(commands, ENET_PROTOCOL_COMMAND_SEND_RELIABLE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE,
           0, sequence);
    Put16(commands, std::uint16_t(length));
    commands->insert(commands->end(), length, fill);
  }
  static void Acknowledge(Bytes* commands, std::uint16_t sequence, std::uint8_t channel) {
    Header(commands, ENET_PROTOCOL_COMMAND_ACKNOWLEDGE, channel, 0);
    Put16(commands, sequence);
    Put16(commands, 0);
  }
  // Commands of ENet's own (on no channel), each asking for an acknowledgement: a keep-alive;
  // the sender's bandwidths (0: unlimited), and its throttle's settings.
  static void Ping(Bytes* commands, std::uint16_t sequence) {
    Header(commands, ENET_PROTOCOL_COMMAND_PING | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE, 0xFF,
           sequence);
  }
  static void BandwidthLimit(Bytes* commands, std::uint16_t sequence) {
    Header(commands, ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE,
           0xFF, sequence);
    Put32(commands, 0);
    Put32(commands, 0);
  }
  static void ThrottleConfigure(Bytes* commands, std::uint16_t sequence) {
    Header(commands,
           ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE, 0xFF,
           sequence);
    Put32(commands, ENET_PEER_PACKET_THROTTLE_INTERVAL);
    Put32(commands, ENET_PEER_PACKET_THROTTLE_ACCELERATION);
    Put32(commands, ENET_PEER_PACKET_THROTTLE_DECELERATION);
  }
  static void Fragment(Bytes* commands, std::uint16_t sequence, std::uint16_t start,
                       std::uint32_t count, std::uint32_t number, std::uint32_t total,
                       std::size_t length) {
    Header(commands, ENET_PROTOCOL_COMMAND_SEND_FRAGMENT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE,
           0, sequence);
    Put16(commands, start);
    Put16(commands, std::uint16_t(length));
    Put32(commands, count);
    Put32(commands, number);
    Put32(commands, total);
    Put32(commands, number * std::uint32_t(length));
    commands->insert(commands->end(), length, 0x5A);
  }

  // Sends a datagram of the commands on its connection: its slot and session, the time it
  // was sent (ENet acknowledges with it), and its connection's checksum.
  void Send(const Bytes& commands) {
    if (!m_peer) return;
    Bytes datagram;
    Put16(&datagram,
          std::uint16_t(m_peer->outgoingPeerID | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME |
                        (m_peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
    Put16(&datagram, std::uint16_t(enet_time_get()));
    const std::size_t checksumAt = datagram.size();
    datagram.resize(datagram.size() + 4);
    std::memcpy(datagram.data() + checksumAt, &m_peer->connectID, 4);
    datagram.insert(datagram.end(), commands.begin(), commands.end());
    ENetBuffer buffer{datagram.data(), datagram.size()};
    const enet_uint32 checksum = enet_crc32(&buffer, 1);
    std::memcpy(datagram.data() + checksumAt, &checksum, 4);
    SendRaw(datagram.data(), datagram.size());
    ++m_sent;
  }
  long Sent() const { return m_sent; }

  // Reads what came on its socket without its ENet (nothing is acknowledged): `visit` has
  // each datagram's bytes. Waits up to `milliseconds` for the first. The datagrams read.
  long ReadRaw(const std::function<void(const std::uint8_t*, std::size_t)>& visit,
               int milliseconds) {
    long read = 0;
    if (!m_host) return read;
    for (int wait = milliseconds;; wait = 0) {
      pollfd socket{m_host->socket, POLLIN, 0};
      if (::poll(&socket, 1, wait) <= 0) return read;
      std::uint8_t buffer[ENET_PROTOCOL_MAXIMUM_MTU];
      ENetAddress from;
      ENetBuffer into{buffer, sizeof buffer};
      const int size = enet_socket_receive(m_host->socket, &from, &into, 1);
      if (size <= 0) return read;
      ++read;
      visit(buffer, std::size_t(size));
    }
  }
  // An acknowledgement as ENet writes it, with the sent time it echoes.
  static void AcknowledgeAt(Bytes* commands, std::uint16_t sequence, std::uint8_t channel,
                            std::uint16_t sentTime) {
    Header(commands, ENET_PROTOCOL_COMMAND_ACKNOWLEDGE, channel, 0);
    Put16(commands, sequence);
    Put16(commands, sentTime);
  }

 private:
  static void Put16(Bytes* bytes, std::uint16_t value) {
    bytes->push_back(std::uint8_t(value >> 8));
    bytes->push_back(std::uint8_t(value));
  }
  static void Put32(Bytes* bytes, std::uint32_t value) {
    Put16(bytes, std::uint16_t(value >> 16));
    Put16(bytes, std::uint16_t(value));
  }
  static void Header(Bytes* commands, std::uint8_t command, std::uint8_t channel,
                     std::uint16_t sequence) {
    commands->push_back(command);
    commands->push_back(channel);
    Put16(commands, sequence);
  }
  void SendRaw(const std::uint8_t* data, std::size_t size) {
    ENetBuffer buffer{const_cast<std::uint8_t*>(data), size};
    enet_socket_send(m_host->socket, &m_to, &buffer, 1);
  }

  GUID m_application;
  std::mt19937_64 m_random;
  ENetHost* m_host = nullptr;
  ENetPeer* m_peer = nullptr;
  ENetAddress m_to{};
  bool m_connected = false, m_welcome = false, m_ended = false;
  std::uint32_t m_endData = 0;
  long m_received = 0, m_sent = 0, m_messages = 0;
};

}  // namespace test
