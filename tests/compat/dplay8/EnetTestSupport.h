#pragma once
// The fixture of the ENet endpoint's tests over real sockets on 127.0.0.1: a host and
// guests that join it through a search, the peers worked at a game's frame rate, and the
// layer's log kept for the test to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "tests/compat/dplay8/TestPeer.h"

namespace test {

typedef std::chrono::steady_clock Clock;

inline double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Milliseconds since this process's first call, as a message carries them.
inline std::uint32_t StampNow() {
  static const Clock::time_point start = Clock::now();
  return std::uint32_t(Milliseconds(Clock::now() - start));
}

// A game message of the given size (at least 8 bytes) numbered in its first four bytes,
// with the time it was made (StampNow) in the next four.
inline Bytes Numbered(int number, std::size_t size, std::uint8_t fill) {
  Bytes message(std::max<std::size_t>(size, 8), fill);
  const std::uint32_t stamp = StampNow();
  std::memcpy(message.data(), &number, sizeof number);
  std::memcpy(message.data() + 4, &stamp, sizeof stamp);
  return message;
}

inline int NumberOf(const Bytes& message) {
  int number = -1;
  if (message.size() >= sizeof number) std::memcpy(&number, message.data(), sizeof number);
  return number;
}

// The game messages one peer received since the last look, by sender, in order, and how
// late the latest came (from its making to this look); the player and session ends, and how
// many messages had come before the first of them; the peer's notices are emptied (a
// flood's copies would add up).
struct Received {
  void Take(TestPeer& peer) {
    const std::uint32_t now = StampNow();
    for (const Notice& notice : peer.m_notices) {
      if (notice.type == DPN_MSGID_RECEIVE) {
        numbers[notice.player].push_back(NumberOf(notice.bytes));
        std::uint32_t made = now;
        if (notice.bytes.size() >= 8) std::memcpy(&made, notice.bytes.data() + 4, sizeof made);
        std::uint32_t& late = latest[notice.player];
        late = std::max(late, now - std::min(now, made));
      } else if (notice.type == DPN_MSGID_DESTROY_PLAYER) {
        left.push_back(notice);
      } else if (notice.type == DPN_MSGID_TERMINATE_SESSION) {
        ended.push_back(notice);
      }
      if (left.size() + ended.size() == 1 && beforeAnEnd < 0) {
        beforeAnEnd = 0;
        for (const auto& sender : numbers) beforeAnEnd += long(sender.second.size());
      }
    }
    peer.m_notices.clear();
  }
  std::size_t Count(DPNID sender) const {
    auto it = numbers.find(sender);
    return it == numbers.end() ? 0 : it->second.size();
  }
  // Whether the sender's messages came numbered 0, 1, 2, ...
  bool InOrder(DPNID sender) const {
    auto it = numbers.find(sender);
    if (it == numbers.end()) return true;
    for (std::size_t i = 0; i < it->second.size(); ++i)
      if (it->second[i] != int(i)) return false;
    return true;
  }
  // The most any of the sender's messages came after it was made, in ms.
  std::uint32_t Latest(DPNID sender) const {
    auto it = latest.find(sender);
    return it == latest.end() ? 0 : it->second;
  }
  std::map<DPNID, std::vector<int>> numbers;
  std::map<DPNID, std::uint32_t> latest;
  std::vector<Notice> left;
  std::vector<Notice> ended;
  long beforeAnEnd = -1;
};

// Works the peers at a frame rate (0: as fast as test::PumpUntil) until the condition
// holds or the time is up. Games in processes of their own do not draw in step: the
// first peer (the host) works at the start of each frame, the others half a frame later.
inline bool PumpAtRate(const std::vector<TestPeer*>& peers, int framesPerSecond,
                       const std::function<bool()>& done, int milliseconds = 60000) {
  if (framesPerSecond <= 0) return test::PumpUntil(peers, done, milliseconds);
  const auto frame = std::chrono::microseconds(1000000 / framesPerSecond);
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (Clock::time_point start = Clock::now();; start += frame) {
    peers[0]->m_pool->DoWork(100, 0);
    if (done()) return true;
    std::this_thread::sleep_until(start + frame / 2);
    for (std::size_t i = 1; i < peers.size(); ++i) peers[i]->m_pool->DoWork(100, 0);
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_until(start + frame);
  }
}

// How a session of a host and one guest ends right after one of them sent much (the host;
// the guest where it closes): the host terminates the session and closes (as the network
// service does), kicks the guest (and goes on, or closes), or closes; or the guest closes.
enum class Ending { None, HostTerminates, HostKicks, HostKicksAndCloses, HostCloses, GuestCloses };

// Ends it so (the guest's player is `guestId`), the terminate's and the kick's data being 7
// (four bytes).
inline ::testing::AssertionResult EndSession(Ending how, TestPeer& host, TestPeer& guest,
                                             DPNID guestId) {
  const std::uint32_t code = 7;
  HRESULT results[2] = {DPN_OK, DPN_OK};
  switch (how) {
    case Ending::None:
      break;
    case Ending::HostTerminates:
      results[0] = host.m_peer->TerminateSession(&code, 4, 0);
      results[1] = host.m_peer->Close(0);
      break;
    case Ending::HostKicks:
    case Ending::HostKicksAndCloses:
      results[0] = host.m_peer->DestroyPeer(guestId, &code, 4, 0);
      if (how == Ending::HostKicksAndCloses) results[1] = host.m_peer->Close(0);
      break;
    case Ending::HostCloses:
      results[0] = host.m_peer->Close(0);
      break;
    case Ending::GuestCloses:
      results[0] = guest.m_peer->Close(0);
      break;
  }
  if (results[0] != DPN_OK || results[1] != DPN_OK)
    return ::testing::AssertionFailure() << "the end failed: " << results[0] << ", " << results[1];
  return ::testing::AssertionSuccess();
}

// A host's endpoint and two endpoints connected to it: a guest and a sender. Serve runs
// one round: the host takes up to `hostLimit` events (into hostEvents) as the session
// layer does, and the other two read everything; neither may be let go.
struct HostGuestAndSender {
  void Connect() {
    const plat::dplay8::Settings settings = plat::dplay8::GetSettings();
    host = plat::dplay8::MakeTransport(plat::dplay8::Backend::Enet, settings);
    ASSERT_TRUE(host->Listen(settings.firstPort, settings.portCount, 8));
    guest = plat::dplay8::MakeTransport(plat::dplay8::Backend::Enet, settings);
    sender = plat::dplay8::MakeTransport(plat::dplay8::Backend::Enet, settings);
    ASSERT_TRUE(guest->Open());
    ASSERT_TRUE(sender->Open());
    ASSERT_NO_FATAL_FAILURE(Connect(guest.get(), &guestSide, &guestConnection));
    ASSERT_NO_FATAL_FAILURE(Connect(sender.get(), &senderSide, &senderConnection));
    hostEvents.clear();
  }
  void Serve(std::size_t hostLimit, bool hostPolls = true) {
    if (hostPolls) {
      host->Poll(&hostEvents, hostEvents.size() + hostLimit);
      host->Flush();
    }
    for (plat::dplay8::Transport* side : {guest.get(), sender.get()}) {
      std::vector<plat::dplay8::TransportEvent> events;
      side->Poll(&events, 100000);
      for (const plat::dplay8::TransportEvent& event : events)
        ASSERT_NE(plat::dplay8::TransportEvent::Disconnected, event.kind) << "a side was let go";
      side->Flush();
    }
  }
  static Clock::time_point Until(int milliseconds) {
    return Clock::now() + std::chrono::milliseconds(milliseconds);
  }

