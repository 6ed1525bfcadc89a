/*
 * Gives Lua scripts an io table, loadfile, dofile, loadstring, load and a require searcher whose
 * named files go through a replaceable record of callbacks, s_callbacks. LuaOpenFileHooks puts
 * them over the library's own, so it has to run after the standard libraries are opened. A
 * script's handle is a LuaStream, and the Stream functions send each operation to the record or to
 * the C runtime according to its kind. Scripts from named files pass through LuaLoadFile, which
 * reads the whole text under a size limit, refuses precompiled chunks and only then compiles. The
 * default input and output handles live in the Lua registry.
 */
#include "script/LuaFileHooks.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "compat/files/Files.h"
#include "foundation/String.h"
#include "foundation/UnreadableFile.h"

namespace {

// ---------------------------------------------------------------------------
// The record over the C runtime, in force until the engine installs its own.

void* RuntimeOpen(const char* name, const char* mode) { return std::fopen(name, mode); }
int RuntimeClose(void* f) { return std::fclose(static_cast<FILE*>(f)); }
std::size_t RuntimeRead(void* b, std::size_t s, std::size_t n, void* f) {
  return std::fread(b, s, n, static_cast<FILE*>(f));
}
std::size_t RuntimeWrite(const void* b, std::size_t s, std::size_t n, void* f) {
  return std::fwrite(b, s, n, static_cast<FILE*>(f));
}
char* RuntimeGets(char* b, int n, void* f) { return std::fgets(b, n, static_cast<FILE*>(f)); }
int RuntimePuts(const char* t, void* f) { return std::fputs(t, static_cast<FILE*>(f)); }
int RuntimeGetc(void* f) { return std::getc(static_cast<FILE*>(f)); }
int RuntimeUngetc(int c, void* f) { return std::ungetc(c, static_cast<FILE*>(f)); }
int RuntimePrintf(void* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vfprintf(static_cast<FILE*>(f), format, args);
  va_end(args);
  return result;
}
int RuntimeScanf(void* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vfscanf(static_cast<FILE*>(f), format, args);
  va_end(args);
  return result;
}
long RuntimeTell(void* f) { return std::ftell(static_cast<FILE*>(f)); }
// Origin 0, 1 or 2 means start, current position or end; any other value counts as the start. The
// numbers are mapped by name because the C standard leaves the values of SEEK_SET and its kin
// open.
int RuntimeSeek(void* f, long offset, int origin) {
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return std::fseek(static_cast<FILE*>(f), offset, whence);
}
int RuntimeEof(void* f) { return std::feof(static_cast<FILE*>(f)); }
// The record's error answers the cause (an errno value) of a failed read, as the engine's does.
int RuntimeError(void* f) {
  if (!std::ferror(static_cast<FILE*>(f))) return 0;
  return errno != 0 ? errno : EIO;
}
int RuntimeFlush(void* f) { return std::fflush(static_cast<FILE*>(f)); }

const LuaFileCallbacks kRuntimeCallbacks = {RuntimeOpen,   RuntimeClose, RuntimeRead, RuntimeWrite,
                                            RuntimeGets,   RuntimePuts,  RuntimeGetc, RuntimeUngetc,
                                            RuntimePrintf, RuntimeScanf, RuntimeTell, RuntimeSeek,
                                            RuntimeEof,    RuntimeError, RuntimeFlush};

// The record in force. Stream operations look it up here each time; a handle does not remember the
// record that opened it.
LuaFileCallbacks s_callbacks = kRuntimeCallbacks;

// ---------------------------------------------------------------------------
// File handles. A handle is either a file of the record, or a stream of the C
// runtime (the standard files, temporary files and pipes), which never reaches
// the record.

// Not "FILE*": the library's own io handles keep their metatable until they are collected.
const char* const kHandleType = "vantrell.FILE*";
// Registry keys of the default handles. DefaultStream compares the key by address, so callers pass
// these constants and not merely equal text.
const char* const kDefaultInputKey = "vantrell.io.input";
const char* const kDefaultOutputKey = "vantrell.io.output";

enum class StreamKind { Closed, Engine, Runtime };
enum class RuntimeCloser { None, File, Pipe };

// The engine pointer is set only for kind Engine, the runtime pointer only for kind Runtime, and
// closer matters only for the latter. A Closed stream has both pointers null.
struct LuaStream {
  StreamKind kind;
  void* engine;
  FILE* runtime;
  RuntimeCloser closer;
};

// Pushes a handle that starts Closed. Callers make it before they open the file, so a failed open
// leaves a handle that FileGc passes over, and an out-of-memory error here cannot strand an open
// file.
LuaStream* NewStream(lua_State* L) {
  LuaStream* s = static_cast<LuaStream*>(lua_newuserdata(L, sizeof(LuaStream)));
  s->kind = StreamKind::Closed;
  s->engine = nullptr;
  s->runtime = nullptr;
  s->closer = RuntimeCloser::None;
  luaL_getmetatable(L, kHandleType);
  lua_setmetatable(L, -2);
  return s;
}

LuaStream* ToStream(lua_State* L, int index) {
  return static_cast<LuaStream*>(luaL_checkudata(L, index, kHandleType));
}

LuaStream* ToOpenStream(lua_State* L, int index) {
  LuaStream* s = ToStream(L, index);
  if (s->kind == StreamKind::Closed) luaL_error(L, "attempt to use a closed file");
  return s;
}

std::size_t StreamRead(LuaStream* s, void* buffer, std::size_t n) {
  if (s->kind == StreamKind::Engine) return s_callbacks.read(buffer, 1, n, s->engine);
  return std::fread(buffer, 1, n, s->runtime);
}

std::size_t StreamWrite(LuaStream* s, const void* buffer, std::size_t n) {
  if (s->kind == StreamKind::Engine) return s_callbacks.write(buffer, 1, n, s->engine);
  return std::fwrite(buffer, 1, n, s->runtime);
}

char* StreamGets(LuaStream* s, char* buffer, int n) {
  if (s->kind == StreamKind::Engine) return s_callbacks.gets(buffer, n, s->engine);
  return std::fgets(buffer, n, s->runtime);
}

int StreamGetc(LuaStream* s) {
  if (s->kind == StreamKind::Engine) return s_callbacks.getc(s->engine);
  return std::getc(s->runtime);
}

void StreamUngetc(LuaStream* s, int c) {
  if (s->kind == StreamKind::Engine)
    s_callbacks.ungetc(c, s->engine);
  else
    std::ungetc(c, s->runtime);
}

bool StreamReadNumber(LuaStream* s, lua_Number* value) {
  if (s->kind == StreamKind::Engine)
    return s_callbacks.scanf(s->engine, LUA_NUMBER_SCAN, value) == 1;
  return std::fscanf(s->runtime, LUA_NUMBER_SCAN, value) == 1;
}

bool StreamWriteNumber(LuaStream* s, lua_Number value) {
  if (s->kind == StreamKind::Engine)
    return s_callbacks.printf(s->engine, LUA_NUMBER_FMT, value) > 0;
  return std::fprintf(s->runtime, LUA_NUMBER_FMT, value) > 0;
}

int StreamFlush(LuaStream* s) {
  if (s->kind == StreamKind::Engine) return s_callbacks.flush(s->engine);
  return std::fflush(s->runtime);
}

// The cause of a failed read of the stream (an errno value), 0 when none failed.
int StreamFailure(LuaStream* s) {
  if (s->kind == StreamKind::Engine) return s_callbacks.error(s->engine);
  if (!std::ferror(s->runtime)) return 0;
  return errno != 0 ? errno : EIO;
}

// Closes a stream; the standard files are never closed. Returns true on success.
bool StreamClose(LuaStream* s) {
  bool ok = true;
  if (s->kind == StreamKind::Engine) {
    ok = s_callbacks.close(s->engine) == 0;
  } else if (s->kind == StreamKind::Runtime) {
    // Returns before the fields are cleared, so a standard handle stays usable after a refused
    // close.
    if (s->closer == RuntimeCloser::None) return false;
    // Only -1 is a failure, so any other result of ClosePipe counts as success.
    ok = (s->closer == RuntimeCloser::Pipe ? plat::ClosePipe(s->runtime)
                                           : std::fclose(s->runtime)) != -1;
  }
  // Cleared even when closing failed, so that neither a second close nor FileGc touches the same
  // file again.
  s->kind = StreamKind::Closed;
  s->engine = nullptr;
  s->runtime = nullptr;
  return ok;
}

// Gives true alone, or nil, a message and the error number. The returned count, 1 or 3, also tells
// the callers of OpenEngineFile whether it failed.
int PushResult(lua_State* L, bool ok, const char* name) {
  // Taken first, before the Lua calls below can change errno.
  int error = errno;
  if (ok) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushnil(L);
  const char* message = error != 0 ? std::strerror(error) : "input/output error";
  if (name != nullptr)
    lua_pushfstring(L, "%s: %s", name, message);
  else
    lua_pushstring(L, message);
  lua_pushinteger(L, error);
  return 3;
}

// ---------------------------------------------------------------------------
// Reading

bool TestEof(LuaStream* s) {
  // True means that a character is still there, despite the name. It is pushed back for the next
  // read.
  int c = StreamGetc(s);
  StreamUngetc(s, c);
  return c != EOF;
}

// Leaves one string without its line end; a line longer than the buffer is gathered over several
// rounds. A last line "abc" with no line end still gives "abc" and true, an empty line gives ""
// and true, and the end of the file gives "" and false.
bool ReadLine(lua_State* L, LuaStream* s) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    char* p = luaL_prepbuffer(&b);
    if (StreamGets(s, p, LUAL_BUFFERSIZE) == nullptr) {
      luaL_pushresult(&b);
      return lua_objlen(L, -1) > 0;
    }
    std::size_t length = std::strlen(p);
    if (length == 0 || p[length - 1] != '\n') {
      luaL_addsize(&b, length);
    } else {
      luaL_addsize(&b, length - 1);
      luaL_pushresult(&b);
      return true;
    }
  }
}

