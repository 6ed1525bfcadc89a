// FXContainerManager's evaluation: an element's channel values at a container time, and
// the element's object and view put in that state.
#include "world/FXContainerManager.h"

#include <cstdint>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "game/GameObjectManager.h"
#include "game/GameObjectView.h"
#include "world/DistortionPostProcessView.h"
#include "world/FXCurves.h"

using namespace FXContainer;

namespace {

// The keyframes around the time among those that take part in the channel, and the
// fraction between them. False (reported) when none takes part.
bool Segment(const FXContainerElement& element, std::int32_t channel, std::int32_t t,
             const FXKeyframe*& previous, const FXKeyframe*& next, float& fraction) {
  previous = next = nullptr;
  // The walk needs the keyframes in ascending time: it stops at the first matching key at or after
  // t and looks no further. With matching keys at 100 and 300, t = 300 gives that pair, and the
  // fraction is 1.
  for (const FXKeyframe& key : element.keyframes) {
    if (!FXKeyMatchesChannel(key.keyType, channel)) continue;
    if (key.time >= t) {
      next = &key;
      break;
    }
    previous = &key;
  }
  std::int32_t previousTime = 0;
  if (previous && next) {
    previousTime = previous->time;
  } else if (previous) {
    // Past the last matching key the pair is that key twice, so the span is 0 and its value holds
    // from then on.
    next = previous;
    previousTime = previous->time;
  } else if (next) {
    // Up to the first matching key both ends are that key, while previousTime stays 0. The
    // fraction has no effect then, because equal ends give the same value at any fraction.
    previous = next;
  } else {
    // Also reached when the element has keyframes but none matches the channel, so the callers
    // test for an empty list themselves.
    xAssertFailed("0", "Found an element with NO keyframes - should not be possible");
    return false;
  }
  // In 64 bits: a time from a script may lie anywhere in the 32-bit range.
  const std::int64_t span = std::int64_t(next->time) - previousTime;
  // Keys at 100 and 300 with t = 150 give 50 / 200 = 0.25. The span is 0 only where both ends are
  // the same key.
  fraction = span == 0 ? 0.0f : float(double(std::int64_t(t) - previousTime) / double(span));
  return true;
}

// A channel not listed reads as 0 from both keys, so EvaluateFloat returns 0 for it.
float FloatField(const FXKeyframe& key, std::int32_t channel) {
  switch (channel) {
    case KEY_SCALE:
      return key.scale;
    case KEY_DIRECTION:
      return key.direction;
    case KEY_ALPHA:
      return key.alpha;
    case KEY_DISTORTION_WIDTH:
      return key.distortionWidth;
    case KEY_DISTORTION_HEIGHT:
      return key.distortionHeight;
    case KEY_CENTER_RADIUS:
      return key.centerRadius;
    case KEY_RING_WIDTH:
      return key.ringWidth;
    case KEY_DISTORTION_STRENGTH:
      return key.distortionStrength;
    default:
      return 0.0f;
  }
}

// The mask keeps the result within eight bits, so it cannot spill into the neighbouring component
// when packed: 1.0 gives 255, and 2.0 gives 510, of which 254 is left.
std::uint32_t ColorByte(float fraction) {
  return std::uint32_t(checked::FloatToInt32(double(fraction) * 255.0)) & 0xFFu;
}

}  // namespace

// A channel without a keyframe that takes part takes the first keyframe's value.
std::int32_t FXContainerManager::EvaluateInt(const FXContainerElement& element,
                                             std::int32_t channel, std::int32_t t) {
  const FXKeyframe *previous, *next;
  float fraction;
  if (!Segment(element, channel, t, previous, next, fraction)) {
    // The empty list is ruled out first because front() needs an element.
    if (element.keyframes.empty()) return 0;
    previous = next = &element.keyframes.front();
    fraction = 0.0f;
  }
  const bool x = channel == KEY_X;
  // The curve is that of the key being approached. For x going from 0 at time 0 to 100 at time
  // 1000, t = 250 gives 25 with CURVE_LINEAR, while CURVE_STEP gives 100 as soon as t passes 0.
  return FXInterpolateInt(x ? previous->x : previous->y, x ? next->x : next->y, next->curve,
                          fraction);
}

float FXContainerManager::EvaluateFloat(const FXContainerElement& element, std::int32_t channel,
                                        std::int32_t t) {
  const FXKeyframe *previous, *next;
  float fraction;
  if (!Segment(element, channel, t, previous, next, fraction)) {
    if (element.keyframes.empty()) return 0.0f;
    previous = next = &element.keyframes.front();
    fraction = 0.0f;
  }
  return FXInterpolateFloat(FloatField(*previous, channel), FloatField(*next, channel), next->curve,
                            fraction);
}

// Nothing is blended and the curve is ignored: the earlier key's value holds until the fraction
// reaches 1. Visible at 0 and hidden at 1000 is still visible at 999. An element without keyframes
// counts as visible.
bool FXContainerManager::EvaluateVisibility(const FXContainerElement& element, std::int32_t t) {
  const FXKeyframe *previous, *next;
  float fraction;
  if (!Segment(element, KEY_VISIBILITY, t, previous, next, fraction))
    return element.keyframes.empty() || element.keyframes.front().visible;
  return fraction >= 1.0f ? next->visible : previous->visible;
}

