/*
 * Shows a ring distortion at a game object's place on the screen by listing a post-process effect
 * for the frame. The setters store numbers that reach the effect at the next Draw.
 */
#include "world/DistortionPostProcessView.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "zorn/camera.h"
#include "zorn/distortion_effect.h"

boost::shared_ptr<GameObjectView> DistortionPostProcessView::Create(const cString& kind) {
  return boost::make_shared<DistortionPostProcessView>(kind);
}

DistortionPostProcessView::DistortionPostProcessView(const cString& kind)
    : m_kind(kind),
      m_size(10.0f, 10.0f),
      m_centerRadius(0.2f),
      m_ringWidth(0.5f),
      m_distortionStrength(1.0f) {
  // Any other kind leaves the effect null: the setters still store their values, but Draw and the
  // destructor return at once.
  if (kind == cString("ring"))
    m_effect = zorn::postprocess::create_effect(cString("distortion"), cString("ring"));
}

DistortionPostProcessView::~DistortionPostProcessView() {
  if (!m_effect) return;
  std::vector<boost::shared_ptr<zorn::postprocess::abstract_effect>>& listed =
      zorn::postprocess::effects;
  // The list shares ownership, so without this the effect would outlive its view there until the
  // list is next emptied.
  listed.erase(std::remove(listed.begin(), listed.end(), m_effect), listed.end());
}

void DistortionPostProcessView::Draw(const orin::math::vector2s& origin, const FloatRect&,
                                     const boost::shared_ptr<zorn::camera>& camera) {
  if (!m_effect || (m_color >> 24) == 0) return;
  if (camera && camera->is_shadow_camera()) return;
  if (!CheckOwner()) return;
  const orin::math::vector2f centre = ScreenPosition(origin);
  // With size 10 x 10, scale 2 and the centre at (100, 50), the corners are (90, 40) and (110,
  // 60).
  const float halfWidth = 0.5f * m_size.x * m_scale;
  const float halfHeight = 0.5f * m_size.y * m_scale;
  m_effect->set_points(orin::math::vector2f(centre.x - halfWidth, centre.y - halfHeight),
                       orin::math::vector2f(centre.x + halfWidth, centre.y + halfHeight));
  m_effect->set_distance(m_centerRadius);
  m_effect->set_width(m_ringWidth);
  m_effect->set_strength(m_distortionStrength);
  // Drawn twice in a frame, the ring still distorts once.
  std::vector<boost::shared_ptr<zorn::postprocess::abstract_effect>>& listed =
      zorn::postprocess::effects;
  if (std::find(listed.begin(), listed.end(), m_effect) == listed.end()) listed.push_back(m_effect);
}

void DistortionPostProcessView::SetSize(float width, float height) {
  m_size = orin::math::vector2f(width, height);
}

void DistortionPostProcessView::UpdateBounds() {
  // At scale 2 the box starts at (-20, -20) and measures 40 x 40.
  m_bounds = FloatRect(-10.0f * m_scale, -10.0f * m_scale, 20.0f * m_scale, 20.0f * m_scale);
}
