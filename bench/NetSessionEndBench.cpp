// The frame of a game that ends a session right after sending much: a host and a guest of
// one network game in this process, over ENet on 127.0.0.1. The sender queues N messages of
// 23 bytes (a world's "GOCtor" events: 100,000 and 1,000,000) in one frame and ends in that
// frame: the host terminates the session, kicks the guest or closes, or the guest closes.
// Prints, for each: ms to queue them (the network service's Send), ms of the end's call, ms
// of the sender's next tick (which hands the queue to the layer, and for a close carries it
// out), the resident memory after it, and then, with the other game ticking as fast as it
// may, whether it had everything before the end (or was let go, as a player with more
// waiting than a player may hold is) and in what time. `net_session_end_bench 100000`
// runs one count; `net_session_end_bench 100000 slow` has the other game take its share at
// 14 frames a second (some 3,500 messages a second, a loaded machine's sanitizer build),
// and adds a control: the same messages with no end, until the other has them all or is let
// go. Prints its figures; nothing here is a test.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetHostAndGuest.h"
#include "bench/ResidentMemory.h"
#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "net/CommsSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Player : netbench::Player {
  long beforeEnd = -1;  // messages received when the end came
  int ended = -1;       // the code of the end heard (Kicked... PlayerLeft)
};

Player g_host, g_guest;

void Install(Player* player) {
  netbench::MakeService(player);
  // A guest hears its host leave just before the session's end; the host hears its guest
  // leave at the guest's end.
  player->comms->SetPlayerEventHandler([player](CommsSystem::PlayerID, std::int16_t code) {
    const bool end = code <= ConnectionLost || (code == PlayerLeft && player == &g_host);
    if (end && player->ended < 0) {
      player->ended = code;
      player->beforeEnd = player->received;
    }
  });
}

void Remove(Player* player) {
  netbench::RemoveService(player);
  *player = Player();
}

// The other game's frames a second when it reads slowly (0: as fast as it may).
int g_slowFrames = 0;

// Ticks the players given until the condition holds; false after the time. A slow reader
// (not the sender) ticks g_slowFrames a second.
bool Until(const std::vector<Player*>& players, const std::function<bool()>& done,
           std::chrono::seconds most, const Player* sender = nullptr) {
  const Clock::time_point until = Clock::now() + most;
  Clock::time_point nextSlow = Clock::now();
  for (;;) {
    const bool slowTurn = Clock::now() >= nextSlow;
    if (slowTurn && g_slowFrames > 0) nextSlow += std::chrono::microseconds(1000000 / g_slowFrames);
    for (Player* player : players)
      if (!sender || player == sender || g_slowFrames == 0 || slowTurn) player->comms->Tick(true);
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool FormSession() {
  Install(&g_host);
  Install(&g_guest);
  return netbench::FormSession(g_host.comms, g_guest.comms, [](const std::function<bool()>& done) {
    return Until({&g_host, &g_guest}, done, std::chrono::seconds(30));
  });
}

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

enum class End { Terminate, Kick, HostClose, GuestClose, None };

void Run(End end, const char* name, long count) {
  if (!FormSession()) {
    std::printf("%s: the session did not form\n", name);
    Remove(&g_guest);
    Remove(&g_host);
    return;
  }
  const bool byGuest = end == End::GuestClose;
  Player& sender = byGuest ? g_guest : g_host;
  Player& receiver = byGuest ? g_host : g_guest;
  const CommsSystem::PlayerID guestId = g_guest.comms->GetMyID();
  const double before = bench::ResidentMB();
  std::vector<std::uint8_t> message(23, 0x47);
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < count; ++i)
    sender.comms->Send(message.data(), int(message.size()), 0, false, false);
  const Clock::time_point queued = Clock::now();
  switch (end) {
    case End::Terminate:
      g_host.comms->TerminateGame();
      break;
    case End::Kick:
      g_host.comms->KickPlayer(guestId);
      break;
    case End::HostClose:
    case End::GuestClose:
      sender.comms->CloseGame();
      break;
    case End::None:
      break;
  }
  const Clock::time_point endCalled = Clock::now();
  sender.comms->Tick(true);
  const Clock::time_point ticked = Clock::now();
  const double resident = bench::ResidentMB();
  const bool heard = Until(
      {&receiver, &sender},
      [&] { return receiver.ended >= 0 || (end == End::None && receiver.received >= count); },
      std::chrono::seconds(600), &sender);
  if (end == End::None && receiver.ended < 0) receiver.beforeEnd = receiver.received;
  const double took = Ms(Clock::now() - ticked) / 1000;
  std::printf(
      "%s, %ld messages: %.0f ms to queue them, %.1f ms of the end's call, %.1f ms of the next "
      "tick; resident %.0f MB (+%.0f); ",
      name, count, Ms(queued - start), Ms(endCalled - queued), Ms(ticked - endCalled), resident,
      resident - before);
  if (!heard)
    std::printf("no end heard in 600 s, %ld received\n", receiver.received);
  else if (receiver.ended < 0)
    std::printf("the other had all %ld, not let go, in %.1f s\n", receiver.received, took);
  else
    std::printf("the other had %ld before the end (code %d), in %.1f s\n", receiver.beforeEnd,
                receiver.ended, took);
  Remove(&g_guest);
  Remove(&g_host);
}

}  // namespace

int main(int argc, char** argv) {
  netbench::SetUpLayer(46000, "NetSessionEndBench");
  const long counts[] = {100000, 1000000};
  const struct {
    End end;
    const char* name;
  } ends[] = {{End::Terminate, "the host terminates"},
              {End::Kick, "the host kicks the guest"},
              {End::HostClose, "the host closes"},
              {End::GuestClose, "the guest closes"}};
  const bool slow = argc >= 3 && std::string(argv[2]) == "slow";
  if (slow) g_slowFrames = 14;
  for (long count : counts) {
    if (argc >= 2 && std::atol(argv[1]) != count) continue;
    for (const auto& end : ends) Run(end.end, end.name, count);
    if (slow) Run(End::None, "no end (the control)", count);
  }
  return 0;
}
