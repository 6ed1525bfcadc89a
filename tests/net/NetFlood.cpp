// net_flood: a stranger on this machine that floods a session's host, for the session
// runs under a flood (scripts/net-flood-session.sh). It finds the host of the application
// as any searcher would (a probe to each of the 16 ports from the base at 127.0.0.1),
// then sends junk datagrams (tests/compat/dplay8/JunkFlood.h) and requests for a
// connection from many addresses and ports (RequestFlood.h) to the host's port, each at
// its rate, for the time given or until SIGTERM; at the end it prints what it sent.
//
//   net_flood APPLICATION PORT_BASE SECONDS [JUNK_PER_SECOND [REQUESTS_PER_SECOND [ticketed]]]
//   net_flood APPLICATION PORT_BASE SECONDS strangers LETTERS
//
// Rates default to 1,000 a second; "ticketed" makes the requests carry the tickets their
// addresses received. With "strangers" it instead joins the session as a game does, once
// for each letter, and sends that shape on the connection (HostileShapes.h: a to e, "aaa"
// three strangers of shape a, "acd" three of different shapes), all of them at once, and
// prints each one's end as the host lets it go. Exit code 0 after the flood, 1 when no
// host answered within two minutes (or a stranger could not join).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "compat/dplay8/Wire.h"
#include "net/ApplicationGuid.h"
#include "tests/compat/dplay8/HostileShapes.h"
#include "tests/compat/dplay8/JunkFlood.h"
#include "tests/compat/dplay8/RequestFlood.h"

namespace {

using namespace plat::dplay8;
typedef std::chrono::steady_clock Clock;

volatile sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

// The host's port: the source of the first answer to a probe of the application.
int FindHost(const std::string& application, int base) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  wire::Probe probe;
  probe.application = MakeApplicationGuid(cString(application.c_str()));
  probe.nonce = 4242;
  const wire::Bytes bytes = wire::WriteProbe(probe);
  int port = 0;
  for (const Clock::time_point until = Clock::now() + std::chrono::seconds(120);
       port == 0 && Clock::now() < until;) {
    for (int i = 0; i < 16; ++i) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(std::uint16_t(base + i));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    pollfd waiting{s, POLLIN, 0};
    while (port == 0 && ::poll(&waiting, 1, 500) > 0) {
      std::uint8_t buffer[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t size =
          ::recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      wire::Answer answer;
      if (size > 0 && wire::ReadAnswer(buffer, std::size_t(size), &answer) &&
          answer.nonce == probe.nonce)
        port = ntohs(from.sin_port);
    }
  }
  ::close(s);
  return port;
}

// What a stranger sent, for its report.
std::string Sent(const test::HostileGuest& guest) {
  return "having sent " + std::to_string(guest.Sent()) + " datagrams of its own making and " +
         std::to_string(guest.Messages()) + " messages through its ENet";
}

// Strangers of the shapes the letters name join the host at the port and send their
// shapes until the time is up or SIGTERM; each one's end is printed as it comes.
int Strangers(const std::string& application, int port, int seconds, const std::string& letters) {
  test::Strangers strangers;
  const GUID guid = MakeApplicationGuid(cString(application.c_str()));
  if (!strangers.Join(std::uint16_t(port), guid, letters)) {
    std::fprintf(stderr, "net_flood: a stranger (of %s) did not join the host\n", letters.c_str());
    return 1;
  }
  std::printf("net_flood: %zu strangers joined the host at 127.0.0.1:%d (%s)\n", strangers.Size(),
              port, letters.c_str());
  std::fflush(stdout);
  std::vector<bool> told(strangers.Size(), false);
  const auto tell = [&] {
    for (std::size_t i = 0; i < strangers.Size(); ++i) {
      if (told[i] || !strangers.Guest(i).Ended()) continue;
      told[i] = true;
      std::printf(
          "net_flood: stranger %zu (%c: %s) was let go %.1f s after it joined, reason %u, "
          "%s\n",
          i + 1, strangers.Letter(i), test::Strangers::Describe(strangers.Letter(i)).c_str(),
          std::chrono::duration<double>(strangers.EndedAfter(i)).count(),
          unsigned(strangers.Guest(i).EndData()), Sent(strangers.Guest(i)).c_str());
      std::fflush(stdout);
    }
  };
  ::signal(SIGTERM, Stop);
  const Clock::time_point start = Clock::now();
  strangers.Run(
      [&] {
        tell();
        return g_stop != 0;
      },
      std::chrono::seconds(seconds));
  tell();
  // Those the host never let go stay for the time given.
  while (!g_stop && Clock::now() - start < std::chrono::seconds(seconds))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // One that reads nothing cannot hear its end: the host's log tells.
  for (std::size_t i = 0; i < strangers.Size(); ++i)
    if (!strangers.Guest(i).Ended())
      std::printf("net_flood: stranger %zu (%c: %s) heard no end%s, %s\n", i + 1,
                  strangers.Letter(i), test::Strangers::Describe(strangers.Letter(i)).c_str(),
                  strangers.Letter(i) == '-' ? " (it reads nothing)" : ": it was never let go",
                  Sent(strangers.Guest(i)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: net_flood APPLICATION PORT_BASE SECONDS [JUNK_PER_SECOND "
                 "[REQUESTS_PER_SECOND [ticketed]]]\n"
                 "       net_flood APPLICATION PORT_BASE SECONDS strangers LETTERS\n");
    return 2;
  }
  const int base = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const bool strangers = argc > 5 && std::strcmp(argv[4], "strangers") == 0;
  const int junk = argc > 4 && !strangers ? std::atoi(argv[4]) : 1000;
  const int requests = argc > 5 ? std::atoi(argv[5]) : 1000;
  const bool ticketed = argc > 6 && std::strcmp(argv[6], "ticketed") == 0;
  const int port = FindHost(argv[1], base);
  if (port == 0) {
    std::fprintf(stderr, "net_flood: no host of %s answered at ports %d to %d\n", argv[1], base,
                 base + 15);
    return 1;
  }
  if (strangers) return Strangers(argv[1], port, seconds, argv[5]);
  std::printf("net_flood: the host is at 127.0.0.1:%d; flooding for %d s\n", port, seconds);
  std::fflush(stdout);
  std::unique_ptr<test::JunkFlood> junkFlood;
  if (junk > 0) junkFlood.reset(new test::JunkFlood(std::uint16_t(port), junk, 20260164u));
  std::unique_ptr<test::RequestFlood> requestFlood;
  if (requests > 0)
    requestFlood.reset(new test::RequestFlood(std::uint16_t(port), requests, ticketed, 20260165u));
  const long dropsBefore = test::KernelDrops(std::uint16_t(port));
  ::signal(SIGTERM, Stop);
  const Clock::time_point start = Clock::now();
  while (!g_stop && Clock::now() - start < std::chrono::seconds(seconds)) {
    if (junkFlood) junkFlood->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "net_flood: %ld junk datagrams and %ld requests for a connection (from %ld addresses and "
      "ports) in %.0f s; the kernel dropped %ld datagrams at the host's full socket\n",
      junkFlood ? junkFlood->Sent() : 0L, requestFlood ? requestFlood->Sent() : 0L,
      requestFlood ? requestFlood->Sources() : 0L, took,
      test::KernelDrops(std::uint16_t(port)) - dropsBefore);
  return 0;
}
