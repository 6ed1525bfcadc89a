// The display options: the "screen" and "resolution" options, their validity and
// selection through the platform's switches, and the timed confirmation of a change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/DisplayOptions.h"
#include "foundation/Debug.h"
#include "foundation/SettingsRegistry.h"
#include "menus/OptionsMenu.h"
#include "options/OptionsManager.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Desktop.h"
#include "ui/ListItems.h"
#include "ui/TimerMenu.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/Resolutions.h"

namespace {

// Platform facts whose switches write down what they are asked.
class DisplayFacts : public OrinPlatformFacts {
 public:
  DisplayFacts() { m_previous = xPublishPlatformFacts(this); }
  ~DisplayFacts() override { xPublishPlatformFacts(m_previous); }
  bool SetResolution(int row, bool now) override {
    m_calls.push_back("row " + std::to_string(row) + (now ? " now" : ""));
    return RecordResolution(row);
  }
  void SetWindowed(bool windowed) override {
    m_calls.push_back(windowed ? "windowed" : "full screen");
    m_windowed = windowed;
  }
  bool IsResolutionSupported(int row) const override { return m_supported.count(row) != 0; }

  std::set<int> m_supported{5, 9, 11, 13};
  std::vector<std::string> m_calls;

 private:
  OrinPlatformFacts* m_previous = nullptr;
};

class DisplayOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The options save the chosen row: into the scratch folder, never the user's settings.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    m_hadConfig = previous != nullptr;
    if (previous) m_previousConfig = previous;
    setenv("XDG_CONFIG_HOME", ConfigFolder().c_str(), 1);
    SettingsRegistry::DestroyInstance();
    OptionsManager::DestroyInstance();
    TimerMenu::DestroyInstance();
    cDesktop::DestroyInstance();
    // A 1280 x 1024 desktop.
    xGetWindowMetrics().screenWidth = 1280;
    xGetWindowMetrics().screenHeight = 1024;
    zorntest::WriteFile("Assets/Screens/TimerMenu.xml", R"(<Menu modal="yes">
        <String name="str_heading" width="300" height="20"/>
        <String name="str_message" y="30" width="300" height="20"/>
        <Button name="yes" id="0" y="60" width="80" height="20"/>
        <Button name="no" id="1" x="100" y="60" width="80" height="20"/>
      </Menu>)");
    DisplayOptions::RegisterDisplayOptions();
    m_facts.SetScreenSwitchAllowed(true);
    m_facts.m_calls.clear();
  }
  void TearDown() override {
    if (OptionsMenu::HasInstance()) {
      OptionsMenu::GetInstance()->Close();
      OptionsMenu::DestroyInstance();
    }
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
  std::string SavedSettings() const {
    std::ifstream file(ConfigFolder() + "/Tolbrook/settings");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  boost::shared_ptr<Option> Get(const char16_t* name) {
    return OptionsManager::GetInstance()->GetOption(cString(name)).lock();
  }
  void Tick(int ms) {
    for (int i = 0; i < ms; i += 50) {
      m_clock.Advance(50);
      cDesktop::GetInstance()->BroadcastTimer(m_clock.Now());
    }
  }

  // The options screen with the window mode's scroll buttons, the rows' drop list, a
  // volume's scroll buttons, OK and Cancel; a "music" option of three volumes beside the
  // display options. Opened with saving on OK or not.
  void OpenOptionsScreen(bool saveOnDone) {
    zorntest::WriteFile("Assets/Screens/OptionsMenu.xml", R"(<Menu width="400" height="300">
        <Droplist name="drop_resolution" id="10" width="100" height="20"/>
        <String name="scrolltext_screen" id="11" y="30" width="100" height="20"/>
        <Button name="scrollforward_screen" id="12" y="60" width="20" height="20"/>
        <Button name="scrollbackward_screen" id="15" x="30" y="60" width="20" height="20"/>
        <String name="scrolltext_music" id="13" y="90" width="100" height="20"/>
        <Button name="scrollforward_music" id="14" y="120" width="20" height="20"/>
        <Button name="butt_done" id="50" y="150" width="80" height="20"/>
        <Button name="butt_cancel" id="51" x="100" y="150" width="80" height="20"/>
      </Menu>)");
    OptionsManager* options = OptionsManager::GetInstance();
    if (options->GetOption(cString(u"music")).expired()) {
      const OptionHandle music = options->CreateOption(cString(u"music"));
      for (int volume : {0, 50, 100})
        options->AddItem(music, cString().Format(u"[VOL%d]", volume), OptionValue(volume));
      options->SetValidCallback(music, [](const OptionValue&) { return true; });
      options->SetSelectCallback(music, [this](const OptionValue& value, bool apply) {
        if (apply) m_musicApplied.push_back(boost::get<int>(value));
        return true;
      });
    }
    OptionsMenu::GetInstance()->OpenWith([this](bool done) { m_optionsClosed.push_back(done); },
                                         saveOnDone);
    ASSERT_TRUE(OptionsMenu::GetInstance()->IsOpen());
  }
  // A click on a button of the menu.
  static void Click(Menu* menu, const char16_t* name) {
    cWindow* widget = menu->GetWidget(cString(name));
    ASSERT_TRUE(widget) << cString(name);
    cWindowEvent click;
    click.Init(WINDOW_EVENT_BUTTON, widget, widget->GetId(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Menu::MenuEventDispatcher(click), 1);
  }
  // Picks the row's item in the options screen's drop list.
  static void PickRow(const char16_t* label) {
    OptionsMenu* screen = OptionsMenu::GetInstance();
    auto* list = dynamic_cast<IListWidget*>(screen->FindChild(cString(u"drop_resolution")));
    ASSERT_TRUE(list);
    const int16_t item = list->xFindItem(cString(label));
    ASSERT_GE(item, 0) << cString(label);
    list->xSetHover(item);
    EXPECT_EQ(screen->OnDroplist(10, item), 1);
  }
  // The window mode stepped and 800 x 600 picked on the options screen, then OK.
  void ChangeModeAndRowThenOK(bool saveOnDone) {
    OpenOptionsScreen(saveOnDone);
    Click(OptionsMenu::GetInstance(), u"scrollforward_screen");
    PickRow(u"[800x600]");
    Click(OptionsMenu::GetInstance(), u"butt_done");
  }
  // The timer menu open for a question other than the display's, its answers kept.
  static TimerMenu* OpenOtherQuestion(std::vector<bool>* answers) {
    TimerMenu* menu = TimerMenu::GetInstance();
    menu->SetTime(5000);
    menu->SetCallback([answers](bool yes) { answers->push_back(yes); });
    menu->Open();
    return menu;
  }
  // Refuses the open confirmation by its button or by letting the time run out.
  void Refuse(bool byButton) {
    TimerMenu* menu = TimerMenu::GetInstance();
    ASSERT_TRUE(menu->IsOpen());
    if (byButton)
      Click(menu, u"no");
    else
      Tick(16000);
    EXPECT_FALSE(menu->IsOpen());
  }
  bool ConfirmationOpen() const {
    return TimerMenu::HasInstance() && TimerMenu::GetInstance()->IsOpen();
  }
  // A fresh start: full screen at 1024 x 768, no settings saved.
  void Restart() {
    TearDown();
    m_facts.SetWindowed(false);
    m_facts.SetResolution(11, true);
    std::remove((ConfigFolder() + "/Tolbrook/settings").c_str());
    m_optionsClosed.clear();
    m_musicApplied.clear();
    SetUp();
  }
  // Starts windowed, as a start with the setting "screen" 1 does.
  void StartWindowed() {
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionHandle screen = options->GetOption(cString(u"screen"));
    options->SetDefault(screen, OptionValue(1));
    ASSERT_TRUE(screen.lock()->Restore());
    ASSERT_TRUE(m_facts.IsWindowed());
    ASSERT_TRUE(options->Save());
    m_facts.m_calls.clear();
  }

  zorntest::ScratchFolder m_folder;
  bool m_hadConfig = false;
  std::string m_previousConfig;
  uitest::FakeGameClock m_clock;
  DisplayFacts m_facts;
  std::vector<int> m_musicApplied;
  std::vector<bool> m_optionsClosed;
};

TEST_F(DisplayOptionsTest, TheOptionsOfferTheirItemsAndValidRows) {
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
    EXPECT_EQ(DisplayOptions::ResolutionOptionValid(OptionValue(row)),
              row == 5 || row == 9 || row == 11 || row == 13)
        << row;
  }
  // Windowed on the 1280 x 1024 desktop: up to row 17.
  m_facts.SetWindowed(true);
  for (int row : {5, 10, 16, 17, 18, 23})
    EXPECT_EQ(DisplayOptions::ResolutionOptionValid(OptionValue(row)), row <= 17 && row != 10)
        << row;
}

// The rows the options screen offers follow the window mode chosen on it, before OK applies
// it: from full screen (the adapter's modes) to windowed (every row that fits the 1280 x
// 1024 desktop) and back; then windowed and 1280 x 1024 picked and kept in one trip.
TEST_F(DisplayOptionsTest, TheRowsOfferedFollowTheWindowModeChosenOnTheScreen) {
  OpenOptionsScreen(false);
  OptionsMenu* screen = OptionsMenu::GetInstance();
  auto* list = dynamic_cast<IListWidget*>(screen->FindChild(cString(u"drop_resolution")));
  ASSERT_TRUE(list);
  auto offered = [list](const char16_t* label) {
    const int16_t item = list->xFindItem(cString(label));
    return item >= 0 && !list->xIsItemDisabled(item);
  };
  struct Step {
    const char16_t* button;  // the window mode's arrow clicked first (none: as it opens)
    bool window;             // rows that fit the desktop offered, beyond the adapter's
  };
  for (const Step step : {Step{nullptr, false}, Step{u"scrollforward_screen", true},
                          Step{u"scrollbackward_screen", false}}) {
    SCOPED_TRACE(step.window ? "windowed chosen" : "full screen chosen");
    if (step.button) Click(screen, step.button);
    EXPECT_TRUE(m_facts.IsWindowed() == false) << "nothing applied before OK";
    EXPECT_TRUE(offered(u"[1024x768]"));
    EXPECT_EQ(offered(u"[1280x1024]"), step.window);
    EXPECT_EQ(offered(u"[1228x768]"), step.window);
    EXPECT_FALSE(offered(u"[1366x768]")) << "larger than the desktop, not an adapter mode";
  }
  Click(screen, u"scrollforward_screen");
  PickRow(u"[1280x1024]");
  Click(screen, u"butt_done");
  EXPECT_TRUE(m_facts.IsWindowed());
  EXPECT_EQ(m_facts.GetResolution(), 16);
}

// A row picked for a window and left picked when full screen is chosen again is greyed
// there (the adapter lacks it): OK keeps full screen at the row in effect, asks nothing,
// and the screen shows that row at its next opening. Windowed chosen again instead, the
// row picked is applied.
TEST_F(DisplayOptionsTest, ARowTheChosenModeDoesNotOfferIsNotApplied) {
  struct Case {
    bool windowed;  // the mode chosen last: full screen, or full screen and then windowed
    int row;        // in effect after OK
  };
  for (const Case c : {Case{false, 11}, Case{true, 16}}) {
    SCOPED_TRACE(c.windowed ? "windowed again" : "full screen again");
    OpenOptionsScreen(false);
    OptionsMenu* screen = OptionsMenu::GetInstance();
    Click(screen, u"scrollforward_screen");
    PickRow(u"[1280x1024]");
    Click(screen, u"scrollbackward_screen");
    if (c.windowed) Click(screen, u"scrollforward_screen");
    Click(screen, u"butt_done");
    EXPECT_EQ(m_facts.IsWindowed(), c.windowed);
    EXPECT_EQ(m_facts.GetResolution(), c.row);
    EXPECT_EQ(ConfirmationOpen(), c.windowed);
    auto resolution = Get(u"resolution");
    EXPECT_EQ(resolution->GetItemLabel(resolution->GetSelectionIndex()),
              cString().Format(u"[%s]", cString(GetResolutionInfo(c.row).name)));
    if (ConfirmationOpen()) Click(TimerMenu::GetInstance(), u"no");
    EXPECT_FALSE(m_facts.IsWindowed());
    EXPECT_EQ(m_facts.GetResolution(), 11);
  }
}

// The resolution box through trips of the window mode on the options screen, by the mode's
// arrows and the list: at every step it shows one row, enabled, that the mode chosen can
// use: the row the player had in that mode on the screen, else the row picked before when
// that mode can use it, else the desktop's row, else the nearest the mode offers. OK applies
// what the box shows.
TEST_F(DisplayOptionsTest, TheResolutionBoxShowsARowTheChosenModeCanUse) {
  struct Step {
    const char16_t* arrow;  // the window mode's arrow clicked (or null)
    const char16_t* pick;   // else the row picked from the list
    const char16_t* shown;  // the row the box shows after it
  };
  struct Trip {
    const char* name;
    int desktopWidth, desktopHeight;
    std::set<int> modes;  // the display's modes
    bool windowed;        // the mode in effect as the screen opens
    int row;              // the row in effect as the screen opens
    std::vector<Step> steps;
    bool windowedAtOK;
    int rowAtOK;
  };
  const char16_t* const kWindowed = u"scrollforward_screen";
  const char16_t* const kFullScreen = u"scrollbackward_screen";
  const Trip trips[] = {
      {"full screen, window row picked, full screen again and again",
       1280,
       1024,
       {5, 9, 11, 13},
       false,
       11,
       {{nullptr, nullptr, u"[1024x768]"},
        {kWindowed, nullptr, u"[1024x768]"},
        {nullptr, u"[1280x1024]", u"[1280x1024]"},
        {kFullScreen, nullptr, u"[1024x768]"},
        {kWindowed, nullptr, u"[1280x1024]"},
        {kFullScreen, nullptr, u"[1024x768]"},
        {nullptr, u"[800x600]", u"[800x600]"},
        {kWindowed, nullptr, u"[1280x1024]"},
        {kFullScreen, nullptr, u"[800x600]"}},
       false,
       9},
      {"a display of one mode, a smaller window chosen",
       1366,
       768,
       {18},
       false,
       18,
       {{nullptr, nullptr, u"[1366x768]"},
        {kWindowed, nullptr, u"[1366x768]"},
        {nullptr, u"[1024x768]", u"[1024x768]"},
        {kFullScreen, nullptr, u"[1366x768]"},
        {kWindowed, nullptr, u"[1024x768]"},
        {kFullScreen, nullptr, u"[1366x768]"},
        {kWindowed, nullptr, u"[1024x768]"}},
       true,
       11},
      {"a display of one mode, from a window to full screen and back",
       1366,
       768,
       {18},
       true,
       11,
       {{nullptr, nullptr, u"[1024x768]"},
        {kFullScreen, nullptr, u"[1366x768]"},
        {kWindowed, nullptr, u"[1024x768]"},
        {kFullScreen, nullptr, u"[1366x768]"}},
       false,
       18},
      {"from a window the display lacks to the nearest mode it offers",
       1280,
       1024,
       {5, 9, 11, 13},
       true,
       16,
       {{nullptr, nullptr, u"[1280x1024]"},
        {kFullScreen, nullptr, u"[1280x720]"},
        {kWindowed, nullptr, u"[1280x1024]"},
        {kFullScreen, nullptr, u"[1280x720]"}},
       false,
       13},
  };
  for (const Trip& trip : trips) {
    SCOPED_TRACE(trip.name);
    Restart();
    // The desktop all usable (the start-up's look at the display may have written the
    // test display's own).
    WindowMetrics& metrics = xGetWindowMetrics();
    metrics.screenWidth = metrics.usableWidth = static_cast<int16_t>(trip.desktopWidth);
    metrics.screenHeight = metrics.usableHeight = static_cast<int16_t>(trip.desktopHeight);
    m_facts.m_supported = trip.modes;
    OptionsManager* options = OptionsManager::GetInstance();
    options->SetDefault(options->GetOption(cString(u"screen")), OptionValue(trip.windowed ? 1 : 0));
    options->SetDefault(options->GetOption(cString(u"resolution")), OptionValue(trip.row));
    m_facts.SetWindowed(trip.windowed);
    m_facts.SetResolution(trip.row, true);
    OpenOptionsScreen(false);
    OptionsMenu* screen = OptionsMenu::GetInstance();
    auto* list = dynamic_cast<IListWidget*>(screen->FindChild(cString(u"drop_resolution")));
    ASSERT_TRUE(list);
    for (const Step& step : trip.steps) {
      if (step.arrow) Click(screen, step.arrow);
      if (step.pick) PickRow(step.pick);
      SCOPED_TRACE(cString(step.arrow ? step.arrow : step.pick).ToUTF8());
      EXPECT_EQ(list->xGetCurrentText(), cString(step.shown));
      EXPECT_GE(list->xGetCurrent(), 0);
      EXPECT_FALSE(list->xIsItemDisabled(list->xGetCurrent()));
    }
    Click(screen, u"butt_done");
    EXPECT_EQ(m_facts.IsWindowed(), trip.windowedAtOK);
    EXPECT_EQ(m_facts.GetResolution(), trip.rowAtOK);
    if (ConfirmationOpen()) Click(TimerMenu::GetInstance(), u"yes");
  }
}

TEST_F(DisplayOptionsTest, AnAppliedRowIsUndoneWhenTheTimeRunsOut) {
  EXPECT_TRUE(DisplayOptions::ResolutionOptionSelect(OptionValue(9), true));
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

TEST_F(DisplayOptionsTest, AConfirmedRowIsSaved) {
  // The options menu selects the item and applies it.
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle handle = options->GetOption(cString(u"resolution"));
  options->SelectOption(handle, cString(u"[1280x720]"));
  options->ApplySelection(handle);
  TimerMenu* menu = TimerMenu::GetInstance();
  cWindowEvent yes;
  yes.Init(WINDOW_EVENT_BUTTON, menu->GetWidget(cString(u"yes")), 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Menu::MenuEventDispatcher(yes), 1);
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(m_facts.GetResolution(), 13);
  auto resolution = Get(u"resolution");
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSavedIndex()).ToUTF8(), "[1280x720]");
  // Saved in the test's own settings folder.
  const std::string saved = SavedSettings();
  EXPECT_NE(saved.find("number \"resolution\" 13"), std::string::npos) << saved;
  Tick(20000);
  EXPECT_EQ(m_facts.GetResolution(), 13) << "no time-out after the answer";
}

