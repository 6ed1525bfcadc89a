#pragma once
// What the benchmarks that draw tile maps share: an object of the benchmarks' own class
// that shows a map view of a named map file ("Assets/Maps/<name>.xml" in the working
// folder).

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdio>

#include "game/GameObject.h"
#include "world/GameObjectMapView.h"
#include "world/GameObjectViewManager.h"
#include "world/MapViewData.h"

namespace bench {

class MapHolder : public GameObject {
 public:
  MapHolder() : GameObject(ClassID("BNCH")) {}
  AttributeDescriptionListPtr GetAttributeDescriptionList() override {
    static const AttributeDescriptionListPtr list = boost::make_shared<AttributeDescriptionList>();
    return list;
  }
};

// The owner and its map view; both empty, and said on stderr, when the map has no layers.
struct HeldMap {
  boost::intrusive_ptr<MapHolder> owner;
  boost::shared_ptr<GameObjectMapView> view;
};

inline HeldMap HoldMap(const char16_t* name) {
  HeldMap held;
  boost::shared_ptr<GameObjectMapView> view = boost::dynamic_pointer_cast<GameObjectMapView>(
      GameObjectViewManager::GetInstance()->Construct(cString(u"Map"), cString(name)));
  if (!view || !view->GetData() || view->GetData()->GetNumLayers() == 0) {
    std::fprintf(stderr, "no map %s\n", cString(name).ToUTF8().c_str());
    return held;
  }
  held.owner.reset(new MapHolder());
  held.owner->SetView(view);
  held.view = view;
  return held;
}

}  // namespace bench
