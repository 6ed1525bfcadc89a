#include "world/GameObjectMapView.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cmath>
#include <unordered_map>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "render2d/Asset.h"
#include "render2d/SpriteDrawInfo.h"
#include "world/MapViewData.h"

namespace {

// The first copy's position brought to the clip edge e, in steps of the period p > 0:
// the least position at or left of (above) e whose next copy starts past it.
std::int64_t AlignToEdge(std::int64_t start, std::int64_t edge, std::int64_t period) {
  if (start > edge) return start - (start - edge + period - 1) / period * period;
  if (start + period <= edge) return start + (edge - start) / period * period;
  return start;
}

// The indices of the cells of size `size` from `start` that may touch [low, high], one
// cell of margin either side, within [0, count).
void VisibleRange(double start, double size, double low, double high, std::int64_t count,
                  std::int64_t& first, std::int64_t& last) {
  const double from = std::floor((low - start) / size) - 1.0;
  const double to = std::ceil((high - start) / size) + 1.0;
  first = from <= 0.0 ? 0 : from >= double(count) ? count : checked::FloatToInt64(from);
  last = to < 0.0 ? -1 : to >= double(count - 1) ? count - 1 : checked::FloatToInt64(to);
}

// The start after `count` rows, each taking the start to step(start). Many rows are
// walked to the first repeat of a start, then only what is left of the cycle: the starts
// a step gives lie within one period of the clip's edge.
template <class Step>
std::int64_t SkipRows(std::int64_t start, std::int64_t count, Step step) {
  constexpr std::int64_t kDirect = 4096;
  if (count <= kDirect) {
    for (std::int64_t i = 0; i < count; ++i) start = step(start);
    return start;
  }
  std::unordered_map<std::int64_t, std::int64_t> seen;
  for (std::int64_t i = 0; i < count; ++i) {
    auto [at, inserted] = seen.emplace(start, i);
    if (!inserted) {
      const std::int64_t left = (count - i) % (i - at->second);
      for (std::int64_t j = 0; j < left; ++j) start = step(start);
      return start;
    }
    start = step(start);
  }
  return start;
}

}  // namespace

boost::shared_ptr<GameObjectView> GameObjectMapView::Create(const cString& name) {
  return boost::make_shared<GameObjectMapView>(MapDataManager::GetInstance()->CreateMapData(name));
}

GameObjectMapView::GameObjectMapView(const boost::shared_ptr<MapViewData>& data)
    : m_data(data), m_tilesDrawn(0), m_alive(boost::make_shared<bool>(true)) {
  ASSERT(m_data, "MapData not set");
  UpdateBounds();
}

void GameObjectMapView::UpdateBounds() {
  if (!m_data) {
    m_bounds = FloatRect();
    return;
  }
  m_bounds = FloatRect(0.0f, 0.0f, float(m_data->GetWidth()) * m_scale,
                       float(m_data->GetHeight()) * m_scale);
}

void GameObjectMapView::Draw(const orin::math::vector2s& origin, const FloatRect& clip,
                             const boost::shared_ptr<zorn::camera>&) {
  if (!m_data) {
    xAssertFailed("m_data", "MapData not set");
    return;
  }
  const float viewAlpha = float(m_color >> 24) / 255.0f;
  if (viewAlpha == 0.0f || !(m_scale > 0.0f)) return;
  if (!CheckOwner()) return;
  const std::int16_t left = xTruncateToInt16(m_owner->GetX() + float(origin.x));
  const std::int16_t bottom =
      xTruncateToInt16(float(origin.y) - float(m_data->GetHeight()) * m_scale);
  const std::int16_t top = xTruncateToInt16(float(bottom) - m_owner->GetY());
  // The map stays alive for the whole draw even if a drawing callback lets the view go.
  boost::shared_ptr<MapViewData> data = m_data;
  for (std::int32_t i = 0; i < data->GetNumLayers(); ++i) {
    boost::shared_ptr<MapLayer> layer = data->GetLayer(i);
    if (layer->alpha == 0.0f) continue;
    if (!DrawLayer(std::uint32_t(i), *layer, left, top, clip, viewAlpha)) return;
  }
}

