// The message screen from Lua: texts translated or shown as given, the one-line or the
// wrapping widget by width, the dismiss callback (run once after the screen closed, one
// that opens the screen again, one that raises an error), close_message_menu's forms.
#include <gtest/gtest.h>

#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tests/script/LuaChunks.h"

namespace {

class MessageMenuScriptApiTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    RegisterMessageMenuScriptApi(m_L);
  }
  static cMessageMenu* Screen() { return GetMessageMenu(); }
};

TEST_F(MessageMenuScriptApiTest, OpensWithTranslatedOrRawTextsAndDismissesOnce) {
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
  ASSERT_EQ("", Run("heard = 0 open_message_menu('[HEAD]', '[BODY]',"
                    " function() heard = heard + 1 end)"));
  EXPECT_EQ("true", Eval("is_message_menu_open()"));
  EXPECT_EQ("Heading", Text(Screen(), "str_heading"));
  EXPECT_EQ("Body", Text(Screen(), "str_message"));
  EXPECT_EQ("", Text(Screen(), "str_message2"));
  // A button other than 0 is handled and changes nothing.
  EXPECT_EQ(1, Screen()->OnButton(2, 0, 0));
  EXPECT_EQ("true", Eval("is_message_menu_open()"));
  EXPECT_EQ(1, Screen()->OnButton(0, 0, 0));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
  EXPECT_EQ("1", Eval("heard"));
  // The raw form shows keys as they are; dismissing from the script runs the callback.
  ASSERT_EQ("", Run("open_message_menu_raw('[HEAD]', 'plain', function() heard = heard + 10 end)"
                    " move_message_menu_to_front()"
                    " close_message_menu(true)"));
  EXPECT_EQ("11", Eval("heard"));
  EXPECT_EQ("[HEAD]", Screen()->GetHeading().ToUTF8());
  // Closing without dismissing drops nothing but runs nothing; a closed screen ignores
  // the dismissing form.
  ASSERT_EQ("", Run("open_message_menu_raw('h', 'm', function() heard = heard + 100 end)"
                    " close_message_menu(false) close_message_menu(true) close_message_menu()"));
  EXPECT_EQ("11", Eval("heard"));
  // Opening again replaces the callback: the earlier one never runs.
  ASSERT_EQ("", Run("open_message_menu('h', 'm', function() heard = heard + 1000 end)"
                    " open_message_menu('h', 'm') close_message_menu(true)"));
  EXPECT_EQ("11", Eval("heard"));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
}

TEST_F(MessageMenuScriptApiTest, TypedKeysReachTheButtonsThatNameThem) {
  ASSERT_EQ("", Run("heard = 0 open_message_menu_raw('h', 'm', function() heard = heard + 1 end)"));
  // The other button's key is taken and changes nothing, nor does a key no button names.
  EXPECT_TRUE(widgettest::TypeKey(u'x'));
  widgettest::TypeKey(u'q');
  EXPECT_EQ("true", Eval("is_message_menu_open()"));
  EXPECT_EQ("0", Eval("heard"));
  // Enter dismisses it: closed, the callback once.
  EXPECT_TRUE(widgettest::TypeKey(13));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
  EXPECT_EQ("1", Eval("heard"));
  widgettest::TypeKey(13);
  EXPECT_EQ("1", Eval("heard"));
}

TEST_F(MessageMenuScriptApiTest, ACallbackThatReopensLeavesTheNewScreenAndCallback) {
  ASSERT_EQ("",
            Run("log = {}"
                " open_message_menu_raw('first', 'one', function()"
                "   log[#log + 1] = 'first'"
                "   open_message_menu_raw('second', 'two', function() log[#log + 1] = 'second' end)"
                " end)"));
  ASSERT_EQ("", Run("close_message_menu(true)"));
  EXPECT_EQ("true", Eval("is_message_menu_open()"));
  EXPECT_EQ("second", Text(Screen(), "str_heading"));
  EXPECT_TRUE(Screen()->GetCallback());
  ASSERT_EQ("", Run("close_message_menu(true)"));
  EXPECT_EQ("first,second", Eval("table.concat(log, ',')"));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
}

