/*
 * Defines the engine's own events: their names, the attributes their classes carry and, for the
 * two replication events, what happens on receipt. Registration hands the event manager a creator
 * function under the event's name, and the manager calls it later to build an event of that name.
 * Attribute lists are built once, on first use, and shared by the instances of a class. The two
 * replication events work as a pair through the game-object manager's table from host GOIDs to
 * local ones: creation adds an entry, destruction looks one up.
 */
#include "game/BuiltinEvents.h"

#include <boost/intrusive_ptr.hpp>

#include "game/ClassID.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"

namespace {
// Each instantiation is a plain function whose address serves as the creator for one event class.
// The new event goes straight into a counted pointer; its attributes are set up afterwards, by
// EventManager::ConstructEvent.
template <class Event>
boost::intrusive_ptr<GameEvent> Create() {
  return boost::intrusive_ptr<GameEvent>(new Event());
}

template <class Event>
void RegisterNamed(const cString& name) {
  EventManager::GetInstance()->RegisterEvent(name, &Create<Event>);
}

// Tick and Draw return this same list object, so a description added to it would appear in both.
AttributeDescriptionListPtr EmptyList() {
  static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
  return list;
}

const eReplicationSource kNoSource = eReplicationSource(0);

// The int at a named attribute, 0 when the name or the type is wrong.
std::int32_t ReadInt(const AttributeHolder& holder, const char* name) {
  const cString key(name);
  if (!holder.HasAttribute(key)) return 0;
  const std::int32_t* value = holder.GetIntByIndex(holder.GetAttributeIndex(key));
  return value ? *value : 0;
}

// The string counterpart of ReadInt: a missing name or a value of another type gives an empty
// string.
cString ReadString(const AttributeHolder& holder, const char* name) {
  const cString key(name);
  if (!holder.HasAttribute(key)) return cString();
  const cString* value = holder.GetStringByIndex(holder.GetAttributeIndex(key));
  return value ? *value : cString();
}
}  // namespace

// "GODtor"

HostDestroyedObjectEvent::HostDestroyedObjectEvent() : GameEvent(GetEventName()) {}

// The string is built on the first call, so the constructor, Register and CommsMessageHandler can
// use it whatever order static objects are initialised in.
const cString& HostDestroyedObjectEvent::GetEventName() {
  static const cString name("GODtor");
  return name;
}

// The lambda runs once, on the first call; later calls from any instance return the same list, so
// it must not be altered for a single event.
AttributeDescriptionListPtr HostDestroyedObjectEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    // The name must match the one do_OnReceive passes to ReadInt; with a different spelling the
    // read would give 0 instead of the host's GOID.
    l->AddAttributeDescription(cString("HostGOID"), AttributeValue(std::int32_t(0)), kNoSource,
                               true, 32, 0);
    return l;
  }();
  return list;
}

// The message carries the host's GOID, which has to be translated to a local one before the object
// can be found. A GOID with no mapping, or one whose object is already gone, is ignored.
void HostDestroyedObjectEvent::do_OnReceive() {
  GameObjectManager* manager = GameObjectManager::GetInstance();
  const GOID local = manager->FindHostGOID(ReadInt(*this, "HostGOID"));
  if (local == GameObjectManager::INVALID_GOID) return;
  // The counted pointer keeps a reference to the object until DestroyObject has returned.
  if (boost::intrusive_ptr<GameObject> object = manager->GetGameObject(local))
    manager->DestroyObject(object);
}

void HostDestroyedObjectEvent::Register() {
  RegisterNamed<HostDestroyedObjectEvent>(GetEventName());
}

// "GOCtor"

HostCreatedObjectEvent::HostCreatedObjectEvent() : GameEvent(GetEventName()) {}

const cString& HostCreatedObjectEvent::GetEventName() {
  static const cString name("GOCtor");
  return name;
}

AttributeDescriptionListPtr HostCreatedObjectEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    // The default has four characters because do_OnReceive turns this text into a ClassID, whose
    // constructor asserts that length.
    l->AddAttributeDescription(cString("ObjectType"), AttributeValue(cString("XXXX")), kNoSource,
                               true, 32, 4);
    l->AddAttributeDescription(cString("HostGOID"), AttributeValue(std::int32_t(0)), kNoSource,
                               true, 32, 0);
    return l;
  }();
  return list;
}

// CommsMessageHandler runs this event's hook at once instead of queueing it, so the mapping exists
// before a later message that refers to the same host GOID is handled.
void HostCreatedObjectEvent::do_OnReceive() {
  GameObjectManager* manager = GameObjectManager::GetInstance();
  const GOID host = ReadInt(*this, "HostGOID");
  // A host GOID that already leads to a live object is not created twice.
  const GOID known = manager->FindHostGOID(host);
  if (known != GameObjectManager::INVALID_GOID && manager->GetGameObject(known)) {
    xDebugPrintf("GOCtor: host GOID %d is already mapped; ignored\n", int(host));
    return;
  }
  boost::intrusive_ptr<GameObject> object =
      manager->ConstructObject(ClassID(ReadString(*this, "ObjectType")));
  // No object, no mapping: the manager has reported the class.
  if (!object) return;
  // Here a known mapping leads to an object that no longer exists, so it is removed before the new
  // one is added. If host GOID 12 led to the vanished local 40 and the new object is 57, 12 to 40
  // goes and 12 to 57 takes its place.
  if (known != GameObjectManager::INVALID_GOID) manager->RemoveHostGOID(host);
  manager->AddHostGOID(host, object->GetGOID());
}

