/*
 * Computes values that change over a time span. The base class keeps the span and turns a time
 * into a fraction of it, and each Evaluate feeds that fraction into its own formula, component by
 * component for vectors and colours. Times outside the span are dealt with before the fraction is
 * taken, either by returning an end value or by clamping. Evaluate changes no state, so times may
 * be asked for in any order.
 */
#include "render2d/Controller.h"

#include <cmath>

using orin::math::vector3f;
using orin::math::vector4f;

namespace {

constexpr float kTwoPi = 6.2831855f;

float Lerp(float from, float to, float u) { return from + (to - from) * u; }

// The weights v * v, 2uv and u * u add up to 1. The curve starts at p0 and ends at p2, while p1
// only pulls it: points 0, 10, 0 give 5 at u = 0.5, not 10.
float Bezier(float p0, float p1, float p2, float u) {
  const float v = 1.0f - u;
  return p0 * v * v + p1 * 2.0f * u * v + p2 * u * u;
}

}  // namespace

// Replacing an end that is not after the start keeps the duration from being 0, which Progress
// divides by: 500 to 500 becomes 500 to 1500.
cControllerBase::cControllerBase(uint32_t start, uint32_t end)
    : m_start(start), m_end(end > start ? end : start + 1000u) {}

// For a span of 1000 to 3000, time 1500 gives 500 / 2000 = 0.25. A time before the start would
// wrap round to a huge unsigned difference, so callers must rule it out first.
float cControllerBase::Progress(uint32_t time) const {
  return static_cast<float>(time - m_start) / static_cast<float>(m_end - m_start);
}

uint32_t cControllerBase::Clamp(uint32_t time) const {
  return time < m_start ? m_start : time > m_end ? m_end : time;
}

cLinearController1D::cLinearController1D(uint32_t start, uint32_t end, float from, float to)
    : cController1D(start, end), m_from(from), m_to(to) {}

// The two tests keep Progress inside its valid range and return the end values exactly, free of
// rounding; the other linear and Bezier controllers follow the same pattern.
float cLinearController1D::Evaluate(uint32_t time) const {
  if (time <= GetStart()) return m_from;
  if (time >= GetEnd()) return m_to;
  return Lerp(m_from, m_to, Progress(time));
}

cBezierController1D::cBezierController1D(uint32_t start, uint32_t end, float p0, float p1, float p2)
    : cController1D(start, end), m_p0(p0), m_p1(p1), m_p2(p2) {}

float cBezierController1D::Evaluate(uint32_t time) const {
  if (time <= GetStart()) return m_p0;
  if (time >= GetEnd()) return m_p2;
  return Bezier(m_p0, m_p1, m_p2, Progress(time));
}

cLinearController3D::cLinearController3D(uint32_t start, uint32_t end, const vector3f& from,
                                         const vector3f& to)
    : cController3D(start, end), m_from(from), m_to(to) {}

vector3f cLinearController3D::Evaluate(uint32_t time) const {
  if (time <= GetStart()) return m_from;
  if (time >= GetEnd()) return m_to;
  const float u = Progress(time);
  return vector3f(Lerp(m_from.x, m_to.x, u), Lerp(m_from.y, m_to.y, u), Lerp(m_from.z, m_to.z, u));
}

cBezierController3D::cBezierController3D(uint32_t start, uint32_t end, const vector3f& p0,
                                         const vector3f& p1, const vector3f& p2)
    : cController3D(start, end), m_p0(p0), m_p1(p1), m_p2(p2) {}

vector3f cBezierController3D::Evaluate(uint32_t time) const {
  if (time <= GetStart()) return m_p0;
  if (time >= GetEnd()) return m_p2;
  const float u = Progress(time);
  return vector3f(Bezier(m_p0.x, m_p1.x, m_p2.x, u), Bezier(m_p0.y, m_p1.y, m_p2.y, u),
                  Bezier(m_p0.z, m_p1.z, m_p2.z, u));
}

cLinearControllerRGBA::cLinearControllerRGBA(uint32_t start, uint32_t end, const vector4f& from,
                                             const vector4f& to)
    : cControllerRGBA(start, end), m_from(from), m_to(to) {}

// Alpha is blended like the other components, and nothing here limits the result to a colour
// range.
vector4f cLinearControllerRGBA::Evaluate(uint32_t time) const {
  if (time <= GetStart()) return m_from;
  if (time >= GetEnd()) return m_to;
  const float u = Progress(time);
  return vector4f(Lerp(m_from.x, m_to.x, u), Lerp(m_from.y, m_to.y, u), Lerp(m_from.z, m_to.z, u),
                  Lerp(m_from.w, m_to.w, u));
}

cCircleController3D::cCircleController3D(uint32_t start, uint32_t end, const vector3f& centre,
                                         float radius, float turns)
    : cController3D(start, end), m_centre(centre), m_radius(radius), m_turns(turns) {}

// With 2 turns, a quarter of the span gives half a turn, which is the point at centre.x - radius.
// Negative turns run the other way, and after the end the point rests at its final angle.
vector3f cCircleController3D::Evaluate(uint32_t time) const {
  const float angle = Progress(Clamp(time)) * kTwoPi * m_turns;
  return vector3f(m_centre.x + m_radius * std::cos(angle), m_centre.y,
                  m_centre.z + m_radius * std::sin(angle));
}

cSpiralController3D::cSpiralController3D(uint32_t start, uint32_t end, const vector3f& centre,
                                         float height, float startRadius, float endRadius,
                                         float turns)
    : cController3D(start, end),
      m_startRadius(startRadius),
      m_endRadius(endRadius),
      m_turns(turns),
      m_height(height),
      m_centre(centre) {}

// Angle, radius and height all follow the same fraction. Halfway through one turn, with radii 2 to
// 4 and height 10, the radius is 3 and the point lies at centre.x - 3, centre.y + 5.
vector3f cSpiralController3D::Evaluate(uint32_t time) const {
  const float u = Progress(Clamp(time));
  const float angle = u * kTwoPi * m_turns;
  const float radius = Lerp(m_startRadius, m_endRadius, u);
  return vector3f(m_centre.x + radius * std::cos(angle), m_centre.y + m_height * u,
                  m_centre.z + radius * std::sin(angle));
}
