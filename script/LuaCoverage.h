#pragma once
// "lcovtools": records which lines of which script files run, through a line
// hook that chains to the hook installed before it, and writes the result as
// one line of XML through any object with a write method.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
struct lua_Debug;

// Opens the library: the global table "lcovtools".
int luaopen_lcovtools(lua_State* L);

// The line hook that `start` installs; exposed so native code can install it elsewhere.
void CoverageLineHook(lua_State* L, lua_Debug* ar);

struct CoverageFile {
  static constexpr std::size_t kNameCapacity = 256;  // names of up to 255 bytes stay whole
  std::string name;
  std::vector<std::uint32_t> lines;  // bit n mod 32 of word n / 32 is line n
};