void HostCreatedObjectEvent::Register() { RegisterNamed<HostCreatedObjectEvent>(GetEventName()); }

// "Tick", "Draw"

TickEvent::TickEvent() : GameEvent(cString("Tick")) {}
AttributeDescriptionListPtr TickEvent::GetAttributeDescriptionList() { return EmptyList(); }
void TickEvent::Register() { RegisterNamed<TickEvent>(cString("Tick")); }

DrawEvent::DrawEvent() : GameEvent(cString("Draw")) {}
AttributeDescriptionListPtr DrawEvent::GetAttributeDescriptionList() { return EmptyList(); }
void DrawEvent::Register() {
  static const cString name("Draw");
  RegisterNamed<DrawEvent>(name);
}

// "MovementFinished", "AnimationFinished"

namespace {
// The constructor and Register share this string, because ConstructEvent asserts that the event it
// gets back bears the name it asked for.
const cString& MovementFinishedName() {
  static const cString name("MovementFinished");
  return name;
}
const cString& AnimationFinishedName() {
  static const cString name("AnimationFinished");
  return name;
}
}  // namespace

MovementFinishedEvent::MovementFinishedEvent() : GameEvent(MovementFinishedName()) {}

AttributeDescriptionListPtr MovementFinishedEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    l->AddAttributeDescription(cString("type"), AttributeValue(cString()), kNoSource, false, 32, 0);
    return l;
  }();
  return list;
}

void MovementFinishedEvent::Register() {
  RegisterNamed<MovementFinishedEvent>(MovementFinishedName());
}

AnimationFinishedEvent::AnimationFinishedEvent() : GameEvent(AnimationFinishedName()) {}

AttributeDescriptionListPtr AnimationFinishedEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    l->AddAttributeDescription(cString("animation"), AttributeValue(cString()), kNoSource, false,
                               32, 0);
    return l;
  }();
  return list;
}

void AnimationFinishedEvent::Register() {
  RegisterNamed<AnimationFinishedEvent>(AnimationFinishedName());
}

// Cursor events

namespace {
const cString& CursorActionName() {
  static const cString name("CursorAction");
  return name;
}
const cString& CursorExitedName() {
  static const cString name("CursorExited");
  return name;
}
const cString& CursorEnteredName() {
  static const cString name("CursorEntered");
  return name;
}
}  // namespace

CursorEvent::CursorEvent(const cString& name) : GameEvent(name) {}

// CursorEntered and CursorExited inherit this method and so share one list; CursorAction extends a
// copy of it.
AttributeDescriptionListPtr CursorEvent::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [] {
    AttributeDescriptionListPtr l = boost::make_shared<AttributeDescriptionList>();
    l->AddAttributeDescription(cString("x"), AttributeValue(std::int32_t(0)), kNoSource, false, 32,
                               0);
    l->AddAttributeDescription(cString("y"), AttributeValue(std::int32_t(0)), kNoSource, false, 32,
                               0);
    // An empty weak reference gives the attribute its GameObject type while pointing at nothing.
    l->AddAttributeDescription(cString("object"), AttributeValue(boost::weak_ptr<GameObject>()),
                               kNoSource, false, 32, 0);
    return l;
  }();
  return list;
}

void CursorEvent::RegisterAll() {
  RegisterNamed<CursorAction>(CursorActionName());
  RegisterNamed<CursorEntered>(CursorEnteredName());
  RegisterNamed<CursorExited>(CursorExitedName());
}

CursorAction::CursorAction() : CursorEvent(CursorActionName()) {}

AttributeDescriptionListPtr CursorAction::GetAttributeDescriptionList() {
  static const AttributeDescriptionListPtr list = [this] {
    // Copying the base list keeps "up" out of the one the other cursor events use. The call is
    // qualified because an unqualified one would dispatch back to this override while its static
    // is still being initialised.
    AttributeDescriptionListPtr l =
        boost::make_shared<AttributeDescriptionList>(*CursorEvent::GetAttributeDescriptionList());
    l->AddAttributeDescription(cString("up"), AttributeValue(false), kNoSource, false, 32, 0);
    return l;
  }();
  return list;
}

CursorExited::CursorExited() : CursorEvent(CursorExitedName()) {}

CursorEntered::CursorEntered() : CursorEvent(CursorEnteredName()) {}

// Has to run before an event of these names is constructed, and once only: a second run would trip
// RegisterEvent's assertion on names already present.
void RegisterBuiltinEvents() {
  CursorEvent::RegisterAll();
  AnimationFinishedEvent::Register();
  MovementFinishedEvent::Register();
  DrawEvent::Register();
  TickEvent::Register();
  HostCreatedObjectEvent::Register();
  HostDestroyedObjectEvent::Register();
}
