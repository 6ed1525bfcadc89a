#include "game/GameObjectManager.h"

#include <limits>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "game/EventManager.h"
#include "game/FXContainerObject.h"
#include "game/GameEvent.h"
#include "net/CommsSystem.h"

const GOID GameObjectManager::INVALID_GOID;

namespace {
// The deleter of the manager's shared pointers: drops the manager's reference.
void ReleaseGameObject(GameObject* p) { intrusive_ptr_release(p); }
}  // namespace

GameObjectManager::GameObjectManager() : m_nextGOID(0) { FXContainerObject::RegisterClass(*this); }

GameObjectManager::~GameObjectManager() {
  while (!m_objects.empty()) {
    boost::intrusive_ptr<GameObject> p(m_objects.begin()->second.get());
    DestroyObject(p);
    // An object whose destruction could not take it out of the map must
    // not stop the shutdown.
    if (!m_objects.empty() && m_objects.begin()->second.get() == p.get()) {
      m_frameUpdates.erase(m_objects.begin()->first);
      p->m_inFrameUpdates = false;
      m_objects.erase(m_objects.begin());
    }
  }
  m_frameUpdates.clear();
  m_hostObjectMap.clear();
  m_localToHost.clear();
  m_objects.clear();
  m_creators.clear();
}

void GameObjectManager::RegisterClass(const ClassID& id, const Creator& creator) {
  ASSERT(m_creators.find(id) == m_creators.end(),
         "Tried to register a GameObject type that was already registered");
  m_creators[id] = creator;
}

boost::intrusive_ptr<GameObject> GameObjectManager::ConstructObject(const ClassID& id) {
  boost::intrusive_ptr<GameObject> p;
  auto it = m_creators.find(id);
  if (it != m_creators.end())
    p = it->second();
  else
    p = ConstructScriptObject(id);

  if (!p) {
    const std::string message = "Couldnt resolve GameObject type for id " + id.ToString().ToUTF8();
    ASSERT(p, message.c_str());
    return p;
  }
  p->InitAttributes();
  ASSERT(p->GetClassID() == id, "Constructed object has different ClassID than requested type");
  Add(p);
  return p;
}

boost::intrusive_ptr<GameObject> GameObjectManager::ConstructScriptObject(const ClassID& id) {
  if (!m_scriptConstructor) return boost::intrusive_ptr<GameObject>();
  boost::intrusive_ptr<GameObject> p = m_scriptConstructor(id);
  // Beyond the script instance's own reference, the result must be the only one.
  if (p && p->RefCnt() - p->GetScriptInstanceReferences() != 1) xAssertFailed("p->RefCnt()==1", "");
  return p;
}

GOID GameObjectManager::Add(boost::intrusive_ptr<GameObject> p) {
  if (!p) return INVALID_GOID;
  // A destroyed object never comes back into the game.
  if (p->IsDestroyed()) {
    ASSERT(!p->IsDestroyed(), "Cant add a destroyed GameObject to the manager");
    return INVALID_GOID;
  }
  ASSERT(p->GetGOID() == -1, "Cant add the GameObject to the manager. it already has a GOID");
  // A second entry for one object could never be removed: an object that
  // is held already keeps its GOID, anything else is refused.
  if (p->GetGOID() != INVALID_GOID) {
    auto held = m_objects.find(p->GetGOID());
    if (held != m_objects.end() && held->second.get() == p.get()) return p->GetGOID();
    return INVALID_GOID;
  }

  intrusive_ptr_add_ref(p.get());
  m_objects[m_nextGOID] = boost::shared_ptr<GameObject>(p.get(), &ReleaseGameObject);
  p->SetGOID(m_nextGOID);
  p->m_addedAs = ++m_added;
  if (p->HasFrameWork()) ListForFrameUpdates(p.get());

  do {
    m_nextGOID = GOID(std::uint32_t(m_nextGOID) + 1u);
    if (m_nextGOID < 0) m_nextGOID = 0;
  } while (m_objects.count(m_nextGOID) != 0);
  return p->GetGOID();
}

void GameObjectManager::SetNextGOID(GOID goid) {
  m_nextGOID = goid < 0 ? 0 : goid;
  while (m_objects.count(m_nextGOID) != 0) {
    m_nextGOID = GOID(std::uint32_t(m_nextGOID) + 1u);
    if (m_nextGOID < 0) m_nextGOID = 0;
  }
}