// Callbacks handed over from inside coroutines that have ended and been collected: the
// dismissal reaches them, one replaced by the next opening is released uncalled.
TEST_F(MessageMenuScriptApiTest, ACallbackFromACollectedCoroutineIsCalledOrReleased) {
  luatest::DefineCollectedCoroutine(m_L);
  ASSERT_EQ("", Run(R"(
    heard = ''
    gone = in_collected_coroutine(open_message_menu_raw, 'h', 'm', function()
      heard = heard .. 'first;'
      in_collected_coroutine(open_message_menu, 'h', 'm', function() heard = heard .. 'x;' end)
      in_collected_coroutine(open_message_menu, 'h', 'm', function() heard = heard .. 'second;' end)
    end)
  )"));
  EXPECT_EQ("true", Eval("gone"));
  ASSERT_EQ("", Run("close_message_menu(true) collectgarbage('collect')"));
  EXPECT_EQ("true", Eval("is_message_menu_open()"));
  EXPECT_EQ(1, Screen()->OnButton(0, 0, 0));
  EXPECT_EQ("first;second;", Eval("heard"));
}

TEST_F(MessageMenuScriptApiTest, ErrorsInsideTheCallbackAreReportedAfterTheScreenClosed) {
  cDebugOutputCapture capture;
  ASSERT_EQ("", Run("open_message_menu_raw('h', 'm', function() error('boom in dismiss') end)"));
  ASSERT_EQ("", Run("close_message_menu(true)"));
  EXPECT_NE(std::string::npos, capture.GetText().find("boom in dismiss")) << capture.GetText();
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
  // Values that are no function stand for no callback; wrong texts are overload errors.
  for (const char* callback : {"nil", "42", "'text'", "{}"}) {
    ASSERT_EQ("", Run(std::string("open_message_menu_raw('h', 'm', ") + callback + ")"))
        << callback;
    ASSERT_EQ("", Run("close_message_menu(true)"));
  }
  EXPECT_NE("", Run("open_message_menu_raw({}, 'm')"));
  EXPECT_NE("", Run("close_message_menu('yes', 1)"));
  EXPECT_EQ("false", Eval("is_message_menu_open()"));
}

TEST_F(MessageMenuScriptApiTest, TextsWiderThanNinetyPercentTakeTheWrappingWidget) {
  // 612 x 0.9 gives 550: 55 characters of 10 pixels still fit one line.
  const std::string fits(55, 'a');
  ASSERT_EQ("", Run("open_message_menu_raw('" + fits + "', '" + fits + "')"));
  EXPECT_EQ(550, Screen()->GetMessageWidthLimit());
  EXPECT_EQ(fits, Text(Screen(), "str_message"));
  EXPECT_EQ("", Text(Screen(), "str_message2"));
  EXPECT_EQ(fits, Text(Screen(), "str_heading"));
  EXPECT_EQ("", Text(Screen(), "str_heading2"));
  // 611 gives 549: the same text is one pixel over and goes to the second widget.
  zorntest::WriteFile("Assets/Screens/MessageMenu.xml", stocktest::MessageScreen(611));
  ASSERT_EQ("", Run("open_message_menu_raw('" + fits + "', '" + fits + "')"));
  EXPECT_EQ(549, Screen()->GetHeadingWidthLimit());
  EXPECT_EQ("", Text(Screen(), "str_message"));
  EXPECT_EQ(fits, Text(Screen(), "str_message2"));
  EXPECT_EQ(fits, Text(Screen(), "str_heading2"));
  // The single-precision factor: 600 gives 539.
  zorntest::WriteFile("Assets/Screens/MessageMenu.xml", stocktest::MessageScreen(600));
  ASSERT_EQ("", Run("open_message_menu_raw('h', 'm')"));
  EXPECT_EQ(539, Screen()->GetMessageWidthLimit());
}

TEST_F(MessageMenuScriptApiTest, WithoutItsFontATextTakesTheOneLineWidget) {
  xResetAssetSystem();
  Font("font", 0);
  const std::string wide(80, 'w');
  ASSERT_EQ("", Run("open_message_menu_raw('" + wide + "', '" + wide + "')"));
  EXPECT_EQ(wide, Text(Screen(), "str_message"));
  EXPECT_EQ("", Text(Screen(), "str_message2"));
  EXPECT_EQ(wide, Text(Screen(), "str_heading"));
}

}  // namespace
