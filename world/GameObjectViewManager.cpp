/*
 * Turns a type name into a view through a map of creator functions. The constructor fills the map
 * from the fixed table in ViewKinds(), and Construct looks the name up and passes the parameter
 * string to the creator it finds. More types can be added later through RegisterCreator.
 */
#include "world/GameObjectViewManager.h"

#include "foundation/Debug.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectMapView.h"
#include "world/GameObjectModel3DView.h"
#include "world/GameObjectSpriteView.h"
#include "world/GameObjectTextView.h"
#include "world/GraphicAssetView.h"

const std::vector<GameObjectViewManager::ViewKind>& GameObjectViewManager::ViewKinds() {
  // Built on the first call and shared by later ones, so the returned reference stays valid. A new
  // built-in view kind needs a row here.
  static const std::vector<ViewKind> kViewKinds = {
      {u"Sprite", &GameObjectSpriteView::Create},
      {u"Line", &GameObjectLineView::Create},
      {u"Map", &GameObjectMapView::Create},
      {u"Model3DView", &GameObjectModel3DView::Create},
      {u"GraphicAsset", &GraphicAssetView::Create},
      {u"Text", &GameObjectTextView::Create},
      {u"Distortion", &DistortionPostProcessView::Create},
  };
  return kViewKinds;
}

GameObjectViewManager::GameObjectViewManager() {
  for (const ViewKind& row : ViewKinds()) RegisterCreator(cString(row.type), row.create);
}

void GameObjectViewManager::RegisterCreator(const cString& name, const Creator& creator) {
  ASSERT(m_creators.find(name) == m_creators.end(), "View type already registered");
  m_creators[name] = creator;
}

boost::shared_ptr<GameObjectView> GameObjectViewManager::Construct(const cString& type,
                                                                   const cString& parameters) {
  auto it = m_creators.find(type);
  if (it == m_creators.end()) {
    xAssertFailed("false", "Unknown view type");
    return boost::shared_ptr<GameObjectView>();
  }
  // An empty result is reported but still returned, so callers must test the pointer.
  boost::shared_ptr<GameObjectView> p = it->second(parameters);
  ASSERT(p, "Couldnt create view");
  return p;
}

boost::shared_ptr<GameObjectView> GameObjectViewManager::Construct(const cString& type) {
  // Enough for a kind such as "Text", whose creator ignores the string.
  return Construct(type, cString());
}
