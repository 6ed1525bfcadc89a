/*
 * Tracks whether a debugger client is attached and passes its bytes through the ring, which the
 * host's SkipBytes is asked to empty after each write, while m_received counts what went in.
 */
#include "compat/luadebug/LuaDebuggerComms.h"

#include "compat/luadebug/LuaDebuggerHost.h"

namespace tilde {

LuaDebuggerComms::LuaDebuggerComms(lua_State* L, LuaDebuggerHost* host)
    : m_state(L), m_host(host), m_ring(kReceiveRingSize) {}

void LuaDebuggerComms::OnConnect() {
  m_attached = true;
  ++m_connections;
}

void LuaDebuggerComms::OnDisconnect() { m_attached = false; }

void LuaDebuggerComms::OnReceive(const void* bytes, int count) {
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  // A block larger than the free space takes several passes: 20000 bytes go as 16384, then 3616.
  while (count > 0) {
    std::size_t taken = m_ring.Write(in, static_cast<std::size_t>(count));
    m_received += taken;
    in += taken;
    count -= static_cast<int>(taken);
    // No message is understood here, so everything collected is consumed at once.
    if (m_ring.m_readAvail > 0 && m_host != nullptr)
      m_host->SkipBytes(nullptr, static_cast<int>(m_ring.m_readAvail), m_ring);
    // Without a host nothing empties the ring; this ends the loop once it is full.
    if (taken == 0) break;
  }
}

}  // namespace tilde
