#pragma once
// The host side of the remote Lua debugger: a TCP listener on 127.0.0.1 that
// accepts one debugger client and moves bytes between it and the debugger's
// message layer, polled once a frame without ever blocking. It also gives the
// message layer the Lua hook and the names of functions and files.
#include <string>
#include <vector>

#include "compat/luadebug/DebugListener.h"
#include "compat/luadebug/LuaDebuggerComms.h"
#include "compat/luadebug/LuaDebuggerHost.h"

class LuaHostPlatform : public tilde::LuaDebuggerHost {
 public:
  static constexpr int kReceiveBufferSize = 4096;

  // Port 0 picks a free port (tests); GetPort then gives the one bound.
  LuaHostPlatform(lua_State* L, int port);
  ~LuaHostPlatform() override;
  LuaHostPlatform(const LuaHostPlatform&) = delete;
  LuaHostPlatform& operator=(const LuaHostPlatform&) = delete;

  // Binds to 127.0.0.1 and the port and listens with a backlog of 1.
  void Listen();

  void SendData(const void* bytes, int count) override;
  void ForgetConnection() override;
  bool InstallHook(lua_Hook hook, int mask, int count) override;
  void RemoveHook(lua_Hook hook) override;
  int SkipBytes(void* unused, int count, tilde::ReceiveRingBuffer& ring) override;
  void Poll() override;
  const char* DescribeFunction(lua_State* L, int index, lua_Debug* ar) override;
  const char* ChunkNameToFileName(const char* chunkName) override;
  const char* FileNameToChunkName(const char* fileName) override;

  int GetPort() const { return m_listener.IsListening() ? m_listener.Port() : m_port; }
  bool IsListening() const { return m_listener.IsListening(); }
  bool HasClient() const { return m_listener.HasClient(); }
  tilde::LuaDebuggerComms& GetComms() { return m_comms; }

 private:
  lua_State* m_state;
  tilde::LuaDebuggerComms m_comms;
  int m_port;
  plat::DebugListener m_listener;
  std::vector<char> m_receiveBuffer;
  std::string m_functionText;
  std::string m_fileNameText;
  std::string m_chunkNameText;
};
