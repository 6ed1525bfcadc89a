// Scripts run from the archive search path: a script inside a zip archive
// loads another script and a data file of the same archive through dofile,
// require and io.open, exactly as the game's scripts do.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Debug.h"
#include "foundation/MemoryArenas.h"
#include "script/LuaFileHooks.h"
#include "script/LuaHost.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

class LuaArchiveScriptsTest : public filetest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    LuaHost::SetAllocator(xLuaAlloc);
    LuaHost::GetInstance();
    m_L = s_luaState;
  }
  void TearDown() override {
    LuaHost::DestroyInstance();
    World::TearDown();
  }
  std::string Global(const char* name) {
    lua_getglobal(m_L, name);
    std::string value = lua_isstring(m_L, -1) ? lua_tostring(m_L, -1) : "(not text)";
    lua_pop(m_L, 1);
    return value;
  }
  lua_State* m_L = nullptr;
};

TEST_F(LuaArchiveScriptsTest, AScriptInAnArchiveLoadsScriptsAndDataOfTheArchive) {
  filetest::WriteZip(Work("Assets.zip"),
                     {{"Assets/Scripts/Startup.lua",
                       "package.path = 'Assets/Scripts/?.lua'\n"
                       "from_dofile = dofile('Assets/Scripts/Helper.lua')\n"
                       "from_require = require('Lib.Module').name\n"
                       "local f = assert(io.open('Assets/Data/numbers.txt', 'r'))\n"
                       "first_line = f:read('*l')\n"
                       "number = f:read('*n')\n"
                       "f:close()\n"
                       "for line in io.lines('Assets/Data/numbers.txt') do last_line = line end\n"},
                      {"Assets/Scripts/Helper.lua", "return 'helper ran'"},
                      {"Assets/Scripts/Lib/Module.lua", "return { name = 'module ' .. ... }"},
                      {"Assets/Data/numbers.txt", "header\n 42\ntrailer"}});
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false));
  cDebugOutputCapture capture;
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Startup.lua");
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  EXPECT_EQ(Global("from_dofile"), "helper ran");
  EXPECT_EQ(Global("from_require"), "module Lib.Module");
  EXPECT_EQ(Global("first_line"), "header");
  EXPECT_EQ(Global("number"), "42");
  EXPECT_EQ(Global("last_line"), "trailer");
}

TEST_F(LuaArchiveScriptsTest, PrecompiledChunksAreRefusedWhereverTheyLieAndTextLoads) {
  ASSERT_EQ(luaL_dostring(m_L, "return string.dump(function() ran = 'binary' end)"), 0);
  std::size_t size = 0;
  const char* bytes = lua_tolstring(m_L, -1, &size);
  const std::string binary(bytes, size);
  lua_pop(m_L, 1);
  filetest::WriteZip(Work("Assets.zip"), {{"Assets/Scripts/Binary.lua", binary},
                                          {"Assets/Scripts/Lib/Binary.lua", binary},
                                          {"Assets/Scripts/Text.lua", "text_ran = true"}});
  filetest::WriteFile(Work("OnDisk.lua"), binary);
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false));

  cDebugOutputCapture capture;
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Binary.lua");
  EXPECT_TRUE(capture.Contains("precompiled chunk refused: Assets/Scripts/Binary.lua"))
      << capture.GetText();
  const std::string onDisk = Work("OnDisk.lua");
  lua_pushstring(m_L, onDisk.c_str());
  lua_setglobal(m_L, "onDisk");
  ASSERT_EQ(luaL_dostring(m_L, R"(
    package.path = 'Assets/Scripts/?.lua'
    local f, message = loadfile('Assets/Scripts/Binary.lua')
    loaded = tostring(f) .. ': ' .. message
    local ok, err = pcall(dofile, onDisk)
    done = tostring(ok) .. ': ' .. err
    ok, err = pcall(require, 'Lib.Binary')
    required = tostring(ok) .. ': ' .. err
    dofile('Assets/Scripts/Text.lua')
  )"),
            0)
      << lua_tostring(m_L, -1);
  EXPECT_EQ(Global("loaded"), "nil: precompiled chunk refused: Assets/Scripts/Binary.lua");
  EXPECT_EQ(Global("done"), "false: precompiled chunk refused: " + onDisk);
  EXPECT_NE(Global("required").find("precompiled chunk refused: Assets/Scripts/Lib/Binary.lua"),
            std::string::npos)
      << Global("required");
  EXPECT_EQ(Global("ran"), "(not text)");
  lua_getglobal(m_L, "text_ran");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
}