// Each component is interpolated as a float and only then cut to a byte, all three with the same
// pair, curve and fraction. The top byte is always 255, and an element without keyframes is opaque
// white.
std::uint32_t FXContainerManager::EvaluateColor(const FXContainerElement& element, std::int32_t t) {
  const FXKeyframe *previous, *next;
  float fraction;
  if (!Segment(element, KEY_COLOR, t, previous, next, fraction)) {
    if (element.keyframes.empty()) return 0xFFFFFFFFu;
    previous = next = &element.keyframes.front();
    fraction = 0.0f;
  }
  const std::uint32_t r =
      ColorByte(FXInterpolateFloat(previous->red, next->red, next->curve, fraction));
  const std::uint32_t g =
      ColorByte(FXInterpolateFloat(previous->green, next->green, next->curve, fraction));
  const std::uint32_t b =
      ColorByte(FXInterpolateFloat(previous->blue, next->blue, next->curve, fraction));
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Writes only the flagged channels, each evaluated at t. With force, the position, scale, alpha,
// direction, visibility and colour are written even when unflagged, mostly from the first
// keyframe.
void FXContainerManager::ApplyElement(const FXContainerData& container,
                                      const FXContainerElement& element, std::int32_t t,
                                      bool force) {
  GameObject* object = element.object.get();
  if (!object || object->GetGOID() == GameObjectManager::INVALID_GOID) return;
  if (element.keyframes.empty()) return;
  const FXKeyframe& first = element.keyframes.front();
  const bool* flag = element.flags;
  // SetPos takes both axes, so when only one is flagged the other is put back to the first
  // keyframe's value.
  if (flag[FX_CHANNEL_X] || flag[FX_CHANNEL_Y] || force) {
    std::int32_t x = first.x, y = first.y;
    if (flag[FX_CHANNEL_X]) x = EvaluateInt(element, KEY_X, t);
    if (flag[FX_CHANNEL_Y]) y = EvaluateInt(element, KEY_Y, t);
    // Key positions are offsets from the container's origin, added in double so that the sum
    // cannot overflow an integer.
    object->SetPos(float(double(container.originX) + x), float(double(container.originY) + y));
  }
  const boost::shared_ptr<GameObjectView> view = object->GetView();
  if (!view) return;
  if (flag[FX_CHANNEL_SCALE] || force)
    view->SetScale(flag[FX_CHANNEL_SCALE] ? EvaluateFloat(element, KEY_SCALE, t) : first.scale);
  if (flag[FX_CHANNEL_ALPHA] || force)
    view->SetAlpha(flag[FX_CHANNEL_ALPHA] ? EvaluateFloat(element, KEY_ALPHA, t) : first.alpha);
  if (flag[FX_CHANNEL_DIRECTION] || force)
    view->SetDir(flag[FX_CHANNEL_DIRECTION] ? EvaluateFloat(element, KEY_DIRECTION, t)
                                            : first.direction);
  // Must come after the alpha step: both write the view's alpha, and this one has the last word. A
  // hidden element gets 0, a visible one its alpha at t, even if the alpha channel is not flagged.
  if (flag[FX_CHANNEL_VISIBILITY] || force) {
    const bool visible =
        flag[FX_CHANNEL_VISIBILITY] ? EvaluateVisibility(element, t) : first.visible;
    view->SetAlpha(visible ? EvaluateFloat(element, KEY_ALPHA, t) : 0.0f);
  }
  if (flag[FX_CHANNEL_COLOR] || force) {
    std::uint32_t rgb =
        ColorByte(first.red) << 16 | ColorByte(first.green) << 8 | ColorByte(first.blue);
    if (flag[FX_CHANNEL_COLOR]) rgb = EvaluateColor(element, t);
    // The view's present alpha byte is passed back in, so a colour change leaves the opacity
    // alone; the top byte of EvaluateColor's result is not used.
    view->SetColor(int(view->GetColor() >> 24), int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF),
                   int(rgb & 0xFF));
  }
  // The remaining channels exist only on distortion views, and force does not reach them: an
  // unflagged one keeps what the view has, except that width and height are set together.
  DistortionPostProcessView* distortion = dynamic_cast<DistortionPostProcessView*>(view.get());
  if (!distortion) return;
  if (flag[FX_CHANNEL_DISTORTION_WIDTH] || flag[FX_CHANNEL_DISTORTION_HEIGHT]) {
    float width = first.distortionWidth, height = first.distortionHeight;
    if (flag[FX_CHANNEL_DISTORTION_WIDTH]) width = EvaluateFloat(element, KEY_DISTORTION_WIDTH, t);
    if (flag[FX_CHANNEL_DISTORTION_HEIGHT])
      height = EvaluateFloat(element, KEY_DISTORTION_HEIGHT, t);
    distortion->SetSize(width, height);
  }
  if (flag[FX_CHANNEL_CENTER_RADIUS])
    distortion->SetCenterRadius(EvaluateFloat(element, KEY_CENTER_RADIUS, t));
  if (flag[FX_CHANNEL_RING_WIDTH])
    distortion->SetRingWidth(EvaluateFloat(element, KEY_RING_WIDTH, t));
  if (flag[FX_CHANNEL_DISTORTION_STRENGTH])
    distortion->SetDistortionStrength(EvaluateFloat(element, KEY_DISTORTION_STRENGTH, t));
}
