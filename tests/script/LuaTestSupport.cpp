/*
 * Gives each test its own Lua host inside a temporary folder that becomes the current one, so
 * relative file names resolve there. Setup opens the log and the output capture before it creates
 * the host, and teardown goes in reverse, so both outlive the host. The helpers run script text on
 * that state and read globals back, popping what they push.
 */
#include "LuaTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Logger.h"
#include "script/LuaHost.h"

// One object serves the whole process; setup does not reset it, so counts carry on from test to
// test.
TestAllocStats& TestAllocCounts() {
  static TestAllocStats stats;
  return stats;
}

void* TestLuaAlloc(void*, void* block, std::size_t, std::size_t newSize, const char* kind) {
  TestAllocStats& stats = TestAllocCounts();
  // Lua asks for a free by passing a new size of zero.
  if (newSize == 0) {
    ++stats.frees;
    if (kind != nullptr) ++stats.freesWithKind;
    std::free(block);
    return nullptr;
  }
  ++stats.allocations;
  if (kind != nullptr && std::strcmp(kind, "new state") == 0) ++stats.newStateBlocks;
  // With a null block realloc allocates afresh, so new blocks and resizes both count as
  // allocations.
  return std::realloc(block, newSize);
}

void LuaHostTest::SetUp() {
  // The array must be writable, as mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/vantrell-lua-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  m_folder = pattern;
  m_previousFolder = std::filesystem::current_path().string();
  std::filesystem::current_path(m_folder);
  xGetLogger().OpenPath(cString((m_folder + "/log.txt").c_str()), 3, true);
  m_capture = std::make_unique<cDebugOutputCapture>();
  // Set before GetInstance, so that the state is created with this allocator.
  LuaHost::SetAllocator(TestLuaAlloc);
  LuaHost::SetDebuggerRequested(false);
  LuaHost::GetInstance();
  m_L = s_luaState;
}

void LuaHostTest::TearDown() {
  LuaHost::DestroyInstance();
  // A test may have changed these settings, which would otherwise reach the next one.
  LuaHost::SetMemoryBudget(LuaHost::kDefaultMemoryBudget);
  LuaHost::SetExitHandler(nullptr);
  m_L = nullptr;
  m_capture.reset();
  xGetLogger().Close();
  // The folder is left before it is deleted; the error code overload keeps a failed delete from
  // throwing.
  std::filesystem::current_path(m_previousFolder);
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

void LuaHostTest::Run(const std::string& code) {
  if (luaL_dostring(m_L, code.c_str()) != 0) {
    ADD_FAILURE() << "Lua error: " << lua_tostring(m_L, -1);
    lua_pop(m_L, 1);
  }
}

std::string LuaHostTest::GlobalText(const char* name) const {
  lua_getglobal(m_L, name);
  // Numbers pass lua_isstring too, so 5 gives "5"; a table gives "?".
  std::string value = lua_isnil(m_L, -1)       ? "nil"
                      : lua_isboolean(m_L, -1) ? (lua_toboolean(m_L, -1) ? "true" : "false")
                      : lua_isstring(m_L, -1)  ? lua_tostring(m_L, -1)
                                               : "?";
  lua_pop(m_L, 1);
  return value;
}

std::string LuaHostTest::Eval(const std::string& expression) {
  Run("eval_result__ = tostring(" + expression + ")");
  lua_getglobal(m_L, "eval_result__");
  const std::string text = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "";
  lua_pop(m_L, 1);
  return text;
}

std::string LuaHostTest::ReadLog() const {
  std::ifstream in(m_folder + "/log.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void LuaHostTest::WriteFile(const std::string& name, const std::string& contents) const {
  std::filesystem::path path(name);
  // An absolute name is used as it stands.
  if (path.is_relative()) path = std::filesystem::path(m_folder) / path;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << contents;
}
