#pragma once
// A test's own TCP client of a listener on 127.0.0.1, for the tests of the
// debugger transport and of the host that drives it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace loopback {

// A connected socket, or -1 when nothing accepts on the port.
inline int Connect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  return s;
}

inline int LocalPort(int s) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

inline long Send(int s, const std::string& text) {
  return static_cast<long>(send(s, text.data(), text.size(), 0));
}

// What one receive call gives, at most `most` bytes.
inline std::string Receive(int s, size_t most) {
  std::string text(most, '\0');
  const ssize_t n = recv(s, &text[0], most, 0);
  text.resize(n > 0 ? size_t(n) : 0);
  return text;
}

inline void Close(int s) { close(s); }

// Takes the step until it answers true, every 5 ms for at most a minute (what crosses the
// loopback may take a while on a busy machine); false when the time ran out.
template <class Step>
bool Until(Step step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!step()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace loopback
