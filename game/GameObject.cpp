#include "game/GameObject.h"

#include <algorithm>
#include <iterator>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectMovement.h"
#include "game/GameObjectView.h"
#include "render2d/ParticleRenderer.h"
#include "render2d/ParticleSystem.h"

namespace {
// Calls CheckInvariants on entry and again on leaving, exceptions included.
class InvariantCheck {
 public:
  explicit InvariantCheck(const GameObject& object) : m_object(object) {
    m_object.CheckInvariants();
  }
  ~InvariantCheck() { m_object.CheckInvariants(); }

 private:
  const GameObject& m_object;
};

bool SameSystem(const boost::weak_ptr<ParticleSystem>& a,
                const boost::weak_ptr<ParticleSystem>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

GameObject::GameObject(const ClassID& classID)
    : m_classID(classID),
      m_parent(nullptr),
      m_goid(GameObjectManager::INVALID_GOID),
      m_x(0.0f),
      m_y(0.0f),
      m_prevX(0.0f),
      m_prevY(0.0f),
      m_canCursorInteract(true),
      m_destroyed(false) {}

GameObject::~GameObject() {
  ClearParticles();
  // Nothing that outlives this object may keep pointing at it: the views it
  // still owns lose their owner and the children that others keep alive lose
  // their parent.
  if (m_view && m_view->GetOwner() == this) m_view->SetOwner(nullptr);
  for (OverlayEntry& entry : m_overlays) {
    if (entry.second.view && entry.second.view->GetOwner() == this)
      entry.second.view->SetOwner(nullptr);
  }
  for (const boost::intrusive_ptr<GameObject>& child : m_children) {
    if (child->m_parent == this) child->m_parent = nullptr;
  }
  // Children whose last reference goes with this object are let go by the outermost
  // deletion, one after another, instead of each inside its parent's destructor: a chain
  // of children as long as a script cares to build ends without one nested destructor a
  // level. First children first, each with its own children before its next sibling.
  // Moved, not copied: a copy would count the children as shared for a moment.
  static thread_local std::vector<boost::intrusive_ptr<GameObject>>* orphans = nullptr;
  if (orphans) {
    orphans->insert(orphans->end(), std::make_move_iterator(m_children.rbegin()),
                    std::make_move_iterator(m_children.rend()));
    return;
  }
  std::vector<boost::intrusive_ptr<GameObject>> pending(
      std::make_move_iterator(m_children.rbegin()), std::make_move_iterator(m_children.rend()));
  orphans = &pending;
  while (!pending.empty()) {
    boost::intrusive_ptr<GameObject> next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  orphans = nullptr;
}

// Serialize and Deserialize: GameObjectSerialisation.cpp.

bool GameObject::Fixup(const boost::weak_ptr<SaveGame>&) { return true; }

void GameObject::PreDestroy() {}

void GameObject::CheckInvariants() const {}

void GameObject::OnSharedChanged(bool) {}

void GameObject::JoinFrameUpdates() {
  if (!m_inFrameUpdates && m_goid != GameObjectManager::INVALID_GOID &&
      GameObjectManager::HasInstance())
    GameObjectManager::GetInstance()->ListForFrameUpdates(this);
}

bool GameObject::RefuseWhenDestroyed() const {
  ASSERT(!m_destroyed, "The GameObject has been destroyed");
  return m_destroyed;
}

orin::math::vector2f GameObject::GetPos() const { return orin::math::vector2f(m_x, m_y); }

void GameObject::SetPos(float x, float y) {
  m_prevX = m_x;
  m_prevY = m_y;
  m_x = x;
  m_y = y;
}

void GameObject::SetPrevPos(float x, float y) {
  m_prevX = x;
  m_prevY = y;
}

// ---------------------------------------------------------------------------
// Children

void GameObject::AddChild(boost::intrusive_ptr<GameObject> obj) {
  // The object itself or one of its ancestors as its child would close a cycle, which
  // every walk of the tree would follow for ever (and which would never be freed).
  // Only an object with children can be an ancestor of another.
  const bool cycle = obj && (obj.get() == this || !obj->m_children.empty()) && LiesUnder(*obj);
  ASSERT(!cycle, "cant add an object or its ancestor as its child");
  if (!cycle) LinkChild(obj);
}

bool GameObject::LiesUnder(const GameObject& top) const {
  // Two walks in step: up this object's ancestry, and depth first down top's subtree, a
  // child each step. Either ends the search, so the cost is the shorter of the two: a
  // deep chain grown at its bottom by small trees pays for the small tree, a large tree
  // put under an object near the root pays for that object's few ancestors.
  struct Place {
    const GameObject* object;
    std::size_t next;
  };
  std::vector<Place> below{{&top, 0}};
  for (const GameObject* above = this; above; above = above->m_parent) {
    if (above == &top) return true;
    while (!below.empty()) {
      Place& place = below.back();
      if (place.next == place.object->m_children.size()) {
        below.pop_back();
        continue;
      }
      const GameObject* child = place.object->m_children[place.next++].get();
      if (child == this) return true;
      below.push_back({child, 0});
      break;
    }
    if (below.empty()) return false;
  }
  return false;
}

void GameObject::LinkChild(boost::intrusive_ptr<GameObject> obj) {
  InvariantCheck check(*this);
  ASSERT(obj, "cant add null child");
  if (!obj || RefuseWhenDestroyed() || obj->RefuseWhenDestroyed()) return;
  if (obj->m_parent) obj->m_parent->RemoveChild(obj);
  const int refcnt = obj->RefCnt();
  obj->m_parent = this;
  obj->m_placeInParent = m_children.size();
  m_children.push_back(obj);
  ASSERT(refcnt + 1 == obj->RefCnt(), "");
}

void GameObject::RemoveChild(boost::intrusive_ptr<GameObject> obj) {
  InvariantCheck check(*this);
  if (!obj) return;
  const int refcnt = obj->RefCnt();
  const std::size_t place = obj->m_placeInParent;
  if (obj->m_parent != this || place >= m_children.size() || m_children[place] != obj) return;
  // The last child takes the removed child's place.
  if (place + 1 != m_children.size()) {
    m_children[place] = std::move(m_children.back());
    m_children[place]->m_placeInParent = place;
  }
  m_children.pop_back();
  obj->m_parent = nullptr;
  const int refcnt2 = obj->RefCnt();
  ASSERT(refcnt - 1 == refcnt2, "");
}

boost::intrusive_ptr<GameObject> GameObject::GetChild(int childnum) const {
  ASSERT(childnum < GetNumChildren(), "child index out of range");
  ASSERT(0 <= childnum, "child index out of range");
  if (childnum < 0 || childnum >= GetNumChildren()) return nullptr;
  return m_children[childnum];
}

boost::intrusive_ptr<GameObject> GameObject::GetParent() const {
  return boost::intrusive_ptr<GameObject>(m_parent);
}

// ---------------------------------------------------------------------------
// Views

void GameObject::ReleaseView(const boost::shared_ptr<GameObjectView>& view) {
  if (!view || view->GetOwner() != this || view == m_view) return;
  if (m_overlayViewNames.count(view) != 0) return;
  view->SetOwner(nullptr);
}

void GameObject::CountOverlayView(const boost::shared_ptr<GameObjectView>& view, bool in) {
  if (!view) return;
  if (in) {
    ++m_overlayViewNames[view];
    return;
  }
  const auto counted = m_overlayViewNames.find(view);
  if (counted != m_overlayViewNames.end() && --counted->second == 0)
    m_overlayViewNames.erase(counted);
}

void GameObject::SetView(boost::shared_ptr<GameObjectView> p) {
  if (m_view) {
    m_view->SetOwner(nullptr);
    m_view.reset();
  }
  if (p && !RefuseWhenDestroyed()) {
    ASSERT(!p->GetOwner(), "View already has an owner.");
    p->SetOwner(this);
    m_view = p;
    JoinFrameUpdates();
  }
}

void GameObject::RemoveView() {
  if (m_view) {
    m_view->SetOwner(nullptr);
    m_view.reset();
  }
}

GameObject::OverlayList::iterator GameObject::FindOverlay(const cString& name) {
  return m_overlays.find(name);
}

GameObject::OverlayList::const_iterator GameObject::FindOverlay(const cString& name) const {
  return const_cast<GameObject*>(this)->FindOverlay(name);
}

void GameObject::AddOverlay(const cString& name, boost::shared_ptr<GameObjectView> p, float offsetX,
                            float offsetY) {
  ASSERT(p, "Cant add null overlay");
  if (!p || RefuseWhenDestroyed()) return;
  ASSERT(!p->GetOwner(), "View already has an owner.");
  p->SetOwner(this);

  auto it = m_overlays.try_emplace(name).first;

  // An overwritten entry lets its former view go.
  boost::shared_ptr<GameObjectView> previous = it->second.view;
  it->second.view = p;
  CountOverlayView(p, true);
  CountOverlayView(previous, false);
  // Offsets from scripts are held inside the range of positions, so the world screen's
  // sums of position, offset and view size cannot overflow.
  it->second.offsetX = checked::ClampFloatToCoordinate(offsetX);
  it->second.offsetY = checked::ClampFloatToCoordinate(offsetY);
  if (it->second.offsetX != offsetX || it->second.offsetY != offsetY)
    xDebugPrintf("GameObject::AddOverlay - offset (%g, %g) held at (%g, %g)\n", double(offsetX),
                 double(offsetY), double(it->second.offsetX), double(it->second.offsetY));
  if (previous != p) ReleaseView(previous);
  JoinFrameUpdates();
}

boost::shared_ptr<GameObjectView> GameObject::GetOverlay(const cString& name) const {
  auto it = FindOverlay(name);
  return it != m_overlays.end() ? it->second.view : boost::shared_ptr<GameObjectView>();
}

void GameObject::RemoveOverlay(const cString& name) {
  auto it = FindOverlay(name);
  if (it == m_overlays.end()) return;
  if (it->second.view) it->second.view->SetOwner(nullptr);
  CountOverlayView(it->second.view, false);
  m_overlays.erase(it);
}

void GameObject::ClearOverlays() {
  for (OverlayEntry& entry : m_overlays) {
    if (entry.second.view) entry.second.view->SetOwner(nullptr);
  }
  m_overlays.clear();
  m_overlayViewNames.clear();
}

// ---------------------------------------------------------------------------
// Movement

void GameObject::SetMovementController(boost::shared_ptr<GameObjectMovement> movement) {
  if (movement && RefuseWhenDestroyed()) return;
  if (movement) movement->Start();
  m_movement = movement;
  if (m_movement) JoinFrameUpdates();
}

// ---------------------------------------------------------------------------
// Particles

void GameObject::AddParticles(boost::weak_ptr<ParticleSystem> ps) {
  AddParticlesPos(ps, 0.0f, 0.0f, 0.0f);
}

void GameObject::AddParticlesPos(boost::weak_ptr<ParticleSystem> ps, float dx, float dy, float z) {
  boost::shared_ptr<ParticleSystem> system = ps.lock();
  if (!system || RefuseWhenDestroyed()) return;
  if (m_x != m_prevX || m_y != m_prevY) {
    UpdateParticlePositions();
    m_prevX = m_x;
    m_prevY = m_y;
  }
  system->emitterPosition = orin::math::vector3f(m_x + dx, m_y + dy, z);
  m_particles.push_back(ps);
  JoinFrameUpdates();
}

void GameObject::UpdateParticlePositions() {
  m_particles.erase(
      std::remove_if(m_particles.begin(), m_particles.end(),
                     [](const boost::weak_ptr<ParticleSystem>& p) { return p.expired(); }),
      m_particles.end());
  if (m_particles.empty() || (m_x == m_prevX && m_y == m_prevY)) return;
  const float dx = float(double(m_x) - double(m_prevX));
  const float dy = float(double(m_y) - double(m_prevY));
  for (const boost::weak_ptr<ParticleSystem>& p : m_particles) {
    if (boost::shared_ptr<ParticleSystem> system = p.lock())
      system->emitterOffset = system->emitterOffset + orin::math::vector3f(dx, dy, 0.0f);
  }
}

void GameObject::DeleteParticles(boost::weak_ptr<ParticleSystem> ps) {
  auto it =
      std::find_if(m_particles.begin(), m_particles.end(),
                   [&](const boost::weak_ptr<ParticleSystem>& p) { return SameSystem(p, ps); });
  if (it == m_particles.end()) return;
  if (!it->expired()) ParticleRenderer::GetInstance()->RemoveParticleSystem(*it);
  m_particles.erase(it);
}

void GameObject::ClearParticles() {
  // Copied first: ending a system may run code that looks at this list.
  ParticleList particles;
  particles.swap(m_particles);
  if (particles.empty()) return;
  for (const boost::weak_ptr<ParticleSystem>& p : particles)
    ParticleRenderer::GetInstance()->RemoveParticleSystem(p);
}

// ---------------------------------------------------------------------------
// Update

void GameObject::Update(std::uint32_t now) {
  if (m_movement) {
    // Held for the call: the movement may replace itself on the object.
    boost::shared_ptr<GameObjectMovement> movement = m_movement;
    if (!movement->Update(this, now)) {
      boost::intrusive_ptr<GameEvent> event =
          EventManager::GetInstance()->ConstructEvent(cString("MovementFinished"));
      if (event) {
        event->SetAttribute(cString("type"), AttributeValue(movement->GetName()));
        boost::weak_ptr<EventReceiver> receiver =
            MakeEventReceiver(GameObjectManager::GetInstance()->GetSharedGameObject(m_goid));
        EventManager::GetInstance()->Send(event, receiver);
      }
      if (m_movement == movement) m_movement.reset();
    }
  }
  if (m_view) m_view->Advance(now);
  // Views are held for the call: advancing may change the overlays.
  std::vector<boost::shared_ptr<GameObjectView>> overlayViews;
  overlayViews.reserve(m_overlays.size());
  for (const OverlayEntry& entry : m_overlays) overlayViews.push_back(entry.second.view);
  for (const boost::shared_ptr<GameObjectView>& view : overlayViews) {
    if (view) view->Advance(now);
  }
  if (!m_particles.empty()) UpdateParticlePositions();
  m_prevX = m_x;
  m_prevY = m_y;
}

// ---------------------------------------------------------------------------
// Free functions

void intrusive_ptr_add_ref(GameObject* p) {
  if (!p) return;
  intrusive_ptr_add_ref(static_cast<const RefCountedBase*>(p));
  if (p->RefCnt() == 2) p->OnSharedChanged(true);
}

void intrusive_ptr_release(const GameObject* p) {
  if (!p) return;
  if (p->RefCnt() == 2) const_cast<GameObject*>(p)->OnSharedChanged(false);
  intrusive_ptr_release(static_cast<const RefCountedBase*>(p));
}

boost::shared_ptr<GameObject> SharedGameObjectOf(const boost::intrusive_ptr<GameObject>& object) {
  if (!object) return boost::shared_ptr<GameObject>();
  return GameObjectManager::GetInstance()->GetSharedGameObject(object->GetGOID());
}

boost::intrusive_ptr<GameObject> LockGameObject(const boost::weak_ptr<GameObject>& object) {
  return boost::intrusive_ptr<GameObject>(object.lock().get());
}

boost::weak_ptr<EventReceiver> MakeEventReceiver(const boost::shared_ptr<GameObject>& object) {
  // Aliasing: the receiver shares the object's count, so it expires with the
  // manager's entry.
  return boost::weak_ptr<EventReceiver>(
      boost::shared_ptr<EventReceiver>(object, static_cast<EventReceiver*>(object.get())));
}

void SendEventToObject(boost::intrusive_ptr<GameEvent> event,
                       boost::intrusive_ptr<GameObject> object) {
  EventManager::GetInstance()->Send(event, MakeEventReceiver(SharedGameObjectOf(object)));
}

void SendDelayedEventToObject(boost::intrusive_ptr<GameEvent> event,
                              boost::intrusive_ptr<GameObject> object, std::uint32_t dueTime) {
  EventManager::GetInstance()->SendDelayed(event, MakeEventReceiver(SharedGameObjectOf(object)),
                                           dueTime);
}
