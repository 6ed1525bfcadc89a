// A joined stranger that never acknowledges the host's oldest messages, but keeps sending
// acknowledgements: of nothing the host's ENet holds (of its own commands, on no channel)
// with the sent time of the host's latest datagram, which the host took for a connection that
// answers within milliseconds; or of every message but the oldest, as they come, while the
// host goes on sending as a game does. What the host sends it again may not come much more
// often than what a silent connection gets: the stranger pays a tiny datagram every few
// milliseconds, and the host must not answer with its window's oldest messages again and
// again.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/enet/Commands.h"
#include "tests/compat/dplay8/EnetTestSupport.h"
#include "tests/compat/dplay8/HostileGuest.h"

namespace {

using namespace plat::dplay8;
using test::Clock;
using test::HostileGuest;

struct HurryCase {
  const char* name;
  bool forgesAcknowledgements;
  bool acknowledgesAllButTheOldest;
};

class EnetHurryTest : public ::testing::TestWithParam<HurryCase> {};

TEST_P(EnetHurryTest, AStrangerThatAcknowledgesNothingIsNotSentTheOldestAgainAndAgain) {
  test::BackendScope scope(Backend::Enet);
  Settings settings = GetSettings();
  settings.peerTimeoutMs = 10000;
  SetSettings(settings);
  std::unique_ptr<Transport> host = MakeTransport(Backend::Enet, settings);
  ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 4));
  ConnectionId connection = 0;
  std::vector<TransportEvent> events;
  auto poll = [&] {
    events.clear();
    host->Poll(&events, 256);
    for (const TransportEvent& event : events)
      if (event.kind == TransportEvent::Connected) connection = event.connection;
  };
  HostileGuest stranger(host->GetPort(), test::MakeGuid(7));
  ASSERT_TRUE(stranger.Join(poll, 120000, false));
  for (const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
       connection == 0 && Clock::now() < until;)
    poll();
  ASSERT_NE(0u, connection);

  // A window's worth of messages of 1,000 bytes, which the stranger never acknowledges.
  const std::vector<std::uint8_t> payload(1000, 0x61);
  long sent = 0;
  for (; sent < 256; ++sent) ASSERT_TRUE(host->Send(connection, payload.data(), payload.size()));
  host->Flush();
  // The oldest, which the stranger never acknowledges (ENet numbers the first message 1).
  const std::uint16_t kOldest = 64;
  Clock::time_point nextMessage = Clock::now();

  std::map<std::uint16_t, int> copies;  // of each message the host sent, by its number
  long bytes = 0, forged = 0;
  std::uint16_t ownSequence = 1;
  // The host's ENet clock, as its datagrams' sent times tell it, less the stranger's own.
  std::uint16_t hostOffset = 0;
  bool heard = false;
  const auto watched = std::chrono::seconds(4);
  for (const Clock::time_point until = Clock::now() + watched; Clock::now() < until;) {
    poll();
    if (GetParam().acknowledgesAllButTheOldest && Clock::now() >= nextMessage) {
      nextMessage += std::chrono::milliseconds(10);
      ASSERT_TRUE(host->Send(connection, payload.data(), payload.size()));
      ++sent;
      host->Flush();
    }
    HostileGuest::Bytes acknowledgements;
    stranger.ReadRaw(
        [&](const std::uint8_t* data, std::size_t size) {
          bytes += long(size);
          if (size < 4) return;
          std::uint16_t field = std::uint16_t(data[0] << 8 | data[1]);
          std::uint16_t sentTime = 0;
          if (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) {
            sentTime = std::uint16_t(data[2] << 8 | data[3]);
            hostOffset = std::uint16_t(sentTime - enet_time_get());
            heard = true;
          }
          EachEnetCommand(data, size, [&](const ENetProtocol& command, std::size_t) {
            const int kind = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
            const std::uint16_t sequence =
                ENET_NET_TO_HOST_16(command.header.reliableSequenceNumber);
            if (kind == ENET_PROTOCOL_COMMAND_SEND_RELIABLE && command.header.channelID == 0) {
              ++copies[sequence];
              if (GetParam().acknowledgesAllButTheOldest && sequence > kOldest &&
                  (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME))
                HostileGuest::AcknowledgeAt(&acknowledgements, sequence, 0, sentTime);
            } else if (command.header.channelID == 0xFF &&
                       (command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
              ownSequence = sequence;
            return true;
          });
        },
        2);
    // Sixteen acknowledgements a datagram.
    const std::size_t kPerDatagram = 16 * sizeof(ENetProtocolAcknowledge);
    for (std::size_t at = 0; at < acknowledgements.size(); at += kPerDatagram) {
      const std::size_t end = std::min(acknowledgements.size(), at + kPerDatagram);
      stranger.Send(HostileGuest::Bytes(acknowledgements.begin() + long(at),
                                        acknowledgements.begin() + long(end)));
    }
    if (GetParam().forgesAcknowledgements && heard) {
      HostileGuest::Bytes commands;
      // The host's clock now, less a couple of milliseconds: an answer that came at once.
      HostileGuest::AcknowledgeAt(&commands, ownSequence, 0xFF,
                                  std::uint16_t(enet_time_get() + hostOffset - 2));
      stranger.Send(commands);
      ++forged;
    }
  }
  int most = 0;
  for (const auto& copy : copies) most = std::max(most, copy.second);
  std::printf(
      "[ figures  ] %s: the host sent %ld bytes in %lld s, %zu of %ld messages, one of "
      "them %d times; the stranger sent %ld datagrams\n",
      GetParam().name, bytes, static_cast<long long>(watched.count()), copies.size(), sent, most,
      stranger.Sent());
  ASSERT_FALSE(copies.empty());
  // A message that goes unacknowledged goes again at most every kMaxResendInterval (a
  // second), more often only for its first tries and a few hurried (kMostHurriedTries): some 8
  // times in 4 s, a few more for the first, and those hurried. (Hurried without end, one went
  // 326 times.)
  EXPECT_LE(most, 18);
  // The host sends the stranger no more than its messages' bytes a few times over.
  EXPECT_LE(bytes, 12L * sent * 1100);
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, EnetHurryTest,
    ::testing::Values(HurryCase{"Silent", false, false},
                      HurryCase{"ForgesAcknowledgementsOfNothing", true, false},
                      HurryCase{"AcknowledgesAllButTheOldest", false, true}),
    [](const ::testing::TestParamInfo<HurryCase>& info) { return std::string(info.param.name); });

}  // namespace
