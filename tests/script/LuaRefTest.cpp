// LuaRef: values handed over from coroutines that are gone by the time they are used,
// copies and their one reference, the end of the state, releases on other threads, and the
// calls through it (on the main state, surviving their own release).
#include "script/LuaRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaChunks.h"
#include "LuaTestSupport.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"

namespace {

LuaRef g_kept;

// keep(value): the engine keeps the value (as a family's stored callback does).
int Keep(lua_State* L) {
  g_kept = LuaRef::FromStack(L, 1);
  return 0;
}

// keep_object(value): the same through a luabind object of the calling thread.
void KeepObject(const luabind::object& value) { g_kept = LuaRef(value); }

// call_now(f): calls f at once through the callback adapter, with the calling thread's object.
void CallNow(const luabind::object& function) { LuaFunctionCallback(function, 7); }

class LuaRefTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    lua_register(m_L, "keep", Keep);
    luabind::module(
        m_L)[luabind::def("keep_object", &KeepObject), luabind::def("call_now", &CallNow)];
    luatest::DefineCollectedCoroutine(m_L);
  }
  void TearDown() override {
    g_kept.Reset();
    luabind::set_pcall_callback(nullptr);
    LuaHostTest::TearDown();
  }
  // Whether the registry holds a value under the key (a freed key holds the number of the
  // next free one).
  bool Registered(int reference) {
    lua_rawgeti(m_L, LUA_REGISTRYINDEX, reference);
    const bool held = !lua_isnil(m_L, -1) && lua_type(m_L, -1) != LUA_TNUMBER;
    lua_pop(m_L, 1);
    return held;
  }
  // Whether the value keep() was given last is still alive after a full collection.
  bool Alive() {
    Run("collectgarbage('collect') alive = probe[1] ~= nil");
    return GlobalText("alive") == "true";
  }
};

TEST_F(LuaRefTest, AFunctionFromACollectedCoroutineIsCalledOnTheMainState) {
  for (const char* keep : {"keep", "keep_object"}) {
    Run(std::string("heard = nil gone = in_collected_coroutine(function() ") + keep +
        "(function(n) heard = n .. ' ' .. tostring(coroutine.running()) end) end)");
    ASSERT_EQ("true", GlobalText("gone")) << keep;
    ASSERT_TRUE(g_kept.IsSet());
    EXPECT_TRUE(g_kept.IsFunction());
    LuaFunctionCallback(g_kept, 5);
    EXPECT_EQ("5 nil", GlobalText("heard")) << keep << ": called on the main state";
    EXPECT_EQ(lua_gettop(m_L), 0);
    // Released into the main state: the slot is free again.
    const int reference = g_kept.GetReference();
    g_kept.Reset();
    EXPECT_FALSE(Registered(reference)) << keep;
  }
}

TEST_F(LuaRefTest, ACallFromInsideACoroutineRunsOnTheMainStateAndTheCoroutineGoesOn) {
  Run(R"(
    trail = ''
    local co = coroutine.create(function()
      call_now(function(n) trail = trail .. n .. tostring(coroutine.running()) .. ';' end)
      coroutine.yield()
      trail = trail .. 'resumed'
    end)
    coroutine.resume(co)
    coroutine.resume(co)
  )");
  EXPECT_EQ("7nil;resumed", GlobalText("trail"));
}

TEST_F(LuaRefTest, CopiesShareOneReferenceThatTheLastCopyReleases) {
  Run("probe = setmetatable({}, {__mode = 'v'}) probe[1] = {} keep(probe[1])");
  LuaRef copy = g_kept;
  EXPECT_EQ(copy.GetReference(), g_kept.GetReference());
  EXPECT_EQ(copy.Type(), LUA_TTABLE);
  g_kept.Reset();
  EXPECT_FALSE(g_kept.IsSet());
  EXPECT_TRUE(Alive()) << "the copy holds it";
  copy.Reset();
  EXPECT_FALSE(Alive());
}

TEST_F(LuaRefTest, NilIsKeptAndNothingIsNot) {
  Run("keep(nil)");
  EXPECT_TRUE(g_kept.IsSet());
  EXPECT_EQ(g_kept.Type(), LUA_TNIL);
  LuaFunctionCallback(g_kept);
  EXPECT_NE(ReadLog().find("Lua Error"), std::string::npos) << "calling nil is reported";
  const LuaRef none;
  EXPECT_FALSE(none.IsSet());
  EXPECT_EQ(none.Type(), LUA_TNONE);
  EXPECT_FALSE(none.Get().is_valid());
  EXPECT_FALSE(LuaPredicateCallback(none, 1));
  EXPECT_FALSE(none.Push());
  EXPECT_TRUE(lua_isnil(m_L, -1));
  lua_settop(m_L, 0);
}

TEST_F(LuaRefTest, AReferenceIntoAClosedStateIsNeitherUsedNorReleased) {
  Run("keep(function() called = true end)");
  const int old = g_kept.GetReference();
  LuaRef copy = g_kept;
  // A new state replaces the one that made the reference (perhaps at the same address).
  LuaHost::DestroyInstance();
  EXPECT_FALSE(g_kept.IsSet());
  LuaHost::GetInstance();
  m_L = s_luaState;
  OpenLuabindOnState(m_L);
  EXPECT_FALSE(copy.IsSet());
  EXPECT_EQ(copy.GetReference(), LUA_NOREF);
  LuaFunctionCallback(copy);
  EXPECT_FALSE(LuaPredicateCallback(copy));
  EXPECT_EQ("nil", GlobalText("called"));
  // The new state's own reference under the old key stays where it is.
  int mine = LUA_NOREF;
  for (int i = 0; i <= old + 8 && mine != old; ++i) {
    lua_pushstring(m_L, "mine");
    mine = luaL_ref(m_L, LUA_REGISTRYINDEX);
  }
  ASSERT_EQ(mine, old);
  copy.Reset();
  g_kept.Reset();
  EXPECT_TRUE(Registered(mine));
  EXPECT_EQ(lua_gettop(m_L), 0);
}

TEST_F(LuaRefTest, ALastCopyDroppedOnAnotherThreadIsReleasedByTheMainThreadLater) {
  Run("probe = setmetatable({}, {__mode = 'v'}) probe[1] = function() end keep(probe[1])");
  auto elsewhere = std::make_unique<LuaRef>(g_kept);
  g_kept.Reset();
  std::thread([&elsewhere] {
    LuaRef copy = *elsewhere;  // copying touches no Lua
    elsewhere.reset();
  }).join();
  EXPECT_TRUE(Alive()) << "not released from the other thread";
  Run("keep(1)");  // the main thread's next use
  EXPECT_FALSE(Alive());
}

TEST_F(LuaRefTest, ACallbackThatDropsItsOwnReferenceRunsToItsEnd) {
  lua_register(m_L, "drop", [](lua_State*) {
    g_kept.Reset();
    return 0;
  });
  Run("keep(function() drop() collectgarbage('collect') after = 'ran' end)");
  LuaFunctionCallback(g_kept);
  EXPECT_EQ("ran", GlobalText("after"));
  EXPECT_FALSE(g_kept.IsSet());
}

TEST_F(LuaRefTest, AValueOfAnotherStateIsNotKept) {
  lua_State* other = luaL_newstate();
  lua_pushnil(other);
  lua_newtable(other);
  const LuaRef kept = LuaRef::FromStack(other, -1);
  EXPECT_FALSE(kept.IsSet());
  EXPECT_TRUE(m_capture->Contains("another state"));
  lua_close(other);
}

}  // namespace
