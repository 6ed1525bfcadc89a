// The display options: the "screen" and "resolution" options, their validity and
// selection through the platform's switches, and the timed confirmation of a change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "app/options/OptionsManager.h"
#include "foundation/Debug.h"
#include "foundation/SettingsRegistry.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Desktop.h"
#include "ui/TimerMenu.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"

namespace {

// Platform facts whose switches write down what they are asked.
class DisplayFacts : public OrinPlatformFacts {
 public:
  // Publishing hands back the facts that were current before, and the destructor publishes those
  // again, so objects of this class have to end in the reverse order of their making.
  DisplayFacts() { m_previous = xPublishPlatformFacts(this); }
  ~DisplayFacts() override { xPublishPlatformFacts(m_previous); }
  // The call is written down whether or not the adapter has the row; the base class then records
  // the row, which GetResolution answers with later. Row 22 reads "row 22 now" with the flag and
  // "row 22" without it.
  bool SetResolution(int row, bool now) override {
    m_calls.push_back("row " + std::to_string(row) + (now ? " now" : ""));
    return RecordResolution(row);
  }
  void SetWindowed(bool windowed) override {
    m_calls.push_back(windowed ? "windowed" : "full screen");
    m_windowed = windowed;
  }
  bool IsResolutionSupported(int row) const override { return m_supported.count(row) != 0; }

  // The rows the adapter is said to offer in full screen. Row 17 is not among them, and the return
  // from windowed mode relies on that to force a change of row.
  std::set<int> m_supported{5, 9, 11, 13};
  std::vector<std::string> m_calls;

 private:
  OrinPlatformFacts* m_previous = nullptr;
};

class OrinDisplayOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options save the chosen row: into the scratch folder, never the user's settings.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Whether the variable was set is kept apart from its value, since restoring an empty value is
    // not the same as removing it. The value is copied before setenv, which may invalidate the
    // text getenv points to.
    m_hadConfig = previous != nullptr;
    if (previous) m_previousConfig = previous;
    setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
    // These go after the folder is switched, so that the instances made from here on work in the
    // scratch folder and hold nothing of an earlier test.
    SettingsRegistry::DestroyInstance();
    OptionsManager::DestroyInstance();
    TimerMenu::DestroyInstance();
    cDesktop::DestroyInstance();
    // A 1280 x 1024 desktop.
    xGetWindowMetrics().screenWidth = 1280;
    xGetWindowMetrics().screenHeight = 1024;
    // The tests find the widgets by these names, and their button events carry these ids: 0 for
    // yes, 1 for no.
    zorntest::WriteFile("Assets/Screens/TimerMenu.xml", R"(<Menu modal="yes">
        <String name="str_heading" width="300" height="20"/>
        <String name="str_message" y="30" width="300" height="20"/>
        <Button name="yes" id="0" y="60" width="80" height="20"/>
        <Button name="no" id="1" x="100" y="60" width="80" height="20"/>
      </Menu>)");
    // A local object is enough: the registered options outlive it, and the tests call its handlers
    // as static functions.
    OrinGraphicsImpl graphics;
    graphics.RegisterDisplayOptions();
    m_facts.SetScreenSwitchAllowed(true);
    m_facts.m_calls.clear();
  }
  void TearDown() override {
    // The singletons go while the variable still names the scratch folder and the test's facts are
    // still published; m_facts puts the earlier facts back later, when the fixture itself is
    // destroyed.
    TimerMenu::DestroyInstance();
    cDesktop::DestroyInstance();
    OptionsManager::DestroyInstance();
    SettingsRegistry::DestroyInstance();
    xGetWindowMetrics() = WindowMetrics();
    if (m_hadConfig)
      setenv("XDG_CONFIG_HOME", m_previousConfig.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::string ConfigFolder() const { return m_folder.root() + "/config"; }
  // A file that cannot be opened gives an empty string, so a missing save fails the searches for
  // its lines.
  std::string SavedSettings() const {
    std::ifstream file(ConfigFolder() + "/Tolbrook/settings");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  boost::shared_ptr<Option> Get(const char16_t* name) {
    return OptionsManager::GetInstance()->GetOption(cString(name)).lock();
  }
  // The clock moves 50 ms before each broadcast, so a timer sees its end at most one step late.
  // Other times are rounded up: 120 gives three steps, 150 ms.
  void Tick(int ms) {
    for (int i = 0; i < ms; i += 50) {
      m_clock.Advance(50);
      cDesktop::GetInstance()->BroadcastTimer(m_clock.Now());
    }
  }

  zorntest::ScratchFolder m_folder;
  bool m_hadConfig = false;
  std::string m_previousConfig;
  uitest::FakeGameClock m_clock;
  DisplayFacts m_facts;
};

TEST_F(OrinDisplayOptionsTest, TheOptionsOfferTheirItemsAndValidRows) {
  OptionsManager* options = OptionsManager::GetInstance();
  ASSERT_EQ(options->GetOptionCount(), 2u);
  EXPECT_EQ(options->GetOptionByIndex(0).lock()->GetName().ToUTF8(), "screen");
  auto resolution = Get(u"resolution");
  auto screen = Get(u"screen");
  ASSERT_EQ(resolution->GetItemCount(), 16);
  EXPECT_EQ(resolution->GetItemLabel(0).ToUTF8(), "[640x480]");
  EXPECT_EQ(resolution->GetItemLabel(3).ToUTF8(), "[1024x768]");
  EXPECT_EQ(resolution->GetItemLabel(15).ToUTF8(), "[1920x1200]");
  EXPECT_EQ(screen->GetItemLabel(0).ToUTF8(), "[SCREEN0]");
  EXPECT_EQ(screen->GetItemLabel(1).ToUTF8(), "[SCREEN1]");
  // The current row is the saved choice.
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSavedIndex()).ToUTF8(), "[1024x768]");

  // Full screen: the adapter's rows; never 4, 6, 7 or 10.
  for (int row : {4, 5, 6, 7, 9, 10, 11, 12, 13, 23}) {
    EXPECT_EQ(OrinGraphicsImpl::ResolutionOptionValid(OptionValue(row)),
              row == 5 || row == 9 || row == 11 || row == 13)
        << row;
  }
  // Windowed on the 1280 x 1024 desktop: up to row 17.
  m_facts.SetWindowed(true);
  // Rows 16 and 17 are valid here although the adapter's list lacks them: in a window the
  // desktop's size decides. Row 10 stays refused although larger rows fit.
  for (int row : {5, 10, 16, 17, 18, 23})
    EXPECT_EQ(OrinGraphicsImpl::ResolutionOptionValid(OptionValue(row)), row <= 17 && row != 10)
        << row;
}

