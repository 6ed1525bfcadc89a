// What a stranger that joined a session costs its host and the honest players: a host and
// two guests of one network game in this process over ENet on 127.0.0.1, each sending ten
// small messages a second to everyone, at a game's frame pace, while strangers joined as
// games do send datagrams of their own making on their connections
// (tests/compat/dplay8/HostileGuest.h). Each shape plays for a while, alone and three at once:
//   ahead      32 empty messages a datagram, numbered at random ahead of a gap that is never
//              filled, 200 datagrams a second;
//   descending the same, each numbered below the one before (each one is filed last in line);
//   acks       170 acknowledgements a datagram of messages never sent, 200 a second, by a
//              stranger that acknowledges nothing else;
//   bytes      large messages, then one-byte ones, as fast as its ENet sends them, beside a
//              joined stranger that reads nothing.
// For each: the host's longest frame (its network service's tick) and 99th percentile, the
// longest a caller waited for its endpoint's thread, the honest players' messages' delay (99th
// percentile and most), which players were let go and why, whether the strangers were let
// go, and the endpoints' threads' processor time per datagram a stranger sent.
//   net_hostile_bench [SHAPE] [SECONDS]
// Prints its figures; nothing here is a test.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetHostAndGuest.h"
#include "compat/dplay8/DPlay8.h"
#include "compat/dplay8/Transport.h"
#include "compat/dplay8/Wire.h"
#include "foundation/ApplicationSettings.h"
#include "net/ApplicationGuid.h"
#include "net/CommsSystem.h"
#include "tests/compat/dplay8/HostileGuest.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// An honest player: its service, the delays of the messages it received, and the ends it
// heard (player, code).
struct Honest : netbench::Player {
  std::vector<double> delays;
  std::vector<std::pair<CommsSystem::PlayerID, int>> ends;
};

Honest g_players[3];
const Clock::time_point g_start = Clock::now();

void Install(Honest* player) {
  netbench::MakeService(player);
  player->comms->SetMessageHandler([player](const std::uint8_t* data, std::int16_t length) {
    ++player->received;
    std::int64_t made = 0;
    if (length >= std::int16_t(sizeof made)) {
      std::memcpy(&made, data, sizeof made);
      player->delays.push_back(Ms(Clock::now() - g_start) - double(made) / 1000.0);
    }
    return true;
  });
  player->comms->SetPlayerEventHandler([player](CommsSystem::PlayerID id, std::int16_t code) {
    if (code != PlayerJoined && code != PlayerUpdated) player->ends.emplace_back(id, code);
  });
}

