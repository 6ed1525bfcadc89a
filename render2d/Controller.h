#pragma once
// Controllers: values over time. Each is built with a start and an end time and a few
// parameters and answers its value at any time of the caller's clock (the particle
// system's ages, in milliseconds). Three bases fix the kind of value (one float, a 3D
// vector, an RGBA colour); the concrete classes fix the law: linear, quadratic Bezier,
// circle and spiral. Plain objects owned by their caller; nothing is shared.
//
// An end not after the start becomes start + 1000. Before the start a linear or Bezier
// controller gives its first point and after the end its last; circle and spiral
// clamp the time into [start, end].

#include <cstdint>

#include "foundation/Vector.h"

class cControllerBase {
 public:
  cControllerBase(uint32_t start, uint32_t end);

  uint32_t GetStart() const { return m_start; }
  uint32_t GetEnd() const { return m_end; }
  uint32_t GetDuration() const { return m_end - m_start; }

 protected:
  // (time - start) / (end - start), with the differences taken as unsigned values; only
  // meaningful for a time inside [start, end].
  float Progress(uint32_t time) const;
  uint32_t Clamp(uint32_t time) const;

 private:
  uint32_t m_start;
  uint32_t m_end;
};

class cController1D : public cControllerBase {
 public:
  using cControllerBase::cControllerBase;
  virtual ~cController1D() = default;
  virtual float Evaluate(uint32_t time) const = 0;
};

class cController3D : public cControllerBase {
 public:
  using cControllerBase::cControllerBase;
  virtual ~cController3D() = default;
  virtual orin::math::vector3f Evaluate(uint32_t time) const = 0;
};

class cControllerRGBA : public cControllerBase {
 public:
  using cControllerBase::cControllerBase;
  virtual ~cControllerRGBA() = default;
  // x, y, z, w are red, green, blue, alpha.
  virtual orin::math::vector4f Evaluate(uint32_t time) const = 0;
};

class cLinearController1D : public cController1D {
 public:
  cLinearController1D(uint32_t start, uint32_t end, float from, float to);
  float Evaluate(uint32_t time) const override;

 private:
  float m_from;
  float m_to;
};

class cBezierController1D : public cController1D {
 public:
  cBezierController1D(uint32_t start, uint32_t end, float p0, float p1, float p2);
  float Evaluate(uint32_t time) const override;

 private:
  float m_p0;
  float m_p1;
  float m_p2;
};

class cLinearController3D : public cController3D {
 public:
  cLinearController3D(uint32_t start, uint32_t end, const orin::math::vector3f& from,
                      const orin::math::vector3f& to);
  orin::math::vector3f Evaluate(uint32_t time) const override;

 private:
  orin::math::vector3f m_from;
  orin::math::vector3f m_to;
};

class cBezierController3D : public cController3D {
 public:
  cBezierController3D(uint32_t start, uint32_t end, const orin::math::vector3f& p0,
                      const orin::math::vector3f& p1, const orin::math::vector3f& p2);
  orin::math::vector3f Evaluate(uint32_t time) const override;

 private:
  orin::math::vector3f m_p0;
  orin::math::vector3f m_p1;
  orin::math::vector3f m_p2;
};

class cLinearControllerRGBA : public cControllerRGBA {
 public:
  cLinearControllerRGBA(uint32_t start, uint32_t end, const orin::math::vector4f& from,
                        const orin::math::vector4f& to);
  orin::math::vector4f Evaluate(uint32_t time) const override;

 private:
  orin::math::vector4f m_from;
  orin::math::vector4f m_to;
};

// A circle in the plane y = centre.y, from +x towards +z.
class cCircleController3D : public cController3D {
 public:
  cCircleController3D(uint32_t start, uint32_t end, const orin::math::vector3f& centre,
                      float radius, float turns);
  orin::math::vector3f Evaluate(uint32_t time) const override;

 private:
  orin::math::vector3f m_centre;
  float m_radius;
  float m_turns;
};

// A circle whose radius goes from the start radius to the end radius while it climbs
// along +y by the height.
class cSpiralController3D : public cController3D {
 public:
  cSpiralController3D(uint32_t start, uint32_t end, const orin::math::vector3f& centre,
                      float height, float startRadius, float endRadius, float turns);
  orin::math::vector3f Evaluate(uint32_t time) const override;

 private:
  float m_startRadius;
  float m_endRadius;
  float m_turns;
  float m_height;
  orin::math::vector3f m_centre;
};
