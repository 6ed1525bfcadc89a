#pragma once
// A fixture for the options and settings script families: a scratch world for
// the settings store (see FileTestSupport.h), the Lua host with luabind open and
// the traceback handler installed, both families registered, and the debug
// output captured. Restart() stands for a new process: new Lua state, options
// manager and settings, registered again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "app/options/OptionsManager.h"
#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "script/LuaCall.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/script/LuaTestSupport.h"

class OptionsScriptTest : public filetest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    xGetLogger().OpenPath(cString((m_root + "/log.txt").c_str()), 3, true);
    capture = std::make_unique<cDebugOutputCapture>();
    LuaHost::SetAllocator(TestLuaAlloc);
    LuaHost::SetDebuggerRequested(false);
    Start();
  }

  void TearDown() override {
    Stop();
    capture.reset();
    xGetLogger().Close();
    World::TearDown();
  }

  // The manager goes first: its options hold script callbacks of the state.
  void Stop() {
    OptionsManager::DestroyInstance();
    LuaHost::DestroyInstance();
    SettingsRegistry::DestroyInstance();
    L = nullptr;
  }

  void Start() {
    LuaHost::GetInstance();
    L = s_luaState;
    luabind::open(L);
    luabind::set_pcall_callback(&LuaTracebackHandler);
    RegisterSettingsScriptApi(L);
    RegisterOptionsManagerScriptApi(L);
  }

  void Restart() {
    Stop();
    Start();
  }

  void Run(const std::string& code) { luatest::Run(L, code); }

  // Runs code that must fail; answers the error text.
  std::string Fail(const std::string& code) { return luatest::Fail(L, code); }

  // The value of a Lua expression as text ("nil" for nil, numbers as integers).
  std::string Eval(const std::string& expression) {
    Run("eval__ = " + expression);
    lua_getglobal(L, "eval__");
    std::string text = lua_isnil(L, -1)                 ? "nil"
                       : lua_isboolean(L, -1)           ? (lua_toboolean(L, -1) ? "true" : "false")
                       : lua_type(L, -1) == LUA_TNUMBER ? std::to_string(lua_tointeger(L, -1))
                       : lua_isstring(L, -1) ? std::string("'") + lua_tostring(L, -1) + "'"
                                             : lua_typename(L, lua_type(L, -1));
    lua_pop(L, 1);
    return text;
  }

  lua_State* L = nullptr;
  std::unique_ptr<cDebugOutputCapture> capture;
};
