// The options screen from Lua: widgets bound by name (drop list, list box, scroll text and
// buttons, an option whose name holds "_"), choices that wrap, apply at once without
// "butt_cancel" or on done with it, saving only when asked, the callback's answers, a
// callback that raises, and buttons without an id.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/SettingsRegistry.h"
#include "menus/OptionsMenu.h"
#include "options/OptionsManager.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "ui/Desktop.h"
#include "ui/ListBox.h"

namespace {

// The screen with "butt_done" (id 50, key Enter), and "butt_cancel" (id 51, key Escape)
// when asked; the option "music" has a drop list, a list box and scroll widgets (forward
// on the key ">"), "sfx_level" a scroll text.
std::string OptionsScreen(bool cancel) {
  return std::string(R"(<Menu x="0" y="0" width="400" height="300">
  <Droplist name="drop_music" id="10" font="font" x="0" y="0" width="100" height="20"/>
  <Listbox name="list_music" id="11" font="font" x="0" y="30" width="100" height="60"/>
  <String name="scrolltext_music" id="12" font="font" x="0" y="100" width="100" height="20"/>
  <Button name="scrollforward_music" id="13" key="62"/>
  <Button name="scrollbackward_music" id="14"/>
  <String name="scrolltext_sfx_level" id="15" font="font" x="0" y="130" width="100" height="20"/>
  <String name="drop_sfx_level" id="16" font="font" x="0" y="160" width="100" height="20"/>
  <Button name="butt_done" id="50" key="13"/>
  <Button name="butt_plain" id="-1"/>
)") + (cancel ? "  <Button name=\"butt_cancel\" id=\"51\" key=\"27\"/>\n" : "") +
         "</Menu>\n";
}

class OptionsMenuScriptApiTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    // Saving writes the settings store: into the stage's scratch folder.
    char folder[4096];
    ASSERT_TRUE(getcwd(folder, sizeof folder));
    if (const char* previous = std::getenv("XDG_CONFIG_HOME")) m_previousConfig = previous;
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    RegisterOptionsMenuScriptApi(m_L);
    ASSERT_EQ("", Run("heard = {} function record(done) heard[#heard + 1] = tostring(done) end"));
    OptionsManager* options = OptionsManager::GetInstance();
    m_music = options->CreateOption(cString(u"music"));
    for (const char16_t* label : {u"[LOW]", u"[MID]", u"[HIGH]"}) {
      options->AddItem(m_music, cString(label), OptionValue(int(m_labels.size())));
      m_labels.push_back(cString(label).ToUTF8());
    }
    options->SetValidCallback(
        m_music, [this](OptionValue value) { return boost::get<int>(value) != m_invalid; });
    options->SetSelectCallback(m_music, [this](OptionValue value, bool apply) {
      if (apply) m_applied.push_back(boost::get<int>(value));
      return true;
    });
    m_sfx = options->CreateOption(cString(u"sfx_level"));
    options->AddItem(m_sfx, cString(u"[ON]"), OptionValue(1));
    TextLibrary::GetInstance()->AddString(cString(u"[MID]"), cString(u"Middle"));
  }
  void TearDown() override {
    Drop<OptionsMenu>();
    OptionsManager::DestroyInstance();
    SettingsRegistry::DestroyInstance();
    if (m_previousConfig.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", m_previousConfig.c_str(), 1);
    }
    StockMenuTest::TearDown();
  }
  void Open(bool cancel, const std::string& arguments = "record") {
    zorntest::WriteFile("Assets/Screens/OptionsMenu.xml", OptionsScreen(cancel));
    ASSERT_EQ("", Run("open_options_menu(" + arguments + ")"));
    ASSERT_TRUE(Screen()->IsOpen());
  }
  static OptionsMenu* Screen() { return OptionsMenu::GetInstance(); }
  int Selected() { return m_music.lock()->GetSelectionIndex(); }
  IListWidget* List(const char* name) {
    return dynamic_cast<IListWidget*>(Screen()->FindChild(cString(name)));
  }
  std::string Heard() { return Eval("table.concat(heard, ',')"); }

  OptionHandle m_music, m_sfx;
  std::vector<std::string> m_labels;
  std::vector<int> m_applied;
  int m_invalid = -1;
  std::string m_previousConfig;
};

