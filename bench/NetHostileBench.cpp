// What strangers that joined a session cost its host and its honest players: a host and two
// guests of one network game in this process over ENet on 127.0.0.1, each sending ten small
// messages a second to everyone at a game's frame pace (60 a second), while strangers joined
// as games do send what tests/compat/dplay8/HostileShapes.h makes, on a thread of their own
// (each shape by its letter: a to h; see that file). Each shape plays alone, and most three of
// it at once, then a, c and d together and f, g and h together, after a run with no stranger
// (or, with SHAPES, those letters together). For each: the host's
// longest frame (its network service's tick) and 99th percentile; the longest a caller of an
// endpoint waited for the endpoint's thread; the honest players' messages' delay (99th
// percentile and most); the honest players let go; the strangers the host let go; and the
// endpoints' threads' processor time for each datagram the strangers sent, beyond what the
// run with no stranger took in the same time; the work the endpoints' intakes let ENet do a
// second (the units of their work limits); and the datagrams the machine's sockets dropped
// meanwhile for a full receive buffer (all of the machine's, as the system counts them).
//   net_hostile_bench [SHAPES] [SECONDS]   (default: every shape, 30 seconds each)
// Prints its figures; nothing here is a test.
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "compat/dplay8/Transport.h"
#include "foundation/ApplicationSettings.h"
#include "net/ApplicationGuid.h"
#include "net/CommsSystem.h"
#include "tests/compat/dplay8/HostileShapes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// An honest player: its service, the delays of the messages it received, and the players it
// heard leave or its session end (player, code).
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

void TickAll() {
  for (Honest& player : g_players) player.comms->Tick(true);
}

// Ticks the honest players until the condition holds; false after the time.
bool Until(const std::function<bool()>& done,
           std::chrono::seconds most = std::chrono::seconds(60)) {
  const Clock::time_point until = Clock::now() + most;
  for (;;) {
    TickAll();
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

double Percentile(std::vector<double> values, double at) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(at * double(values.size())))];
}

// The datagrams this machine's sockets dropped for a full receive buffer, as the system
// counts them (all sockets; -1 where it cannot be read).
long SocketDrops() {
  std::FILE* file = std::fopen("/proc/net/snmp", "r");
  if (!file) return -1;
  char line[1024];
  std::vector<std::string> names;
  long drops = -1;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "Udp: ", 5) != 0) continue;
    std::vector<std::string> fields;
    for (char* field = std::strtok(line + 5, " \n"); field; field = std::strtok(nullptr, " \n"))
      fields.push_back(field);
    if (names.empty()) {
      names = fields;
      continue;
    }
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
      if (names[i] == "RcvbufErrors") drops = std::atol(fields[i].c_str());
  }
  std::fclose(file);
  return drops;
}

// The endpoints' threads' processor time a second with no stranger (ms).
double g_baseline = 0;

