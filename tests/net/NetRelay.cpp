// A relay between games on this machine and a host, as a real link would carry their
// datagrams (tests/compat/dplay8/RoughLink.h): each way, each datagram is lost, doubled or
// held longer by chance, and delayed by a time drawn between the least and the most. Games
// search and join at its port; it talks to the host from a port of its own for each game.
// It runs until it is ended (SIGTERM, SIGINT), then prints what it did.
//   net_relay PORT HOST_PORT [LOSS DUPLICATE REORDER LEAST_MS MOST_MS]
// LOSS, DUPLICATE and REORDER are percentages (5 1 2 by default: lost, doubled, and held up
// to 40 ms longer); the delay is one way, in ms (10 10 by default).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/compat/dplay8/RoughLink.h"

namespace {

std::atomic<bool> g_ended{false};

void End(int) { g_ended = true; }

unsigned PerMillion(const char* percent) { return unsigned(std::atof(percent) * 10000.0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 8) {
    std::fprintf(stderr,
                 "usage: net_relay PORT HOST_PORT [LOSS DUPLICATE REORDER LEAST_MS MOST_MS]\n");
    return 2;
  }
  test::RoughLink::Way way;
  way.lossPerMillion = PerMillion(argc == 8 ? argv[3] : "5");
  way.duplicatePerMillion = PerMillion(argc == 8 ? argv[4] : "1");
  way.reorderPerMillion = PerMillion(argc == 8 ? argv[5] : "2");
  way.leastDelayMs = unsigned(std::atoi(argc == 8 ? argv[6] : "10"));
  way.mostDelayMs = unsigned(std::atoi(argc == 8 ? argv[7] : "10"));
  const std::uint16_t port = std::uint16_t(std::atoi(argv[1]));
  test::RoughLink link(std::uint16_t(std::atoi(argv[2])), test::RoughLink::BothWays(way), 12345,
                       port);
  if (link.Port() != port) {
    std::fprintf(stderr, "net_relay: port %u is taken\n", unsigned(port));
    return 1;
  }
  signal(SIGTERM, End);
  signal(SIGINT, End);
  std::printf(
      "net_relay: at port %u for the host at %s; losing %s%%, doubling %s%%, holding "
      "%s%% longer, %u-%u ms each way\n",
      unsigned(port), argv[2], argc == 8 ? argv[3] : "5", argc == 8 ? argv[4] : "1",
      argc == 8 ? argv[5] : "2", way.leastDelayMs, way.mostDelayMs);
  std::fflush(stdout);
  while (!g_ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::printf("net_relay: carried %ld datagrams; lost %ld, doubled %ld, held longer %ld\n",
              link.Carried(), link.Lost(), link.Duplicated(), link.Reordered());
  return 0;
}
