#pragma once
// GameObjectManager: the registry of live game objects.

#include <boost/function.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "foundation/Singleton.h"
#include "game/ClassID.h"
#include "game/GameObject.h"

// The one registry of live game objects. It constructs objects by ClassID
// (through a creator registered by an engine class, or through the Lua global
// "ConstructFromClassID" for classes defined in scripts), gives every object
// it holds a GOID and keeps one reference to it, maps host GOIDs of a network
// game to local GOIDs, destroys objects with their children in a fixed order
// and updates every object once per frame.
//
// Everything that must forget an object when it is destroyed refers to it
// through a weak pointer made from the manager's shared pointer
// (GetSharedGameObject): destroying the object here expires all of them at
// once, whoever else still holds an intrusive reference.
class GameObjectManager : public Singleton<GameObjectManager> {
 public:
  static const GOID INVALID_GOID = -1;
  typedef boost::function<boost::intrusive_ptr<GameObject>()> Creator;

  GameObjectManager();
  ~GameObjectManager();

  void RegisterClass(const ClassID& id, const Creator& creator);
  // Constructs, initialises and adds an object of the class; null (after a
  // report) when the class cannot be resolved.
  boost::intrusive_ptr<GameObject> ConstructObject(const ClassID& id);
  // Construction through the Lua global "ConstructFromClassID". A result that
  // is not a game object is reported and gives null.
  boost::intrusive_ptr<GameObject> ConstructScriptObject(const ClassID& id);
  // Gives the object the next free GOID and stores it; returns the GOID.
  GOID Add(boost::intrusive_ptr<GameObject> p);
  // Destroys the object and its children: PreDestroy, removal from the
  // parent, views and overlays let go, children destroyed first to last...
  // then the GOID leaves the map. An object destroyed already (a PreDestroy
  // that destroys its own object again) is left alone.
  void DestroyObject(boost::intrusive_ptr<GameObject> p);

  // The game's own construction and destruction (the scripts' Construct and
  // Destroy). Only the host or a single-player game creates objects, and a
  // client destroys only objects of its own: any other attempt is reported
  // and refused, so a client never diverges from the host. In a network
  // game the host records each object it creates as its own host GOID and
  // announces it to the other players ("GOCtor"), and announces the
  // destruction of a replicated object ("GODtor").
  boost::intrusive_ptr<GameObject> Construct(const ClassID& id);
  // ConstructObject without an announcement.
  boost::intrusive_ptr<GameObject> ConstructLocal(const ClassID& id) { return ConstructObject(id); }
  void Destroy(boost::intrusive_ptr<GameObject> p);
  void RemoveGOID(GOID goid);
  void DestroyHostObjects();

  boost::intrusive_ptr<GameObject> GetGameObject(GOID goid) const;
  boost::shared_ptr<GameObject> GetSharedGameObject(GOID goid) const;

  void AddHostGOID(GOID hostObjectID, GOID localObjectID);
  void RemoveHostGOID(GOID hostObjectID);
  GOID FindHostGOID(GOID hostObjectID) const;
  GOID GetHostGOID(GOID localObjectID) const;

  // Updates every object in ascending GOID order with the game time. An object with
  // nothing to do each frame (GameObject::HasFrameWork) is passed by; an object destroyed
  // before its turn is skipped, one added during the walk is updated from the next frame
  // on. A walk started from inside the walk does nothing.
  void Update(std::uint32_t now);
  // The objects the frame's walk visits: those that had work each frame when they last
  // were updated or have gained some since.
  int GetNumFrameUpdates() const { return int(m_frameUpdates.size()); }

  int GetNumObjects() const { return int(m_objects.size()); }
  GOID GetNextGOID() const { return m_nextGOID; }
  // Moves the counter, for tests of the wrap; a GOID in use is skipped.
  void SetNextGOID(GOID goid);

  // Runs script construction; installed by the script glue so that this
  // class needs no Lua of its own.
  typedef boost::function<boost::intrusive_ptr<GameObject>(const ClassID&)> ScriptConstructor;
  void SetScriptConstructor(const ScriptConstructor& constructor) {
    m_scriptConstructor = constructor;
  }
  bool HasScriptConstructor() const { return !m_scriptConstructor.empty(); }

 private:
  friend class GameObject;
  // Lists an object the manager holds for the frame's walk (GameObject::JoinFrameUpdates).
  void ListForFrameUpdates(GameObject* object);

  std::map<ClassID, Creator> m_creators;
  GOID m_nextGOID;
  std::map<GOID, boost::shared_ptr<GameObject>> m_objects;
  std::map<GOID, GOID> m_hostObjectMap;
  // The same pairs as (local, host): the host GOID of a local object is found without
  // walking the map (a network event writes one for each object it names), the smallest
  // first as the walk found it.
  std::set<std::pair<GOID, GOID>> m_localToHost;
  ScriptConstructor m_scriptConstructor;
  // The objects with work each frame, by GOID: the frame's walk visits these alone. Each
  // entry is the object held under its GOID in m_objects; RemoveGOID takes the entry out
  // before it lets the object go (during a walk it empties the entry, which the walk
  // erases as it passes). An object is listed once (GameObject::m_inFrameUpdates).
  std::map<GOID, GameObject*> m_frameUpdates;
  bool m_updating = false;
  // Objects added so far (GameObject::m_addedAs).
  std::uint64_t m_added = 0;
};
