#include "world/GraphicAssetView.h"

#include <boost/make_shared.hpp>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetTable.h"
#include "render2d/SpriteDrawInfo.h"

boost::shared_ptr<GameObjectView> GraphicAssetView::Create(const cString& tag) {
  return boost::make_shared<GraphicAssetView>(tag);
}

GraphicAssetView::GraphicAssetView(const cString& tag)
    : m_tag(tag),
      m_asset(AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(tag)),
      m_assetChanges(xGetAssetTableChanges()) {
  ASSERTF(m_asset.Get(), "Couldnt find graphic asset %s for GraphicAssetView",
          tag.ToUTF8().c_str());
  UpdateBounds();
}

std::shared_ptr<GraphicAsset> GraphicAssetView::GetAsset() {
  // After any change of the tables the tag is looked up again, quietly (the construction
  // reported a missing asset already), so an asset that appears later is found too.
  const std::uint32_t changes = xGetAssetTableChanges();
  if (changes == m_assetChanges) return m_asset.Get();
  m_assetChanges = changes;
  const std::shared_ptr<GraphicAsset> before = m_asset.Get();
  const std::shared_ptr<GraphicAsset> graphic =
      std::dynamic_pointer_cast<GraphicAsset>(xFindKeptAsset(m_tag));
  // Without an asset the bounds are empty, whatever the one before measured.
  if (graphic != before || !graphic) {
    m_asset = graphic;
    MeasureBounds(graphic.get());
  }
  return graphic;
}

void GraphicAssetView::UpdateBounds() { MeasureBounds(GetAsset().get()); }

void GraphicAssetView::MeasureBounds(GraphicAsset* asset) {
  if (!asset) {
    m_bounds = FloatRect();
    return;
  }
  _xRECT r = asset->GetRect();
  // A script-drawn graphic has no rectangle of its own: it counts as one pixel square, so
  // the scale is the size of the box its function is given to draw into.
  if (asset->IsUser()) r = _xRECT{0, 0, 1, 1};
  const float w = float(r.w) * m_scale;
  const float h = float(r.h) * m_scale;
  m_bounds = FloatRect(-w / 2.0f, -h / 2.0f, w, h);
}

void GraphicAssetView::Draw(const orin::math::vector2s& origin, const FloatRect&,
                            const boost::shared_ptr<zorn::camera>&) {
  // Held for the draw: a script graphic may unload its group while it draws.
  const std::shared_ptr<GraphicAsset> asset = GetAsset();
  if (!asset || !CheckOwner()) return;
  const orin::math::vector2f s = ScreenPosition(origin);
  SpriteDrawInfo info;
  info.SetDestRectF(m_bounds.x + s.x, m_bounds.y + s.y, m_bounds.width, m_bounds.height);
  info.SetRotation(m_dir);
  info.SetFlags(m_flip);
  info.SetAlpha(float(m_color >> 24) / 255.0f);
  info.SetLayer(int16_t(m_sortingValue));
  info.SetRenderState(m_stencil);
  asset->Draw(info);
}