  std::unique_ptr<plat::dplay8::Transport> host, guest, sender;
  plat::dplay8::ConnectionId guestSide = 0, guestConnection = 0, senderSide = 0,
                             senderConnection = 0;
  std::vector<plat::dplay8::TransportEvent> hostEvents;

 private:
  // Connects one side, and answers the host's connection for it.
  void Connect(plat::dplay8::Transport* side, plat::dplay8::ConnectionId* sideConnection,
               plat::dplay8::ConnectionId* hostConnection) {
    *sideConnection = side->Connect(plat::dplay8::NetAddress{0x7F000001, host->GetPort()});
    ASSERT_NE(0u, *sideConnection);
    hostEvents.clear();
    for (const auto deadline = Until(60000); hostEvents.empty() && Clock::now() < deadline;)
      ASSERT_NO_FATAL_FAILURE(Serve(100000));
    ASSERT_EQ(1u, hostEvents.size());
    ASSERT_EQ(plat::dplay8::TransportEvent::Connected, hostEvents[0].kind);
    *hostConnection = hostEvents[0].connection;
  }
};

class EnetServiceTest : public ::testing::Test {
 protected:
  EnetServiceTest() : m_scope(plat::dplay8::Backend::Enet), m_application(test::MakeGuid(5353)) {
    plat::dplay8::SetLogFunction([this](const std::string& line) { m_log.push_back(line); });
  }
  ~EnetServiceTest() override { plat::dplay8::SetLogFunction(nullptr); }

