#include "script/LuaHost.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "foundation/Debug.h"
#include "foundation/Logger.h"
#include "foundation/LuaFileCallbacks.h"
#include "foundation/ScriptActivity.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "script/LuaCall.h"
#include "script/LuaCoverage.h"
#include "script/LuaFileHooks.h"
#include "script/LuaHostPlatform.h"

lua_State* s_luaState = nullptr;

namespace {

unsigned s_stateSerial = 0;

LuaAllocFunction s_alloc_func = nullptr;
bool s_debuggerRequested = false;
int s_debuggerPort = LuaHost::kDebuggerPort;
LuaHost::ExitHandler s_exitHandler = nullptr;
// The os library's own exit, kept for states without an exit handler.
lua_CFunction s_osExit = nullptr;

// The engine's file callbacks over cFile, in the record's slot order.
const LuaFileCallbacks kEngineFileCallbacks = {
    xLuaFileOpen, xLuaFileClose, xLuaFileRead,   xLuaFileWrite,  xLuaFileGets,
    xLuaFilePuts, xLuaFileGetc,  xLuaFileUngetc, xLuaFilePrintf, xLuaFileScanf,
    xLuaFileTell, xLuaFileSeek,  xLuaFileEof,    xLuaFileError,  xLuaFileFlush};
thread_local const char* t_allocKind = nullptr;

// Stands in when the host is created before an allocator was set, so the state
// can still be made (the caller's mistake is reported by the assertion).
void* FallbackAlloc(void*, void* block, std::size_t, std::size_t newSize, const char*) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, newSize);
}

std::size_t s_memoryBudget = LuaHost::kDefaultMemoryBudget;
std::size_t s_memoryInUse = 0;
// Set when an allocation was refused; the next error report collects.
bool s_memoryRefused = false;

// True while Lua code runs (a script, or a function it called): an error
// raised now unwinds to the protected call that runs the script.
bool ScriptIsRunning() {
  lua_Debug ar;
  return s_luaState != nullptr && lua_getstack(s_luaState, 0, &ar) != 0;
}

// Lua 5.1's allocation contract has four arguments; the kind text is added
// here, and the budget is kept (a new block has old size 0).
void* HostAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
  LuaAllocFunction allocator = s_alloc_func != nullptr ? s_alloc_func : FallbackAlloc;
  const std::size_t before = block != nullptr ? oldSize : 0;
  if (newSize == 0) {
    allocator(userData, block, oldSize, 0, nullptr);
    s_memoryInUse -= before;
    return nullptr;
  }
  if (newSize > before && s_memoryInUse - before + newSize > s_memoryBudget && ScriptIsRunning()) {
    s_memoryRefused = true;
    return nullptr;
  }
  void* moved = allocator(userData, block, oldSize, newSize, LuaAllocKindScope::Current());
  if (moved != nullptr)
    s_memoryInUse = s_memoryInUse - before + newSize;
  else
    s_memoryRefused = true;
  return moved;
}

// LOG(text): logs "Lua : <text>". Only the stack top is read, so with several
// arguments the last one is logged.
int LuaLog(lua_State* L) {
  ASSERT(lua_isstring(L, -1), "");
  std::size_t length = 0;
  const char* bytes = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  // Written unformatted, so that a NUL does not end the text: the log writes it by its
  // number, as every other control character.
  std::u16string text = u"Lua : ";
  for (std::size_t start = 0; bytes && start <= length;) {
    const char* nul = static_cast<const char*>(std::memchr(bytes + start, 0, length - start));
    const std::size_t end = nul ? std::size_t(nul - bytes) : length;
    text += cString(bytes + start, static_cast<int>(end - start)).ToWide();
    if (!nul) break;
    text.push_back(u'\0');
    start = end + 1;
  }
  text.push_back(u'\n');
  xGetLogger().PrintText(text);
  return 0;
}

void SetStringField(lua_State* L, int table, const char* name, const char* value) {
  lua_pushstring(L, value);
  lua_setfield(L, table, name);
}

void SetIntegerField(lua_State* L, int table, const char* name, int value) {
  lua_pushinteger(L, value);
  lua_setfield(L, table, name);
}

