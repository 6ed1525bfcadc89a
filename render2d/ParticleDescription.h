#pragma once
// ParticleDescription: one particle effect as its file defines it: how many particles,
// how fast they are released, how long they live, what they look like, how they move
// and what they collide with. The particle renderer registers each by name and every
// system made from it shares it; the particle library script module reads and
// overwrites its fields in place, and systems read them live at every update.
//
// Particle files: one effect per file, root "Particle" (attribute "texture" required;
// "lifetime", "radius") with the children "Number", "Graphics", "Animation",
// "Position", "AnimPosition", "Velocity", "Shape", "Spiral", "Circle", "Gravity",
// "Forces", "AngularVelocity", "CycleFrame" and "Collision" (of "Plane" children),
// applied in document order, a later element overwriting an earlier one. Values are
// stored as read; the systems bound what they use (pool sizes, frame counts, the
// prepopulation's length).
//
// Times are milliseconds of the game clock, colours (red, green, blue, alpha) are
// nominally 0 to 1, velocities are world units per 1/60 s.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"

struct CollisionPlane {
  enum Result : int32_t { Bounce = 0, Stick = 1, Recycle = 2 };
  orin::math::vector3f normal;  // as read; not normalised
  orin::math::vector3f point;   // a point on the plane
  int32_t result = Bounce;
  float bounceFactor = 0.0f;
};

struct ParticleDescription {
  cString name;      // the registry key: the file name after the last "/"
  cString filename;  // the path it was loaded from
  cString texture;   // the file's folder followed by its "texture" attribute
  float fps = 20.0f;
  int32_t numFrames = 1;       // 1, 4, 16 or 64 frames in a square grid
  int32_t totalParticles = 0;  // released in a system's life; 0 = no limit
  int32_t maxParticles = 0;
  int32_t numToRelease = 1;
  int32_t releaseInterval = 0;
  int32_t lifeCycle = 0;   // life of one particle
  int32_t lifetimeMS = 0;  // life of the whole system; 0 = endless
  float size = 0.0f;
  orin::math::vector4f colour{1, 1, 1, 1};
  orin::math::vector4f colourVariation{1, 1, 1, 1};
  orin::math::vector3f position;  // the emitter position
  orin::math::vector3f velocity;
  orin::math::vector3f gravity;  // added to the velocity per second
  float velocityVariation = 0.0f;
  float offsetVariation = 0.0f;  // release spread, times 100 when used
  bool perimeterPosition = false;
  bool positionPlanar = false;
  bool positionPlanarX = false;
  bool positionPlanarY = false;
  bool positionPlanarZ = false;
  bool velocityPlanar = false;
  bool velocityPlanarX = false;
  bool velocityPlanarY = false;
  bool velocityPlanarZ = false;
  int16_t steps = 1;  // copies drawn along the velocity
  bool additiveBlend = true;
  int32_t animationStart = 0;
  bool animateColor = false;
  orin::math::vector4f rgbaTargetColor{1, 1, 1, 1};
  bool animateSize = false;
  float targetSize = 0.0f;
  int32_t gridRadius = 0;  // kept for scripts only
  bool animatePosition = false;
  int32_t animatePositionStart = 0;
  int32_t animatePositionEnd = 0;
  orin::math::vector3f animatedPosition;
  float animatedPositionVariation = 0.0f;
  bool spiral = false;
  float spiralHeight = 0.0f;
  float spiralStartRadius = 0.0f;
  float spiralEndRadius = 0.0f;
  float spiralCycles = 0.0f;
  bool circle = false;  // ignored when spiral is set
  float circleRadius = 0.0f;
  float circleCycles = 0.0f;
  bool wind = false;
  bool resistance = false;
  float angularVelocity = 0.0f;  // radians per second
  float angularVelocityVariation = 0.0f;
  float angularVelocityDrag = 0.0f;
  bool followVelocity = false;
  bool prepopulate = false;
  std::vector<boost::shared_ptr<CollisionPlane>> collisionPlanes;  // tested in this order
};

// Collision planes beyond this many in one file are dropped with a report.
constexpr int kMaxCollisionPlanes = 64;

// Reads a particle file into a description of defaults: name, filename and texture
// are set from the path. False (the description half-made) when the file does not
// load, has no "Particle" root or no "texture" attribute.
bool xReadParticleFile(const cString& path, ParticleDescription& description);
