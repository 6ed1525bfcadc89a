/*
 * Implements the state and behaviour shared by the view kinds, leaving drawing, animation
 * selection and bounds to the derived class. Time enters through AdvanceTo, which moves the time
 * stamps, turns the view towards its owner's motion if asked to, and hands the scaled elapsed time
 * to the virtual Update. Hit tests and world rectangles combine the local bounds with the owner's
 * current position, read anew on each call. Event callbacks are only stored and copied out here.
 */
#include "game/GameObjectView.h"

#include <boost/intrusive_ptr.hpp>
#include <cmath>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "game/EventManager.h"
#include "game/GameEvent.h"
#include "game/GameObject.h"

GameObjectView::GameObjectView()
    : m_owner(nullptr),
      m_sortingValue(0),
      m_dir(0.0f),
      m_autoDir(false),
      m_flip(false),
      m_lastOwnerX(0.0f),
      m_lastOwnerY(0.0f),
      m_maxRotation(0.0f),
      m_scale(1.0f),
      m_color(0xFFFFFFFFu),
      m_time(0),
      m_prevTime(0),
      m_hasTimeStamp(false),
      m_timeRate(1.0f) {
  // The switched-off stencil block: operations Keep, compare Always, masks and
  // reference 0.
  m_stencil.readMask = 0;
}

GameObjectView::~GameObjectView() = default;

// ---------------------------------------------------------------------------
// Owner

void GameObjectView::SetOwner(GameObject* owner) {
  // No reference is taken, so the view does not keep its owner alive.
  m_owner = owner;
  // Starting from the new owner's position keeps the next TakeDirection from reading the jump from
  // the old reference as motion.
  if (owner) {
    m_lastOwnerX = owner->GetX();
    m_lastOwnerY = owner->GetY();
  }
}

bool GameObjectView::CheckOwner() const {
  ASSERT(m_owner, "GameObjectView doesnt have an owner");
  return m_owner != nullptr;
}

float GameObjectView::GetOwnerX() const { return CheckOwner() ? m_owner->GetX() : 0.0f; }

float GameObjectView::GetOwnerY() const { return CheckOwner() ? m_owner->GetY() : 0.0f; }

orin::math::vector2f GameObjectView::ScreenPosition(const orin::math::vector2s& origin) const {
  // There is no owner check here. With origin (100, 400) and an owner at (30, 50) the result is
  // (130, 350).
  return orin::math::vector2f(m_owner->GetX() + float(origin.x), float(origin.y) - m_owner->GetY());
}

// ---------------------------------------------------------------------------
// Geometry

bool GameObjectView::Intersects(const orin::math::vector2s& point) const {
  if (!CheckOwner()) return false;
  const float dx = float(point.x) - m_owner->GetX();
  // The sign flips because the bounds grow downwards: with the owner at y 50, a point at y 70
  // gives -20, above the owner.
  const float dy = -(float(point.y) - m_owner->GetY());
  return m_bounds.x < dx && dx < m_bounds.x + m_bounds.width && m_bounds.y < dy &&
         dy < m_bounds.y + m_bounds.height;
}

bool GameObjectView::Overlaps(const _xRECT& rect) const {
  if (!CheckOwner()) return false;
  // The rectangle is moved into owner-relative space, then rejected if a gap separates it from the
  // bounds on either axis.
  const float dx = float(rect.x) - m_owner->GetX();
  const float dy = float(rect.y) - m_owner->GetY();
  if (m_bounds.x > dx + float(rect.w)) return false;
  if (m_bounds.y > dy + float(rect.h)) return false;
  if (dx > m_bounds.x + m_bounds.width) return false;
  if (dy > m_bounds.y + m_bounds.height) return false;
  return true;
}

_xRECT GameObjectView::GetBoundingRectLocal() const {
  _xRECT rect;
  rect.x = xTruncateToInt16(m_bounds.x);
  rect.y = xTruncateToInt16(m_bounds.y);
  rect.w = xTruncateToInt16(m_bounds.width);
  rect.h = xTruncateToInt16(m_bounds.height);
  return rect;
}

