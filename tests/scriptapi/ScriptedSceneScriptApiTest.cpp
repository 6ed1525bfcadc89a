// The scene and cut-scene families from Lua, on the widget stage: callbacks told once
// (never after a cancel), callbacks that raise errors, reopening that replaces the
// callback, calls after the screens have closed, and arguments of the wrong kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "menus/CutSceneMenu.h"
#include "menus/NISMenu.h"
#include "menus/NISPlayer.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/scriptapi/StageLuaSupport.h"
#include "tests/ui/WidgetTestSupport.h"

namespace {

class ScriptedSceneScriptApiTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Graphic("img_black");
    m_L = stagelua::OpenHost();
    ASSERT_TRUE(m_L);
    RegisterNISMenuScriptApi(m_L);
    RegisterCutsceneMenuScriptApi(m_L);
    zorntest::WriteFile("Assets/Screens/NISMenu.xml",
                        "<Menu x=\"0\" y=\"0\" width=\"800\" height=\"600\"></Menu>");
    zorntest::WriteFile("Assets/NIS/Hold.xml",
                        "<NIS><Data duration=\"5000\"/><Events>"
                        "<Event type=\"control\" time=\"100\"/></Events></NIS>");
    zorntest::WriteFile("Cut.xml", "<CutScene duration=\"60000\"/>");
  }
  void TearDown() override {
    // The screens hold the script's callbacks: they go before the state.
    stocktest::DropSceneScreens();
    LuaHost::DestroyInstance();
    m_L = nullptr;
    TextLibrary::DestroyInstance();
    WidgetTest::TearDown();
  }
  std::string Run(const std::string& code) { return stagelua::Run(m_L, code); }
  std::string Eval(const std::string& expression) { return stagelua::Eval(m_L, expression); }

  lua_State* m_L = nullptr;
};

TEST_F(ScriptedSceneScriptApiTest, TypedKeysReachTheSceneScreens) {
  cDebugOutputCapture quiet;
  // The scene: any other key skips, Escape closes it.
  ASSERT_EQ("", Run("heard = {} open_nis_menu('Hold', function(done)"
                    " heard[#heard + 1] = 'scene ' .. tostring(done) end)"));
  EXPECT_TRUE(widgettest::TypeKey(u'a'));
  EXPECT_EQ("true", Eval("is_nis_menu_open()"));
  EXPECT_TRUE(widgettest::TypeKey(27));
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  // The cut scene: a key after the interrupt time ends it.
  ASSERT_EQ("", Run("open_cutscene_menu('Cut.xml', function(done)"
                    " heard[#heard + 1] = 'cut ' .. tostring(done) end)"));
  ASSERT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
  EXPECT_TRUE(widgettest::TypeKey(13));
  EXPECT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
  m_clock.Advance(1001);
  EXPECT_TRUE(widgettest::TypeKey(27));
  EXPECT_FALSE(CutSceneMenu::GetInstance()->IsOpen());
  EXPECT_EQ("scene true,cut true", Eval("table.concat(heard, ',')"));
}

TEST_F(ScriptedSceneScriptApiTest, TheSceneScreenTellsTheLastCallbackOnce) {
  cDebugOutputCapture capture;
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  ASSERT_EQ("", Run("heard = {}"
                    " open_nis_menu('Hold', function(done) heard[#heard + 1] = 'first' end)"
                    " open_nis_menu('Hold', function(done)"
                    "   heard[#heard + 1] = 'second ' .. tostring(done) end)"
                    " move_nis_menu_to_front()"));
  EXPECT_EQ("true", Eval("is_nis_menu_open()"));
  NISMenu* screen = NISMenu::GetInstance();
  EXPECT_EQ(112, screen->GetOffsetX());
  EXPECT_EQ(84, screen->GetOffsetY());
  ASSERT_EQ("", Run("close_nis_menu() close_nis_menu()"));
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  EXPECT_EQ("second true", Eval("table.concat(heard, ',')"));
  EXPECT_EQ(4, [&] {
    int lines = 0;
    for (size_t at = 0; (at = capture.GetText().find("lua mem", at)) != std::string::npos; ++at)
      ++lines;
    return lines;
  }()) << "pre and post at opening and closing";
}

TEST_F(ScriptedSceneScriptApiTest, AHeldSceneGoesOnWithAKeyAndAFinishedOneCloses) {
  ASSERT_EQ("", Run("heard = 0 open_nis_menu('Hold', function(done) heard = heard + 1 end)"));
  NISMenu* screen = NISMenu::GetInstance();
  m_clock.Advance(200);
  screen->xMessage_Draw();
  ASSERT_EQ(NIS_STATE_HELD, screen->GetPlayer()->GetState());
  EXPECT_EQ(-1, screen->OnKey('A'));
  m_clock.Advance(5000);
  screen->xMessage_Draw();
  EXPECT_TRUE(screen->GetPlayer()->IsFinished());
  EXPECT_EQ(1, screen->OnTimer(m_clock.Now()));
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  EXPECT_EQ("1", Eval("heard"));
  // A scene that does not exist finishes at once; nil is no callback.
  cDebugOutputCapture quiet;
  ASSERT_EQ("", Run("open_nis_menu('Missing', nil)"));
  screen->xMessage_Draw();
  screen->OnTimer(m_clock.Now());
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  EXPECT_EQ("1", Eval("heard"));
}

