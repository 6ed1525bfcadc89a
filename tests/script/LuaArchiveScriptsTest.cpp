// Scripts run from the archive search path: a script inside a zip archive
// loads another script and a data file of the same archive through dofile,
// require and io.open, exactly as the game's scripts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

using filetest::Letters;

// A pack whose deflated data breaks after it was mounted (the file changed under the game):
// every way a script reads a file meets a failed read where the data breaks, as Lua's io
// reports one (nil and the cause, or an error), never the part before it as if it were the
// whole file; a script whose read fails does not run at all. A damaged entry that is passed
// over still gives the same file of the pack behind it.
TEST_F(LuaArchiveScriptsTest, AReadThatFailsInADamagedPackFailsForTheScript) {
  filetest::WriteZip(Work("Main.zip"), {{"Assets/Data/Shared.txt", "from behind"}});
  enum Damage { kDataMiddle, kLocalHeader };
  const struct {
    filetest::ZipEntry entry;
    Damage damage;
  } packed[] = {
      {{"Assets/Data/Big.txt", Letters(400000), true}, kDataMiddle},
      {{"Assets/Scripts/Broken.lua",
        "broken_ran = 1\n--[[" + Letters(300000) + "]]\nbroken_end = 1\n", true},
       kDataMiddle},
      {{"Assets/Data/Stored.txt", Letters(100000)}, kDataMiddle},
      {{"Assets/Data/Shared.txt", "from the pack"}, kLocalHeader},
  };
  std::vector<filetest::ZipEntry> entries;
  for (const auto& each : packed) entries.push_back(each.entry);
  filetest::WriteZipEntries(Work("Update.zip"), entries);
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Main.zip")), false));
  ASSERT_TRUE(archives->AddSearchPath(cString(Work("Update.zip")), false));
  // Damaged after the mount: the data overwritten in its middle (deflated data then breaks
  // or inflates to other bytes; stored data is other bytes), or the local header.
  {
    std::fstream file(Work("Update.zip"), std::ios::in | std::ios::out | std::ios::binary);
    size_t at = 0;
    for (const auto& each : packed) {
      const filetest::ZipEntry& entry = each.entry;
      const size_t stored =
          entry.deflated ? filetest::Deflate(entry.content).size() : entry.content.size();
      if (each.damage == kDataMiddle) {
        file.seekp(std::streamoff(at + 30 + entry.name.size() + stored / 2));
        file << std::string(64, entry.deflated ? '\xFF' : 'X');
      } else {
        file.seekp(std::streamoff(at));
        file << "junk";
      }
      at += 30 + entry.name.size() + stored;
    }
  }
  cDebugOutputCapture capture;
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Broken.lua");
  ASSERT_EQ(luaL_dostring(m_L, R"(
    package.path = 'Assets/Scripts/?.lua'
    local f = assert(io.open('Assets/Data/Big.txt', 'r'))
    local whole, message, code = f:read('*a')
    read_all = tostring(whole) .. ', ' .. tostring(message) .. ', ' .. tostring(code)
    whole, message, code = f:seek('set', 0)
    seek_failed = tostring(whole) .. ', ' .. tostring(message) .. ', ' .. tostring(code)
    f:close()
    f = assert(io.open('Assets/Data/Shared.txt', 'r'))
    whole, message, code = f:seek('set', 100)
    seek_outside = tostring(whole) .. ', ' .. tostring(message) .. ', ' .. tostring(code)
    f:close()
    f = assert(io.open('Assets/Data/Big.txt', 'r'))
    local total, piece = 0
    repeat
      piece, message = f:read(8192)
      total = total + (piece and #piece or 0)
    until not piece
    read_pieces = tostring(total < 400000) .. ', ' .. tostring(message)
    f:close()
    local ok, err = pcall(function() for line in io.lines('Assets/Data/Big.txt') do end end)
    lines = tostring(ok) .. ', ' .. tostring(err)
    local chunk
    chunk, message = loadfile('Assets/Scripts/Broken.lua')
    loaded = tostring(chunk) .. ', ' .. tostring(message)
    ok, err = pcall(dofile, 'Assets/Scripts/Broken.lua')
    done = tostring(ok) .. ', ' .. tostring(err)
    ok, err = pcall(require, 'Broken')
    required = tostring(ok) .. ', ' .. tostring(err)
    shared = assert(io.open('Assets/Data/Shared.txt', 'r')):read('*a')
    f = assert(io.open('Assets/Data/Stored.txt', 'r'))
    whole, message, code = f:read('*a')
    read_stored = tostring(whole) .. ', ' .. tostring(message) .. ', ' .. tostring(code)
    f:close()
  )"),
            0)
      << lua_tostring(m_L, -1);
  const std::string cause = std::strerror(EIO);
  EXPECT_EQ(Global("read_all"), "nil, " + cause + ", " + std::to_string(EIO));
  // A seek gives its cause as a read does: the failed read's, or a place not in the file.
  EXPECT_EQ(Global("seek_failed"), "nil, " + cause + ", " + std::to_string(EIO));
  EXPECT_EQ(Global("seek_outside"),
            "nil, " + std::string(std::strerror(EINVAL)) + ", " + std::to_string(EINVAL));
  EXPECT_EQ(Global("read_stored"), "nil, " + cause + ", " + std::to_string(EIO));
  EXPECT_EQ(Global("read_pieces"), "true, " + cause);
  EXPECT_NE(Global("lines").find("false, "), std::string::npos) << Global("lines");
  EXPECT_NE(Global("lines").find(cause), std::string::npos) << Global("lines");
  const std::string cannot = "cannot read Assets/Scripts/Broken.lua: " + cause;
  EXPECT_EQ(Global("loaded"), "nil, " + cannot);
  EXPECT_EQ(Global("done"), "false, " + cannot);
  EXPECT_NE(Global("required").find(cannot), std::string::npos) << Global("required");
  EXPECT_EQ(Global("broken_ran"), "(not text)") << "nothing of a script cut short runs";
  EXPECT_EQ(Global("shared"), "from behind");
  const std::string log = capture.GetText();
  EXPECT_NE(log.find("Lua Error: " + cannot), std::string::npos) << log;
  // Deflated data overwritten breaks, or inflates to bytes that are not the entry's.
  for (const char* name : {"Assets/Data/Big.txt", "Assets/Scripts/Broken.lua"}) {
    const std::string start =
        std::string("Archived file ") + name + " in " + Work("Update.zip") + " is damaged (";
    const size_t at = log.find(start);
    ASSERT_NE(at, std::string::npos) << start << "\n" << log;
    const std::string line = log.substr(at + start.size(), log.find('\n', at) - at - start.size());
    EXPECT_TRUE(line == "its stored data gives out or does not inflate); the read fails" ||
                line == "its data does not match its checksum); the read fails")
        << line;
  }
  EXPECT_NE(log.find("Archived file Assets/Data/Stored.txt in " + Work("Update.zip") +
                     " is damaged (its data does not match its checksum); the read fails"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Archived file Assets/Data/Shared.txt in " + Work("Update.zip") +
                     " is damaged (its local header is missing or broken); passed over"),
            std::string::npos)
      << log;
}

// An archived file read by a script in pieces of fewer bytes than the read buffer holds, and
// of about as many: every piece is whole up to the end of a good entry (packs of the common
// zip writers: data descriptors, zip64 fields, empty entries), whose last piece alone is
// shorter, then nil; in a damaged entry, up to the read that meets the damage, which gives
// nil and "Input/output error", with no shorter piece before it (Lua's read answers fewer
// bytes than asked for only at a file's end, so a script reading by blocks would take the
// file for whole and shorter). What the pieces hand over before the damage is the entry's
// own. The damaged files are opened before the damage, as a script holding a file open
// meets it.
TEST_F(LuaArchiveScriptsTest, AReadInPiecesGivesWholePiecesUntilTheEndOrFailsAtTheDamage) {
  const int buffer = cArchiveSystem::kReadBufferBytes;
  const int sizes[] = {100, 1000, buffer - 1, buffer, buffer + 1};
  ASSERT_EQ(luaL_dostring(m_L, R"(
    handles = {}
    function open_file(key, name) handles[key] = assert(io.open(name, 'rb')) end
    -- The file read in pieces of n bytes until a read gives none: the pieces joined, how many
    -- were shorter than n, and what the last read gave.
    function read_pieces(key, n)
      local f, pieces, short = handles[key], {}, 0
      while true do
        local piece, message, code = f:read(n)
        if not piece then
          f:close()
          return table.concat(pieces), short, tostring(message) .. ' (' .. tostring(code) .. ')'
        end
        if #piece < n then short = short + 1 end
        pieces[#pieces + 1] = piece
      end
    end
  )"),
            0)
      << lua_tostring(m_L, -1);
  const auto open = [this](const std::string& key, const std::string& name) {
    lua_getglobal(m_L, "open_file");
    lua_pushstring(m_L, key.c_str());
    lua_pushstring(m_L, name.c_str());
    return lua_pcall(m_L, 2, 0, 0) == 0;
  };
  // read_pieces of the file opened under the key: the pieces joined, how many were short,
  // and what the last read gave.
  struct Pieces {
    std::string read;
    lua_Integer shorter = 0;
    std::string last;
  };
  const auto readPieces = [this](const std::string& key, int size, Pieces& pieces) {
    lua_getglobal(m_L, "read_pieces");
    lua_pushstring(m_L, key.c_str());
    lua_pushinteger(m_L, size);
    if (lua_pcall(m_L, 2, 3, 0) != 0) return false;
    size_t length = 0;
    const char* text = lua_tolstring(m_L, -3, &length);
    pieces.read.assign(text ? text : "", length);
    pieces.shorter = lua_tointeger(m_L, -2);
    pieces.last = lua_tostring(m_L, -1);
    lua_pop(m_L, 3);
    return true;
  };
  filetest::ReadWrittenPacks(
      [&](const std::string& pack, const std::string& name, const std::string& content) {
        for (int size : sizes) {
          SCOPED_TRACE(pack + " " + name + ", pieces of " + std::to_string(size));
          Pieces pieces;
          ASSERT_TRUE(open(name, name)) << lua_tostring(m_L, -1);
          ASSERT_TRUE(readPieces(name, size, pieces)) << lua_tostring(m_L, -1);
          EXPECT_TRUE(pieces.read == content) << "the entry's bytes, " << pieces.read.size();
          EXPECT_EQ(pieces.shorter, content.size() % size != 0 ? 1 : 0) << "the last alone";
          EXPECT_EQ(pieces.last, "nil (nil)") << "the end";
        }
      });

  const std::string content = Letters(50000);
  const std::vector<filetest::DamagedPack> packs = filetest::DamagedPacks(content);
  for (const auto& pack : packs) {
    filetest::WriteZipEntries(Work(pack.pack), {pack.entry});
    ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work(pack.pack)), false));
  }
  // Each file is opened once for each size, under the key of both.
  const auto key = [](const filetest::DamagedPack& pack, int size) {
    return std::string(pack.what) + " " + std::to_string(size);
  };
  for (const auto& pack : packs)
    for (int size : sizes) ASSERT_TRUE(open(key(pack, size), pack.entry.name));
  for (const auto& pack : packs) filetest::Damage(Work(pack.pack), pack);
  cDebugOutputCapture capture;
  const std::string failure = std::string(std::strerror(EIO)) + " (" + std::to_string(EIO) + ")";
  for (const auto& pack : packs) {
    const size_t length = size_t(pack.Length());
    for (int size : sizes) {
      SCOPED_TRACE(std::string(pack.what) + ", pieces of " + std::to_string(size));
      Pieces pieces;
      ASSERT_TRUE(readPieces(key(pack, size), size, pieces)) << lua_tostring(m_L, -1);
      EXPECT_EQ(pieces.shorter, 0) << "pieces shorter than asked for";
      EXPECT_EQ(pieces.last, failure);
      EXPECT_LT(pieces.read.size(), length) << "the file is not taken for whole";
      const size_t own = std::min(pieces.read.size(), pack.own);
      EXPECT_EQ(pieces.read.compare(0, own, content, 0, own), 0) << "the bytes before the damage";
    }
    // The damage is what the row says it is.
    EXPECT_TRUE(capture.Contains(pack.Report(Work(pack.pack)))) << capture.GetText();
  }
}