bool GameObjectMapView::DrawLayer(std::uint32_t index, const MapLayer& layer, std::int16_t left,
                                  std::int16_t top, const FloatRect& clip, float viewAlpha) {
  const std::int16_t kx = xTruncateToInt16(clip.x);
  const std::int16_t ky = xTruncateToInt16(clip.y);
  const std::int16_t kw = xTruncateToInt16(clip.width);
  const std::int16_t kh = xTruncateToInt16(clip.height);
  const float tileW = float(layer.width) * m_scale;
  const float tileH = float(layer.height) * m_scale;
  if (!(tileW > 0.0f && tileH > 0.0f)) return true;  // no cells of that size were read
  const std::int16_t startX = xTruncateToInt16(layer.scroll_x * float(left) + float(layer.x));
  const std::int16_t startY = xTruncateToInt16(layer.scroll_y * float(top) + float(layer.y));
  const std::int16_t blockW = xTruncateToInt16(float(layer.columns) * tileW);
  const std::int16_t blockH = xTruncateToInt16(float(layer.rows) * tileH);
  const std::int16_t periodX = std::int16_t(std::int64_t(layer.width) * layer.columns);
  const std::int16_t periodY = std::int16_t(std::int64_t(layer.height) * layer.rows);
  // A wrapping layer repeats by its period and block; one whose 16-bit period or block
  // is 0 or negative could never step past the visible area and is drawn once.
  const bool wrapX = layer.wrap_x && periodX > 0 && blockW > 0;
  const bool wrapY = layer.wrap_y && periodY > 0 && blockH > 0;

  // Only cells that hold a segment can be drawn: the row and column loops stop at the
  // segment list, whatever rows and columns the file gave.
  const std::int64_t segments = layer.GetNumSegments();
  const std::int64_t columns = std::min<std::int64_t>(std::max(layer.columns, 0), segments);
  if (columns <= 0) return true;
  const std::int64_t rows = std::min<std::int64_t>(std::max(layer.rows, 0),
                                                   (segments + layer.columns - 1) / layer.columns);
  const SpriteDrawInfo defaults;
  const float alpha = viewAlpha * layer.alpha;
  // A tile may be a user graphic whose script function removes or destroys this view.
  const boost::weak_ptr<bool> alive = m_alive;
  bool ended = false;

  auto drawTile = [&](GraphicAsset* tile, float tx, float ty) {
    FloatRect dest(tx, ty, tileW, tileH);
    if (!xClipRectToRect(dest, clip)) return;
    const _xRECT r = tile->GetRect();
    const float fx = float(r.w) / tileW;
    const float fy = float(r.h) / tileH;
    SpriteDrawInfo info(defaults);
    info.SetSourceRectF(float(r.x) + (dest.x - tx) * fx, float(r.y) + (dest.y - ty) * fy,
                        dest.width * fx, dest.height * fy);
    info.SetDestRectF(dest.x, dest.y, dest.width, dest.height);
    info.SetAlpha(alpha);
    info.SetRenderState(m_stencil);
    const int result = tile->Draw(info);
    ended = alive.expired();
    if (!ended && result == 0) ++m_tilesDrawn;
  };
  // One pass over the columns of a row: the cells that may touch the clip.
  auto columnsPass = [&](std::int64_t row, std::int64_t x, float ty) {
    std::int64_t first, last;
    VisibleRange(double(x), tileW, clip.x, double(clip.x) + clip.width, columns, first, last);
    for (std::int64_t column = first; column <= last && !ended; ++column) {
      // Held for its draw: a script tile may unload its group while it draws.
      const std::shared_ptr<GraphicAsset> tile =
          m_data->GetSegment(index, std::uint32_t(row), std::uint32_t(column));
      if (tile) drawTile(tile.get(), float(column) * tileW + float(x), ty);
    }
  };

  // The end of a row's passes: the first copy start at or past the clip's right edge.
  const std::int64_t rightEdge = std::int64_t(kx) + kw;
  auto rowEnd = [&](std::int64_t aligned) {
    const std::int64_t passes =
        aligned + blockW >= rightEdge ? 1 : (rightEdge - aligned + blockW - 1) / blockW;
    return aligned + passes * blockW;
  };
  // Where a row that draws nothing leaves the horizontal start, rows at a time.
  auto skipRows = [&](std::int64_t x, std::int64_t count) {
    return wrapX ? SkipRows(x, count,
                            [&](std::int64_t at) { return rowEnd(AlignToEdge(at, kx, periodX)); })
                 : x;
  };

  std::int64_t y = startY;
  if (wrapY) y = AlignToEdge(y, ky, periodY);
  std::int64_t x = startX;
  for (;;) {
    std::int64_t firstRow, lastRow;
    VisibleRange(double(y), tileH, clip.y, double(clip.y) + clip.height, rows, firstRow, lastRow);
    x = skipRows(x, firstRow);
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
      if (wrapX) x = AlignToEdge(x, kx, periodX);
      const float ty = float(row) * tileH + float(y);
      for (;;) {
        columnsPass(row, x, ty);
        if (ended) return false;
        if (!wrapX) break;
        x += blockW;
        if (x >= rightEdge) break;
      }
    }
    if (!wrapY) break;
    // The rows after the visible ones still move the start the next copy begins from.
    x = skipRows(x, std::int64_t(layer.rows) - std::max(lastRow + 1, firstRow));
    y += blockH;
    if (y >= std::int64_t(ky) + kh) break;
  }
  return true;
}
