/*
 * Reads timed animations from XML and moves a menu and its widgets along them. Read fills in the
 * values, Bind links the tracks to the menu's widgets, Start samples current values and sets the
 * clock offset, and Update turns the clock into elapsed time for Apply, which writes the
 * interpolated values until Finish tells the menu. The menu's own movement and the tracks count
 * from the same start, each with its own times and law. The spline law is solved by
 * OrinSplineController, which keeps its last solution between calls.
 */
#include "ui/GUIAnimation.h"

#include <cmath>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/Timer.h"
#include "foundation/XMLFile.h"
#include "render2d/AudioAssets.h"
#include "ui/Menu.h"
#include "ui/Window.h"

namespace {

bool IsValidControlPoint(float x, float y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }

// A start or end value: "auto" (lower case) samples the current value at the start.
struct Endpoint {
  bool present = false;
  bool isAuto = false;
  const char16_t* text = nullptr;
};

Endpoint ReadEndpoint(cXMLFile& xml, XMLElement* element, const char16_t* name) {
  Endpoint point;
  point.present = xml.HasAttribute(element, name);
  point.text = xml.GetAttribute(element, name);
  point.isAuto = point.text && cString(point.text) == cString(u"auto");
  return point;
}

// The 0 for "auto" is a placeholder that Start replaces with the value sampled from the menu or
// widget.
int32_t IntOf(const Endpoint& point) { return point.isAuto ? 0 : XMLReadInt(point.text); }
// Held where it is read (XMLHoldFloat); not finite: 0.
float FloatOf(const cXMLFile& xml, XMLElement* element, const char16_t* name,
              const Endpoint& point) {
  if (point.isAuto) return 0.0f;
  return XMLHoldFloat(XMLReadDouble(point.text), -checked::kFloatLimit, checked::kFloatLimit, 0.0f,
                      xml.GetFileName(), element->name, name);
}

// The law attributes shared by the animation and its tracks.
void ReadLaw(cXMLFile& xml, XMLElement* element, eGUIInterpolation* kind, float data[4],
             boost::shared_ptr<OrinSplineController>* spline) {
  *kind = GUIAnimation::ParseInterpolation(xml.GetAttribute(element, u"interpolation"));
  // The bezier and spring laws take data[0] as the control of their curves; the spring law takes
  // data[1] as the share of the interval its first phase lasts.
  data[0] = xml.GetAttributeFloat(element, u"data1");
  data[1] = xml.GetAttributeFloat(element, u"data2");
  // Drops the spline of an earlier read. A spline law without "data" leaves this empty, and
  // Interpolate then holds the start value until the end time.
  spline->reset();
  const char16_t* points = xml.GetAttribute(element, u"data");
  if (*kind == GUI_INTERPOLATION_SPLINE && points) {
    // "x1,y1,x2,y2" as scanf reads it: numbers it does not reach stay 0.
    double read[4] = {0.0, 0.0, 0.0, 0.0};
    XMLReadNumberList(points, read, 4);
    for (int i = 0; i < 4; ++i) {
      data[i] = XMLHoldFloat(read[i], -checked::kFloatLimit, checked::kFloatLimit, 0.0f,
                             xml.GetFileName(), element->name, u"data");
    }
    spline->reset(new OrinSplineController(data[0], data[1], data[2], data[3]));
  }
}

// The quadratic curve from q to r with its middle point q + (r - q) * control, at v.
double Quadratic(double q, double r, double control, double v) {
  // A control of 0.5 gives even motion. From 0 to 100 at v = 0.5, a control of 0.8 gives m = 80
  // and 0 + 40 + 25 = 65, ahead of the even 50.
  const double m = q + (r - q) * control;
  return q * (1 - v) * (1 - v) + m * 2 * v * (1 - v) + r * v * v;
}

// The spring law from the four phases; peaks computed by the caller. The phase bounds
// are single-precision like the law's parameters, so that a phase ends exactly where
// its fraction of the interval says (40 % of 0.4 reaches the first peak).
double Spring(float u, double a, double p1, double p2, double p3, double b, const float data[4]) {
  // The first phase takes f of the interval and three equal ones share the rest: f = 0.4 gives
  // bounds at 0.4, 0.6 and 0.8. With f = 1, l is 0, and a u rounded up to 1 falls through to the
  // last line, whose guard yields b instead of dividing by zero.
  const float f = data[1];
  const float l = (1.0f - f) / 3.0f;
  const double c = data[0];
  if (u < f) return Quadratic(a, p1, c, f != 0 ? u / f : 1);
  if (u < f + l) return Quadratic(p1, p2, c, l != 0 ? (u - f) / l : 1);
  if (u < f + 2 * l) return Quadratic(p2, p3, c, l != 0 ? (u - f - l) / l : 1);
  return Quadratic(p3, b, c, l != 0 ? (u - f - 2 * l) / l : 1);
}

int32_t Trunc(double value) { return checked::FloatToInt32(value); }

}  // namespace

