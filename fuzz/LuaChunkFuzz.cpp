// Loads arbitrary bytes as a script file through the engine's file hooks, the
// way loadfile, dofile and require read scripts from archives and folders: the
// hooks read the file through the installed file record (here one over the
// input), skip a first line that starts with '#', refuse precompiled chunks
// and compile the rest. The chunk is compiled, never run. A refused chunk must
// leave the refusal message; any chunk must leave exactly one value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "script/LuaFileHooks.h"
#include "script/LuaHost.h"

namespace {
// The one file the record serves: the fuzz input.
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

struct MemoryFile {
  std::size_t position = 0;
};

void* Open(const char* name, const char* mode) {
  if (std::strcmp(name, "chunk.lua") != 0 || std::strchr(mode, 'r') == nullptr) return nullptr;
  return new MemoryFile();
}
int Close(void* file) {
  delete static_cast<MemoryFile*>(file);
  return 0;
}
std::size_t Read(void* buffer, std::size_t size, std::size_t count, void* file) {
  MemoryFile* f = static_cast<MemoryFile*>(file);
  std::size_t wanted = size * count;
  if (wanted > g_size - f->position) wanted = g_size - f->position;
  std::memcpy(buffer, g_data + f->position, wanted);
  f->position += wanted;
  return wanted;
}
std::size_t Write(const void*, std::size_t, std::size_t, void*) { return 0; }
char* Gets(char*, int, void*) { return nullptr; }
int Puts(const char*, void*) { return -1; }
int Getc(void* file) {
  MemoryFile* f = static_cast<MemoryFile*>(file);
  return f->position < g_size ? g_data[f->position++] : -1;
}
int Ungetc(int c, void* file) {
  MemoryFile* f = static_cast<MemoryFile*>(file);
  if (c < 0 || f->position == 0) return -1;
  --f->position;
  return c;
}
int Printf(void*, const char*, ...) { return -1; }
int Scanf(void*, const char*, ...) { return -1; }
long Tell(void* file) { return long(static_cast<MemoryFile*>(file)->position); }
int Seek(void*, long, int) { return -1; }
int Eof(void* file) { return static_cast<MemoryFile*>(file)->position >= g_size ? 1 : 0; }
int Error(void*) { return 0; }
int Flush(void*) { return 0; }

const LuaFileCallbacks kMemoryFiles = {Open,   Close, Read, Write, Gets, Puts,  Getc, Ungetc,
                                       Printf, Scanf, Tell, Seek,  Eof,  Error, Flush};

// The engine's states refuse allocations past their budget; this one does the
// same, with the engine's own budget.
const std::size_t kBudget = LuaHost::kDefaultMemoryBudget;
std::size_t g_used = 0;
void* Alloc(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    if (block) g_used -= oldSize;
    std::free(block);
    return nullptr;
  }
  const std::size_t before = block ? oldSize : 0;
  if (newSize > before && g_used + (newSize - before) > kBudget) return nullptr;
  void* moved = std::realloc(block, newSize);
  if (moved) g_used = g_used - before + newSize;
  return moved;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_data = data;
  g_size = size;
  lua_setfilecallbacks(&kMemoryFiles);
  lua_State* L = lua_newstate(Alloc, nullptr);
  if (!L) return 0;
  luaL_openlibs(L);
  LuaOpenFileHooks(L);

  const int top = lua_gettop(L);
  const int status = LuaLoadFile(L, "chunk.lua");
  if (lua_gettop(L) != top + 1) std::abort();
  if (LuaIsPrecompiledChunk(reinterpret_cast<const char*>(data), size)) {
    const char* message = lua_tostring(L, -1);
    if (status == 0 || !message || std::string(message).find("chunk.lua") == std::string::npos)
      std::abort();
  }
  lua_settop(L, top);

  // The same bytes through loadstring, which refuses precompiled chunks as well.
  lua_getglobal(L, "loadstring");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 2, 0) == 0 &&
      LuaIsPrecompiledChunk(reinterpret_cast<const char*>(data), size) && !lua_isnil(L, -2))
    std::abort();
  lua_close(L);
  return 0;
}
