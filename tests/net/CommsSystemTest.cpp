/*
 * Checks CommsSystem from both sides: through its public calls, with sessions between the services
 * of a CommsPeers, and through Notify, which hands notices straight to its static message handler.
 * The session tests follow one path: host, search, join, send or leave, then tick until the
 * recorded events show the result. The notice tests need no waiting, because the handler has done
 * its work when Notify returns. Codes and ids are written out as numbers: 0 is success, negative
 * results are refusals, target 0 addresses everybody, and 1 is the id of a single player.
 */
#include "net/CommsSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "net/ApplicationGuid.h"
#include "net/MPAddress.h"
#include "tests/net/CommsPeers.h"

namespace {

typedef std::vector<std::uint8_t> Bytes;
using test::CommsPeers;

// Hands the service a notice as the layer would.
std::int32_t Notify(CommsSystem& comms, std::uint32_t type, void* message) {
  // The service goes in as the handler's context, its first argument. The handler runs before this
  // returns, so callers can check recorded events without a tick.
  return CommsSystem::DirectPlayMessageHandler(&comms, type, message);
}

TEST(CommsSystemTest, ANewServiceIsSinglePlayerAsIsSetSinglePlayer) {
  CommsPeers peers(1);
  CommsSystem& comms = peers(0);
  // No tick in this test: SetSinglePlayer takes effect within the call. The ids are 1 before and
  // after it; what changes is IsHost and the player table, which goes from 0 to 1 entries.
  EXPECT_TRUE(comms.IsSinglePlayerGame());
  EXPECT_FALSE(comms.IsHost());
  EXPECT_EQ(1u, comms.GetMyID());
  EXPECT_EQ(1u, comms.GetHostID());
  EXPECT_EQ(0, comms.GetNumConnectedPlayers());
  EXPECT_EQ(8, comms.GetMaxPlayers());
  EXPECT_EQ(0, comms.SetSinglePlayer());
  EXPECT_TRUE(comms.IsHost());
  EXPECT_EQ(1u, comms.GetMyID());
  EXPECT_EQ(1u, comms.GetHostID());
  EXPECT_EQ(1, comms.GetNumConnectedPlayers());
  ASSERT_TRUE(comms.GetPlayer(0));
  EXPECT_EQ(1u, comms.GetPlayer(0)->id);
  EXPECT_EQ(0, comms.GetLocalPlayerIndex());
  EXPECT_EQ(cString(), comms.GetPlayerName(7));
  // Outside the slots there is nothing (after the assertion reports).
  cDebugOutputCapture capture;
  EXPECT_EQ(nullptr, comms.GetPlayer(8));
  EXPECT_EQ(nullptr, comms.GetPlayer(-1));
  // Slot 8 passes the first check's bound, -1 fails it: one report.
  EXPECT_EQ(1, capture.CountAsserts());
}

TEST(CommsSystemTest, SinglePlayerMessagesStayLocalAndSendsToAllFailOnceLogged) {
  CommsPeers peers(1);
  CommsSystem& comms = peers(0);
  comms.SetSinglePlayer();
  cDebugOutputCapture capture;
  const std::uint8_t bytes[3][2] = {{1, 1}, {2, 2}, {3, 3}};
  // The first message names the local id 1, the other two go to target 0, everybody. The self flag
  // is set in the three, so each also has a local copy to deliver.
  comms.Send(bytes[0], 2, 1, true, false);
  comms.Send(bytes[1], 2, 0, true, false);
  comms.Send(bytes[2], 2, 0, true, true);
  // Nothing is delivered inside Send: three messages stay outgoing until Tick takes them.
  EXPECT_EQ(3, comms.GetNumOutgoing());
  comms.Tick(true);
  EXPECT_EQ(0, comms.GetNumOutgoing());
  // All three at the next tick, in order, from the local player.
  ASSERT_EQ(3u, peers[0].received.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bytes(bytes[i], bytes[i] + 2), peers[0].received[std::size_t(i)].first);
    EXPECT_EQ(1u, peers[0].received[std::size_t(i)].second);
  }
  // Two sends to player 0 failed without a session: one line.
  const std::string text = capture.GetText();
  std::size_t lines = 0;
  for (std::size_t at = text.find("could not be sent"); at != std::string::npos;
       at = text.find("could not be sent", at + 1))
    ++lines;
  EXPECT_EQ(1u, lines);
  EXPECT_EQ(0u, comms.GetMessageSender()) << "outside the handler";
}

