#pragma once
// GameObjectLineView: the view of type "Line".

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "game/GameObjectView.h"

// View type "Line": a straight line of a width and colour between two points held
// relative to the owner in world orientation (y up), drawn through the graphics facade
// and cut at the visible area. Its bounds are the segment's box centred on the owner, and
// its hit test accepts points strictly inside those bounds and closer to the line than
// half its width, so clicks pass through horizontal and vertical lines.
class GameObjectLineView : public GameObjectView {
 public:
  // The parameter string is not used.
  static boost::shared_ptr<GameObjectView> Create(const cString& parameters);

  GameObjectLineView();

  // Each value truncated to 16 bits; the bounds follow.
  void SetStart(int x, int y);
  void SetStart(const orin::math::vector2s& point);
  void SetEnd(int x, int y);
  void SetEnd(const orin::math::vector2s& point);
  const orin::math::vector2s& GetStart() const { return m_start; }
  const orin::math::vector2s& GetEnd() const { return m_end; }
  // Pixels before scaling; the bounds follow.
  void SetWidth(float width);
  float GetWidth() const { return m_width; }

  // Does nothing; nothing calls it.
  virtual void CheckData() const {}

  void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
            const boost::shared_ptr<zorn::camera>& camera) override;
  bool Intersects(const orin::math::vector2s& point) const override;
  void SetAnimation(const cString&) override {}
  void Update(std::uint32_t) override {}
  void UpdateBounds() override;

 private:
  orin::math::vector2s m_start;
  orin::math::vector2s m_end;
  float m_width;
};
