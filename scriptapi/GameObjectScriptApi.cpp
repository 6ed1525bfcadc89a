// Script family: game objects: GameObject, GameObjectManager.
// The class "GameObject" (script classes derive from it; LuaGameObject stands
// behind them), the class "GameObjectManager" with its construction and
// destruction, the global host-GOID and class-code functions, and the global
// "GameObjectManager", the manager's one instance. The host-only rules and the
// network announcements are the manager's own (GameObjectManager::Construct,
// GameObjectManager::Destroy).
#include <boost/optional.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>
#include <luabind/shared_ptr_converter.hpp>
#include <string>

#include "foundation/Debug.h"
#include "game/EventReceiver.h"
#include "game/GameObject.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectMovement.h"
#include "game/GameObjectView.h"
#include "render2d/ParticleSystem.h"
#include "script/LuaCall.h"
#include "script/LuaErrors.h"
#include "script/LuaHost.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/GameObjectViewHandle.h"
#include "scriptapi/LuaGameObject.h"
#include "scriptapi/ParticleSystemHandle.h"
#include "scriptapi/ScriptApiRegistrations.h"

// The table forms of vector2f (script/LuaConverters.h). That header is not
// included here: its weak-pointer converter would need the save game's class,
// which the save-game methods below name only as weak pointers.
template <>
orin::math::vector2f get_value<orin::math::vector2f>(lua_State* L);
template <>
void push_value<orin::math::vector2f>(lua_State* L, const orin::math::vector2f& value);