// A script file longer than kMaxScriptFileBytes is refused by the start-up's RunFile,
// loadfile, dofile and require alike: named once in the log, and not read. One of that
// length runs.
TEST_F(LuaArchiveScriptsTest, ScriptFilesLongerThanTheirBoundAreRefusedUnread) {
  const size_t most = kMaxScriptFileBytes;
  // A comment of the length given, then the statement.
  auto script = [](size_t length, const std::string& statement) {
    return "--" + std::string(length - statement.size() - 3, '-') + "\n" + statement;
  };
  filetest::WriteZipEntries(Work("Assets.zip"),
                            {{"Assets/Scripts/Most.lua", script(most, "most_ran=1"), true},
                             {"Assets/Scripts/Long.lua", script(most + 1, "long_ran=1"), true},
                             {"Assets/Scripts/Lib/Long.lua", script(most + 1, "lib_ran=1"), true}});
  filetest::WriteFile(Work("Long.lua"), script(most + 1, "disk_ran=1"));
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false));
  cDebugOutputCapture capture;
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Most.lua");
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Long.lua");
  ASSERT_EQ(luaL_dostring(m_L, R"(
    package.path = 'Assets/Scripts/?.lua'
    local f, message = loadfile('Assets/Scripts/Long.lua')
    loaded = tostring(f) .. ': ' .. message
    local ok, err = pcall(dofile, 'Long.lua')
    done = tostring(ok) .. ': ' .. err
    ok, err = pcall(require, 'Lib.Long')
    required = tostring(ok) .. ': ' .. err
  )"),
            0)
      << lua_tostring(m_L, -1);
  EXPECT_EQ(Global("most_ran"), "1");
  for (const char* ran : {"long_ran", "disk_ran", "lib_ran"}) EXPECT_EQ(Global(ran), "(not text)");
  const std::string longer = "longer than " + std::to_string(most) + " bytes";
  EXPECT_EQ(Global("loaded"), "nil: cannot read Assets/Scripts/Long.lua: " + longer);
  EXPECT_EQ(Global("done"), "false: cannot read Long.lua: " + longer);
  EXPECT_NE(Global("required").find("cannot read Assets/Scripts/Lib/Long.lua: " + longer),
            std::string::npos)
      << Global("required");
  const std::string text = capture.GetText();
  for (const char* name : {"Assets/Scripts/Long.lua", "Long.lua", "Assets/Scripts/Lib/Long.lua"}) {
    const std::string line = std::string("Script file ") + name + " is " +
                             std::to_string(most + 1) + " bytes, more than " +
                             std::to_string(most) + "; refused";
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "named once: " << line;
  }
}

// A generated data table of 20 MB (a level's objects, 16 numbers each) loads through
// require from an archive and through dofile from the disk, and reads as generated.
TEST_F(LuaArchiveScriptsTest, AGeneratedDataScriptOfTwentyMegabytesLoads) {
  constexpr int kFields = 16;
  const auto value = [](int row, int field) { return (row * 31 + field * 7) % 10000; };
  std::string data = "return {\n";
  int rows = 0;
  while (data.size() < (size_t(20) << 20)) {
    data += "{";
    for (int field = 0; field < kFields; ++field)
      data += std::to_string(value(rows, field)) + (field + 1 < kFields ? "," : "},\n");
    ++rows;
  }
  data += "}\n";
  filetest::WriteZip(Work("Assets.zip"), {{"Assets/Scripts/Data/Level.lua", data}});
  filetest::WriteFile(Work("Level.lua"), data);
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Assets.zip")), false));
  cDebugOutputCapture capture;
  ASSERT_EQ(luaL_dostring(m_L, R"(
    package.path = 'Assets/Scripts/?.lua'
    local function summary(level)
      local last = level[#level]
      return #level .. ' rows, the last ' .. last[1] .. '...' .. last[#last]
    end
    required = summary(require('Data.Level'))
    done = summary(dofile('Level.lua'))
  )"),
            0)
      << lua_tostring(m_L, -1);
  const std::string expected = std::to_string(rows) + " rows, the last " +
                               std::to_string(value(rows - 1, 0)) + "..." +
                               std::to_string(value(rows - 1, kFields - 1));
  EXPECT_EQ(Global("required"), expected);
  EXPECT_EQ(Global("done"), expected);
  EXPECT_FALSE(capture.Contains("refused")) << capture.GetText();
}

TEST_F(LuaArchiveScriptsTest, WritingFromAScriptGoesToTheDisk) {
  cDebugOutputCapture capture;
  ASSERT_EQ(luaL_dostring(
                m_L, "local f = assert(io.open('written.txt', 'w')) f:write('text ', 7) f:close()"),
            0)
      << lua_tostring(m_L, -1);
  EXPECT_EQ(filetest::ReadFile(Work("written.txt")), "text 7");
}

}  // namespace
