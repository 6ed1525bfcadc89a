// The timed message menu: its countdown, its answers and its closing.
#include "ui/TimerMenu.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/RecordingWindows.h"
#include "tests/ui/WidgetTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/PlatformFacts.h"

namespace {

class TimerMenuTest : public widgettest::WidgetTest {
 protected:
  // The base SetUp builds the desktop, clock and null device, so it runs first. It also opens its
  // own stage menu, closed here so that the timer menu and the menus a test opens have the desktop
  // to themselves.
  void SetUp() override {
    WidgetTest::SetUp();
    m_menu->Close();
    // The ids tell the answers apart: the button with id 0 answers yes, and the one with id 1
    // answers no and also takes key 27, Escape.
    zorntest::WriteFile("Assets/Screens/TimerMenu.xml", R"(<Menu modal="yes">
        <String name="str_heading" width="300" height="20"/>
        <String name="str_message" y="30" width="300" height="20"/>
        <TextButton name="yes" id="0" y="60" width="80" height="20"/>
        <TextButton name="no" id="1" key="27" x="100" y="60" width="80" height="20"/>
      </Menu>)");
    m_timer = TimerMenu::GetInstance();
    m_timer->SetHeading(cString(u"Keep?"));
    m_timer->SetMessage(cString(u"Back in %d s (%s stays)"));
    m_timer->SetTime(15000);
    // The callback captures the fixture, so TearDown destroys the singleton while m_answers still
    // exists. Recording each call in a list lets a test catch a second answer as well as a wrong
    // one.
    m_timer->SetCallback([this](bool yes) { m_answers.push_back(yes); });
  }
  void TearDown() override {
    TimerMenu::DestroyInstance();
    WidgetTest::TearDown();
  }
  std::string Message() { return m_timer->get_text(cString(u"str_message")).ToUTF8(); }
  // Ticks every 50 ms for `ms`, as the input service's timer does.
  void Run(int ms) {
    // A time that is no multiple of 50 is rounded up to whole ticks: Run(1100) makes 22 of them,
    // Run(1) would still advance 50 ms.
    for (int i = 0; i < ms; i += 50) {
      m_clock.Advance(50);
      cDesktop::GetInstance()->BroadcastTimer(m_clock.Now());
    }
  }

  TimerMenu* m_timer = nullptr;
  std::vector<bool> m_answers;
};

TEST_F(TimerMenuTest, TheCountdownShowsWholeSecondsAndEndsInNo) {
  m_timer->Open();
  EXPECT_EQ(m_timer->get_text(cString(u"str_heading")).ToUTF8(), "Keep?");
  std::vector<std::string> shown{Message()};
  // Sixteen rounds give the 15 s countdown one second to spare. The menu may close inside Run, so
  // its text is read again only while it is open.
  for (int second = 0; second < 16 && m_timer->IsOpen(); ++second) {
    Run(1000);
    if (m_timer->IsOpen() && Message() != shown.back()) shown.push_back(Message());
  }
  // A stray "%s" of a translated text stays as it is.
  EXPECT_EQ(shown.front(), "Back in 15 s (%s stays)");
  EXPECT_EQ(shown[1], "Back in 14 s (%s stays)");
  // Samples taken at 0 to 14 s can show 15 down to 1, which is fifteen texts; the bound lets one
  // be missed.
  EXPECT_GE(shown.size(), 14u);
  EXPECT_FALSE(m_timer->IsOpen());
  EXPECT_EQ(m_answers, std::vector<bool>{false});
  EXPECT_FALSE(m_timer->HasCallback());
  EXPECT_TRUE(m_timer->GetHeading().IsEmpty());
}

TEST_F(TimerMenuTest, TheFirstButtonAnswersYesOnceAndNoTimeOutFollows) {
  m_timer->Open();
  Run(3000);
  cWindowEvent event;
  // The event is built by hand and given to the static dispatcher, with the yes button as its
  // source.
  event.Init(WINDOW_EVENT_BUTTON, m_timer->GetWidget(cString(u"yes")), 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Menu::MenuEventDispatcher(event), 1);
  EXPECT_FALSE(m_timer->IsOpen());
  // Only 12 s of the countdown were left, so a timer still running would add a false to the
  // answers within these 20 s.
  Run(20000);
  EXPECT_EQ(m_answers, std::vector<bool>{true});
}

TEST_F(TimerMenuTest, ATypedEscapeClicksTheButtonThatNamesIt) {
  m_timer->Open();
  EXPECT_TRUE(widgettest::TypeKey(u'a')) << "modal: every key stops here";
  EXPECT_TRUE(m_timer->IsOpen());
  EXPECT_TRUE(widgettest::TypeKey(27));
  EXPECT_FALSE(m_timer->IsOpen());
  EXPECT_EQ(m_answers, std::vector<bool>{false});
}

TEST_F(TimerMenuTest, TheCountdownStandsStillWhileTheWindowIsInactive) {
  m_timer->Open();
  xGetPlatformFacts()->SetActive(false);
  Run(10000);
  xGetPlatformFacts()->SetActive(true);
  EXPECT_TRUE(m_timer->IsOpen());
  Run(1100);
  EXPECT_TRUE(m_answers.empty());
  EXPECT_TRUE(m_timer->IsOpen());
  // Closing from outside gives no answer at all, unlike a button or the time-out.
  m_timer->Close();
  EXPECT_TRUE(m_answers.empty()) << "closing clears the callback";
}

// Menus opened or brought to the front while the question is up (a load that goes on
// behind it) stand behind it: it stays in front, takes the keys and runs out seen; then
// the menu behind it has the front.
TEST_F(TimerMenuTest, MenusOpenedWhileItIsUpStayBehindItUntilItEnds) {
  m_timer->Open();
  // Declared before the two menus, which keep a pointer to it, so that it is destroyed after them.
  uitest::CallList calls;
  uitest::RecordingMenu sign("sign", &calls);
  uitest::RecordingMenu world("world", &calls);
  sign.Open(0, 0);
  world.Open(0, 0);
  // Opening put world ahead of sign; this swaps them, giving the order timer, sign, world checked
  // below.
  sign.MoveToFront();
  cDesktop* desktop = cDesktop::GetInstance();
  EXPECT_EQ(desktop->GetCurrentMenu(), m_timer);
  EXPECT_EQ(desktop->GetNextMenu(m_timer), &sign);
  EXPECT_EQ(desktop->GetNextMenu(&sign), &world);
  EXPECT_TRUE(widgettest::TypeKey(u'a')) << "the question takes the keys";
  EXPECT_TRUE(calls.empty());
  Run(16000);
  EXPECT_EQ(m_answers, std::vector<bool>{false});
  EXPECT_EQ(desktop->GetCurrentMenu(), &sign);
  sign.Close();
  world.Close();
}

TEST(TimerMenuFormatTest, EveryPercentDIsReplacedWithoutPrintf) {
  // A lone percent sign at the end and a "%s" without an argument must come through unchanged.
  EXPECT_EQ(TimerMenu::FormatSeconds(cString(u"%d..%d %s %"), 7).ToUTF8(), "7..7 %s %");
}

}  // namespace