// Stops at the first short read. Asked for 10 with 4 left, it gets 4, leaves n at 6 and succeeds
// because something was read; with nothing left it fails.
bool ReadChars(lua_State* L, LuaStream* s, std::size_t n) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  std::size_t chunk = LUAL_BUFFERSIZE;
  std::size_t got = 0;
  do {
    char* p = luaL_prepbuffer(&b);
    if (chunk > n) chunk = n;
    got = StreamRead(s, p, chunk);
    luaL_addsize(&b, got);
    n -= got;
  } while (n > 0 && got == chunk);
  luaL_pushresult(&b);
  return n == 0 || lua_objlen(L, -1) > 0;
}

int Read(lua_State* L, LuaStream* s, int first) {
  // One stack slot is not an argument: the handle, at index 1 for a method and pushed on top by
  // DefaultStream for io.read. The same subtraction therefore serves both first = 2 and first = 1.
  int nargs = lua_gettop(L) - 1;
  bool success = true;
  int n;
  if (nargs == 0) {
    success = ReadLine(L, s);
    n = first + 1;
  } else {
    luaL_checkstack(L, nargs + LUA_MINSTACK, "too many arguments");
    // Stops after the first format that fails, so later ones give no result; n has then passed
    // just the formats tried.
    for (n = first; nargs-- && success; n++) {
      if (lua_type(L, n) == LUA_TNUMBER) {
        std::size_t count = static_cast<std::size_t>(lua_tointeger(L, n));
        success = count == 0 ? TestEof(s) : ReadChars(L, s, count);
        if (count == 0) lua_pushliteral(L, "");
      } else {
        const char* p = lua_tostring(L, n);
        luaL_argcheck(L, p && p[0] == '*', n, "invalid option");
        switch (p[1]) {
          case 'n': {
            lua_Number value = 0;
            success = StreamReadNumber(s, &value);
            if (success)
              lua_pushnumber(L, value);
            else
              lua_pushnil(L);
            break;
          }
          case 'l':
            success = ReadLine(L, s);
            break;
          case 'a':
            // The largest possible count reads until a short read. Success is forced because an
            // empty rest is a valid empty string.
            ReadChars(L, s, ~static_cast<std::size_t>(0));
            success = true;
            break;
          default:
            return luaL_argerror(L, n, "invalid format");
        }
      }
    }
  }
  // A read that failed part of the way gives nil and its cause, as Lua's io does, never
  // the part it read as if the file ended there.
  if (const int failure = StreamFailure(s)) {
    // PushResult takes its cause from errno. Its three values on top are what Lua receives; the
    // results beneath them are dropped.
    errno = failure;
    return PushResult(L, false, nullptr);
  }
  if (!success) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  // One value for each format tried: read("*n", "*l") on text that is no number gives a single
  // nil.
  return n - first;
}

