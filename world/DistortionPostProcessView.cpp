#include "world/DistortionPostProcessView.h"

#include <boost/make_shared.hpp>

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
  if (kind == cString("ring"))
    m_effect = zorn::postprocess::create_effect(cString("distortion"), cString("ring"));
}

DistortionPostProcessView::~DistortionPostProcessView() = default;

void DistortionPostProcessView::SetSize(float width, float height) {
  m_size = orin::math::vector2f(width, height);
}

void DistortionPostProcessView::UpdateBounds() {
  m_bounds = FloatRect(-10.0f * m_scale, -10.0f * m_scale, 20.0f * m_scale, 20.0f * m_scale);
}
