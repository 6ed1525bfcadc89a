// A bound class's constructor called as a class function: only on an instance of the
// class that is still being made; anything else is a script error, and construction
// through the class and through a script class deriving from it goes on as before.
#include "script/LuaConstructorGuard.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"
#include "script/LuaCallbacks.h"

namespace {

int g_made = 0;
int g_unmade = 0;

struct Crate {
  explicit Crate(int size) : size(size) { ++g_made; }
  ~Crate() { ++g_unmade; }
  int size;
};
struct Barrel {};

class LuaConstructorGuardTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    using namespace luabind;
    module(m_L)[class_<Crate>("Crate").def(constructor<int>()).def_readonly("size", &Crate::size),
                class_<Barrel>("Barrel").def(constructor<>())];
    GuardScriptConstructors(m_L);
    Run(R"(
      class 'BigCrate' (Crate)
      function BigCrate:__init(size) Crate.__init(self, size * 10) end
    )");
    g_made = g_unmade = 0;
  }
  // Runs `code` protected; "" when it ran, else its error.
  std::string Error(const std::string& code) {
    Run("ok__, message__ = pcall(function() " + code + " end)");
    return GlobalText("ok__") == "true" ? "" : GlobalText("message__");
  }
};

TEST_F(LuaConstructorGuardTest, ConstructionThroughTheClassesGoesOn) {
  EXPECT_EQ(Error("crate = Crate(3) big = BigCrate(4)"), "");
  EXPECT_EQ(Eval("crate.size"), "3");
  EXPECT_EQ(Eval("big.size"), "40");
  EXPECT_EQ(g_made, 2);
}

TEST_F(LuaConstructorGuardTest, AnythingButAnInstanceBeingMadeIsAScriptError) {
  Run("crate = Crate(3) barrel = Barrel()");
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"Crate.__init(5, 1)", "not an instance of Crate"},
      {"Crate.__init(nil, 1)", "not an instance of Crate"},
      {"Crate.__init({}, 1)", "not an instance of Crate"},
      {"Crate.__init('text', 1)", "not an instance of Crate"},
      {"Crate.__init(newproxy(true), 1)", "not an instance of Crate"},
      {"Crate.__init(barrel, 1)", "not an instance of Crate"},
      {"Crate.__init(crate, 1)", "already constructed"},
      {"BigCrate.__init(crate, 1)", "already constructed"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(Error(c.code).find(c.error), std::string::npos) << c.code << ": " << Error(c.code);
  }
  EXPECT_EQ(Eval("crate.size"), "3");
  EXPECT_EQ(g_made, 1);
  Run("crate = nil barrel = nil collectgarbage()");
  EXPECT_EQ(g_unmade, 1);
}

}  // namespace
