#pragma once
// The debugger's message layer, in the least form the host needs: it learns of
// connections, collects what the client sends and says whether a debugger is
// attached. The debugging protocol itself (breakpoints, watches, stepping) is
// not part of this program; received bytes are consumed and counted.
#include <cstddef>

#include "compat/luadebug/ReceiveRingBuffer.h"

extern "C" {
#include <lua.h>
}

namespace tilde {

class LuaDebuggerHost;

class LuaDebuggerComms {
 public:
  static constexpr std::size_t kReceiveRingSize = 16384;

  LuaDebuggerComms(lua_State* L, LuaDebuggerHost* host);

  void OnConnect();
  void OnDisconnect();
  void OnReceive(const void* bytes, int count);

  // True from a connection until it ends; the host accepts no second client meanwhile.
  bool IsDebuggerAttached() const { return m_attached; }

  lua_State* GetState() const { return m_state; }
  std::size_t GetReceivedByteCount() const { return m_received; }
  int GetConnectionCount() const { return m_connections; }

 private:
  lua_State* m_state;
  LuaDebuggerHost* m_host;
  ReceiveRingBuffer m_ring;
  bool m_attached = false;
  std::size_t m_received = 0;
  int m_connections = 0;
};

}  // namespace tilde
