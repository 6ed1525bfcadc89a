// Widget animations: the interpolation laws, the start/end rules of a run and the
// "auto" values sampled at the start.
#include "ui/GUIAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "tests/support/HostileFloats.h"
#include "tests/ui/WidgetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

using widgettest::Lines;

TEST(GUIAnimationLawTest, IntegerLawsGiveTheirValuesAlongTheInterval) {
  const float none[4] = {0, 0, 0, 0};
  const float spring[4] = {0.5f, 0.4f, 0, 0};
  struct Case {
    eGUIInterpolation kind;
    const float* data;
    int32_t t;
    int32_t value;
  } cases[] = {
      {GUI_INTERPOLATION_LINEAR, none, 399, 3},      // truncated
      {GUI_INTERPOLATION_LINEAR, none, 1000, 10},    //
      {GUI_INTERPOLATION_LINEAR, none, -5, 0},       // before the start
      {GUI_INTERPOLATION_DISCRETE, none, 999, 0},    // jumps at the end
      {GUI_INTERPOLATION_DISCRETE, none, 1000, 10},  //
      {GUI_INTERPOLATION_SPLINE, none, 500, 0},      // no control points: factor 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GUIAnimation::Interpolate(c.t, 0, 1000, 0, 10, c.kind, c.data, nullptr), c.value)
        << c.kind << " at " << c.t;
  }
  // The spring overshoots by a tenth, swings back by a fifteenth, overshoots by a
  // twentieth and settles: the phase ends at 40 %, 60 %, 80 % and 100 %.
  const int32_t springAt[] = {400, 600, 800, 1000};
  const int32_t springValue[] = {110, 94, 105, 100};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(GUIAnimation::Interpolate(springAt[i], 0, 1000, 0, 100, GUI_INTERPOLATION_SPRING,
                                        spring, nullptr),
              springValue[i])
        << springAt[i];
  }
}