// The options screen's OK applies the row and saves the options before the question is
// answered; a refusal, by the button or by the time running out, saves the restored row
// and mode again, so that the next start does not open the refused one.
TEST_F(DisplayOptionsTest, ARefusedRowIsNotTheOneTheNextStartOpens) {
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "refused by the button" : "refused by the time-out");
    OptionsManager* options = OptionsManager::GetInstance();
    const OptionHandle handle = options->GetOption(cString(u"resolution"));
    options->SelectOption(handle, cString(u"[1280x720]"));
    options->ApplySelection(handle);
    ASSERT_TRUE(options->Save());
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

// A new window mode chosen on the options screen and applied by OK, then refused (by the
// button or by the time running out): the mode and the row from before OK come back, and
// the settings the next start reads hold them, whichever way the mode went and whether
// the screen saved on OK or not. OK applies the mode and then the row, so the row's
// application must not make the new mode the one to restore.
TEST_F(DisplayOptionsTest, ARefusedWindowModeIsNotKept) {
  for (const bool fromWindowed : {false, true}) {
    for (const bool byButton : {true, false}) {
      for (const bool saveOnDone : {true, false}) {
        SCOPED_TRACE(
            std::string(fromWindowed ? "windowed to full screen" : "full screen to windowed") +
            (byButton ? ", refused by the button" : ", refused by the time-out") +
            (saveOnDone ? ", saved on OK" : ", not saved on OK"));
        Restart();
        if (fromWindowed) StartWindowed();
        OpenOptionsScreen(saveOnDone);
        Click(OptionsMenu::GetInstance(), u"scrollforward_screen");
        Click(OptionsMenu::GetInstance(), u"butt_done");
        EXPECT_EQ(m_optionsClosed, std::vector<bool>{true});
        EXPECT_EQ(m_facts.IsWindowed(), !fromWindowed);
        Refuse(byButton);
        EXPECT_EQ(m_facts.IsWindowed(), fromWindowed);
        EXPECT_EQ(m_facts.GetResolution(), 11);
        const std::string saved = SavedSettings();
        EXPECT_NE(saved.find(std::string("number \"screen\" ") + (fromWindowed ? "1" : "0")),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find("number \"resolution\" 11"), std::string::npos) << saved;
        // The next start reads the settings afresh.
        SettingsRegistry::DestroyInstance();
        EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"screen"), -1),
                  fromWindowed ? 1 : 0);
      }
    }
  }
}