_xRECT GameObjectView::GetBoundingRectWorld() const {
  _xRECT rect;
  if (!CheckOwner()) return rect;
  // The sum is truncated, not its parts: 0.6 + 0.6 gives 1, where truncating each first would give
  // 0.
  rect.x = xTruncateToInt16(m_bounds.x + m_owner->GetX());
  rect.y = xTruncateToInt16(m_bounds.y + m_owner->GetY());
  rect.w = xTruncateToInt16(m_bounds.width);
  rect.h = xTruncateToInt16(m_bounds.height);
  return rect;
}

int16_t GameObjectView::GetExtentsX() const {
  return CheckOwner() ? xTruncateToInt16(m_bounds.width) : int16_t(0);
}

int16_t GameObjectView::GetExtentsY() const {
  return CheckOwner() ? xTruncateToInt16(m_bounds.height) : int16_t(0);
}

// ---------------------------------------------------------------------------
// Appearance

void GameObjectView::SetScale(float scale) {
  ASSERT(scale >= 0.0f, "GameObjectView::SetScale - scaleFactor must be atleast zero");
  m_scale = scale;
  // Must follow the assignment, so that a derived UpdateBounds sees the new scale.
  UpdateBounds();
}

void GameObjectView::SetColor(int r, int g, int b) {
  // The masks make components wrap rather than clamp: 256 becomes 0 and -1 becomes 255.
  m_color = (m_color & 0xFF000000u) | (std::uint32_t(r) & 0xFFu) << 16 |
            (std::uint32_t(g) & 0xFFu) << 8 | (std::uint32_t(b) & 0xFFu);
}

void GameObjectView::SetColor(int a, int r, int g, int b) {
  m_color = (std::uint32_t(a) & 0xFFu) << 24 | (std::uint32_t(r) & 0xFFu) << 16 |
            (std::uint32_t(g) & 0xFFu) << 8 | (std::uint32_t(b) & 0xFFu);
}

void GameObjectView::SetAlpha(float alpha) {
  // 0.5 gives 127.5 and is stored as 127. Values above 1 wrap: 2.0 gives 510, whose low byte is
  // 254.
  const std::uint32_t byte = std::uint32_t(xTruncateToInt32(double(alpha * 255.0f))) & 0xFFu;
  m_color = (m_color & 0x00FFFFFFu) | byte << 24;
}

float GameObjectView::GetAlpha() const { return float(m_color >> 24) * (1.0f / 255.0f); }

void GameObjectView::SetStencilWriteOps(stencil_op::Enum fail, stencil_op::Enum depthFail,
                                        stencil_op::Enum pass, std::uint32_t writeMask) {
  // The compare function, read mask and reference value stay as they were; the other two setters
  // cover them.
  m_stencil.failOp = fail;
  m_stencil.depthFailOp = depthFail;
  m_stencil.passOp = pass;
  m_stencil.writeMask = writeMask;
}

void GameObjectView::SetStencilFunction(stencil_func::Enum function, std::uint32_t readMask) {
  m_stencil.compareFunc = function;
  m_stencil.readMask = readMask;
}

void GameObjectView::SetStencilRefValue(std::uint32_t value) {
  m_stencil.refValue = std::int32_t(value);
}

// ---------------------------------------------------------------------------
// Direction

void GameObjectView::SetDir(float angle) {
  float dir = std::fmod(angle, kTwoPi);
  // fmod keeps the sign of the angle, so -pi/2 stays negative and needs one more turn to become
  // 3pi/2.
  if (dir < 0.0f) dir += kTwoPi;
  m_dir = dir;
  // Moving the reference here means that motion made before an explicit SetDir cannot override it
  // at the next advance.
  if (m_autoDir && m_owner) {
    m_lastOwnerX = m_owner->GetX();
    m_lastOwnerY = m_owner->GetY();
  }
}