  // The host (of a session of up to `players`) and the guests, joined; the port the host
  // answered from.
  void FormSession(const std::vector<TestPeer*>& guests, DWORD players = 4) {
    std::vector<TestPeer*> all{&m_host};
    ASSERT_EQ(DPN_OK, m_host.SetData("host"));
    ASSERT_EQ(DPN_OK, m_host.Host(m_application, players));
    for (TestPeer* guest : guests) {
      all.push_back(guest);
      JoinGuest(guest, all);
      ASSERT_FALSE(HasFailure());
    }
  }

  // The last of the peers joins the others, at m_framesPerSecond; the function runs
  // between rounds of work. Through a relay when its port is given (the search asks
  // there). The time from the join's start until the host has the guest, in ms.
  double JoinGuest(
      TestPeer* guest, const std::vector<TestPeer*>& all,
      const std::function<void()>& between = [] {}, std::uint16_t relayPort = 0) {
    EXPECT_EQ(DPNSUCCESS_PENDING, relayPort != 0
                                      ? guest->Search(m_application, "127.0.0.1", relayPort)
                                      : guest->Search(m_application));
    EXPECT_TRUE(PumpAtRate(all, m_framesPerSecond, [&] {
      between();
      return !guest->m_found.empty();
    }));
    if (guest->m_found.empty()) {
      ADD_FAILURE() << "the guest found no session";
      return -1;
    }
    if (relayPort == 0) m_port = std::uint16_t(guest->Of(DPN_MSGID_ENUM_HOSTS_RESPONSE)[0].port);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(DPNSUCCESS_PENDING, guest->Join(m_application, guest->m_found[0].get()));
    EXPECT_TRUE(PumpAtRate(all, m_framesPerSecond,
                           [&] {
                             between();
                             return m_host.Count(DPN_MSGID_CREATE_PLAYER) == int(all.size()) &&
                                    guest->Count(DPN_MSGID_CONNECT_COMPLETE) == 1;
                           }))
        << "the guest did not join\n"
        << Lines();
    const double took = Milliseconds(Clock::now() - start);
    EXPECT_EQ(DPN_OK, guest->m_peer->CancelAsyncOperation(0, DPNCANCEL_ENUM));
    return took;
  }

  int CountLines(const std::string& text) const {
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }

  std::string Lines() const {
    std::string lines;
    for (const std::string& line : m_log) lines += line + "\n";
    return lines;
  }

  test::BackendScope m_scope;
  GUID m_application;
  std::vector<std::string> m_log;
  TestPeer m_host;
  std::uint16_t m_port = 0;
  int m_framesPerSecond = 0;
};

}  // namespace test