int Write(lua_State* L, LuaStream* s, int arg) {
  int nargs = lua_gettop(L) - 1;
  bool status = true;
  for (; nargs--; arg++) {
    if (lua_type(L, arg) == LUA_TNUMBER) {
      // After a failure nothing more is written, yet the loop still checks the types of the
      // remaining arguments.
      status = status && StreamWriteNumber(s, lua_tonumber(L, arg));
    } else {
      std::size_t length = 0;
      const char* text = luaL_checklstring(L, arg, &length);
      status = status && StreamWrite(s, text, length) == length;
    }
  }
  return PushResult(L, status, nullptr);
}

// ---------------------------------------------------------------------------
// Default input and output

LuaStream* DefaultStream(lua_State* L, const char* key) {
  // The handle stays on the stack, where Read and Write count it as their extra slot.
  lua_getfield(L, LUA_REGISTRYINDEX, key);
  LuaStream* s = static_cast<LuaStream*>(lua_touserdata(L, -1));
  if (s == nullptr || s->kind == StreamKind::Closed)
    luaL_error(L, "standard %s file is closed", key == kDefaultInputKey ? "input" : "output");
  return s;
}

// On success leaves the open handle on top and returns 1. On failure returns 3 with nil, message
// and number on top, so callers find the message at index -2.
int OpenEngineFile(lua_State* L, const char* name, const char* mode) {
  LuaStream* s = NewStream(L);
  errno = 0;
  void* file = s_callbacks.open(name, mode);
  if (file == nullptr) {
    // An open callback may fail without setting errno; the file then counts as missing.
    if (errno == 0) errno = ENOENT;
    return PushResult(L, false, name);
  }
  s->kind = StreamKind::Engine;
  s->engine = file;
  return 1;
}

