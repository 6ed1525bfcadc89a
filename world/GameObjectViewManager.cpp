#include "world/GameObjectViewManager.h"

#include "foundation/Debug.h"
#include "world/DistortionPostProcessView.h"
#include "world/GameObjectLineView.h"
#include "world/GameObjectMapView.h"
#include "world/GameObjectModel3DView.h"
#include "world/GameObjectSpriteView.h"
#include "world/GameObjectTextView.h"
#include "world/GraphicAssetView.h"

GameObjectViewManager::GameObjectViewManager() {
  RegisterCreator(cString("Sprite"), &GameObjectSpriteView::Create);
  RegisterCreator(cString("Line"), &GameObjectLineView::Create);
  RegisterCreator(cString("Map"), &GameObjectMapView::Create);
  RegisterCreator(cString("Model3DView"), &GameObjectModel3DView::Create);
  RegisterCreator(cString("GraphicAsset"), &GraphicAssetView::Create);
  RegisterCreator(cString("Text"), &GameObjectTextView::Create);
  RegisterCreator(cString("Distortion"), &DistortionPostProcessView::Create);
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
  boost::shared_ptr<GameObjectView> p = it->second(parameters);
  ASSERT(p, "Couldnt create view");
  return p;
}

boost::shared_ptr<GameObjectView> GameObjectViewManager::Construct(const cString& type) {
  return Construct(type, cString());
}