TEST(CommsSystemTest, QueuedMessagesWaitForTheClockWhenItIsSetBack) {
  static std::uint32_t now = 10000;
  cTimer::SetSystemTimeSource([] { return now; });
  // The clock starts at system time 10000 and reads 500 after the update, so the message sent
  // below is stamped 500.
  xGetGameClock().Start();
  now += 500;
  xGetGameClock().Update();
  CommsPeers peers(1);
  peers(0).SetSinglePlayer();
  const std::uint8_t byte = 9;
  peers(0).Send(&byte, 1, 1, true, false);
  xGetGameClock().Start();  // back to 0, the message is due at 500
  peers(0).Tick(true);
  // The clock, restarted at 10500, now reads 400 and the message is held; the next 100 bring it to
  // exactly 500, which is enough for delivery.
  now += 400;
  xGetGameClock().Update();
  peers(0).Tick(true);
  EXPECT_TRUE(peers[0].received.empty());
  now += 100;
  xGetGameClock().Update();
  peers(0).Tick(true);
  EXPECT_EQ(1u, peers[0].received.size());
  // The time source and the game clock are shared by the process, so a test that replaces them has
  // to undo it. The checks above are EXPECTs, so a failure still gets here.
  cTimer::SetSystemTimeSource(nullptr);
  xGetGameClock().Start();
}

TEST(CommsSystemTest, CreateGameTakesOnlyWorkingKindsNamesAndLimits) {
  struct Case {
    const char* what;
    ConnectionType::Enum kind;
    int nameLength;
    int maxPlayers;
    int result;
    // GetMaxPlayers after the call. A refused kind still leaves the requested 4, while a refused
    // name or a limit of 0 leaves the initial 8; a request of 12 is cut to 8.
    int limit;
  };
  const Case cases[] = {
      {"TCP/IP", ConnectionType::TCPIP, 1, 4, 0, 4},
      {"TCP/IP on the local network", ConnectionType::TCPIPLAN, 1, 4, 0, 4},
      {"no kind", ConnectionType::None, 1, 4, -1, 4},
      {"wireless", ConnectionType::Wifi, 1, 4, -1, 4},
      {"modem", ConnectionType::Modem, 1, 4, -1, 4},
      {"IPX", ConnectionType::IPX, 1, 4, -1, 4},
      {"local network", ConnectionType::LAN, 1, 4, -1, 4},
      {"a name of 254 characters", ConnectionType::TCPIP, 254, 4, 0, 4},
      {"a name of 255 characters", ConnectionType::TCPIP, 255, 4, -1, 8},
      {"more than eight players", ConnectionType::TCPIP, 1, 12, 0, 8},
      {"no player at all", ConnectionType::TCPIP, 1, 0, -1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommsPeers peers(1);
    int calls = 0, result = 99;
    peers(0).CreateGame(
        [&](std::int16_t r) {
          ++calls;
          result = r;
        },
        c.kind, cString(c.nameLength, u'n'), cString("me"), cString("d"), c.maxPlayers);
    // The callback runs exactly once, for success and refusal alike, and before CreateGame
    // returns: there is no tick here.
    EXPECT_EQ(1, calls);
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.result == 0, peers(0).IsHost());
    EXPECT_EQ(c.limit, peers(0).GetMaxPlayers());
    if (c.result == 0) {
      // The host's own player arrived inside: its id, its name, PlayerJoined.
      EXPECT_EQ(1, peers(0).GetNumConnectedPlayers());
      EXPECT_NE(0u, peers(0).GetMyID());
      EXPECT_NE(1u, peers(0).GetMyID());
      EXPECT_EQ(peers(0).GetMyID(), peers(0).GetHostID());
      EXPECT_EQ(cString("me"), peers(0).GetPlayerName(peers(0).GetMyID()));
      EXPECT_TRUE(peers[0].Has(peers(0).GetMyID(), PlayerJoined));
    }
  }
}

TEST(CommsSystemTest, PlayersFindJoinAndKnowEachOther) {
  CommsPeers peers(3);
  peers.Session(4);
  const CommsSystem::PlayerID host = peers(0).GetMyID();
  // Name, limit and current players as the search reported them. Player 1 searched when the host
  // was alone, player 2 after player 1 had joined, hence 1 and 2.
  EXPECT_EQ("T 4 1", peers[1].sessions[0]);
  EXPECT_EQ("T 4 2", peers[2].sessions[0]);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(host, peers(i).GetHostID());
    EXPECT_EQ(i == 0, peers(i).IsHost());
    EXPECT_FALSE(peers(i).IsSinglePlayerGame());
    EXPECT_EQ(3, peers(i).GetNumConnectedPlayers());
    EXPECT_EQ(cString("Host"), peers(i).GetPlayerName(host));
    EXPECT_EQ(cString("C1"), peers(i).GetPlayerName(peers(1).GetMyID()));
    EXPECT_EQ(cString("C2"), peers(i).GetPlayerName(peers(2).GetMyID()));
    // Each player hears a join for itself and the two others; the count of 3 below rules out a
    // repeated event, which Has alone would miss.
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(peers[i].Has(peers(j).GetMyID(), PlayerJoined));
    EXPECT_EQ(3, peers[i].Count(PlayerJoined));
    const int local = peers(i).GetLocalPlayerIndex();
    ASSERT_GE(local, 0);
    EXPECT_EQ(peers(i).GetMyID(), peers(i).GetPlayer(local)->id);
  }
  // Each player's data text came with it.
  for (int k = 0; k < 8; ++k) {
    const CommsSystem::PlayerInfo* info = peers(2).GetPlayer(k);
    if (!info) continue;
    if (info->id == peers(1).GetMyID()) {
      EXPECT_EQ(cString("c1"), info->data);
    } else if (info->id == host) {
      EXPECT_EQ(cString("h"), info->data);
    }
  }
  EXPECT_TRUE(peers(0).CanAcceptNewPlayers());
  // One of the four places is still free, so it is the switch alone that turns the answer to
  // false.
  peers(0).SetAllowNewPlayers(false);
  EXPECT_FALSE(peers(0).CanAcceptNewPlayers());
}