// With no argument it only returns the current default. A string or number names a file to open;
// anything else has to be an open handle. The former default is not closed here but left to FileGc
// once nothing refers to it.
int ChooseDefault(lua_State* L, const char* key, const char* mode) {
  if (!lua_isnoneornil(L, 1)) {
    const char* name = lua_tostring(L, 1);
    if (name != nullptr) {
      if (OpenEngineFile(L, name, mode) != 1)
        luaL_error(L, "cannot open file " LUA_QS " (%s)", name, lua_tostring(L, -2));
    } else {
      ToOpenStream(L, 1);
      lua_pushvalue(L, 1);
    }
    lua_setfield(L, LUA_REGISTRYINDEX, key);
  }
  lua_getfield(L, LUA_REGISTRYINDEX, key);
  return 1;
}

int ReadLineIterator(lua_State* L) {
  // Upvalue 1 is the handle and upvalue 2 tells whether to close it at the end. The callers of
  // PushLinesIterator have checked or just made the handle, so its type is not tested again.
  LuaStream* s = static_cast<LuaStream*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (s->kind == StreamKind::Closed) return luaL_error(L, "file is already closed");
  const bool line = ReadLine(L, s);
  // A read that failed gives an error, not the part of a line read before it.
  if (const int failure = StreamFailure(s)) return luaL_error(L, "%s", std::strerror(failure));
  if (line) return 1;
  // Only a file that io.lines opened itself is closed here, and a further call then raises the
  // error above. Any other file stays open and a further call reads again.
  if (lua_toboolean(L, lua_upvalueindex(2))) {
    lua_settop(L, 0);
    lua_pushvalue(L, lua_upvalueindex(1));
    StreamClose(s);
  }
  return 0;
}

void PushLinesIterator(lua_State* L, int index, bool close) {
  lua_pushvalue(L, index);
  lua_pushboolean(L, close);
  lua_pushcclosure(L, ReadLineIterator, 2);
}

// ---------------------------------------------------------------------------
// io functions

int IoClose(lua_State* L) {
  // Only a missing argument picks the default output; an explicit nil fails the handle check. The
  // stack is empty in that case, so the handle lands at index 1.
  if (lua_isnone(L, 1)) lua_getfield(L, LUA_REGISTRYINDEX, kDefaultOutputKey);
  LuaStream* s = ToOpenStream(L, 1);
  if (s->kind == StreamKind::Runtime && s->closer == RuntimeCloser::None) {
    lua_pushnil(L);
    lua_pushliteral(L, "cannot close standard file");
    return 2;
  }
  errno = 0;
  return PushResult(L, StreamClose(s), nullptr);
}

int IoFlush(lua_State* L) {
  return PushResult(L, StreamFlush(DefaultStream(L, kDefaultOutputKey)) == 0, nullptr);
}
int IoInput(lua_State* L) { return ChooseDefault(L, kDefaultInputKey, "r"); }
int IoOutput(lua_State* L) { return ChooseDefault(L, kDefaultOutputKey, "w"); }

int IoLines(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_getfield(L, LUA_REGISTRYINDEX, kDefaultInputKey);
    lua_replace(L, 1);
    ToOpenStream(L, 1);
    PushLinesIterator(L, 1, false);
    return 1;
  }
  const char* name = luaL_checkstring(L, 1);
  // The message lies under the error number. Unlike io.open, this raises an error when the file
  // cannot be opened.
  if (OpenEngineFile(L, name, "r") != 1) return luaL_error(L, "%s", lua_tostring(L, -2));
  PushLinesIterator(L, lua_gettop(L), true);
  return 1;
}

