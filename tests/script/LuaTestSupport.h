#pragma once
// A fixture for tests of the Lua host: a fresh host on an allocator of the
// test's own, the debug log in a folder of the test's own (which is also the
// current folder), and the debug output captured.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/Debug.h"

struct lua_State;

class LuaHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a chunk with luaL_dostring; fails the test on an error.
  void Run(const std::string& code);
  // A global as text: its string form, "true"/"false", "nil", or "?" for other values.
  std::string GlobalText(const char* name) const;
  // The value of a Lua expression as text (through tostring).
  std::string Eval(const std::string& expression);
  // The text of the debug log so far.
  std::string ReadLog() const;
  // Writes a file (relative names go to the test folder).
  void WriteFile(const std::string& name, const std::string& contents) const;
  std::string Folder() const { return m_folder; }

  lua_State* m_L = nullptr;
  std::unique_ptr<cDebugOutputCapture> m_capture;

 private:
  std::string m_folder;
  std::string m_previousFolder;
};

// The five-argument allocation function the tests install; counts what it sees.
void* TestLuaAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize,
                   const char* kind);
struct TestAllocStats {
  int allocations = 0;
  int frees = 0;
  int freesWithKind = 0;
  int newStateBlocks = 0;
};
TestAllocStats& TestAllocCounts();
