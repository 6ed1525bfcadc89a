/*
 * Serves one TCP client at a time on the loopback address, with one socket that listens and one
 * for the client. Listen comes first; after it, Check tells without waiting whether Accept or
 * Receive has something to take. A call that fails through Fail leaves its name and errno value in
 * the object.
 */
#include "compat/luadebug/DebugListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace plat {

DebugListener::~DebugListener() {
  CloseClient();
  if (m_listener >= 0) close(m_listener);
}

bool DebugListener::Fail(const char* call, int error) {
  m_failedCall = call;
  m_error = error;
  return false;
}

bool DebugListener::Listen(int port) {
  m_port = port;
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return Fail("socket", errno);
  int reuse = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    close(s);
    return Fail("bind", error);
  }
  if (listen(s, 1) != 0) {
    const int error = errno;
    close(s);
    return Fail("listen", error);
  }
  // Port 0 lets the system choose a port, so the bound one is read back into m_port.
  socklen_t length = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    m_port = ntohs(address.sin_port);
  m_listener = s;
  return true;
}

DebugListener::Readiness DebugListener::Check() {
  Readiness ready;
  // Ties the answer to the client of this moment: the serial moves on when that client is closed
  // or replaced.
  ready.client = m_clientSerial;
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  if (m_listener >= 0) {
    FD_SET(m_listener, &readable);
    highest = m_listener;
  }
  if (m_client >= 0) {
    FD_SET(m_client, &readable);
    if (m_client > highest) highest = m_client;
  }
  if (highest < 0) {
    ready.failed = true;
    Fail("select", EBADF);
    return ready;
  }
  // A zero timeout makes select poll and return at once.
  timeval zero{};
  const int count = select(highest + 1, &readable, nullptr, nullptr, &zero);
  if (count < 0) {
    ready.failed = true;
    Fail("select", errno);
    return ready;
  }
  ready.clientReadable = m_client >= 0 && FD_ISSET(m_client, &readable);
  ready.connectionWaiting = m_listener >= 0 && FD_ISSET(m_listener, &readable);
  return ready;
}

long DebugListener::Receive(void* buffer, size_t count) {
  if (m_client < 0) {
    Fail("recv", EBADF);
    return -1;
  }
  // 0 means the peer has ended its side; the client socket stays open here until CloseClient.
  const ssize_t received = recv(m_client, buffer, count, 0);
  if (received < 0) Fail("recv", errno);
  return static_cast<long>(received);
}

bool DebugListener::Accept(std::string& peerAddress, int& peerPort) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int client = accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (client < 0) return Fail("accept", errno);
  // The old client goes only once a new one is accepted, so a failed accept keeps it. Replacing
  // moves the serial twice, say from 1 to 3.
  CloseClient();
  m_client = client;
  ++m_clientSerial;
  // The address is in network byte order, so its bytes in memory already run in dotted order.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  peerAddress = text;
  peerPort = ntohs(peer.sin_port);
  return true;
}

void DebugListener::Send(const void* bytes, size_t count) {
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
  // process by default.
  if (m_client >= 0 && count > 0) (void)send(m_client, bytes, count, MSG_NOSIGNAL);
}

void DebugListener::CloseClient() {
  if (m_client < 0) return;
  close(m_client);
  m_client = -1;
  ++m_clientSerial;
}

}  // namespace plat