void GameObjectManager::DestroyObject(boost::intrusive_ptr<GameObject> p) {
  ASSERT(p, "Cant destroy null object");
  // The walk keeps its own stack, one entry for each object whose children are being
  // destroyed, so a chain as deep as a script cares to build ends like a shallow one: each
  // object starts (PreDestroy, removal from its parent, views let go) before its
  // children, its children go first to last, and its GOID leaves the map after theirs.
  struct Level {
    boost::intrusive_ptr<GameObject> object;
    // The number of children before the child being destroyed went; -1 for none.
    int before;
  };
  std::vector<Level> levels;
  const auto start = [&levels](const boost::intrusive_ptr<GameObject>& object) {
    if (!object || object->IsDestroyed()) return;
    object->m_destroyed = true;
    object->PreDestroy();
    if (boost::intrusive_ptr<GameObject> parent = object->GetParent()) parent->RemoveChild(object);
    object->RemoveView();
    object->ClearOverlays();
    levels.push_back(Level{object, -1});
  };
  start(p);
  while (!levels.empty()) {
    Level& level = levels.back();
    GameObject* object = level.object.get();
    // A child that did not leave (a PreDestroy that put it back) is taken out here, so
    // the walk always ends.
    if (level.before >= 0 && object->GetNumChildren() >= level.before)
      object->RemoveChild(object->GetChild(0));
    level.before = -1;
    if (object->GetNumChildren() > 0) {
      level.before = object->GetNumChildren();
      start(object->GetChild(0));  // may grow the stack: `level` is not used after this
      continue;
    }
    RemoveGOID(object->GetGOID());
    levels.pop_back();
  }
}

namespace {
bool MayChangeObjects() {
  return CommsSystem::GetInstance()->IsHost() || CommsSystem::GetInstance()->IsSinglePlayerGame();
}
}  // namespace

boost::intrusive_ptr<GameObject> GameObjectManager::Construct(const ClassID& id) {
  ASSERT(CommsSystem::GetInstance()->IsHost() || CommsSystem::GetInstance()->IsSinglePlayerGame(),
         "Attempted to create an object in LUA as client!");
  if (!MayChangeObjects()) return boost::intrusive_ptr<GameObject>();

  boost::intrusive_ptr<GameObject> p = ConstructObject(id);
  if (!p || CommsSystem::GetInstance()->IsSinglePlayerGame()) return p;

  const GOID goid = p->GetGOID();
  AddHostGOID(goid, goid);
  boost::intrusive_ptr<GameEvent> event =
      EventManager::GetInstance()->ConstructEvent(cString("GOCtor"));
  if (event) {
    event->SetAttribute(cString("ObjectType"), AttributeValue(id.ToString()));
    event->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(goid)));
    EventManager::GetInstance()->Send(event);
  }
  return p;
}

void GameObjectManager::Destroy(boost::intrusive_ptr<GameObject> p) {
  if (!p || p->IsDestroyed()) return;
  // Taken before destruction: the same host GOID leaves the map and is announced.
  const GOID hostGOID = GetHostGOID(p->GetGOID());
  const bool bObjectLocal = p->GetGOID() == INVALID_GOID || hostGOID == INVALID_GOID;
  ASSERT(CommsSystem::GetInstance()->IsHost() || bObjectLocal ||
             CommsSystem::GetInstance()->IsSinglePlayerGame(),
         "Attempted to destroy a non-local object in LUA as client!");
  if (!bObjectLocal && !MayChangeObjects()) return;

  DestroyObject(p);
  if (CommsSystem::GetInstance()->IsSinglePlayerGame() || bObjectLocal) return;
  RemoveHostGOID(hostGOID);
  boost::intrusive_ptr<GameEvent> event =
      EventManager::GetInstance()->ConstructEvent(cString("GODtor"));
  if (event) {
    event->SetAttribute(cString("HostGOID"), AttributeValue(std::int32_t(hostGOID)));
    EventManager::GetInstance()->Send(event);
  }
}