TEST(GUIAnimationLawTest, ASplineThroughTheCornersIsLinearAndCurvesStayBounded) {
  OrinSplineController linear(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(linear.Evaluate(0, 1000, 250), 0.25f);
  EXPECT_FLOAT_EQ(linear.Evaluate(100, 100, 50), 1.0f);  // empty interval
  OrinSplineController ease(0.42f, 0, 0.58f, 1);
  float last = 0;
  for (int t = 0; t <= 1000; t += 100) {
    const float value = ease.Evaluate(0, 1000, float(t));
    EXPECT_GE(value, last - 1e-4f);
    last = value;
  }
  EXPECT_NEAR(ease.Evaluate(0, 1000, 500), 0.5f, 1e-3f);
  // Invalid points are reported and used; a curve that is not monotone still ends.
  cDebugOutputCapture capture;
  OrinSplineController wild(-3, 5, 4, -2);
  EXPECT_EQ(capture.CountAsserts(), 2);
  const float value = wild.Evaluate(0, 1, 0.5f);
  EXPECT_TRUE(value == value);  // a number, reached in bounded steps
}

class GUIAnimationRunTest : public widgettest::WidgetTest {};

// Reads an animation from its element text and binds it to the stage menu.
GUIAnimation* ReadAnimation(Menu* menu, const std::string& text) {
  zorntest::WriteFile("Anim.xml", text);
  cXMLFile xml;
  EXPECT_TRUE(xml.SetFileName(cString(u"Anim.xml")) && xml.Load());
  auto* animation = new GUIAnimation();
  animation->Read(xml, xml.GetFirstChildNamed(xml.GetRoot(), u"Animations"));
  menu->AddAnimation(animation);
  return menu->FindAnimation(animation->GetName());
}

TEST_F(GUIAnimationRunTest, StartValuesAreZeroUnlessAutoAndAutoEndsKeepTheCurrentValue) {
  cWindow* icon = Add(new cWindow(), "icon");
  icon->SetPosition(40, 7);
  icon->SetAlpha(0.5f);
  GUIAnimation* plain = ReadAnimation(m_menu.get(), R"(<Animations name="a" totaltime="100">
      <Animation id="icon" start="0" end="100" endx="80" startalpha="1" endalpha="auto"/>
    </Animations>)");
  plain->Start(0);
  EXPECT_EQ(icon->GetX(), 0) << "only endx given: starts from 0";
  EXPECT_EQ(icon->GetY(), 7) << "y is not animated";
  EXPECT_FLOAT_EQ(icon->GetAlpha(), 1.0f);
  plain->Update(m_clock.Now() + 100);
  EXPECT_EQ(icon->GetX(), 80);
  EXPECT_FLOAT_EQ(icon->GetAlpha(), 0.5f) << "endalpha auto keeps the alpha the start found";

  GUIAnimation* autoStart = ReadAnimation(m_menu.get(), R"(<Animations name="b" totaltime="100">
      <Animation id="icon" start="0" end="100" startx="auto" endx="120"/>
    </Animations>)");
  autoStart->Start(0);
  EXPECT_EQ(icon->GetX(), 80);
  autoStart->Update(m_clock.Now() + 50);
  EXPECT_EQ(icon->GetX(), 100);
}

TEST_F(GUIAnimationRunTest, StartingOneFinishesTheOtherAndStopReportsOnlyARunningOne) {
  Lines reports;
  class Reporting : public uitest::WidgetStageMenu {
   public:
    explicit Reporting(Lines* reports) : m_reports(reports) {}
    int32_t OnAnimationEvent(const cString& name, int32_t finished) override {
      m_reports->push_back(name.ToUTF8() + " " + std::to_string(finished));
      return Menu::OnAnimationEvent(name, finished);
    }
    Lines* m_reports;
  } owner(&reports);
  GUIAnimation* a = ReadAnimation(&owner, R"(<Animations name="a" totaltime="500"/>)");
  GUIAnimation* b = ReadAnimation(&owner, R"(<Animations name="b" totaltime="500"/>)");
  GUIAnimation* zero = ReadAnimation(&owner, R"(<Animations name="zero" totaltime="0"/>)");
  a->Start(0);
  b->Start(0);
  EXPECT_EQ(reports, (Lines{"a 1"}));
  b->Stop();
  b->Stop();
  a->Stop();
  EXPECT_EQ(reports, (Lines{"a 1", "b 0"}));
  zero->Start(0);
  EXPECT_FALSE(zero->IsRunning());
  EXPECT_EQ(reports.back(), "zero 1");
}

// An end handler that reads the screen again deletes the widgets and the animations the
// start under way was using: the start finishes "slow" first, whose handler rereads the
// file. The start then goes on with the new screen's "quick", on the new widget; a track's
// link to a widget of the old tree answers null.
TEST_F(GUIAnimationRunTest, AStartGoesOnWithTheScreenAnEndHandlerReadAgain) {
  zorntest::WriteFile("Reread.xml", R"(<Menu width="300" height="200">
      <Button name="ok" x="10" width="40" height="20"/>
      <Animations name="slow" totaltime="60000">
        <Animation id="ok" start="0" end="60000" starty="0" endy="100"/>
      </Animations>
      <Animations name="quick" totaltime="0">
        <Animation id="ok" start="0" end="0" startx="60" endx="60"/>
      </Animations>
    </Menu>)");
  Lines reports;
  class Rereading : public Menu {
   public:
    explicit Rereading(Lines* reports) : Menu(cString(u"Reread.xml")), m_reports(reports) {}
    int32_t OnAnimationEvent(const cString& name, int32_t finished) override {
      m_reports->push_back(name.ToUTF8() + " " + std::to_string(finished));
      const int32_t answer = Menu::OnAnimationEvent(name, finished);
      if (name == cString(u"slow")) {
        Parse();
        if (m_restart) StartAnimation(cString(u"slow"));
      }
      return answer;
    }
    Lines* m_reports;
    bool m_restart = false;
  } menu(&reports);
  ASSERT_EQ(menu.Parse(), 0);
  cWindow* before = menu.GetWidget(cString(u"ok"));
  const WindowLink<cWindow> link(before);
  menu.StartAnimation(cString(u"slow"));
  ASSERT_TRUE(menu.IsActiveAnimation());
  menu.StartAnimation(cString(u"quick"));
  EXPECT_EQ(reports, (Lines{"slow 1", "quick 1"}));
  EXPECT_EQ(link.Get(), nullptr) << "the old tree is gone";
  cWindow* after = menu.GetWidget(cString(u"ok"));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->GetX(), 60);
  EXPECT_FALSE(menu.IsActiveAnimation());
  // A handler that rereads and starts "slow" again at each of its ends cannot keep a
  // start of "quick" going for ever: the start tries the new screen a few times, then
  // gives up.
  menu.m_restart = true;
  menu.StartAnimation(cString(u"slow"));
  reports.clear();
  menu.StartAnimation(cString(u"quick"));
  EXPECT_EQ(reports, Lines(Menu::kAnimationStartAttempts, "slow 1"));
  EXPECT_TRUE(menu.IsActiveAnimation()) << "the last slow started runs on";
}