// Ticks the honest players until the condition holds; false after the time.
bool Until(const std::function<bool()>& done,
           std::chrono::seconds most = std::chrono::seconds(60)) {
  const Clock::time_point until = Clock::now() + most;
  for (;;) {
    for (Honest& player : g_players) player.comms->Tick(true);
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool FormSession() {
  for (Honest& player : g_players) Install(&player);
  std::int16_t hosted = 99;
  g_players[0].comms->CreateGame([&hosted](std::int16_t r) { hosted = r; }, ConnectionType::TCPIP,
                                 cString("Bench"), cString("Host"), cString("h"), 8);
  if (hosted != 0) return false;
  for (int i = 1; i < 3; ++i) {
    CommsSystem* guest = g_players[i].comms;
    boost::weak_ptr<MPAddress> found;
    guest->FindGames(ConnectionType::TCPIP, cString(),
                     [&found](const cString&, std::int16_t, std::int16_t,
                              boost::weak_ptr<MPAddress> address) { found = address; });
    const bool seen = Until([&found] { return !found.expired(); });
    guest->StopFindingGames();
    if (!seen) return false;
    std::int16_t joined = 99;
    guest->JoinGameActual([&joined](std::int16_t r) { joined = r; }, found, cString("Guest"),
                          cString("g"));
    if (!Until(
            [&] { return joined == 0 && g_players[0].comms->GetNumConnectedPlayers() == i + 1; }))
      return false;
  }
  return Until([] {
    return g_players[1].comms->GetNumConnectedPlayers() == 3 &&
           g_players[2].comms->GetNumConnectedPlayers() == 3;
  });
}

enum class Shape { None, Ahead, Descending, Acks, Bytes };

struct ShapeName {
  Shape shape;
  const char* name;
};
const ShapeName kShapes[] = {{Shape::None, "none"},
                             {Shape::Ahead, "ahead"},
                             {Shape::Descending, "descending"},
                             {Shape::Acks, "acks"},
                             {Shape::Bytes, "bytes"}};

// A stranger's own thread: it sends its shape until told to stop, and services its ENet
// host unless it reads nothing.
class Stranger {
 public:
  Stranger(std::uint16_t port, const GUID& application, Shape shape, bool reads)
      : m_guest(port, application), m_shape(shape), m_reads(reads) {}
  ~Stranger() { Stop(); }
  test::HostileGuest& Guest() { return m_guest; }
  void Start() {
    m_thread = std::thread([this] { Run(); });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  long Sent() const { return m_sent; }

 private:
  void Run() {
    std::mt19937 random(7);
    const std::uint16_t gap = std::uint16_t(m_guest.LastSequence() + 1);
    std::uint16_t next = std::uint16_t(gap + 28000);
    Clock::time_point due = Clock::now();
    const auto every = std::chrono::microseconds(5000);
    long large = 0;
    while (!m_stop && !m_guest.Ended()) {
      if (m_reads) m_guest.Service();
      if (m_shape == Shape::Bytes) {
        // Through its own ENet, reliable and in order: a few large messages to everyone,
        // then one-byte ones, as fast as they go.
        if (large < 8) {
          const std::vector<std::uint8_t> payload(32000, 0x33);
          m_guest.SendMessage(
              plat::dplay8::wire::WriteMessageTo(0, payload.data(), payload.size()));
          ++large;
        } else {
          for (int i = 0; i < 64; ++i) m_guest.SendMessage(std::vector<std::uint8_t>(1, 0x44));
        }
        m_guest.Flush();
        ++m_sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (m_shape == Shape::None) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::this_thread::sleep_until(due);
      due += every;
      test::HostileGuest::Bytes commands;
      if (m_shape == Shape::Acks) {
        for (int i = 0; i < 170; ++i)
          test::HostileGuest::Acknowledge(&commands, std::uint16_t(30000 + random() % 20000), 0);
      } else {
        for (int i = 0; i < 32; ++i) {
          std::uint16_t sequence;
          if (m_shape == Shape::Ahead) {
            sequence = std::uint16_t(gap + 1 + random() % 28000);
          } else {
            sequence = next;
            next = next == std::uint16_t(gap + 1) ? std::uint16_t(gap + 28000)
                                                  : std::uint16_t(next - 1);
          }
          test::HostileGuest::Reliable(&commands, sequence, 0);
        }
      }
      m_guest.Send(commands);
      ++m_sent;
    }
  }

  test::HostileGuest m_guest;
  Shape m_shape;
  bool m_reads;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_sent{0};
  std::thread m_thread;
};

std::uint16_t HostPort() {
  const plat::dplay8::Settings settings = plat::dplay8::GetSettings();
  return settings.firstPort;
}

double Percentile(std::vector<double> values, double at) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(at * double(values.size())))];
}

void Play(Shape shape, const char* name, int strangers, int seconds) {
  if (!FormSession()) {
    std::printf("%s: the session did not form\n", name);
    for (Honest& player : g_players) netbench::RemoveService(&player), player = Honest();
    return;
  }
  const GUID application = MakeApplicationGuid();
  std::vector<std::unique_ptr<Stranger>> joined;
  auto join = [&](Shape as, bool reads) {
    joined.emplace_back(new Stranger(HostPort(), application, as, reads));
    if (!joined.back()->Guest().Join([] {
          for (Honest& player : g_players) player.comms->Tick(true);
        }))
      std::printf("  a stranger did not join\n");
  };
  if (shape != Shape::None) {
    for (int i = 0; i < strangers; ++i) join(shape, shape != Shape::Acks);
    if (shape == Shape::Bytes) join(Shape::None, false);
  }
  for (Honest& player : g_players) player.delays.clear(), player.ends.clear();
  for (auto& stranger : joined) stranger->Start();
  plat::dplay8::ResetLongestCallerWait();
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
  std::vector<double> frames;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  Clock::time_point nextMessage = Clock::now();
  std::vector<std::uint8_t> message(24, 0x21);
  for (Clock::time_point frame = Clock::now(); Clock::now() < until;
       frame += std::chrono::milliseconds(16)) {
    if (Clock::now() >= nextMessage) {
      nextMessage += std::chrono::milliseconds(100);
      for (Honest& player : g_players) {
        const std::int64_t made = std::int64_t(Ms(Clock::now() - g_start) * 1000.0);
        std::memcpy(message.data(), &made, sizeof made);
        player.comms->Send(message.data(), int(message.size()), 0, false, false);
      }
    }
    const Clock::time_point start = Clock::now();
    g_players[0].comms->Tick(true);
    frames.push_back(Ms(Clock::now() - start));
    g_players[1].comms->Tick(true);
    g_players[2].comms->Tick(true);
    std::this_thread::sleep_until(frame + std::chrono::milliseconds(16));
  }
  const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
  long sent = 0, strangersLetGo = 0;
  for (auto& stranger : joined) {
    stranger->Stop();
    sent += stranger->Sent();
    if (stranger->Guest().Ended()) ++strangersLetGo;
  }
  std::vector<double> delays;
  std::size_t honestEnds = 0;
  for (Honest& player : g_players) {
    delays.insert(delays.end(), player.delays.begin(), player.delays.end());
    for (const auto& end : player.ends) {
      const bool honest =
          std::any_of(std::begin(g_players), std::end(g_players),
                      [&](const Honest& p) { return p.comms->GetMyID() == end.first; });
      if (honest || end.first == 0) ++honestEnds;
    }
  }
  const double threadMs = double((after.threadTime - before.threadTime).count()) / 1000.0;
  std::printf(
      "%-10s x%d: host frame p99 %.1f ms, most %.1f ms; longest caller wait %.2f ms; honest "
      "delay p99 %.0f ms, most %.0f ms (%zu messages); honest ends %zu; strangers let go %ld of "
      "%zu; threads %.0f ms",
      name, strangers, Percentile(frames, 0.99), Percentile(frames, 1.0),
      double(after.longestCallerWait.count()) / 1000.0, Percentile(delays, 0.99),
      Percentile(delays, 1.0), delays.size(), honestEnds, strangersLetGo, joined.size(), threadMs);
  if (sent > 0) std::printf(", %.1f us a stranger's datagram", threadMs * 1000.0 / double(sent));
  std::printf("\n");
  joined.clear();
  for (Honest& player : g_players) {
    netbench::RemoveService(&player);
    player = Honest();
  }
}

}  // namespace

int main(int argc, char** argv) {
  netbench::SetUpLayer(47000, "NetHostileBench");
  const int seconds = argc >= 3 ? std::atoi(argv[2]) : 20;
  for (const ShapeName& shape : kShapes) {
    if (argc >= 2 && std::strcmp(argv[1], shape.name) != 0) continue;
    Play(shape.shape, shape.name, 1, seconds);
    if (shape.shape != Shape::None) Play(shape.shape, shape.name, 3, seconds);
  }
  return 0;
}
