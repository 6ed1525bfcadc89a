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
    // Said once for the view: its draws come every frame.
    if (xFirstTelling(m_toldNoData)) xAssertFailed("m_data", "MapData not set");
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

// One layer's draw: its tiles' size and place, the copies of a wrapping layer (by its
// period and block) that the clip needs, and whether a tile's script ended the view's draw.
class GameObjectMapView::LayerDraw {
 public:
  LayerDraw(GameObjectMapView& view, std::uint32_t index, const MapLayer& layer, std::int16_t left,
            std::int16_t top, const FloatRect& clip, float viewAlpha)
      : m_view(view),
        m_index(index),
        m_layer(layer),
        m_clip(clip),
        m_kx(xTruncateToInt16(clip.x)),
        m_ky(xTruncateToInt16(clip.y)),
        m_kw(xTruncateToInt16(clip.width)),
        m_kh(xTruncateToInt16(clip.height)),
        m_tileW(float(layer.width) * view.m_scale),
        m_tileH(float(layer.height) * view.m_scale),
        m_startX(xTruncateToInt16(layer.scroll_x * float(left) + float(layer.x))),
        m_startY(xTruncateToInt16(layer.scroll_y * float(top) + float(layer.y))),
        m_blockW(xTruncateToInt16(float(layer.columns) * m_tileW)),
        m_blockH(xTruncateToInt16(float(layer.rows) * m_tileH)),
        m_periodX(std::int16_t(std::int64_t(layer.width) * layer.columns)),
        m_periodY(std::int16_t(std::int64_t(layer.height) * layer.rows)),
        // A wrapping layer repeats by its period and block; one whose 16-bit period or
        // block is 0 or negative could never step past the visible area and is drawn once.
        m_wrapX(layer.wrap_x && m_periodX > 0 && m_blockW > 0),
        m_wrapY(layer.wrap_y && m_periodY > 0 && m_blockH > 0),
        m_rightEdge(std::int64_t(m_kx) + m_kw),
        m_alpha(viewAlpha * layer.alpha),
        m_alive(view.m_alive) {
    // Only cells that hold a segment can be drawn: the row and column loops stop at the
    // segment list, whatever rows and columns the file gave.
    const std::int64_t segments = layer.GetNumSegments();
    m_columns = std::min<std::int64_t>(std::max(layer.columns, 0), segments);
    if (m_columns > 0) {
      m_rows = std::min<std::int64_t>(std::max(layer.rows, 0),
                                      (segments + layer.columns - 1) / layer.columns);
    }
  }

  // False when the view ended during the draw.
  bool Draw() {
    // No cells of that size were read, or no cell holds a segment.
    if (!(m_tileW > 0.0f && m_tileH > 0.0f) || m_columns <= 0) return true;
    std::int64_t y = m_wrapY ? AlignToEdge(m_startY, m_ky, m_periodY) : m_startY;
    std::int64_t x = m_startX;
    for (;;) {
      if (!DrawBlock(y, x)) return false;
      if (!m_wrapY) break;
      y += m_blockH;
      if (y >= std::int64_t(m_ky) + m_kh) break;
    }
    return true;
  }