// getinfo_to_table([thread,] f, what, t): debug.getinfo filling the caller's table.
int GetInfoToTable(lua_State* L) {
  int arg = 0;
  lua_State* L1 = L;
  if (lua_isthread(L, 1)) {
    arg = 1;
    L1 = lua_tothread(L, 1);
  }
  const char* options = luaL_checklstring(L, arg + 2, nullptr);
  luaL_checktype(L, arg + 3, LUA_TTABLE);
  const int table = arg + 3;
  lua_Debug ar;
  std::memset(&ar, 0, sizeof ar);
  if (lua_isnumber(L, arg + 1)) {
    if (!lua_getstack(L1, static_cast<int>(lua_tointeger(L, arg + 1)), &ar)) {
      lua_pushnil(L);
      return 1;
    }
  } else if (lua_isfunction(L, arg + 1)) {
    lua_pushfstring(L, ">%s", options);
    options = lua_tostring(L, -1);
    lua_pushvalue(L, arg + 1);
    lua_xmove(L, L1, 1);
  } else {
    return luaL_argerror(L, arg + 1, "function or level expected");
  }
  if (!lua_getinfo(L1, options, &ar)) return luaL_argerror(L, arg + 2, "invalid option");
  if (std::strchr(options, 'S')) {
    SetStringField(L, table, "source", ar.source);
    SetStringField(L, table, "short_src", ar.short_src);
    SetIntegerField(L, table, "linedefined", ar.linedefined);
    SetIntegerField(L, table, "lastlinedefined", ar.lastlinedefined);
    SetStringField(L, table, "what", ar.what);
  }
  if (std::strchr(options, 'l')) SetIntegerField(L, table, "currentline", ar.currentline);
  if (std::strchr(options, 'u')) SetIntegerField(L, table, "nups", ar.nups);
  if (std::strchr(options, 'n')) {
    SetStringField(L, table, "name", ar.name);
    SetStringField(L, table, "namewhat", ar.namewhat);
  }
  // lua_getinfo pushed the function ('f') and then the line table ('L') onto L1.
  if (std::strchr(options, 'L')) {
    if (L1 != L) lua_xmove(L1, L, 1);
    lua_setfield(L, table, "activelines");
  }
  if (std::strchr(options, 'f')) {
    if (L1 != L) lua_xmove(L1, L, 1);
    lua_setfield(L, table, "func");
  }
  lua_pushvalue(L, table);
  return 1;
}

// os.exit([code]): hands the code to the engine's exit handler.
int LuaOsExit(lua_State* L) {
  if (s_exitHandler == nullptr && s_osExit != nullptr) return s_osExit(L);
  const int code = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  if (s_exitHandler != nullptr) s_exitHandler(code);
  return 0;
}

void ReplaceOsExit(lua_State* L) {
  lua_getglobal(L, LUA_OSLIBNAME);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "exit");
  if (lua_iscfunction(L, -1)) s_osExit = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  lua_pushcfunction(L, LuaOsExit);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
}

void OpenLibrary(lua_State* L, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

}  // namespace

// ---------------------------------------------------------------------------

LuaAllocKindScope::LuaAllocKindScope(const char* kind) : m_previous(t_allocKind) {
  t_allocKind = kind;
}
LuaAllocKindScope::~LuaAllocKindScope() { t_allocKind = m_previous; }
const char* LuaAllocKindScope::Current() {
  return t_allocKind != nullptr ? t_allocKind : "unknown";
}

void LuaHost::SetAllocator(LuaAllocFunction allocator) { s_alloc_func = allocator; }
void LuaHost::SetMemoryBudget(std::size_t bytes) { s_memoryBudget = bytes; }
std::size_t LuaHost::GetMemoryBudget() { return s_memoryBudget; }
std::size_t LuaHost::GetMemoryInUse() { return s_memoryInUse; }
void LuaHost::CollectGarbage() {
  if (s_luaState != nullptr) lua_gc(s_luaState, LUA_GCCOLLECT, 0);
}

unsigned LuaHost::GetStateSerial() { return s_luaState != nullptr ? s_stateSerial : 0; }
LuaAllocFunction LuaHost::GetAllocator() { return s_alloc_func; }
void LuaHost::SetExitHandler(ExitHandler handler) { s_exitHandler = handler; }
void LuaHost::SetDebuggerRequested(bool requested) { s_debuggerRequested = requested; }
bool LuaHost::IsDebuggerRequested() { return s_debuggerRequested; }
void LuaHost::SetDebuggerPort(int port) { s_debuggerPort = port; }
int LuaHost::GetDebuggerPort() { return s_debuggerPort; }

