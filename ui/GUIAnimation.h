#pragma once
// Widget animations: a named, timed animation that belongs to one menu. It can move the
// menu itself and drive widgets of the menu along tracks, each track animating a
// widget's x, y, width, height and alpha over its own interval with its own law
// (linear, bezier, spring, discrete or a spline easing curve). It plays a sound when it
// starts and reports its end to the menu's OnAnimationEvent. Animations are read from
// the "Animations" elements of screen and animation files or built in code, kept in the
// menu's list, started by name and advanced every frame by the menu. Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "ui/WindowLink.h"

class cWindow;
class cXMLFile;
class Menu;
class WindowHashIndex;
struct XMLElement;

enum eGUIInterpolation : int32_t {
  GUI_INTERPOLATION_LINEAR = 0,
  GUI_INTERPOLATION_BEZIER = 1,
  GUI_INTERPOLATION_SPRING = 2,
  GUI_INTERPOLATION_DISCRETE = 3,
  GUI_INTERPOLATION_SPLINE = 4,
};

// An easing law: the progress at a time of an interval.
class OrinController {
 public:
  virtual ~OrinController() = default;
  virtual float Evaluate(float start, float end, float time) = 0;
};

// A cubic Bezier easing curve from (0, 0) to (1, 1) with two control points, each meant
// to lie in 0..1 (others are reported and used anyway).
class OrinSplineController : public OrinController {
 public:
  OrinSplineController(float x1, float y1, float x2, float y2);
  // The eased progress at `time` of the interval start..end; 1 for an empty interval.
  float Evaluate(float start, float end, float time) override;

  // Iterations of the search for the curve parameter. The bracket halves at worst, so
  // a curve that is not monotone (invalid control points) still ends.
  static constexpr int kMaxIterations = 64;

 private:
  float m_x1, m_y1, m_x2, m_y2;
  float m_3x1 = 0, m_3y1 = 0, m_3x2 = 0, m_3y2 = 0, m_6x2x1 = 0, m_3m3x2 = 0;
  bool m_setupPending = true;
  bool m_curve = false;
  float m_lastS = 0.0f;
};

struct GUIAnimationTrack {
  cString id;
  // The widget of that name in the menu bound; null when it had none or it is gone.
  WindowLink<cWindow> widget;
  bool active = false;
  int32_t start = 0, end = 0;
  bool animateX = false, animateY = false, animateWidth = false, animateHeight = false,
       animateAlpha = false;
  bool autoStartX = false, autoStartY = false, autoEndX = false, autoEndY = false;
  bool autoStartWidth = false, autoStartHeight = false, autoEndWidth = false, autoEndHeight = false;
  bool autoStartAlpha = false, autoEndAlpha = false;
  int32_t startX = 0, startY = 0, startWidth = 0, startHeight = 0;
  int32_t endX = 0, endY = 0, endWidth = 0, endHeight = 0;
  float startAlpha = 0.0f, endAlpha = 0.0f;
  eGUIInterpolation interpolation = GUI_INTERPOLATION_LINEAR;
  float data[4] = {0, 0, 0, 0};
  boost::shared_ptr<OrinSplineController> spline;
};

class GUIAnimation {
 public:
  GUIAnimation() = default;
  virtual ~GUIAnimation() = default;

  // Fills the animation from an "Animations" element; one track per "Animation" child.
  void Read(cXMLFile& xml, XMLElement* element);
  void SetName(const cString& name) { m_name = name; }
  const cString& GetName() const { return m_name; }
  bool IsRunning() const { return m_running; }
  int32_t GetTotalTime() const { return m_totalTime; }
  // No menu move, clock offset 0, the total time.
  void Reset(int32_t totalTime);
  void AddTrack(const GUIAnimationTrack& track) { m_tracks.push_back(track); }
  int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }
  const GUIAnimationTrack& GetTrack(int index) const { return m_tracks[index]; }
  // Owner = menu, not running, every track's widget looked up in the menu: through the
  // index of the menu's tree when one is given (what the look-up answers, without a walk
  // of the tree for each track).
  void Bind(Menu* menu, WindowHashIndex* index = nullptr);
  Menu* GetOwner() const { return m_owner; }

  // Plays the sound, finishes every running animation of the owner, samples the "auto"
  // values and applies the values at `elapsed`; reports the end at once when nothing is
  // left to run. False, with nothing started, when a report of that finishing made the
  // owner let go of this animation (a handler read the screen again): the menu's
  // animation of that name is now another one.
  bool Start(int32_t elapsed);
  // Advances to the game-clock time; false once the end was reported.
  bool Update(int32_t now);
  // Jumps to the end values and reports the end as cancelled (nothing when not running).
  void Stop();

  // The value of a channel at time t of the interval s..e (integer and float forms).
  static int32_t Interpolate(int32_t t, int32_t s, int32_t e, int32_t a, int32_t b,
                             eGUIInterpolation kind, const float data[4],
                             OrinSplineController* spline);
  static float Interpolate(int32_t t, int32_t s, int32_t e, float a, float b,
                           eGUIInterpolation kind, const float data[4],
                           OrinSplineController* spline);
  // The kind of a file keyword; linear for any other text.
  static eGUIInterpolation ParseInterpolation(const char16_t* text);

 private:
  void Apply(int32_t elapsed);
  // Ends a run that reached its total time: running false, then the owner's report.
  // The owner may delete the animation inside the report, so nothing follows it.
  void Finish(bool completed);

  cString m_name;
  bool m_running = false;
  // The menu that owns this animation: it deletes its animations (those it let go of
  // while one reported, once none does) before it is destroyed itself.
  Menu* m_owner = nullptr;
  int32_t m_clockOffset = 0;
  int32_t m_totalTime = 0;
  cString m_sound;
  bool m_moveActive = false;
  int32_t m_moveStart = 0, m_moveEnd = 0;
  bool m_moveX = false, m_moveY = false;
  int32_t m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
  bool m_autoStartX = false, m_autoStartY = false, m_autoEndX = false, m_autoEndY = false;
  eGUIInterpolation m_interpolation = GUI_INTERPOLATION_LINEAR;
  float m_data[4] = {0, 0, 0, 0};
  std::vector<GUIAnimationTrack> m_tracks;
  boost::shared_ptr<OrinSplineController> m_spline;
};
