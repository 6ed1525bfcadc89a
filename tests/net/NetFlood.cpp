// net_flood: a stranger on this machine that floods a session's host, for the session
// runs under a flood (scripts/net-flood-session.sh). It finds the host of the application
// as any searcher would (a probe to each of the 16 ports from the base at 127.0.0.1),
// then sends junk datagrams (tests/compat/dplay8/JunkFlood.h) and requests for a
// connection from many addresses and ports (RequestFlood.h) to the host's port, each at
// its rate, for the time given or until SIGTERM; at the end it prints what it sent.
//
//   net_flood APPLICATION PORT_BASE SECONDS [JUNK_PER_SECOND [REQUESTS_PER_SECOND [ticketed]]]
//
// Rates default to 1,000 a second; "ticketed" makes the requests carry the tickets their
// addresses received. Exit code 0 after the flood, 1 when no host answered within two minutes.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: net_flood APPLICATION PORT_BASE SECONDS [JUNK_PER_SECOND "
                 "[REQUESTS_PER_SECOND [ticketed]]]\n");
    return 2;
  }
  const int base = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const int junk = argc > 4 ? std::atoi(argv[4]) : 1000;
  const int requests = argc > 5 ? std::atoi(argv[5]) : 1000;
  const bool ticketed = argc > 6 && std::strcmp(argv[6], "ticketed") == 0;
  const int port = FindHost(argv[1], base);
  if (port == 0) {
    std::fprintf(stderr, "net_flood: no host of %s answered at ports %d to %d\n", argv[1], base,
                 base + 15);
    return 1;
  }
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