// A new mode and a new row chosen together and refused: both come back.
TEST_F(DisplayOptionsTest, ARefusedModeAndRowComeBackTogether) {
  ChangeModeAndRowThenOK(true);
  EXPECT_TRUE(m_facts.IsWindowed());
  EXPECT_EQ(m_facts.GetResolution(), 9);
  Refuse(true);
  EXPECT_FALSE(m_facts.IsWindowed());
  EXPECT_EQ(m_facts.GetResolution(), 11);
  const std::string saved = SavedSettings();
  EXPECT_NE(saved.find("number \"screen\" 0"), std::string::npos) << saved;
  EXPECT_NE(saved.find("number \"resolution\" 11"), std::string::npos) << saved;
}

// A refusal writes back the restored mode and row and nothing else: a setting a script
// changed without saving stays unsaved, also when the options screen does not save.
TEST_F(DisplayOptionsTest, ARefusalWritesTheDisplaySettingsAlone) {
  SettingsRegistry::GetInstance()->Write(cString(u"scriptvolume"), 7);
  OpenOptionsScreen(false);
  Click(OptionsMenu::GetInstance(), u"scrollforward_screen");
  Click(OptionsMenu::GetInstance(), u"butt_done");
  Refuse(true);
  EXPECT_FALSE(m_facts.IsWindowed());
  const std::string saved = SavedSettings();
  EXPECT_NE(saved.find("number \"screen\" 0"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("scriptvolume"), std::string::npos) << saved;
  EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"scriptvolume"), -1), 7)
      << "kept, unsaved";
  EXPECT_TRUE(SettingsRegistry::GetInstance()->IsDirty());
}

