#pragma once
// Shared pieces of the beam tests: a scratch working folder with the beam effect and a
// white texture, a screen whose back buffer and virtual size can differ, the null device,
// a game clock the test moves, and a beam made from a list of points.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <vector>

#include "foundation/Timer.h"
#include "render2d/Beam.h"
#include "render2d/BeamImpl.h"
#include "render2d/BeamList.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/PlatformFacts.h"
#include "zorn/resource_holder.h"
#include "zorn/texture_cache.h"

namespace beamtest {

constexpr const char* kBeamEffect = "effect 1\ntechnique level_sm20 program=beam passes=1\n";

// A back buffer of one size and a virtual screen of another, published while it lives.
class Screen : public OrinPlatformFacts {
 public:
  Screen(int width, int height, int virtualWidth, int virtualHeight) {
    m_width = int16_t(width);
    m_height = int16_t(height);
    m_virtualWidth = int16_t(virtualWidth);
    m_virtualHeight = int16_t(virtualHeight);
    m_previous = xPublishPlatformFacts(this);
  }
  ~Screen() override { xPublishPlatformFacts(m_previous); }

 private:
  OrinPlatformFacts* m_previous = nullptr;
};

// The game clock's counter, moved by the tests.
inline uint32_t& ClockNow() {
  static uint32_t now = 0;
  return now;
}
inline uint32_t ReadClock() { return ClockNow(); }

// The game clock at 0 on a counter the test moves; restored at the end.
class FakeClock {
 public:
  FakeClock() {
    ClockNow() = 5000;
    cTimer::SetSystemTimeSource(&ReadClock);
    xGetGameClock().Start();
  }
  ~FakeClock() { cTimer::SetSystemTimeSource(nullptr); }
  // Moves the game clock on by ms (at most a second a step, as the clock takes it).
  void Advance(uint32_t ms) {
    while (ms > 0) {
      const uint32_t step = ms > 1000 ? 1000 : ms;
      ClockNow() += step;
      xGetGameClock().Update();
      ms -= step;
    }
  }
  int32_t Now() const { return xGetGameClock().GetTime(); }
};

struct Point {
  float x, y, width;
};

// A beam whose points are set in one update; colour white unless given.
inline boost::shared_ptr<beams::beam> MakeBeam(const std::vector<Point>& points,
                                               uint32_t duration = 100000, int32_t blend = 0,
                                               orin::math::vector4f colour = {1, 1, 1, 1}) {
  auto beam = boost::make_shared<beams::beam>(cString(u"Beams/white.png"), duration, blend,
                                              beams::beam::update_callback(), 0u);
  beam->begin_update();
  for (const Point& p : points)
    beam->push_back_point(p.x, p.y, colour.x, colour.y, colour.z, colour.w, p.width);
  beam->end_update();
  return beam;
}

// The working folder with "Assets/Shaders/Shared/beams.fx" and "Beams/white.png"; the
// shaders compile again for the test's device, and the cached texture and the beam
// list go at the end.
class BeamFiles {
 public:
  BeamFiles() {
    zorntest::WriteFile("Assets/Shaders/Shared/beams.fx", kBeamEffect);
    zorntest::WriteFile("Beams/white.png", zorntest::Png(8, 8, 0xFFFFFFFFu));
    zorn::resource_holder::recreate_all();
  }
  ~BeamFiles() {
    ClearBeamList();
    zorn::caching::clear_texture_cache();
    zorn::resource_holder::release_all();
  }

 private:
  zorntest::ScratchFolder m_folder;
};

}  // namespace beamtest
