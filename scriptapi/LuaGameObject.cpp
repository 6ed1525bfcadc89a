/*
 * Joins an engine game object to the script instance that specialises it. Saving, loading and
 * destruction call script methods by fixed names, while events pick their method by a name built
 * from the event's own. Both the save calls and event delivery first ask for the script state and
 * do nothing without one, and they turn exceptions from the script into error reports, so a
 * failing script does not unwind the engine code that called it.
 */
#include "scriptapi/LuaGameObject.h"

#include <exception>
#include <string>

extern "C" {
#include <lua.h>
}

#include "foundation/Debug.h"
#include "game/AttributeDescriptionList.h"
#include "game/GameEvent.h"
#include "script/LuaCall.h"
#include "script/LuaErrors.h"
#include "script/LuaHost.h"
#include "scriptapi/ClassIDConverter.h"
#include "scriptapi/LuaAttributeDescriptions.h"

namespace {
// A null name leaves out the first line. With the name "Fixup" the report reads "When calling
// function Fixup", then the exception's text on the next line.
void ReportScriptException(const std::exception& failure, const char* name) {
  cString text;
  if (name) text = cString("When calling function ") + cString(name) + cString("\n");
  text += cString(failure.what());
  LuaHost::ReportError(text);
}
}  // namespace

// An object without an interpreter holds no Lua value and gives the default ClassID. Otherwise the
// value is pushed so that the converter can read it at the top of the stack, and the guard
// restores the stack afterwards.
ClassID ClassIDFromScript(const luabind::object& value) {
  lua_State* L = value.interpreter();
  if (!L) {
    ASSERT(false, "bad ClassID");
    return ClassID();
  }
  LuaStackGuard guard(L);
  value.push(L);
  return ClassIDConverter().from(L, -1);
}

LuaGameObject::LuaGameObject(const luabind::object& classID)
    : GameObject(ClassIDFromScript(classID)) {}

LuaGameObject::~LuaGameObject() { m_selfRef.Release(); }

// Null is the common signal for "no script to call". The global state is checked before the
// wrapper's, since the wrapper can still hold a pointer to a state that has closed.
lua_State* LuaGameObject::ScriptState() const {
  return s_luaState ? luabind::detail::wrap_access::ref(*this).state() : nullptr;
}

int LuaGameObject::GetScriptInstanceReferences() const {
  // The instance lives as long as the object does, until the state closes.
  return ScriptState() ? 1 : 0;
}

void LuaGameObject::OnSharedChanged(bool shared) { HoldScriptInstance(m_selfRef, *this, shared); }

AttributeDescriptionListPtr LuaGameObject::GetAttributeDescriptionList() {
  return ReadScriptAttributeDescriptions(ScriptState(), *this);
}

// False has three sources: no script state, a script that returned false, and a call that failed
// and was reported. The caller cannot tell them apart from the result.
bool LuaGameObject::CallLuaSaveGameMember(const char* name, const boost::weak_ptr<SaveGame>& save) {
  lua_State* L = ScriptState();
  if (!L) return false;
  LuaStackGuard guard(L);
  try {
    // The result must convert to bool; a method that returns nothing convertible ends in the
    // cast_failed branch below. The two luabind types derive from std::exception, so their
    // handlers have to stay ahead of the general one.
    return call<bool>(name, save);
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, name);
  } catch (const luabind::cast_failed& failure) {
    ReportLuaCastError(failure, name);
  } catch (const std::exception& failure) {
    ReportScriptException(failure, name);
  }
  return false;
}

bool LuaGameObject::Serialize(const boost::weak_ptr<SaveGame>& save) {
  return CallLuaSaveGameMember("Serialize", save);
}

bool LuaGameObject::Deserialize(const boost::weak_ptr<SaveGame>& save) {
  return CallLuaSaveGameMember("Deserialize", save);
}

bool LuaGameObject::Fixup(const boost::weak_ptr<SaveGame>& save) {
  return CallLuaSaveGameMember("Fixup", save);
}

void LuaGameObject::PreDestroy() { CallLuaMember(*this, "PreDestroy"); }

// Naming GameObject:: explicitly runs the engine version even though self is a LuaGameObject.
// Through the virtual call, a script method calling its base would come straight back to itself.
bool LuaGameObject::default_Serialize(GameObject& self, const boost::weak_ptr<SaveGame>& save) {
  return self.GameObject::Serialize(save);
}

bool LuaGameObject::default_Deserialize(GameObject& self, const boost::weak_ptr<SaveGame>& save) {
  return self.GameObject::Deserialize(save);
}

bool LuaGameObject::default_Fixup(GameObject& self, const boost::weak_ptr<SaveGame>& save) {
  return self.GameObject::Fixup(save);
}

void LuaGameObject::default_PreDestroy(GameObject& self) { self.GameObject::PreDestroy(); }

cString LuaGameObject::GetOnEventHandlerName(const cString& eventName) {
  return cString(u"OnEvent") + eventName;
}

cString LuaGameObject::GetMutateEventHandlerName(const cString& eventName) {
  return cString(u"MutateEvent") + eventName;
}

// A null event is ignored here, before its name is read. An event named "Hit" goes to the script
// method "MutateEventHit", and through OnEvent to "OnEventHit".
void LuaGameObject::MutateEvent(boost::intrusive_ptr<GameEvent>& event) {
  if (event) DeliverEvent(GetMutateEventHandlerName(event->GetName()), event);
}

void LuaGameObject::OnEvent(boost::intrusive_ptr<GameEvent>& event) {
  if (event) DeliverEvent(GetOnEventHandlerName(event->GetName()), event);
}

// Finds the handler on the instance by name at each delivery, so a method that a script adds or
// replaces later is picked up by the next event.
void LuaGameObject::DeliverEvent(const cString& handlerName,
                                 boost::intrusive_ptr<GameEvent>& event) {
  const luabind::wrapped_self_t& wrapped = luabind::detail::wrap_access::ref(*this);
  lua_State* L = ScriptState();
  if (!L) return;
  LuaStackGuard guard(L);
  wrapped.get(L);
  luabind::object self(luabind::from_stack(L, -1));
  ASSERT(luabind::type(self) != LUA_TNIL, "");
  if (luabind::type(self) == LUA_TNIL) return;
  luabind::object handler = self[handlerName.ToUTF8()];
  // Having no handler for an event is normal, so this returns without a report. A field of that
  // name that is not a function is passed over in the same way.
  if (luabind::type(handler) != LUA_TFUNCTION) return;
  // Only the script's own error text is reported; the next event goes on.
  try {
    // The script receives its own counted pointer, so it can keep the event after the handler
    // returns, and the caller's pointer is left as it was.
    luabind::call_function<void>(handler, self, boost::intrusive_ptr<GameEvent>(event));
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, nullptr);
  } catch (const std::exception& failure) {
    ReportScriptException(failure, nullptr);
  }
}