void Play(const std::string& letters, int seconds) {
  if (!FormSession()) {
    std::printf("%s: the session did not form\n", letters.c_str());
    for (Honest& player : g_players) netbench::RemoveService(&player), player = Honest();
    return;
  }
  test::Strangers strangers;
  const bool joined = strangers.Join(plat::dplay8::GetSettings().firstPort, MakeApplicationGuid(),
                                     letters, TickAll);
  if (!joined) std::printf("  a stranger did not join\n");
  for (Honest& player : g_players) player.delays.clear(), player.ends.clear();
  std::atomic<bool> stop{false};
  std::thread playing(
      [&] { strangers.Run([&] { return stop.load(); }, std::chrono::minutes(30)); });
  plat::dplay8::ResetLongestCallerWait();
  const plat::dplay8::EnetCounts before = plat::dplay8::GetEnetCounts();
  const long dropsBefore = SocketDrops();
  std::vector<double> frames;
  const Clock::time_point start = Clock::now(), until = start + std::chrono::seconds(seconds);
  Clock::time_point nextMessage = start;
  std::vector<std::uint8_t> message(24, 0x21);
  for (Clock::time_point frame = start; Clock::now() < until;
       frame += std::chrono::microseconds(16667)) {
    if (Clock::now() >= nextMessage) {
      nextMessage += std::chrono::milliseconds(100);
      for (Honest& player : g_players) {
        const std::int64_t made = std::int64_t(Ms(Clock::now() - g_start) * 1000.0);
        std::memcpy(message.data(), &made, sizeof made);
        player.comms->Send(message.data(), int(message.size()), 0, false, false);
      }
    }
    const Clock::time_point tick = Clock::now();
    g_players[0].comms->Tick(true);
    frames.push_back(Ms(Clock::now() - tick));
    g_players[1].comms->Tick(true);
    g_players[2].comms->Tick(true);
    std::this_thread::sleep_until(frame + std::chrono::microseconds(16667));
  }
  const double elapsed = Ms(Clock::now() - start) / 1000.0;
  const plat::dplay8::EnetCounts after = plat::dplay8::GetEnetCounts();
  stop = true;
  playing.join();
  long sent = 0;
  for (std::size_t i = 0; i < strangers.Size(); ++i) sent += strangers.Guest(i).Sent();
  // Who the host let go, and the honest players' ends.
  std::vector<CommsSystem::PlayerID> honestIds;
  for (Honest& player : g_players) honestIds.push_back(player.comms->GetMyID());
  std::size_t honestEnds = 0, strangersLetGo = 0;
  for (const Honest& player : g_players) {
    for (const auto& end : player.ends) {
      const bool honest = end.first == 0 || std::find(honestIds.begin(), honestIds.end(),
                                                      end.first) != honestIds.end();
      if (honest)
        ++honestEnds;
      else if (&player == &g_players[0])
        ++strangersLetGo;
    }
  }
  std::vector<double> delays;
  for (Honest& player : g_players)
    delays.insert(delays.end(), player.delays.begin(), player.delays.end());
  const double threads = double((after.threadTime - before.threadTime).count()) / 1000.0;
  if (letters.empty()) g_baseline = threads / elapsed;
  std::printf(
      "%-5s host frame p99 %5.2f ms, most %6.2f ms; longest caller wait %6.2f ms; honest delay p99 "
      "%3.0f ms, most %4.0f ms (%zu messages); honest let go %zu; strangers let go %zu of %zu; "
      "threads %5.0f ms",
      letters.empty() ? "none" : letters.c_str(), Percentile(frames, 0.99), Percentile(frames, 1.0),
      double(after.longestCallerWait.count()) / 1000.0, Percentile(delays, 0.99),
      Percentile(delays, 1.0), delays.size(), honestEnds, strangersLetGo, strangers.Size(),
      threads);
  if (sent > 0)
    std::printf(", %.1f us a stranger's datagram",
                std::max(0.0, threads - g_baseline * elapsed) * 1000.0 / double(sent));
  std::printf("; intake work %.1f M units a second; datagrams dropped at full sockets %ld\n",
              double(after.intakeWork - before.intakeWork) / elapsed / 1e6,
              SocketDrops() - dropsBefore);
  for (Honest& player : g_players) {
    netbench::RemoveService(&player);
    player = Honest();
  }
}

}  // namespace

int main(int argc, char** argv) {
  netbench::SetUpLayer(47000, "NetHostileBench");
  plat::dplay8::SetLogFunction([](const std::string&) {});
  const std::string only = argc >= 2 ? argv[1] : "";
  const int seconds = argc >= 3 ? std::atoi(argv[2]) : 30;
  Play("", seconds);
  const std::vector<std::string> runs = {"a", "aaa", "b", "bbb", "c", "ccc", "d",   "ddd",
                                         "e", "eee", "f", "fff", "g", "h",   "acd", "fgh"};
  if (!only.empty()) {
    Play(only, seconds);
    return 0;
  }
  for (const std::string& letters : runs) Play(letters, seconds);
  return 0;
}
