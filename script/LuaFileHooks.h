#pragma once
// Routes every file access of the Lua library through one record of fifteen
// file operations shaped like the C runtime's stream functions, so scripts read
// from the archive search path: the io library, loadfile, dofile and the Lua
// module searcher of require. The three standard files stay the process's own
// streams and never reach the record.
#include <cstddef>
#include <string>

struct lua_State;

struct LuaFileCallbacks {
  void* (*open)(const char* name, const char* mode);
  int (*close)(void* file);
  std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, void* file);
  std::size_t (*write)(const void* buffer, std::size_t size, std::size_t count, void* file);
  char* (*gets)(char* buffer, int n, void* file);
  int (*puts)(const char* text, void* file);
  int (*getc)(void* file);
  int (*ungetc)(int character, void* file);
  int (*printf)(void* file, const char* format, ...);
  int (*scanf)(void* file, const char* format, ...);
  long (*tell)(void* file);
  int (*seek)(void* file, long offset, int origin);
  int (*eof)(void* file);
  int (*error)(void* file);
  int (*flush)(void* file);
};

// Copies the fifteen operations into the process-wide record; returns 1.
// Until it is called the record goes to the C runtime's own streams.
int lua_setfilecallbacks(const LuaFileCallbacks* callbacks);

// The record in force.
const LuaFileCallbacks& LuaGetFileCallbacks();

// The record over the C runtime's streams (the state before any installation).
const LuaFileCallbacks& LuaRuntimeFileCallbacks();

// Replaces, in a state whose standard libraries are open, the io library,
// loadfile, dofile and require's Lua searcher by versions over the record, and
// loadstring and load by versions that refuse precompiled chunks (nil and
// "precompiled chunk refused: " with the chunk name, "(loadstring)" or "(load)"
// when none is given).
void LuaOpenFileHooks(lua_State* L);

// The longest script file the engine reads (the start-up script, loadfile, dofile and
// require): scripts are text of tens of kilobytes, and a generated data table may run to
// tens of megabytes (one of 20 MB loads in the tests, and its table then holds about
// 120 MB of the script heap: the longest stays within the scripts' budget).
constexpr std::size_t kMaxScriptFileBytes = std::size_t(64) << 20;

// How a script file's read went.
enum class LuaScriptRead {
  kWhole,    // `data` holds the file
  kTooLong,  // longer than kMaxScriptFileBytes; the log names it
  kFailed,   // a read failed part of the way (the record's error tells the cause)
};

// Reads the whole of a file opened through the record into `data`. A file longer than
// kMaxScriptFileBytes is refused (nothing of it is read when the file tells its length, and
// the file is named in the log: "Script file <name> is <length> bytes, more than <most>;
// refused"); a file whose read fails part of the way (a damaged archived file) is not taken
// for a shorter whole. Unless the file is read whole, `data` is left empty.
LuaScriptRead LuaReadScriptFile(const char* name, void* file, std::string& data);
// The text a script is given for a file whose read failed with the cause (an errno value):
// "cannot read <name>: <cause's text>", as Lua's loadfile words it.
std::string LuaScriptReadFailure(const char* name, int cause);

// Loads a chunk from a file through the record (chunk name "@" and the name),
// as luaL_loadfile does; a null name reads the standard input. A precompiled
// chunk is refused: the error message names the file. So is a file longer than
// kMaxScriptFileBytes, and one whose read fails part of the way (LuaScriptReadFailure).
int LuaLoadFile(lua_State* L, const char* name);

// True when the bytes begin as a precompiled (binary) chunk does. Binary
// chunks are not checked by the Lua library and can break the state, so the
// engine loads text chunks only, from files (archives, content packs, folders)
// and from strings alike.
bool LuaIsPrecompiledChunk(const char* data, std::size_t size);
// The error text of a refused precompiled chunk: "precompiled chunk refused: "
// and the file name.
std::string LuaPrecompiledChunkMessage(const char* name);