int IoOpen(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  return OpenEngineFile(L, name, mode);
}

int IoPopen(lua_State* L) {
  const char* command = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  LuaStream* s = NewStream(L);
  errno = 0;
  FILE* f = plat::OpenPipe(command, mode);
  if (f == nullptr) return PushResult(L, false, command);
  s->kind = StreamKind::Runtime;
  s->runtime = f;
  s->closer = RuntimeCloser::Pipe;
  return 1;
}

int IoTmpfile(lua_State* L) {
  LuaStream* s = NewStream(L);
  errno = 0;
  FILE* f = std::tmpfile();
  if (f == nullptr) return PushResult(L, false, nullptr);
  s->kind = StreamKind::Runtime;
  s->runtime = f;
  s->closer = RuntimeCloser::File;
  return 1;
}

int IoType(lua_State* L) {
  luaL_checkany(L, 1);
  void* ud = lua_touserdata(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, kHandleType);
  // Metatables are compared before the cast below, so a foreign userdata, even one of the
  // library's own io handles, gives nil and is not read as a LuaStream.
  if (ud == nullptr || !lua_getmetatable(L, 1) || !lua_rawequal(L, -2, -1))
    lua_pushnil(L);
  else if (static_cast<LuaStream*>(ud)->kind == StreamKind::Closed)
    lua_pushliteral(L, "closed file");
  else
    lua_pushliteral(L, "file");
  return 1;
}

int IoRead(lua_State* L) {
  LuaStream* s = DefaultStream(L, kDefaultInputKey);
  return Read(L, s, 1);
}

int IoWrite(lua_State* L) {
  LuaStream* s = DefaultStream(L, kDefaultOutputKey);
  return Write(L, s, 1);
}

// ---------------------------------------------------------------------------
// File methods

int FileClose(lua_State* L) { return IoClose(L); }
int FileFlush(lua_State* L) { return PushResult(L, StreamFlush(ToOpenStream(L, 1)) == 0, nullptr); }

int FileLines(lua_State* L) {
  ToOpenStream(L, 1);
  PushLinesIterator(L, 1, false);
  return 1;
}

int FileRead(lua_State* L) { return Read(L, ToOpenStream(L, 1), 2); }

int FileSeek(lua_State* L) {
  static const char* const kModes[] = {"set", "cur", "end", nullptr};
  LuaStream* s = ToOpenStream(L, 1);
  // The position in kModes (0, 1 or 2) serves both as the record's origin and as the index into
  // kWhence, so these orders have to agree. With no arguments the call just answers the current
  // position.
  int origin = luaL_checkoption(L, 2, "cur", kModes);
  long offset = static_cast<long>(luaL_optinteger(L, 3, 0));
  errno = 0;
  int failed;
  long position;
  if (s->kind == StreamKind::Engine) {
    failed = s_callbacks.seek(s->engine, offset, origin);
    position = s_callbacks.tell(s->engine);
    // The engine's file gives no cause: a file whose read failed answers that read's
    // (Input/output error), else the place asked for is not in the file.
    if (failed != 0 || position < 0) {
      const int cause = s_callbacks.error(s->engine);
      errno = cause != 0 ? cause : EINVAL;
    }
  } else {
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    failed = std::fseek(s->runtime, offset, kWhence[origin]);
    position = std::ftell(s->runtime);
  }
  if (failed != 0 || position < 0) return PushResult(L, false, nullptr);
  lua_pushinteger(L, position);
  return 1;
}

int FileSetvbuf(lua_State* L) {
  static const int kModes[] = {_IONBF, _IOFBF, _IOLBF};
  static const char* const kNames[] = {"no", "full", "line", nullptr};
  LuaStream* s = ToOpenStream(L, 1);
  // There is no default, so a missing mode is an error. The position found picks from kModes, so
  // the two arrays must keep the same order.
  int option = luaL_checkoption(L, 2, nullptr, kNames);
  lua_Integer size = luaL_optinteger(L, 3, LUAL_BUFFERSIZE);
  // Files of the record write straight through; only runtime streams buffer.
  if (s->kind == StreamKind::Engine) return PushResult(L, true, nullptr);
  return PushResult(
      L, std::setvbuf(s->runtime, nullptr, kModes[option], static_cast<std::size_t>(size)) == 0,
      nullptr);
}

int FileWrite(lua_State* L) { return Write(L, ToOpenStream(L, 1), 2); }

int FileGc(lua_State* L) {
  // Uses ToStream because a closed handle is normal here and must not raise an error. A standard
  // file gets as far as StreamClose, which leaves it open.
  LuaStream* s = ToStream(L, 1);
  if (s->kind != StreamKind::Closed) StreamClose(s);
  return 0;
}