// ---------------------------------------------------------------------------
// OrinSplineController

OrinSplineController::OrinSplineController(float x1, float y1, float x2, float y2)
    : m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {
  if (!IsValidControlPoint(x1, y1))
    xAssertFailed("IsValidControlPoint(m_controlPoint1)", "Invalid control point 1");
  if (!IsValidControlPoint(x2, y2))
    xAssertFailed("IsValidControlPoint(m_controlPoint2)", "Invalid control point 2");
}

float OrinSplineController::Evaluate(float start, float end, float time) {
  // An empty interval counts as finished; distinct large int times can also round to the same
  // float and end up here.
  if (start == end) return 1.0f;
  const float p = (time - start) / (end - start);
  if (m_setupPending) {
    m_setupPending = false;
    // Control points (0,0) and (1,1) make X and Y the same polynomial, so the answer is p itself
    // and nothing needs solving.
    if (m_x1 == 0 && m_y1 == 0 && m_x2 == 1 && m_y2 == 1) {
      m_curve = false;
    } else {
      m_3x1 = 3 * m_x1;
      m_3y1 = 3 * m_y1;
      m_3x2 = 3 * m_x2;
      m_3y2 = 3 * m_y2;
      m_6x2x1 = 6 * (m_x2 - m_x1);
      m_3m3x2 = 3 - 3 * m_x2;
      m_curve = true;
    }
  }
  if (!m_curve) return p;
  auto X = [&](float s) {
    return m_3x1 * s * (1 - s) * (1 - s) + m_3x2 * s * s * (1 - s) + s * s * s;
  };
  auto Y = [&](float s) {
    return m_3y1 * s * (1 - s) * (1 - s) + m_3y2 * s * s * (1 - s) + s * s * s;
  };
  float s;
  if (p == 0) {
    s = 0;
  } else if (p == 1) {
    s = 1;
  } else {
    // Solves X(s) = p by Newton's method inside a bracket. The last solution is a good first guess
    // because successive updates ask for nearby times.
    s = m_lastS;
    float lo = 0, hi = 1;
    for (int i = 0; i < kMaxIterations && hi - lo > 1e-7f; ++i) {
      const float x = X(s);
      const float dx = m_3x1 * (1 - s) * (1 - s) + m_6x2x1 * s * (1 - s) + m_3m3x2 * s * s;
      // With both x controls in 0 to 1, X never falls as s grows, so this comparison tells on
      // which side the root lies.
      if (x > p) {
        hi = s;
      } else {
        lo = s;
      }
      if (std::fabs(x - p) < 1e-4f * std::fabs(dx)) break;
      if (std::fabs(dx) > 1e-7f) {
        // A step that leaves the bracket goes halfway to the edge it crossed instead. Where the
        // slope is too flat to divide by, the bracket is simply halved.
        const float next = s - (x - p) / dx;
        if (next >= hi) {
          s = (s + hi) / 2;
        } else if (next <= lo) {
          s = (s + lo) / 2;
        } else {
          s = next;
        }
      } else {
        s = (lo + hi) / 2;
      }
    }
  }
  m_lastS = s;
  return Y(s);
}

// ---------------------------------------------------------------------------
// GUIAnimation

eGUIInterpolation GUIAnimation::ParseInterpolation(const char16_t* text) {
  if (!text) return GUI_INTERPOLATION_LINEAR;
  const cString name(text);
  if (name == cString(u"bezier")) return GUI_INTERPOLATION_BEZIER;
  if (name == cString(u"spring")) return GUI_INTERPOLATION_SPRING;
  if (name == cString(u"discrete")) return GUI_INTERPOLATION_DISCRETE;
  if (name == cString(u"spline")) return GUI_INTERPOLATION_SPLINE;
  return GUI_INTERPOLATION_LINEAR;
}

