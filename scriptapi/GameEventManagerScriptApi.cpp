// Script family: event sending: GameEventManager.
// The class "GameEventManager" with construction by name and the send forms,
// the global "GameEventManager" (the engine's event manager, never deleted by
// scripts), and the script constructor through the global "ConstructLuaEvent"
// that the event manager uses for names no engine class registered.
#include <luabind/adopt_policy.hpp>
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObject.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "script/LuaNumberConverter.h"
#include "scriptapi/LuaGameEvent.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
boost::intrusive_ptr<GameEvent> ConstructLuaEvent(const cString& name);

// The script global "GameEventManager" names the event manager's one
// instance, and its methods reach the instance alive at the call: a handle
// kept past the manager's shutdown never reaches the destroyed one.
EventManager* LiveManager() {
  EventManager* manager = EventManager::GetInstance();
  if (!manager->HasScriptConstructor()) manager->SetScriptConstructor(&ConstructLuaEvent);
  return manager;
}

boost::intrusive_ptr<GameEvent> Construct(EventManager*, const std::string& name) {
  boost::intrusive_ptr<GameEvent> pEvent = LiveManager()->ConstructEvent(cString(name));
  // A script-defined event is held by its script instance as well.
  if (pEvent && !dynamic_cast<LuaGameEvent*>(pEvent.get())) ASSERT(pEvent->RefCnt() == 1, "");
  return pEvent;
}

void SendNow(EventManager*, GameEvent* event) {
  LiveManager()->Send(boost::intrusive_ptr<GameEvent>(event));
}

// A script's player number or due time as the engine's 32-bit value, read as the
// integer converter reads numbers for unsigned parameters (negative ones down to -2^31
// as two's complement); NaN, the infinities and numbers beyond are reported, and the
// event is not sent.
bool ToUint32(double number, const char* what, std::uint32_t& out) {
  if (LuaNumberToInteger(number, out)) return true;
  xDebugPrintf("GameEventManager: %s %g is no 32-bit number; the event is not sent\n", what,
               number);
  return false;
}

void SendToPlayer(EventManager*, GameEvent* event, double player) {
  const boost::intrusive_ptr<GameEvent> held(event);
  std::uint32_t target = 0;
  if (!ToUint32(player, "player", target)) return;
  LiveManager()->Send(held, target);
}

void SendToReceiver(EventManager*, GameEvent* event, EventReceiver* receiver) {
  // A receiver that a script hands over is a game object or nothing the
  // queue could follow; game objects take the object form.
  if (GameObject* object = dynamic_cast<GameObject*>(receiver)) {
    SendEventToObject(boost::intrusive_ptr<GameEvent>(event),
                      boost::intrusive_ptr<GameObject>(object));
    return;
  }
  LiveManager()->Send(boost::intrusive_ptr<GameEvent>(event), boost::weak_ptr<EventReceiver>());
}

void SendToObject(EventManager*, GameEvent* event, GameObject* object) {
  boost::intrusive_ptr<GameEvent> heldEvent(event);
  boost::intrusive_ptr<GameObject> heldObject(object);
  SendEventToObject(heldEvent, heldObject);
}

void SendDelayedToReceiver(EventManager*, GameEvent* event, EventReceiver* receiver,
                           double dueTime) {
  const boost::intrusive_ptr<GameEvent> held(event);
  std::uint32_t due = 0;
  if (!ToUint32(dueTime, "due time", due)) return;
  if (GameObject* object = dynamic_cast<GameObject*>(receiver)) {
    SendDelayedEventToObject(held, boost::intrusive_ptr<GameObject>(object), due);
    return;
  }
  LiveManager()->SendDelayed(held, boost::weak_ptr<EventReceiver>(), due);
}

void SendDelayedToObject(EventManager*, GameEvent* event, GameObject* object, double dueTime) {
  boost::intrusive_ptr<GameEvent> heldEvent(event);
  boost::intrusive_ptr<GameObject> heldObject(object);
  std::uint32_t due = 0;
  if (!ToUint32(dueTime, "due time", due)) return;
  SendDelayedEventToObject(heldEvent, heldObject, due);
}

// The event manager's script constructor: "ConstructLuaEvent" with the name.
// A script error, or a result that is no event, is reported and gives none.
boost::intrusive_ptr<GameEvent> ConstructLuaEvent(const cString& name) {
  lua_State* L = s_luaState;
  if (!L) return boost::intrusive_ptr<GameEvent>();
  boost::optional<luabind::object> result =
      CallLuaGlobal<luabind::object>(L, "ConstructLuaEvent", name.ToUTF8());
  if (!result || luabind::type(*result) == LUA_TNIL) return boost::intrusive_ptr<GameEvent>();
  boost::optional<GameEvent*> event = luabind::object_cast_nothrow<GameEvent*>(*result);
  if (!event || !*event) {
    ASSERT(false, "ConstructLuaEvent returned no GameEvent for " + name.ToAnsi());
    return boost::intrusive_ptr<GameEvent>();
  }
  return boost::intrusive_ptr<GameEvent>(*event);
}
}  // namespace

void RegisterGameEventManagerScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<EventManager>("GameEventManager")
                .def("Construct", &Construct)
                .def("Send", &SendNow)
                .def("Send", &SendToPlayer)
                .def("Send", &SendToReceiver)
                .def("Send", &SendToObject)
                .def("SendDelayed", &SendDelayedToReceiver)
                .def("SendDelayed", &SendDelayedToObject)];
  globals(L)["GameEventManager"] = LiveManager();
}