// An end handler that reads the screen again and starts "slow" twice: the second start ends
// the first one's run, whose handler does the same, and each start tries the new screen a
// few times, so the starts branch at every level. The starts made inside one outermost
// start are bounded and the rest refused, reported once; a closing the bound refuses still
// closes the menu, and the next start outside runs as before.
TEST_F(GUIAnimationRunTest, EndHandlersThatStartAgainCannotBranchWithoutEnd) {
  zorntest::WriteFile("Branch.xml", R"(<Menu width="300" height="200" modal="no">
      <Button name="ok" x="10" width="40" height="20"/>
      <Animations name="slow" totaltime="10">
        <Animation id="ok" start="0" end="10" startx="0" endx="100"/>
      </Animations>
      <Animations name="close" totaltime="10"/>
    </Menu>)");
  class Branching : public Menu {
   public:
    Branching() : Menu(cString(u"Branch.xml")) {}
    int32_t OnAnimationEvent(const cString& name, int32_t finished) override {
      const int32_t answer = Menu::OnAnimationEvent(name, finished);
      if (!m_branch || name != cString(u"slow")) return answer;
      ++m_ends;
      // Deep enough for the bound to be met on the way down; the stops keep a run
      // without the bound finite.
      if (m_depth >= 600 || m_ends > 200000) return answer;
      ++m_depth;
      Parse();
      StartAnimation(cString(u"slow"));
      StartAnimation(cString(u"slow"));
      Close();
      --m_depth;
      return answer;
    }
    bool m_branch = true;
    int m_ends = 0;
    int m_depth = 0;
  } menu;
  ASSERT_EQ(menu.Open(0, 0), 0);
  ASSERT_TRUE(menu.IsOpen());
  menu.StartAnimation(cString(u"slow"));
  cDebugOutputCapture capture;
  menu.StartAnimation(cString(u"slow"));
  EXPECT_GT(menu.m_ends, Menu::kMaxNestedAnimationStarts / 2);
  EXPECT_LT(menu.m_ends, 8 * Menu::kMaxNestedAnimationStarts);
  EXPECT_EQ(capture.CountAsserts(), 1) << capture.GetText().substr(0, 2000);
  EXPECT_TRUE(capture.Contains("the starts past it are refused"));
  EXPECT_FALSE(menu.IsOpen()) << "closed without its refused animation";
  menu.m_branch = false;
  menu.StartAnimation(cString(u"slow"));
  EXPECT_TRUE(menu.IsActiveAnimation());
  menu.CancelAnimations();
}

// The bound above holds for each start; each timer tick and draw walk of each menu is a
// start of its own, so a handler that starts its own animation again meets it at every one
// of them. Between two frames the starts that handlers make in every menu together are
// bounded too, and the next frame starts them afresh.
TEST_F(GUIAnimationRunTest, EndHandlersThatStartAgainAreBoundedAFrame) {
  zorntest::WriteFile("Chain.xml", R"(<Menu width="300" height="200" modal="no">
      <Button name="ok" x="10" width="40" height="20"/>
      <Animations name="slow" totaltime="10">
        <Animation id="ok" start="0" end="10" startx="0" endx="100"/>
      </Animations>
    </Menu>)");
  class Chaining : public Menu {
   public:
    Chaining() : Menu(cString(u"Chain.xml")) {}
    int32_t OnAnimationEvent(const cString& name, int32_t finished) override {
      const int32_t answer = Menu::OnAnimationEvent(name, finished);
      if (name != cString(u"slow")) return answer;
      ++m_ends;
      // The second start ends the first, whose handler starts two more, and so on down;
      // the stop keeps a run without the bounds finite.
      if (m_depth >= 600) return answer;
      ++m_depth;
      StartAnimation(cString(u"slow"));
      StartAnimation(cString(u"slow"));
      --m_depth;
      return answer;
    }
    int m_ends = 0;
    int m_depth = 0;
  } menu;
  ASSERT_EQ(menu.Open(0, 0), 0);
  Menu::BeginAnimationFrame();
  // As many ticks of one frame as make the starts of every tick together pass the frame's
  // bound twice over.
  const int ticks = 4 * Menu::kMaxNestedAnimationStartsAFrame / Menu::kMaxNestedAnimationStarts;
  cDebugOutputCapture capture;
  for (int tick = 0; tick < ticks; ++tick) {
    menu.StartAnimation(cString(u"slow"));
    menu.CancelAnimations();
  }
  EXPECT_LT(menu.m_ends, Menu::kMaxNestedAnimationStartsAFrame);
  EXPECT_TRUE(capture.Contains("in one frame; the starts past it are refused until the next frame"))
      << capture.GetText().substr(0, 2000);
  const int inTheFrame = menu.m_ends;
  Menu::BeginAnimationFrame();
  menu.StartAnimation(cString(u"slow"));
  menu.CancelAnimations();
  EXPECT_GT(menu.m_ends - inTheFrame, Menu::kMaxNestedAnimationStarts / 4) << "the next frame";
}

