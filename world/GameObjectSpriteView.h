#pragma once
// GameObjectSpriteView: the view of type "Sprite".

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"
#include "game/GameObjectView.h"

class SpriteAnimation;
class SpriteData;

// View type "Sprite": plays the named animations of a sprite file. Each update advances
// the animation's clock by the elapsed time and takes the frame's cell, placement and
// rotation; an animation that runs out starts again from 0 and raises "AnimationFinished".
// The frame is drawn from the sprite sheet, cut at the visible area when it is not
// rotated. The view keeps the sprite data alive; the sheet's bitmap is the asset system's
// and is locked for each draw (a sheet that has gone draws nothing).
class GameObjectSpriteView : public GameObjectView {
 public:
  // The parameter string is the sprite's name (SpriteManager reads its file on first use).
  static boost::shared_ptr<GameObjectView> Create(const cString& sprite);

  explicit GameObjectSpriteView(const boost::shared_ptr<SpriteData>& data);

  // Reports missing sprite data and a sheet whose bitmap has gone; nothing calls it.
  virtual void CheckData() const;

  const boost::shared_ptr<SpriteData>& GetData() const { return m_data; }
  const cString& GetAnimationName() const { return m_animationName; }
  const SpriteAnimation* GetAnimation() const { return m_pAnimation; }
  std::int32_t GetAnimationTime() const { return m_animTime; }
  float GetRotation() const { return m_rotation; }
  const FloatRect& GetSource() const { return m_source; }
  const FloatRect& GetDest() const { return m_dest; }

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  // Selects the animation (even the current one) from time 0; a name the sprite lacks is
  // reported and leaves the view without animation.
  void SetAnimation(const cString& name) override;
  void Update(std::uint32_t elapsed) override;
  // The padded frame box, turned by the frame's rotation.
  void UpdateBounds() override;

 private:
  boost::shared_ptr<SpriteData> m_data;
  cString m_animationName;
  const SpriteAnimation* m_pAnimation;
  float m_rotation;
  FloatRect m_source;
  FloatRect m_dest;
  std::int32_t m_animTime;
  // A draw found no sprite data or no animation and said so.
  bool m_toldNotDrawable = false;
};
