#pragma once
// The engine's own game events and their registration.

#include "foundation/String.h"
#include "game/GameEvent.h"

// The engine's own event classes. Each registered class is constructed by its
// name through the event manager; RegisterBuiltinEvents registers them all.

// "GODtor": the host destroyed a replicated object ("HostGOID").
class HostDestroyedObjectEvent : public GameEvent {
 public:
  HostDestroyedObjectEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void do_OnReceive() override;
  static const cString& GetEventName();
  static void Register();
};

// "GOCtor": the host created a replicated object ("ObjectType", "HostGOID").
class HostCreatedObjectEvent : public GameEvent {
 public:
  HostCreatedObjectEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  void do_OnReceive() override;
  static const cString& GetEventName();
  static void Register();
};

class TickEvent : public GameEvent {
 public:
  TickEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  static void Register();
};

class DrawEvent : public GameEvent {
 public:
  DrawEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  static void Register();
};

// "MovementFinished": "type" names the movement.
class MovementFinishedEvent : public GameEvent {
 public:
  MovementFinishedEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  static void Register();
};

// "AnimationFinished": "animation" names the animation.
class AnimationFinishedEvent : public GameEvent {
 public:
  AnimationFinishedEvent();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  static void Register();
};

// The cursor events of the world menu: "x", "y" and "object".
class CursorEvent : public GameEvent {
 public:
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
  // Registers "CursorAction", "CursorEntered" and "CursorExited".
  static void RegisterAll();

 protected:
  explicit CursorEvent(const cString& name);
};

// "CursorAction": the cursor event's attributes plus "up".
class CursorAction : public CursorEvent {
 public:
  CursorAction();
  AttributeDescriptionListPtr GetAttributeDescriptionList() override;
};

class CursorExited : public CursorEvent {
 public:
  CursorExited();
};

class CursorEntered : public CursorEvent {
 public:
  CursorEntered();
};

// Registers every built-in event with the event manager, in start-up order.
void RegisterBuiltinEvents();
