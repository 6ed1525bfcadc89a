#pragma once
// GameObjectViewManager: the factory of the views by type name.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <vector>

#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "game/GameObjectView.h"

// The view factory: builds a view from a type name and a parameter string (a sprite,
// model or map name, an asset tag, a distortion kind). Scripts call it, and so do the
// special effects. Created on first use with one creator for each row of ViewKinds().
class GameObjectViewManager : public Singleton<GameObjectViewManager> {
 public:
  // Takes the parameter string; an empty pointer when the view can not be made.
  typedef boost::function<boost::shared_ptr<GameObjectView>(const cString& parameters)> Creator;

  // One kind of view: the type name scripts and effects give, and the kind's creator.
  struct ViewKind {
    const char16_t* type;
    boost::shared_ptr<GameObjectView> (*create)(const cString& parameters);
  };
  // The view kinds, one row each, in the order the factory registers them
  // (GameObjectViewManager.cpp).
  static const std::vector<ViewKind>& ViewKinds();

  GameObjectViewManager();

  // A second registration of a name is reported and replaces the first.
  void RegisterCreator(const cString& name, const Creator& creator);
  // The type name is matched exactly. An unknown type and a failed creator are reported
  // and give an empty pointer.
  boost::shared_ptr<GameObjectView> Construct(const cString& type, const cString& parameters);
  boost::shared_ptr<GameObjectView> Construct(const cString& type);

 private:
  std::map<cString, Creator> m_creators;
};
