#pragma once
// beams::beam: a textured, coloured ribbon drawn in screen space along a polyline of
// points, each with its own position, colour and half-width, living for a fixed time of
// the game clock and optionally driven by an update callback at a fixed interval.
// Scripts create beams (create_beam), edit their points between begin_update and
// end_update, and let them expire; the live-beam list (render2d/BeamList.h) owns them,
// updates them every frame and ends them when their time is up. The geometry and its
// Direct3D resources are the renderer's (beam_impl, render2d/BeamImpl.h).
//
// A beam that has ended keeps nothing: no renderer, no callback, no points. Script
// handles hold a counted reference, so a handle kept past the end still reaches the
// object, which then answers as an ended beam (is_alive false); the script glue
// reports and does nothing for it. Main thread only.

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "foundation/Vector.h"

namespace beams {

class beam : public boost::enable_shared_from_this<beam> {
 public:
  class beam_impl;

  struct point {
    orin::math::vector2f position;  // virtual-screen units
    orin::math::vector4f colour;    // red, green, blue, alpha; 1 is full
    float width = 0.0f;             // from the centre line to each edge
  };

  using update_callback = boost::function1<void, beam*>;

  // The most points a beam holds; more are refused with a report, since every point
  // becomes six 40-byte vertices of one buffer.
  static constexpr uint32_t kMaxPoints = 65536;

  // Start and last callback time are the game clock now.
  beam(const cString& texture_name, uint32_t duration, int32_t blend_type,
       const update_callback& callback, uint32_t callback_interval);
  ~beam();
  beam(const beam&) = delete;
  beam& operator=(const beam&) = delete;

  // Point editing; indices count from 1. Edits outside an update are reported and made
  // all the same; they reach the screen at the next end_update.
  void begin_update();
  // Rebuilds the geometry from the points.
  void end_update();
  void clear_points();
  void push_back_point(float x, float y, float red, float green, float blue, float alpha,
                       float width);
  // New points are all zero.
  void resize_points(uint32_t count);
  // An index outside 1 .. count is reported and touches nothing.
  void set_point(uint32_t index, float x, float y, float red, float green, float blue, float alpha,
                 float width);
  // Null, after the report, for an index outside 1 .. count.
  const point* get_point(uint32_t index) const;
  uint32_t points_size() const { return uint32_t(points_.size()); }
  bool is_updating() const { return m_is_updating; }

  // The renderer's own lists, which nothing fills (empty for an ended beam).
  std::vector<orin::math::vector2f> get_vertices() const;
  std::vector<orin::math::vector4f> get_colors() const;
  std::vector<float> get_widths() const;

  // Start time + duration - now, held to the int range.
  int32_t GetTimeLeft(int32_t now) const;
  // The callback when at least the interval has passed on the game clock since its last
  // run, then the renderer's per-frame update.
  void Update(int32_t now);
  // The renderer's draw; 0 when nothing is drawn.
  int32_t Draw();

  // Ends the beam: it lets go of its renderer, callback and points (the live-beam list
  // does this when it drops the beam).
  void end();
  bool is_alive() const { return m_alive; }
  // Null once ended.
  beam_impl* renderer() const { return m_impl.get(); }

  int32_t start_time() const { return m_start_time; }
  uint32_t duration() const { return m_duration; }
  uint32_t callback_interval() const { return m_callback_interval; }

 private:
  boost::shared_ptr<beam_impl> m_impl;
  std::vector<point> points_;
  bool m_is_updating = false;
  bool m_alive = true;
  int32_t m_start_time;
  uint32_t m_duration;
  update_callback m_callback;
  uint32_t m_callback_interval;
  int32_t m_last_callback_time;
};

}  // namespace beams
