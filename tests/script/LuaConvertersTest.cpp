/*
 * Checks how points, vectors, rectangles, lists and strings cross between C++ and Lua. The first
 * fixture works on the stack directly: get_value reads the table on top and push_value builds one.
 * The second opens luabind, binds small functions and runs Lua expressions against them, so the
 * same types are tested as arguments and results. The two routes treat bad input differently:
 * get_value reports it and returns a fallback, while a bound call with an unsuitable argument
 * fails as a Lua error.
 */
#include "script/LuaConverters.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"

namespace {

using orin::math::vector2f;
using orin::math::vector2s;
using orin::math::vector4f;

class LuaConvertersTest : public LuaHostTest {
 protected:
  // Evaluates an expression and leaves its value on the stack.
  void Push(const std::string& expression) {
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
    // test that called it goes on.
    ASSERT_EQ(luaL_dostring(m_L, ("return " + expression).c_str()), 0) << lua_tostring(m_L, -1);
  }
  // Counts every occurrence in the captured text. The text builds up during a test, so the count
  // covers all reports since the last m_capture->Clear().
  int Reports(const char* message) {
    std::string text = m_capture->GetText();
    int count = 0;
    for (std::size_t at = text.find(message); at != std::string::npos;
         at = text.find(message, at + 1))
      ++count;
    return count;
  }
};

TEST_F(LuaConvertersTest, PointsReadKeysHeldTo16Bits) {
  // Both ends of the 16-bit range are valid values and must pass without a report.
  Push("{x = 32767, y = -32768}");
  EXPECT_EQ(get_value<vector2s>(m_L), vector2s(32767, -32768));
  EXPECT_EQ(Reports("Number out of range"), 0);
  lua_settop(m_L, 0);
  // Beyond 16 bits a field is reported and held at the limit, never wrapped.
  Push("{x = 70000, y = -3}");
  // Wrapped to 16 bits, 70000 would be 4464. The field that fits is read as usual.
  EXPECT_EQ(get_value<vector2s>(m_L), vector2s(32767, -3));
  EXPECT_EQ(Reports("Number out of range for a 16-bit integer."), 1);
  EXPECT_EQ(lua_gettop(m_L), 1) << "the value stays, nothing else is left";
  lua_settop(m_L, 0);
  m_capture->Clear();
  // -65636 would wrap to -100 but is held at -32768. 0/0 is not a number, so it gives 0. Each
  // field makes its own report, hence the count of 2.
  Push("{x = -65636, y = 0/0}");
  EXPECT_EQ(get_value<vector2s>(m_L), vector2s(-32768, 0));
  EXPECT_EQ(Reports("Number out of range"), 2);
  lua_settop(m_L, 0);
  Push("5");
  // A value that is no table at all is reported once as a whole, not once for each field.
  EXPECT_EQ(get_value<vector2s>(m_L), vector2s(0, 0));
  EXPECT_EQ(Reports("Expected point."), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaConvertersTest, Vector2fReadsEntriesOrKeys) {
  // The two forms are not mixed within one table: in {3, y = 4} the key y is used, so x is looked
  // for by key as well, is missing, and gives 0 with one report. The 3 is ignored. Numeric strings
  // such as '2.5' are converted.
  struct Case {
    const char* table;
    vector2f expected;
    int floatReports;
  } cases[] = {
      {"{3, 4}", vector2f(3, 4), 0},
      {"{x = 3, y = 4}", vector2f(3, 4), 0},
      {"{3, y = 4}", vector2f(0, 4), 1},
      {"{1.5, '2.5'}", vector2f(1.5f, 2.5f), 0},
  };
  for (const Case& c : cases) {
    m_capture->Clear();
    Push(c.table);
    EXPECT_EQ(get_value<vector2f>(m_L), c.expected) << c.table;
    EXPECT_EQ(Reports("Expected floating point value."), c.floatReports) << c.table;
    EXPECT_EQ(lua_gettop(m_L), 1);
    lua_settop(m_L, 0);
  }
  Push("'text'");
  EXPECT_EQ(get_value<vector2f>(m_L), vector2f(0, 0));
  EXPECT_EQ(Reports("Expected table with get_value<orin::math::vector2f>."), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaConvertersTest, Vector4fReadsFourEntriesAsIntegers) {
  Push("{0.5, 1.5, 2, 3}");
  // Entries are read as integers and lose their fractions: 0.5 becomes 0 and 1.5 becomes 1.
  EXPECT_EQ(get_value<vector4f>(m_L), vector4f(0, 1, 2, 3));
  lua_settop(m_L, 0);
  Push("{x = 1, y = 2, z = 3, w = 4}");
  // Named keys are not read for this type, so all four numbered entries are missing and each one
  // is reported.
  EXPECT_EQ(get_value<vector4f>(m_L), vector4f(0, 0, 0, 0));
  EXPECT_EQ(Reports("Expected integer."), 4);
  lua_settop(m_L, 0);
  Push("nil");
  // Without a table no entries are read, so there is a single report, and it names the wanted
  // type.
  EXPECT_EQ(get_value<vector4f>(m_L), vector4f(0, 0, 0, 0));
  EXPECT_EQ(Reports("Expected table with get_value<orin::math::vector4f>."), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaConvertersTest, RectanglesReadFourKeysAndFallBackToMinusOne) {
  // 65537 would wrap to a width of 1, which looks plausible; holding it at 32767 and reporting it
  // makes the mistake visible.
  Push("{x = 1, y = -2, w = 65537, h = 40}");
  _xRECT rect = get_value<_xRECT>(m_L);
  EXPECT_EQ(rect.x, 1);
  EXPECT_EQ(rect.y, -2);
  EXPECT_EQ(rect.w, 32767) << "held at the 16-bit limit";
  EXPECT_EQ(rect.h, 40);
  EXPECT_EQ(Reports("Number out of range for a 16-bit integer."), 1);
  lua_settop(m_L, 0);
  Push("12");
  // The fallback is -1 in all four fields, unlike points and vectors, which fall back to zeros.
  rect = get_value<_xRECT>(m_L);
  EXPECT_EQ(rect.x, -1);
  EXPECT_EQ(rect.y, -1);
  EXPECT_EQ(rect.w, -1);
  EXPECT_EQ(rect.h, -1);
  EXPECT_EQ(Reports("Expected rect."), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaConvertersTest, ListsEndAtTheFirstHole) {
  // Reading stops at the nil in entry 3, so the 4 behind it is not reached and the list has two
  // elements.
  Push("{1, 2, nil, 4}");
  EXPECT_EQ(get_value<std::vector<float>>(m_L), (std::vector<float>{1, 2}));
  EXPECT_EQ(lua_gettop(m_L), 1);
  lua_settop(m_L, 0);
  // Elements go through the reader of their own type, so both vector forms may stand in one list.
  Push("{{1, 2}, {x = 3, y = 4}}");
  EXPECT_EQ(get_value<std::vector<vector2f>>(m_L),
            (std::vector<vector2f>{vector2f(1, 2), vector2f(3, 4)}));
  lua_settop(m_L, 0);
  Push("{{1, 2, 3, 4}}");
  EXPECT_EQ(get_value<std::vector<vector4f>>(m_L), (std::vector<vector4f>{vector4f(1, 2, 3, 4)}));
  lua_settop(m_L, 0);
  Push("'not a list'");
  // Something other than a table gives an empty list and one report.
  EXPECT_TRUE(get_value<std::vector<float>>(m_L).empty());
  EXPECT_EQ(Reports("Expected table"), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaConvertersTest, PushesMakeTablesOfTheDocumentedShape) {
  push_value(m_L, vector2s(-1, 2));
  push_value(m_L, vector2f(0.5f, 1));
  push_value(m_L, orin::math::vector3f(1, 2, 3));
  push_value(m_L, vector4f(1, 2, 3, 4));
  _xRECT rect;
  rect.x = 1, rect.y = 2, rect.w = 3, rect.h = 4;
  push_value(m_L, rect);
  push_value(m_L, std::vector<float>{7, 8});
  push_value(m_L, std::vector<vector2f>{vector2f(1, 2)});
  // Seven pushes must give seven slots, one table for each value whatever its size.
  ASSERT_EQ(lua_gettop(m_L), 7);
  // lua_setglobal pops the top of the stack, so the names are given in the reverse order of the
  // pushes: list2 first, point last.
  lua_setglobal(m_L, "list2");
  lua_setglobal(m_L, "list");
  lua_setglobal(m_L, "rect");
  lua_setglobal(m_L, "v4");
  lua_setglobal(m_L, "v3");
  lua_setglobal(m_L, "v2");
  lua_setglobal(m_L, "point");
  // Joins one or more fields of each table into a single text. In the expected result 1234 is x,
  // y, w, h of the rectangle, 278 is the list's length 2 followed by its elements 7 and 8, and the
  // final 2 is list2[1].y.
  Run(R"(
    text = point.x .. ',' .. point.y .. ' ' .. v2.x .. ',' .. v2.y .. ' ' .. v3.z .. ' ' .. v4.w .. ' '
      .. rect.x .. rect.y .. rect.w .. rect.h .. ' ' .. #list .. list[1] .. list[2] .. ' ' .. list2[1].y
  )");
  lua_getglobal(m_L, "text");
  EXPECT_STREQ(lua_tostring(m_L, -1), "-1,2 0.5,1 3 4 1234 278 2");
  lua_pop(m_L, 1);
}

// Functions bound through luabind with the converters.
std::u16string g_first, g_second;
// Copies both texts while the call is running, so the test does not depend on how long the
// converted buffers live. Two parameters are needed to show that they do not share one buffer.
void TakeTwoWideStrings(const char16_t* first, const char16_t* second) {
  g_first = first;
  g_second = second;
}
// The literal has static storage, so the returned pointer stays valid while it is converted.
const char16_t* GiveWideString() { return u"wide \u00E9"; }
std::string Describe(const cString& text) { return "text:" + text.ToUTF8(); }
std::string DescribeNumber(int number) { return "number:" + std::to_string(number); }
int SumPoint(vector2s point) { return point.x + point.y; }
int RectArea(const _xRECT& rect) { return rect.w * rect.h; }
std::vector<float> Doubled(const std::vector<float>& values) {
  std::vector<float> out;
  for (float v : values) out.push_back(v * 2);
  return out;
}
vector2f MakeVector() { return vector2f(1, 2); }
struct Thing {
  int id = 7;
};
boost::shared_ptr<Thing> g_thing;
// The weak pointer is made from g_thing at each call, so resetting g_thing is enough to make the
// next result empty.
boost::weak_ptr<Thing> GetThing() { return g_thing; }

// Inherits the stack helpers and adds luabind with the functions above.
class LuaBoundConvertersTest : public LuaConvertersTest {
 protected:
  void SetUp() override {
    LuaConvertersTest::SetUp();
    luabind::open(m_L);
    using luabind::def;
    // Both describe functions are registered under one name, so luabind picks between them by the
    // argument's type.
    luabind::module(m_L)[def("take_two", &TakeTwoWideStrings), def("give_wide", &GiveWideString),
                         def("describe", &Describe), def("describe", &DescribeNumber),
                         def("sum_point", &SumPoint), def("rect_area", &RectArea),
                         def("doubled", &Doubled), def("make_vector", &MakeVector),
                         luabind::class_<Thing, boost::shared_ptr<Thing>>("Thing").def_readonly(
                             "id", &Thing::id),
                         def("get_thing", &GetThing)];
  }
  // Gives an expression's value as text. An error is returned with the prefix "error: " instead of
  // failing the test, so that tests can expect one.
  std::string Eval(const std::string& expression) {
    if (luaL_dostring(m_L, ("return " + expression).c_str()) != 0) {
      std::string error = lua_tostring(m_L, -1);
      lua_pop(m_L, 1);
      return "error: " + error;
    }
    // lua_tostring returns null for values that are neither strings nor numbers, which show as
    // "?"; nil is told apart first. The text is copied into a std::string before the pop, since
    // Lua may free it once it is off the stack.
    std::string value = lua_isnil(m_L, -1)      ? "nil"
                        : lua_tostring(m_L, -1) ? lua_tostring(m_L, -1)
                                                : "?";
    lua_pop(m_L, 1);
    return value;
  }
};

TEST_F(LuaBoundConvertersTest, TwoWideStringParametersEachKeepTheirOwnText) {
  Run("take_two('first', 'second')");
  EXPECT_EQ(g_first, u"first");
  EXPECT_EQ(g_second, u"second");
  EXPECT_EQ(Eval("give_wide()"), "wide \xC3\xA9");
  // Lua itself would turn 5 into "5", but the converter refuses it, so no overload matches and the
  // call fails.
  EXPECT_NE(Eval("take_two('a', 5)").find("error"), std::string::npos)
      << "numbers are not wide strings";
}

TEST_F(LuaBoundConvertersTest, EngineStringsAcceptOnlyLuaStrings) {
  // Lua's escapes are decimal: 195 and 169 are the bytes C3 and A9.
  EXPECT_EQ(Eval("describe('caf\\195\\169')"), "text:caf\xC3\xA9");
  EXPECT_EQ(Eval("describe(12)"), "number:12") << "a number picks the other overload";
}

TEST_F(LuaBoundConvertersTest, PointsRectsListsAndVectorsCrossTheBoundary) {
  EXPECT_EQ(Eval("sum_point({x = 2, y = 3})"), "5");
  // get_value<vector2s> turns a plain number into (0, 0) with a report; as an argument the same
  // number makes the call fail before SumPoint runs.
  EXPECT_NE(Eval("sum_point(5)").find("error"), std::string::npos) << "a point must be a table";
  EXPECT_EQ(Eval("rect_area({x = 0, y = 0, w = 4, h = 5})"), "20");
  EXPECT_EQ(Eval("table.concat(doubled({1, 2, 3}), ',')"), "2,4,6");
  EXPECT_EQ(Eval("make_vector().y"), "2");
}

TEST_F(LuaBoundConvertersTest, WeakPointersArriveAsTheirObjectOrNil) {
  g_thing = boost::make_shared<Thing>();
  EXPECT_EQ(Eval("get_thing().id"), "7");
  // With g_thing empty, GetThing returns an empty weak pointer, which must reach the script as nil
  // rather than as an object without a target.
  g_thing.reset();
  EXPECT_EQ(Eval("get_thing()"), "nil");
}

}  // namespace
