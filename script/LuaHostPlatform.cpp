/*
 * Connects three parties: the socket listener, the debugger's message layer and the Lua state.
 * Listen opens the port, then repeated Poll calls read from the client, pass the bytes to the
 * message layer and accept a waiting connection once the old one is gone. The message layer calls
 * back through the overridden methods to send, drop the client, set the hook or name functions and
 * files. The naming methods return pointers into member strings, so each result lasts until the
 * same method is called again.
 */
#include "script/LuaHostPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <string>

extern "C" {
#include <lua.h>
}

#include "foundation/Debug.h"
#include "foundation/WideFormat.h"

namespace {

// Selects the prefix, and whether DebuggerMessage adds the line end: Plain text brings its own,
// the other two get one.
enum class MessageKind { Plain, Warning, Fatal };

// Every message goes to the debug output (and log) and to the standard output.
void DebuggerMessage(MessageKind kind, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void DebuggerMessage(MessageKind kind, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = xFormatNarrowV(format, args);
  va_end(args);
  const char* text = message.c_str();
  const char* prefix = kind == MessageKind::Warning ? "WARNING: "
                       : kind == MessageKind::Fatal ? "FATAL ERROR: "
                                                    : "";
  const char* suffix = kind == MessageKind::Plain ? "" : "\n";
  // The finished text goes through "%s", so a percent sign inside it is not read as a format
  // again.
  xDebugPrintf("%s%s%s", prefix, text, suffix);
  std::printf("%s%s%s", prefix, text, suffix);
  std::fflush(stdout);
}

}  // namespace

// Members are built in declaration order, so m_comms receives this before the listener and the
// buffers exist; its constructor must not call back into the host.
LuaHostPlatform::LuaHostPlatform(lua_State* L, int port)
    : m_state(L), m_comms(L, this), m_port(port), m_receiveBuffer(kReceiveBufferSize) {}

// The listener and its connection close their sockets when the host goes, so that a
// new host in the same process can listen on the port again.
LuaHostPlatform::~LuaHostPlatform() = default;

void LuaHostPlatform::Listen() {
  if (!m_listener.Listen(m_port)) {
    DebuggerMessage(MessageKind::Fatal, "%s() failed (error %d)", m_listener.FailedCall(),
                    m_listener.ErrorNumber());
    return;
  }
  // The port is asked of the listener, since m_port may be 0 when a free port was requested.
  DebuggerMessage(MessageKind::Plain, "Listening for debugger connection on port %d...\n",
                  m_listener.Port());
}

void LuaHostPlatform::SendData(const void* bytes, int count) {
  // A negative count would become a huge size_t, so it is dropped along with zero.
  if (count > 0) m_listener.Send(bytes, static_cast<size_t>(count));
}

void LuaHostPlatform::ForgetConnection() {
  // The message layer is told first, while the client socket is still open.
  m_comms.OnDisconnect();
  m_listener.CloseClient();
}

bool LuaHostPlatform::InstallHook(lua_Hook hook, int mask, int count) {
  lua_sethook(m_state, hook, mask, count);
  return true;
}

// A Lua state has a single hook, so clearing it needs no look at the argument.
void LuaHostPlatform::RemoveHook(lua_Hook) { lua_sethook(m_state, nullptr, 0, 0); }

// Consumes bytes without copying them and returns the new read position. With a ring of 1024, a
// read position of 1000 and a count of 100, the position wraps to 76.
int LuaHostPlatform::SkipBytes(void*, int count, tilde::ReceiveRingBuffer& ring) {
  std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t& m_readAvail = ring.m_readAvail;
  ASSERT(m_readAvail >= bytes, "");
  // Where the assertion lets execution go on, this keeps the unsigned subtraction below from
  // wrapping.
  if (bytes > m_readAvail) bytes = m_readAvail;
  ring.m_readAvail -= bytes;
  ring.m_writeAvail += bytes;
  ring.m_readPosition = (ring.m_readPosition + bytes) % ring.GetSize();
  return static_cast<int>(ring.m_readPosition);
}

void LuaHostPlatform::Poll() {
  const plat::DebugListener::Readiness ready = m_listener.Check();
  if (ready.failed) {
    DebuggerMessage(MessageKind::Fatal, "select() failed (error %d)", m_listener.ErrorNumber());
    return;
  }

  // The message layer may poll again from inside OnReceive or OnConnect, so
  // the client is checked against the current one before it is read.
  if (ready.clientReadable && ready.client == m_listener.ClientSerial()) {
    // One read of at most the buffer's size is made per poll; further bytes wait for the next.
    const long received = m_listener.Receive(m_receiveBuffer.data(), m_receiveBuffer.size());
    if (received == 0) {
      ForgetConnection();
    } else if (received < 0) {
      DebuggerMessage(MessageKind::Warning, "recv() failed (error %d)", m_listener.ErrorNumber());
      ForgetConnection();
    } else {
      m_comms.OnReceive(m_receiveBuffer.data(), static_cast<int>(received));
    }
  }

  // HasClient is asked afresh, because the read above may just have dropped the client; a waiting
  // connection can then be taken in the same poll.
  if (ready.connectionWaiting && !m_listener.HasClient() && !m_comms.IsDebuggerAttached()) {
    std::string address;
    int port = 0;
    if (!m_listener.Accept(address, port)) {
      DebuggerMessage(MessageKind::Fatal, "accept() failed (error %d)", m_listener.ErrorNumber());
      return;
    }
    DebuggerMessage(MessageKind::Plain, "Connection accepted from %s:%d!\n", address.c_str(), port);
    m_comms.OnConnect();
  }
}

// Joins up to three parts with spaces, for example "update (@game.lua:12) [Lua]"; parts without
// data are left out.
const char* LuaHostPlatform::DescribeFunction(lua_State* L, int index, lua_Debug* ar) {
  std::string text = ar != nullptr && ar->name != nullptr ? ar->name : "";
  if (lua_iscfunction(L, index)) {
    char address[64];
    std::snprintf(address, sizeof address, "%p",
                  reinterpret_cast<void*>(lua_tocfunction(L, index)));
    if (!text.empty()) text += ' ';
    text += std::string("(C function ") + address + ")";
  }
  // Lua gives C functions a linedefined of -1, which skips this part for them.
  if (ar != nullptr && ar->source != nullptr && ar->linedefined >= 0) {
    if (!text.empty()) text += ' ';
    // A function that is not running has currentline -1, so the line of its definition stands in.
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

// Strips the mark Lua puts before file names: "@a.lua" gives "a.lua", while "=stdin" stays as it
// is and null gives an empty string.
const char* LuaHostPlatform::ChunkNameToFileName(const char* chunkName) {
  m_fileNameText = chunkName != nullptr ? chunkName : "";
  if (!m_fileNameText.empty() && m_fileNameText[0] == '@') m_fileNameText.erase(0, 1);
  return m_fileNameText.c_str();
}

const char* LuaHostPlatform::FileNameToChunkName(const char* fileName) {
  m_chunkNameText = std::string("@") + (fileName != nullptr ? fileName : "");
  return m_chunkNameText.c_str();
}
