#pragma once
// The engine event behind every event whose class a script defines by deriving
// from the script class "GameEvent". Its three hooks run the script methods of
// the same names (the empty engine defaults when the script left them out) and
// its schema is the class field "AttributeDescriptions".
//
// The script instance holds one reference to the event. While anything else
// holds one too (the event queue, a network send, "add_ref"), the event keeps
// its script instance alive through a registry reference, so the hooks still
// find the script methods after every script handle is gone; once the
// instance's reference is the last, the instance may be collected and takes
// the event with it.

#include <string>

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "game/GameEvent.h"
#include "script/LuaCallbacks.h"

class LuaGameEvent : public GameEvent, public luabind::wrap_base {
 public:
  explicit LuaGameEvent(const cString& name);
  explicit LuaGameEvent(const std::string& name);
  ~LuaGameEvent() override;

  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void do_OnSend() override;
  void do_OnReceive() override;
  void do_PostMutate() override;

  // The engine defaults, reached by script classes as their base's methods (the event by
  // reference, so that a script's nil is refused at the call).
  static void default_do_OnSend(GameEvent& self);
  static void default_do_OnReceive(GameEvent& self);
  static void default_do_PostMutate(GameEvent& self);

  bool HoldsScriptInstance() const { return m_selfRef.IsSet(); }

 protected:
  void OnSharedChanged(bool shared) override;

 private:
  LuaSelfRef m_selfRef;
};