namespace {

// The errors of frame callbacks: for each text written in full, the repeats not yet
// reported and when the last report of it was written.
struct RepeatedError {
  int repeats = 0;
  uint32_t reportedAt = 0;
};
constexpr uint32_t kRepeatReportInterval = 1000;
// Different errors kept at once; beyond them the oldest is forgotten.
constexpr size_t kRepeatedErrorsKept = 64;
std::map<std::u16string, RepeatedError> s_repeatedErrors;
std::deque<std::u16string> s_repeatedOrder;
int s_frameCallbackDepth = 0;

// The text's first line, which names the failed call.
std::u16string FirstLine(const std::u16string& text) { return text.substr(0, text.find(u'\n')); }

void ReportRepeats(const std::u16string& text, RepeatedError& error, uint32_t now) {
  if (error.repeats > 0) {
    // Built whole: the log's own cut is the only one, and counts what it leaves out.
    const std::string count = std::to_string(error.repeats);
    const std::u16string line = u"Lua Error: repeated " +
                                std::u16string(count.begin(), count.end()) + u" more times: " +
                                FirstLine(text) + u"\n";
    xGetLogger().PrintText(line);
  }
  error.repeats = 0;
  error.reportedAt = now;
}

// Writes every count not reported yet, in the order the errors were first written, and
// forgets them.
void ReportAndForgetRepeatedErrors() {
  const uint32_t now = cTimer::GetSystemTime();
  for (const std::u16string& key : s_repeatedOrder) {
    auto found = s_repeatedErrors.find(key);
    if (found != s_repeatedErrors.end()) ReportRepeats(found->first, found->second, now);
  }
  s_repeatedErrors.clear();
  s_repeatedOrder.clear();
}

// False when the error is a repeat inside a frame callback, counted and maybe reported
// as a count; true when it is to be written in full.
bool AdmitError(const cString& text) {
  if (s_frameCallbackDepth == 0) return true;
  const std::u16string key(text.GetString());
  const uint32_t now = cTimer::GetSystemTime();
  auto found = s_repeatedErrors.find(key);
  if (found != s_repeatedErrors.end()) {
    ++found->second.repeats;
    if (now - found->second.reportedAt >= kRepeatReportInterval)
      ReportRepeats(key, found->second, now);
    return false;
  }
  if (s_repeatedOrder.size() >= kRepeatedErrorsKept) {
    auto oldest = s_repeatedErrors.find(s_repeatedOrder.front());
    if (oldest != s_repeatedErrors.end()) {
      ReportRepeats(oldest->first, oldest->second, now);
      s_repeatedErrors.erase(oldest);
    }
    s_repeatedOrder.pop_front();
  }
  s_repeatedErrors[key].reportedAt = now;
  s_repeatedOrder.push_back(key);
  return true;
}

}  // namespace

LuaFrameCallbackScope::LuaFrameCallbackScope() { ++s_frameCallbackDepth; }

LuaFrameCallbackScope::~LuaFrameCallbackScope() {
  if (--s_frameCallbackDepth > 0) return;
  const uint32_t now = cTimer::GetSystemTime();
  for (auto& entry : s_repeatedErrors) {
    if (entry.second.repeats > 0 && now - entry.second.reportedAt >= kRepeatReportInterval)
      ReportRepeats(entry.first, entry.second, now);
  }
}

LuaHost::LuaHost() {
  ASSERT(s_alloc_func, "No Lua Allocator");
  {
    LuaAllocKindScope kind("new state");
    s_luaState = lua_newstate(HostAlloc, nullptr);
  }
  ++s_stateSerial;
  lua_State* L = s_luaState;
  OpenLibrary(L, luaopen_base, "");
  OpenLibrary(L, luaopen_package, LUA_LOADLIBNAME);
  OpenLibrary(L, luaopen_debug, LUA_DBLIBNAME);
  OpenLibrary(L, luaopen_io, LUA_IOLIBNAME);
  OpenLibrary(L, luaopen_os, LUA_OSLIBNAME);
  OpenLibrary(L, luaopen_lcovtools, "");
  OpenLibrary(L, luaopen_table, LUA_TABLIBNAME);
  OpenLibrary(L, luaopen_string, LUA_STRLIBNAME);
  OpenLibrary(L, luaopen_math, LUA_MATHLIBNAME);
  lua_settop(L, 0);
  ReplaceOsExit(L);

  lua_register(L, "LOG", LuaLog);
  lua_register(L, "getinfo_to_table", GetInfoToTable);
  lua_atpanic(L, LuaPanicHandler);
  lua_setfilecallbacks(&kEngineFileCallbacks);

  // The library's file access goes through the installed file callbacks, and
  // the collector runs with pause 150 (step multiplier 200).
  LuaOpenFileHooks(L);
  lua_gc(L, LUA_GCSETPAUSE, 150);
  lua_gc(L, LUA_GCSETSTEPMUL, 200);
  // Engine code that frees what a caller may still hold asks it (the main state is inside
  // a call also while a coroutine runs: its resume is that call).
  xSetScriptActivityProbe(ScriptIsRunning);
}

