#include "scriptapi/ScriptApiHubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>

#include "scriptapi/ScriptApiRegistrations.h"

// The recording shim: each family registration notes its name.
static std::vector<std::string> g_calls;

#define RECORD(name) \
  void name(lua_State*) { g_calls.push_back(#name); }
#define VANTRELL_ENGINE_FAMILY(name) RECORD(name)
#define VANTRELL_VIEW_KIND_FAMILY(name) RECORD(name)
#define VANTRELL_MENU_OPENER_FAMILY(name) RECORD(name)
#include "scriptapi/ScriptApiFamilies.def"
#undef RECORD

namespace {

#define VANTRELL_ENGINE_FAMILY(name) #name,
const std::vector<std::string> kEngineFamilyNames = {
#include "scriptapi/ScriptApiFamilies.def"
};

#define VANTRELL_MENU_OPENER_FAMILY(name) #name,
const std::vector<std::string> kMenuOpenerNames = {
#include "scriptapi/ScriptApiFamilies.def"
};

std::size_t PositionOf(const std::vector<std::string>& calls, const std::string& name) {
  auto it = std::find(calls.begin(), calls.end(), name);
  EXPECT_NE(it, calls.end()) << name << " was not registered";
  return static_cast<std::size_t>(it - calls.begin());
}

TEST(ScriptApiHubsTest, EngineFamiliesAreRegisteredInTheListedOrder) {
  g_calls.clear();
  RegisterEngineScriptApis(nullptr);
  EXPECT_EQ(g_calls, kEngineFamilyNames);
}

// A class's base must be bound before the class: these are the rules the
// list's order has to keep.
TEST(ScriptApiHubsTest, BaseFamiliesComeBeforeTheFamiliesThatDeriveFromThem) {
  g_calls.clear();
  RegisterEngineScriptApis(nullptr);
  const struct {
    const char* base;
    const char* derived;
  } kRules[] = {
      {"RegisterAttributeScriptApi", "RegisterGameEventScriptApi"},        // GameEvent
      {"RegisterAttributeScriptApi", "RegisterGameObjectScriptApi"},       // GameObject
      {"RegisterGameEventScriptApi", "RegisterGameObjectScriptApi"},       // EventReceiver
      {"RegisterAttributeScriptApi", "RegisterMovementManagerScriptApi"},  // GameObjectMovement
      {"RegisterMenuScriptApi", "RegisterGameMenuScriptApi"},              // cGameMenu
  };
  for (const auto& rule : kRules) {
    EXPECT_LT(PositionOf(g_calls, rule.base), PositionOf(g_calls, rule.derived))
        << rule.base << " must come before " << rule.derived;
  }
}

TEST(ScriptApiHubsTest, MenuOpenersAreRegisteredInTheListedOrder) {
  g_calls.clear();
  RegisterMenuOpenerScriptApis(nullptr);
  EXPECT_EQ(g_calls, kMenuOpenerNames);
}

// A family of the test's own: its registration binds one function.
void RegisterTestOnlyScriptApi(lua_State* L) {
  g_calls.push_back("RegisterTestOnlyScriptApi");
  luabind::module(L)[luabind::def(
      "test_only_answer", +[]() { return 42; })];
}

// Adding a family is one row: the table built from the list plus the test's
// row registers every listed family and then the new one, whose function a
// script can call.
TEST(ScriptApiHubsTest, AFamilyIsRegisteredByAddingOneRow) {
#define VANTRELL_ENGINE_FAMILY(registration) registration,
  const ScriptFamilyRegistration kFamilies[] = {
#include "scriptapi/ScriptApiFamilies.def"
      RegisterTestOnlyScriptApi,
  };
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  g_calls.clear();
  RegisterScriptFamilies(L, kFamilies);
  std::vector<std::string> expected = kEngineFamilyNames;
  expected.push_back("RegisterTestOnlyScriptApi");
  EXPECT_EQ(g_calls, expected);
  ASSERT_EQ(luaL_dostring(L, "answer = test_only_answer()"), 0);
  lua_getglobal(L, "answer");
  EXPECT_EQ(lua_tointeger(L, -1), 42);
  lua_close(L);
}

TEST(ScriptApiHubsTest, DebugHubBindsClassInformationAndMemLeak) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  g_calls.clear();
  RegisterDebugScriptApis(L);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(
      luaL_dostring(
          L,
          "ok = type(class_info) == 'function' and type(get_registered_classes) == 'function' "
          "and type(MemLeak.begin_analysis) == 'function' and type(MemLeak.end_analysis) == "
          "'function'"),
      0);
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_close(L);
}

}  // namespace
