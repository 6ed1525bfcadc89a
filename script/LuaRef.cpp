#include "script/LuaRef.h"

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Debug.h"
#include "script/LuaHost.h"

namespace {

// References whose last copy went on another thread than the one that took them, with the
// serial of their state: the taking thread releases them at its next use of a LuaRef.
std::mutex s_pendingMutex;
std::vector<std::pair<int, unsigned>> s_pending;

void Release(int reference, unsigned serial) {
  if (serial == LuaHost::GetStateSerial() && s_luaState != nullptr)
    luaL_unref(s_luaState, LUA_REGISTRYINDEX, reference);
}

// Main thread: the releases other threads left.
void ReleasePending() {
  std::vector<std::pair<int, unsigned>> pending;
  {
    std::lock_guard<std::mutex> lock(s_pendingMutex);
    if (s_pending.empty()) return;
    pending.swap(s_pending);
  }
  for (const auto& entry : pending) Release(entry.first, entry.second);
}

// Whether L is a thread of the host's state: the threads of one state share its registry.
bool OfHostState(lua_State* L) {
  lua_State* main = s_luaState;
  if (L == main) return true;
  if (L == nullptr || main == nullptr || !lua_checkstack(L, 1) || !lua_checkstack(main, 1))
    return false;
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  lua_pushvalue(main, LUA_REGISTRYINDEX);
  const bool same = lua_topointer(L, -1) == lua_topointer(main, -1);
  lua_pop(main, 1);
  lua_pop(L, 1);
  return same;
}

}  // namespace

struct LuaRef::Slot {
  Slot(int reference, unsigned serial)
      : reference(reference), serial(serial), owner(std::this_thread::get_id()) {}
  ~Slot() {
    if (std::this_thread::get_id() == owner) {
      ReleasePending();
      Release(reference, serial);
      return;
    }
    std::lock_guard<std::mutex> lock(s_pendingMutex);
    s_pending.emplace_back(reference, serial);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  const int reference;
  const unsigned serial;
  const std::thread::id owner;
};

LuaRef::LuaRef(const luabind::object& value) {
  if (!value.is_valid()) return;
  lua_State* L = value.interpreter();
  if (!lua_checkstack(L, 1)) return;
  value.push(L);
  *this = FromStack(L, -1);
  lua_pop(L, 1);
}

LuaRef LuaRef::FromStack(lua_State* L, int index) {
  LuaRef kept;
  lua_State* main = s_luaState;
  if (L == nullptr || main == nullptr || lua_type(L, index) == LUA_TNONE) return kept;
  if (!OfHostState(L)) {
    xAssertFailed("OfHostState(L)", "a Lua value of another state than the host's is not kept");
    return kept;
  }
  if (!lua_checkstack(main, 1)) return kept;
  ReleasePending();
  // The reference is taken through the main state: the registry is the state's, and the
  // main state outlives every coroutine.
  lua_pushvalue(L, index);
  if (L != main) lua_xmove(L, main, 1);
  const int reference = luaL_ref(main, LUA_REGISTRYINDEX);
  kept.m_slot = std::make_shared<const Slot>(reference, LuaHost::GetStateSerial());
  return kept;
}

bool LuaRef::IsSet() const { return m_slot && m_slot->serial == LuaHost::GetStateSerial(); }

int LuaRef::Type() const {
  if (!IsSet() || !lua_checkstack(s_luaState, 1)) return LUA_TNONE;
  lua_rawgeti(s_luaState, LUA_REGISTRYINDEX, m_slot->reference);
  const int type = lua_type(s_luaState, -1);
  lua_pop(s_luaState, 1);
  return type;
}

bool LuaRef::IsFunction() const { return Type() == LUA_TFUNCTION; }

bool LuaRef::Push() const {
  lua_State* main = s_luaState;
  if (main == nullptr || !lua_checkstack(main, 1)) return false;
  ReleasePending();
  if (!IsSet()) {
    lua_pushnil(main);
    return false;
  }
  lua_rawgeti(main, LUA_REGISTRYINDEX, m_slot->reference);
  return true;
}

luabind::object LuaRef::Get() const {
  if (!IsSet() || !Push()) return luabind::object();
  luabind::object value(luabind::from_stack(s_luaState, -1));
  lua_pop(s_luaState, 1);
  return value;
}

int LuaRef::GetReference() const { return IsSet() ? m_slot->reference : LUA_NOREF; }

luabind::object LuaObjectOnMainState(const luabind::object& value) {
  lua_State* main = s_luaState;
  if (!value.is_valid() || value.interpreter() == main || !OfHostState(value.interpreter()) ||
      !lua_checkstack(main, 1))
    return value;
  value.push(main);
  luabind::object moved(luabind::from_stack(main, -1));
  lua_pop(main, 1);
  return moved;
}
