#include "script/LuaHostPlatform.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <lua.h>
}

#include "foundation/Debug.h"

namespace {

enum class MessageKind { Plain, Warning, Fatal };

// Every message goes to the debug output (and log) and to the standard output.
void DebuggerMessage(MessageKind kind, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void DebuggerMessage(MessageKind kind, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char* prefix = kind == MessageKind::Warning ? "WARNING: "
                       : kind == MessageKind::Fatal ? "FATAL ERROR: "
                                                    : "";
  const char* suffix = kind == MessageKind::Plain ? "" : "\n";
  xDebugPrintf("%s%s%s", prefix, text, suffix);
  std::printf("%s%s%s", prefix, text, suffix);
  std::fflush(stdout);
}

}  // namespace

LuaHostPlatform::LuaHostPlatform(lua_State* L, int port)
    : m_state(L), m_comms(L, this), m_port(port), m_receiveBuffer(kReceiveBufferSize) {}

LuaHostPlatform::~LuaHostPlatform() {
  // The sockets belong to the process for its lifetime in the original design;
  // here they are closed so a new host can listen again.
  if (m_clientSocket >= 0) close(m_clientSocket);
  if (m_listenSocket >= 0) close(m_listenSocket);
}

void LuaHostPlatform::Listen() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    DebuggerMessage(MessageKind::Fatal, "socket() failed (error %d)", errno);
    return;
  }
  int reuse = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    DebuggerMessage(MessageKind::Fatal, "bind() failed (error %d)", errno);
    close(s);
    return;
  }
  if (listen(s, 1) != 0) {
    DebuggerMessage(MessageKind::Fatal, "listen() failed (error %d)", errno);
    close(s);
    return;
  }
  socklen_t length = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    m_port = ntohs(address.sin_port);
  m_listenSocket = s;
  DebuggerMessage(MessageKind::Plain, "Listening for debugger connection on port %d...\n", m_port);
}

void LuaHostPlatform::SendData(const void* bytes, int count) {
  if (m_clientSocket >= 0 && count > 0)
    (void)send(m_clientSocket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
}

void LuaHostPlatform::CloseClient() {
  if (m_clientSocket >= 0) close(m_clientSocket);
  m_clientSocket = -1;
}

void LuaHostPlatform::ForgetConnection() {
  m_comms.OnDisconnect();
  CloseClient();
}

bool LuaHostPlatform::InstallHook(lua_Hook hook, int mask, int count) {
  lua_sethook(m_state, hook, mask, count);
  return true;
}

void LuaHostPlatform::RemoveHook(lua_Hook) { lua_sethook(m_state, nullptr, 0, 0); }

int LuaHostPlatform::SkipBytes(void*, int count, tilde::ReceiveRingBuffer& ring) {
  std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t& m_readAvail = ring.m_readAvail;
  ASSERT(m_readAvail >= bytes, "");
  if (bytes > m_readAvail) bytes = m_readAvail;
  ring.m_readAvail -= bytes;
  ring.m_writeAvail += bytes;
  ring.m_readPosition = (ring.m_readPosition + bytes) % ring.GetSize();
  return static_cast<int>(ring.m_readPosition);
}

void LuaHostPlatform::Poll() {
  fd_set readable;
  FD_ZERO(&readable);
  int highest = -1;
  const int listenSocket = m_listenSocket;
  const int clientSocket = m_clientSocket;
  if (listenSocket >= 0) {
    FD_SET(listenSocket, &readable);
    highest = listenSocket;
  }
  if (clientSocket >= 0) {
    FD_SET(clientSocket, &readable);
    if (clientSocket > highest) highest = clientSocket;
  }
  if (highest < 0) {
    DebuggerMessage(MessageKind::Fatal, "select() failed (error %d)", EBADF);
    return;
  }
  timeval zero{};
  int ready = select(highest + 1, &readable, nullptr, nullptr, &zero);
  if (ready < 0) {
    DebuggerMessage(MessageKind::Fatal, "select() failed (error %d)", errno);
    return;
  }
  if (ready == 0) return;

  // The message layer may poll again from inside OnReceive or OnConnect, so the
  // sockets are checked against the current ones before each use.
  if (clientSocket >= 0 && clientSocket == m_clientSocket && FD_ISSET(clientSocket, &readable)) {
    ssize_t received = recv(clientSocket, m_receiveBuffer.data(), m_receiveBuffer.size(), 0);
    if (received == 0) {
      ForgetConnection();
    } else if (received < 0) {
      DebuggerMessage(MessageKind::Warning, "recv() failed (error %d)", errno);
      ForgetConnection();
    } else {
      m_comms.OnReceive(m_receiveBuffer.data(), static_cast<int>(received));
    }
  }

  if (listenSocket >= 0 && FD_ISSET(listenSocket, &readable) && m_clientSocket < 0 &&
      !m_comms.IsDebuggerAttached()) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int client = accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &length);
    if (client < 0) {
      DebuggerMessage(MessageKind::Fatal, "accept() failed (error %d)", errno);
      return;
    }
    m_clientSocket = client;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&peer.sin_addr.s_addr);
    DebuggerMessage(MessageKind::Plain, "Connection accepted from %d.%d.%d.%d:%d!\n", a[0], a[1],
                    a[2], a[3], ntohs(peer.sin_port));
    m_comms.OnConnect();
  }
}

const char* LuaHostPlatform::DescribeFunction(lua_State* L, int index, lua_Debug* ar) {
  std::string text = ar != nullptr && ar->name != nullptr ? ar->name : "";
  if (lua_iscfunction(L, index)) {
    char address[64];
    std::snprintf(address, sizeof address, "%p",
                  reinterpret_cast<void*>(lua_tocfunction(L, index)));
    if (!text.empty()) text += ' ';
    text += std::string("(C function ") + address + ")";
  }
  if (ar != nullptr && ar->source != nullptr && ar->linedefined >= 0) {
    if (!text.empty()) text += ' ';
    int line = ar->currentline >= 0 ? ar->currentline : ar->linedefined;
    text += "(" + std::string(ar->source) + ":" + std::to_string(line) + ")";
  }
  if (ar != nullptr && ar->what != nullptr) {
    if (!text.empty()) text += ' ';
    text += "[" + std::string(ar->what) + "]";
  }
  m_functionText = text;
  return m_functionText.c_str();
}

const char* LuaHostPlatform::ChunkNameToFileName(const char* chunkName) {
  m_fileNameText = chunkName != nullptr ? chunkName : "";
  if (!m_fileNameText.empty() && m_fileNameText[0] == '@') m_fileNameText.erase(0, 1);
  return m_fileNameText.c_str();
}

const char* LuaHostPlatform::FileNameToChunkName(const char* fileName) {
  m_chunkNameText = std::string("@") + (fileName != nullptr ? fileName : "");
  return m_chunkNameText.c_str();
}