TEST_F(OptionsMenuScriptApiTest, WidgetsBindByNameAndShowTheChoices) {
  m_invalid = 2;
  m_music.lock()->SetSelectionIndex(1);
  Open(true);
  // music: drop, list, scroll text and the two buttons; sfx_level: its scroll text (its
  // "drop" widget is bound but is no list).
  ASSERT_EQ(7u, Screen()->GetOptionWidgets().size());
  EXPECT_EQ(50, Screen()->GetDoneId());
  EXPECT_EQ(51, Screen()->GetCancelId());
  for (const char* name : {"drop_music", "list_music"}) {
    IListWidget* list = List(name);
    ASSERT_TRUE(list) << name;
    EXPECT_EQ(3, list->xGetItemCount());
    EXPECT_EQ(1, list->xGetCurrent());
    EXPECT_EQ("Middle", list->xGetCurrentText().ToUTF8());
    EXPECT_FALSE(list->xIsItemDisabled(0));
    EXPECT_TRUE(list->xIsItemDisabled(2));
  }
  EXPECT_EQ("Middle", Text(Screen(), "scrolltext_music"));
  EXPECT_EQ("[ON]", Text(Screen(), "scrolltext_sfx_level"));
  // A selection of the "drop" text that is no list is ignored.
  EXPECT_EQ(1, Screen()->OnDroplist(16, 0));
}

TEST_F(OptionsMenuScriptApiTest, StepsWrapAndApplyAtOnceWithoutCancel) {
  m_music.lock()->SetSelectionIndex(2);
  m_invalid = 0;
  Open(false);
  EXPECT_EQ(-1, Screen()->GetCancelId());
  // Forward from the last wraps to the first, which is refused: nothing changes.
  EXPECT_EQ(1, Screen()->OnButton(13, 0, 0));
  EXPECT_EQ(2, Selected());
  EXPECT_TRUE(m_applied.empty());
  m_invalid = -1;
  EXPECT_EQ(1, Screen()->OnButton(13, 0, 0));
  EXPECT_EQ(0, Selected());
  EXPECT_EQ("[LOW]", Text(Screen(), "scrolltext_music"));
  EXPECT_EQ(1, Screen()->OnButton(14, 0, 0));
  EXPECT_EQ(2, Selected());
  // The list's hover index chooses, not the event's value.
  List("list_music")->xSetHover(1);
  EXPECT_EQ(1, Screen()->OnListbox(11, 0));
  EXPECT_EQ(1, Selected());
  EXPECT_EQ((std::vector<int>{0, 2, 1}), m_applied);
  // An unknown id travels on.
  EXPECT_EQ(0, Screen()->OnButton(99, 0, 0));
  // Done saves without applying again.
  EXPECT_EQ(1, Screen()->OnButton(50, 0, 0));
  EXPECT_EQ("true", Heard());
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ(1, m_music.lock()->GetSavedIndex());
  EXPECT_EQ(3u, m_applied.size());
}

TEST_F(OptionsMenuScriptApiTest, WithCancelChoicesApplyOnDoneAndSaveOnlyWhenAsked) {
  Open(true, "record, false");
  EXPECT_EQ(1, Screen()->OnButton(13, 0, 0));
  EXPECT_EQ(1, Selected());
  EXPECT_TRUE(m_applied.empty());
  EXPECT_EQ(1, Screen()->OnButton(50, 0, 0));
  // Applied once per bound widget of the option, not saved.
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), m_applied);
  EXPECT_EQ(0, m_music.lock()->GetSavedIndex());
  EXPECT_EQ("true", Heard());
  // Cancel applies nothing; the selection stays for the next opening.
  m_applied.clear();
  Open(true);
  EXPECT_EQ(1, Screen()->OnButton(13, 0, 0));
  EXPECT_EQ(1, Screen()->OnButton(51, 0, 0));
  EXPECT_TRUE(m_applied.empty());
  EXPECT_EQ(2, Selected());
  EXPECT_EQ("true,false", Heard());
  // Saving (the default form) on done.
  Open(true);
  EXPECT_EQ(1, Screen()->OnButton(50, 0, 0));
  EXPECT_EQ(2, m_music.lock()->GetSavedIndex());
  EXPECT_EQ("true,false,true", Heard());
  // Closing from outside calls nothing.
  Open(true);
  Screen()->Close();
  EXPECT_EQ("true,false,true", Heard());
}

