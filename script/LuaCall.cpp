#include "script/LuaCall.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "script/LuaHost.h"

namespace {

bool is_callable(lua_State* L, int index) {
  if (lua_isfunction(L, index)) return true;
  // Tables and userdata with a __call metamethod can be called too.
  if (!lua_getmetatable(L, index)) return false;
  lua_getfield(L, -1, "__call");
  bool callable = lua_isfunction(L, -1);
  lua_pop(L, 2);
  return callable;
}

cString ValueText(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) return cString();
  std::size_t length = 0;
  const char* bytes = lua_tolstring(L, index, &length);
  return cString(bytes, static_cast<int>(length));
}

// Where the handler of a call that keeps its error puts the error's own text.
thread_local cString* t_failure = nullptr;

// LuaTracebackHandler, keeping the error's own text first.
int KeepingTracebackHandler(lua_State* L) {
  if (t_failure != nullptr) *t_failure = ValueText(L, -1);
  return LuaTracebackHandler(L);
}

}  // namespace

void CallLuaFunction(lua_State* L, int args, int rets) { CallLuaFunction(L, args, rets, nullptr); }

bool CallLuaFunction(lua_State* L, int args, int rets, cString* failure) {
  const int top = lua_gettop(L);
  const int base = top - args - 1;  // the height without the function and its arguments
  bool failed = false;
  if (!is_callable(L, -1 - args)) {
    // The report quotes the condition as the engine always has.
    // clang-format off
    ASSERT(is_callable(L, -1 - args ), "tried to call a non-callable lua object");
    // clang-format on
    lua_pushstring(L, "tried to call a non-function\n");
    if (failure != nullptr) *failure = ValueText(L, -1);
    failed = true;
  } else {
    const int f = top - args;
    lua_pushcfunction(L, failure != nullptr ? KeepingTracebackHandler : LuaTracebackHandler);
    lua_insert(L, f);
    cString* const outer = t_failure;
    t_failure = failure;
    int status = lua_pcall(L, args, rets, f);
    t_failure = outer;
    lua_remove(L, f);
    failed = status != 0;
  }
  if (failed) {
    LuaHost::ReportError(ValueText(L, -1));
    lua_settop(L, base);
    for (int i = 0; i < rets; ++i) lua_pushnil(L);
  }
  ASSERT(lua_gettop(L) == top + rets - 1 - args, "incorrect number of returns from lua");
  return !failed;
}

int LuaTracebackHandler(lua_State* L) {
  cString error = ValueText(L, -1);
  lua_pop(L, 1);
  const int height = lua_gettop(L);
  cString text = error;
  PushLuaPath(L, cString("debug.traceback"));
  if (lua_isfunction(L, -1)) {
    CallLuaFunction(L, 0, 1);
    cString traceback = ValueText(L, -1);
    // Joined whole: a long error keeps its traceback, and the report's cut counts both.
    text = error + cString(u"\n") + traceback;
  }
  lua_settop(L, height);
  std::string utf8 = text.ToUTF8();
  lua_pushlstring(L, utf8.data(), utf8.size());
  return 1;
}

void PushLuaPath(lua_State* l, const cString& path) {
  const int t = lua_gettop(l);
  lua_pushnil(l);  // the result slot
  lua_getglobal(l, "_G");
  std::string rest = path.ToUTF8();
  bool found = true;
  while (!rest.empty()) {
    std::size_t dot = rest.find('.');
    std::string key = rest.substr(0, dot);
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    const int stackidx = lua_gettop(l);
    if (!(lua_istable(l, stackidx) || lua_isuserdata(l, stackidx))) {
      ASSERT(lua_istable(l, stackidx) || lua_isuserdata(l, stackidx), "Lua object not indexable");
      found = false;
      break;
    }
    lua_pushlstring(l, key.data(), key.size());
    lua_gettable(l, stackidx);
    if (lua_isnil(l, -1)) {
      found = false;
      break;
    }
  }
  if (found && !lua_isnil(l, -1)) lua_replace(l, t + 1);
  lua_settop(l, t + 1);
  ASSERT(lua_gettop(l) == t + 1, "");
}

LuaStackGuard::LuaStackGuard(lua_State* L) : m_state(L), m_top(lua_gettop(L)) {}
LuaStackGuard::~LuaStackGuard() { lua_settop(m_state, m_top); }

template <>
int get_value<int>(lua_State* L) {
  if (lua_isnumber(L, -1)) {
    // Cut toward zero. NaN, the infinities and numbers beyond 32 bits are reported
    // and held at the limits (NaN as 0), never wrapped.
    const double value = lua_tonumber(L, -1);
    int result = 0;
    if (checked::TruncateToInteger(value, result)) return result;
    LuaHost::ReportError(cString("Number out of range for an integer."));
    return checked::FloatToInt32(value);
  }
  LuaHost::ReportError(cString("Expected integer."));
  return 0;
}

template <>
float get_value<float>(lua_State* L) {
  if (lua_isnumber(L, -1)) return static_cast<float>(lua_tonumber(L, -1));
  LuaHost::ReportError(cString("Expected floating point value."));
  return 0.0f;
}

template <>
void push_value<int>(lua_State* L, const int& value) {
  lua_pushinteger(L, value);
}

template <>
void push_value<float>(lua_State* L, const float& value) {
  lua_pushnumber(L, value);
}

template <>
void push_value<cString>(lua_State* L, const cString& value) {
  std::string utf8 = value.ToUTF8();
  lua_pushstring(L, utf8.c_str());  // up to the first zero byte
}
