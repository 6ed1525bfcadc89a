/*
 * Carries the engine's event hooks into the script instance and gives script classes a way back to
 * the engine's own behaviour. Control goes from a virtual hook by name to the script method, which
 * may call the matching static default.
 */
#include "scriptapi/LuaGameEvent.h"

#include <stdexcept>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "script/LuaCall.h"
#include "script/LuaErrors.h"
#include "script/LuaHost.h"
#include "scriptapi/LuaAttributeDescriptions.h"

LuaGameEvent::LuaGameEvent(const cString& name) : GameEvent(name) {}

LuaGameEvent::LuaGameEvent(const std::string& name) : GameEvent(cString(name)) {}

LuaGameEvent::~LuaGameEvent() { m_selfRef.Release(); }

AttributeDescriptionListPtr LuaGameEvent::GetAttributeDescriptionList() {
  return ReadScriptAttributeDescriptions(luabind::detail::wrap_access::ref(*this).state(), *this);
}

void LuaGameEvent::do_OnSend() { CallLuaMember(*this, "do_OnSend"); }

void LuaGameEvent::do_OnReceive() { CallLuaMember(*this, "do_OnReceive"); }

void LuaGameEvent::do_PostMutate() { CallLuaMember(*this, "do_PostMutate"); }

// The qualified call bypasses virtual dispatch. A plain self.do_OnSend() would enter the script
// override again, and an override that calls its base would recurse without end.
void LuaGameEvent::default_do_OnSend(GameEvent& self) { self.GameEvent::do_OnSend(); }

void LuaGameEvent::default_do_OnReceive(GameEvent& self) { self.GameEvent::do_OnReceive(); }

void LuaGameEvent::default_do_PostMutate(GameEvent& self) { self.GameEvent::do_PostMutate(); }

void LuaGameEvent::OnSharedChanged(bool shared) { HoldScriptInstance(m_selfRef, *this, shared); }
