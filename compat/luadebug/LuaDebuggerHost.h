#pragma once
// The host side of the remote Lua debugger: what the debugger's message layer
// asks of the program that embeds it. The program implements it with its own
// transport (a socket to the debugger client) and its own naming of chunks.
extern "C" {
#include <lua.h>
}

namespace tilde {

class ReceiveRingBuffer;

class LuaDebuggerHost {
 public:
  virtual ~LuaDebuggerHost() = default;

  // Sends bytes to the connected debugger client, if there is one.
  virtual void SendData(const void* bytes, int count) = 0;
  // The connection is gone: tell the message layer and drop the client.
  virtual void ForgetConnection() = 0;
  // Sets or removes the hook of the debugged state.
  virtual bool InstallHook(lua_Hook hook, int mask, int count) = 0;
  virtual void RemoveHook(lua_Hook hook) = 0;
  // Consumes count readable bytes of a receive ring; returns the new read position.
  virtual int SkipBytes(void* unused, int count, ReceiveRingBuffer& ring) = 0;
  // Moves whatever bytes are waiting between client and message layer; never blocks.
  virtual void Poll() = 0;
  // Texts shown by the debugger; each points into a buffer of the host,
  // valid until the next call of the same operation.
  virtual const char* DescribeFunction(lua_State* L, int index, lua_Debug* ar) = 0;
  virtual const char* ChunkNameToFileName(const char* chunkName) = 0;
  virtual const char* FileNameToChunkName(const char* fileName) = 0;
};

}  // namespace tilde
