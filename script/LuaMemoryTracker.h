#pragma once
// A script-driven leak finder for the Lua heap ("MemLeak"): between
// begin_analysis and end_analysis the state's allocation function records every
// block allocated or moved, with its kind and the Lua call stack at that moment,
// and forgets every block freed; end_analysis writes what is left to
// "LuaMem.xml-leaks".
#include <cstddef>
#include <vector>

#include "foundation/String.h"

struct lua_State;

struct LuaStackEntry {
  cString name;
  cString namewhat;
  cString what;
  cString source;
  int currentline = 0;
  int linedefined = 0;
};

struct LuaAllocRecord {
  void* address = nullptr;
  std::size_t size = 0;
  const char* kind = nullptr;
  std::vector<LuaStackEntry> stack;  // innermost level first
};

void MemLeakBeginAnalysis(lua_State* L);
void MemLeakEndAnalysis(lua_State* L);
// The tracking allocation function, installed during an analysis (user value: the state).
void* MemLeakAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize);
void CaptureLuaStack(lua_State* L, LuaAllocRecord& record);

// The records of the analysis in progress (empty while idle).
const std::vector<LuaAllocRecord>& MemLeakRecords();

// The name of the report file, relative to the current folder.
extern const char* const kMemLeakReportName;

// Registers the module "MemLeak".
void RegisterMemLeakScriptApi(lua_State* L);
