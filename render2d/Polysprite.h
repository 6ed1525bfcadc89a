#pragma once
// Polysprites: 2D animations assembled from rectangles cut out of page bitmaps. A
// polysprite file ("Assets/Polysprites/<name>.xml", read by render2d/PolyspriteLoader.h)
// becomes one animation_data, shared by every user: its page bitmap assets and its
// animations by name. Each animation has facing directions; each direction holds frame
// groups (timed tracks of key frames whose destination rectangle, alpha, rotation and
// rotation centre are interpolated from one key frame to the next) and event triggers
// (named, timed cues with a position).
//
// Evaluate turns the data into what a drawing client needs for one update: the direction
// that faces an angle, the frame of every active group at the current time and the
// triggers between the previous and the current time. It only reads the shared data, so
// evaluations may run side by side, each with its own result record. Times are unsigned
// milliseconds since the animation started; angles are radians.
//
// Pages are kept assets: a page whose group is unloaded is gone (null) until the group
// comes back. A page is looked up (KeptAsset::Get) on a result's own copy of a frame, never
// on the shared data, which evaluations on other threads read.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"
#include "render2d/AssetBitmap.h"
#include "render2d/KeptAsset.h"

namespace polysprite {

enum class interpolation : int32_t {
  discrete = 0,
  linear = 1,
  smooth = 2,
  punch_in = 3,
  punch_out = 4,
  bounce = 5,
  unknown = 6,
};

struct frame {
  KeptAsset<AssetBitmap> page;  // the asset system's
  bool reflect_x = false;
  bool reflect_y = false;
  // The rectangle on the page.
  float source_x = 0.0f, source_y = 0.0f, source_width = 0.0f, source_height = 0.0f;
  // Where the rectangle goes, relative to the sprite's position.
  float offset_x = 0.0f, offset_y = 0.0f, width = 0.0f, height = 0.0f;
  float alpha = 0.0f;
  float rotation = 0.0f;  // radians
  float rotation_centre_x = 0.0f, rotation_centre_y = 0.0f;
  // How long the key frame lasts; in an evaluated frame, the time spent inside it.
  uint32_t duration = 0;
};

struct event_trigger {
  uint32_t time = 0;
  cString name;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct frame_group {
  // False when the group is not active at the time (or has no frames); else true with
  // the frame filled: the current key frame's page and source, the destination values
  // interpolated towards the next key frame, and the time spent in the key frame.
  bool Evaluate(uint32_t time, frame& out) const;

  uint32_t start_time = 0;
  uint32_t end_time = 0;  // start time plus the frames' durations
  interpolation kind = interpolation::unknown;
  std::vector<frame> frames;
};

struct direction {
  int32_t index = 0;
  uint32_t length = 0;  // the largest end time of its groups
  std::vector<frame_group> frame_groups;
  std::vector<event_trigger> event_triggers;  // by time
};

struct animation {
  cString name;
  bool looping = true;
  std::vector<direction> directions;  // by index
};

// The answer of one evaluation, owned by the caller and reused from update to update.
struct evaluation {
  bool single_direction = false;
  std::vector<frame> frames;  // one per active group, in group order
  std::vector<event_trigger> triggers;
};

struct animation_data {
  // Fills the result for the animation of that name, facing the angle, between the two
  // times. An unknown name leaves the result as it was; so do the cases that can not be
  // evaluated: no directions, a frame group without frames active at the time, a looping
  // direction of length 0 past its start, an angle that is not a finite number.
  void Evaluate(evaluation& result, const cString& name, float angle, uint32_t previous_time,
                uint32_t current_time) const;
  // Binary search by name; null when there is none.
  const animation* Find(const cString& name) const;

  cString name;                               // the path the data was read from
  std::vector<animation> animations;          // by name
  std::vector<KeptAsset<AssetBitmap>> pages;  // in document order
};

// The curve family of the frame groups: from a to b at a fraction in [0, 1).
float Interpolate(interpolation kind, float a, float b, float fraction);
orin::math::vector2f Interpolate(interpolation kind, const orin::math::vector2f& a,
                                 const orin::math::vector2f& b, float fraction);
orin::math::vector4f Interpolate(interpolation kind, const orin::math::vector4f& a,
                                 const orin::math::vector4f& b, float fraction);

}  // namespace polysprite
