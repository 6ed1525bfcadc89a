/*
 * Runs hosts and clients side by side in one process and checks the notices their handlers get and
 * the codes their calls return. The fixture picks the backend and gives each test its own
 * application GUID; most tests then let HostAndJoin build a settled session, act on it, and pump
 * the listed peers until the expected notices have come. A peer left out of a pump's list is not
 * worked by it, so each wait names everyone who has a part in it. The last tests use ENet alone
 * and look at open sockets and port numbers.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "compat/dplay8/DPlay8.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace {

using plat::dplay8::Backend;
using test::Bytes;
using test::TestPeer;

// gtest adds this to the name of each test, so it may hold no spaces or punctuation.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Enet ? "Enet" : "InProcess";
}

// Every test runs on both backends: ENet on 127.0.0.1 and the in-process switchboard.
class PeerTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A new GUID for each test keeps a search from finding a session that an earlier test in this
  // process hosted.
  PeerTest() : m_scope(GetParam()), m_application(test::MakeGuid(NextSeed())) {}

  // The first seed is 101. Tests that need a second, separate session draw another one from here.
  static std::uint32_t NextSeed() {
    static std::uint32_t seed = 100;
    return ++seed;
  }

  // A host with its data, then clients that searched by broadcast and joined.
  void HostAndJoin(TestPeer& host, std::vector<TestPeer*> clients, DWORD maxPlayers = 4) {
    // The data is set before hosting, so it is in place when the first client is introduced to the
    // host.
    ASSERT_EQ(DPN_OK, host.SetData("host"));
    ASSERT_EQ(DPN_OK, host.Host(m_application, maxPlayers));
    std::vector<TestPeer*> all{&host};
    int n = 0;
    // Clients join strictly one after another, so their order in the list is the order in which
    // the host got to know them; the termination test relies on that.
    for (TestPeer* client : clients) {
      // Added before its search begins, since the waits below must work this client as well as
      // those already joined.
      all.push_back(client);
      ASSERT_EQ(DPN_OK, client->SetData("client" + std::to_string(++n)));
      ASSERT_EQ(DPNSUCCESS_PENDING, client->Search(m_application));
      ASSERT_TRUE(test::PumpUntil(all, [&] { return !client->m_found.empty(); }));
      // Ends the search before the join, so that answers to later probes do not mix with the
      // notices a test counts.
      ASSERT_EQ(DPN_OK,
                client->m_peer->CancelAsyncOperation(client->m_searchHandle, DPNCANCEL_ENUM));
      ASSERT_EQ(DPNSUCCESS_PENDING, client->Join(m_application, client->m_found[0].get()));
      ASSERT_TRUE(test::PumpUntil(all, [&] { return client->Count(DPN_MSGID_CONNECT_COMPLETE); }));
      ASSERT_EQ(DPN_OK, client->Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
    }
    // Everybody has heard of everybody.
    ASSERT_TRUE(test::PumpUntil(all, [&] {
      for (TestPeer* peer : all)
        if (peer->Count(DPN_MSGID_CREATE_PLAYER) != int(all.size())) return false;
      return true;
    }));
  }

  test::BackendScope m_scope;
  GUID m_application;
};

TEST_P(PeerTest, FoundByBroadcastAndByAddressJoinedAndIntroduced) {
  TestPeer host, c1, c2;
  ASSERT_EQ(DPN_OK, host.SetData("host"));
  ASSERT_EQ(DPN_OK, host.Host(m_application, 4, u"Friday"));
  // The host's own player arrives inside Host.
  ASSERT_EQ(1u, host.m_notices.size());
  // Nothing has been pumped yet, so this notice can only have come from within the call to Host.
  const DPNID hostId = host.m_notices[0].player;
  EXPECT_EQ(DPN_MSGID_CREATE_PLAYER, host.m_notices[0].type);

  ASSERT_EQ(DPN_OK, c1.SetData("one"));
  ASSERT_EQ(DPNSUCCESS_PENDING, c1.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&host, &c1}, [&] { return !c1.m_found.empty(); }));
  const test::Notice answer = c1.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0];
  EXPECT_EQ(u"Friday", answer.sessionName);
  EXPECT_EQ(4u, answer.maxPlayers);
  // The host's own player counts: one of four places is taken before anybody joins.
  EXPECT_EQ(1u, answer.currentPlayers);
  EXPECT_EQ("127.0.0.1", answer.host);
  const plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  // The range includes its first port and stops short of firstPort + portCount.
  EXPECT_GE(answer.port, settings.firstPort);
  EXPECT_LT(answer.port, DWORD(settings.firstPort + settings.portCount));
  EXPECT_GE(host.Count(DPN_MSGID_ENUM_HOSTS_QUERY), 1);

  // The search ends first: on a loaded machine the join may take longer than the time
  // between two rounds of probes, whose answers would come between the join's notices.
  ASSERT_EQ(DPN_OK, c1.m_peer->CancelAsyncOperation(c1.m_searchHandle, DPNCANCEL_ENUM));
  // Marks where the join's notices begin. With the search over, exactly three must follow.
  const std::size_t searched = c1.m_notices.size();
  ASSERT_EQ(DPNSUCCESS_PENDING, c1.Join(m_application, c1.m_found[0].get()));
  ASSERT_TRUE(test::PumpUntil({&host, &c1}, [&] { return c1.Count(DPN_MSGID_CONNECT_COMPLETE); }));
  // The joiner's own player, the players already there, then the outcome.
  ASSERT_EQ(3u, c1.m_notices.size() - searched);
  const std::vector<test::Notice> joined(c1.m_notices.begin() + std::ptrdiff_t(searched),
                                         c1.m_notices.end());
  const DPNID c1Id = joined[0].player;
  EXPECT_EQ(DPN_MSGID_CREATE_PLAYER, joined[0].type);
  EXPECT_EQ(DPN_MSGID_CREATE_PLAYER, joined[1].type);
  EXPECT_EQ(hostId, joined[1].player);
  EXPECT_EQ(DPN_MSGID_CONNECT_COMPLETE, joined[2].type);
  EXPECT_EQ(DPN_OK, joined[2].result);
  EXPECT_EQ(c1Id, joined[2].player);
  // The host is waited for separately: the joiner's completion does not show that the host's
  // handler has had its notice.
  ASSERT_TRUE(
      test::PumpUntil({&host, &c1}, [&] { return host.Count(DPN_MSGID_CREATE_PLAYER) == 2; }));
  EXPECT_EQ(1, host.Count(DPN_MSGID_INDICATE_CONNECT));
  // Entry 0 is the host's own player, so the first client is entry 1. Both sides must use the same
  // id for it.
  EXPECT_EQ(c1Id, host.Players(DPN_MSGID_CREATE_PLAYER)[1]);

  // The second client searches at the host's address.
  ASSERT_EQ(DPN_OK, c2.SetData("two"));
  // Naming an address sends the probes there, where the earlier search without one went by
  // broadcast. This search is left running; the checks after it count notices by kind, so more
  // answers do no harm.
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Search(m_application, "127.0.0.1"));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] { return !c2.m_found.empty(); }));
  EXPECT_EQ(2u, c2.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].currentPlayers);
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Join(m_application, c2.m_found[0].get()));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return host.Count(DPN_MSGID_CREATE_PLAYER) == 3 && c1.Count(DPN_MSGID_CREATE_PLAYER) == 3 &&
           c2.Count(DPN_MSGID_CREATE_PLAYER) == 3;
  }));
  const DPNID c2Id = c2.LocalId();
  // Every peer knows every player by the same id, with its data and its flags.
  std::vector<DPNID> ids{hostId, c1Id, c2Id};
  // Zero cannot be a player's id because Send takes it to mean everybody.
  for (DPNID id : ids) {
    EXPECT_NE(0u, id);
    EXPECT_NE(1u, id);
  }
  // Sorting puts equal ids next to each other, so a single pass finds any duplicate.
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
  struct Expected {
    TestPeer* peer;
    DPNID player;
    std::string data;
    DWORD flags;
  };
  // The local flag depends on who is asking, the host flag does not: the host's player carries
  // both on the host itself and just the host flag on c1.
  const Expected table[] = {
      {&host, hostId, "host", DPNPLAYER_LOCAL | DPNPLAYER_HOST},
      {&host, c2Id, "two", 0},
      {&c1, hostId, "host", DPNPLAYER_HOST},
      {&c1, c1Id, "one", DPNPLAYER_LOCAL},
      {&c1, c2Id, "two", 0},
      {&c2, c1Id, "one", 0},
      {&c2, c2Id, "two", DPNPLAYER_LOCAL},
  };
  for (const Expected& row : table) {
    std::string data;
    // Starts at a value no row expects, so a call that left the flags alone would fail the
    // comparison, even in the rows that expect 0.
    DWORD flags = 99;
    ASSERT_TRUE(row.peer->Info(row.player, &data, &flags)) << row.data;
    EXPECT_EQ(row.data, data);
    EXPECT_EQ(row.flags, flags) << row.data;
  }
}

TEST_P(PeerTest, MessagesGoWhereTheyAreSentWithTheTrueSender) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  const DPNID hostId = host.LocalId(), c1Id = c1.LocalId(), c2Id = c2.LocalId();
  std::vector<TestPeer*> all{&host, &c1, &c2};
  struct Case {
    const char* what;
    TestPeer* from;
    DPNID target;
    DPNID sender;
    bool toHost, toC1, toC2;
  };
  // Target 0 reaches everybody but the sender. A message between two clients passes through the
  // host, which must neither hand it to its own handler nor put its own id on it.
  const Case cases[] = {
      {"host to all", &host, 0, hostId, false, true, true},
      {"host to c2", &host, c2Id, hostId, false, false, true},
      {"c1 to all", &c1, 0, c1Id, true, false, true},
      {"c1 to the host", &c1, hostId, c1Id, true, false, false},
      {"c1 to c2, relayed", &c1, c2Id, c1Id, false, false, true},
      {"c2 to c1, relayed", &c2, c1Id, c2Id, false, true, false},
  };
  // Gives each case a different first byte, so a message arriving late from an earlier case would
  // not pass for this one's.
  std::uint8_t mark = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the join's and the previous case's notices, so the counts below start from zero.
    for (TestPeer* peer : all) peer->m_notices.clear();
    const Bytes payload{++mark, 2, 3};
    ASSERT_EQ(DPN_OK, c.from->Send(c.target, payload));
    const int expected = int(c.toHost) + int(c.toC1) + int(c.toC2);
    // The sum says only that enough messages arrived somewhere; who got them is checked
    // afterwards.
    ASSERT_TRUE(test::PumpUntil(all, [&] {
      return host.Count(DPN_MSGID_RECEIVE) + c1.Count(DPN_MSGID_RECEIVE) +
                 c2.Count(DPN_MSGID_RECEIVE) ==
             expected;
    }));
    // A stray copy might come after the expected ones, so the peers work a little longer before
    // the counts are judged.
    test::PumpFor(all, 50);
    const bool got[] = {host.Count(DPN_MSGID_RECEIVE) == 1, c1.Count(DPN_MSGID_RECEIVE) == 1,
                        c2.Count(DPN_MSGID_RECEIVE) == 1};
    EXPECT_EQ(c.toHost, got[0]);
    EXPECT_EQ(c.toC1, got[1]);
    EXPECT_EQ(c.toC2, got[2]);
    for (TestPeer* peer : all) {
      for (const test::Notice& received : peer->Of(DPN_MSGID_RECEIVE)) {
        EXPECT_EQ(c.sender, received.player);
        EXPECT_EQ(payload, received.bytes);
      }
    }
  }
}

TEST_P(PeerTest, OneSendersMessagesArriveInOrderAndWhole) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  const int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    // Sizes run from 1 to 3,000 and are all different, as 97 and 3,000 share no factor: message 30
    // has 2,911 bytes, message 31 has 8. At least one byte is there for the next line to write to.
    Bytes payload(std::size_t(1 + (i * 97) % 3000), std::uint8_t(i));
    payload[0] = std::uint8_t(i >> 8);
    ASSERT_EQ(DPN_OK, c1.Send(0, payload));
  }
  // Exactly the largest size allowed; one byte more is refused, as a later test checks.
  Bytes largest(kMaxMessageSize, 0x5A);
  ASSERT_EQ(DPN_OK, c1.Send(0, largest));
  // One more than kCount, for the largest message sent after the numbered ones.
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return c2.Count(DPN_MSGID_RECEIVE) == kCount + 1 && host.Count(DPN_MSGID_RECEIVE) == kCount + 1;
  }));
  const std::vector<test::Notice> received = c2.Of(DPN_MSGID_RECEIVE);
  for (int i = 0; i < kCount; ++i) {
    // As no two sizes are alike, the size alone shows that message i stands in place i, neither
    // swapped, lost nor joined to another.
    ASSERT_EQ(std::size_t(1 + (i * 97) % 3000), received[std::size_t(i)].bytes.size()) << i;
    EXPECT_EQ(std::uint8_t(i >> 8), received[std::size_t(i)].bytes[0]);
  }
  // The whole content is compared here, so a piece lost or misplaced inside the largest message
  // would show.
  EXPECT_EQ(largest, received.back().bytes);
}

TEST_P(PeerTest, InformationChangesReachEveryPeer) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  ASSERT_EQ(DPN_OK, c1.SetData("renamed"));
  // The local notice comes inside SetPeerInfo.
  EXPECT_EQ(std::vector<DPNID>{c1.LocalId()}, c1.Players(DPN_MSGID_PEER_INFO));
  // Waits for exactly one notice at each of the others. The sender's own was checked before any
  // pumping.
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return host.Count(DPN_MSGID_PEER_INFO) == 1 && c2.Count(DPN_MSGID_PEER_INFO) == 1;
  }));
  for (TestPeer* peer : {&host, &c2}) {
    std::string data;
    DWORD flags = 0;
    EXPECT_EQ(c1.LocalId(), peer->Of(DPN_MSGID_PEER_INFO)[0].player);
    // The notice names just the player; the new data is asked for separately and must already be
    // stored.
    ASSERT_TRUE(peer->Info(c1.LocalId(), &data, &flags));
    EXPECT_EQ("renamed", data);
  }
}

// The hello goes with the data of the join's start; data set while the join is on its
// way follows the welcome, and the host and the others take it.
TEST_P(PeerTest, InformationChangedWhileJoiningReachesEveryPeer) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1});
  ASSERT_EQ(DPN_OK, c2.SetData("before"));
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] { return !c2.m_found.empty(); }));
  // Handle 0 together with DPNCANCEL_ENUM ends the running search without naming its handle.
  ASSERT_EQ(DPN_OK, c2.m_peer->CancelAsyncOperation(0, DPNCANCEL_ENUM));
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Join(m_application, c2.m_found[0].get()));
  // Set straight after Join with no pumping between, so the peer has not yet been worked to take
  // the host's reply when its data changes.
  ASSERT_EQ(DPN_OK, c2.SetData("after"));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    // Until a peer has the player, Info fails and the wait goes on; "before" is likewise taken as
    // not there yet. The joiner's completion is looked at once both others hold the new data.
    for (TestPeer* peer : {&host, &c1}) {
      std::string data;
      DWORD flags = 0;
      if (!peer->Info(c2.LocalId(), &data, &flags) || data != "after") return false;
    }
    return c2.Count(DPN_MSGID_CONNECT_COMPLETE) == 1;
  }));
  EXPECT_EQ(DPN_OK, c2.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  std::string data;
  DWORD flags = 0;
  // The joiner's own record must hold the later data too, and not fall back to what its hello
  // carried.
  ASSERT_TRUE(c2.Info(c2.LocalId(), &data, &flags));
  EXPECT_EQ("after", data);
}

TEST_P(PeerTest, KickedPlayerGetsTheDataAndTheOthersSeeItLeave) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  const DPNID c2Id = c2.LocalId();
  // Four zero bytes on purpose: they must arrive as data, and not be taken for a kick without any.
  const std::uint32_t code = 0;
  // A client's attempt is refused and must change nothing: the host's call right after still finds
  // the player there.
  EXPECT_EQ(DPNERR_NOTHOST, c1.m_peer->DestroyPeer(c2Id, &code, 4, 0));
  ASSERT_EQ(DPN_OK, host.m_peer->DestroyPeer(c2Id, &code, 4, 0));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return c2.Count(DPN_MSGID_TERMINATE_SESSION) == 1 && c1.Count(DPN_MSGID_DESTROY_PLAYER) == 1 &&
           host.Count(DPN_MSGID_DESTROY_PLAYER) == 1;
  }));
  EXPECT_EQ(std::vector<DPNID>{c2Id}, host.Players(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(std::vector<DPNID>{c2Id}, c1.Players(DPN_MSGID_DESTROY_PLAYER));
  const test::Notice ended = c2.Of(DPN_MSGID_TERMINATE_SESSION)[0];
  EXPECT_TRUE(ended.hasData);
  EXPECT_EQ((Bytes{0, 0, 0, 0}), ended.bytes);
  // The kicked peer's session ended: the others left, then itself.
  const std::vector<DPNID> left = c2.Players(DPN_MSGID_DESTROY_PLAYER);
  // The host, c1 and then c2 itself, since for the kicked peer the whole session is over. The
  // notice with the data follows these three.
  ASSERT_EQ(3u, left.size());
  EXPECT_EQ(c2Id, left.back());
  EXPECT_EQ(DPN_MSGID_TERMINATE_SESSION, c2.m_notices.back().type);
  // The other two still play.
  host.m_notices.clear();
  // The host's notices were cleared just before, so any receive it now counts is this one.
  ASSERT_EQ(DPN_OK, c1.Send(0, Bytes{7}));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] { return host.Count(DPN_MSGID_RECEIVE); }));
  // The two errors differ because the host still has a session and just lacks that player, while
  // the kicked peer has no session at all.
  EXPECT_EQ(DPNERR_INVALIDPLAYER, host.Send(c2Id, Bytes{1}));
  EXPECT_EQ(DPNERR_NOCONNECTION, c2.Send(0, Bytes{1}));
}

TEST_P(PeerTest, TerminationEndsTheSessionEverywhereWithItsData) {
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  const std::uint32_t code = 1;
  EXPECT_EQ(DPNERR_NOTHOST, c1.m_peer->TerminateSession(&code, 4, 0));
  const DPNID hostId = host.LocalId();
  // Drops the notices of hosting and joining, so the four counted below are three departures and
  // the end.
  host.m_notices.clear();
  ASSERT_EQ(DPN_OK, host.m_peer->TerminateSession(&code, 4, 0));
  // The host's own notices come inside the call: the others leave, then itself.
  ASSERT_EQ(4u, host.m_notices.size());
  // The order matters here: clients in the order they joined, then the host's own player.
  EXPECT_EQ((std::vector<DPNID>{c1.LocalId(), c2.LocalId(), hostId}),
            host.Players(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(DPN_MSGID_TERMINATE_SESSION, host.m_notices[3].type);
  // The number 1 as its four bytes in memory, lowest first; the clients must receive the same
  // bytes.
  EXPECT_EQ((Bytes{1, 0, 0, 0}), host.m_notices[3].bytes);
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return c1.Count(DPN_MSGID_TERMINATE_SESSION) && c2.Count(DPN_MSGID_TERMINATE_SESSION);
  }));
  for (TestPeer* client : {&c1, &c2}) {
    EXPECT_EQ((Bytes{1, 0, 0, 0}), client->Of(DPN_MSGID_TERMINATE_SESSION)[0].bytes);
    // Each client counts the other two players and itself, its own departure coming last.
    EXPECT_EQ(3, client->Count(DPN_MSGID_DESTROY_PLAYER));
    EXPECT_EQ(client->LocalId(), client->Players(DPN_MSGID_DESTROY_PLAYER).back());
  }
  EXPECT_EQ(DPNERR_NOCONNECTION, host.Send(0, Bytes{1}));
}

TEST_P(PeerTest, ClosingClientLeavesAtOnceAndClosingHostEndsTheSession) {
  // A time-out longer than any wait below: a leave or an end they see was said, not the
  // silence of a peer timed out, however long a loaded machine takes to pass it on.
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  settings.peerTimeoutMs = 180000;
  plat::dplay8::SetSettings(settings);
  TestPeer host, c1, c2;
  HostAndJoin(host, {&c1, &c2});
  const DPNID c2Id = c2.LocalId();
  ASSERT_EQ(DPN_OK, c2.m_peer->Close(0));
  // Counted after Close has returned, so notices given during the call are included and just later
  // ones would raise it.
  const std::size_t heard = c2.m_notices.size();
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] {
    return host.Count(DPN_MSGID_DESTROY_PLAYER) == 1 && c1.Count(DPN_MSGID_DESTROY_PLAYER) == 1;
  }));
  EXPECT_EQ(std::vector<DPNID>{c2Id}, c1.Players(DPN_MSGID_DESTROY_PLAYER));
  EXPECT_EQ(heard, c2.m_notices.size()) << "a closed peer hears nothing more";

  ASSERT_EQ(DPN_OK, host.m_peer->Close(0));
  // c2 stays in the list though it is closed: working a closed peer must do no harm.
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2},
                              [&] { return c1.Count(DPN_MSGID_TERMINATE_SESSION) == 1; }));
  // A host that closes gives no data, unlike one that calls TerminateSession, and the client can
  // tell the two apart by this flag.
  EXPECT_FALSE(c1.Of(DPN_MSGID_TERMINATE_SESSION)[0].hasData);
  // A closed peer may be initialised again.
  EXPECT_EQ(DPNERR_UNINITIALIZED, host.Host(m_application));
}

TEST_P(PeerTest, FullSessionsAndRefusalsEndTheJoin) {
  TestPeer host, c1, c2, c3;
  // With a maximum of 2, the host and c1 fill the session.
  HostAndJoin(host, {&c1}, 2);
  // Full: the searcher still finds the session (the handler decides) but may not join.
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&host, &c1, &c2}, [&] { return !c2.m_found.empty(); }));
  ASSERT_EQ(DPNSUCCESS_PENDING, c2.Join(m_application, c2.m_found[0].get()));
  ASSERT_TRUE(
      test::PumpUntil({&host, &c1, &c2}, [&] { return c2.Count(DPN_MSGID_CONNECT_COMPLETE); }));
  // A full session has a code of its own; a refusal by the handler, further down, gives
  // DPNERR_HOSTREJECTEDCONNECTION.
  EXPECT_EQ(DPNERR_SESSIONFULL, c2.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  EXPECT_EQ(0, c2.Count(DPN_MSGID_CREATE_PLAYER));
  // Refused before the handler is asked: only the first client's join was indicated.
  EXPECT_EQ(1, host.Count(DPN_MSGID_INDICATE_CONNECT));

  // The handler refuses: the join fails with another code; a refused query is silent.
  TestPeer other;
  // A result other than DPN_OK from this notice refuses the joiner.
  other.m_reactions[DPN_MSGID_INDICATE_CONNECT] = [](TestPeer&, const test::Notice&) {
    return HRESULT(-1);
  };
  // A separate application, so that c3's search cannot find the full session.
  const GUID second = test::MakeGuid(NextSeed());
  ASSERT_EQ(DPN_OK, other.Host(second, 4));
  ASSERT_EQ(DPNSUCCESS_PENDING, c3.Search(second));
  ASSERT_TRUE(test::PumpUntil({&other, &c3}, [&] { return !c3.m_found.empty(); }));
  ASSERT_EQ(DPNSUCCESS_PENDING, c3.Join(second, c3.m_found[0].get()));
  ASSERT_TRUE(test::PumpUntil({&other, &c3}, [&] { return c3.Count(DPN_MSGID_CONNECT_COMPLETE); }));
  EXPECT_EQ(DPNERR_HOSTREJECTEDCONNECTION, c3.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  // The one player is the host's own; the refused joiner was never announced to it.
  EXPECT_EQ(1, other.Count(DPN_MSGID_CREATE_PLAYER));

  // Installed after c3 has been dealt with, since that search needed an answer for the join to be
  // tried.
  other.m_reactions[DPN_MSGID_ENUM_HOSTS_QUERY] = [](TestPeer&, const test::Notice&) {
    return HRESULT(-1);
  };
  TestPeer c4;
  ASSERT_EQ(DPNSUCCESS_PENDING, c4.Search(second));
  ASSERT_TRUE(
      test::PumpUntil({&other, &c4}, [&] { return other.Count(DPN_MSGID_ENUM_HOSTS_QUERY) >= 2; }));
  // Gives an answer, had one been sent, time to reach c4 before its list is found empty.
  test::PumpFor({&other, &c4}, 100);
  EXPECT_TRUE(c4.m_found.empty());
}

TEST_P(PeerTest, AJoinerNamingAMaximumRefusesALargerSession) {
  // A session of up to 16 players holding 9: a joiner that takes at most 9 (itself
  // included) refuses the welcome; one that takes 10 joins.
  TestPeer host, c1, c2, c3, c4, c5, c6, c7, c8, small, large;
  // The host and eight clients make the nine players.
  HostAndJoin(host, {&c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8}, 16);
  std::vector<TestPeer*> all = {&host, &c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8, &small, &large};
  // The two limits lie on either side of the edge: nine present and the joiner make ten, too many
  // for 9 and just right for 10. `small` goes first and is refused, so `large` still finds nine.
  for (auto [joiner, most] : {std::pair<TestPeer*, DWORD>{&small, 9}, {&large, 10}}) {
    ASSERT_EQ(DPNSUCCESS_PENDING, joiner->Search(m_application));
    ASSERT_TRUE(test::PumpUntil(all, [&] { return !joiner->m_found.empty(); }));
    // The last argument is the joiner's own limit. The session itself has room for both, its
    // maximum being 16.
    ASSERT_EQ(DPNSUCCESS_PENDING, joiner->Join(m_application, joiner->m_found[0].get(), most));
    ASSERT_TRUE(test::PumpUntil(all, [&] { return joiner->Count(DPN_MSGID_CONNECT_COMPLETE); }));
  }
  EXPECT_EQ(DPNERR_SESSIONFULL, small.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  // The joiner turns the welcome down before any player in it is announced, even its own.
  EXPECT_EQ(0, small.Count(DPN_MSGID_CREATE_PLAYER));
  EXPECT_EQ(DPN_OK, large.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  // Its own player and the nine that were there.
  EXPECT_EQ(10, large.Count(DPN_MSGID_CREATE_PLAYER));
}

TEST_P(PeerTest, OnlyTheSameApplicationIsFoundAndEachAnswerIsPassedOn) {
  TestPeer host, stranger, searcher;
  ASSERT_EQ(DPN_OK, host.Host(m_application, 4));
  ASSERT_EQ(DPN_OK, stranger.Host(test::MakeGuid(NextSeed()), 4));
  ASSERT_EQ(DPNSUCCESS_PENDING, searcher.Search(m_application));
  // Probes repeat, and so do the answers; every answer reaches the handler.
  ASSERT_TRUE(
      test::PumpUntil({&host, &stranger, &searcher}, [&] { return searcher.m_found.size() >= 3; }));
  // The answers come from one host, so they must carry the same instance; a differing one would
  // mean another session had answered.
  for (const test::Notice& answer : searcher.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE))
    EXPECT_TRUE(answer.instance == searcher.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].instance);
  // A probe for another application is dropped before the handler, so the stranger never learns of
  // the search.
  EXPECT_EQ(0, stranger.Count(DPN_MSGID_ENUM_HOSTS_QUERY));
  // A cancelled search hears nothing more.
  ASSERT_EQ(DPN_OK, searcher.m_peer->CancelAsyncOperation(searcher.m_searchHandle, DPNCANCEL_ENUM));
  const std::size_t count = searcher.m_found.size();
  // The pumping goes on for a while so that answers already under way get their chance to arrive
  // and be ignored.
  test::PumpFor({&host, &stranger, &searcher}, 300);
  EXPECT_EQ(count, searcher.m_found.size());
  // A handle that was never given out is an error, not a cancel that quietly does nothing.
  EXPECT_EQ(DPNERR_INVALIDHANDLE, searcher.m_peer->CancelAsyncOperation(12345, 0));
}

TEST_P(PeerTest, HandlersMayJoinCloseAndWorkFromInsideANotice) {
  TestPeer host, joiner, closer;
  ASSERT_EQ(DPN_OK, host.Host(m_application, 4));
  // A local copy for the handler to capture by value; it then needs nothing from the fixture.
  const GUID application = m_application;
  // The search answer's handler cancels the search and joins at once; a DoWork from
  // inside it returns at once.
  joiner.m_reactions[DPN_MSGID_ENUM_HOSTS_RESPONSE] = [application](TestPeer& self,
                                                                    const test::Notice&) {
    // Called while a notice is being handled: it must come back with DPN_OK and not wait for that
    // notice to finish, which would never happen.
    EXPECT_EQ(DPN_OK, self.m_pool->DoWork(100, 0));
    EXPECT_EQ(DPN_OK, self.m_peer->CancelAsyncOperation(self.m_searchHandle, DPNCANCEL_ENUM));
    // The answer just being handled is already in m_found, so its last entry is the host to join.
    EXPECT_EQ(DPNSUCCESS_PENDING, self.Join(application, self.m_found.back().get()));
    return HRESULT(DPN_OK);
  };
  ASSERT_EQ(DPNSUCCESS_PENDING, joiner.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&host, &joiner},
                              [&] { return joiner.Count(DPN_MSGID_CONNECT_COMPLETE) == 1; }));
  EXPECT_EQ(DPN_OK, joiner.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result);
  // The cancel inside the first answer's handler took effect at once, so no second answer was
  // handed over.
  EXPECT_EQ(1u, joiner.m_found.size());

  // A receive handler closes its peer: the notices after it are dropped.
  closer.m_reactions[DPN_MSGID_RECEIVE] = [](TestPeer& self, const test::Notice&) {
    // The peer closes while its own notice is still being delivered, so the layer must not depend
    // on an open session once the handler returns.
    EXPECT_EQ(DPN_OK, self.m_peer->Close(0));
    return HRESULT(DPN_OK);
  };
  ASSERT_EQ(DPNSUCCESS_PENDING, closer.Search(m_application));
  ASSERT_TRUE(test::PumpUntil({&host, &joiner, &closer}, [&] { return !closer.m_found.empty(); }));
  ASSERT_EQ(DPNSUCCESS_PENDING, closer.Join(m_application, closer.m_found[0].get()));
  ASSERT_TRUE(test::PumpUntil({&host, &joiner, &closer},
                              [&] { return closer.Count(DPN_MSGID_CONNECT_COMPLETE) == 1; }));
  // Five messages go out before any pumping, so more may be waiting for the closer when its first
  // one closes it.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(DPN_OK, host.Send(0, Bytes{std::uint8_t(i)}));
  // The host must see the closer leave, and the joiner must still get all five: one peer closing
  // takes nothing from the others.
  ASSERT_TRUE(test::PumpUntil({&host, &joiner, &closer}, [&] {
    return host.Count(DPN_MSGID_DESTROY_PLAYER) == 1 && joiner.Count(DPN_MSGID_RECEIVE) == 5;
  }));
  EXPECT_EQ(1, closer.Count(DPN_MSGID_RECEIVE));
  // The pool works for the others as before.
  ASSERT_EQ(DPN_OK, joiner.Send(0, Bytes{9}));
  ASSERT_TRUE(test::PumpUntil({&host, &joiner}, [&] { return host.Count(DPN_MSGID_RECEIVE); }));
}

TEST_P(PeerTest, CallsOutsideASessionAnswerWithTheirFailures) {
  // A peer that has neither hosted nor joined; the calls answer with different errors although the
  // cause is the same.
  TestPeer peer;
  const std::uint32_t code = 0;
  EXPECT_EQ(DPNERR_NOCONNECTION, peer.Send(0, Bytes{1}));
  EXPECT_EQ(DPNERR_NOTHOST, peer.m_peer->DestroyPeer(5, &code, 4, 0));
  EXPECT_EQ(DPNERR_NOCONNECTION, peer.m_peer->TerminateSession(&code, 4, 0));
  DWORD size = 0;
  // A null buffer with size 0 asks for the size needed, but an unknown player is reported first.
  EXPECT_EQ(DPNERR_INVALIDPLAYER, peer.m_peer->GetPeerInfo(5, nullptr, &size, 0));

  TestPeer host, client;
  HostAndJoin(host, {&client});
  // An empty message is refused at the sender, as is the one a single byte over the largest size
  // on the next line.
  EXPECT_EQ(DPNERR_INVALIDPARAM, client.Send(0, Bytes{}));
  EXPECT_EQ(DPNERR_SENDTOOLARGE, client.Send(0, Bytes(kMaxMessageSize + 1, 1)));
  // Sending to oneself gets the same error as sending to an id nobody has.
  EXPECT_EQ(DPNERR_INVALIDPLAYER, client.Send(client.LocalId(), Bytes{1}));
  EXPECT_EQ(DPNERR_INVALIDPLAYER, client.Send(999, Bytes{1}));
  // The host cannot remove its own player; ending the session is what TerminateSession is for.
  EXPECT_EQ(DPNERR_INVALIDPLAYER, host.m_peer->DestroyPeer(host.LocalId(), &code, 4, 0));
  // The size is one over the limit, and the call must fail on it before reading, as `code` has
  // just four bytes.
  EXPECT_EQ(DPNERR_INVALIDPARAM,
            host.m_peer->TerminateSession(&code, kMaxTerminateDataSize + 1, 0));
  EXPECT_EQ(DPNERR_ALREADYCONNECTED, host.Host(m_application));
  EXPECT_EQ(DPNERR_ALREADYCONNECTED, client.Join(m_application, client.m_found[0].get()));
  DPN_PLAYER_INFO wrong{};
  wrong.dwSize = kPlayerInfoSize;
  wrong.dwInfoFlags = DPNINFO_DATA;
  // One byte short of the fixed length. The call refuses it locally, so such data never gets as
  // far as the host.
  Bytes short_data(kPlayerDataSize - 1, 0);
  wrong.pvData = short_data.data();
  wrong.dwDataSize = DWORD(short_data.size());
  EXPECT_EQ(DPNERR_INVALIDPARAM, client.m_peer->SetPeerInfo(&wrong, nullptr, nullptr, DPNOP_SYNC));
}

INSTANTIATE_TEST_SUITE_P(Backends, PeerTest, ::testing::Values(Backend::InProcess, Backend::Enet),
                         BackendName);

// Every entry counts, including the two dot entries and the descriptor opendir itself holds. These
// add the same number each time, so differences between two calls are right although the total is
// too high.
int OpenFiles() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder)) ++count;
    closedir(folder);
  }
  return count;
}

TEST(PeerSocketTest, NoSocketOpensBeforeAHostSearchOrJoin) {
  test::BackendScope scope(Backend::Enet);
  const int before = OpenFiles();
  {
    TestPeer peer;
    ASSERT_EQ(DPN_OK, peer.SetData("idle"));
    // Working an idle peer's pool must not open a socket either.
    for (int i = 0; i < 3; ++i) peer.m_pool->DoWork(100, 0);
    EXPECT_EQ(before, OpenFiles());
    ASSERT_EQ(DPNSUCCESS_PENDING, peer.Search(test::MakeGuid(7)));
    // Exactly one more: the search opens a single socket. It must be gone again once the peer is
    // destroyed at the end of this block.
    EXPECT_EQ(before + 1, OpenFiles());
  }
  EXPECT_EQ(before, OpenFiles());
}

// Whether a UDP socket can be bound to `port` on every address (as a host's is).
bool PortIsFree(std::uint16_t port) {
  // No address reuse is asked for, so the bind below fails if another UDP socket already holds the
  // port. The socket is closed before returning, which leaves the port free for the host to take.
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  ::close(s);
  return bound;
}

TEST(PeerSocketTest, HostsOfOneProcessTakeTheNextFreePortAndARangeCanFill) {
  test::BackendScope scope(Backend::Enet);
  plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  // The range lies among the ports the system hands out to unnamed sockets, which other
  // processes' tests open by the hundred: two ports are taken that are free now.
  std::uint16_t first = settings.firstPort;
  while (first < 65000 && !(PortIsFree(first) && PortIsFree(std::uint16_t(first + 1)))) first += 2;
  // The search moves two ports at a time and gives up at 65000, which keeps first + 1 within 16
  // bits.
  ASSERT_LT(first, 65000);
  settings.firstPort = first;
  settings.portCount = 2;
  plat::dplay8::SetSettings(settings);
  TestPeer a, b, c;
  // The same application may be hosted twice, each host on its own port. Both stay open to the end
  // of the test, so the third finds the range of two used up.
  EXPECT_EQ(DPN_OK, a.Host(test::MakeGuid(8)));
  EXPECT_EQ(DPN_OK, b.Host(test::MakeGuid(8)));
  EXPECT_EQ(DPNERR_NOFREEPORT, c.Host(test::MakeGuid(8)));
}

}  // namespace
