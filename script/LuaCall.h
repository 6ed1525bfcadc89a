#pragma once
// The engine's own protected call of a Lua function already on the stack, the
// traceback handler that every protected call uses, the lookup of a value by a
// dotted global path, and the typed reads and pushes of single values.
#include "foundation/String.h"

struct lua_State;

// Calls the function that lies below its n arguments, protected, with
// LuaTracebackHandler as message handler. Afterwards the function and the
// arguments are gone and exactly r values stand in their place (nil after an
// error, which is reported through LuaHost::ReportError).
void CallLuaFunction(lua_State* L, int n, int r);
// The same, answering whether the call succeeded; after a failure (reported as above)
// `failure` holds the error's own text, without the traceback (empty for an error that is
// not a text), for a caller that hands the cause on to a script.
bool CallLuaFunction(lua_State* L, int n, int r, cString* failure);

// Message handler: the error text followed by "debug.traceback"'s text.
int LuaTracebackHandler(lua_State* L);

// Pushes exactly one value: the value at a path such as "debug.traceback", or
// nil when a name on the way is missing. An empty path gives the global table.
void PushLuaPath(lua_State* L, const cString& path);

// Restores the stack height it found when it goes out of scope.
class LuaStackGuard {
 public:
  explicit LuaStackGuard(lua_State* L);
  ~LuaStackGuard();
  LuaStackGuard(const LuaStackGuard&) = delete;
  LuaStackGuard& operator=(const LuaStackGuard&) = delete;

 private:
  lua_State* m_state;
  int m_top;
};

// Typed reads of the value at the stack top (not popped). A value of the wrong
// type is reported through LuaHost::ReportError and gives a fallback value.
template <class T>
T get_value(lua_State* L);
// Pushes of engine values: exactly one new value on the stack.
template <class T>
void push_value(lua_State* L, const T& value);

template <>
int get_value<int>(lua_State* L);
template <>
float get_value<float>(lua_State* L);
template <>
void push_value<int>(lua_State* L, const int& value);
template <>
void push_value<float>(lua_State* L, const float& value);
template <>
void push_value<cString>(lua_State* L, const cString& value);
