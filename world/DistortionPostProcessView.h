#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/GameObjectView.h"

namespace zorn {
namespace postprocess {
class abstract_effect;
}
}  // namespace zorn

// View type "Distortion": the parameters of a screen-distortion ring and, for the kind
// "ring", the post-process effect that renders such a ring. It draws nothing itself and
// its bounds are a fixed box around the owner; the special effects drive its setters.
class DistortionPostProcessView : public GameObjectView {
 public:
  // The parameter string is the kind; only "ring" (exactly) makes an effect.
  static boost::shared_ptr<GameObjectView> Create(const cString& kind);

  explicit DistortionPostProcessView(const cString& kind);
  ~DistortionPostProcessView() override;

  // Stored on the view; the effect is not told.
  void SetSize(float width, float height);
  void SetCenterRadius(float radius) { m_centerRadius = radius; }
  void SetRingWidth(float width) { m_ringWidth = width; }
  void SetDistortionStrength(float strength) { m_distortionStrength = strength; }

  const cString& GetKind() const { return m_kind; }
  const boost::shared_ptr<zorn::postprocess::abstract_effect>& GetEffect() const {
    return m_effect;
  }
  const orin::math::vector2f& GetSize() const { return m_size; }
  float GetCenterRadius() const { return m_centerRadius; }
  float GetRingWidth() const { return m_ringWidth; }
  float GetDistortionStrength() const { return m_distortionStrength; }

  void Draw(const orin::math::vector2s&, const FloatRect&,
            const boost::shared_ptr<zorn::camera>&) override {}
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override { UpdateBounds(); }
  // 20 x 20 around the owner, times the scale, whatever the size says.
  void UpdateBounds() override;

 private:
  cString m_kind;
  boost::shared_ptr<zorn::postprocess::abstract_effect> m_effect;
  orin::math::vector2f m_size;
  float m_centerRadius;
  float m_ringWidth;
  float m_distortionStrength;
};