TEST_F(OptionsMenuScriptApiTest, TypedKeysStepTheOptionCancelAndFinish) {
  Open(true, "record, false");
  EXPECT_TRUE(widgettest::TypeKey(u'>'));
  EXPECT_EQ(1, Selected());
  EXPECT_EQ("Middle", Text(Screen(), "scrolltext_music"));
  EXPECT_TRUE(widgettest::TypeKey(27));
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ("false", Heard());
  EXPECT_TRUE(m_applied.empty()) << "cancelled: nothing applied";
  Open(true, "record, false");
  EXPECT_TRUE(widgettest::TypeKey(u'>'));
  EXPECT_EQ(2, Selected());
  EXPECT_TRUE(widgettest::TypeKey(13));
  EXPECT_FALSE(Screen()->IsOpen());
  EXPECT_EQ("false,true", Heard());
  EXPECT_FALSE(m_applied.empty());
  EXPECT_EQ(2, m_applied.back());
}

TEST_F(OptionsMenuScriptApiTest, AButtonWithoutIdEndsNothing) {
  for (bool cancel : {false, true}) {
    Open(cancel);
    EXPECT_EQ(0, Screen()->OnButton(-1, 0, 0)) << cancel;
    EXPECT_TRUE(Screen()->IsOpen());
    Screen()->Close();
  }
  EXPECT_EQ("", Heard());
}

TEST_F(OptionsMenuScriptApiTest, CallbackErrorsAreReportedAndACallbackMayReopen) {
  cDebugOutputCapture capture;
  Open(true, "function(done) error('boom in options ' .. tostring(done)) end");
  Screen()->OnButton(51, 0, 0);
  EXPECT_NE(std::string::npos, capture.GetText().find("boom in options false"))
      << capture.GetText();
  EXPECT_FALSE(Screen()->IsOpen());
  Open(true, "function(done) record(done) open_options_menu(record) end");
  Screen()->OnButton(51, 0, 0);
  EXPECT_TRUE(Screen()->IsOpen());
  Screen()->OnButton(50, 0, 0);
  EXPECT_EQ("false,true", Heard());
  EXPECT_NE("", Run("open_options_menu('no', 1, 2)"));
}

// The callback handed over from inside a coroutine that has ended and been collected hears
// how the screen ended, and may reopen it from inside another such coroutine; one that a
// plain close drops is released.
TEST_F(OptionsMenuScriptApiTest, ACallbackFromACollectedCoroutineHearsTheEnd) {
  luatest::DefineCollectedCoroutine(m_L);
  zorntest::WriteFile("Assets/Screens/OptionsMenu.xml", OptionsScreen(true));
  ASSERT_EQ("", Run(R"(
    gone = in_collected_coroutine(open_options_menu, function(done)
      record(done)
      in_collected_coroutine(open_options_menu, record, false)
    end)
  )"));
  EXPECT_EQ("true", Eval("gone"));
  Screen()->OnButton(51, 0, 0);
  ASSERT_TRUE(Screen()->IsOpen());
  Screen()->OnButton(50, 0, 0);
  EXPECT_EQ("false,true", Heard());
  ASSERT_EQ("", Run("in_collected_coroutine(open_options_menu, record)"));
  Screen()->Close();
  Run("collectgarbage('collect')");
  EXPECT_EQ("false,true", Heard());
}

// The refresh follows the widgets: a "drop" widget that is no list asks its option's
// validity callback nothing, and a list's choices are added one by one, each asked about
// once it is in the list (the drop list is filled before the list box).
TEST_F(OptionsMenuScriptApiTest, TheRefreshAsksAboutEachItemOfAListAndNothingForANonList) {
  OptionsManager* options = OptionsManager::GetInstance();
  int sfxAsked = 0;
  options->SetValidCallback(m_sfx, [&sfxAsked](OptionValue) {
    ++sfxAsked;
    return true;
  });
  std::vector<std::string> seen;
  options->SetValidCallback(m_music, [this, &seen](OptionValue value) {
    std::string items;
    for (const char* name : {"drop_music", "list_music"})
      items += " " + std::to_string(List(name) ? List(name)->xGetItemCount() : -1);
    seen.push_back(std::to_string(boost::get<int>(value)) + ":" + items);
    return true;
  });
  Open(true);
  EXPECT_EQ(sfxAsked, 0);
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
            (std::vector<std::string>{"0: 1 0", "1: 2 0", "2: 3 0", "0: 3 1", "1: 3 2", "2: 3 3"}));
  Screen()->Close();
}

