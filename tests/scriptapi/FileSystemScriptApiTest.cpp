// FileSystem.FindFiles from Lua: archive and folder matches of the search
// path, disk matches of an absolute pattern, no match, and a script search
// while another thread runs the process-wide search (this test also runs under
// the thread sanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <lua.h>
}

#include <luabind/luabind.hpp>

#include "foundation/ArchiveSystem.h"
#include "foundation/FileSystem.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/script/LuaTestSupport.h"

namespace {

// The test folder is the working folder and so the base of the search path;
// "Assets.zip" is mounted in front of it.
class FileSystemScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cArchiveSystem::Shutdown();
    luabind::open(m_L);
    RegisterFileSystemScriptApi(m_L);
    filetest::WriteZip(Folder() + "/Assets.zip", {{"Assets/Particles/fire.xml", "f"},
                                                  {"Assets/Particles/Smoke.XML", "s"},
                                                  {"Assets/Particles/readme.txt", "r"},
                                                  {"Assets/Scripts/a.lua", "a"},
                                                  {"Assets/Scripts/b.lua", "b"},
                                                  {"Assets/Scripts/c.lua", "c"}});
    WriteFile("Assets/Particles/spark.xml", "x");
    WriteFile("Assets/Particles/folder.xml/inner.xml", "x");
    cArchiveSystem::GetInstance()->AddSearchPath(cString((Folder() + "/Assets.zip").c_str()),
                                                 false);
    // names(pattern): the search's answer as "n: name1 name2 ..." with n the
    // number of entries, so keys other than 1..#t show up as a mismatch.
    Run(R"(
      function names(pattern)
        local found = FileSystem.FindFiles(pattern)
        local count = 0
        for _ in pairs(found) do count = count + 1 end
        return count .. ':' .. table.concat(found, ' ')
      end
    )");
  }

  void TearDown() override {
    cArchiveSystem::Shutdown();
    LuaHostTest::TearDown();
  }

  std::string Names(const std::string& pattern) {
    lua_getglobal(m_L, "names");
    lua_pushstring(m_L, pattern.c_str());
    if (lua_pcall(m_L, 1, 1, 0) != 0) {
      ADD_FAILURE() << lua_tostring(m_L, -1);
      lua_pop(m_L, 1);
      return std::string();
    }
    const std::string answer = lua_tostring(m_L, -1);
    lua_pop(m_L, 1);
    return answer;
  }
};

TEST_F(FileSystemScriptApiTest, ListsMatchesOfTheSearchPathAndOfTheDisk) {
  struct Case {
    std::string pattern;
    std::string names;
  };
  const Case cases[] = {
      // A zip and a folder of the search path, files only.
      {"Assets/Particles/*.xml", "3:Smoke.XML fire.xml spark.xml"},
      {"assets\\scripts\\?.LUA", "3:a.lua b.lua c.lua"},
      {"Assets/Scripts/b.lua", "1:b.lua"},
      {"Assets/Particles/*.dds", "0:"},
      {"Assets/Missing/*", "0:"},
      {"../*", "0:"},
      // An absolute pattern lists the disk.
      {Folder() + "/Assets/Particles/*.xml", "1:spark.xml"},
      {Folder() + "/*.zip", "1:Assets.zip"},
      {Folder() + "/Nothing/*.zip", "0:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.names, Names(c.pattern));
  }
}

TEST_F(FileSystemScriptApiTest, ScriptSearchesBesideTheProcessWideSearchOnAnotherThread) {
  // The other thread lists the particle folder with the process-wide search,
  // as the loading screen's worker does, while the script searches another
  // folder. Each must see its whole list every time. The script searches on
  // until the worker has listed its folder as many times, however late the
  // worker gets the processor on a loaded machine (a minute at the most).
  const int kRounds = 200;
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  std::atomic<int> workerRounds{0};
  int workerShort = 0;
  std::thread worker([&] {
    started = true;
    while (!done.load()) {
      std::vector<cString> found;
      for (cString name = xFindFirstFile(u"Assets/Particles/*.xml"); !name.IsEmpty();
           name = xFindNextFile())
        found.push_back(name);
      xFindClose();
      ++workerRounds;
      if (found.size() != 3) ++workerShort;
    }
  });
  while (!started.load()) std::this_thread::yield();
  int scriptShort = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0;
       round < kRounds || (workerRounds.load() < kRounds && std::chrono::steady_clock::now() < end);
       ++round)
    if (Names("Assets/Scripts/*.lua") != "3:a.lua b.lua c.lua") ++scriptShort;
  done = true;
  worker.join();
  EXPECT_EQ(0, scriptShort);
  EXPECT_EQ(0, workerShort);
  EXPECT_GE(workerRounds.load(), kRounds);
}

}  // namespace