void GUIAnimation::Read(cXMLFile& xml, XMLElement* element) {
  m_running = false;
  m_clockOffset = 0;
  // The tracks are built anew and get their widgets only from Bind, so Bind has to follow each
  // Read.
  m_tracks.clear();
  const char16_t* name = xml.GetAttribute(element, u"name");
  m_name = name ? cString(name) : cString();
  m_totalTime = xml.GetAttributeInt(element, u"totaltime");
  const char16_t* sound = xml.GetAttribute(element, u"sound");
  m_sound = sound ? cString(sound) : cString();
  m_moveStart = xml.GetAttributeInt(element, u"start");
  m_moveEnd = xml.GetAttributeInt(element, u"end");
  const Endpoint sx = ReadEndpoint(xml, element, u"startx");
  const Endpoint ex = ReadEndpoint(xml, element, u"endx");
  const Endpoint sy = ReadEndpoint(xml, element, u"starty");
  const Endpoint ey = ReadEndpoint(xml, element, u"endy");
  m_moveX = sx.present || ex.present;
  m_moveY = sy.present || ey.present;
  m_autoStartX = sx.isAuto;
  m_autoEndX = ex.isAuto;
  m_autoStartY = sy.isAuto;
  m_autoEndY = ey.isAuto;
  m_startX = IntOf(sx);
  m_endX = IntOf(ex);
  m_startY = IntOf(sy);
  m_endY = IntOf(ey);
  ReadLaw(xml, element, &m_interpolation, m_data, &m_spline);

  // GetNextChildNamed takes no arguments, so xml itself remembers the walk; the loop body must not
  // begin another.
  for (XMLElement* child = xml.GetFirstChildNamed(element, u"Animation"); child;
       child = xml.GetNextChildNamed()) {
    GUIAnimationTrack track;
    const char16_t* id = xml.GetAttribute(child, u"id");
    track.id = id ? cString(id) : cString();
    track.start = xml.GetAttributeInt(child, u"start");
    track.end = xml.GetAttributeInt(child, u"end");
    // Points into the local track, so that one loop reads the four int channels; alpha is a float
    // and is read apart.
    struct Channel {
      const char16_t* startName;
      const char16_t* endName;
      bool* animate;
      bool* autoStart;
      bool* autoEnd;
      int32_t* startValue;
      int32_t* endValue;
    } channels[] = {
        {u"startx", u"endx", &track.animateX, &track.autoStartX, &track.autoEndX, &track.startX,
         &track.endX},
        {u"starty", u"endy", &track.animateY, &track.autoStartY, &track.autoEndY, &track.startY,
         &track.endY},
        {u"startwidth", u"endwidth", &track.animateWidth, &track.autoStartWidth,
         &track.autoEndWidth, &track.startWidth, &track.endWidth},
        {u"startheight", u"endheight", &track.animateHeight, &track.autoStartHeight,
         &track.autoEndHeight, &track.startHeight, &track.endHeight},
    };
    for (Channel& channel : channels) {
      const Endpoint from = ReadEndpoint(xml, child, channel.startName);
      const Endpoint to = ReadEndpoint(xml, child, channel.endName);
      *channel.animate = from.present || to.present;
      *channel.autoStart = from.isAuto;
      *channel.autoEnd = to.isAuto;
      *channel.startValue = IntOf(from);
      *channel.endValue = IntOf(to);
    }
    const Endpoint fromAlpha = ReadEndpoint(xml, child, u"startalpha");
    const Endpoint toAlpha = ReadEndpoint(xml, child, u"endalpha");
    track.animateAlpha = fromAlpha.present || toAlpha.present;
    track.autoStartAlpha = fromAlpha.isAuto;
    track.autoEndAlpha = toAlpha.isAuto;
    track.startAlpha = FloatOf(xml, child, u"startalpha", fromAlpha);
    track.endAlpha = FloatOf(xml, child, u"endalpha", toAlpha);
    ReadLaw(xml, child, &track.interpolation, track.data, &track.spline);
    m_tracks.push_back(track);
  }
}

// Turns off the menu's movement and sets a new length; the name, sound, law, tracks and running
// flag stay as they were.
void GUIAnimation::Reset(int32_t totalTime) {
  m_moveX = m_moveY = false;
  m_autoStartX = m_autoStartY = m_autoEndX = m_autoEndY = false;
  m_moveStart = 0;
  m_moveEnd = totalTime;
  m_clockOffset = 0;
  m_totalTime = totalTime;
}

void GUIAnimation::Bind(Menu* menu, WindowHashIndex* index) {
  m_owner = menu;
  m_running = false;
  for (GUIAnimationTrack& track : m_tracks) {
    // An id that finds no widget, or a null menu, leaves the track unlinked, and Start and Apply
    // pass over it.
    cWindow* widget = nullptr;
    if (menu) widget = index ? menu->GetWidget(track.id, *index) : menu->GetWidget(track.id);
    track.widget = WindowLink<cWindow>(widget);
  }
}

