#include "script/LuaHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/error.hpp>

#include "LuaTestSupport.h"
#include "foundation/Logger.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "script/LuaCall.h"
#include "script/LuaErrors.h"
#include "tests/support/LogCut.h"

namespace {

TEST_F(LuaHostTest, LogWritesOnlyTheLastArgumentAndAcceptsNumbers) {
  Run("LOG('a', 'b')");
  Run("LOG(12)");
  std::string log = ReadLog();
  EXPECT_NE(log.find(": Lua : b\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Lua : a"), std::string::npos);
  EXPECT_NE(log.find(": Lua : 12\r\n"), std::string::npos);
  EXPECT_EQ(m_capture->CountAsserts(), 0);
}

// A script's text, UTF-8 in Lua, reaches the log as it was written.
TEST_F(LuaHostTest, LogWritesAScriptsTextAsItWasWritten) {
  Run("LOG('\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x82\xAC \xE9\x8D\xB5 \xC3\xBC')");
  const std::string log = ReadLog();
  EXPECT_NE(
      log.find(": Lua : \xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87 \xE2\x82\xAC \xE9\x8D\xB5 \xC3\xBC\r\n"),
      std::string::npos)
      << log;
}

// A NUL inside a script's text is written by its number, as the log writes every control
// character, and the text after it still reaches the log.
TEST_F(LuaHostTest, LogWritesANulInAScriptsTextByItsNumber) {
  const struct Case {
    const char* script;
    const char* logged;
  } cases[] = {
      {"LOG('one\\0two')", ": Lua : one\\x00two\r\n"},
      {"LOG('\\0lead')", ": Lua : \\x00lead\r\n"},
      {"LOG('end\\0')", ": Lua : end\\x00\r\n"},
      {"LOG('\\0\\0 \\226\\130\\172')", ": Lua : \\x00\\x00 \xE2\x82\xAC\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Run(c.script);
    const std::string log = ReadLog();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

// A script's text longer than a log line is cut between two escapes, and the line says
// how much was left out.
TEST_F(LuaHostTest, LogOfALongTextIsCutBetweenEscapesAndSaysSo) {
  Run("LOG(string.rep('\\0', 2000))");
  const std::string log = ReadLog();
  std::string kept = ": Lua : ";
  for (int i = 0; i < 1010; ++i) kept += "\\x00";  // "Lua : " and 1010 escapes
  EXPECT_NE(log.find(kept + " [line cut: 990 more bytes]\r\n"), std::string::npos)
      << log.substr(log.size() > 200 ? log.size() - 200 : 0);
}

TEST_F(LuaHostTest, LogOfANonTextAssertsTheStackTopCheck) {
  Run("LOG({})");
  EXPECT_TRUE(m_capture->Contains("ASSERT FAILED: lua_isstring(L, -1)\n\t\n"));
}

TEST_F(LuaHostTest, GetinfoToTableFillsTheCallersTable) {
  Run(R"(
    local function probe() end
    t = {}
    result = getinfo_to_table(probe, 'Sl', t)
    same = rawequal(result, t)
    what, linedefined, source = t.what, t.linedefined, t.source
    t2 = {}
    getinfo_to_table(1, 'Sln', t2)
    here = t2.currentline
    t3 = {}
    getinfo_to_table(coroutine.create(probe), probe, 'f', t3)
    func_ok = rawequal(t3.func, probe)
  )");
  lua_getglobal(m_L, "same");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_getglobal(m_L, "what");
  EXPECT_STREQ(lua_tostring(m_L, -1), "Lua");
  lua_getglobal(m_L, "linedefined");
  EXPECT_EQ(lua_tointeger(m_L, -1), 2);
  lua_getglobal(m_L, "here");
  EXPECT_EQ(lua_tointeger(m_L, -1), 8);
  lua_getglobal(m_L, "func_ok");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_settop(m_L, 0);
}

TEST_F(LuaHostTest, GetinfoToTableBeyondTheStackReturnsNilAndLeavesTheTable) {
  Run(R"(
    t = { marker = 1 }
    r = getinfo_to_table(100, 'Sl', t)
    count = 0
    for _ in pairs(t) do count = count + 1 end
  )");
  lua_getglobal(m_L, "r");
  EXPECT_TRUE(lua_isnil(m_L, -1));
  lua_getglobal(m_L, "count");
  EXPECT_EQ(lua_tointeger(m_L, -1), 1);
  lua_settop(m_L, 0);
}

TEST_F(LuaHostTest, GetinfoToTableArgumentErrors) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"getinfo_to_table(100, 'Sl')", "bad argument #3"},
      {"getinfo_to_table(1, 'Sl', 5)", "bad argument #3"},
      {"getinfo_to_table({}, 'Sl', {})", "function or level expected"},
      {"getinfo_to_table(print, '?', {})", "invalid option"},
      {"getinfo_to_table(1, nil, {})", "bad argument #2"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(luaL_dostring(m_L, c.code), 0) << c.code;
    std::string message = lua_tostring(m_L, -1);
    EXPECT_NE(message.find(c.error), std::string::npos) << c.code << ": " << message;
    lua_pop(m_L, 1);
  }
}

TEST_F(LuaHostTest, RunFileOfAMissingFileReportsAndGoesOn) {
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Missing.lua");
  std::string log = ReadLog();
  EXPECT_NE(log.find(": Lua Error: couldnt open file Assets/Scripts/Missing.lua\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(m_capture->CountAsserts(), 1);
  Run("after = 1");  // the state is still usable
}

TEST_F(LuaHostTest, RunFileOfABrokenStartupScriptReportsNameAndLineAndGoesOn) {
  WriteFile("Assets/Scripts/Startup.lua", "x = 1\nlocal = = 2\n");
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Startup.lua");
  std::string log = ReadLog();
  EXPECT_NE(log.find("Lua Error: [string \"Assets/Scripts/Startup.lua\"]:2:"), std::string::npos)
      << log;
  lua_getglobal(m_L, "x");
  EXPECT_TRUE(lua_isnil(m_L, -1)) << "a chunk that does not compile does not run";
  lua_pop(m_L, 1);

  WriteFile("Assets/Scripts/Startup.lua", "x = 1\nerror('boom')\n");
  LuaHost::GetInstance()->RunFile(u"Assets/Scripts/Startup.lua");
  log = ReadLog();
  EXPECT_NE(log.find("[string \"Assets/Scripts/Startup.lua\"]:2: boom"), std::string::npos) << log;
  EXPECT_NE(log.find("stack traceback:"), std::string::npos);
  lua_getglobal(m_L, "x");
  EXPECT_EQ(lua_tointeger(m_L, -1), 1);
  lua_pop(m_L, 1);
}

TEST_F(LuaHostTest, RunFileRunsAScriptAndAnEmptyFileReportsNothing) {
  WriteFile("ok.lua", "ran = 'yes'");
  WriteFile("empty.lua", "");
  LuaHost::GetInstance()->RunFile(u"ok.lua");
  LuaHost::GetInstance()->RunFile(u"empty.lua");
  lua_getglobal(m_L, "ran");
  EXPECT_STREQ(lua_tostring(m_L, -1), "yes");
  lua_pop(m_L, 1);
  EXPECT_EQ(m_capture->CountAsserts(), 0);
}

TEST_F(LuaHostTest, RunLuaBufferNamesTheChunkByItsTextWithoutAName) {
  std::string code = "error('inline')";
  RunLuaBuffer(nullptr, m_L, code.c_str(), code.size());
  EXPECT_NE(ReadLog().find("[string \"error('inline')\"]:1: inline"), std::string::npos)
      << ReadLog();
}

TEST_F(LuaHostTest, ReportErrorLogsAndAssertsWithTheSameText) {
  LuaHost::ReportError(cString("something broke"));
  EXPECT_NE(ReadLog().find(": Lua Error: something broke\r\n"), std::string::npos);
  EXPECT_EQ(m_capture->GetText(), "ASSERT FAILED: false\n\tLua Error: something broke\n\n");
}

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The assertion report of a script error's text (UTF-8): the text as it is, after the
// condition's line.
std::string AssertionOf(const std::string& message) {
  return "ASSERT FAILED: false\n\t" + message + "\n";
}

// The debug output's reports, each as it came, each beginning "ASSERT FAILED: ".
std::vector<std::string> AssertionReports(const std::string& output) {
  std::vector<std::string> reports;
  for (size_t at = output.find("ASSERT FAILED: "); at != std::string::npos;) {
    const size_t next = output.find("ASSERT FAILED: ", at + 1);
    reports.push_back(output.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  return reports;
}

// Every script report reaches the log whole, so that the log's cut is the only one: the
// error's line, its assertion copies, the count of its repeats and LOG each keep what fits
// (whole when it fits 4,095 units, however many bytes) and count exactly what they leave
// out; the debug output says the same.
TEST_F(LuaHostTest, EveryScriptReportIsCutOnceAndCountsWhatItLeavesOut) {
  using logcut::Sink;
  static uint32_t now;
  now = 5000;
  cTimer::SetSystemTimeSource([] { return now; });
  // The traceback a protected call adds, known to the test.
  Run("debug.traceback = function() return 'stack traceback:\\n\\t[test]' end");
  Run("function fails() error(TEXT, 0) end");
  const auto setText = [this](const std::string& text) {
    lua_pushlstring(m_L, text.data(), text.size());
    lua_setglobal(m_L, "TEXT");
  };
  struct Path {
    const char* name;
    // Reports the text; gives the whole messages that reach the log, and those that reach
    // the debug output, in their order.
    std::function<void(const std::string& text, std::vector<std::string>& log,
                       std::vector<std::string>& output)>
        report;
  };
  const Path paths[] = {
      {"LuaHost::ReportError",
       [](const std::string& text, std::vector<std::string>& log, std::vector<std::string>& out) {
         LuaHost::ReportError(cString(text));
         const std::string line = "Lua Error: " + text + "\n";
         log = {line, AssertionOf(line)};
         out = {AssertionOf(line)};
       }},
      {"an error in a protected call, with its traceback",
       [&](const std::string& text, std::vector<std::string>& log, std::vector<std::string>& out) {
         setText(text);
         lua_getglobal(m_L, "fails");
         CallLuaFunction(m_L, 0, 0);
         const std::string line = "Lua Error: " + text + "\nstack traceback:\n\t[test]\n";
         log = {line, AssertionOf(line)};
         out = {AssertionOf(line)};
       }},
      {"ReportLuaCallError",
       [&](const std::string& text, std::vector<std::string>& log, std::vector<std::string>& out) {
         lua_pushlstring(m_L, text.data(), text.size());
         ReportLuaCallError(luabind::error(m_L), "fails");
         lua_pop(m_L, 1);
         const std::string error = "When calling function fails\n" + text;
         const std::string line = "Lua Error: " + error + "\n";
         log = {line, AssertionOf(line), AssertionOf(error)};
         out = {AssertionOf(line), AssertionOf(error)};
       }},
      {"the count of a frame callback's repeats",
       [&](const std::string& text, std::vector<std::string>& log, std::vector<std::string>& out) {
         LuaFrameCallbackScope scope;
         LuaHost::ReportError(cString(text));
         LuaHost::ReportError(cString(text));
         now += 1000;
         LuaHost::ReportError(cString(text));
         const std::string line = "Lua Error: " + text + "\n";
         log = {line, AssertionOf(line), "Lua Error: repeated 2 more times: " + text + "\n"};
         out = {AssertionOf(line)};
       }},
      {"LOG",
       [&](const std::string& text, std::vector<std::string>& log, std::vector<std::string>& out) {
         setText(text);
         Run("LOG(TEXT)");
         log = {"Lua : " + text + "\n"};
         out = {};
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    const std::string file = Folder() + "/path-" + std::to_string(&path - paths) + ".txt";
    xGetLogger().OpenPath(cString(file.c_str()), 3, true);
    std::vector<std::string> wholes;
    for (const logcut::Text& text : logcut::Texts()) {
      SCOPED_TRACE(text.what);
      m_capture->Clear();
      std::vector<std::string> log, output;
      path.report(text.text, log, output);
      const std::string captured = m_capture->GetText();
      const std::vector<std::string> pieces = AssertionReports(captured);
      ASSERT_EQ(pieces.size(), output.size()) << captured.substr(0, 200);
      for (size_t i = 0; i < output.size(); ++i)
        logcut::ExpectCountedCut(pieces[i], output[i], Sink::kDebugOutput);
      wholes.insert(wholes.end(), log.begin(), log.end());
    }
    xGetLogger().Close();
    const std::vector<std::string> entries = logcut::Entries(ReadFileText(file));
    ASSERT_EQ(entries.size(), wholes.size());
    for (size_t i = 0; i < wholes.size(); ++i) {
      SCOPED_TRACE(wholes[i].substr(0, 60));
      logcut::ExpectCountedCut(entries[i], wholes[i], Sink::kLog);
    }
  }
  cTimer::SetSystemTimeSource(nullptr);
}

// A script error's assertion reports, in the log and on the debug output, hold the text of
// its report line letter for letter: letters past U+FFFF and past U+00FF, the traceback's
// tabs, nothing before the text; a NUL as the line writes it. The error raised by a script
// (with Lua's own traceback) and reported from C++ by the host and by the call reporter,
// which adds a report of its own.
TEST_F(LuaHostTest, AScriptErrorsAssertionReportsHoldTheTextOfItsReportLine) {
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string euro = "\xE2\x82\xAC";
  const struct {
    const char* what;
    std::string text;
    bool fromScript;  // a script can raise it from its own source text
  } texts[] = {
      {"four-byte letters", "a grin " + grin + " and two " + grin + grin, true},
      {"the euro sign", "costs 3 " + euro, true},
      {"3,000 euro signs", logcut::Repeat(euro, 3000), true},
      {"Latin-1 and Cyrillic letters", "Caf\xC3\xA9 \xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", true},
      {"a NUL between letters", "before" + std::string(1, '\0') + "after " + euro, false},
  };
  struct Path {
    const char* name;
    // Reports the text; the report line's text after "Lua Error: " starts with what this
    // gives (the text, after the reporter's first line).
    std::function<std::string(const std::string& text)> report;
    size_t copies;  // assertion reports
    bool script;
  };
  const Path paths[] = {
      {"a script that errors",
       [this](const std::string& text) {
         WriteFile("fails.lua", "local function deep()\n  error('" + text + "', 0)\nend\ndeep()\n");
         LuaHost::GetInstance()->RunFile(u"fails.lua");
         return text + "\nstack traceback:\n\t";
       },
       1, true},
      {"LuaHost::ReportError",
       [](const std::string& text) {
         LuaHost::ReportError(cString(text.data(), int(text.size())));
         return text + "\n";
       },
       1, false},
      {"ReportLuaCallError",
       [this](const std::string& text) {
         lua_pushlstring(m_L, text.data(), text.size());
         ReportLuaCallError(luabind::error(m_L), "OnFrame");
         lua_pop(m_L, 1);
         return "When calling function OnFrame\n" + text + "\n";
       },
       2, false},
  };
  int run = 0;
  for (const Path& path : paths) {
    for (const auto& each : texts) {
      if (path.script && !each.fromScript) continue;
      SCOPED_TRACE(std::string(path.name) + ", " + each.what);
      const std::string file = Folder() + "/copies-" + std::to_string(++run) + ".txt";
      xGetLogger().OpenPath(cString(file.c_str()), 3, true);
      m_capture->Clear();
      const std::string begins = "Lua Error: " + path.report(each.text);
      xGetLogger().Close();
      const std::vector<std::string> entries = logcut::Entries(ReadFileText(file));
      ASSERT_EQ(entries.size(), 1 + path.copies);
      const std::string& line = entries[0];
      // The report line as the log writes a NUL (by its number), else the text as it is.
      std::string shown = begins;
      for (size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at))
        shown.replace(at, 1, "\\x00");
      std::vector<size_t> sourceAt;
      ASSERT_EQ(line.compare(0, logcut::Written(shown, sourceAt).size(),
                             logcut::Written(shown, sourceAt)),
                0)
          << "the report line is the text\n"
          << line.substr(0, 300);
      // Each copy on the debug output: "ASSERT FAILED: false", a line end and a tab, then
      // the message; the host's copy is the report line's message, the reporter's the error
      // without "Lua Error: ".
      const std::string output = m_capture->GetText();
      const std::vector<std::string> copies = AssertionReports(output);
      ASSERT_EQ(copies.size(), path.copies) << output.substr(0, 300);
      for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "the host's report" : "the reporter's own report");
        const std::string& copy = copies[i];
        const std::string head = "ASSERT FAILED: false\n\t";
        ASSERT_EQ(copy.compare(0, head.size(), head), 0) << copy.substr(0, 200);
        // The host's message ends with the report line's own line end, before the one the
        // assertion adds; the reporter's is the error, without "Lua Error: ".
        const std::string message = i == 0 ? copy.substr(head.size(), copy.size() - head.size() - 1)
                                           : "Lua Error: " + copy.substr(head.size());
        EXPECT_EQ(message.compare(0, begins.size(), begins), 0)
            << "the copy holds the text letter for letter\n"
            << message.substr(0, 300);
        // The line the log writes for it holds the report line's text as the report line
        // does (its first copy is the report line's whole message).
        std::string written = copy;
        for (size_t at = written.find('\0'); at != std::string::npos; at = written.find('\0', at))
          written.replace(at, 1, "\\x00");
        EXPECT_EQ(entries[1 + i], logcut::Written(written, sourceAt));
        if (i == 0) {
          EXPECT_EQ(entries[1], logcut::Written(head, sourceAt) + line + "\t\n")
              << "the host's copy is its report line";
        }
      }
    }
  }
}

// A frame callback that fails again and again within one second, as a script that ends
// the run in its frame function does: the first error is written in full, and the
// repeats counted since are written when the host closes, each error's count once.
TEST_F(LuaHostTest, RepeatsCountedWhenTheHostClosesAreWritten) {
  cTimer::SetSystemTimeSource([] { return uint32_t(5000); });
  Run("function OnFrame() error('the fault') end function OnDraw() error('another') end");
  for (int frame = 0; frame < 150; ++frame) {
    LuaFrameCallbackScope scope;
    for (const char* name : {"OnFrame", "OnDraw"}) {
      if (frame >= 3 && name[2] == 'D') continue;
      lua_getglobal(m_L, name);
      CallLuaFunction(m_L, 0, 0);
    }
  }
  std::string log = ReadLog();
  EXPECT_EQ(log.find("more times"), std::string::npos) << "nothing is due within the second";
  LuaHost::DestroyInstance();
  cTimer::SetSystemTimeSource(nullptr);
  log = ReadLog();
  const size_t fault = log.find("Lua Error: repeated 149 more times: ");
  const size_t another = log.find("Lua Error: repeated 2 more times: ");
  ASSERT_NE(fault, std::string::npos) << log;
  ASSERT_NE(another, std::string::npos) << log;
  EXPECT_LT(fault, another) << "in the order the errors were first written";
  EXPECT_NE(log.find("the fault", fault), std::string::npos);
  EXPECT_EQ(log.find("Lua Error: repeated ", another + 1), std::string::npos) << "each once";
}

TEST_F(LuaHostTest, PanicHandlerReportsTheMessage) {
  lua_pushstring(m_L, "unprotected");
  EXPECT_EQ(LuaPanicHandler(m_L), 0);
  lua_pop(m_L, 1);
  EXPECT_NE(ReadLog().find("Lua Error: unprotected"), std::string::npos);
  EXPECT_TRUE(m_capture->Contains("ASSERT FAILED: false\n\tLua Error\n"));
}

TEST_F(LuaHostTest, LibrariesAreOpenAndTheCollectorPauseIs150) {
  Run(R"(
    ok = type(coroutine.create) == 'function' and type(package.loaders) == 'table'
      and type(debug.traceback) == 'function' and type(io.open) == 'function'
      and type(os.time) == 'function' and type(lcovtools.dump) == 'function'
      and type(table.insert) == 'function' and type(string.format) == 'function'
      and type(math.floor) == 'function'
  )");
  lua_getglobal(m_L, "ok");
  EXPECT_TRUE(lua_toboolean(m_L, -1));
  lua_pop(m_L, 1);
  int previous = lua_gc(m_L, LUA_GCSETPAUSE, 150);
  EXPECT_EQ(previous, 150);
  int previousStep = lua_gc(m_L, LUA_GCSETSTEPMUL, 200);
  EXPECT_EQ(previousStep, 200);
}

TEST_F(LuaHostTest, AllocatorReceivesKindTextsForBlocksAndNoneForFrees) {
  LuaHost::DestroyInstance();
  TestAllocCounts() = TestAllocStats();
  LuaHost::GetInstance();
  m_L = s_luaState;
  Run("local t = {} for i = 1, 100 do t[i] = tostring(i) end t = nil collectgarbage()");
  EXPECT_GT(TestAllocCounts().newStateBlocks, 0);
  EXPECT_GT(TestAllocCounts().frees, 0);
  EXPECT_EQ(TestAllocCounts().freesWithKind, 0);
}

TEST_F(LuaHostTest, CreatingTheHostWithoutAnAllocatorAssertsAndStillWorks) {
  LuaHost::DestroyInstance();
  EXPECT_EQ(s_luaState, nullptr);
  LuaHost::SetAllocator(nullptr);
  m_capture->Clear();
  LuaHost::GetInstance();
  m_L = s_luaState;
  EXPECT_TRUE(m_capture->Contains("ASSERT FAILED: s_alloc_func\n\tNo Lua Allocator\n"));
  Run("x = 1 + 1");
  LuaHost::SetAllocator(TestLuaAlloc);
}

TEST_F(LuaHostTest, AScriptPastTheMemoryBudgetGetsLuasErrorAndTheEngineGoesOn) {
  lua_gc(m_L, LUA_GCCOLLECT, 0);
  const std::size_t start = LuaHost::GetMemoryInUse();
  ASSERT_GT(start, 0u);
  LuaHost::SetMemoryBudget(start + (4u << 20));
  const std::string hog = "local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 64) .. i end";
  RunLuaBuffer("hog", m_L, hog.c_str(), hog.size());
  EXPECT_TRUE(m_capture->Contains("not enough memory")) << m_capture->GetText();
  // The garbage the script left is gone, and scripts run again.
  EXPECT_LT(LuaHost::GetMemoryInUse(), start + (1u << 20));
  m_capture->Clear();
  Run("after = #string.rep('y', 100000)");
  lua_getglobal(m_L, "after");
  EXPECT_EQ(100000, lua_tointeger(m_L, -1));
  lua_pop(m_L, 1);

  // Without any headroom, the engine's own pushes still succeed; a script's fail.
  LuaHost::SetMemoryBudget(LuaHost::GetMemoryInUse());
  const std::string big(1u << 20, 'e');
  lua_pushlstring(m_L, big.data(), big.size());
  EXPECT_EQ(big.size(), lua_objlen(m_L, -1));
  lua_pop(m_L, 1);
  const std::string grow = "grown = string.rep('z', 1000000)";
  RunLuaBuffer("grow", m_L, grow.c_str(), grow.size());
  EXPECT_TRUE(m_capture->Contains("not enough memory")) << m_capture->GetText();
  lua_getglobal(m_L, "grown");
  EXPECT_TRUE(lua_isnil(m_L, -1));
  lua_pop(m_L, 1);
}

std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}

TEST_F(LuaHostTest, OsExitHandsTheCodeToTheEnginesShutdown) {
  ExitCodes().clear();
  LuaHost::SetExitHandler([](int code) { ExitCodes().push_back(code); });
  // The host is made before the handler is set: os.exit asks the handler in force.
  Run("os.exit(7) after = 'ran on' os.exit()");
  EXPECT_EQ(ExitCodes(), (std::vector<int>{7, 0}));
  lua_getglobal(m_L, "after");
  EXPECT_STREQ(lua_tostring(m_L, -1), "ran on");
  lua_pop(m_L, 1);
  EXPECT_EQ(m_capture->CountAsserts(), 0);
  LuaHost::SetExitHandler(nullptr);
}

}  // namespace
