#pragma once
// MovementManager: the factory of the movements by type name.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <map>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/GameObjectMovement.h"

// The movement factory: makes a movement by its type name with every attribute at its
// default. Created on first use with the engine's kinds registered (the constructor's
// list, MovementManager.cpp), each under its type name.
class MovementManager : public Singleton<MovementManager> {
 public:
  typedef boost::function<boost::shared_ptr<GameObjectMovement>()> Creator;

  MovementManager();

  // The name is matched exactly. An unknown name and a creator that gives nothing are
  // reported and give an empty pointer.
  boost::shared_ptr<GameObjectMovement> Construct(const cString& name);

 private:
  std::map<cString, Creator> m_creators;
};