bool GUIAnimation::Start(int32_t elapsed) {
  if (!m_sound.IsEmpty()) asset::sound::play(m_sound);
  if (m_owner) {
    // Each end reported may run a handler that changes the owner's list: the count and
    // the entry are read again at every step.
    for (int i = 0; i < m_owner->GetAnimationCount(); ++i) {
      GUIAnimation* other = m_owner->GetAnimation(i);
      // Running animations are pushed just past their end: with offset 5000 and total time 300,
      // Update gets 5301, and 301 >= 300 makes it write the last values and report completion. The
      // saturating add keeps a huge total time from overflowing.
      if (other && other->IsRunning())
        other->Update(xClockAfter(other->m_clockOffset,
                                  checked::SaturatingAdd(other->m_totalTime, int32_t(1))));
    }
    // A handler run above may have taken this animation out of the menu.
    if (!m_owner->HoldsAnimation(this)) return false;
  }
  m_running = true;
  if (m_owner) {
    const int32_t x = m_owner->GetX();
    const int32_t y = m_owner->GetY();
    // Sampled after the other animations have ended, so that the movement begins where they left
    // the menu. The auto flags stay set, so a later Start samples again.
    if (m_autoStartX || !m_moveX) m_startX = x;
    if (m_autoEndX || !m_moveX) m_endX = x;
    if (m_autoStartY || !m_moveY) m_startY = y;
    if (m_autoEndY || !m_moveY) m_endY = y;
  }
  for (GUIAnimationTrack& track : m_tracks) {
    track.active = true;
    cWindow* widget = track.widget.Get();
    if (!widget) continue;
    if (track.autoStartX || !track.animateX) track.startX = widget->GetX();
    if (track.autoEndX || !track.animateX) track.endX = widget->GetX();
    if (track.autoStartY || !track.animateY) track.startY = widget->GetY();
    if (track.autoEndY || !track.animateY) track.endY = widget->GetY();
    if (track.autoStartWidth || !track.animateWidth) track.startWidth = widget->GetWidth();
    if (track.autoEndWidth || !track.animateWidth) track.endWidth = widget->GetWidth();
    if (track.autoStartHeight || !track.animateHeight) track.startHeight = widget->GetHeight();
    if (track.autoEndHeight || !track.animateHeight) track.endHeight = widget->GetHeight();
    if (track.autoStartAlpha || !track.animateAlpha) track.startAlpha = widget->GetAlpha();
    if (track.autoEndAlpha || !track.animateAlpha) track.endAlpha = widget->GetAlpha();
  }
  m_moveActive = true;
  // Dated back by elapsed so that Update carries on from there: at clock 10000 with elapsed 200
  // the offset is 9800, and an Update at 10050 gives 250.
  m_clockOffset = xClockDifference(xGetGameClock().GetTime(), elapsed);
  Apply(elapsed);
  if (elapsed >= m_totalTime && m_running) Finish(true);
  return true;
}

bool GUIAnimation::Update(int32_t now) {
  const int32_t elapsed = xClockDifference(now, m_clockOffset);
  // The values are written before Finish, so the menu's handler finds them in place. The m_running
  // test keeps the end from being reported twice.
  Apply(elapsed);
  if (elapsed >= m_totalTime && m_running) {
    Finish(true);
    return false;
  }
  return true;
}

void GUIAnimation::Stop() {
  if (!m_running) return;
  // Jumps to the values at the total time rather than freezing midway. A track that ends later
  // than that gets its value for this moment, not its end value.
  Apply(m_totalTime);
  Finish(false);
}

void GUIAnimation::Finish(bool completed) {
  // Cleared before the event, so that a Start called by the handler does not find this animation
  // running and end it again.
  m_running = false;
  if (!m_owner) return;
  // Copied because the handler may change the menu's animations, this one included; no member is
  // used after the call.
  const cString name = m_name;
  m_owner->OnAnimationEvent(name, completed ? 1 : 0);
}

