#pragma once
// The engine object behind every game object whose class a script defines by
// deriving from the script class "GameObject". It forwards the operations a
// class may specialise to script methods of the same name, takes its schema
// from the class field "AttributeDescriptions" and delivers events to script
// methods named "OnEvent" / "MutateEvent" followed by the event's name.
//
// Ownership (the rule of the script class "GameObject"): the script instance
// holds one counted reference from the script constructor on, like every
// script handle. While anything else holds the object too (the manager, a
// parent, the event queue, a save slot), the object keeps its script instance
// alive through a registry reference, so the script's methods and fields stay
// with it; once the instance's reference is the last, the object lets go and
// the collector frees both.

#include <luabind/luabind.hpp>
#include <luabind/wrapper_base.hpp>

#include "game/GameObject.h"
#include "script/LuaCallbacks.h"

class LuaGameObject : public GameObject, public luabind::wrap_base {
 public:
  // The script constructor: a number or a four-character string.
  explicit LuaGameObject(const luabind::object& classID);
  ~LuaGameObject() override;

  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  bool Serialize(const boost::weak_ptr<SaveGame>& save) override;
  bool Deserialize(const boost::weak_ptr<SaveGame>& save) override;
  bool Fixup(const boost::weak_ptr<SaveGame>& save) override;
  void PreDestroy() override;
  void MutateEvent(boost::intrusive_ptr<GameEvent>& event) override;
  void OnEvent(boost::intrusive_ptr<GameEvent>& event) override;

  // The engine defaults that a script class reaches as its base's methods (the object by
  // reference, so that a script's nil is refused at the call).
  static bool default_Serialize(GameObject& self, const boost::weak_ptr<SaveGame>& save);
  static bool default_Deserialize(GameObject& self, const boost::weak_ptr<SaveGame>& save);
  static bool default_Fixup(GameObject& self, const boost::weak_ptr<SaveGame>& save);
  static void default_PreDestroy(GameObject& self);

  // Handler names: "OnEvent" or "MutateEvent" followed by the event name. They
  // are made for each delivery, never kept: event names come from scripts and
  // peers, and a table of every name ever delivered would grow for as long as
  // the game runs.
  static cString GetOnEventHandlerName(const cString& eventName);
  static cString GetMutateEventHandlerName(const cString& eventName);

  int GetScriptInstanceReferences() const override;

 protected:
  void OnSharedChanged(bool shared) override;

 private:
  // The state of the script instance; null once the main state has closed.
  lua_State* ScriptState() const;
  void DeliverEvent(const cString& handlerName, boost::intrusive_ptr<GameEvent>& event);
  bool CallLuaSaveGameMember(const char* name, const boost::weak_ptr<SaveGame>& save);

  LuaSelfRef m_selfRef;
};

// The ClassID of a script value, converted as every script class code is: a
// number (the packed code) or a four-character string; anything else is
// reported as "bad ClassID" and gives 0.
ClassID ClassIDFromScript(const luabind::object& value);