// Nobody answers the question. After 14 s row 9 still stands, after 16 s the menu has closed and
// row 11 is back, so the limit lies between the two.
TEST_F(OrinDisplayOptionsTest, AnAppliedRowIsUndoneWhenTheTimeRunsOut) {
  EXPECT_TRUE(OrinGraphicsImpl::ResolutionOptionSelect(OptionValue(9), true));
  EXPECT_EQ(m_facts.GetResolution(), 9);
  TimerMenu* menu = TimerMenu::GetInstance();
  ASSERT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->get_text(cString(u"str_heading")).ToUTF8(), "[CONFIRM_RES_HEADING]");
  Tick(14000);
  EXPECT_EQ(m_facts.GetResolution(), 9);
  Tick(2000);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(m_facts.GetResolution(), 11);
  auto resolution = Get(u"resolution");
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSavedIndex()).ToUTF8(), "[1024x768]");
}

TEST_F(OrinDisplayOptionsTest, AConfirmedRowIsSaved) {
  // The options menu selects the item and applies it.
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle handle = options->GetOption(cString(u"resolution"));
  options->SelectOption(handle, cString(u"[1280x720]"));
  options->ApplySelection(handle);
  TimerMenu* menu = TimerMenu::GetInstance();
  cWindowEvent yes;
  // The event is built by hand, and the 0 after the widget is the id of the yes button in the
  // menu's XML.
  yes.Init(WINDOW_EVENT_BUTTON, menu->GetWidget(cString(u"yes")), 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Menu::MenuEventDispatcher(yes), 1);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(m_facts.GetResolution(), 13);
  auto resolution = Get(u"resolution");
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSavedIndex()).ToUTF8(), "[1280x720]");
  // Saved in the test's own settings folder.
  const std::string saved = SavedSettings();
  EXPECT_NE(saved.find("number \"resolution\" 13"), std::string::npos) << saved;
  // 20 s is well past the limit, so a timer still running after the answer would bring row 11 back
  // here.
  Tick(20000);
  EXPECT_EQ(m_facts.GetResolution(), 13) << "no time-out after the answer";
}