TEST(CommsSystemTest, MessagesReachTheirTargetsOnlyWithTheTrueSender) {
  CommsPeers peers(3);
  peers.Session();
  struct Case {
    const char* what;
    int from;
    int to;  // -1: everybody else
    bool self;
    bool reaches[3];
  };
  // A self flag of true gives the sender a copy as well; without it, a send to everybody skips the
  // sender.
  const Case cases[] = {
      {"host to all", 0, -1, false, {false, true, true}},
      {"host to all and itself", 0, -1, true, {true, true, true}},
      {"client to all", 1, -1, false, {true, false, true}},
      {"client to the host", 1, 0, false, {true, false, false}},
      {"client to the other client", 1, 2, false, {false, false, true}},
      {"client to itself", 2, 2, true, {false, false, true}},
  };
  // Goes into the first byte, 1 to 6 over the rows, so a message left over from an earlier row
  // would not pass for this one.
  std::uint8_t mark = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 3; ++i) peers[i].received.clear();
    const std::uint8_t bytes[2] = {++mark, 7};
    const CommsSystem::PlayerID target = c.to < 0 ? 0 : peers(c.to).GetMyID();
    ASSERT_TRUE(peers(c.from).Send(bytes, 2, target, c.self, false));
    // Three ticks in place of a wait: a message that must not arrive has no event to wait for, so
    // the test gives the queues some rounds and then counts.
    peers.Ticks(3);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(c.reaches[i] ? 1u : 0u, peers[i].received.size()) << i;
      if (c.reaches[i]) {
        EXPECT_EQ(Bytes(bytes, bytes + 2), peers[i].received[0].first);
        EXPECT_EQ(peers(c.from).GetMyID(), peers[i].received[0].second);
      }
    }
  }
}

