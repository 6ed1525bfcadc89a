// The screen reader's widget kinds: a widget the engine's table does not know is made
// from its element by one row that names its class and the attribute readers it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/ui/WidgetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Button.h"
#include "ui/GUIAnimation.h"
#include "ui/Menu.h"
#include "ui/MenuScreenReader.h"
#include "ui/ProgressBar.h"
#include "ui/StaticIcon.h"
#include "ui/TextButton.h"

namespace {

// A widget of the test's own: an icon of its own class.
class TestGauge : public cStaticIcon {};

class MenuScreenReaderTest : public widgettest::WidgetTest {
 protected:
  // The rows a test adds go with it.
  void TearDown() override {
    MenuScreenReader::AddedWidgetKinds().clear();
    WidgetTest::TearDown();
  }
};

const char* kScreen = R"(<Menu width="200" height="100">
  <Button name="ok" gp_down="gauge"/>
  <Gauge name="gauge" id="12" x="10" y="20" width="30" height="40" graphic="dial" flip="yes"
         rotation="0.5" gp_up="ok"/>
  <Icon name="icon"/>
</Menu>)";

TEST_F(MenuScreenReaderTest, AWidgetKindIsOneRowAndTheTableNamesComeFirst) {
  Graphic("dial");
  zorntest::WriteFile("Gauge.xml", kScreen);
  {
    Menu without(cString(u"Gauge.xml"));
    ASSERT_EQ(without.Parse(), 0);
    EXPECT_EQ(without.GetWidget(cString(u"gauge")), nullptr) << "an unknown element makes nothing";
  }

  using R = MenuScreenReader;
  R::AddedWidgetKinds().push_back(
      {u"Gauge", &R::Create<TestGauge, &R::ReadCommon, &R::ReadIcon, &R::ReadNeighbours>});
  // A row for an element the table names is not reached.
  R::AddedWidgetKinds().push_back({u"Icon", &R::Create<TestGauge, &R::ReadCommon>});

  Menu screen(cString(u"Gauge.xml"));
  ASSERT_EQ(screen.Parse(), 0);
  auto* gauge = dynamic_cast<TestGauge*>(screen.GetWidget(cString(u"gauge")));
  ASSERT_NE(gauge, nullptr);
  // The common attributes, the icon's and the neighbours, in the row's order.
  EXPECT_EQ(gauge->GetId(), 12);
  EXPECT_EQ(gauge->GetX(), 10);
  EXPECT_EQ(gauge->GetY(), 20);
  EXPECT_EQ(gauge->GetWidth(), 30);
  EXPECT_EQ(gauge->GetHeight(), 40);
  EXPECT_EQ(gauge->GetGraphic().get(), AssetSystem::GetInstance()->FindAsset(cString(u"dial")));
  EXPECT_EQ(gauge->GetFlip(), 1);
  EXPECT_FLOAT_EQ(gauge->GetRotation(), 0.5f);
  cWindow* ok = screen.GetWidget(cString(u"ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(gauge->GetGamepadNeighbour(GAMEPAD_DIRECTION_UP), ok);
  EXPECT_EQ(ok->GetGamepadNeighbour(GAMEPAD_DIRECTION_DOWN), gauge);

  cWindow* icon = screen.GetWidget(cString(u"icon"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(dynamic_cast<TestGauge*>(icon), nullptr);
  EXPECT_NE(dynamic_cast<cStaticIcon*>(icon), nullptr);
}

// Every float a screen file gives, each hostile in turn: what the widgets keep is held
// where the file is read, each refused value is reported naming the file, and the screen
// draws with the pad's highlight moving over its text buttons.
TEST_F(MenuScreenReaderTest, HostileFloatsAreHeldWhereTheScreenIsRead) {
  Graphic("dial");
  for (const hostile::Float& value : hostile::Floats()) {
    const std::string v = value.text;
    zorntest::WriteFile(
        "Floats.xml",
        "<Menu width=\"400\" height=\"300\">"
        "<TextButton name=\"a\" y=\"10\" width=\"100\" height=\"30\" text=\"ab\" font=\"font\" "
        "hi_text=\"" +
            v + "\" inactive_text=\"" + v +
            "\"/>"
            "<DoubleTextButton name=\"b\" y=\"50\" width=\"100\" height=\"30\" text1=\"ab\" "
            "font1=\"font\" text2=\"cd\" font2=\"font\" hi_text=\"" +
            v + "\" inactive_text=\"" + v +
            "\"/>"
            "<Icon name=\"r\" graphic=\"dial\" rotation=\"" +
            v +
            "\"/>"
            "<Icon name=\"d\" graphic=\"dial\" rotation_degrees=\"" +
            v +
            "\"/>"
            "<ProgressBar name=\"p\" orientation=\"" +
            v +
            "\"/>"
            "<ProgressBar name=\"q\" orientation_degrees=\"" +
            v +
            "\"/>"
            "</Menu>");
    cDebugOutputCapture capture;
    Menu screen(cString(u"Floats.xml"));
    ASSERT_EQ(screen.Parse(), 0) << v;
    for (const char16_t* name : {u"r", u"d"}) {
      auto* icon = dynamic_cast<cStaticIcon*>(screen.GetWidget(cString(name)));
      ASSERT_NE(icon, nullptr);
      EXPECT_TRUE(hostile::Sound(icon->GetRotation())) << v;
    }
    for (const char16_t* name : {u"p", u"q"}) {
      auto* bar = dynamic_cast<ProgressBar*>(screen.GetWidget(cString(name)));
      ASSERT_NE(bar, nullptr);
      EXPECT_TRUE(hostile::Sound(bar->GetOrientation())) << v;
    }
    // Six values of the wide range and two highlight scales of the narrow one.
    const int expected = (hostile::Refused(value.value) ? 6 : 0) +
                         (hostile::Refused(value.value, cTextButton::kTextScaleLimit) ? 2 : 0);
    const std::string report = capture.GetText();
    const int reports = hostile::Reports(report, "Floats.xml");
    EXPECT_EQ(reports, expected) << v << ": " << report;

    for (const char16_t* name : {u"a", u"b"}) {
      auto* button = dynamic_cast<cTextButton*>(screen.GetWidget(cString(name)));
      ASSERT_NE(button, nullptr);
      for (int16_t state = 0; state < 4; ++state) {
        button->SetState(state);
        button->xMessage_Draw();
        for (const widgettest::Quad& glyph : Quads())
          EXPECT_LE(std::fabs(glyph.height), 16.0f * float(cTextButton::kTextScaleLimit)) << v;
      }
    }
  }
}

using uitest::Level;

// A screen whose groups name one another in a chain 300 long, a button at its end.
std::string ChainScreen() {
  std::string text = "<Menu width=\"200\" height=\"100\">";
  for (int i = 0; i < 300; ++i) {
    text += "<Group name=\"g" + std::to_string(i) + "\"><Entry name=\"" +
            (i + 1 < 300 ? "g" + std::to_string(i + 1) : std::string("end")) + "\"/></Group>";
  }
  return text + "<Button name=\"end\" width=\"10\" height=\"10\"/></Menu>";
}

// A screen file can nest widgets only through groups, and a menu reads its widgets one
// level below itself: both stop at the levels a window tree may have, each widget left
// where it is or left out reported in a line naming the file, the element or group, and
// the widget.
TEST_F(MenuScreenReaderTest, NestingStopsAtTheLevelsATreeMayHave) {
  zorntest::WriteFile("Chain.xml", ChainScreen());
  {
    cDebugOutputCapture capture;
    Menu screen(cString(u"Chain.xml"));
    ASSERT_EQ(screen.Parse(), 0);
    EXPECT_TRUE(capture.Contains(
        "Screen file Chain.xml: group \"g254\" does not take \"g255\", which would nest widgets "
        "more than 256 levels deep; it stays where it is"))
        << capture.GetText();
    EXPECT_EQ(Level(screen.GetWidget(cString(u"g254"))), cWindow::kMaxTreeLevels);
    EXPECT_EQ(Level(screen.GetWidget(cString(u"g255"))), 2);
    EXPECT_EQ(Level(screen.GetWidget(cString(u"end"))), 2 + 300 - 255);
    screen.xMessage_Draw();
  }
  // A menu that is itself a window at the deepest level has no room for its widgets.
  zorntest::WriteFile("Plain.xml", "<Menu><Button name=\"ok\"/><Icon name=\"icon\"/></Menu>");
  cWindow root;
  cWindow* deepest = &root;
  for (int level = 2; level < cWindow::kMaxTreeLevels; ++level) {
    auto* next = new cWindow();
    ASSERT_TRUE(deepest->AddChild(next));
    deepest = next;
  }
  for (bool room : {true, false}) {
    SCOPED_TRACE(room ? "one level above the deepest" : "at the deepest level");
    Menu screen(cString(u"Plain.xml"));
    ASSERT_TRUE((room ? deepest->GetParent() : deepest)->AddChild(&screen));
    cDebugOutputCapture capture;
    ASSERT_EQ(screen.Parse(), 0);
    EXPECT_EQ(screen.GetWidget(cString(u"ok")) != nullptr, room);
    EXPECT_EQ(screen.GetWidget(cString(u"icon")) != nullptr, room);
    EXPECT_EQ(capture.Contains("Screen file Plain.xml: <Button> \"ok\" would nest widgets more "
                               "than 256 levels deep; it is left out"),
              !room)
        << capture.GetText();
    EXPECT_EQ(capture.Contains("<Icon> \"icon\""), !room);
    screen.GetParent()->RemoveChild(&screen);
  }
}

// The animations of a screen: the first of each name is kept, in the order read, and
// each track binds the widget the menu's look-up finds for its name when the animations
// are read (before groups adopt their members): the newest of a repeated name, the last
// unnamed widget for an empty name, nothing for a name no widget has.
TEST_F(MenuScreenReaderTest, AnimationTracksBindTheWidgetTheLookUpFinds) {
  zorntest::WriteFile("Tracks.xml", R"(<Menu width="200" height="100">
  <Icon name="dup" id="1"/><Icon name="solo" id="2"/><Icon name="dup" id="3"/>
  <Icon id="4"/><Icon id="5"/>
  <Group name="grp" id="6"><Entry name="solo"/><Entry name="dup"/></Group>
  <Animations name="open" totaltime="10">
    <Animation id="dup"/><Animation id="solo"/><Animation id="missing"/><Animation id=""/>
    <Animation id="grp"/><Animation/>
  </Animations>
  <Animations name="pulse" totaltime="20"><Animation id="dup"/><Animation id="g"/></Animations>
  <Animations name="open" totaltime="30"><Animation id="solo"/></Animations>
  <Animations name="fade" totaltime="40"><Animation id="dup"/></Animations>
  <Animations name="pulse" totaltime="50"/>
</Menu>)");
  struct Case {
    const char16_t* animation;
    int totalTime;
    std::vector<int> widgetIds;  // of each track's widget; 0 for none
  };
  const Case cases[] = {
      {u"open", 10, {3, 2, 0, 5, 6, 5}},
      {u"pulse", 20, {3, 0}},
      {u"fade", 40, {3}},
  };
  Menu screen(cString(u"Tracks.xml"));
  ASSERT_EQ(screen.Parse(), 0);
  ASSERT_EQ(screen.GetAnimationCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    GUIAnimation* animation = screen.GetAnimation(i);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetName(), cString(c.animation)) << i;
    EXPECT_EQ(screen.FindAnimation(cString(c.animation)), animation);
    EXPECT_EQ(animation->GetTotalTime(), c.totalTime);
    ASSERT_EQ(animation->GetTrackCount(), static_cast<int>(c.widgetIds.size()));
    for (int t = 0; t < animation->GetTrackCount(); ++t) {
      cWindow* widget = animation->GetTrack(t).widget.Get();
      EXPECT_EQ(widget ? widget->GetId() : 0, c.widgetIds[t])
          << cString(c.animation).ToUTF8() << " track " << t;
      if (widget) {
        EXPECT_TRUE(widget->IsInside(&screen)) << "a widget of this screen";
      }
    }
  }
  // The group adopted its members after the tracks were bound: they stay bound.
  cWindow* solo = screen.GetAnimation(0)->GetTrack(1).widget.Get();
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(solo->GetParent(), screen.GetWidget(cString(u"grp")));
  // Read again, the screen's animations are made anew and bound to the new widgets.
  ASSERT_EQ(screen.Parse(), 0);
  ASSERT_EQ(screen.GetAnimationCount(), 3);
  cWindow* dup = screen.GetAnimation(0)->GetTrack(0).widget.Get();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->GetId(), 3);
  EXPECT_TRUE(dup->IsInside(&screen));
}

}  // namespace
