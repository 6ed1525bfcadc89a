// Script family: game events: GameEvent, EventReceiver.
// "GameEvent" is held by boost::intrusive_ptr, so scripts and the engine share
// one reference count; script classes derive from it through LuaGameEvent.
// "add_ref" and "release_ref" let a script keep an event past its handles.
#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "game/EventReceiver.h"
#include "game/GameEvent.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/LuaGameEvent.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {
void add_ref(GameEvent* event) {
  if (event) event->AddScriptReference();
}

// Gives back a reference taken with add_ref; the handles' own reference is
// never dropped here, so a script cannot free an event it still holds.
void release_ref(GameEvent* event) {
  if (event) event->ReleaseScriptReference();
}

std::string GetName(GameEvent& self) { return self.GetName().ToUTF8(); }
void do_OnSend(GameEvent& self) { self.do_OnSend(); }
void do_OnReceive(GameEvent& self) { self.do_OnReceive(); }
void do_PostMutate(GameEvent& self) { self.do_PostMutate(); }

void MutateEvent(EventReceiver& self, GameEvent* event) {
  boost::intrusive_ptr<GameEvent> held(event);
  self.MutateEvent(held);
}

bool IsRegistered(lua_State* L, const std::type_info& type) {
  return luabind::detail::class_registry::get_registry(L)->find_class(luabind::type_id(type)) !=
         nullptr;
}
}  // namespace

void RegisterGameEventScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[def("add_ref", &add_ref), def("release_ref", &release_ref),
         class_<GameEvent, bases<AttributeHolder>, LuaGameEvent, boost::intrusive_ptr<GameEvent>>(
             "GameEvent")
             .def(constructor<const std::string&>())
             .def("GetName", &GetName)
             .def("do_OnSend", &do_OnSend, &LuaGameEvent::default_do_OnSend)
             .def("do_OnReceive", &do_OnReceive, &LuaGameEvent::default_do_OnReceive)
             .def("do_PostMutate", &do_PostMutate, &LuaGameEvent::default_do_PostMutate)
             .def("SendToSelf", &GameEvent::SendToSelf)
             .def("SetSendToSelf", &GameEvent::SetSendToSelf)];
  // The start-up registers this family before the game objects' one, which
  // then finds the receiver base in place.
  if (!IsRegistered(L, typeid(EventReceiver)))
    module(L)[class_<EventReceiver>("EventReceiver").def("MutateEvent", &MutateEvent)];
}