int FileToString(lua_State* L) {
  LuaStream* s = ToStream(L, 1);
  if (s->kind == StreamKind::Closed)
    lua_pushliteral(L, "file (closed)");
  else
    lua_pushfstring(L, "file (%p)", s);
  return 1;
}

const luaL_Reg kIoFunctions[] = {{"close", IoClose}, {"flush", IoFlush}, {"input", IoInput},
                                 {"lines", IoLines}, {"open", IoOpen},   {"output", IoOutput},
                                 {"popen", IoPopen}, {"read", IoRead},   {"tmpfile", IoTmpfile},
                                 {"type", IoType},   {"write", IoWrite}, {nullptr, nullptr}};

const luaL_Reg kFileMethods[] = {{"close", FileClose},         {"flush", FileFlush},
                                 {"lines", FileLines},         {"read", FileRead},
                                 {"seek", FileSeek},           {"setvbuf", FileSetvbuf},
                                 {"write", FileWrite},         {"__gc", FileGc},
                                 {"__tostring", FileToString}, {nullptr, nullptr}};

// Expects the io table on top and leaves it there. With a key, the same handle also goes into the
// registry, so io.stdin and the default input start as one object.
void CreateStandardFile(lua_State* L, FILE* f, const char* name, const char* defaultKey) {
  LuaStream* s = NewStream(L);
  s->kind = StreamKind::Runtime;
  s->runtime = f;
  s->closer = RuntimeCloser::None;
  if (defaultKey != nullptr) {
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, defaultKey);
  }
  lua_setfield(L, -2, name);
}

// ---------------------------------------------------------------------------
// Chunks from files

int BaseLoadFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  if (LuaLoadFile(L, name) == 0) return 1;
  lua_pushnil(L);
  // Puts nil below the message, giving the caller nil, message.
  lua_insert(L, -2);
  return 2;
}

int BaseDoFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  int n = lua_gettop(L);
  if (LuaLoadFile(L, name) != 0) lua_error(L);
  // n was taken before the chunk was pushed, and the call removes the chunk, so whatever lies
  // above n is its results.
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// The chunk name a refusal names: the given one without its '=' or '@' mark.
const char* ShownChunkName(const char* chunkName) {
  return chunkName[0] == '=' || chunkName[0] == '@' ? chunkName + 1 : chunkName;
}

