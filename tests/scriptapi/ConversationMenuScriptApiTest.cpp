// The conversation family from Lua, on the conversation screen's stage: callbacks that
// raise errors, that open the next conversation, or that are not functions; a screen
// driven by the script functions; the offsets; wrong arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/ConversationTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/scriptapi/StageLuaSupport.h"

namespace {

class ConversationMenuScriptApiTest : public convtest::ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    m_L = stagelua::OpenHost();
    ASSERT_TRUE(m_L);
    RegisterConversationMenuScriptApi(m_L);
    WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
      <Actions><Action type="talk" text="Hello"/></Actions>)");
    WriteConversation("Quick.xml", R"(<Character index="0" type="player"/>
      <Actions><Action type="bubble_note"/></Actions>)");
  }
  void TearDown() override {
    // The screen holds the script's callback: it goes before the state.
    if (ConversationMenu::HasInstance()) {
      ConversationMenu::GetInstance()->Cancel();
      ConversationMenu::DestroyInstance();
    }
    LuaHost::DestroyInstance();
    m_L = nullptr;
    ConversationFixture::TearDown();
  }
  // Runs a chunk; the error text, or empty.
  std::string Run(const std::string& code) { return stagelua::Run(m_L, code); }
  std::string Eval(const std::string& expression) { return stagelua::Eval(m_L, expression); }
  // Plays the open conversation's one line to its end.
  void PlayLine() {
    Screen()->OnTimerMessage(m_clock.Now());
    m_clock.Advance(200);
    Screen()->OnTimerMessage(m_clock.Now());
    Screen()->Advance();
    Screen()->Advance();
  }

  lua_State* m_L = nullptr;
};

TEST_F(ConversationMenuScriptApiTest, TheScriptOpensClosesAndLearnsHowItEnded) {
  EXPECT_EQ("false", Eval("is_conversation_menu_open()"));
  ASSERT_EQ("", Run("heard = {}"
                    " open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function(done) heard[#heard + 1] = tostring(done) end)"));
  EXPECT_EQ("true", Eval("is_conversation_menu_open()"));
  EXPECT_EQ("true", Eval("is_mini_conversation_menu()"));
  ASSERT_EQ("", Run("close_conversation_menu()"));
  EXPECT_EQ("false", Eval("is_conversation_menu_open()"));
  EXPECT_EQ("false", Eval("is_mini_conversation_menu()"));
  EXPECT_EQ("true", Eval("table.concat(heard, ',')"));
  // Cancelled: no call; closing or cancelling a closed screen does nothing.
  ASSERT_EQ("", Run("open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function(done) heard[#heard + 1] = 'cancelled' end, 300, 200)"
                    " move_conversation_menu_to_front()"
                    " cancel_conversation_menu()"
                    " cancel_conversation_menu() close_conversation_menu()"));
  EXPECT_EQ("true", Eval("table.concat(heard, ',')"));
  // The natural end.
  ASSERT_EQ("", Run("open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function(done) heard[#heard + 1] = 'end ' .. tostring(done) end)"));
  PlayLine();
  EXPECT_EQ("true,end true", Eval("table.concat(heard, ',')"));
}

TEST_F(ConversationMenuScriptApiTest, CallbackErrorsAreReportedAndNonFunctionsAreNoCallback) {
  cDebugOutputCapture capture;
  ASSERT_EQ("", Run("open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function(done) error('boom at the end') end)"));
  ASSERT_EQ("", Run("close_conversation_menu()"));
  EXPECT_NE(std::string::npos, capture.GetText().find("boom at the end")) << capture.GetText();
  for (const char* callback : {"nil", "42", "'text'", "{}"}) {
    ASSERT_EQ("", Run(std::string("open_conversation_menu('Conv.xml', '', 'hero', 'male', '',"
                                  " '', '', ") +
                      callback + ")"))
        << callback;
    ASSERT_EQ("", Run("close_conversation_menu()"));
  }
  EXPECT_EQ("false", Eval("is_conversation_menu_open()"));
  // Wrong arguments match no form: a script error, and the screen stays closed.
  EXPECT_NE("", Run("open_conversation_menu('Conv.xml')"));
  EXPECT_NE("", Run("register_conversation_offset('x', 'y', 3)"));
  EXPECT_EQ("false", Eval("is_conversation_menu_open()"));
}

TEST_F(ConversationMenuScriptApiTest, ACallbackMayOpenTheNextConversationAndDropItsHandles) {
  ASSERT_EQ("", Run("log = {}"
                    " local function second(done)"
                    "   log[#log + 1] = 'second'"
                    " end"
                    " open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function(done)"
                    "     log[#log + 1] = 'first'"
                    "     open_conversation_menu('Quick.xml', '', 'hero', 'male', '', '', '',"
                    "       function(d) log[#log + 1] = 'quick' collectgarbage('collect') end)"
                    "     collectgarbage('collect')"
                    "   end)"));
  Run("collectgarbage('collect')");
  PlayLine();
  // The quick conversation is one instantaneous action: it ended inside the first
  // callback's opening.
  EXPECT_EQ("first,quick", Eval("table.concat(log, ',')"));
  EXPECT_EQ("false", Eval("is_conversation_menu_open()"));
  // A script that drops every reference to its callback while the screen is open.
  ASSERT_EQ("", Run("open_conversation_menu('Conv.xml', '', 'hero', 'male', '', '', '',"
                    "   function() log[#log + 1] = 'kept' end)"
                    " collectgarbage('collect')"));
  ASSERT_EQ("", Run("close_conversation_menu()"));
  EXPECT_EQ("first,quick,kept", Eval("table.concat(log, ',')"));
}

// Callbacks handed over from inside coroutines that have ended and been collected: the
// end of the conversation reaches them, the next opening from inside one has its own
// called, and a cancelled one is released uncalled.
TEST_F(ConversationMenuScriptApiTest, ACallbackFromACollectedCoroutineIsCalledOrReleased) {
  luatest::DefineCollectedCoroutine(m_L);
  ASSERT_EQ("", Run(R"(
    log = {}
    function open(name, ...)
      return in_collected_coroutine(open_conversation_menu, 'Conv.xml', '', 'hero', 'male', '',
        '', '', function() log[#log + 1] = name end, ...)
    end
    gone = in_collected_coroutine(open_conversation_menu, 'Conv.xml', '', 'hero', 'male', '',
      '', '', function(done)
        log[#log + 1] = 'first'
        open('second')
      end)
  )"));
  EXPECT_EQ("true", Eval("gone"));
  // The natural end calls the first, whose opening stays open until it is closed.
  PlayLine();
  ASSERT_EQ("", Run("close_conversation_menu()"
                    " open('cancelled', 10, 20) cancel_conversation_menu()"
                    " collectgarbage('collect')"));
  EXPECT_EQ("first,second", Eval("table.concat(log, ',')"));
}

TEST_F(ConversationMenuScriptApiTest, OffsetsRegisteredByScriptReachThePortraits) {
  Image("bmp_sage", 32, 32);
  ASSERT_EQ("", Run("register_conversation_offset('sage', 12, -4)"
                    " register_conversation_offset('Sage', 1, 1)"));
  WriteConversation("Sage.xml", R"(<Character index="1" type="npc" portrait="[bmp_sage]"/>)");
  ASSERT_EQ("", Run("open_conversation_menu('Sage.xml', '', 'hero', 'male', '', '', '', nil)"));
  EXPECT_EQ(12, Screen()->GetPortraitOffsetX(1));
  EXPECT_EQ(-4, Screen()->GetPortraitOffsetY(1));
}

}  // namespace
