#pragma once
// GraphicAssetView: the view of type "GraphicAsset".

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "game/GameObjectView.h"
#include "render2d/KeptAsset.h"

// View type "GraphicAsset": one graphic asset (a bitmap image, an animation, a cursor or
// a user graphic) centred on the owner and turned by the view's direction. The asset
// stays the asset system's; a view whose asset is missing, or has left the registry since,
// has zero bounds and draws nothing.
class GraphicAssetView : public GameObjectView {
 public:
  // The parameter string is the asset's tag.
  static boost::shared_ptr<GameObjectView> Create(const cString& tag);

  explicit GraphicAssetView(const cString& tag);

  // Null when no graphic asset has the tag; looked up again by the tag when the tables
  // changed since the last look-up.
  std::shared_ptr<GraphicAsset> GetAsset();
  const cString& GetTag() const { return m_tag; }

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override {}
  // The asset's rectangle times the scale, centred on the owner. A user graphic, which has
  // no rectangle of its own, draws into a square of the scale in pixels.
  void UpdateBounds() override;

 private:
  void MeasureBounds(GraphicAsset* asset);

  cString m_tag;
  KeptAsset<GraphicAsset> m_asset;
  std::uint32_t m_assetChanges;
};
