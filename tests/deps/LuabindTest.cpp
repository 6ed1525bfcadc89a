// luabind is compiled by this project from its source package; this proves the
// library links and binds a class on a Lua 5.1 state with our standard and flags.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <luabind/luabind.hpp>

namespace {

struct Counter {
  int value = 0;
  void Add(int n) { value += n; }
  int Get() const { return value; }
};

TEST(Luabind, BindsAClassAndCallsItFromLua) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luabind::open(L);
  luabind::module(L)[luabind::class_<Counter>("Counter")
                         .def(luabind::constructor<>())
                         .def("Add", &Counter::Add)
                         .def("Get", &Counter::Get)];

  ASSERT_EQ(0, luaL_dostring(L, "c = Counter() c:Add(40) c:Add(2) result = c:Get()"));
  lua_getglobal(L, "result");
  EXPECT_EQ(42, lua_tointeger(L, -1));
  lua_pop(L, 1);

  Counter* c = luabind::object_cast<Counter*>(luabind::globals(L)["c"]);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(42, c->value);
  lua_close(L);
}

}  // namespace