TEST(CommsSystemTest, FullSessionsAndRefusedJoinsReportTheirCodes) {
  CommsPeers peers(3);
  std::int16_t hosted = 99;
  peers(0).CreateGame([&](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP, cString("T"),
                      cString("h"), cString(), 2);
  ASSERT_EQ(0, hosted);
  // Both find the session while there is room; the first to join fills it.
  ASSERT_TRUE(peers.Find(1));
  // Searches by address, where player 1 used a broadcast. Both must search before anyone joins,
  // since the limit is 2 and the first join fills the session.
  ASSERT_TRUE(peers.Find(2, "127.0.0.1"));
  EXPECT_EQ("T 2 1", peers[2].sessions.back());
  peers.Join(1, peers[1].found.back());
  ASSERT_TRUE(peers.Until([&] { return peers[1].joined != 99; }));
  EXPECT_EQ(0, peers[1].joined);
  EXPECT_FALSE(peers(0).CanAcceptNewPlayers());
  peers.Join(2, peers[2].found.back());
  ASSERT_TRUE(peers.Until([&] { return peers[2].joined != 99; }));
  EXPECT_EQ(-3, peers[2].joined);
  // A full session is no longer found.
  EXPECT_FALSE(peers.Find(2, "", 300));

  // A host that admits nobody more refuses the join (and stops answering searches).
  CommsPeers others(2);
  // Reset, or the 0 from the first host would pass the check even if the callback never ran.
  hosted = 99;
  others(0).CreateGame([&](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP, cString("U"),
                       cString("h"), cString(), 4);
  ASSERT_EQ(0, hosted);
  ASSERT_TRUE(others.Find(1));
  others(0).SetAllowNewPlayers(false);
  others.Join(1, others[1].found.back());
  ASSERT_TRUE(others.Until([&] { return others[1].joined != 99; }));
  EXPECT_EQ(-1, others[1].joined);
  EXPECT_EQ(1, others(0).GetNumConnectedPlayers());
}

TEST(CommsSystemTest, KicksAndTerminationsReachTheRightPlayers) {
  CommsPeers peers(3);
  peers.Session();
  const CommsSystem::PlayerID c2 = peers(2).GetMyID();
  // -2 answers a kick by a player that is not the host; nobody is removed by it.
  EXPECT_EQ(-2, peers(1).KickPlayer(c2));
  EXPECT_EQ(0, peers(0).KickPlayer(c2));
  // The kicked player hears Kicked with player id 0, because the event is about its session; the
  // others hear PlayerLeft with its id.
  ASSERT_TRUE(peers.Until([&] {
    return peers[2].Has(0, Kicked) && peers[1].Has(c2, PlayerLeft) && peers[0].Has(c2, PlayerLeft);
  }));
  EXPECT_EQ(2, peers(0).GetNumConnectedPlayers());
  EXPECT_EQ(0, peers[2].Count(ConnectionLost));

  int steps = 0;
  // TerminateGame calls this while it runs, and the tick inside comes back into the same service.
  // The counter shows that a successful termination makes one step and a refused one none.
  peers(0).SetStepFunction([&] {
    ++steps;
    peers(0).Tick(false);
  });
  EXPECT_EQ(-1, peers(1).TerminateGame());
  EXPECT_EQ(0, peers(0).TerminateGame());
  EXPECT_EQ(1, steps);
  // Before the close, the session is over but this is still the host: the layer refuses
  // a second termination, and so does the service.
  EXPECT_EQ(-1, peers(0).TerminateGame());
  EXPECT_EQ(1, steps);
  ASSERT_TRUE(peers.Until([&] { return peers[1].Has(0, HostTerminatedSession); }));
  EXPECT_TRUE(peers[0].Has(0, HostTerminatedSession));
  // The next tick closed the host's peer and made a fresh one.
  EXPECT_FALSE(peers(0).IsHost());
  EXPECT_EQ(-1, peers(0).TerminateGame());
  // The client's own record went with its session; its id did not.
  const CommsSystem::PlayerID c1 = peers(1).GetMyID();
  EXPECT_NE(0u, c1);
  EXPECT_EQ(-1, peers(1).GetLocalPlayerIndex());
  // Without a session the host id falls back to the player's own id.
  EXPECT_EQ(c1, peers(1).GetHostID());
  EXPECT_EQ(0, peers(1).SetPlayerName(cString("again")));
  const std::uint8_t byte = 1;
  // Sending to everybody still succeeds without a session, and the self copy arrives with the old
  // id as its sender.
  EXPECT_TRUE(peers(1).Send(&byte, 1, 0, true, false));
  peers.Ticks(1);
  EXPECT_EQ(c1, peers[1].received.back().second);
}

// What was queued before the close goes out before the player leaves; its local delivery
// waits for the next tick as before.
TEST(CommsSystemTest, AClosingClientSendsWhatItQueuedLeavesAndKeepsItsLocalDeliveries) {
  CommsPeers peers(3);
  peers.Session();
  const CommsSystem::PlayerID c2 = peers(2).GetMyID();
  const std::uint8_t byte = 5;
  // To everybody and itself, so the one message has three deliveries to follow: two over the
  // session and one local.
  peers(2).Send(&byte, 1, 0, true, false);
  // CloseGame records the wish and the next Tick carries it out; that is why a message queued
  // before it still travels.
  EXPECT_EQ(0, peers(2).CloseGame());
  peers(2).Tick(true);  // sends the queued message, closes; the local delivery waits
  EXPECT_TRUE(peers[2].received.empty());
  peers(2).Tick(true);
  ASSERT_EQ(1u, peers[2].received.size()) << "delivered here";
  ASSERT_TRUE(
      peers.Until([&] { return peers[0].Has(c2, PlayerLeft) && peers[1].Has(c2, PlayerLeft); }));
  // The extra ticks give a duplicate time to show up before the counts are checked for exactly
  // one.
  peers.Ticks(5);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(1u, peers[i].received.size()) << "sent before the close, to player " << i;
    EXPECT_EQ(Bytes{5}, peers[i].received[0].first);
    EXPECT_EQ(c2, peers[i].received[0].second);
  }
  // After the close its table still lists the session's players.
  EXPECT_EQ(3, peers(2).GetNumConnectedPlayers());
  EXPECT_EQ(cString("Host"), peers(2).GetPlayerName(peers(0).GetMyID()));
  EXPECT_EQ(2, peers(0).GetNumConnectedPlayers());
}

TEST(CommsSystemTest, NoticesFromTheLayerAreCheckedBeforeTheyAreTaken) {
  CommsPeers peers(1);
  CommsSystem& comms = peers(0);
  cDebugOutputCapture capture;
  // Received messages: none of 0 bytes or over 32767, the length as 16 bits.
  Bytes big(40000, 1), fine(300, 2);
  // bytes is the buffer and size what the notice claims, so the first row is empty although its
  // buffer is not. 32767 is the largest signed 16-bit length: 32768 would turn into -32768, and
  // 40000 into -25536.
  const struct {
    Bytes* bytes;
    DWORD size;
    bool taken;
  } receives[] = {
      {&fine, 0, false}, {&big, 40000, false}, {&big, 32768, false}, {&fine, 300, true}};
  for (const auto& r : receives) {
    peers[0].received.clear();
    // 5 is the sender's id, which needs no record in the table to be passed on.
    DPNMSG_RECEIVE message{sizeof message, 5, r.bytes->data(), r.size};
    EXPECT_EQ(0, Notify(comms, DPN_MSGID_RECEIVE, &message));
    EXPECT_EQ(r.taken, !peers[0].received.empty()) << r.size;
  }
  // The loop clears the record at each row, so entry 0 is the message of the last row, the one
  // that was taken.
  EXPECT_EQ(300u, peers[0].received[0].first.size());
  EXPECT_EQ(5u, peers[0].received[0].second);

  // Terminate data: only 0 and 1 have their own codes.
  const struct {
    // Four bytes are read as one number, lowest byte first, so {1, 0, 0, 0} is 1. The single byte
    // 1 is too short for that and counts as a lost connection, like an absent buffer.
    Bytes data;
    bool present;
    int code;
  } ends[] = {{Bytes{0, 0, 0, 0}, true, Kicked},
              {Bytes{1, 0, 0, 0}, true, HostTerminatedSession},
              {Bytes{7, 0, 0, 0}, true, ConnectionLost},
              {Bytes{1}, true, ConnectionLost},
              {Bytes{}, false, ConnectionLost}};
  for (auto e : ends) {
    peers[0].events.clear();
    DPNMSG_TERMINATE_SESSION message{sizeof message, 0, e.present ? e.data.data() : nullptr,
                                     DWORD(e.data.size())};
    Notify(comms, DPN_MSGID_TERMINATE_SESSION, &message);
    ASSERT_EQ(1u, peers[0].events.size());
    EXPECT_EQ(0u, peers[0].events[0].first);
    EXPECT_EQ(e.code, peers[0].events[0].second);
  }

  // A host named by a migration notice; an unknown destroy; a notice nobody handles.
  comms.SetSinglePlayer();
  peers[0].events.clear();
  DPNMSG_HOST_MIGRATE migrate{sizeof migrate, 1};
  Notify(comms, DPN_MSGID_HOST_MIGRATE, &migrate);
  EXPECT_TRUE(comms.IsHost());
  EXPECT_TRUE(peers[0].Has(1, MigratedHost));
  migrate.dpnidNewHost = 9;
  Notify(comms, DPN_MSGID_HOST_MIGRATE, &migrate);
  EXPECT_FALSE(comms.IsHost());
  EXPECT_EQ(1u, comms.GetHostID()) << "no record for 9: the local id";
  capture.Clear();
  DPNMSG_DESTROY_PLAYER destroy{sizeof destroy, 77, DPNDESTROYPLAYERREASON_NORMAL};
  Notify(comms, DPN_MSGID_DESTROY_PLAYER, &destroy);
  EXPECT_EQ(1, capture.CountAsserts());
  EXPECT_EQ(1, comms.GetNumConnectedPlayers());
  DPNMSG_ASYNC_OP_COMPLETE sent{sizeof sent, 1, 0};
  EXPECT_EQ(0, Notify(comms, DPN_MSGID_SEND_COMPLETE, &sent));
  EXPECT_TRUE(capture.Contains("Unhandled message type: 0xffff0014"));
}

// The layer lets go a player that takes too little of what is sent to it, and says so
// with its DESTROY_PLAYER: the service names the player in the log; another leave is
// not reported so.
TEST(CommsSystemTest, APlayerLetGoForWhatWaitedForItIsNamed) {
  CommsPeers peers(3);
  peers.Session();
  CommsSystem& host = peers(0);
  const CommsSystem::PlayerID c1 = peers(1).GetMyID(), c2 = peers(2).GetMyID();
  cDebugOutputCapture capture;
  // The notice is handed to the host's service alone; the players are still connected in the
  // layer.
  DPNMSG_DESTROY_PLAYER slow{sizeof slow, c1, DPNDESTROYPLAYERREASON_BACKLOG};
  EXPECT_EQ(0, Notify(host, DPN_MSGID_DESTROY_PLAYER, &slow));
  EXPECT_TRUE(capture.Contains("CommsSystem: player \"C1\" (" + std::to_string(c1) +
                               ") took too little of what was sent to it and was let go"));
  EXPECT_TRUE(peers[0].Has(c1, PlayerLeft));
  DPNMSG_DESTROY_PLAYER left{sizeof left, c2, DPNDESTROYPLAYERREASON_NORMAL};
  EXPECT_EQ(0, Notify(host, DPN_MSGID_DESTROY_PLAYER, &left));
  EXPECT_FALSE(capture.Contains("\"C2\""));
  EXPECT_EQ(1, host.GetNumConnectedPlayers());
}

// Who left and why, as the player-event handler of each service hears it.
struct Reasons {
  // Takes the place of the handler that CommsPeers installed, so that player's events list stops
  // growing. The handler keeps this object's address and reads the reason inside the call, since
  // it is empty again afterwards.
  explicit Reasons(CommsSystem& comms) {
    comms.SetPlayerEventHandler([this, &comms](CommsSystem::PlayerID player, std::int16_t code) {
      heard.push_back({player, code, comms.GetEventReason().ToUTF8()});
    });
  }
  struct Heard {
    CommsSystem::PlayerID player;
    int code;
    std::string reason;
  };
  std::vector<Heard> heard;
};

// A player the host let go (for falling behind what was sent to it, or for silence past
// the peer time-out) or whose connection was lost for silence hears ConnectionLost, the
// code scripts know, with the reason beside it (and the log says it); the host hears
// PlayerLeft with its reason. A session lost or ended otherwise, and a player that left
// at its own wish, have no reason, and the reason lasts only for the handler's call. The
// time-out is the layer's setting, in seconds.
TEST(CommsSystemTest, APlayerLetGoOrLostHearsWhyBesideItsCode) {
  // The new settings go in before the CommsPeers is built, and the saved ones come back after its
  // block: its destructor writes back the settings it found, the 2500 ms, so restoring earlier
  // would be undone.
  const plat::dplay8::Settings saved = plat::dplay8::GetSettings();
  plat::dplay8::Settings settings = saved;
  settings.peerTimeoutMs = 2500;
  plat::dplay8::SetSettings(settings);
  {
    CommsPeers peers(2);
    peers.Session();
    CommsSystem& host = peers(0);
    CommsSystem& guest = peers(1);
    const CommsSystem::PlayerID c1 = guest.GetMyID();
    Reasons atHost(host), atGuest(guest);
    cDebugOutputCapture capture;

    struct Left {
      const char* name;
      DWORD why;
      // reason is what the handler reads; line is a piece of the log. Where reason is empty, line
      // must be absent instead, so the last row gives the bare quoted name, which would match
      // more.
      std::string reason;
      std::string line;
    } leaves[] = {
        {"fell behind", DPNDESTROYPLAYERREASON_BACKLOG,
         "let go: it fell behind what was sent to it",
         "CommsSystem: player \"C1\" (" + std::to_string(c1) +
             ") took too little of what was sent to it and was let go"},
        {"not heard", DPNDESTROYPLAYERREASON_NOTHEARD,
         "let go: the host heard nothing from it for 2.5 s",
         "CommsSystem: player \"C1\" (" + std::to_string(c1) +
             ") was let go: the host heard nothing from it for 2.5 s"},
        {"lost", DPNDESTROYPLAYERREASON_CONNECTIONLOST,
         "its connection was lost: it heard nothing from the host for 2.5 s",
         "CommsSystem: player \"C1\" (" + std::to_string(c1) +
             ") left: its connection was lost: it heard nothing from the host for 2.5 s"},
        {"left", DPNDESTROYPLAYERREASON_NORMAL, "", "\"C1\""},
    };
    for (const Left& c : leaves) {
      atHost.heard.clear();
      capture.Clear();
      DPNMSG_DESTROY_PLAYER destroyed{sizeof destroyed, c1, c.why};
      EXPECT_EQ(0, Notify(host, DPN_MSGID_DESTROY_PLAYER, &destroyed));
      ASSERT_EQ(1u, atHost.heard.size()) << c.name;
      EXPECT_EQ(c1, atHost.heard[0].player) << c.name;
      EXPECT_EQ(PlayerLeft, atHost.heard[0].code) << c.name;
      EXPECT_EQ(c.reason, atHost.heard[0].reason) << c.name;
      EXPECT_EQ(!c.reason.empty(), capture.Contains(c.line)) << c.name;
      EXPECT_EQ(cString(), host.GetEventReason()) << c.name;
      // Back in the table for the next case.
      DPNMSG_CREATE_PLAYER created{sizeof created, c1};
      // The notice carries the id alone, yet the next row expects the name C1 in the log again.
      // Whatever this raises is cleared at the top of the loop.
      EXPECT_EQ(0, Notify(host, DPN_MSGID_CREATE_PLAYER, &created));
    }

    struct Case {
      const char* name;
      // The first six rows are decided by result and carry no data; the last two have DPN_OK, and
      // there the four data bytes choose the code, 1 for a terminated session and 0 for a kick.
      HRESULT result;
      std::vector<std::uint8_t> data;
      int code;
      std::string reason;
      // Rows without a reason hold the start that the other lines share, and the log may not
      // contain it.
      std::string line;
    } cases[] = {
        {"let go",
         DPNERR_BACKLOG,
         {},
         ConnectionLost,
         "let go by the host: this game fell behind what was sent to it",
         "CommsSystem: the host let this game go: it fell behind what was sent to it"},
        {"not heard",
         DPNERR_NOTHEARD,
         {},
         ConnectionLost,
         "let go by the host: the host heard nothing from this game for 2.5 s",
         "CommsSystem: the host let this game go: it heard nothing from it for 2.5 s"},
        {"silent host",
         DPNERR_TIMEDOUT,
         {},
         ConnectionLost,
         "the connection was lost: this game heard nothing from the host for 2.5 s",
         "CommsSystem: the connection to the host is lost: nothing came from it for 2.5 s"},
        {"let go for what it sent",
         DPNERR_MISBEHAVED,
         {},
         ConnectionLost,
         "let go by the host: this game sent what no game sends",
         "CommsSystem: the host let this game go: it sent what no game sends"},
        {"a host that sent what no game sends",
         DPNERR_HOSTMISBEHAVED,
         {},
         ConnectionLost,
         "the connection was ended: the host sent what no game sends",
         "CommsSystem: the connection to the host is ended: it sent what no game sends"},
        {"lost", DPNERR_CONNECTIONLOST, {}, ConnectionLost, "", "CommsSystem: the"},
        {"terminated", DPN_OK, {1, 0, 0, 0}, HostTerminatedSession, "", "CommsSystem: the"},
        {"kicked", DPN_OK, {0, 0, 0, 0}, Kicked, "", "CommsSystem: the"},
    };
    for (Case& c : cases) {
      atGuest.heard.clear();
      capture.Clear();
      DPNMSG_TERMINATE_SESSION ended{
          sizeof ended, c.result, c.data.empty() ? nullptr : c.data.data(), DWORD(c.data.size())};
      EXPECT_EQ(0, Notify(guest, DPN_MSGID_TERMINATE_SESSION, &ended));
      ASSERT_EQ(1u, atGuest.heard.size()) << c.name;
      EXPECT_EQ(c.code, atGuest.heard[0].code) << c.name;
      EXPECT_EQ(c.reason, atGuest.heard[0].reason) << c.name;
      EXPECT_EQ(!c.reason.empty(), capture.Contains(c.line)) << c.name;
      EXPECT_EQ(cString(), guest.GetEventReason()) << c.name;
    }
  }
  plat::dplay8::SetSettings(saved);
}

// A search answer as the layer hands it over.
std::int32_t Answer(CommsSystem& comms, std::uint32_t instance, const char16_t* name) {
  DPN_APPLICATION_DESC description{};
  description.dwSize = kApplicationDescSize;
  // Sessions are told apart by this number: the answers share the address, so neither that nor the
  // name can mark a repeat.
  description.guidInstance.Data1 = instance;
  description.dwMaxPlayers = 4;
  description.dwCurrentPlayers = 1;
  std::u16string text(name);
  // The description wants a writable string, so the name is copied into text, which lives until
  // Notify has returned.
  description.pwszSessionName = &text[0];
  boost::shared_ptr<MPAddress> address = GetMPAddressFromIP(cString("127.0.0.1"), 2302);
  DPNMSG_ENUM_HOSTS_RESPONSE message{sizeof message, address->GetAddress(), &description};
  // Hands back the handler's answer: 1 for the very response whose callback stopped the search, 0
  // for the others in the test below.
  return Notify(comms, DPN_MSGID_ENUM_HOSTS_RESPONSE, &message);
}

TEST(CommsSystemTest, EachFoundSessionIsReportedOnceAndTheListIsCapped) {
  CommsPeers peers(1);
  CommsSystem& comms = peers(0);
  std::vector<boost::weak_ptr<MPAddress>> found;
  int stopAfter = 1000;
  ASSERT_EQ(0, comms.FindGames(ConnectionType::TCPIP, cString(),
                               [&](const cString&, std::int16_t, std::int16_t,
                                   boost::weak_ptr<MPAddress> address) {
                                 found.push_back(address);
                                 if (int(found.size()) == stopAfter) comms.StopFindingGames();
                               }));
  // The second answer has the same instance as the first and must be skipped; the list then fills
  // up to kMaxFoundHosts and takes no more.
  for (std::uint32_t i = 0; i < 100; ++i) {
    Answer(comms, i, u"S");
    Answer(comms, i, u"S");
  }
  EXPECT_EQ(CommsSystem::kMaxFoundHosts, found.size());
  ASSERT_FALSE(found[0].expired());
  EXPECT_EQ(cString("127.0.0.1"), GetIPFromAddress(found[0].lock()->GetAddress()));
  EXPECT_EQ(2302, GetPortFromAddress(found[0].lock()->GetAddress()));

  // A new search forgets the old addresses and reports the sessions again; a callback
  // that stops the search hears no more.
  found.clear();
  boost::weak_ptr<MPAddress> old;
  stopAfter = 2;
  ASSERT_EQ(0, comms.FindGames(ConnectionType::TCPIP, cString(),
                               [&](const cString&, std::int16_t, std::int16_t,
                                   boost::weak_ptr<MPAddress> address) {
                                 found.push_back(address);
                                 if (int(found.size()) == stopAfter) comms.StopFindingGames();
                               }));
  // Instances 1 to 3 were already answered in the first search, so hearing 1 and 2 here shows that
  // the new search forgot them. 3 comes after the stop and is dropped.
  EXPECT_EQ(0, Answer(comms, 1, u"S"));
  EXPECT_EQ(1, Answer(comms, 2, u"S")) << "the callback stopped the search";
  EXPECT_EQ(0, Answer(comms, 3, u"S"));
  EXPECT_EQ(2u, found.size());
  old = found[0];
  EXPECT_FALSE(old.expired()) << "found sessions stay joinable";
  // Starting a third search, not stopping the second, is what releases the old addresses.
  ASSERT_EQ(0, comms.FindGames(
                   ConnectionType::TCPIP, cString(),
                   [](const cString&, std::int16_t, std::int16_t, boost::weak_ptr<MPAddress>) {}));
  EXPECT_TRUE(old.expired());
  int result = 99;
  // An expired address is refused within the call, which reports -1 without a tick.
  comms.JoinGameActual([&](std::int16_t r) { result = r; }, old, cString("x"), cString());
  EXPECT_EQ(-1, result);
}

TEST(CommsSystemTest, FindGamesRefusesWhatItCannotSearch) {
  CommsPeers peers(1);
  auto ignore = [](const cString&, std::int16_t, std::int16_t, boost::weak_ptr<MPAddress>) {};
  EXPECT_EQ(-1, peers(0).FindGames(ConnectionType::Modem, cString(), ignore));
  EXPECT_EQ(-1, peers(0).FindGames(ConnectionType::IPX, cString(), ignore));
  EXPECT_EQ(-1, peers(0).FindGames(ConnectionType::LAN, cString(), ignore));
  EXPECT_EQ(-1, peers(0).FindGames(ConnectionType::TCPIP, cString(1024, u'h'), ignore));
  EXPECT_EQ(0, peers(0).FindGames(ConnectionType::TCPIP, cString("127.0.0.1"), ignore));
  // The one search that started took the service out of the single-player state it begins in.
  EXPECT_FALSE(peers(0).IsSinglePlayerGame());
  cDebugOutputCapture capture;
  peers(0).FindGames(ConnectionType::TCPIP, cString(), CommsSystem::FindGamesCallback());
  EXPECT_TRUE(capture.Contains("callback is null"));
}

TEST(CommsSystemTest, LongNamesTravelCutTo128Units) {
  CommsPeers peers(2);
  peers.Session();
  // One UTF-16 unit but two UTF-8 bytes per character, so a cut at 128 bytes would leave 64
  // characters and fail below.
  const cString longName(200, u'\u00e9');
  EXPECT_EQ(0, peers(1).SetPlayerName(longName));
  const CommsSystem::PlayerID c1 = peers(1).GetMyID();
  // The host learns the name through the session, so this has to be waited for; by then the
  // owner's own event must have come as well.
  ASSERT_TRUE(peers.Until([&] { return peers[0].Has(c1, PlayerUpdated); }));
  EXPECT_EQ(cString(128, u'\u00e9'), peers(0).GetPlayerName(c1));
  EXPECT_TRUE(peers[1].Has(c1, PlayerUpdated)) << "the local change is reported too";
}

TEST(ApplicationGuidTest, TheSameNameGivesTheSameGuidAndOnlyItsSessionsAreFound) {
  EXPECT_TRUE(MakeApplicationGuid(cString("Vantrell")) == MakeApplicationGuid(cString("Vantrell")));
  EXPECT_FALSE(MakeApplicationGuid(cString("Vantrell")) == MakeApplicationGuid(cString("Vantrel")));

  CommsPeers peers(2);
  std::int16_t hosted = 99;
  // Set after the CommsPeers is built, whose destructor brings back the earlier application. The
  // name in force at CreateGame and at FindGames decides which sessions meet.
  xSetApplicationSettings(nullptr, ApplicationSettings(cString("GameA")));
  peers(0).CreateGame([&](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP, cString("A"),
                      cString("h"), cString(), 4);
  ASSERT_EQ(0, hosted);
  xSetApplicationSettings(nullptr, ApplicationSettings(cString("GameB")));
  // A search that must find nothing runs for its whole time, hence 300 ms in place of the default
  // minute.
  EXPECT_FALSE(peers.Find(1, "", 300)) << "another application's session";
  xSetApplicationSettings(nullptr, ApplicationSettings(cString("GameA")));
  EXPECT_TRUE(peers.Find(1));
  xSetApplicationSettings(nullptr, ApplicationSettings(cString()));
}

}  // namespace