void GameObjectManager::RemoveGOID(GOID goid) {
  auto it = m_objects.find(goid);
  if (it == m_objects.end()) return;
  GameObject* object = it->second.get();
  if (object->m_inFrameUpdates) {
    object->m_inFrameUpdates = false;
    const auto listed = m_frameUpdates.find(goid);
    if (listed != m_frameUpdates.end()) {
      // A walk stands on an entry of the list: it erases the emptied entry itself.
      if (m_updating)
        listed->second = nullptr;
      else
        m_frameUpdates.erase(listed);
    }
  }
  object->SetGOID(INVALID_GOID);
  // The entry goes first and its pointer after, so the map is consistent
  // when the release deletes the object.
  boost::shared_ptr<GameObject> entry;
  entry.swap(it->second);
  m_objects.erase(it);
}

void GameObjectManager::DestroyHostObjects() {
  // Copied: destroying objects may change the map.
  const std::map<GOID, GOID> hostObjects = m_hostObjectMap;
  for (const auto& entry : hostObjects) {
    if (boost::intrusive_ptr<GameObject> p = GetGameObject(entry.second)) DestroyObject(p);
  }
  m_hostObjectMap.clear();
  m_localToHost.clear();
}

boost::intrusive_ptr<GameObject> GameObjectManager::GetGameObject(GOID goid) const {
  auto it = m_objects.find(goid);
  if (it == m_objects.end()) return boost::intrusive_ptr<GameObject>();
  return boost::intrusive_ptr<GameObject>(it->second.get());
}

boost::shared_ptr<GameObject> GameObjectManager::GetSharedGameObject(GOID goid) const {
  auto it = m_objects.find(goid);
  if (it == m_objects.end()) return boost::shared_ptr<GameObject>();
  return it->second;
}

void GameObjectManager::AddHostGOID(GOID hostObjectID, GOID localObjectID) {
  ASSERT(m_hostObjectMap.find(hostObjectID) == m_hostObjectMap.end(), "Host GOID Already Exists");
  if (m_hostObjectMap.insert(std::make_pair(hostObjectID, localObjectID)).second)
    m_localToHost.emplace(localObjectID, hostObjectID);
}

void GameObjectManager::RemoveHostGOID(GOID hostObjectID) {
  const auto it = m_hostObjectMap.find(hostObjectID);
  if (it == m_hostObjectMap.end()) return;
  m_localToHost.erase(std::make_pair(it->second, hostObjectID));
  m_hostObjectMap.erase(it);
}

GOID GameObjectManager::FindHostGOID(GOID hostObjectID) const {
  auto it = m_hostObjectMap.find(hostObjectID);
  return it != m_hostObjectMap.end() ? it->second : INVALID_GOID;
}

GOID GameObjectManager::GetHostGOID(GOID localObjectID) const {
  const auto it =
      m_localToHost.lower_bound(std::make_pair(localObjectID, std::numeric_limits<GOID>::min()));
  return it != m_localToHost.end() && it->first == localObjectID ? it->second : INVALID_GOID;
}

void GameObjectManager::ListForFrameUpdates(GameObject* object) {
  const auto held = m_objects.find(object->GetGOID());
  if (held == m_objects.end() || held->second.get() != object) return;
  m_frameUpdates[object->GetGOID()] = object;
  object->m_inFrameUpdates = true;
}

void GameObjectManager::Update(std::uint32_t now) {
  if (m_updating) return;
  struct Walking {
    bool& flag;
    explicit Walking(bool& f) : flag(f) { flag = true; }
    ~Walking() { flag = false; }
  } walking(m_updating);
  // Only objects with work each frame are listed; an update may construct or destroy
  // objects (the one updated too) and give or take work. Entries only join the list
  // during the walk (RemoveGOID empties an entry instead of erasing it), so the walk's
  // place stays valid. Objects added after the walk began wait for the next frame.
  const std::uint64_t addedBefore = m_added;
  for (auto it = m_frameUpdates.begin(); it != m_frameUpdates.end();) {
    GameObject* const object = it->second;
    if (object == nullptr) {
      it = m_frameUpdates.erase(it);
      continue;
    }
    if (object->m_addedAs > addedBefore) {
      ++it;
      continue;
    }
    {
      // Held for the call: the update may destroy the object.
      const boost::intrusive_ptr<GameObject> held(object);
      held->Update(now);
    }
    if (it->second == nullptr) {
      // Destroyed during its update.
      it = m_frameUpdates.erase(it);
    } else if (it->second == object && !object->HasFrameWork()) {
      // Left with nothing to do: off the list until it gains work again.
      object->m_inFrameUpdates = false;
      it = m_frameUpdates.erase(it);
    } else {
      // Still busy, or destroyed and its GOID given to an object added since.
      ++it;
    }
  }
}
