#pragma once
// DistortionPostProcessView: the view of type "Distortion".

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
// "ring", the post-process effect that renders such a ring. It draws no sprite: drawing it
// hands its parameters to its effect and lists the effect for the frame's post-process
// pass (the list is emptied at the end of every scene, so a view not drawn in a frame
// distorts nothing in it). Its bounds are a fixed box around the owner; the special
// effects drive its setters.
class DistortionPostProcessView : public GameObjectView {
 public:
  // The parameter string is the kind; only "ring" (exactly) makes an effect.
  static boost::shared_ptr<GameObjectView> Create(const cString& kind);

  explicit DistortionPostProcessView(const cString& kind);
  // Takes the effect off the frame's list.
  ~DistortionPostProcessView() override;

  // Stored on the view; the effect is told when the view is drawn.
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

  // Places the effect over a rectangle of the size times the scale centred on the owner's
  // screen position, gives it the centre radius, ring width and strength (fractions of
  // the rectangle's half size, as the effect takes them) and lists it once for the
  // frame. Nothing without an effect or owner, when the view is hidden (alpha 0) or in
  // the light's pass of a shadowed frame.
  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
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