// The game quitting while the confirmation counts down (the main loop's end refuses it):
// the settings the next start reads hold the mode and row from before OK, written alone,
// whichever way the mode went and whether the screen saved on OK or not; the display is
// left as it is, and no answer comes later.
TEST_F(DisplayOptionsTest, AQuitWhileTheConfirmationIsOpenRefusesTheChange) {
  for (const bool fromWindowed : {false, true}) {
    for (const bool saveOnDone : {true, false}) {
      SCOPED_TRACE(
          std::string(fromWindowed ? "windowed to full screen" : "full screen to windowed") +
          (saveOnDone ? ", saved on OK" : ", not saved on OK"));
      Restart();
      if (fromWindowed) StartWindowed();
      SettingsRegistry::GetInstance()->Write(cString(u"scriptvolume"), 7);
      ChangeModeAndRowThenOK(saveOnDone);
      ASSERT_TRUE(ConfirmationOpen());
      EXPECT_EQ(m_facts.IsWindowed(), !fromWindowed);
      EXPECT_EQ(m_facts.GetResolution(), 9);
      m_facts.m_calls.clear();

      DisplayOptions::RefuseOpenConfirmation();
      EXPECT_FALSE(ConfirmationOpen());
      EXPECT_TRUE(m_facts.m_calls.empty()) << "the display is not switched on the way out";
      const std::string saved = SavedSettings();
      EXPECT_NE(saved.find(std::string("number \"screen\" ") + (fromWindowed ? "1" : "0")),
                std::string::npos)
          << saved;
      EXPECT_NE(saved.find("number \"resolution\" 11"), std::string::npos) << saved;
      if (!saveOnDone) {
        EXPECT_EQ(saved.find("scriptvolume"), std::string::npos) << saved;
      }
      auto screen = Get(u"screen");
      EXPECT_EQ(screen->GetSavedIndex(), fromWindowed ? 1 : 0);
      Tick(20000);
      EXPECT_TRUE(m_facts.m_calls.empty()) << "no answer after the quit";
      // The next start reads the settings afresh.
      SettingsRegistry::DestroyInstance();
      EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"screen"), -1),
                fromWindowed ? 1 : 0);
      EXPECT_EQ(SettingsRegistry::GetInstance()->Read(cString(u"resolution"), -1), 11);
    }
  }
}

