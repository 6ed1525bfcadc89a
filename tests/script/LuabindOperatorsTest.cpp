// The operators of a bound object that its class does not define, used by a script: each
// is a script error that names the operator and the object's class, whether the object
// stands left or right of a number or a string, and the error leaves no memory behind (the
// leak checker sees the class name's block if the message keeps it).
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"
#include "script/LuaCallbacks.h"

namespace {

// A name longer than a string keeps in place, so that a leaked name is a heap block.
struct CrateWithALongClassName {};

class LuabindOperatorsTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    OpenLuabindOnState(m_L);
    luabind::module(m_L)[luabind::class_<CrateWithALongClassName>("CrateWithALongClassName")
                             .def(luabind::constructor<>())];
    Run("crate = CrateWithALongClassName() other = CrateWithALongClassName()");
  }
  // The error of `expression`, "" when it has none.
  std::string Error(const std::string& expression) {
    Run("ok__, message__ = pcall(function() return " + expression + " end)");
    return GlobalText("ok__") == "true" ? "" : GlobalText("message__");
  }
};

TEST_F(LuabindOperatorsTest, AnOperatorTheClassLacksIsAScriptErrorOnEitherSide) {
  const struct {
    const char* expression;
    const char* operatorName;
  } cases[] = {
      {"crate + 5", "__add"},       {"5 + crate", "__add"},    {"crate - other", "__sub"},
      {"2 * crate", "__mul"},       {"crate / 2", "__div"},    {"'x' .. crate", "__concat"},
      {"crate .. 'x'", "__concat"}, {"-crate", "__unm"},       {"crate()", "__call"},
      {"crate(1, 2)", "__call"},    {"crate < other", "__lt"}, {"crate <= other", "__le"},
  };
  for (const auto& c : cases) {
    const std::string error = Error(c.expression);
    EXPECT_NE(error.find(std::string("no ") + c.operatorName + " operator defined"),
              std::string::npos)
        << c.expression << ": " << error;
    EXPECT_NE(error.find("CrateWithALongClassName"), std::string::npos) << error;
  }
}

TEST_F(LuabindOperatorsTest, EqualityAndTextGoOn) {
  EXPECT_EQ(Eval("crate == crate"), "true");
  EXPECT_EQ(Eval("crate == other"), "false");
  EXPECT_EQ(Eval("crate == 5"), "false");
  EXPECT_NE(Eval("tostring(crate)").find("CrateWithALongClassName object"), std::string::npos);
}

}  // namespace