 private:
  // One copy of the layer's rows from y: the rows that may touch the clip. The horizontal
  // start x moves on as it would over every row, the ones not drawn too.
  bool DrawBlock(std::int64_t y, std::int64_t& x) {
    std::int64_t firstRow, lastRow;
    VisibleRange(double(y), m_tileH, m_clip.y, double(m_clip.y) + m_clip.height, m_rows, firstRow,
                 lastRow);
    x = StartAfterRows(x, firstRow);
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
      if (!DrawRow(row, y, x)) return false;
    }
    if (m_wrapY) {
      // The rows after the visible ones still move the start the next copy begins from.
      x = StartAfterRows(x, std::int64_t(m_layer.rows) - std::max(lastRow + 1, firstRow));
    }
    return true;
  }

  // A row in as many copies across as the clip needs.
  bool DrawRow(std::int64_t row, std::int64_t y, std::int64_t& x) {
    if (m_wrapX) x = AlignToEdge(x, m_kx, m_periodX);
    const float ty = float(row) * m_tileH + float(y);
    for (;;) {
      DrawColumns(row, x, ty);
      if (m_ended) return false;
      if (!m_wrapX) return true;
      x += m_blockW;
      if (x >= m_rightEdge) return true;
    }
  }

  // One pass over the columns of a row: the cells that may touch the clip.
  void DrawColumns(std::int64_t row, std::int64_t x, float ty) {
    std::int64_t first, last;
    VisibleRange(double(x), m_tileW, m_clip.x, double(m_clip.x) + m_clip.width, m_columns, first,
                 last);
    for (std::int64_t column = first; column <= last && !m_ended; ++column) {
      // Held for its draw: a script tile may unload its group while it draws.
      const std::shared_ptr<GraphicAsset> tile =
          m_view.m_data->GetSegment(m_index, std::uint32_t(row), std::uint32_t(column));
      if (tile) DrawTile(tile.get(), float(column) * m_tileW + float(x), ty);
    }
  }

  // A tile cut at the clip, its source cut in proportion. A tile may be a user graphic
  // whose script function removes or destroys the view: nothing of it is read after that.
  void DrawTile(GraphicAsset* tile, float tx, float ty) {
    FloatRect dest(tx, ty, m_tileW, m_tileH);
    if (!xClipRectToRect(dest, m_clip)) return;
    const _xRECT r = tile->GetRect();
    const float fx = float(r.w) / m_tileW;
    const float fy = float(r.h) / m_tileH;
    SpriteDrawInfo info(m_defaults);
    info.SetSourceRectF(float(r.x) + (dest.x - tx) * fx, float(r.y) + (dest.y - ty) * fy,
                        dest.width * fx, dest.height * fy);
    info.SetDestRectF(dest.x, dest.y, dest.width, dest.height);
    info.SetAlpha(m_alpha);
    info.SetRenderState(m_view.m_stencil);
    const int result = tile->Draw(info);
    m_ended = m_alive.expired();
    if (!m_ended && result == 0) ++m_view.m_tilesDrawn;
  }

  // The end of a row's passes: the first copy start at or past the clip's right edge.
  std::int64_t RowEnd(std::int64_t aligned) const {
    const std::int64_t passes =
        aligned + m_blockW >= m_rightEdge ? 1 : (m_rightEdge - aligned + m_blockW - 1) / m_blockW;
    return aligned + passes * m_blockW;
  }

  // Where rows that draw nothing leave the horizontal start, rows at a time.
  std::int64_t StartAfterRows(std::int64_t x, std::int64_t count) const {
    if (!m_wrapX) return x;
    return SkipRows(x, count,
                    [&](std::int64_t at) { return RowEnd(AlignToEdge(at, m_kx, m_periodX)); });
  }

  GameObjectMapView& m_view;
  const std::uint32_t m_index;
  const MapLayer& m_layer;
  const FloatRect& m_clip;
  const std::int16_t m_kx, m_ky, m_kw, m_kh;
  const float m_tileW, m_tileH;
  const std::int16_t m_startX, m_startY;
  const std::int16_t m_blockW, m_blockH;
  const std::int16_t m_periodX, m_periodY;
  const bool m_wrapX, m_wrapY;
  const std::int64_t m_rightEdge;
  const float m_alpha;
  const boost::weak_ptr<bool> m_alive;
  const SpriteDrawInfo m_defaults;
  std::int64_t m_columns = 0;
  std::int64_t m_rows = 0;
  bool m_ended = false;
};

bool GameObjectMapView::DrawLayer(std::uint32_t index, const MapLayer& layer, std::int16_t left,
                                  std::int16_t top, const FloatRect& clip, float viewAlpha) {
  return LayerDraw(*this, index, layer, left, top, clip, viewAlpha).Draw();
}