// The confirmation closed without an answer, by a close of its own or with every menu at
// once (a script may do either while it counts down): the change is refused as Revert
// refuses it, the mode and row from before OK in use and written alone, and no answer comes
// later. Another question of the timer menu closed so gets no answer, as before.
TEST_F(DisplayOptionsTest, ClosingTheConfirmationWithoutAnAnswerRefusesTheChange) {
  const std::pair<const char*, std::function<void()>> closes[] = {
      {"the timer menu closed", [] { TimerMenu::GetInstance()->Close(); }},
      {"every menu closed", [] { cDesktop::GetInstance()->CloseAllMenus(); }},
  };
  for (const auto& close : closes) {
    SCOPED_TRACE(close.first);
    Restart();
    SettingsRegistry::GetInstance()->Write(cString(u"scriptvolume"), 7);
    ChangeModeAndRowThenOK(true);
    ASSERT_TRUE(ConfirmationOpen());
    ASSERT_TRUE(m_facts.IsWindowed());
    SettingsRegistry::GetInstance()->Write(cString(u"scriptvolume"), 8);

    close.second();
    EXPECT_FALSE(ConfirmationOpen());
    EXPECT_FALSE(m_facts.IsWindowed());
    EXPECT_EQ(m_facts.GetResolution(), 11);
    const std::string saved = SavedSettings();
    EXPECT_NE(saved.find("number \"screen\" 0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("number \"resolution\" 11"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("number \"scriptvolume\" 8"), std::string::npos) << saved;
    EXPECT_EQ(Get(u"screen")->GetSavedIndex(), 0);
    m_facts.m_calls.clear();
    Tick(20000);
    EXPECT_TRUE(m_facts.m_calls.empty()) << "no answer after the close";

    std::vector<bool> answers;
    TimerMenu* menu = OpenOtherQuestion(&answers);
    ASSERT_TRUE(menu->IsOpen());
    close.second();
    EXPECT_FALSE(menu->IsOpen());
    Tick(6000);
    EXPECT_TRUE(answers.empty());
  }
}

// A quit with no confirmation open, or with the timer menu open for another question,
// changes nothing: the other question stays open and is answered as before.
TEST_F(DisplayOptionsTest, AQuitLeavesOtherQuestionsOfTheTimerMenuAlone) {
  SettingsRegistry::GetInstance()->Write(cString(u"scriptvolume"), 7);
  const std::string before = SavedSettings();
  DisplayOptions::RefuseOpenConfirmation();
  EXPECT_FALSE(ConfirmationOpen());
  EXPECT_EQ(SavedSettings(), before);

  std::vector<bool> answers;
  TimerMenu* menu = OpenOtherQuestion(&answers);
  ASSERT_TRUE(menu->IsOpen());
  DisplayOptions::RefuseOpenConfirmation();
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(SavedSettings(), before);
  Click(menu, u"yes");
  EXPECT_EQ(answers, std::vector<bool>{true});
}

// OK after a change of the volume alone applies it (once for each of its two widgets)
// and asks nothing about the display; OK after a change of the row asks.
TEST_F(DisplayOptionsTest, OnlyAChangedModeOrRowIsPutToThePlayer) {
  OpenOptionsScreen(true);
  Click(OptionsMenu::GetInstance(), u"scrollforward_music");
  Click(OptionsMenu::GetInstance(), u"butt_done");
  EXPECT_EQ(m_musicApplied, (std::vector<int>{50, 50}));
  EXPECT_FALSE(ConfirmationOpen());
  EXPECT_FALSE(m_facts.IsWindowed());
  EXPECT_EQ(m_facts.GetResolution(), 11);
  EXPECT_NE(SavedSettings().find("number \"music\" 50"), std::string::npos) << SavedSettings();

  OpenOptionsScreen(true);
  PickRow(u"[800x600]");
  Click(OptionsMenu::GetInstance(), u"butt_done");
  EXPECT_EQ(m_facts.GetResolution(), 9);
  ASSERT_TRUE(ConfirmationOpen());
  Click(TimerMenu::GetInstance(), u"yes");
  EXPECT_FALSE(ConfirmationOpen());
  EXPECT_EQ(m_facts.GetResolution(), 9);
  EXPECT_NE(SavedSettings().find("number \"resolution\" 9"), std::string::npos);
}

TEST_F(DisplayOptionsTest, WindowedModeDropsARowLargerThanTheDesktop) {
  m_facts.SetResolution(22, true);  // 1920 x 1080
  m_facts.m_calls.clear();
  EXPECT_TRUE(DisplayOptions::ScreenOptionSelect(OptionValue(1), false));
  EXPECT_EQ(m_facts.m_calls, (std::vector<std::string>{"windowed", "row 17"}));
  auto resolution = Get(u"resolution");
  EXPECT_EQ(resolution->GetItemLabel(resolution->GetSelectionIndex()).ToUTF8(), "[1228x768]");

  // Back to full screen on a row the adapter lacks: the class's default row first.
  m_facts.m_calls.clear();
  EXPECT_TRUE(DisplayOptions::ScreenOptionSelect(OptionValue(0), false));
  ASSERT_EQ(m_facts.m_calls.size(), 2u);
  EXPECT_EQ(m_facts.m_calls.back(), "full screen");
  EXPECT_FALSE(m_facts.IsWindowed());

  // Before switches are allowed a new mode changes neither the mode nor the row.
  m_facts.SetScreenSwitchAllowed(false);
  m_facts.SetResolution(22, true);
  m_facts.m_calls.clear();
  EXPECT_FALSE(DisplayOptions::ScreenOptionSelect(OptionValue(1), false));
  EXPECT_TRUE(m_facts.m_calls.empty());
  EXPECT_EQ(m_facts.GetResolution(), 22);
}

// Windowed, a row is offered, and applied, only when its window fits the desktop's usable
// area (what panels leave free, less the window's frame) in both directions, whatever its
// place in the table: on a 1366 x 768 display 1280 x 800, 1280 x 960 and 1280 x 1024 come
// before 1366 x 768 in the table and are taller than the display. Choosing windowed from a
// row whose window does not fit drops to the largest that does.
TEST_F(DisplayOptionsTest, WindowedRowsAreThoseWhoseWindowFitsBothWays) {
  struct Desktop {
    const char* name;
    int width, height;              // the display
    int usableWidth, usableHeight;  // left free by panels (0: all of it)
    int frameWidth, frameHeight;    // the window's frame: each side, top and bottom together
    std::set<int> fitting;          // of the offered rows
    int fromRow;                    // full screen at this row, windowed chosen
    int windowedRow;                // the row the window then has
  };
  const Desktop desktops[] = {
      {"1366 x 768", 1366, 768, 0, 0, 0, 0, {5, 8, 9, 11, 12, 13, 17, 18}, 16, 18},
      {"1366 x 768, a panel of 32", 1366, 768, 1366, 736, 0, 0, {5, 8, 9, 12, 13}, 18, 13},
      {"1366 x 768, a framed window", 1366, 768, 0, 0, 4, 30, {5, 8, 9, 12, 13}, 17, 13},
      // 832 x 456 fits too, but is never offered.
      {"1366 x 768, a panel of 30, a framed window", 1366, 768, 1366, 738, 2, 21, {5, 8, 9}, 13, 9},
      {"1024 x 768", 1024, 768, 0, 0, 0, 0, {5, 8, 9, 11}, 13, 11},
      {"1920 x 1080, a panel of 40",
       1920,
       1080,
       1920,
       1040,
       0,
       0,
       {5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       22,
       19},
  };
  for (const Desktop& desktop : desktops) {
    SCOPED_TRACE(desktop.name);
    WindowMetrics& metrics = xGetWindowMetrics();
    metrics.screenWidth = int16_t(desktop.width);
    metrics.screenHeight = int16_t(desktop.height);
    metrics.usableWidth = int16_t(desktop.usableWidth);
    metrics.usableHeight = int16_t(desktop.usableHeight);
    metrics.dialogFrameWidth = int16_t(desktop.frameWidth);
    metrics.frameAndCaptionHeight = int16_t(desktop.frameHeight - 4);
    metrics.dialogFrameHeight = int16_t(desktop.frameHeight ? 4 : 0);
    m_facts.SetWindowed(true);
    for (int row : {5, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
      EXPECT_EQ(DisplayOptions::ResolutionOptionValid(OptionValue(row)),
                desktop.fitting.count(row) != 0)
          << GetResolutionInfo(row).name;
    EXPECT_EQ(OrinGraphics::LargestFittingWindow(), *desktop.fitting.rbegin());
    // A row that does not fit is not applied, nor put to the player.
    m_facts.SetResolution(9, true);
    m_facts.m_calls.clear();
    EXPECT_FALSE(DisplayOptions::ResolutionOptionSelect(OptionValue(20), true)) << "1600 x 1200";
    EXPECT_EQ(m_facts.GetResolution(), 9);
    EXPECT_FALSE(ConfirmationOpen());

    m_facts.SetWindowed(false);
    m_facts.SetResolution(desktop.fromRow, true);
    m_facts.m_calls.clear();
    EXPECT_TRUE(DisplayOptions::ScreenOptionSelect(OptionValue(1), false));
    EXPECT_EQ(m_facts.GetResolution(), desktop.windowedRow);
    auto resolution = Get(u"resolution");
    EXPECT_EQ(resolution->GetItemLabel(resolution->GetSelectionIndex()),
              cString().Format(u"[%s]", cString(GetResolutionInfo(desktop.windowedRow).name)));
    m_facts.SetWindowed(false);
  }
}

TEST_F(DisplayOptionsTest, AValueOfAnotherKindIsReportedAndAnsweredFalse) {
  cDebugOutputCapture capture;
  const OptionValue text(cString(u"9"));
  EXPECT_FALSE(DisplayOptions::ResolutionOptionValid(text));
  EXPECT_FALSE(DisplayOptions::ResolutionOptionSelect(text, true));
  EXPECT_FALSE(DisplayOptions::ScreenOptionSelect(text, true));
  EXPECT_EQ(capture.CountAsserts(), 3);
  EXPECT_TRUE(m_facts.m_calls.empty());
  EXPECT_FALSE(TimerMenu::HasInstance() && TimerMenu::GetInstance()->IsOpen());
}

}  // namespace
