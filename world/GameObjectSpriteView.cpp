/*
 * Shows one cell of a sprite sheet at its owner's place, chosen by a clock that runs through a
 * named animation. SetAnimation picks the animation and sets the clock to 0; Update moves the
 * clock and works out the source cell, the scaled destination relative to the owner, the rotation
 * and the bounds. Draw takes those results as they are, so a newly selected animation needs an
 * Update before its own frame is drawn.
 */
#include "world/GameObjectSpriteView.h"

#include <boost/make_shared.hpp>
#include <cmath>

#include "foundation/Debug.h"
#include "game/GameObject.h"
#include "render2d/Bitmap.h"
#include "render2d/SpriteData.h"
#include "render2d/SpriteDrawInfo.h"
#include "render2d/SpriteManager.h"

boost::shared_ptr<GameObjectView> GameObjectSpriteView::Create(const cString& sprite) {
  return boost::make_shared<GameObjectSpriteView>(
      SpriteManager::GetInstance()->GetSpriteData(sprite));
}

GameObjectSpriteView::GameObjectSpriteView(const boost::shared_ptr<SpriteData>& data)
    : m_data(data), m_pAnimation(nullptr), m_rotation(0.0f), m_animTime(0) {
  ASSERT(m_data, "");
}

void GameObjectSpriteView::CheckData() const {
  ASSERT(m_data, "Invalid sprite data");
  if (m_data) ASSERT(m_data->GetBM().lock(), "Invalid bitmap data");
}

void GameObjectSpriteView::SetAnimation(const cString& name) {
  if (!m_data) {
    xAssertFailed("m_data", "");
    return;
  }
  const SpriteAnimation* animation = m_data->FindAnimation(name);
  ASSERTF(animation, "No animation found with name %s for sprite %s", name.ToUTF8().c_str(),
          m_data->GetName().ToUTF8().c_str());
  // An unknown name is stored too, along with a null m_pAnimation, which makes Update and Draw
  // return early.
  m_animationName = name;
  m_pAnimation = animation;
  m_animTime = 0;
  m_toldNotDrawable = false;
}

void GameObjectSpriteView::Update(std::uint32_t elapsed) {
  if (!m_pAnimation || !m_data) return;
  // Signed 32-bit time, wrapping as the clock's sum does.
  m_animTime = std::int32_t(std::uint32_t(m_animTime) + elapsed);
  const std::int64_t duration = m_pAnimation->GetTotalDuration();
  // A time equal to the duration still belongs to the run: with a duration of 1000, time 1000 gets
  // a frame and 1001 starts again. The lower limit catches a sum that wrapped past the int32
  // maximum and came out negative.
  if (m_animTime > duration || m_animTime < -duration) {
    // The animation starts again; the time beyond its end is dropped.
    m_animTime = 0;
    // An animation of zero duration restarts as soon as its time leaves 0, so it would otherwise
    // raise the event on nearly every update.
    if (duration > 0) RaiseAnimationFinished(m_animationName);
  }
  SpriteFrameInfo frame;
  frame.angle = m_dir;
  m_pAnimation->GetFrame(m_animTime, frame);
  m_source = FloatRect(frame.sourceX, frame.sourceY, frame.width, frame.height);
  m_dest = FloatRect(float(frame.offsetX) * m_scale, float(frame.offsetY) * m_scale,
                     float(frame.drawnWidth) * m_scale, float(frame.drawnHeight) * m_scale);
  // Sprite data that does not rotate gives exactly 0, the value that lets Draw cut the frame at
  // the visible area.
  m_rotation = m_data->GetRotate() ? frame.angle : 0.0f;
  // Mirrors the rectangle about the owner: x 10 with width 30 spans 10 to 40 and becomes -40 to
  // -10.
  if (m_flip) m_dest.x = -m_dest.x - m_dest.width;
  UpdateBounds();
}

void GameObjectSpriteView::UpdateBounds() {
  ASSERT(m_data, "");
  ASSERT(m_pAnimation, "No animation set for sprite");
  // The bounds of the last successful call stay in place.
  if (!m_data || !m_pAnimation) return;
  const orin::math::vector2s padding = m_pAnimation->GetBoundPadding();
  const float px = float(padding.x) * m_scale;
  const float py = float(padding.y) * m_scale;
  // Padding is scaled like the frame and grows both sides: 4 at scale 2 moves the corner by -8 and
  // adds 16 to the size.
  const FloatRect padded(m_dest.x - px, m_dest.y - py, m_dest.width + 2.0f * px,
                         m_dest.height + 2.0f * py);
  // The corner turned about the owner, then the box around the rectangle turned about it.
  const float a = -m_rotation;
  const float c = std::cos(a);
  const float s = std::sin(a);
  m_bounds = FloatRect(padded.x * c - padded.y * s, padded.x * s + padded.y * c, padded.width,
                       padded.height);
  m_bounds = xTransformedRectBounds(m_bounds, orin::math::vector2f(0.0f, 0.0f), a);
}

void GameObjectSpriteView::Draw(const orin::math::vector2s& origin, const FloatRect& clip,
                                const boost::shared_ptr<zorn::camera>&) {
  if (!m_pAnimation || !m_data) {
    // Said once for the view (its draws come every frame), again once an animation is set.
    if (xFirstTelling(m_toldNotDrawable)) {
      ASSERT(m_data, "");
      ASSERT(m_pAnimation, "");
    }
    return;
  }
  if ((m_color >> 24) == 0) return;
  if (!CheckOwner()) return;
  // A sheet whose bitmap has been released is not drawn.
  boost::shared_ptr<Bitmap> bitmap = m_data->GetBM().lock();
  if (!bitmap) return;
  const orin::math::vector2f s = ScreenPosition(origin);
  FloatRect dest(m_dest.x + s.x, m_dest.y + s.y, m_dest.width, m_dest.height);
  FloatRect source = m_source;
  SpriteDrawInfo info;
  info.SetRotation(m_rotation);
  const orin::math::vector2s centre = m_pAnimation->GetOrigin();
  info.SetRotationCentre(float(centre.x), float(centre.y));
  info.SetColor(m_color);
  info.SetLayer(int16_t(m_sortingValue));
  info.SetFlags(m_flip);
  info.SetRenderState(m_stencil);
  // The clip rectangle is upright, so it can not cut a turned frame by a plain rectangle; such a
  // frame goes to the bitmap whole.
  if (m_rotation == 0.0f) {
    // Unrotated frames are cut at the visible area, the source in step with the
    // destination. A frame of no size draws nothing.
    if (!(dest.width > 0.0f && dest.height > 0.0f)) return;
    // Sheet units per screen unit, with both divisors above zero here. A cell 32 wide drawn 64
    // wide gives 0.5, so losing 10 on the left moves the source by 5 and leaves 27 of its width.
    const float kx = source.width / dest.width;
    const float ky = source.height / dest.height;
    // The clip changes dest in place, and the source shift needs the corner from before the cut.
    const FloatRect whole = dest;
    if (!xClipRectToRect(dest, clip)) return;
    source = FloatRect(source.x + (dest.x - whole.x) * kx, source.y + (dest.y - whole.y) * ky,
                       dest.width * kx, dest.height * ky);
  }
  info.SetSourceRectF(source.x, source.y, source.width, source.height);
  info.SetDestRectF(dest.x, dest.y, dest.width, dest.height);
  bitmap->Draw(info);
}
