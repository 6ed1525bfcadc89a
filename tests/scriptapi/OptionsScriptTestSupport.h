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

#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "options/OptionsManager.h"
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
    m_capture = std::make_unique<cDebugOutputCapture>();
    LuaHost::SetAllocator(TestLuaAlloc);
    LuaHost::SetDebuggerRequested(false);
    Start();
  }

  void TearDown() override {
    Stop();
    m_capture.reset();
    xGetLogger().Close();
    World::TearDown();
  }

  // The manager goes first: its options hold script callbacks of the state.
  void Stop() {
    OptionsManager::DestroyInstance();
    LuaHost::DestroyInstance();
    SettingsRegistry::DestroyInstance();
    m_L = nullptr;
  }

  void Start() {
    LuaHost::GetInstance();
    m_L = s_luaState;
    luabind::open(m_L);
    luabind::set_pcall_callback(&LuaTracebackHandler);
    RegisterSettingsScriptApi(m_L);
    RegisterOptionsManagerScriptApi(m_L);
  }

  void Restart() {
    Stop();
    Start();
  }

  void Run(const std::string& code) { luatest::Run(m_L, code); }

  // Runs code that must fail; answers the error text.
  std::string Fail(const std::string& code) { return luatest::Fail(m_L, code); }

  // The value of a Lua expression as text ("nil" for nil, numbers as integers).
  std::string Eval(const std::string& expression) {
    Run("eval__ = " + expression);
    lua_getglobal(m_L, "eval__");
    std::string text = lua_isnil(m_L, -1)       ? "nil"
                       : lua_isboolean(m_L, -1) ? (lua_toboolean(m_L, -1) ? "true" : "false")
                       : lua_type(m_L, -1) == LUA_TNUMBER ? std::to_string(lua_tointeger(m_L, -1))
                       : lua_isstring(m_L, -1) ? std::string("'") + lua_tostring(m_L, -1) + "'"
                                               : lua_typename(m_L, lua_type(m_L, -1));
    lua_pop(m_L, 1);
    return text;
  }

  lua_State* m_L = nullptr;
  std::unique_ptr<cDebugOutputCapture> m_capture;
};
