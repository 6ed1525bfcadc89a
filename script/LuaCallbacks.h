#pragma once
// How the engine calls back into Lua functions and script objects it keeps: stored
// callbacks (LuaFunctionCallback over a LuaRef), handler calls on script-derived
// classes (CallLuaHandler) and the registry reference that keeps a script object
// alive while the engine holds it (LuaSelfRef, a LuaRef of its own). Every call runs
// on the main Lua state, whatever coroutine handed the function over. No Lua error,
// cast failure or missing member ever leaves these calls as an exception: each is
// reported (ReportLuaCallError / ReportLuaCastError) and the stack height is
// restored. Arguments and results of engine value types (cString, points, vectors,
// rectangles, lists) convert as LuaConverters.h says in every file that calls
// through here: a file that instantiated these calls without those converters would
// make a second, different copy of the same luabind function (cString as an
// unregistered class), and the program would use whichever copy the linker kept.
#include <stdexcept>

#include <boost/optional.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "foundation/Debug.h"
#include "foundation/String.h"
#include "script/LuaCall.h"
#include "script/LuaConverters.h"
#include "script/LuaErrors.h"
#include "script/LuaHost.h"
#include "script/LuaRef.h"

// Opens luabind on the state and makes LuaTracebackHandler luabind's message
// handler, so every call made through luabind reports the Lua error followed by
// the traceback. The start-up does this before the registration hubs run. An engine
// function's std::logic_error or std::runtime_error reaches the script as its text alone.
void OpenLuabindOnState(lua_State* L);

// The result of callback adapters that return nothing.
struct void_return_proxy {};

// A registry reference in the main state to a script object; -2 holds none.
// While set, the object cannot be collected. A copy takes a reference of its own.
class LuaSelfRef {
 public:
  static constexpr int kNoReference = -2;

  LuaSelfRef() = default;
  LuaSelfRef(const LuaSelfRef& other);
  LuaSelfRef& operator=(const LuaSelfRef& other);

  // Takes a reference to the value at the top of the main state's stack (not popped);
  // an earlier reference is released first.
  void SetFromStackTop();
  // Frees the registry slot and sets -2.
  void Release() { m_value.Reset(); }
  // Pushes the referenced value (nil without one).
  void Push() const { m_value.Push(); }
  bool IsSet() const { return m_value.IsSet(); }
  int Get() const { return m_value.IsSet() ? m_value.GetReference() : kNoReference; }

 private:
  LuaRef m_value;
};

// A script-derived engine object keeps its script instance alive through a
// LuaSelfRef while anything besides that instance holds the object (hold true),
// and lets go when the instance's own reference is the last (hold false).
void HoldScriptInstance(LuaSelfRef& selfRef, const luabind::wrap_base& self, bool hold);

// Calls the script method `name` of a script-derived object with the object as
// its only argument. A script error or a failed conversion is reported with the
// method's name and not passed on; the Lua stack is left as it was, and the
// script object stays alive for the whole call.
void CallLuaMember(const luabind::wrap_base& self, const char* name);

// The calling pattern of every engine call into a named Lua global through
// luabind: the stack height is remembered, the call runs protected, a Lua
// error or a result that cannot be converted is reported with the function's
// name, and the height is restored. Returns the result, or nothing after a
// failure (the caller goes on with its default). Script constructors
// ("ConstructFromClassID", "ConstructLuaEvent") go through it, so a script
// that returns no object of the class is reported instead of throwing.
template <class Result, class... Args>
boost::optional<Result> CallLuaGlobal(lua_State* L, const char* name, Args... args) {
  LuaStackGuard guard(L);
  try {
    Result result = luabind::call_function<Result>(L, name, args...);
    return result;
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, name);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, name);
  }
  return boost::none;
}

// The same for a global without a result; returns whether the call succeeded.
template <class... Args>
bool CallLuaGlobalVoid(lua_State* L, const char* name, Args... args) {
  LuaStackGuard guard(L);
  try {
    luabind::call_function<void>(L, name, args...);
    return true;
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, name);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, name);
  }
  return false;
}

// Runs a Lua function with the arguments of the engine callback, on the main state. A
// failure is reported without a function name; the engine goes on.
template <class... Args>
void_return_proxy LuaFunctionCallback(const luabind::object& given, Args... args) {
  const luabind::object function = LuaObjectOnMainState(given);
  lua_State* L = function.interpreter();
  LuaStackGuard guard(L);
  try {
    luabind::call_function<void>(function, args...);
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, nullptr);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, nullptr);
  }
  return void_return_proxy();
}

// A predicate callback: the Lua result as bool, or false after a reported failure.
template <class... Args>
bool LuaPredicateCallback(const luabind::object& given, Args... args) {
  const luabind::object function = LuaObjectOnMainState(given);
  lua_State* L = function.interpreter();
  LuaStackGuard guard(L);
  try {
    bool result = luabind::call_function<bool>(function, args...);
    return result;
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, nullptr);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, nullptr);
  }
  return false;
}

// The same for a kept function. Nothing is kept (or its state has closed): nothing is
// called, and the predicate answers false. The call holds the function on its own, so a
// callback that makes the engine drop it (closing its screen, replacing itself) runs to
// its end.
template <class... Args>
void_return_proxy LuaFunctionCallback(const LuaRef& kept, Args... args) {
  const luabind::object function = kept.Get();
  if (function.is_valid()) LuaFunctionCallback(function, args...);
  return void_return_proxy();
}

template <class... Args>
bool LuaPredicateCallback(const LuaRef& kept, Args... args) {
  const luabind::object function = kept.Get();
  return function.is_valid() && LuaPredicateCallback(function, args...);
}

// Calls the Lua member `name` of a script-derived object (its own function, or
// the engine's default implementation when the script left it out). The script
// object is held by a registry reference for the whole call, so a handler that
// releases its own object still runs to its end. After a failure the result is
// Result(0).
template <class Result, class... Args>
Result CallLuaHandler(const luabind::wrap_base& self, const char* name, Args... args) {
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(self);
  lua_State* L = wrapped.state();
  if (L == nullptr) return Result(0);
  const int top = lua_gettop(L);
  wrapped.get(L);
  const int keepAlive = luaL_ref(L, LUA_REGISTRYINDEX);
  Result result = Result(0);
  try {
    result = static_cast<Result>(self.call<int>(name, args...));
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, name);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, name);
  } catch (const std::runtime_error& failure) {
    cString text =
        cString("When calling function ") + cString(name) + cString("\n") + cString(failure.what());
    LuaHost::ReportError(text);
  }
  lua_settop(L, top);
  luaL_unref(L, LUA_REGISTRYINDEX, keepAlive);
  return result;
}
