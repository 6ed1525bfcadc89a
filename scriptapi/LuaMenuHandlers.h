#pragma once
// The handlers that both script menu classes (LuaMenu behind "Menu", LuaGameMenu behind
// "cGameMenu") forward in the same way, the rows FORWARDED of ui/MenuHandlers.def: each
// calls the script member of the same name while the menu has a script to call
// (Derived::HasScript), and runs Base's behaviour otherwise. Flags go to the script as
// booleans; keys arrive as their key number. Derived adds the handlers it forwards
// differently and grants this class its HasScript.

#include <cstdint>
#include <memory>
#include <type_traits>

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "foundation/String.h"
#include "script/LuaCallbacks.h"

template <class Base, class Derived>
class LuaMenuHandlers : public Base, public luabind::wrap_base {
 protected:
  using EngineMenu = Base;

 public:
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, parameters, arguments, toScript, \
                              ...)                                                             \
  VANTRELL_LUA_MENU_HANDLERS_##scripted(result, name, parameters, arguments, toScript)
#define VANTRELL_LUA_MENU_HANDLERS_FORWARDED VANTRELL_FORWARDED_MENU_HANDLER
#define VANTRELL_LUA_MENU_HANDLERS_FORWARDED_BY_MENU(...)
#define VANTRELL_LUA_MENU_HANDLERS_FORWARDED_BY_EACH(...)
#include "scriptapi/ForwardedMenuHandler.h"
#undef VANTRELL_LUA_MENU_HANDLERS_FORWARDED
#undef VANTRELL_LUA_MENU_HANDLERS_FORWARDED_BY_MENU
#undef VANTRELL_LUA_MENU_HANDLERS_FORWARDED_BY_EACH

  // A registry reference to the script instance: it cannot be collected (and the menu
  // with it) while the engine holds the result.
  std::shared_ptr<void> HoldForCall() override {
    if (!HasScript() || !s_luaState) return nullptr;
    LuaStackGuard guard(s_luaState);
    luabind::detail::wrap_access::ref(*this).get(s_luaState);
    if (lua_isnil(s_luaState, -1)) return nullptr;
    auto hold = std::make_shared<LuaSelfRef>();
    hold->SetFromStackTop();
    return hold;
  }

 protected:
  // The script member called name with the arguments while there is a script to call,
  // else the engine's behaviour (the fallback) and its result.
  template <class Fallback, class... Args>
  int32_t Forward(const char* name, Fallback fallback, Args... args) {
    if (!HasScript()) return fallback();
    return CallScript<int32_t>(name, args...);
  }

  // The script member called name with the arguments: its result, or nothing for a
  // handler without one.
  template <class Result, class... Args>
  Result CallScript(const char* name, Args... args) {
    if constexpr (std::is_void_v<Result>) {
      static_assert(sizeof...(Args) == 0, "a handler without a result takes no values");
      CallLuaMember(*this, name);
    } else {
      return CallLuaHandler<Result>(*this, name, args...);
    }
  }

 private:
  bool HasScript() const { return static_cast<const Derived*>(this)->HasScript(); }
};