// Numbered lines of about 50 bytes, each other than the rest, to `bytes` or a little more.
std::string NumberedLines(size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  for (size_t row = 0; text.size() < bytes; ++row)
    text += "row " + std::to_string(row) + " of a generated table of the game's data\n";
  return text;
}

// Well-formed entries of the largest sizes a game reads as data (a text of 400,000 bytes,
// a generated table of 50 MB), deflated and stored, are read whole by a script: at once,
// in pieces and (the text) a line at a time, each giving every byte of the entry (the
// check of an entry read to its end finds nothing wrong with them); the log names none.
TEST_F(LuaArchiveScriptsTest, WellFormedLargeEntriesReadWholeThroughEveryScriptRead) {
  const std::string letters = Letters(400000);
  const std::string large = NumberedLines(size_t(50) << 20);
  filetest::WriteZipEntries(Work("Large.zip"), {{"Assets/Data/Letters.txt", letters, true},
                                                {"Assets/Data/Large.txt", large, true},
                                                {"Assets/Data/Stored.txt", large, false}});
  ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(cString(Work("Large.zip")), false));
  ASSERT_EQ(luaL_dostring(m_L, R"(
    function read_whole(name)
      local f = assert(io.open(name, 'r'))
      local whole, message = f:read('*a')
      f:close()
      return whole or ('<nil: ' .. tostring(message) .. '>')
    end
    function read_pieces(name)
      local f, pieces = assert(io.open(name, 'r')), {}
      while true do
        local piece, message = f:read(1000003)
        if not piece then
          if message then return '<nil: ' .. message .. '>' end
          break
        end
        pieces[#pieces + 1] = piece
      end
      f:close()
      return table.concat(pieces)
    end
    function read_lines(name)
      local lines = {}
      for line in io.lines(name) do lines[#lines + 1] = line end
      return table.concat(lines, '\n')
    end
  )"),
            0)
      << lua_tostring(m_L, -1);
  const struct {
    const char* name;
    const std::string& content;
    std::vector<const char*> reads;
  } files[] = {{"Assets/Data/Letters.txt", letters, {"read_whole", "read_pieces", "read_lines"}},
               {"Assets/Data/Large.txt", large, {"read_whole", "read_pieces"}},
               {"Assets/Data/Stored.txt", large, {"read_whole", "read_pieces"}}};
  cDebugOutputCapture capture;
  for (const auto& file : files) {
    for (const char* read : file.reads) {
      SCOPED_TRACE(std::string(file.name) + " " + read);
      lua_getglobal(m_L, read);
      lua_pushstring(m_L, file.name);
      ASSERT_EQ(lua_pcall(m_L, 1, 1, 0), 0) << lua_tostring(m_L, -1);
      size_t length = 0;
      const char* text = lua_tolstring(m_L, -1, &length);
      // A line read drops the last line end the file has.
      std::string expected = file.content;
      if (std::string(read) == "read_lines" && expected.back() == '\n') expected.pop_back();
      EXPECT_EQ(length, expected.size());
      EXPECT_TRUE(text != nullptr && std::string(text, length) == expected)
          << "the bytes read are the entry's";
      lua_pop(m_L, 1);
      lua_gc(m_L, LUA_GCCOLLECT, 0);
    }
  }
  EXPECT_FALSE(capture.Contains("Archived file")) << capture.GetText();
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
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
