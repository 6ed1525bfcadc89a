#include "script/LuaHostPlatform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "LuaTestSupport.h"
#include "script/LuaHost.h"
#include "tests/compat/luadebug/LoopbackClient.h"

namespace {

// Polls until the condition holds; false when it never did.
template <class Condition>
bool PollUntil(LuaHostPlatform& platform, Condition condition) {
  return loopback::Until([&] {
    // Polling comes before the check, so the condition sees what this round has just accepted or
    // received.
    platform.Poll();
    return condition();
  });
}

using LuaHostPlatformTest = LuaHostTest;

TEST_F(LuaHostPlatformTest, ChunkAndFileNamesConvertBothWays) {
  LuaHostPlatform platform(m_L, 0);
  EXPECT_STREQ(platform.ChunkNameToFileName("@Assets/Scripts/Startup.lua"),
               "Assets/Scripts/Startup.lua");
  EXPECT_STREQ(platform.FileNameToChunkName("Assets/Scripts/Startup.lua"),
               "@Assets/Scripts/Startup.lua");
  // A name without the '@' passes through unchanged.
  EXPECT_STREQ(platform.ChunkNameToFileName("Assets/Scripts/Startup.lua"),
               "Assets/Scripts/Startup.lua");
}

TEST_F(LuaHostPlatformTest, DescribeFunctionNamesNativeAndScriptFunctions) {
  LuaHostPlatform platform(m_L, 0);
  lua_Debug ar;
  std::memset(&ar, 0, sizeof ar);
  lua_getglobal(m_L, "print");
  // lua_getinfo with '>' pops the function it describes, so a second copy is pushed to stay on the
  // stack for DescribeFunction.
  lua_pushvalue(m_L, -1);
  lua_getinfo(m_L, ">S", &ar);
  // The "S" option does not fill in a name, so it is set by hand. In the second half it stays null
  // and the description starts at the bracket.
  ar.name = "print";
  std::string text = platform.DescribeFunction(m_L, -1, &ar);
  // rfind with start 0 can match only at the beginning, so this is a prefix test. The address
  // after 0x differs between runs and is left out.
  EXPECT_EQ(text.rfind("print (C function 0x", 0), 0u) << text;
  EXPECT_NE(text.find("[C]"), std::string::npos) << text;
  lua_pop(m_L, 1);

  const char* code = "\n\nfunction f() end";
  ASSERT_EQ(luaL_loadbuffer(m_L, code, std::strlen(code), "@f.lua"), 0);
  lua_call(m_L, 0, 0);
  lua_getglobal(m_L, "f");
  lua_pushvalue(m_L, -1);
  std::memset(&ar, 0, sizeof ar);
  lua_getinfo(m_L, ">Sl", &ar);
  text = platform.DescribeFunction(m_L, -1, &ar);
  EXPECT_EQ(text, "(@f.lua:3) [Lua]");
  lua_pop(m_L, 1);
}

TEST_F(LuaHostPlatformTest, OneClientIsAcceptedAndASecondWaitsInTheBacklog) {
  LuaHostPlatform platform(m_L, 0);
  // Capturing starts before Listen, which prints the first expected line, and ends after the
  // accept, so both messages are in one string.
  testing::internal::CaptureStdout();
  platform.Listen();
  ASSERT_TRUE(platform.IsListening());
  int port = platform.GetPort();
  platform.Poll();  // nothing waiting: returns at once
  EXPECT_FALSE(platform.HasClient());

  int first = loopback::Connect(port);
  ASSERT_GE(first, 0);
  ASSERT_TRUE(PollUntil(platform, [&] { return platform.HasClient(); }));
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      printed.find("Listening for debugger connection on port " + std::to_string(port) + "...\n"),
      std::string::npos);
  // The client's own local port is the remote port that the platform sees and prints.
  EXPECT_NE(printed.find("Connection accepted from 127.0.0.1:" +
                         std::to_string(loopback::LocalPort(first)) + "!\n"),
            std::string::npos)
      << printed;
  EXPECT_TRUE(platform.GetComms().IsDebuggerAttached());

  ASSERT_EQ(loopback::Send(first, "hello"), 5);
  ASSERT_TRUE(PollUntil(platform, [&] { return platform.GetComms().GetReceivedByteCount() == 5; }));

  int second = loopback::Connect(port);
  // The system completes the connection for a listening socket before the program accepts it, so
  // connecting succeeds although a client is already being served.
  ASSERT_GE(second, 0) << "the second client waits in the backlog";
  // Repeated polls give the platform every chance to take the second client too soon.
  for (int i = 0; i < 20; ++i) platform.Poll();
  EXPECT_EQ(platform.GetComms().GetConnectionCount(), 1);

  loopback::Close(first);
  // The connection count goes up with each accept and does not fall on a close: it reaches 2 once
  // the first client's end is noticed and the waiting one is taken.
  ASSERT_TRUE(PollUntil(platform, [&] { return platform.GetComms().GetConnectionCount() == 2; }));
  EXPECT_TRUE(platform.HasClient());
  loopback::Close(second);
  ASSERT_TRUE(PollUntil(platform, [&] { return !platform.HasClient(); }));
  EXPECT_FALSE(platform.GetComms().IsDebuggerAttached());
}

TEST_F(LuaHostPlatformTest, SendDataReachesTheClient) {
  LuaHostPlatform platform(m_L, 0);
  platform.Listen();
  platform.SendData("lost", 4);  // no client: nothing happens
  int client = loopback::Connect(platform.GetPort());
  ASSERT_TRUE(PollUntil(platform, [&] { return platform.HasClient(); }));
  platform.SendData("ping", 4);
  // Had "lost" been kept for the next client, it would arrive ahead of "ping" and the comparison
  // would fail.
  EXPECT_EQ(loopback::Receive(client, 8), "ping");
  loopback::Close(client);
}

