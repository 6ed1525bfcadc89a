/*
 * Feeds connection events and raw bytes to the comms object with no Lua state, over a host that
 * throws away what it is asked to skip. Received bytes pass through the ring, and the host's
 * SkipBytes makes room in it again.
 */
#include "compat/luadebug/LuaDebuggerComms.h"

#include <gtest/gtest.h>

#include <vector>

#include "compat/luadebug/LuaDebuggerHost.h"

namespace {

// A host that consumes skipped bytes the simplest way.
class SkippingHost : public tilde::LuaDebuggerHost {
 public:
  void SendData(const void*, int) override {}
  void ForgetConnection() override {}
  bool InstallHook(lua_Hook, int, int) override { return true; }
  void RemoveHook(lua_Hook) override {}
  int SkipBytes(void*, int count, tilde::ReceiveRingBuffer& ring) override {
    // Reading the bytes out is what frees their space in the ring; the position returned is the
    // one after that read.
    std::vector<char> drop(static_cast<std::size_t>(count));
    ring.Read(drop.data(), drop.size());
    ++m_skips;
    return static_cast<int>(ring.m_readPosition);
  }
  void Poll() override {}
  const char* DescribeFunction(lua_State*, int, lua_Debug*) override { return ""; }
  const char* ChunkNameToFileName(const char* name) override { return name; }
  const char* FileNameToChunkName(const char* name) override { return name; }
  int m_skips = 0;
};

TEST(LuaDebuggerCommsTest, AttachedFromConnectUntilDisconnect) {
  SkippingHost host;
  tilde::LuaDebuggerComms comms(nullptr, &host);
  EXPECT_FALSE(comms.IsDebuggerAttached());
  comms.OnConnect();
  EXPECT_TRUE(comms.IsDebuggerAttached());
  comms.OnDisconnect();
  EXPECT_FALSE(comms.IsDebuggerAttached());
  EXPECT_EQ(comms.GetConnectionCount(), 1);
}

TEST(LuaDebuggerCommsTest, ReceivedBytesAreCountedAndConsumedEvenBeyondTheRing) {
  SkippingHost host;
  tilde::LuaDebuggerComms comms(nullptr, &host);
  // With a ring of N bytes the block is 2N + 10 long, so it cannot pass in fewer than three fills,
  // hence at least three skips.
  std::vector<char> block(tilde::LuaDebuggerComms::kReceiveRingSize * 2 + 10, 'x');
  comms.OnReceive(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(comms.GetReceivedByteCount(), block.size());
  EXPECT_GE(host.m_skips, 3);
}

}  // namespace