void GUIAnimation::Apply(int32_t elapsed) {
  for (GUIAnimationTrack& track : m_tracks) {
    cWindow* widget = track.widget.Get();
    // A track waits for its own start; at or past its end it writes the end value once more and
    // goes inactive, leaving the widget to others. One running from 100 to 300 does nothing at 90
    // and is set to its end at 350.
    if (!track.active || elapsed < track.start || !widget) continue;
    OrinSplineController* spline = track.spline.get();
    auto value = [&](int32_t a, int32_t b) {
      return static_cast<int16_t>(Interpolate(elapsed, track.start, track.end, a, b,
                                              track.interpolation, track.data, spline));
    };
    if (track.animateX) widget->SetX(value(track.startX, track.endX));
    if (track.animateY) widget->SetY(value(track.startY, track.endY));
    if (track.animateWidth) widget->SetWidth(value(track.startWidth, track.endWidth));
    if (track.animateHeight) widget->SetHeight(value(track.startHeight, track.endHeight));
    if (track.animateAlpha)
      widget->SetAlpha(Interpolate(elapsed, track.start, track.end, track.startAlpha,
                                   track.endAlpha, track.interpolation, track.data, spline));
    if (elapsed >= track.end) track.active = false;
  }
  if (m_moveActive) {
    if (elapsed >= m_moveStart && m_owner) {
      OrinSplineController* spline = m_spline.get();
      if (m_moveX)
        m_owner->SetAnimatedX(static_cast<int16_t>(Interpolate(
            elapsed, m_moveStart, m_moveEnd, m_startX, m_endX, m_interpolation, m_data, spline)));
      if (m_moveY)
        m_owner->SetAnimatedY(static_cast<int16_t>(Interpolate(
            elapsed, m_moveStart, m_moveEnd, m_startY, m_endY, m_interpolation, m_data, spline)));
    }
    if (elapsed >= m_moveEnd) m_moveActive = false;
  }
}

int32_t GUIAnimation::Interpolate(int32_t t, int32_t s, int32_t e, int32_t a, int32_t b,
                                  eGUIInterpolation kind, const float data[4],
                                  OrinSplineController* spline) {
  if (t <= s) return a;
  if (t >= e) return b;
  // Here t lies strictly between s and e, so the divisor is positive; widening first keeps the
  // differences from overflowing.
  const double u = double(int64_t(t) - s) / double(int64_t(e) - s);
  switch (kind) {
    // From 10 to 50 over times 100 to 300, t = 150 gives 10 + 50 * 40 / 200 = 20; the division
    // drops fractions toward zero.
    case GUI_INTERPOLATION_LINEAR:
      // Wide enough for the product of two differences of ints; the result lies in [a, b].
      return static_cast<int32_t>(a + static_cast<__int128>(int64_t(t) - s) * (int64_t(b) - a) /
                                          (int64_t(e) - s));
    case GUI_INTERPOLATION_BEZIER:
      return Trunc(Quadratic(a, b, data[0], u));
    case GUI_INTERPOLATION_SPRING: {
      // The swing passes b by a tenth, falls short by a fifteenth and passes it by a twentieth:
      // from 0 to 100 the peaks are 110, 94 and 105. These are integer divisions, so a distance
      // under 10 does not swing at all.
      const int64_t d = int64_t(b) - a;
      return Trunc(
          Spring(float(u), a, double(b + d / 10), double(b - d / 15), double(b + d / 20), b, data));
    }
    // Holds the start value; the jump to b comes from the t >= e test above.
    case GUI_INTERPOLATION_DISCRETE:
      return a;
    case GUI_INTERPOLATION_SPLINE:
      return Trunc(a + (double(b) - a) *
                           double(spline ? spline->Evaluate(float(s), float(e), float(t)) : 0.0f));
  }
  return b;
}

float GUIAnimation::Interpolate(int32_t t, int32_t s, int32_t e, float a, float b,
                                eGUIInterpolation kind, const float data[4],
                                OrinSplineController* spline) {
  if (t <= s) return a;
  if (t >= e) return b;
  const double u = double(int64_t(t) - s) / double(int64_t(e) - s);
  switch (kind) {
    case GUI_INTERPOLATION_LINEAR:
      return float(a + u * (double(b) - a));
    case GUI_INTERPOLATION_BEZIER:
      return float(Quadratic(a, b, data[0], u));
    case GUI_INTERPOLATION_SPRING: {
      // Fractions are kept here, so small distances swing too: from 0 to 1 the peaks are 1.1,
      // about 0.933 and 1.05, and nothing in this method clamps them.
      const double d = double(b) - a;
      return float(Spring(float(u), a, b + d / 10, b - d / 15, b + d / 20, b, data));
    }
    case GUI_INTERPOLATION_DISCRETE:
      return a;
    case GUI_INTERPOLATION_SPLINE:
      return float(a + (double(b) - a) *
                           (spline ? spline->Evaluate(float(s), float(e), float(t)) : 0.0f));
  }
  return b;
}
