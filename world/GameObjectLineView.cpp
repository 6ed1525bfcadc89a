/*
 * Keeps a segment as two 16-bit points relative to the owner, and draws and hit-tests it from
 * there. Every setter ends in UpdateBounds, so the box that Intersects checks first follows the
 * points. Draw and Intersects read the owner's position anew on each call and do nothing without
 * an owner.
 */
#include "world/GameObjectLineView.h"

#include <boost/make_shared.hpp>
#include <cmath>
#include <cstdlib>

#include "game/GameObject.h"
#include "zorn/OrinGraphics.h"

namespace {
// A point as the facade takes it: x in the low half, y in the high half.
std::uint32_t Pack(const orin::math::vector2s& p) {
  // Going through uint16 stops a negative x from sign-extending over the y half: (-1, 2) packs to
  // 0x0002FFFF.
  return std::uint32_t(std::uint16_t(p.x)) | std::uint32_t(std::uint16_t(p.y)) << 16;
}
}  // namespace

boost::shared_ptr<GameObjectView> GameObjectLineView::Create(const cString&) {
  return boost::make_shared<GameObjectLineView>();
}

GameObjectLineView::GameObjectLineView() : m_width(5.0f) {}

void GameObjectLineView::SetStart(int x, int y) {
  SetStart(orin::math::vector2s(std::int16_t(x), std::int16_t(y)));
}

void GameObjectLineView::SetStart(const orin::math::vector2s& point) {
  m_start = point;
  UpdateBounds();
}

void GameObjectLineView::SetEnd(int x, int y) {
  SetEnd(orin::math::vector2s(std::int16_t(x), std::int16_t(y)));
}

void GameObjectLineView::SetEnd(const orin::math::vector2s& point) {
  m_end = point;
  UpdateBounds();
}

void GameObjectLineView::SetWidth(float width) {
  m_width = width;
  UpdateBounds();
}

void GameObjectLineView::UpdateBounds() {
  const int w = std::abs(int(m_end.x) - int(m_start.x));
  const int h = std::abs(int(m_end.y) - int(m_start.y));
  // Integer halves round toward zero: a width of 5 gives a box from -2 to 3.
  m_bounds = FloatRect(float(-w / 2), float(-h / 2), float(w), float(h));
}

void GameObjectLineView::Draw(const orin::math::vector2s& origin, const FloatRect& clip,
                              const boost::shared_ptr<zorn::camera>&) {
  if (!CheckOwner()) return;
  const int ox = xTruncateToInt16(m_owner->GetX());
  const int oy = xTruncateToInt16(m_owner->GetY());
  // Owner space has y up and the screen y down, hence the subtraction: origin (400, 300), owner
  // (10, 20) and start (0, 5) give (410, 275).
  orin::math::vector2s p1(std::int16_t(origin.x + m_start.x + ox),
                          std::int16_t(origin.y - (m_start.y + oy)));
  orin::math::vector2s p2(std::int16_t(origin.x + m_end.x + ox),
                          std::int16_t(origin.y - (m_end.y + oy)));
  if (!xClipSegmentToRect(clip, p1, p2)) return;
  OrinGraphics* graphics = xGetGraphics();
  if (!graphics) return;
  graphics->DrawLinePoints(Pack(p1), Pack(p2), m_color, m_width * m_scale);
}

bool GameObjectLineView::Intersects(const orin::math::vector2s& point) const {
  if (!CheckOwner()) return false;
  const int dx = xTruncateToInt16(float(point.x) - m_owner->GetX());
  const int dy = xTruncateToInt16(float(point.y) - m_owner->GetY());
  const float fx = float(dx);
  const float fy = float(dy);
  if (!(m_bounds.x < fx && fx < m_bounds.x + m_bounds.width && m_bounds.y < fy &&
        fy < m_bounds.y + m_bounds.height))
    return false;
  // In 64 bits, since ends up to 65535 apart on each axis square to more than 32 bits hold.
  const std::int64_t ex = std::int64_t(m_end.x) - m_start.x;
  const std::int64_t ey = std::int64_t(m_end.y) - m_start.y;
  const std::int64_t length2 = ex * ex + ey * ey;
  if (length2 == 0) return false;
  // The cross product over the length is the signed distance to the endless line; the box test
  // above limits its ends. From (0, 0) to (30, 40), the point (10, 10) gives 100 / 50 = 2, a hit
  // at width 5 and scale 1, where half is 2.5.
  const double d =
      double((m_start.y - dy) * ex - (m_start.x - dx) * ey) / std::sqrt(double(length2));
  const double half = double(m_width * m_scale * 0.5f);
  return -half < d && d < half;
}
