#pragma once
// GameObject: the scripted game entity, with its id (GOID) and overlay views.

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/AttributeHolder.h"
#include "game/ClassID.h"
#include "game/EventReceiver.h"
#include "game/RefCountedBase.h"

class GameEvent;
class GameObjectMovement;
class GameObjectView;
class ParticleSystem;
class SaveGame;

// The game-object id the manager gives each object it holds; -1 means none.
typedef std::int32_t GOID;

// One named overlay view and its offset from the object's position.
struct GameObjectOverlay {
  boost::shared_ptr<GameObjectView> view;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// The scripted game entity: typed attributes, a position, a tree of children,
// a main view and named overlay views, an optional movement controller and
// particle systems that follow it. It receives game events and is shared by
// intrusive reference counting. The game-object manager gives it its GOID,
// updates it once per frame and destroys it.
//
// A parent holds one reference to each child; a child's parent pointer holds
// none. A view's owner pointer and a child's parent pointer are cleared when
// the object lets them go or is deleted, so neither outlives it.
//
// Destruction (GameObjectManager::DestroyObject) ends the object's life in the
// game; its memory goes with the last reference, which a script handle or any
// other holder may keep. A destroyed object answers as one: GOID -1, no
// parent, no children; the operations that would give it a part in the game
// again (children, views, overlays, movement, particles) report and do
// nothing.
class GameObject : public AttributeHolder, public RefCountedBase, public EventReceiver {
 public:
  // By name: an overlay joins and leaves at the logarithm of the object's overlays.
  typedef std::map<cString, GameObjectOverlay> OverlayList;
  typedef OverlayList::value_type OverlayEntry;
  typedef std::vector<boost::weak_ptr<ParticleSystem>> ParticleList;

  explicit GameObject(const ClassID& classID);
  ~GameObject() override;

  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  virtual bool Serialize(const boost::weak_ptr<SaveGame>& save);
  virtual bool Deserialize(const boost::weak_ptr<SaveGame>& save);
  // Called after a save game has been loaded; the base returns true.
  virtual bool Fixup(const boost::weak_ptr<SaveGame>& save);
  // Called by the manager first of all when it destroys the object.
  virtual void PreDestroy();
  virtual void CheckInvariants() const;

  const ClassID& GetClassID() const { return m_classID; }
  GOID GetGOID() const { return m_goid; }
  void SetGOID(GOID goid) { m_goid = goid; }
  // True from the moment the manager starts destroying the object.
  bool IsDestroyed() const { return m_destroyed; }
  // The references that the object's own script instance holds (a class
  // defined in a script: one while the instance lives); consistency checks
  // of reference counts leave them out.
  virtual int GetScriptInstanceReferences() const { return 0; }
  // Equal GOIDs: two objects outside the manager compare equal.
  bool operator==(const GameObject& other) const { return m_goid == other.m_goid; }

  orin::math::vector2f GetPos() const;
  float GetX() const { return m_x; }
  float GetY() const { return m_y; }
  float GetPrevX() const { return m_prevX; }
  float GetPrevY() const { return m_prevY; }
  void SetPos(float x, float y);
  // Movement controllers store the position they start from here.
  void SetPrevPos(float x, float y);

  // Appends the object as the last child, taking it from its former parent. An object
  // that is this one or one of its ancestors is reported and refused: a loop of parents
  // would never end a walk of the tree.
  void AddChild(boost::intrusive_ptr<GameObject> obj);
  void RemoveChild(boost::intrusive_ptr<GameObject> obj);
  // The child at the index, or null after a report for an index outside.
  boost::intrusive_ptr<GameObject> GetChild(int childnum) const;
  int GetNumChildren() const { return int(m_children.size()); }
  // The children in order, for walks that call nothing that could change them.
  const std::vector<boost::intrusive_ptr<GameObject>>& GetChildren() const { return m_children; }
  boost::intrusive_ptr<GameObject> GetParent() const;

  void SetView(boost::shared_ptr<GameObjectView> view);
  boost::shared_ptr<GameObjectView> GetView() const { return m_view; }
  void RemoveView();

  void AddOverlay(const cString& name, boost::shared_ptr<GameObjectView> view, float offsetX,
                  float offsetY);
  boost::shared_ptr<GameObjectView> GetOverlay(const cString& name) const;
  void RemoveOverlay(const cString& name);
  void ClearOverlays();
  const OverlayList& GetOverlays() const { return m_overlays; }

  void SetMovementController(boost::shared_ptr<GameObjectMovement> movement);
  boost::shared_ptr<GameObjectMovement> GetMovementController() const { return m_movement; }
  bool HasMovementController() const { return m_movement != nullptr; }

