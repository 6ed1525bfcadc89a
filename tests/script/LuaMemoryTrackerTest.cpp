/*
 * Runs MemLeak script functions on the fixture's Lua state and checks what they leave behind: the
 * report text, the allocator installed on the state, the record list and the host's memory count.
 * Most tests begin and end an analysis in Lua, then read the report file and count its opening
 * leak tags. Those counts are compared by bounds or with each other, because the Lua runtime
 * allocates blocks of its own during a run.
 */
#include "script/LuaMemoryTracker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "LuaTestSupport.h"
#include "script/LuaHost.h"

namespace {

class LuaMemoryTrackerTest : public LuaHostTest {
 protected:
  void SetUp() override {
    // The base call comes first because it creates the state and assigns m_L.
    LuaHostTest::SetUp();
    luabind::open(m_L);
    RegisterMemLeakScriptApi(m_L);
  }
  std::string Report() const {
    // Binary mode keeps the \r\n line ends that the tests look for; a file that cannot be opened
    // yields an empty string.
    std::ifstream in(kMemLeakReportName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
};

TEST_F(LuaMemoryTrackerTest, AnEmptyAnalysisWritesTheReportFrame) {
  Run("MemLeak.begin_analysis() MemLeak.end_analysis()");
  std::string report = Report();
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test.
  EXPECT_EQ(report.rfind("<MEMREPORT date=\"01/01/08\" time=\"12:00:00\">\r\n", 0), 0u) << report;
  // The closing tag is 12 characters long, so nothing, not even a line end, may follow it.
  EXPECT_EQ(report.substr(report.size() - 12), "</MEMREPORT>");
  EXPECT_LE(Count(report, "<LEAK "), 4);
}

TEST_F(LuaMemoryTrackerTest, AKeptTableLeavesLeaksWithTheScriptStack) {
  const char* code =
      "MemLeak.begin_analysis()\n"
      "kept = {}\n"
      "for i = 1, 50 do kept[i] = i; kept['k' .. i] = i end\n"
      "MemLeak.end_analysis()\n";
  // The leading @ makes Lua treat the chunk name as a file name. Run passes no name, so the chunk
  // is loaded by hand here; the & in it exercises the escaping to &amp;.
  luaL_loadbuffer(m_L, code, std::strlen(code), "@Scripts/Leak&Test.lua");
  lua_call(m_L, 0, 0);
  std::string report = Report();
  EXPECT_GE(Count(report, "<LEAK "), 2) << report;
  // The loop that grows the table is the third line of the chunk.
  EXPECT_NE(report.find("line=\"+3\""), std::string::npos) << report;
  std::string folder = std::filesystem::current_path().generic_string();
  EXPECT_NE(report.find("srcfile=\"" + folder + "/Scripts/Leak&amp;Test.lua\""), std::string::npos)
      << report;
  EXPECT_NE(report.find("decl=\"_unknown\""), std::string::npos);
  EXPECT_NE(report.find("line_offset=\"+0\" />\r\n"), std::string::npos);
}

TEST_F(LuaMemoryTrackerTest, ACollectedTableLeavesNothingOfItsOwn) {
  // Both runs fill 200 entries and collect before ending; only the second still reaches its table
  // through a global, so the difference is the table itself.
  Run(R"(
    MemLeak.begin_analysis()
    do local t = {} for i = 1, 200 do t[i] = i end end
    collectgarbage('collect')
    MemLeak.end_analysis()
  )");
  std::string collected = Report();
  Run(R"(
    MemLeak.begin_analysis()
    kept = {} for i = 1, 200 do kept[i] = i end
    collectgarbage('collect')
    MemLeak.end_analysis()
  )");
  std::string kept = Report();
  EXPECT_LT(Count(collected, "<LEAK "), Count(kept, "<LEAK "));
}

TEST_F(LuaMemoryTrackerTest, EndingTwiceWritesOnceAndTheAllocatorComesBack) {
  void* userData = nullptr;
  lua_Alloc before = lua_getallocf(m_L, &userData);
  Run("MemLeak.begin_analysis() MemLeak.begin_analysis()");
  // Begins do not nest: one end must bring back the first allocator, which fails if the second
  // begin saved MemLeakAlloc as the one to restore.
  EXPECT_EQ(lua_getallocf(m_L, nullptr), MemLeakAlloc);
  Run("MemLeak.end_analysis()");
  EXPECT_EQ(lua_getallocf(m_L, nullptr), before);
  // With the old report gone, a file found below could only come from the calls that follow.
  std::filesystem::remove(kMemLeakReportName);
  Run("MemLeak.end_analysis() MemLeak.begin_cpp_analysis() MemLeak.end_cpp_analysis()");
  EXPECT_FALSE(std::filesystem::exists(kMemLeakReportName));
  EXPECT_TRUE(MemLeakRecords().empty());
}

TEST_F(LuaMemoryTrackerTest, BeginningAgainWhileAnalysingKeepsTheRecords) {
  Run("MemLeak.begin_analysis() kept = {} for i = 1, 50 do kept[i] = i end");
  std::vector<void*> recorded;
  for (const LuaAllocRecord& record : MemLeakRecords()) recorded.push_back(record.address);
  ASSERT_FALSE(recorded.empty());
  void* userData = nullptr;
  lua_getallocf(m_L, &userData);
  Run("MemLeak.begin_analysis()");
  void* userDataAfter = nullptr;
  EXPECT_EQ(lua_getallocf(m_L, &userDataAfter), MemLeakAlloc);
  EXPECT_EQ(userData, userDataAfter);
  // Every block recorded before is still recorded: the list was not emptied.
  for (void* address : recorded) {
    bool found = false;
    for (const LuaAllocRecord& record : MemLeakRecords())
      found = found || record.address == address;
    EXPECT_TRUE(found) << address;
  }
  Run("MemLeak.end_analysis()");
}

TEST_F(LuaMemoryTrackerTest, AnAnalysisKeepsTheScriptBudgetAndItsCount) {
  // Garbage from setup is collected first, so that it does not inflate the starting count.
  lua_gc(m_L, LUA_GCCOLLECT, 0);
  const std::size_t start = LuaHost::GetMemoryInUse();
  Run(R"(
    MemLeak.begin_analysis()
    local t = {} for i = 1, 2000 do t[i] = 'entry ' .. i end
    kept = {} for i = 1, 100 do kept[i] = i end
    MemLeak.end_analysis()
    kept = nil
  )");
  lua_gc(m_L, LUA_GCCOLLECT, 0);
  // Blocks made during the analysis and freed after it (or the other way
  // round) leave the count where it started.
  EXPECT_LT(LuaHost::GetMemoryInUse(), start + (64u << 10));
  // The lower bound catches frees subtracted without their matching allocations.
  EXPECT_GT(LuaHost::GetMemoryInUse(), start / 2);

  // This leaves 1 MiB of room, 1048576 bytes, so the 4000000 character string cannot fit.
  LuaHost::SetMemoryBudget(LuaHost::GetMemoryInUse() + (1u << 20));
  const std::string hog = "MemLeak.begin_analysis() local s = string.rep('x', 4000000)";
  // The error is expected, and Run would turn it into a test failure.
  RunLuaBuffer("hog", m_L, hog.c_str(), hog.size());
  EXPECT_TRUE(m_capture->Contains("not enough memory")) << m_capture->GetText();
  // The script failed after its begin, so the analysis is still open.
  Run("MemLeak.end_analysis()");
}

}  // namespace
