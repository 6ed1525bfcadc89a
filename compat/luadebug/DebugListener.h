#pragma once
// The remote debugger's transport: a TCP listener on 127.0.0.1 that takes
// one client at a time, polled without ever blocking. Standard types only; no
// engine headers.
//
// A failed call is remembered by name ("socket", "bind", "listen", "select",
// "recv", "accept") with the system's error number, for the caller's report.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class DebugListener {
 public:
  DebugListener() = default;
  ~DebugListener();  // closes the client and the listener
  DebugListener(const DebugListener&) = delete;
  DebugListener& operator=(const DebugListener&) = delete;

  // Binds to 127.0.0.1 and the port (0 picks a free one) and listens with a
  // backlog of 1.
  bool Listen(int port);
  // The port bound, or the one asked for before Listen.
  int Port() const { return m_port; }
  bool IsListening() const { return m_listener >= 0; }
  bool HasClient() const { return m_client >= 0; }

  // What waits on the two sockets at the time of the check. `client` names
  // the client checked: Receive only makes sense while it is still
  // ClientSerial(), since a client may be dropped and another accepted in
  // between.
  struct Readiness {
    bool failed = false;  // no socket open, or the check itself failed
    bool clientReadable = false;
    bool connectionWaiting = false;
    uint64_t client = 0;
  };
  Readiness Check();
  uint64_t ClientSerial() const { return m_clientSerial; }

  // Bytes from the client (at most `count`): above 0 the bytes received, 0
  // when the client closed the connection, -1 on an error.
  long Receive(void* buffer, size_t count);
  // Takes a waiting connection as the client; the peer's dotted address and
  // port come back.
  bool Accept(std::string& peerAddress, int& peerPort);
  // Sends to the client, if there is one; a broken connection never raises
  // a signal.
  void Send(const void* bytes, size_t count);
  void CloseClient();

  const char* FailedCall() const { return m_failedCall; }
  int ErrorNumber() const { return m_error; }

 private:
  bool Fail(const char* call, int error);

  int m_port = 0;
  int m_listener = -1;
  int m_client = -1;
  uint64_t m_clientSerial = 0;
  const char* m_failedCall = "";
  int m_error = 0;
};

}  // namespace plat