// nil and the refusal of a precompiled chunk, as loadstring and load fail.
int RefusePrecompiled(lua_State* L, const char* chunkName) {
  const std::string message = LuaPrecompiledChunkMessage(ShownChunkName(chunkName));
  lua_pushnil(L);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

// loadstring (text [, chunk name]) of the base library, refusing precompiled chunks.
int BaseLoadString(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const char* chunkName = luaL_optstring(L, 2, text);
  // The chunk name defaults to the text itself, which here would put binary bytes into the
  // message; the refusal then names "(loadstring)" instead.
  if (LuaIsPrecompiledChunk(text, size))
    return RefusePrecompiled(L, lua_isnoneornil(L, 2) ? "=(loadstring)" : chunkName);
  if (luaL_loadbuffer(L, text, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// The reader of load: calls the function at index 1 for each piece and keeps the piece
// at index 3 while the parser reads it. The first byte of the first piece decides
// whether the chunk is precompiled; such a chunk is ended there, before the undumper
// reads anything.
struct PieceReader {
  // Set by the first piece with content, so that only the chunk's very first byte is tested.
  bool started = false;
  bool precompiled = false;
};

const char* ReadPiece(lua_State* L, void* data, std::size_t* size) {
  PieceReader* reader = static_cast<PieceReader*>(data);
  *size = 0;
  if (reader->precompiled) return nullptr;
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) return nullptr;
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  // The piece moves to index 3 before its pointer is taken. The slot keeps the string from being
  // collected while the parser reads it, and a number is converted to a string in that same slot.
  lua_replace(L, 3);
  const char* piece = lua_tolstring(L, 3, size);
  if (!reader->started && *size > 0) {
    reader->started = true;
    if (LuaIsPrecompiledChunk(piece, *size)) {
      reader->precompiled = true;
      *size = 0;
      return nullptr;
    }
  }
  return piece;
}

// load (function [, chunk name]) of the base library, refusing precompiled chunks.
int BaseLoad(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(L, 2, "=(load)");
  lua_settop(L, 3);  // index 3 holds the piece being read
  PieceReader reader;
  const int status = lua_load(L, ReadPiece, &reader, chunkName);
  // Tested before status, because input that ends at once looks like an empty chunk, which
  // compiles without error.
  if (reader.precompiled) {
    lua_settop(L, 3);
    return RefusePrecompiled(L, chunkName);
  }
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

bool Readable(const char* name) {
  void* f = s_callbacks.open(name, "r");
  if (f == nullptr) return false;
  s_callbacks.close(f);
  return true;
}

// Searches package.path through the record. Leaves the loaded chunk (status 1),
// a "no file" list (status 0) or an error message (status -1) on the stack.
// Kept apart from the Lua function so that no C++ object is alive when that
// function raises the error (Lua's errors unwind without destructors).
int SearchLuaModule(lua_State* L, const char* name, const char* templateList) {
  std::string templates = templateList;
  std::string moduleName = name;
  // Module "a.b" with the template "./?.lua" gives "./a/b.lua".
  for (char& c : moduleName)
    if (c == '.') c = '/';
  std::string tried;
  std::size_t start = 0;
  // The last entry has no ';' after it, so end becomes the size and start steps past it, which
  // ends the loop.
  while (start <= templates.size()) {
    std::size_t end = templates.find(';', start);
    if (end == std::string::npos) end = templates.size();
    std::string candidate = templates.substr(start, end - start);
    start = end + 1;
    if (candidate.empty()) continue;
    // The search goes on behind the inserted name, so a '?' within the name is not replaced again.
    for (std::size_t q = candidate.find('?'); q != std::string::npos;
         q = candidate.find('?', q + moduleName.size()))
      candidate.replace(q, 1, moduleName);
    if (Readable(candidate.c_str())) {
      // The first readable file decides: if it fails to load, later entries are not tried.
      if (LuaLoadFile(L, candidate.c_str()) != 0) {
        lua_pushfstring(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", name,
                        candidate.c_str(), lua_tostring(L, -1));
        return -1;
      }
      return 1;
    }
    tried += "\n\tno file '" + candidate + "'";
  }
  lua_pushlstring(L, tried.data(), tried.size());
  return 0;
}

// require's searcher for Lua modules.
int LuaModuleSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // The function's environment is the package table, set by LuaOpenFileHooks. The path is read at
  // each call, so a script's change to package.path takes effect.
  lua_getfield(L, LUA_ENVIRONINDEX, "path");
  if (!lua_isstring(L, -1)) return luaL_error(L, LUA_QL("package.path") " must be a string");
  // The strings of SearchLuaModule are gone before lua_error unwinds. A "no file" list is returned
  // as a plain string, which require adds to its own error text.
  if (SearchLuaModule(L, name, lua_tostring(L, -1)) < 0) return lua_error(L);
  return 1;
}

}  // namespace

int lua_setfilecallbacks(const LuaFileCallbacks* callbacks) {
  // Copies the record, so the caller's struct need not outlive the call; null restores the C
  // runtime. Close files opened through the old record first, as later calls on them go to the new
  // one.
  s_callbacks = callbacks != nullptr ? *callbacks : kRuntimeCallbacks;
  return 1;
}

const LuaFileCallbacks& LuaGetFileCallbacks() { return s_callbacks; }
const LuaFileCallbacks& LuaRuntimeFileCallbacks() { return kRuntimeCallbacks; }

LuaScriptRead LuaReadScriptFile(const char* name, void* file, std::string& data) {
  data.clear();
  const auto refuse = [name, &data](int64_t length) {
    data.clear();
    data.shrink_to_fit();
    xReportOversizedFile("Script", cString(std::string(name ? name : "")), length,
                         int64_t(kMaxScriptFileBytes));
    return LuaScriptRead::kTooLong;
  };
  // The length first, where the file tells it: nothing of a longer file is read.
  if (s_callbacks.seek(file, 0, 2) == 0) {
    // A file that cannot seek skips this test and meets the same limit in the loop below.
    const long length = s_callbacks.tell(file);
    s_callbacks.seek(file, 0, 0);
    if (length > long(kMaxScriptFileBytes)) return refuse(length);
  }
  char buffer[LUAL_BUFFERSIZE];
  for (;;) {
    const std::size_t got = s_callbacks.read(buffer, 1, sizeof buffer, file);
    // A count larger than the buffer is no valid result; it ends the loop before append could read
    // past the buffer.
    if (got == 0 || got > sizeof buffer) break;
    // Written as a subtraction so that the sum cannot overflow. data never exceeds the limit, so
    // the difference does not wrap, and a file of exactly the limit passes.
    if (got > kMaxScriptFileBytes - data.size()) return refuse(int64_t(data.size() + got));
    data.append(buffer, got);
  }
  // A read that stopped short because it failed: the part read is not the script.
  if (s_callbacks.error(file) != 0) {
    data.clear();
    data.shrink_to_fit();
    return LuaScriptRead::kFailed;
  }
  return LuaScriptRead::kWhole;
}

// A cause of 0 is shown as EIO, so that the text does not speak of success.
std::string LuaScriptReadFailure(const char* name, int cause) {
  return std::string("cannot read ") + (name != nullptr ? name : "") + ": " +
         std::strerror(cause != 0 ? cause : EIO);
}

// Leaves one value, the chunk or a message, and returns the status, as luaL_loadfile does. The
// chunk name sits on the stack meanwhile, so each early exit pops it before pushing its message.
int LuaLoadFile(lua_State* L, const char* name) {
  if (name == nullptr) return luaL_loadfile(L, nullptr);  // the standard input
  // The '@' marks a source read from a file; CoverageLineHook records only such chunks.
  lua_pushfstring(L, "@%s", name);
  void* file = s_callbacks.open(name, "rb");
  if (file == nullptr) {
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot open %s", name);
    return LUA_ERRFILE;
  }
  std::string data;
  const LuaScriptRead read = LuaReadScriptFile(name, file, data);
  // Asked before the close, after which the file can no longer be queried.
  const int cause = s_callbacks.error(file);
  s_callbacks.close(file);
  if (read == LuaScriptRead::kTooLong) {
    lua_pop(L, 1);
    lua_pushfstring(L, "cannot read %s: longer than %d bytes", name, int(kMaxScriptFileBytes));
    return LUA_ERRFILE;
  }
  if (read == LuaScriptRead::kFailed) {
    lua_pop(L, 1);
    const std::string message = LuaScriptReadFailure(name, cause);
    lua_pushlstring(L, message.data(), message.size());
    return LUA_ERRFILE;
  }
  // A first line starting with '#' (a shell line) is skipped; its line end is
  // kept so that line numbers stay true.
  if (!data.empty() && data[0] == '#') {
    std::size_t lineEnd = data.find('\n');
    data.erase(0, lineEnd == std::string::npos ? data.size() : lineEnd);
  }
  if (LuaIsPrecompiledChunk(data.data(), data.size())) {
    lua_pop(L, 1);
    const std::string message = LuaPrecompiledChunkMessage(name);
    lua_pushlstring(L, message.data(), message.size());
    return LUA_ERRSYNTAX;
  }
  int status = luaL_loadbuffer(L, data.data(), data.size(), lua_tostring(L, -1));
  lua_remove(L, -2);  // the chunk name
  return status;
}

bool LuaIsPrecompiledChunk(const char* data, std::size_t size) {
  // The library takes any chunk whose first byte is the signature's first
  // byte for a binary one.
  return size > 0 && data[0] == LUA_SIGNATURE[0];
}

std::string LuaPrecompiledChunkMessage(const char* name) {
  return std::string("precompiled chunk refused: ") + (name != nullptr ? name : "");
}

void LuaOpenFileHooks(lua_State* L) {
  luaL_newmetatable(L, kHandleType);
  lua_pushvalue(L, -1);
  // The metatable is its own __index, so file:read finds the methods that stand beside __gc.
  lua_setfield(L, -2, "__index");
  luaL_register(L, nullptr, kFileMethods);
  lua_pop(L, 1);

  // A fresh io table replaces the library's one (also in package.loaded).
  lua_newtable(L);
  luaL_register(L, nullptr, kIoFunctions);
  CreateStandardFile(L, stdin, "stdin", kDefaultInputKey);
  CreateStandardFile(L, stdout, "stdout", kDefaultOutputKey);
  CreateStandardFile(L, stderr, "stderr", nullptr);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "io");
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      // The stack holds io, package and loaded, so -3 is the io table. require("io") then gives
      // the same table as the global.
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, "io");
    }
    lua_pop(L, 1);
    // require's searcher of Lua modules is the second entry of package.loaders.
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      lua_getglobal(L, "package");
      lua_pushcclosure(L, LuaModuleSearcher, 0);
      lua_pushvalue(L, -2);
      // Makes package the searcher's environment, where LuaModuleSearcher looks up path.
      lua_setfenv(L, -2);
      lua_rawseti(L, -3, 2);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 2);

  lua_register(L, "loadfile", BaseLoadFile);
  lua_register(L, "dofile", BaseDoFile);
  lua_register(L, "loadstring", BaseLoadString);
  lua_register(L, "load", BaseLoad);
}