LuaHost::~LuaHost() {
  // The errors counted were the closing state's: the repeats not reported yet are written
  // now, the last frames' among them.
  ReportAndForgetRepeatedErrors();
  xSetScriptActivityProbe(nullptr);
  if (s_luaState != nullptr) lua_close(s_luaState);
  s_luaState = nullptr;
  s_memoryInUse = 0;
  s_memoryRefused = false;
  m_debugger.reset();
}

bool LuaHost::ReportError(const cString& text) {
  // A script that ran out of memory left its garbage behind: collect it now,
  // so the engine's own work goes on within the budget.
  if (s_memoryRefused && s_luaState != nullptr) {
    s_memoryRefused = false;
    lua_gc(s_luaState, LUA_GCCOLLECT, 0);
  }
  if (!AdmitError(text)) return false;
  // Built whole, not through cString::Format, whose 4,095 units would cut a long error
  // before the log sees it: the log's cut then counts all that is left out, in the line and
  // in the assertion report.
  const cString line = cString(u"Lua Error: ") + text + cString(u"\n");
  xGetLogger().PrintText(line.GetString(), size_t(line.GetLength()));
  // The assertion report holds the line's text as it is (UTF-8), not a single-byte form that
  // would turn its letters past U+00FF and its tabs into blanks.
  ASSERT(false, line);
  return true;
}

void LuaHost::RunFile(const char16_t* fileName) {
  cString name(fileName);
  std::string utf8 = name.ToUTF8();
  const LuaFileCallbacks& files = LuaGetFileCallbacks();
  void* file = files.open(utf8.c_str(), "r");
  if (file == nullptr) {
    ReportError(cString(u"couldnt open file ") + name);
    return;
  }
  std::string data;
  const LuaScriptRead read = LuaReadScriptFile(utf8.c_str(), file, data);
  const int cause = files.error(file);
  files.close(file);
  if (read == LuaScriptRead::kTooLong) return;  // named in the log as refused
  if (read == LuaScriptRead::kFailed) {
    // Nothing of a script whose read failed runs: a part of it is not the script.
    ReportError(cString(LuaScriptReadFailure(utf8.c_str(), cause)));
    return;
  }
  if (LuaIsPrecompiledChunk(data.data(), data.size())) {
    ReportError(cString(LuaPrecompiledChunkMessage(utf8.c_str())));
    return;
  }
  if (!data.empty()) RunLuaBuffer(utf8.c_str(), s_luaState, data.c_str(), data.size());
}

void LuaHost::EnableDebuggerIfRequested() {
  if (s_debuggerRequested) EnableDebugger();
}

void LuaHost::EnableDebugger() {
  lua_State* L = s_luaState;
  lua_newtable(L);  // the thread table
  lua_pushthread(L);
  lua_newtable(L);
  lua_pushstring(L, "<<main>>");
  lua_setfield(L, -2, "name");
  lua_pushinteger(L, 0);
  lua_setfield(L, -2, "threadid");
  lua_pushinteger(L, 0);
  lua_setfield(L, -2, "state");
  lua_settable(L, -3);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, "ThreadTable");
  lua_setglobal(L, "ThreadTable");
  StartDebugger();
}

void LuaHost::StartDebugger() {
  m_debugger = std::make_unique<LuaHostPlatform>(s_luaState, s_debuggerPort);
  m_debugger->Listen();
}

void LuaHost::UpdateDebugger() {
  if (m_debugger) m_debugger->Poll();
}

int RunLuaBuffer(const char* name, lua_State* L, const char* text, std::size_t length) {
  if (luaL_loadbuffer(L, text, length, name != nullptr ? name : text) != 0) {
    std::size_t size = 0;
    const char* message = lua_tolstring(L, -1, &size);
    LuaHost::ReportError(cString(message, static_cast<int>(size)));
    lua_pop(L, 1);
    return 0;
  }
  CallLuaFunction(L, 0, 0);
  return 0;
}

int LuaPanicHandler(lua_State* L) {
  // No collection in a state that is about to end.
  s_memoryRefused = false;
  std::size_t size = 0;
  const char* message = lua_tolstring(L, -1, &size);
  LuaHost::ReportError(cString(message, static_cast<int>(size)));
  ASSERT(false, "Lua Error");
  return 0;
}
