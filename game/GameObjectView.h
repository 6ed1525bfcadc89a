#pragma once
// GameObjectView: the base of the visible sides of game objects.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>

#include "foundation/Geometry.h"
#include "foundation/Rect.h"
#include "foundation/String.h"
#include "foundation/Vector.h"
#include "zorn/StencilState.h"

class GameObject;
namespace zorn {
class camera;
}

// The visible side of a game object: the base of the world's view kinds (text, sprite,
// line, map, 3D model and the others, made by the view factory). A view keeps what every
// kind shares: its local bounds, the owner link, scale, colour and alpha, flip, facing
// direction (optionally turned towards the owner's motion), draw order, a stencil state,
// the time rate and time stamps of its updates, per-event script callbacks and the
// "AnimationFinished" event of the animated kinds.
//
// A view has at most one owner, stored as a plain pointer; the owner clears it when it
// lets the view go or is deleted. Views are held by boost::shared_ptr (the owner, script
// handles, special effects).
//
// Coordinates: a view is drawn with an origin, the screen position of world point (0, 0);
// world y grows upwards, screen y downwards, so the owner's screen position S is
// (origin.x + owner x, origin.y - owner y). Local bounds are measured from S, rightwards
// and downwards.
//
// The operations that read the owner's position report a view without owner
// ("GameObjectView doesnt have an owner") and then answer 0, false or an empty rectangle.
class GameObjectView {
 public:
  // A script's callback for a view event: the owner and three numbers. Stored per event
  // name; no view operation calls them.
  typedef boost::function<void(GameObject*, float, float, float)> EventCallback;

  GameObjectView();
  virtual ~GameObjectView();

  GameObjectView(const GameObjectView&) = delete;
  GameObjectView& operator=(const GameObjectView&) = delete;

  // Draws the view for a frame: origin is the screen position of world point (0, 0), clip
  // the visible area of the world on screen, camera the world's camera (the 3D model
  // view draws with it).
  virtual void Draw(const orin::math::vector2s& origin, const FloatRect& clip,
                    const boost::shared_ptr<zorn::camera>& camera) = 0;
  // True when the point lies strictly inside the bounds placed at the owner (screen y
  // downwards: the point's y is measured upwards from the owner). Never per pixel.
  virtual bool Intersects(const orin::math::vector2s& point) const;
  virtual void SetAnimation(const cString& name) = 0;
  // Advances the view's own clock by the elapsed (already scaled) milliseconds.
  virtual void Update(std::uint32_t elapsed) = 0;
  virtual void UpdateBounds() = 0;
  // True for the kinds that draw through the camera Draw is given (the 3D model view). The
  // others draw flat through the sprite batcher, the same whatever the camera, so a world
  // pass from a light, which gathers only what casts shadows, leaves them out.
  virtual bool DrawsThroughCamera() const { return false; }

  // Owner. A new owner's position becomes the reference of the automatic direction.
  void SetOwner(GameObject* owner);
  GameObject* GetOwner() const { return m_owner; }
  float GetOwnerX() const;
  float GetOwnerY() const;

  // Geometry.
  const FloatRect& GetBounds() const { return m_bounds; }
  // Touching rectangles overlap; the rectangle's y is not inverted.
  bool Overlaps(const _xRECT& rect) const;
  // The bounds, each value truncated to 16 bits.
  _xRECT GetBoundingRectLocal() const;
  // The bounds moved by the owner's position, truncated likewise.
  _xRECT GetBoundingRectWorld() const;
  int16_t GetExtentsX() const;
  int16_t GetExtentsY() const;

  // Appearance.
  void SetScale(float scale);
  float GetScale() const { return m_scale; }
  // Replaces red, green and blue (low 8 bits of each) and keeps alpha.
  void SetColor(int r, int g, int b);
  // Alpha first.
  void SetColor(int a, int r, int g, int b);
  std::uint32_t GetColor() const { return m_color; }
  // The alpha byte becomes the low 8 bits of alpha x 255, truncated.
  void SetAlpha(float alpha);
  float GetAlpha() const;
  void SetFlip(bool flip) { m_flip = flip; }
  bool GetFlip() const { return m_flip; }
  void SetSortingValue(std::int32_t value) { m_sortingValue = value; }
  std::int32_t GetSortingValue() const { return m_sortingValue; }
  void SetStencilWriteOps(stencil_op::Enum fail, stencil_op::Enum depthFail, stencil_op::Enum pass,
                          std::uint32_t writeMask);
  void SetStencilFunction(stencil_func::Enum function, std::uint32_t readMask);
  void SetStencilRefValue(std::uint32_t value);
  const StencilState& GetStencilState() const { return m_stencil; }

  // Direction, kept in [0, 2pi).
  void SetDir(float angle);
  float GetDir() const { return m_dir; }
  void SetAutoDir(bool autoDir) { m_autoDir = autoDir; }
  bool GetAutoDir() const { return m_autoDir; }
  // Stored; nothing reads it.
  void SetMaxRotation(float maxRotation) { m_maxRotation = maxRotation; }
  float GetMaxRotation() const { return m_maxRotation; }

  // Time. Advance takes the game time it is given; the first advance of a view measures
  // 0 ms. StartAnimation selects the animation, then advances to the game clock's time.
  void Advance(std::uint32_t now);
  void StartAnimation(const cString& name);
  // A negative rate is ignored; 0 freezes the view's clock.
  void SetTimeRate(float rate);
  float GetTimeRate() const { return m_timeRate; }
  std::uint32_t GetTimeStamp() const { return m_time; }

  // Queues "AnimationFinished" (attribute "animation" = name) for the owner; a view
  // without owner raises nothing.
  void RaiseAnimationFinished(const cString& name);
  // Stores the callback under the event name, replacing an earlier one.
  void RegisterEventCallback(const cString& event, const EventCallback& callback);
  void ClearEventCallback(const cString& event);
  bool HasEventCallback(const cString& event) const;
  // A copy of the callback stored under the event name (empty for none): a call of the copy
  // runs to its end whatever the callback registers or clears.
  EventCallback GetEventCallback(const cString& event) const;

  // 2pi as a single-precision value, the period of directions.
  static constexpr float kTwoPi = 6.2831854820251465f;

 protected:
  // Reports a view without owner; true when there is one.
  bool CheckOwner() const;
  // The owner's screen position for the origin (the owner must be set).
  orin::math::vector2f ScreenPosition(const orin::math::vector2s& origin) const;

  FloatRect m_bounds;
  GameObject* m_owner;
  std::int32_t m_sortingValue;
  float m_dir;
  bool m_autoDir;
  bool m_flip;
  float m_lastOwnerX;
  float m_lastOwnerY;
  float m_maxRotation;
  float m_scale;
  std::uint32_t m_color;
  StencilState m_stencil;

 private:
  // The automatic direction: towards the owner's motion since the last reference point.
  void TakeDirection();
  void AdvanceTo(std::uint32_t now);

  std::map<cString, EventCallback> m_eventCallbacks;
  std::uint32_t m_time;
  std::uint32_t m_prevTime;
  // Unset until the first advance, which measures 0 ms whatever game time it brings.
  bool m_hasTimeStamp;
  float m_timeRate;
};