// The options screen's OK applies the row and saves the options before the question is
// answered; a refusal, by the button or by the time running out, saves the restored row
// and mode again, so that the next start does not open the refused one.
TEST_F(OrinDisplayOptionsTest, ARefusedRowIsNotTheOneTheNextStartOpens) {
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "refused by the button" : "refused by the time-out");
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionHandle handle = options->GetOption(cString(u"resolution"));
    options->SelectOption(handle, cString(u"[1280x720]"));
    options->ApplySelection(handle);
    ASSERT_TRUE(options->Save());
    // Row 13 has to be in the file before the refusal; otherwise finding row 11 below would not
    // show that the refusal saved again.
    EXPECT_NE(SavedSettings().find("number \"resolution\" 13"), std::string::npos);
    TimerMenu* menu = TimerMenu::GetInstance();
    ASSERT_TRUE(menu->IsOpen());
    if (byButton) {
      cWindowEvent no;
      no.Init(WINDOW_EVENT_BUTTON, menu->GetWidget(cString(u"no")), 1, 0, 0, 0, 0, 0, 0);
      EXPECT_EQ(Menu::MenuEventDispatcher(no), 1);
    } else {
      Tick(16000);
    }
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(m_facts.GetResolution(), 11);
    const std::string saved = SavedSettings();
    EXPECT_NE(saved.find("number \"resolution\" 11"), std::string::npos) << saved;
    EXPECT_NE(saved.find("number \"screen\" 0"), std::string::npos) << saved;
    // The next start reads the settings afresh.
    SettingsRegistry::DestroyInstance();
    EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"resolution"), -1), 11);
  }
}

TEST_F(OrinDisplayOptionsTest, WindowedModeDropsARowLargerThanTheDesktop) {
  m_facts.SetResolution(22, true);  // 1920 x 1080
  m_facts.m_calls.clear();
  EXPECT_TRUE(OrinGraphicsImpl::ScreenOptionSelect(OptionValue(1), false));
  // The mode changes first and the row is fitted after it: row 22 is 1920 wide, the desktop 1280,
  // and row 17 is 1228 x 768.
  EXPECT_EQ(m_facts.m_calls, (std::vector<std::string>{"windowed", "row 17"}));
  auto resolution = Get(u"resolution");
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSelectionIndex()).ToUTF8(), "[1228x768]");

  // Back to full screen on a row the adapter lacks: the class's default row first.
  m_facts.m_calls.clear();
  EXPECT_TRUE(OrinGraphicsImpl::ScreenOptionSelect(OptionValue(0), false));
  // On the way back the order is reversed. Two calls with "full screen" last mean that the row
  // changed first, so full screen is not entered on row 17.
  ASSERT_EQ(m_facts.m_calls.size(), 2u);
  EXPECT_EQ(m_facts.m_calls.back(), "full screen");
  EXPECT_FALSE(m_facts.IsWindowed());

  // Before switches are allowed a new mode changes neither the mode nor the row.
  m_facts.SetScreenSwitchAllowed(false);
  m_facts.SetResolution(22, true);
  m_facts.m_calls.clear();
  EXPECT_FALSE(OrinGraphicsImpl::ScreenOptionSelect(OptionValue(1), false));
  EXPECT_TRUE(m_facts.m_calls.empty());
  EXPECT_EQ(m_facts.GetResolution(), 22);
}

// The text "9" reads like a valid row, so a handler that converted it would be caught. Each of the
// three calls reports once and stops before it reaches a switch or opens the question.
TEST_F(OrinDisplayOptionsTest, AValueOfAnotherKindIsReportedAndAnsweredFalse) {
  cDebugOutputCapture capture;
  const OptionValue text(cString(u"9"));
  EXPECT_FALSE(OrinGraphicsImpl::ResolutionOptionValid(text));
  EXPECT_FALSE(OrinGraphicsImpl::ResolutionOptionSelect(text, true));
  EXPECT_FALSE(OrinGraphicsImpl::ScreenOptionSelect(text, true));
  EXPECT_EQ(capture.CountAsserts(), 3);
  EXPECT_TRUE(m_facts.m_calls.empty());
  EXPECT_FALSE(TimerMenu::HasInstance() && TimerMenu::GetInstance()->IsOpen());
}

}  // namespace