  void AddParticles(boost::weak_ptr<ParticleSystem> ps);
  void AddParticlesPos(boost::weak_ptr<ParticleSystem> ps, float dx, float dy, float z);
  void DeleteParticles(boost::weak_ptr<ParticleSystem> ps);
  void ClearParticles();
  const ParticleList& GetParticles() const { return m_particles; }
  void UpdateParticlePositions();

  bool CanCursorInteract() const { return m_canCursorInteract; }
  void SetCursorInteract(bool canInteract) { m_canCursorInteract = canInteract; }

  // The per-frame update with the game time in milliseconds.
  void Update(std::uint32_t now);
  // Whether the per-frame update has anything to do: a movement, a view, an overlay or
  // particle systems to follow. Without any, it would only note the position as the
  // previous one, which nothing reads before a particle system is attached (and attaching
  // one notes it): the manager's frame walk passes such objects by.
  bool HasFrameWork() const {
    return m_movement || m_view || !m_overlays.empty() || !m_particles.empty();
  }

 protected:
  // Called when the reference count goes from 1 to 2 (shared) and from 2 to
  // 1 (not shared); a script-defined object keeps its script instance alive
  // while others share it.
  virtual void OnSharedChanged(bool shared);

 private:
  friend class GameObjectManager;
  friend void intrusive_ptr_add_ref(GameObject* p);
  friend void intrusive_ptr_release(const GameObject* p);

  // Reports and answers true when the object has been destroyed.
  bool RefuseWhenDestroyed() const;
  // Whether this object is top or lies in its subtree (top is one of its ancestors).
  bool LiesUnder(const GameObject& top) const;
  // Puts the object on the manager's list of objects it updates each frame, now that it
  // has work there.
  void JoinFrameUpdates();
  // AddChild without the test for a loop of parents (a save game's fix-ups test the
  // whole tree once it is linked).
  void LinkChild(boost::intrusive_ptr<GameObject> obj);
  // The save game's fix-up that links a child read under its old GOID.
  static void FixChild(const boost::weak_ptr<SaveGame>& save,
                       const boost::intrusive_ptr<GameObject>& object, GOID oldGOID);
  // Clears the view's owner when it is this object and the object no longer
  // holds the view as its main view or under any overlay name.
  void ReleaseView(const boost::shared_ptr<GameObjectView>& view);
  // Counts a view in or out of the overlay names that hold it.
  void CountOverlayView(const boost::shared_ptr<GameObjectView>& view, bool in);
  OverlayList::iterator FindOverlay(const cString& name);
  OverlayList::const_iterator FindOverlay(const cString& name) const;

  ClassID m_classID;
  std::vector<boost::intrusive_ptr<GameObject>> m_children;
  GameObject* m_parent;
  // Where this object stands among its parent's children: a removal takes it out without
  // a search, so emptying a parent of n children costs n, not n^2.
  std::size_t m_placeInParent = 0;
  boost::shared_ptr<GameObjectView> m_view;
  boost::shared_ptr<GameObjectMovement> m_movement;
  // Side by side, so that a path search over many objects reads one cache line of each.
  GOID m_goid;
  float m_x;
  float m_y;
  float m_prevX;
  float m_prevY;
  bool m_canCursorInteract;
  ParticleList m_particles;
  OverlayList m_overlays;
  // How many overlay names hold each overlay view, so that a replaced view learns whether
  // another name still holds it without a walk of the overlays.
  struct ViewHash {
    std::size_t operator()(const boost::shared_ptr<GameObjectView>& view) const {
      return std::hash<const GameObjectView*>()(view.get());
    }
  };
  std::unordered_map<boost::shared_ptr<GameObjectView>, std::size_t, ViewHash> m_overlayViewNames;
  bool m_destroyed;
  // On the manager's list of the objects it updates each frame.
  bool m_inFrameUpdates = false;
  // The manager's count of added objects when this one came in (0 before): a frame's
  // walk updates only the objects that were there when it began.
  std::uint64_t m_addedAs = 0;
};

void intrusive_ptr_add_ref(GameObject* p);
void intrusive_ptr_release(const GameObject* p);

// The manager's shared pointer for the object's GOID; empty for null or an
// object that is not in the manager.
boost::shared_ptr<GameObject> SharedGameObjectOf(const boost::intrusive_ptr<GameObject>& object);
// The referenced object with a new reference, or null when it is gone.
boost::intrusive_ptr<GameObject> LockGameObject(const boost::weak_ptr<GameObject>& object);
// A receiver that shares the shared pointer's count, so it expires when the
// manager lets the object go.
boost::weak_ptr<EventReceiver> MakeEventReceiver(const boost::shared_ptr<GameObject>& object);
void SendEventToObject(boost::intrusive_ptr<GameEvent> event,
                       boost::intrusive_ptr<GameObject> object);
void SendDelayedEventToObject(boost::intrusive_ptr<GameEvent> event,
                              boost::intrusive_ptr<GameObject> object, std::uint32_t dueTime);
