// A guest whose game was busy for a while (a level loading; its endpoint's thread runs)
// comes back to what its host sent meanwhile: a host and a guest of one network game in
// this process, over ENet on 127.0.0.1, the host working at 60 frames a second throughout.
// Scenes, each while the guest is busy BUSY_S seconds (10 by default):
//   level   5 MB sent at once, in messages of 32,000 bytes;
//   world   100,000 messages of 23 bytes sent at once (a world's objects);
//   stream  500 KB a second while the guest is busy, in messages of 25,000 bytes.
// Prints whether the guest was kept (or when it was let go, and how), then, with the guest
// at 60 frames a second: the longest and the median of its frames' network work (ms), and
// the frames and seconds until it had everything. `net_slow_player_bench world` runs one
// scene. Prints its figures; nothing here is a test.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetHostAndGuest.h"
#include "compat/dplay8/DPlay8.h"
#include "foundation/ApplicationSettings.h"
#include "net/CommsSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
const auto kFrame = std::chrono::microseconds(1000000 / 60);

struct Player : netbench::Player {
  int ended = -1;  // the code of the session's end (ConnectionLost...), -1 while in it
  int left = 0;    // PlayerLeft events
};

Player g_host, g_guest;

void Install(Player* player) {
  netbench::MakeService(player);
  player->comms->SetPlayerEventHandler([player](CommsSystem::PlayerID, std::int16_t code) {
    if (code == PlayerLeft) ++player->left;
    if (code <= ConnectionLost) player->ended = code;
  });
}

void Remove(Player* player) {
  netbench::RemoveService(player);
  *player = Player();
}

// Works the players given, a frame at a time, until the condition holds; false after
// the time.
bool Until(const std::vector<Player*>& players, const std::function<bool()>& done,
           std::chrono::milliseconds most) {
  const Clock::time_point until = Clock::now() + most;
  for (Clock::time_point frame = Clock::now();; frame += kFrame) {
    for (Player* player : players) player->comms->Tick(true);
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_until(frame + kFrame);
  }
}

bool FormSession() {
  Install(&g_host);
  Install(&g_guest);
  return netbench::FormSession(g_host.comms, g_guest.comms, [](const std::function<bool()>& done) {
    return Until({&g_host, &g_guest}, done, std::chrono::seconds(30));
  });
}

struct Scene {
  const char* name;
  std::size_t atOnce;     // bytes sent as the guest turns busy
  std::size_t perSecond;  // bytes a second while it is busy
  std::size_t size;       // of each message
};

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void Run(const Scene& scene, int busySeconds) {
  if (!FormSession()) {
    std::printf("%s: the session did not form\n", scene.name);
    Remove(&g_guest);
    Remove(&g_host);
    return;
  }
  std::vector<std::uint8_t> message(scene.size, 0x5A);
  long sent = 0;
  for (std::size_t bytes = 0; bytes < scene.atOnce; bytes += scene.size, ++sent)
    g_host.comms->Send(message.data(), int(message.size()), 0, false, false);
  const Clock::time_point start = Clock::now();
  const Clock::time_point back = start + std::chrono::seconds(busySeconds);
  const auto interval = std::chrono::microseconds(
      scene.perSecond > 0 ? 1000000LL * std::int64_t(scene.size) / std::int64_t(scene.perSecond)
                          : 0);
  Clock::time_point nextSend = start;
  double leftAt = -1;
  // The guest is busy: only the host works.
  Until(
      {&g_host},
      [&] {
        const Clock::time_point now = Clock::now();
        for (; scene.perSecond > 0 && nextSend <= now; nextSend += interval, ++sent)
          g_host.comms->Send(message.data(), int(message.size()), 0, false, false);
        if (g_host.left > 0 && leftAt < 0) leftAt = Ms(now - start) / 1000;
        return now >= back;
      },
      std::chrono::seconds(busySeconds + 1));
  // Back at 60 frames a second.
  std::vector<double> ticks;
  const Clock::time_point returned = Clock::now();
  Clock::time_point frame = returned;
  while (g_guest.received < sent && g_guest.ended < 0 &&
         Clock::now() - returned < std::chrono::seconds(120)) {
    g_host.comms->Tick(true);
    const Clock::time_point tickStart = Clock::now();
    g_guest.comms->Tick(true);
    ticks.push_back(Ms(Clock::now() - tickStart));
    if (g_host.left > 0 && leftAt < 0) leftAt = Ms(Clock::now() - start) / 1000;
    frame += kFrame;
    std::this_thread::sleep_until(frame);
  }
  const double mb = double(sent) * double(scene.size) / 1e6;
  if (g_guest.ended >= 0 || leftAt >= 0) {
    std::printf(
        "%s: %.1f MB in %ld messages, the guest busy %d s: let go after %.1f s (its "
        "session ended with code %d); it had %ld messages\n",
        scene.name, mb, sent, busySeconds, leftAt, g_guest.ended, g_guest.received);
  } else {
    std::vector<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "%s: %.1f MB in %ld messages, the guest busy %d s: kept; back at 60 frames a "
        "second, its network work took %.2f ms at most, %.2f ms in the median frame; "
        "everything in %zu frames (%.1f s)\n",
        scene.name, mb, sent, busySeconds, sorted.empty() ? 0 : sorted.back(),
        sorted.empty() ? 0 : sorted[sorted.size() / 2], ticks.size(),
        Ms(Clock::now() - returned) / 1000);
  }
  Remove(&g_guest);
  Remove(&g_host);
}

}  // namespace

int main(int argc, char** argv) {
  const char* busy = std::getenv("BUSY_S");
  const int busySeconds = busy && *busy ? std::max(1, std::atoi(busy)) : 10;
  netbench::SetUpLayer(45000, "NetSlowPlayerBench");
  const Scene scenes[] = {
      {"level", 5000000, 0, 32000},
      {"world", 100000 * 23, 0, 23},
      {"stream", 0, 500000, 25000},
  };
  for (const Scene& scene : scenes)
    if (argc < 2 || std::strcmp(argv[1], scene.name) == 0) Run(scene, busySeconds);
  return 0;
}