namespace {
// A vector2f from a script table, read as every engine table value is.
orin::math::vector2f ReadVector2f(const luabind::object& table) {
  lua_State* L = table.interpreter();
  if (!L) return orin::math::vector2f();
  LuaStackGuard guard(L);
  table.push(L);
  return get_value<orin::math::vector2f>(L);
}

typedef boost::intrusive_ptr<GameObject> ObjectPtr;

// ---------------------------------------------------------------------------
// GameObject glue

std::uint32_t GetClassIDValue(GameObject& self) { return self.GetClassID().GetValue(); }

luabind::object GetPos(GameObject& self, lua_State* L) {
  LuaStackGuard guard(L);
  push_value<orin::math::vector2f>(L, self.GetPos());
  return luabind::object(luabind::from_stack(L, -1));
}

void SetPos(GameObject& self, const luabind::object& position) {
  const orin::math::vector2f p = ReadVector2f(position);
  self.SetPos(p.x, p.y);
}

void AddChild(GameObject& self, GameObject* child) { self.AddChild(ObjectPtr(child)); }
void RemoveChild(GameObject& self, GameObject* child) { self.RemoveChild(ObjectPtr(child)); }
ObjectPtr GetChild(GameObject& self, int index) { return self.GetChild(index); }
ObjectPtr GetParent(GameObject& self) { return self.GetParent(); }

void AddOverlay(GameObject* pObj, const char* name, boost::shared_ptr<GameObjectView> view,
                const luabind::object& offset) {
  ASSERT(pObj, "");
  if (!pObj) return;
  const orin::math::vector2f p = ReadVector2f(offset);
  pObj->AddOverlay(cString(name ? name : ""), view, p.x, p.y);
}
void RemoveOverlay(GameObject& self, const char* name) {
  self.RemoveOverlay(cString(name ? name : ""));
}
boost::shared_ptr<GameObjectView> GetOverlay(GameObject& self, const char* name) {
  return self.GetOverlay(cString(name ? name : ""));
}

// Scripts hand the weak reference of class "ParticleSystem" (scriptapi/ParticleSystemHandle.h).
void AddParticles(GameObject& self, const boost::weak_ptr<ParticleSystem>& system) {
  self.AddParticles(system);
}
void AddParticlesPos(GameObject& self, const boost::weak_ptr<ParticleSystem>& system,
                     const luabind::object& offset, float z) {
  const orin::math::vector2f p = ReadVector2f(offset);
  self.AddParticlesPos(system, p.x, p.y, z);
}
void DeleteParticles(GameObject& self, const boost::weak_ptr<ParticleSystem>& system) {
  self.DeleteParticles(system);
}

bool CanCursorInteract(GameObject& self) { return self.CanCursorInteract(); }
void SetCursorInteract(GameObject& self, bool canInteract) { self.SetCursorInteract(canInteract); }

// ---------------------------------------------------------------------------
// GameObjectManager glue

// The script global "GameObjectManager" names the manager's one instance, and
// its methods reach the instance alive at the call: a handle kept past the
// manager's shutdown never reaches the destroyed one.
boost::intrusive_ptr<GameObject> ConstructFromClassID(const ClassID& id);
GameObjectManager* LiveManager() {
  GameObjectManager* manager = GameObjectManager::GetInstance();
  if (!manager->HasScriptConstructor()) manager->SetScriptConstructor(&ConstructFromClassID);
  return manager;
}

ObjectPtr Construct(GameObjectManager*, const luabind::object& name) {
  return LiveManager()->Construct(ClassIDFromScript(name));
}

ObjectPtr ConstructLocal(GameObjectManager*, const luabind::object& name) {
  return LiveManager()->ConstructLocal(ClassIDFromScript(name));
}

void Destroy(GameObjectManager*, GameObject* object) { LiveManager()->Destroy(ObjectPtr(object)); }

ObjectPtr GetGameObject(GameObjectManager*, int goid) { return LiveManager()->GetGameObject(goid); }

// ---------------------------------------------------------------------------
// Global functions

int get_hostID_from_objectID(int goid) {
  return GameObjectManager::GetInstance()->GetHostGOID(goid);
}

ObjectPtr get_object_from_hostID(int hostGOID) {
  const GOID goid = GameObjectManager::GetInstance()->FindHostGOID(hostGOID);
  if (goid == GameObjectManager::INVALID_GOID) return ObjectPtr();
  return GameObjectManager::GetInstance()->GetGameObject(goid);
}

std::string ClassIDToString(const luabind::object& id) {
  return ClassIDFromScript(id).ToString().ToUTF8();
}

std::uint32_t GetClassID(const luabind::object& id) { return ClassIDFromScript(id).GetValue(); }

// Script construction for the manager: the Lua global "ConstructFromClassID"
// with the class's four characters. A script error, or a result that is not a
// game object, is reported and gives null; nothing is raised through the engine.
boost::intrusive_ptr<GameObject> ConstructFromClassID(const ClassID& id) {
  lua_State* L = s_luaState;
  if (!L) return boost::intrusive_ptr<GameObject>();
  LuaStackGuard guard(L);
  luabind::object result;
  bool called = false;
  try {
    result =
        luabind::call_function<luabind::object>(L, "ConstructFromClassID", id.ToString().ToUTF8());
    called = true;
  } catch (const luabind::error& error) {
    ReportLuaCallError(error, "ConstructFromClassID");
  } catch (const std::exception& failure) {
    LuaHost::ReportError(cString("When calling function ConstructFromClassID\n") +
                         cString(failure.what()));
  }
  boost::optional<GameObject*> object;
  if (called && result.is_valid() && luabind::type(result) == LUA_TUSERDATA)
    object = luabind::object_cast_nothrow<GameObject*>(result);
  GameObject* p = object ? *object : nullptr;
  if (!p) {
    if (called)
      LuaHost::ReportError(
          cString("When calling function ConstructFromClassID\nCouldnt convert return value (") +
          cString(!result.is_valid() || luabind::type(result) == LUA_TNIL ? "nil"
                                                                          : "not a GameObject") +
          cString(") expected GameObject"));
    return ObjectPtr();
  }
  return ObjectPtr(p);
}

bool IsRegistered(lua_State* L, const std::type_info& type) {
  return luabind::detail::class_registry::get_registry(L)->find_class(luabind::type_id(type)) !=
         nullptr;
}
}  // namespace

