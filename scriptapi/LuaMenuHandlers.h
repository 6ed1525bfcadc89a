#pragma once
// The handlers that both script menu classes (LuaMenu behind "Menu", LuaGameMenu behind
// "cGameMenu") forward in the same way: each calls the script member of the same name
// while the menu has a script to call (Derived::HasScript), and runs Base's behaviour
// otherwise. Flags go to the script as booleans; keys arrive as their key number. Derived
// adds the handlers it forwards differently and grants this class its HasScript.

#include <cstdint>
#include <memory>

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "foundation/String.h"
#include "script/LuaCallbacks.h"

template <class Base, class Derived>
class LuaMenuHandlers : public Base, public luabind::wrap_base {
 public:
  int32_t OnKey(int32_t key) override {
    return Forward(
        "OnKey", [&] { return Base::OnKey(key); }, key);
  }
  int32_t OnMouseMove(int32_t id, int32_t x, int32_t y, int32_t plain) override {
    return Forward(
        "OnMouseMove", [&] { return Base::OnMouseMove(id, x, y, plain); }, id, x, y, plain != 0);
  }
  int32_t OnMouseEnter(int32_t id, int32_t x, int32_t y) override {
    return Forward(
        "OnMouseEnter", [&] { return Base::OnMouseEnter(id, x, y); }, id, x, y);
  }
  int32_t OnMouseLeave(int32_t id, int32_t x, int32_t y) override {
    return Forward(
        "OnMouseLeave", [&] { return Base::OnMouseLeave(id, x, y); }, id, x, y);
  }
  int32_t OnMouseLeftButton(int32_t id, int32_t x, int32_t y, int32_t released) override {
    return Forward(
        "OnMouseLeftButton", [&] { return Base::OnMouseLeftButton(id, x, y, released); }, id, x, y,
        released != 0);
  }
  int32_t OnMouseRightButton(int32_t id, int32_t x, int32_t y, int32_t released) override {
    return Forward(
        "OnMouseRightButton", [&] { return Base::OnMouseRightButton(id, x, y, released); }, id, x,
        y, released != 0);
  }
  int32_t OnButton(int32_t id, int32_t x, int32_t y) override {
    return Forward(
        "OnButton", [&] { return Base::OnButton(id, x, y); }, id, x, y);
  }
  int32_t OnButtonHelp(int32_t id, int32_t x, int32_t y) override {
    return Forward(
        "OnButtonHelp", [&] { return Base::OnButtonHelp(id, x, y); }, id, x, y);
  }
  int32_t OnButtonAvailable(int32_t id, int32_t x, int32_t y, bool available) override {
    return Forward(
        "OnButtonAvailable", [&] { return Base::OnButtonAvailable(id, x, y, available); }, id, x, y,
        available);
  }
  int32_t OnEditor(int32_t id, const cString& text) override {
    return Forward(
        "OnEditor", [&] { return Base::OnEditor(id, text); }, id, text);
  }
  int32_t OnListbox(int32_t id, int32_t value) override {
    return Forward(
        "OnListbox", [&] { return Base::OnListbox(id, value); }, id, value);
  }
  int32_t OnListboxDoubleClick(int32_t id, int32_t value) override {
    return Forward(
        "OnListboxDoubleClick", [&] { return Base::OnListboxDoubleClick(id, value); }, id, value);
  }
  int32_t OnScrollbar(int32_t id, int32_t value) override {
    return Forward(
        "OnScrollbar", [&] { return Base::OnScrollbar(id, value); }, id, value);
  }
  int32_t OnDroplist(int32_t id, int32_t value) override {
    return Forward(
        "OnDroplist", [&] { return Base::OnDroplist(id, value); }, id, value);
  }
  void OnRefresh() override {
    if (!HasScript()) return Base::OnRefresh();
    CallLuaMember(*this, "OnRefresh");
  }
  int32_t OnLoseFocus() override {
    return Forward("OnLoseFocus", [&] { return Base::OnLoseFocus(); });
  }
  int32_t OnGainFocus() override {
    return Forward("OnGainFocus", [&] { return Base::OnGainFocus(); });
  }
  int32_t OnGamepadButton(int32_t a, int32_t b, int32_t c) override {
    return Forward(
        "OnGamepadButton", [&] { return Base::OnGamepadButton(a, b, c); }, a, b, c);
  }
  int32_t OnGamepadSlider(int32_t a, int32_t b, int32_t c) override {
    return Forward(
        "OnGamepadSlider", [&] { return Base::OnGamepadSlider(a, b, c); }, a, b, c);
  }
  int32_t OnGamepadDPad(int32_t a, int32_t b, int32_t c, int32_t d) override {
    return Forward(
        "OnGamepadDPad", [&] { return Base::OnGamepadDPad(a, b, c, d); }, a, b, c, d);
  }
  int32_t OnGamepadJoystick(int32_t a, int32_t b, int32_t c, int32_t d) override {
    return Forward(
        "OnGamepadJoystick", [&] { return Base::OnGamepadJoystick(a, b, c, d); }, a, b, c, d);
  }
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
  int32_t OnGamepadMotion(int32_t a, int32_t b, int32_t c) override {
    return Forward(
        "OnGamepadMotion", [&] { return Base::OnGamepadMotion(a, b, c); }, a, b, c);
  }

 protected:
  // The script member called name with the arguments while there is a script to call,
  // else the engine's behaviour (the fallback) and its result.
  template <class Fallback, class... Args>
  int32_t Forward(const char* name, Fallback fallback, Args... args) {
    if (!HasScript()) return fallback();
    return CallLuaHandler<int32_t>(*this, name, args...);
  }

 private:
  bool HasScript() const { return static_cast<const Derived*>(this)->HasScript(); }
};