// Every float an animation gives, each hostile in turn, under every law: the law data, the
// spline's control points and the alphas are held where the file is read (each refusal
// reported), and a run over the whole interval moves the widget by numbers only.
TEST_F(GUIAnimationRunTest, HostileFloatsAreHeldWhereTheAnimationIsReadAndRunsStayNumbers) {
  cWindow* icon = Add(new cWindow(), "icon");
  for (const char* law : {"linear", "bezier", "spring", "discrete", "spline"}) {
    for (const hostile::Float& value : hostile::Floats()) {
      const std::string v = value.text;
      cDebugOutputCapture capture;
      GUIAnimation* animation = ReadAnimation(
          m_menu.get(), std::string("<Animations name=\"") + law + v +
                            "\" totaltime=\"100\"><Animation id=\"icon\" start=\"0\" end=\"100\" "
                            "startx=\"-32768\" endx=\"32767\" startwidth=\"0\" endwidth=\"300\" "
                            "startalpha=\"" +
                            v + "\" endalpha=\"" + v + "\" interpolation=\"" + law + "\" data1=\"" +
                            v + "\" data2=\"" + v + "\" data=\"" + v + "," + v + "," + v + "," + v +
                            "\"/></Animations>");
      ASSERT_NE(animation, nullptr);
      ASSERT_EQ(animation->GetTrackCount(), 1);
      const GUIAnimationTrack& track = animation->GetTrack(0);
      for (float data : track.data) EXPECT_TRUE(hostile::Sound(data)) << law << " " << v;
      EXPECT_TRUE(hostile::Sound(track.startAlpha)) << law << " " << v;
      EXPECT_TRUE(hostile::Sound(track.endAlpha)) << law << " " << v;
      // data1, data2 and the two alphas, and the spline's four points when it is read.
      const int read = std::string(law) == "spline" ? 8 : 4;
      const std::string report = capture.GetText();
      const int reports = hostile::Reports(report, "Anim.xml");
      EXPECT_EQ(reports, hostile::Refused(value.value) ? read : 0) << law << " " << v;
      animation->Start(0);
      for (int32_t t = 0; t <= 100 && animation->IsRunning(); t += 10) {
        animation->Update(m_clock.Now() + t);
        EXPECT_TRUE(std::isfinite(icon->GetAlpha())) << law << " " << v << " at " << t;
      }
    }
  }
}

// Clock readings and track times from anywhere in the int range: a script's draw handler
// may pass any time, a screen file any start and end. Elapsed times are taken in the
// clock's own wrapping arithmetic and the laws in wide arithmetic, so nothing overflows
// and a value stays between the track's ends.
TEST(GUIAnimationLawTest, TimesAndEndsAtTheIntLimitsStayBetweenTheEnds) {
  const float none[4] = {0, 0, 0, 0};
  const float spring[4] = {0.5f, 0.4f, 0, 0};
  for (eGUIInterpolation kind : {GUI_INTERPOLATION_LINEAR, GUI_INTERPOLATION_BEZIER,
                                 GUI_INTERPOLATION_SPRING, GUI_INTERPOLATION_SPLINE}) {
    const float* data = kind == GUI_INTERPOLATION_SPRING ? spring : none;
    const int32_t late =
        GUIAnimation::Interpolate(INT32_MAX - 1, INT32_MIN, INT32_MAX, 0, 10, kind, data, nullptr);
    EXPECT_GE(late, 0) << kind;
    EXPECT_LE(late, 11) << kind;
    GUIAnimation::Interpolate(0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, kind, data, nullptr);
  }
  // Half way through the widest interval, half way between the widest ends.
  EXPECT_EQ(GUIAnimation::Interpolate(0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX,
                                      GUI_INTERPOLATION_LINEAR, none, nullptr),
            0);
  EXPECT_FLOAT_EQ(GUIAnimation::Interpolate(0, INT32_MIN, INT32_MAX, 0.0f, 1.0f,
                                            GUI_INTERPOLATION_LINEAR, none, nullptr),
                  0.5f);
}

TEST_F(GUIAnimationRunTest, AnyClockReadingUpdatesARunningAnimation) {
  cWindow* icon = Add(new cWindow(), "icon");
  GUIAnimation* slide = ReadAnimation(m_menu.get(), R"(<Animations name="slide" totaltime="100">
      <Animation id="icon" start="0" end="100" startx="0" endx="80"/>
    </Animations>)");
  m_clock.Advance(5);  // a start after the clock's first reading
  for (int32_t now : {INT32_MIN, INT32_MAX, -1, 0}) {
    slide->Start(0);
    slide->Update(now);
    EXPECT_GE(icon->GetX(), 0) << now;
    EXPECT_LE(icon->GetX(), 80) << now;
  }
}

}  // namespace
