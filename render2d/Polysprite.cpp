#include "render2d/Polysprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"

namespace polysprite {

namespace {

// The constants are float values widened to double; the arithmetic is double and the
// results are rounded to float where they are stored.
constexpr double kPi = double(3.1415927410125732f);
constexpr double kHalfPi = double(1.5707963705062866f);
constexpr double kTwoPi = double(6.2831854820251465f);
constexpr double kOvershoot = double(0.025f);
constexpr double kBounceTop = double(0.8f);
constexpr double kBounceBottom = double(0.9f);
constexpr double kBounceStep = double(0.1f);

// Sines of a float argument.
double Sine(double argument) { return std::sin(double(float(argument))); }

double Curve(interpolation kind, double a, double b, double f) {
  switch (kind) {
    case interpolation::linear:
      return a + (b - a) * f;
    case interpolation::smooth:
      return a + (b - a) * ((Sine(f * kPi - kHalfPi) + 1.0) * 0.5);
    case interpolation::punch_in:
      return a + (b - a) * (Sine(f * kPi * 0.5 - kHalfPi) + 1.0);
    case interpolation::punch_out:
      return a + (b - a) * Sine(f * kPi * 0.5);
    case interpolation::bounce: {
      // Past b by 2.5 %, back to b less 2.5 %, then settling on b.
      const double d = double(float((b - a) * kOvershoot));
      if (float(f) < float(kBounceTop))
        return Curve(interpolation::punch_in, a, b + d, double(float(f / kBounceTop)));
      if (float(f) < float(kBounceBottom)) {
        return Curve(interpolation::smooth, b + d, b - d,
                     double(float((f - kBounceTop) / kBounceStep)));
      }
      return Curve(interpolation::smooth, b - d, b,
                   double(float((f - kBounceBottom) / kBounceStep)));
    }
    default:
      return a;
  }
}

}  // namespace

float Interpolate(interpolation kind, float a, float b, float fraction) {
  return float(Curve(kind, a, b, fraction));
}

orin::math::vector2f Interpolate(interpolation kind, const orin::math::vector2f& a,
                                 const orin::math::vector2f& b, float fraction) {
  return orin::math::vector2f(Interpolate(kind, a.x, b.x, fraction),
                              Interpolate(kind, a.y, b.y, fraction));
}

orin::math::vector4f Interpolate(interpolation kind, const orin::math::vector4f& a,
                                 const orin::math::vector4f& b, float fraction) {
  return orin::math::vector4f(
      Interpolate(kind, a.x, b.x, fraction), Interpolate(kind, a.y, b.y, fraction),
      Interpolate(kind, a.z, b.z, fraction), Interpolate(kind, a.w, b.w, fraction));
}

bool frame_group::Evaluate(uint32_t time, frame& out) const {
  if (frames.empty() || time < start_time || time > end_time) return false;
  const uint32_t elapsed = time - start_time;
  // The current key frame: the first whose running sum passes the elapsed time, else the
  // last. Summed wide, so that no sum wraps.
  size_t current = frames.size() - 1;
  uint64_t before = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (before + frames[i].duration > elapsed) {
      current = i;
      break;
    }
    if (i + 1 < frames.size()) before += frames[i].duration;
  }
  const frame& q = frames[current];
  const uint32_t inside = uint32_t(elapsed - before);

  // The key frame's page, mirroring and source; the last one's destination as it is.
  out = q;
  out.duration = inside;
  if (current + 1 == frames.size()) return true;
  // A key frame that is current without being the last lasts longer than `inside`.
  const frame& r = frames[current + 1];
  const float f = float(inside) / float(q.duration);
  const orin::math::vector4f rectangle =
      Interpolate(kind, orin::math::vector4f(q.offset_x, q.offset_y, q.width, q.height),
                  orin::math::vector4f(r.offset_x, r.offset_y, r.width, r.height), f);
  out.offset_x = rectangle.x;
  out.offset_y = rectangle.y;
  out.width = rectangle.z;
  out.height = rectangle.w;
  out.alpha = Interpolate(kind, q.alpha, r.alpha, f);
  out.rotation = Interpolate(kind, q.rotation, r.rotation, f);
  const orin::math::vector2f centre =
      Interpolate(kind, orin::math::vector2f(q.rotation_centre_x, q.rotation_centre_y),
                  orin::math::vector2f(r.rotation_centre_x, r.rotation_centre_y), f);
  out.rotation_centre_x = centre.x;
  out.rotation_centre_y = centre.y;
  return true;
}

const animation* animation_data::Find(const cString& wanted) const {
  const auto found =
      std::lower_bound(animations.begin(), animations.end(), wanted,
                       [](const animation& entry, const cString& key) { return entry.name < key; });
  return found != animations.end() && found->name == wanted ? &*found : nullptr;
}

void animation_data::Evaluate(evaluation& result, const cString& wanted, float angle,
                              uint32_t previous_time, uint32_t current_time) const {
  const animation* chosen = Find(wanted);
  if (!chosen) {
    xDebugTrace("Polysprite : Animation does not exist - %s in %s\n", wanted.ToUTF8().c_str(),
                name.ToUTF8().c_str());
    return;
  }
  const size_t count = chosen->directions.size();
  if (count == 0 || !std::isfinite(angle)) return;

  if (angle < 0.0f || angle > float(kTwoPi)) {
    const float turns = float(double(angle) / kTwoPi);
    angle = float(double(angle) - std::floor(double(turns)) * kTwoPi);
  }
  // Direction k covers [2 pi k / n, 2 pi (k + 1) / n). A full turn comes back to 0; an
  // angle the rounding above left a hair below 0 lies just short of a full turn.
  const double k = std::floor(double(float(double(count) * double(angle) / kTwoPi)));
  size_t index = 0;
  if (k < 0.0) {
    index = count - 1;
  } else if (k < double(count)) {
    index = checked::FloatToInteger<size_t>(k);
  }
  const direction& facing = chosen->directions[index];

  const uint32_t length = facing.length;
  if (previous_time > length && chosen->looping) {
    if (length == 0) return;
    if (current_time - previous_time > length) {
      xDebugTrace(
          "Polysprite : Looping animation is so short (%dms) that a full loop occurs in the "
          "update interval (%dms)",
          int(length), int(current_time - previous_time));
    }
    previous_time %= length;
    current_time %= length;
  }
  for (const frame_group& group : facing.frame_groups) {
    if (group.frames.empty() && group.start_time <= current_time && current_time <= group.end_time)
      return;
  }

  result.single_direction = count == 1;
  result.frames.clear();
  for (const frame_group& group : facing.frame_groups) {
    frame evaluated;
    if (group.Evaluate(current_time, evaluated)) result.frames.push_back(evaluated);
  }
  result.triggers.clear();
  for (const event_trigger& trigger : facing.event_triggers) {
    if (previous_time <= trigger.time && trigger.time < current_time)
      result.triggers.push_back(trigger);
  }
}

}  // namespace polysprite