TEST_F(LuaHostPlatformTest, APollWithoutAListenerReportsSelectFailure) {
  LuaHostPlatform platform(m_L, 0);
  platform.Poll();
  // The expected text stops before the error number, which depends on the system.
  EXPECT_TRUE(m_capture->Contains("FATAL ERROR: select() failed (error "));
}

TEST_F(LuaHostPlatformTest, SkipBytesConsumesAndWraps) {
  LuaHostPlatform platform(m_L, 0);
  tilde::ReceiveRingBuffer ring(8);
  ring.Write("abcdef", 6);
  // Reading the first six bytes moves the read position to 6, so the next write has to wrap round
  // the end of the eight-byte ring.
  char drop[6];
  ring.Read(drop, 6);
  ring.Write("ghij", 4);  // readable bytes at positions 6, 7, 0, 1
  EXPECT_EQ(platform.SkipBytes(nullptr, 3, ring), 1);
  // Skipping 3 passes positions 6, 7 and 0, which leaves the byte at 1. Readable and writable
  // counts still add up to 8.
  EXPECT_EQ(ring.m_readAvail, 1u);
  EXPECT_EQ(ring.m_writeAvail, 7u);
  // Asks for 2 bytes with 1 readable, which must trip the ring's assertion.
  platform.SkipBytes(nullptr, 2, ring);
  EXPECT_TRUE(m_capture->Contains("ASSERT FAILED: m_readAvail >= bytes"));
}

TEST_F(LuaHostPlatformTest, HooksAreInstalledOnTheState) {
  LuaHostPlatform platform(m_L, 0);
  // A lambda without captures converts to a plain function pointer, and the variable keeps that
  // pointer so that the same value can be compared and removed.
  lua_Hook hook = [](lua_State*, lua_Debug*) {};
  EXPECT_TRUE(platform.InstallHook(hook, LUA_MASKLINE, 0));
  EXPECT_EQ(lua_gethook(m_L), hook);
  platform.RemoveHook(hook);
  EXPECT_EQ(lua_gethook(m_L), nullptr);
}

// Without the debugger request nothing listens; with it the host's debugger listens on
// the host's port, where a client on 127.0.0.1 is accepted and logged. The port is the
// fixed one unless changed; here the system picks a free one, so that test runs at the
// same time, or a program holding the fixed port, do not make the case fail.
TEST_F(LuaHostPlatformTest, OnlyTheDebuggerRequestOpensTheDebuggerPort) {
  EXPECT_EQ(LuaHost::GetDebuggerPort(), 51337);
  LuaHost* host = LuaHost::GetInstance();
  host->EnableDebuggerIfRequested();
  EXPECT_EQ(host->GetDebugger(), nullptr) << "nothing listens without the request";
  lua_getglobal(m_L, "ThreadTable");
  EXPECT_TRUE(lua_isnil(m_L, -1));
  lua_pop(m_L, 1);

  LuaHost::SetDebuggerPort(0);
  LuaHost::SetDebuggerRequested(true);
  host->EnableDebuggerIfRequested();
  // The request and the port are static settings that outlive this test. They are put back before
  // the first ASSERT, which could leave the function early and pass them on to later tests.
  LuaHost::SetDebuggerRequested(false);
  LuaHost::SetDebuggerPort(LuaHost::kDebuggerPort);
  ASSERT_NE(host->GetDebugger(), nullptr);
  ASSERT_TRUE(host->GetDebugger()->IsListening());
  const int port = host->GetDebugger()->GetPort();
  ASSERT_GT(port, 0);

  int client = loopback::Connect(port);
  ASSERT_GE(client, 0);
  EXPECT_TRUE(loopback::Until([host] {
    if (host->GetDebugger()->HasClient()) return true;
    host->UpdateDebugger();
    return false;
  }));
  std::string expected =
      "Connection accepted from 127.0.0.1:" + std::to_string(loopback::LocalPort(client)) + "!";
  EXPECT_NE(ReadLog().find(expected), std::string::npos) << ReadLog();
  EXPECT_NE(
      ReadLog().find("Listening for debugger connection on port " + std::to_string(port) + "..."),
      std::string::npos);

  // The thread table is one table in the registry and the globals, keyed by the main thread.
  lua_getfield(m_L, LUA_REGISTRYINDEX, "ThreadTable");
  lua_getglobal(m_L, "ThreadTable");
  EXPECT_TRUE(lua_istable(m_L, -1));
  // Compares identity without metamethods: two tables with equal contents would not pass.
  EXPECT_TRUE(lua_rawequal(m_L, -1, -2));
  lua_pushthread(m_L);
  // Replaces the thread pushed as the key with its entry, which is then on top of the stack.
  lua_gettable(m_L, -2);
  ASSERT_TRUE(lua_istable(m_L, -1));
  lua_getfield(m_L, -1, "name");
  EXPECT_STREQ(lua_tostring(m_L, -1), "<<main>>");
  // Each field read stays on the stack, so the entry lies one place deeper every time: -1, then
  // -2, then -3.
  lua_getfield(m_L, -2, "threadid");
  EXPECT_EQ(lua_tointeger(m_L, -1), 0);
  lua_getfield(m_L, -3, "state");
  EXPECT_EQ(lua_tointeger(m_L, -1), 0);
  lua_settop(m_L, 0);
  loopback::Close(client);
}

}  // namespace
