#pragma once
// LuaRef: how the engine keeps a Lua value past the call that handed it over: a function
// it calls back later (a screen's answer, a user graphic, a beam's update, an option's
// checks, a loader's completion, a network result), a table, a script instance. The value
// is held by a reference in the registry of the host's state, taken through the main Lua
// state whatever thread gave the value: a function handed over from inside a coroutine
// stays callable and releasable after that coroutine has ended and been collected. Every
// use (push, call) happens on the main state.
//
// Copies share the one reference and never touch Lua, so a copy may be made on another
// thread (the asset loader binds user graphics to their functions while it reads an index).
// The last copy to go releases the reference: at once on the thread that took it (the main
// thread), otherwise on that thread's next use of a LuaRef. A reference into a state the
// host has closed since answers as empty and is neither pushed nor released.
//
// This is the one type that keeps a Lua value: scripts/check-lua-holders.py refuses a
// luabind object kept in a data member or captured by a lambda anywhere else. Calls go
// through LuaFunctionCallback and LuaPredicateCallback (script/LuaCallbacks.h).
#include <memory>

#include <luabind/object.hpp>

struct lua_State;

class LuaRef {
 public:
  LuaRef() = default;
  // Keeps the value, nil included; nothing for an object without a value or a value of
  // another Lua state than the host's (reported).
  explicit LuaRef(const luabind::object& value);
  // Keeps the value at the index of L, any thread of the host's state.
  static LuaRef FromStack(lua_State* L, int index);

  // Whether a value of the host's current state is kept.
  bool IsSet() const;
  // The Lua type of the value; LUA_TNONE when nothing is kept.
  int Type() const;
  bool IsFunction() const;
  // Lets go of this copy's share.
  void Reset() { m_slot.reset(); }

  // Pushes the value onto the main state and answers true; pushes nil and answers false
  // when nothing is kept. Main thread only, as everything below.
  bool Push() const;
  // The value as a luabind object of the main state, for the length of one call (the object
  // holds the value on its own, so the call survives the release of this LuaRef); an
  // object without a value when nothing is kept.
  luabind::object Get() const;
  // The registry key of the reference (LUA_NOREF when nothing is kept).
  int GetReference() const;

 private:
  struct Slot;
  std::shared_ptr<const Slot> m_slot;
};

// The object itself when it already lives on the main state (or belongs to another state
// than the host's), else the same value as an object of the main state: a value read from
// a coroutine's stack, used where the coroutine may have ended.
luabind::object LuaObjectOnMainState(const luabind::object& value);
