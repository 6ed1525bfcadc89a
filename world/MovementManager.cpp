/*
 * Maps each movement kind's type name to a creator and builds movements from it on request. The
 * constructor fills the map, and Construct looks the name up, runs the creator and checks what it
 * gave before handing it out.
 */
#include "world/MovementManager.h"

#include "foundation/Debug.h"
#include "world/SteeringMovements.h"
#include "world/TimedMovements.h"

namespace {

template <class Kind>
void Register(std::map<cString, MovementManager::Creator>& creators) {
  // The creator makes a new object on every call, so two Construct calls never share a movement's
  // attributes.
  creators[Kind::TypeName()] = [] {
    boost::shared_ptr<GameObjectMovement> movement(new Kind());
    movement->InitAttributes();
    return movement;
  };
}

}  // namespace

MovementManager::MovementManager() {
  Register<InertiaMovement>(m_creators);
  Register<LinearMovement>(m_creators);
  Register<SmoothMovement>(m_creators);
  Register<GravityMovement>(m_creators);
  Register<JitterMovement>(m_creators);
  Register<StarmapSpaceshipMovement>(m_creators);
}

boost::shared_ptr<GameObjectMovement> MovementManager::Construct(const cString& name) {
  const auto found = m_creators.find(name);
  if (found == m_creators.end()) {
    xAssertFailed("false", "Unknown Movement Type!");
    return boost::shared_ptr<GameObjectMovement>();
  }
  boost::shared_ptr<GameObjectMovement> p = found->second();
  if (!p) {
    xAssertFailed("p", "");
    return p;
  }
  p->InitAttributes();
  // A differing name is only reported; the movement is still returned.
  if (!(p->GetName() == name))
    xAssertFailed("p->GetName() == key",
                  "Movement returned a different name than requested type. please report");
  return p;
}
