/*
 * Builds the script world on a Lua state and takes it down again. Luabind is opened before the
 * families are registered, and the fixture closes the world while the host's state still exists.
 */
#include "tests/scriptapi/LuaWorldTestSupport.h"

#include "game/BuiltinEvents.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "net/CommsSystem.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/ScriptApiRegistrations.h"

void OpenLuaWorld(lua_State* L) {
  OpenLuabindOnState(L);
  RegisterAttributeScriptApi(L);
  RegisterGameEventScriptApi(L);
  RegisterGameObjectScriptApi(L);
  RegisterGameEventManagerScriptApi(L);
  RegisterBuiltinEvents();
}

void CloseLuaWorld() {
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  CommsSystem::DestroyInstance();
}

void LuaWorldTest::SetUp() {
  LuaHostTest::SetUp();
  OpenLuaWorld(m_L);
}

void LuaWorldTest::TearDown() {
  CloseLuaWorld();
  LuaHostTest::TearDown();
}
