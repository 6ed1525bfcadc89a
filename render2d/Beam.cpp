/*
 * Keeps a beam's points and timing and passes the drawing work to its beam_impl. Edits change only
 * points_; end_update hands them to BuildGeometry, and Draw shows what was built last. Update runs
 * the callback when its interval has passed and then the renderer's own update. After end() the
 * renderer pointer is null, so the methods that use it test it first.
 */
#include "render2d/Beam.h"

#include <limits>

#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "render2d/BeamImpl.h"

namespace beams {

namespace {

void ReportMutation(bool is_updating) {
  if (!is_updating) xAssertFailed("is_updating", "ERROR (beams): mutating whilst not updating");
}

// With 3 points, indices 1 to 3 pass while 0 and 4 fail. Callers subtract 1 only after this test,
// so index 0 never wraps round to a huge offset.
bool Inside(uint32_t index, size_t count) { return index >= 1 && index <= count; }

}  // namespace

// m_last_callback_time copies m_start_time, which is already set because the class declares it
// earlier. The first callback is therefore due one full interval after creation, or at the first
// Update when the interval is 0.
beam::beam(const cString& texture_name, uint32_t duration, int32_t blend_type,
           const update_callback& callback, uint32_t callback_interval)
    : m_impl(new beam_impl(texture_name, blend_type)),
      m_start_time(xGetGameClock().GetTime()),
      m_duration(duration),
      m_callback(callback),
      m_callback_interval(callback_interval),
      m_last_callback_time(m_start_time) {}

beam::~beam() = default;

void beam::begin_update() {
  if (m_is_updating) {
    xAssertFailed("!is_updating",
                  "ERROR (beams): starting an update when an update is in progress");
  }
  m_is_updating = true;
}

void beam::end_update() {
  if (!m_is_updating) {
    xAssertFailed("is_updating", "ERROR (beams): ending an update when no update occured");
  }
  m_is_updating = false;
  if (m_impl) m_impl->BuildGeometry(points_);
}

void beam::clear_points() {
  ReportMutation(m_is_updating);
  points_.clear();
}

void beam::push_back_point(float x, float y, float red, float green, float blue, float alpha,
                           float width) {
  ReportMutation(m_is_updating);
  if (points_.size() >= kMaxPoints) {
    xAssertFailed("points_.size() < kMaxPoints", "ERROR (beams): too many points");
    return;
  }
  points_.push_back(
      point{orin::math::vector2f(x, y), orin::math::vector4f(red, green, blue, alpha), width});
}

void beam::resize_points(uint32_t count) {
  ReportMutation(m_is_updating);
  if (count > kMaxPoints) {
    xAssertFailed("count <= kMaxPoints", "ERROR (beams): too many points");
    return;
  }
  points_.resize(count);
}

void beam::set_point(uint32_t index, float x, float y, float red, float green, float blue,
                     float alpha, float width) {
  ReportMutation(m_is_updating);
  if (!Inside(index, points_.size())) {
    xAssertFailed("index < points_.size()", "ERROR (beams): setting a point outside bounds");
    return;
  }
  points_[index - 1] =
      point{orin::math::vector2f(x, y), orin::math::vector4f(red, green, blue, alpha), width};
}

const beam::point* beam::get_point(uint32_t index) const {
  if (!Inside(index, points_.size())) {
    xAssertFailed("index < points_.size()", "ERROR (beams): getting a point outside bounds");
    return nullptr;
  }
  return &points_[index - 1];
}

std::vector<orin::math::vector2f> beam::get_vertices() const {
  return m_impl ? m_impl->script_vertices() : std::vector<orin::math::vector2f>();
}

std::vector<orin::math::vector4f> beam::get_colors() const {
  return m_impl ? m_impl->script_colors() : std::vector<orin::math::vector4f>();
}

std::vector<float> beam::get_widths() const {
  return m_impl ? m_impl->script_widths() : std::vector<float>();
}

int32_t beam::GetTimeLeft(int32_t now) const {
  // Summed in 64 bits, since start plus duration can pass the int range: a duration of 4294967295
  // asked about at the start time is held to 2147483647. A negative answer means the time is up.
  const int64_t left = int64_t(m_start_time) + int64_t(m_duration) - int64_t(now);
  if (left > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (left < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(left);
}

void beam::Update(int32_t now) {
  // Unsigned subtraction stays right when the clock wraps: from 2147483640 to -2147483640 it gives
  // 16.
  const uint32_t since = uint32_t(xGetGameClock().GetTime()) - uint32_t(m_last_callback_time);
  if (since >= m_callback_interval) {
    if (m_callback) {
      // A copy runs, so the function lives through the call whatever the call does.
      const update_callback callback = m_callback;
      callback(this);
    }
    // Read again after the callback, so the time the callback itself took does not count towards
    // the next interval.
    m_last_callback_time = xGetGameClock().GetTime();
  }
  // The callback may have called end(), which drops the renderer, so the pointer is tested only
  // now.
  if (m_impl) m_impl->Update(now);
}

int32_t beam::Draw() { return m_impl ? m_impl->Draw() : 0; }

void beam::end() {
  m_alive = false;
  m_is_updating = false;
  m_impl.reset();
  points_.clear();
  points_.shrink_to_fit();
  m_callback.clear();
}

}  // namespace beams