void RegisterGameObjectScriptApi(lua_State* L) {
  using namespace luabind;
  // The receiver base of "GameObject"; the events' family adds its methods.
  if (!IsRegistered(L, typeid(EventReceiver))) module(L)[class_<EventReceiver>("EventReceiver")];

  // Who owns a game object at the script boundary, the rule that every script
  // class of an engine object follows:
  // - Every script handle holds a counted reference (the intrusive holder), so
  //   the memory behind a handle lives as long as the handle, whoever made the
  //   object (a script constructor, the manager, an engine class) and whoever
  //   else holds it (the manager, a parent, the event queue, a save slot).
  //   Glue returns ObjectPtr, never a plain pointer, which would make a handle
  //   that owns nothing.
  // - Destruction, by a script or by the engine (a host's "GODtor",
  //   DestroyHostObjects, a rolled-back save read, the manager's shutdown),
  //   ends the object's life in the game and never frees it: the handle then
  //   answers as a destroyed object (GOID -1, no parent, no children), and the
  //   calls that need a live object report and do nothing.
  // - A script-defined object keeps its script instance alive while anything
  //   besides that instance holds it (LuaGameObject), and lets go once the
  //   instance's own reference is the last, so the collector frees both.
  module(L)[class_<GameObject, bases<AttributeHolder, EventReceiver>, LuaGameObject, ObjectPtr>(
                "GameObject")
                .def(constructor<const object&>())
                .def("GetClassID", &GetClassIDValue)
                .def("GetGOID", &GameObject::GetGOID)
                .def("Serialize", &GameObject::Serialize, &LuaGameObject::default_Serialize)
                .def("Deserialize", &GameObject::Deserialize, &LuaGameObject::default_Deserialize)
                .def("Fixup", &GameObject::Fixup, &LuaGameObject::default_Fixup)
                .def("GetX", &GameObject::GetX)
                .def("GetY", &GameObject::GetY)
                .def("SetPos", &SetPos)
                .def("GetPos", &GetPos)
                .def("AddChild", &AddChild)
                .def("GetChild", &GetChild)
                .def("RemoveChild", &RemoveChild)
                .def("GetNumChildren", &GameObject::GetNumChildren)
                .def("GetParent", &GetParent)
                .def("GetView", &GameObject::GetView)
                .def("SetView", &GameObject::SetView)
                .def("RemoveView", &GameObject::RemoveView)
                .def("PreDestroy", &GameObject::PreDestroy, &LuaGameObject::default_PreDestroy)
                .def("AddOverlay", &AddOverlay)
                .def("RemoveOverlay", &RemoveOverlay)
                .def("GetOverlay", &GetOverlay)
                .def("AddParticles", &AddParticles)
                .def("AddParticlesPos", &AddParticlesPos)
                .def("DeleteParticles", &DeleteParticles)
                .def("ClearParticles", &GameObject::ClearParticles)
                .def("SetMovementController", &GameObject::SetMovementController)
                .def("GetMovementController", &GameObject::GetMovementController)
                .def("HasMovementController", &GameObject::HasMovementController)
                .def("CanCursorInteract", &CanCursorInteract)
                .def("SetCursorInteract", &SetCursorInteract)
                .def(const_self == const_self),
            class_<GameObjectManager>("GameObjectManager")
                .def("Construct", &Construct)
                .def("ConstructLocal", &ConstructLocal)
                .def("Destroy", &Destroy)
                .def("GetGameObject", &GetGameObject),
            def("get_hostID_from_objectID", &get_hostID_from_objectID),
            def("get_object_from_hostID", &get_object_from_hostID),
            def("ClassIDToString", &ClassIDToString), def("GetClassID", &GetClassID)];

  globals(L)["GameObjectManager"] = LiveManager();
}
