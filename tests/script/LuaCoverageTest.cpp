/*
 * Drives the lcovtools library from inside a live Lua state and compares the text of its dumps.
 * The fixture resets the recorder and sets up a Lua table as the sink, so that the pieces written
 * by a dump come back to C++ as one string. A script's lines show up when start, the script file
 * and stop have run in that order before the dump. The other tests cover refused arguments,
 * putting back an earlier hook, the getstats figures and output to stdout.
 */
#include "script/LuaCoverage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "LuaTestSupport.h"

namespace {

class LuaCoverageTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    Run("lcovtools.reset() out = {} sink = { write = function(self, s) out[#out + 1] = s end }");
  }
  std::string Dump() {
    // The sink's write function looks up the global out when it is called, so the fresh table made
    // here is the one it fills and pieces of an earlier dump do not mix in.
    Run("out = {} lcovtools.dump(sink) text = table.concat(out)");
    lua_getglobal(m_L, "text");
    std::string text = lua_tostring(m_L, -1);
    lua_pop(m_L, 1);
    return text;
  }
};

void CountingHook(lua_State*, lua_Debug*) {}

TEST_F(LuaCoverageTest, DumpBeforeAnyRecordingWritesOnlyTheRoot) {
  EXPECT_EQ(Dump(), "<lcovtools version=\"0.2 alpha\"></lcovtools>");
  Run("version = lcovtools.version");
  lua_getglobal(m_L, "version");
  EXPECT_STREQ(lua_tostring(m_L, -1), "0.2 alpha");
  lua_pop(m_L, 1);
}

TEST_F(LuaCoverageTest, LinesOfFilesAreRecordedInOrderAndTheBitSetGrows) {
  std::string script = "a = 1\n";
  for (int line = 2; line <= 1100; ++line) {
    if (line == 33)
      script += "b = 2\n";
    else if (line == 1100)
      script += "c = 3";
    else
      script += "\n";
  }
  WriteFile("covered.lua", script);
  Run("lcovtools.start(true) dofile('covered.lua') lcovtools.stop()");
  std::string dump = Dump();
  std::string expected =
      "<file name=\"covered.lua\">\t<line number=\"1\"/>\t<line number=\"33\"/>\t<line "
      "number=\"1100\"/></file>";
  EXPECT_NE(dump.find(expected), std::string::npos) << dump;
  Run("bytes, files = lcovtools.getstats()");
  lua_getglobal(m_L, "files");
  EXPECT_EQ(lua_tointeger(m_L, -1), 1);
  lua_getglobal(m_L, "bytes");
  EXPECT_GE(lua_tointeger(m_L, -1), 256 + 264 + 4 * 64);
  lua_settop(m_L, 0);
}

TEST_F(LuaCoverageTest, FilesAreSortedByNameAndNamesAreEscaped) {
  WriteFile("b.lua", "x = 1");
  WriteFile("a&<q>.lua", "y = 1");
  Run("lcovtools.start(true) dofile('b.lua') dofile('a&<q>.lua') lcovtools.stop()");
  std::string dump = Dump();
  std::size_t first = dump.find("<file name=\"a&amp;&lt;q&gt;.lua\">");
  std::size_t second = dump.find("<file name=\"b.lua\">");
  ASSERT_NE(first, std::string::npos) << dump;
  ASSERT_NE(second, std::string::npos) << dump;
  // b.lua ran first, so this order can come only from sorting by name.
  EXPECT_LT(first, second);
}

TEST_F(LuaCoverageTest, ChunksNotFromFilesAreNotRecorded) {
  Run("lcovtools.start(true) local x = 1 lcovtools.stop()");
  EXPECT_EQ(Dump(), "<lcovtools version=\"0.2 alpha\"></lcovtools>");
}

TEST_F(LuaCoverageTest, StartWithFalseOrNothingRecordsNothingAndOtherTypesRaise) {
  WriteFile("f.lua", "x = 1");
  for (const char* start :
       {"lcovtools.start(false)", "lcovtools.start()", "lcovtools.start(nil)"}) {
    Run(std::string(start) + " dofile('f.lua') lcovtools.stop()");
    EXPECT_EQ(Dump(), "<lcovtools version=\"0.2 alpha\"></lcovtools>") << start;
  }
  ASSERT_NE(luaL_dostring(m_L, "lcovtools.start(1)"), 0);
  EXPECT_NE(std::string(lua_tostring(m_L, -1)).find("expecting boolean or nil"), std::string::npos);
  lua_pop(m_L, 1);
  ASSERT_NE(luaL_dostring(m_L, "lcovtools.dump(5)"), 0);
  EXPECT_NE(
      std::string(lua_tostring(m_L, -1)).find("expected table, userdata or nil for parameter"),
      std::string::npos);
  lua_pop(m_L, 1);
}

TEST_F(LuaCoverageTest, StopPutsTheEarlierHookBackWithItsMaskAndCount) {
  lua_sethook(m_L, CountingHook, LUA_MASKCOUNT, 1000);
  Run("lcovtools.start(true)");
  EXPECT_EQ(lua_gethook(m_L), CoverageLineHook);
  EXPECT_EQ(lua_gethookmask(m_L), LUA_MASKCOUNT | LUA_MASKLINE);
  Run("lcovtools.start(true)");  // a second start must not chain the hook to itself
  Run("lcovtools.stop()");
  EXPECT_EQ(lua_gethook(m_L), CountingHook);
  EXPECT_EQ(lua_gethookmask(m_L), LUA_MASKCOUNT);
  EXPECT_EQ(lua_gethookcount(m_L), 1000);
  // The first stop has already handed the hook back, so a second one has nothing saved and leaves
  // no hook at all, not even CountingHook.
  Run("lcovtools.stop()");
  EXPECT_EQ(lua_gethook(m_L), nullptr);
}

TEST_F(LuaCoverageTest, StatsAfterResetAndTheHookAddress) {
  Run("bytes, files = lcovtools.getstats() hook = lcovtools.gethookfunc()");
  lua_getglobal(m_L, "bytes");
  EXPECT_EQ(lua_tointeger(m_L, -1), 256);
  lua_getglobal(m_L, "files");
  EXPECT_EQ(lua_tointeger(m_L, -1), 0);
  lua_getglobal(m_L, "hook");
  // The hook address comes as a userdata block holding the pointer's bytes. Its size is asserted
  // first so that the memcpy below stays inside the block.
  ASSERT_EQ(lua_objlen(m_L, -1), sizeof(void*));
  lua_Hook stored = nullptr;
  std::memcpy(&stored, lua_touserdata(m_L, -1), sizeof stored);
  EXPECT_EQ(stored, CoverageLineHook);
  lua_settop(m_L, 0);
}

TEST_F(LuaCoverageTest, DumpWithoutAnOutputWritesToStandardOutput) {
  testing::internal::CaptureStdout();
  Run("lcovtools.dump()");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "<lcovtools version=\"0.2 alpha\"></lcovtools>");
}

}  // namespace