void GameObjectView::TakeDirection() {
  if (!m_autoDir) return;
  if (!CheckOwner()) return;
  const float x = m_owner->GetX();
  const float y = m_owner->GetY();
  // An owner at rest keeps its last direction; going on would divide zero by zero below.
  if (x == m_lastOwnerX && y == m_lastOwnerY) return;
  const float dx = x - m_lastOwnerX;
  const float dy = y - m_lastOwnerY;
  // acos covers only 0 to pi, so the sign of dy picks the half circle: motion (0, -5) gives pi/2,
  // then 3pi/2.
  float a = std::acos(dx / std::sqrt(dx * dx + dy * dy));
  if (dy < 0.0f) a = kTwoPi - a;
  SetDir(a);
  // SetDir records the position when the direction is automatic, as it is here.
}

// ---------------------------------------------------------------------------
// Time

void GameObjectView::SetTimeRate(float rate) {
  // A NaN rate fails this comparison too and leaves the old rate in place.
  if (rate >= 0.0f) m_timeRate = rate;
}

void GameObjectView::AdvanceTo(std::uint32_t now) {
  // The previous stamp must be saved before m_time is overwritten.
  m_prevTime = m_hasTimeStamp ? m_time : now;
  m_time = now;
  m_hasTimeStamp = true;
  // Runs before Update, so the derived class already sees the new direction.
  TakeDirection();
  // The scaled time, truncated; a rate that makes it unrepresentable stops at the
  // largest elapsed time (an infinite rate over 0 ms gives 0).
  const double scaled = double(m_time - m_prevTime) * double(m_timeRate);
  // Fractions are dropped at each advance: 33 ms at rate 0.5 is 16.5 and passes 16. The unsigned
  // difference also survives a counter wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  Update(checked::FloatToInteger<std::uint32_t>(scaled));
}

void GameObjectView::Advance(std::uint32_t now) { AdvanceTo(now); }

void GameObjectView::StartAnimation(const cString& name) {
  // Selected first, so the Update made by the advance already works on the new animation.
  SetAnimation(name);
  AdvanceTo(std::uint32_t(xGetGameClock().GetTime()));
}

// ---------------------------------------------------------------------------
// Events and callbacks

void GameObjectView::RaiseAnimationFinished(const cString& name) {
  // The special effects start their elements' animations before they give them an
  // owner: nobody to tell.
  if (!m_owner) return;
  boost::intrusive_ptr<GameEvent> event =
      EventManager::GetInstance()->ConstructEvent(cString("AnimationFinished"));
  // Without an event object the notification is dropped silently.
  if (!event) return;
  event->SetAttribute(cString("animation"), AttributeValue(name));
  SendEventToObject(event, boost::intrusive_ptr<GameObject>(m_owner));
}

void GameObjectView::RegisterEventCallback(const cString& event, const EventCallback& callback) {
  auto it = m_eventCallbacks.find(event);
  if (it != m_eventCallbacks.end()) {
    xDebugTrace(
        "GameObjectView::register_event_callback : event already registered (%s) - replacing "
        "with new callback_func\n",
        event.ToUTF8().c_str());
    m_eventCallbacks.erase(it);
  }
  m_eventCallbacks[event] = callback;
}

void GameObjectView::ClearEventCallback(const cString& event) {
  auto it = m_eventCallbacks.find(event);
  if (it == m_eventCallbacks.end()) {
    xDebugTrace(
        "GameObjectView::clear_event_callback : event not registered (%s) - cannot clear a "
        "nonexistent event\n",
        event.ToUTF8().c_str());
    // Clearing an unknown name is traced and leaves the map unchanged.
    return;
  }
  m_eventCallbacks.erase(it);
}

bool GameObjectView::HasEventCallback(const cString& event) const {
  return m_eventCallbacks.count(event) != 0;
}

GameObjectView::EventCallback GameObjectView::GetEventCallback(const cString& event) const {
  // Uses find because operator[] would insert an empty entry, and HasEventCallback would then
  // answer true for it.
  const auto it = m_eventCallbacks.find(event);
  return it != m_eventCallbacks.end() ? it->second : EventCallback();
}