// A validity callback that reopens the screen while the screen fills its lists: the
// reading of the screen file deletes the lists being filled. A script that reopens once
// finds every list filled; one that reopens at every call ends with the screen open and
// its refreshes not nested without end. Nothing freed is written to in either.
TEST_F(OptionsMenuScriptApiTest, AValidityCallbackMayReopenTheScreenItIsFilling) {
  RegisterOptionsManagerScriptApi(m_L);
  for (bool always : {false, true}) {
    SCOPED_TRACE(always ? "reopens at every call" : "reopens once");
    ASSERT_EQ("", Run(std::string("reopens = 0 always = ") + (always ? "true" : "false") + R"(
      OptionsManager:SetValidCallback(OptionsManager:GetOption('music'), function(value)
        reopens = reopens + 1
        if always or reopens == 1 then open_options_menu(record) end
        return value ~= 2
      end))"));
    Open(true);
    EXPECT_NE("0", Eval("reopens"));
    for (const char* name : {"drop_music", "list_music"}) {
      IListWidget* list = List(name);
      ASSERT_TRUE(list) << name;
      if (always) continue;
      EXPECT_EQ(3, list->xGetItemCount()) << name;
      EXPECT_TRUE(list->xIsItemDisabled(2)) << name;
      EXPECT_FALSE(list->xIsItemDisabled(1)) << name;
    }
    Screen()->Close();
  }
}

// The menus on the desktop from the front, each once: "" when a walk of them does not end
// or meets one twice.
std::vector<Menu*> DesktopMenus() {
  std::vector<Menu*> menus;
  cDesktop* desktop = cDesktop::GetInstance();
  for (Menu* menu = desktop->GetCurrentMenu(); menu; menu = desktop->GetNextMenu(menu)) {
    if (std::find(menus.begin(), menus.end(), menu) != menus.end()) return {nullptr};
    menus.push_back(menu);
  }
  return menus;
}

// A validity callback that reopens the screen while it closes (its losing the focus
// refreshes it), as a script that opens the options screen at every frame does: the
// opening stands, and the screen is on the desktop once; closing it later takes it off.
TEST_F(OptionsMenuScriptApiTest, AValidityCallbackMayReopenTheScreenWhileItCloses) {
  RegisterOptionsManagerScriptApi(m_L);
  zorntest::WriteFile("Assets/Screens/Behind.xml", "<Menu width=\"100\" height=\"100\"/>\n");
  const std::vector<Menu*> before = DesktopMenus();
  Menu behind;
  behind.Initialize(cString(u"Assets/Screens/Behind.xml"));
  ASSERT_EQ(0, behind.Open());
  Open(true);
  ASSERT_EQ("", Run(R"(
    reopens = 0
    OptionsManager:SetValidCallback(OptionsManager:GetOption('music'), function(value)
      reopens = reopens + 1
      if reopens == 1 then open_options_menu(record) end
      return true
    end))"));
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "closed" : "opened again");
    ASSERT_EQ("", Run("reopens = 0"));
    if (opening == 0)
      Screen()->Close();
    else
      ASSERT_EQ("", Run("open_options_menu(record)"));
    EXPECT_EQ("1", Eval("reopens == 0 and 0 or 1"));
    EXPECT_TRUE(Screen()->IsOpen());
    std::vector<Menu*> expected{Screen(), &behind};
    expected.insert(expected.end(), before.begin(), before.end());
    EXPECT_EQ(DesktopMenus(), expected);
    EXPECT_EQ(3, List("drop_music")->xGetItemCount());
  }
  Screen()->Close();
  EXPECT_FALSE(Screen()->IsOpen());
  std::vector<Menu*> expected{&behind};
  expected.insert(expected.end(), before.begin(), before.end());
  EXPECT_EQ(DesktopMenus(), expected);
  behind.Close();
  EXPECT_EQ(DesktopMenus(), before);
}

}  // namespace