TEST_F(ScriptedSceneScriptApiTest, CallbackErrorsAreReportedAndWrongCallbacksChangeNothing) {
  cDebugOutputCapture capture;
  ASSERT_EQ("", Run("open_nis_menu('Hold', function() error('boom in the scene') end)"));
  ASSERT_EQ("", Run("close_nis_menu()"));
  ASSERT_EQ("", Run("open_cutscene_menu('Cut.xml', function() error('boom in the cut') end)"));
  ASSERT_EQ("", Run("close_cutscene_menu()"));
  EXPECT_NE(std::string::npos, capture.GetText().find("boom in the scene"));
  EXPECT_NE(std::string::npos, capture.GetText().find("boom in the cut"));
  for (const char* callback : {"42", "'text'", "{}"}) {
    EXPECT_NE("", Run(std::string("open_nis_menu('Hold', ") + callback + ")")) << callback;
    EXPECT_NE("", Run(std::string("open_cutscene_menu('Cut.xml', ") + callback + ")")) << callback;
  }
  EXPECT_NE("", Run("open_nis_menu(nil, nil)"));
  EXPECT_EQ("false", Eval("is_nis_menu_open()"));
  EXPECT_FALSE(CutSceneMenu::GetInstance()->IsOpen());
}

// Callbacks handed over from inside coroutines that have ended and been collected: each
// screen's end reaches them (the next opening from inside one included); a scene's
// replaced callback and a cancelled cut scene's are released uncalled.
TEST_F(ScriptedSceneScriptApiTest, CallbacksFromCollectedCoroutinesAreToldOrReleased) {
  cDebugOutputCapture quiet;
  luatest::DefineCollectedCoroutine(m_L);
  ASSERT_EQ("", Run(R"(
    heard = {}
    local function note(text) return function() heard[#heard + 1] = text end end
    gone = in_collected_coroutine(open_nis_menu, 'Hold', note('replaced'))
    in_collected_coroutine(open_nis_menu, 'Hold', function(done)
      heard[#heard + 1] = 'scene'
      in_collected_coroutine(open_cutscene_menu, 'Cut.xml', note('cut'))
    end)
  )"));
  EXPECT_EQ("true", Eval("gone"));
  ASSERT_EQ("", Run("close_nis_menu() collectgarbage('collect')"));
  EXPECT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
  ASSERT_EQ("", Run("close_cutscene_menu()"));
  ASSERT_EQ("", Run("in_collected_coroutine(open_cutscene_menu, 'Cut.xml', function()"
                    " heard[#heard + 1] = 'cancelled' end) cancel_cutscene_menu()"
                    " collectgarbage('collect')"));
  EXPECT_EQ("scene,cut", Eval("table.concat(heard, ',')"));
}

// The scene screen keeps its last callback after it closes, until the next opening: a Lua
// state closed and made again in between (a game run after another in one process) leaves
// it a callback of the old state, which is neither called nor released on the new one.
TEST_F(ScriptedSceneScriptApiTest, ACallbackOfAClosedLuaStateIsDroppedUncalled) {
  cDebugOutputCapture quiet;
  ASSERT_EQ("", Run("open_nis_menu('Hold', function() told = true end) close_nis_menu()"));
  ASSERT_EQ("", Run("open_nis_menu('Hold', function() told = 'old' end)"));
  ASSERT_TRUE(NISMenu::GetInstance()->IsOpen());
  LuaHost::DestroyInstance();
  m_L = stagelua::OpenHost();
  ASSERT_TRUE(m_L);
  RegisterNISMenuScriptApi(m_L);
  // Closing the screen opened under the old state tells nobody.
  ASSERT_EQ("", Run("close_nis_menu() collectgarbage('collect')"));
  EXPECT_EQ("nil", Eval("told"));
  // The next opening replaces the old callback; the new state's own references stay.
  ASSERT_EQ("", Run("keep = {} for i = 1, 8 do keep[i] = function() end end"
                    " open_nis_menu('Hold', function(done) told = done end) close_nis_menu()"));
  EXPECT_EQ("true", Eval("tostring(told)"));
  EXPECT_EQ("function", Eval("type(keep[8])"));
}

TEST_F(ScriptedSceneScriptApiTest, CutScenesAreToldUnlessCancelledAndClosedOnesIgnoreCalls) {
  cDebugOutputCapture capture;
  ASSERT_EQ("", Run("heard = {} open_cutscene_menu('', function() heard[#heard + 1] = 'x' end)"));
  EXPECT_TRUE(capture.Contains("CUTSCENEMENU: opening \n"));
  EXPECT_FALSE(CutSceneMenu::GetInstance()->IsOpen());
  ASSERT_EQ("", Run("open_cutscene_menu('Cut.xml', function() heard[#heard + 1] = 'c' end)"
                    " cancel_cutscene_menu() close_cutscene_menu() cancel_cutscene_menu()"));
  EXPECT_EQ("0", Eval("#heard"));
  ASSERT_EQ("", Run("open_cutscene_menu('Cut.xml', function(done)"
                    "   heard[#heard + 1] = tostring(done) end)"));
  EXPECT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
  ASSERT_EQ("", Run("close_cutscene_menu() close_cutscene_menu()"));
  EXPECT_EQ("true", Eval("table.concat(heard, ',')"));
  // A bare name found only in the language folder.
  zorntest::WriteFile(TextLibrary::GetInstance()->GetLanguageName().ToUTF8() + "/Local.xml",
                      "<CutScene duration=\"60000\"/>");
  ASSERT_EQ("", Run("open_cutscene_menu('Local.xml', nil)"));
  EXPECT_TRUE(CutSceneMenu::GetInstance()->IsOpen());
}

}  // namespace
