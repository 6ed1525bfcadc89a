// The yes/no question and the short message from Lua: answers through the callback
// (yes true, no and any other button false, close_yesno_menu's forms), captions from the
// text library when empty, reopening, errors inside the callback, the short message's
// text translated when it is a key.
#include <gtest/gtest.h>

#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/menus/StockMenuTestSupport.h"
#include "tests/script/LuaChunks.h"

namespace {

// The tests share the one YesNoMenu instance and a Lua table, answers, that record fills through
// the callback. Answers() joins that table with commas, so its text gives the number, the order
// and the values of the answers heard so far.
class YesNoMenuScriptApiTest : public stocktest::StockMenuTest {
 protected:
  void SetUp() override {
    StockMenuTest::SetUp();
    RegisterYesNoMenuScriptApi(m_L);
    RegisterShortMessageMenuScriptApi(m_L);
    // The booleans are stored as text because table.concat raises an error on a boolean. Run gives
    // "" when the chunk ran, so the assertion stops a test whose recorder was not defined.
    ASSERT_EQ("",
              Run("answers = {} function record(yes) answers[#answers + 1] = tostring(yes) end"));
  }
  static YesNoMenu* Screen() { return YesNoMenu::GetInstance(); }
  std::string Answers() { return Eval("table.concat(answers, ',')"); }
};

TEST_F(YesNoMenuScriptApiTest, ButtonsAnswerThroughTheCallbackOnce) {
  struct Case {
    int button;
    const char* heard;
  };
  // Each round empties answers first, so a callback called twice would read "true,true" and fail.
  // Button 3 stands for the buttons that are neither yes nor no: it closes the question and
  // answers false too.
  for (const Case& c : {Case{0, "true"}, Case{1, "false"}, Case{3, "false"}}) {
    ASSERT_EQ("", Run("answers = {} open_yesno_menu_raw('Quit?', 'Really?', record, '', '')"));
    EXPECT_EQ("true", Eval("is_yesno_menu_open()"));
    EXPECT_EQ("Quit?", Text(Screen(), "str_heading"));
    EXPECT_EQ("Really?", Text(Screen(), "str_message"));
    EXPECT_EQ("Yes", Text(Screen(), "butt_yes"));
    EXPECT_EQ("No", Text(Screen(), "butt_no"));
    EXPECT_EQ(1, Screen()->OnButton(c.button, 0, 0));
    EXPECT_EQ("false", Eval("is_yesno_menu_open()")) << c.button;
    EXPECT_EQ(c.heard, Answers()) << c.button;
    // Closing cleared the texts and the callback.
    EXPECT_EQ("", Text(Screen(), "str_heading"));
    EXPECT_FALSE(Screen()->GetCallback());
  }
}

TEST_F(YesNoMenuScriptApiTest, TypedKeysAnswerThroughTheButtonsThatNameThem) {
  struct Case {
    char16_t key;
    const char* heard;
  };
  // 27 is the Escape character, which answers as the no button does. The q typed first must leave
  // the question open and unanswered, since the same opening then takes the real key and may give
  // only one answer.
  for (const Case& c : {Case{27, "false"}, Case{u'y', "true"}}) {
    ASSERT_EQ("", Run("answers = {} open_yesno_menu_raw('Quit?', 'Really?', record, '', '')"));
    widgettest::TypeKey(u'q');
    EXPECT_EQ("true", Eval("is_yesno_menu_open()")) << "a key no button names";
    EXPECT_TRUE(widgettest::TypeKey(c.key));
    EXPECT_EQ("false", Eval("is_yesno_menu_open()")) << int(c.key);
    EXPECT_EQ(c.heard, Answers()) << int(c.key);
  }
}

TEST_F(YesNoMenuScriptApiTest, CloseAnswersOnlyWhenAsked) {
  ASSERT_EQ("", Run("open_yesno_menu_raw('h', 'm', record, 'Sure', 'Never')"));
  EXPECT_EQ("Sure", Text(Screen(), "butt_yes"));
  EXPECT_EQ("Never", Text(Screen(), "butt_no"));
  // The first argument says whether the callback is called, the second is the answer it gets:
  // (true, false) adds "false", while (false, true) below closes without adding anything. The
  // table is not emptied in this test, so the later expectations include this first answer.
  ASSERT_EQ("", Run("move_yesno_menu_to_front() close_yesno_menu(true, false)"));
  EXPECT_EQ("false", Answers());
  ASSERT_EQ("", Run("open_yesno_menu_raw('h', 'm', record, '', '') close_yesno_menu(false, true)"));
  EXPECT_EQ("false", Eval("is_yesno_menu_open()"));
  ASSERT_EQ("", Run("close_yesno_menu(true, true)"));  // closed: nothing
  EXPECT_EQ("false", Answers());
  ASSERT_EQ("", Run("open_yesno_menu_raw('h', 'm', record, '', '') close_yesno_menu(true, true)"));
  EXPECT_EQ("false,true", Answers());
  // Closing by the menu's own route drops the callback uncalled.
  ASSERT_EQ("", Run("open_yesno_menu_raw('h', 'm', record, '', '')"));
  Screen()->Close();
  EXPECT_EQ("false,true", Answers());
}

// The callback handed over from inside a coroutine that has ended and been collected: the
// answer reaches it; one that reopens from inside yet another collected coroutine has its
// own called; one the screen drops uncalled is released.
TEST_F(YesNoMenuScriptApiTest, ACallbackFromACollectedCoroutineIsAnsweredOrReleased) {
  luatest::DefineCollectedCoroutine(m_L);
  ASSERT_EQ("",
            Run("gone = in_collected_coroutine(open_yesno_menu_raw, 'h', 'm', record, '', '')"));
  // The answer below tests the case only if the coroutine that handed over record is really gone
  // by then.
  EXPECT_EQ("true", Eval("gone"));
  ASSERT_EQ("", Run("close_yesno_menu(true, true)"));
  EXPECT_EQ("true", Answers());
  ASSERT_EQ("", Run(R"(
    in_collected_coroutine(open_yesno_menu, 'h', 'm', function(yes)
      record(yes)
      in_collected_coroutine(open_yesno_menu_raw, 'again', 'm', record, '', '')
    end, '', '')
  )"));
  // Button 1 runs the outer callback, which records false and opens "again" from a second
  // collected coroutine. Button 0 then answers that one, so the earlier "true" grows to
  // "true,false,true".
  EXPECT_EQ(1, Screen()->OnButton(1, 0, 0));
  EXPECT_EQ("again", Text(Screen(), "str_heading"));
  EXPECT_EQ(1, Screen()->OnButton(0, 0, 0));
  EXPECT_EQ("true,false,true", Answers());
  ASSERT_EQ("", Run("in_collected_coroutine(open_yesno_menu_raw, 'h', 'm', record, '', '')"));
  Screen()->Close();
  // The collection runs after Close has dropped the callback, and the answers must stay as they
  // were.
  Run("collectgarbage('collect')");
  EXPECT_EQ("true,false,true", Answers());
}

TEST_F(YesNoMenuScriptApiTest, KeysAreTranslatedAndReopeningReplacesTextsAndCallback) {
  // The captions are swapped on purpose: a yes button reading "No" shows that the fourth argument
  // was translated and used, not the default caption.
  ASSERT_EQ("",
            Run("open_yesno_menu('[HEAD]', '[BODY]', function() answers[#answers + 1] = 'old' end,"
                " '[NO]', '[YES]')"));
  EXPECT_EQ("Heading", Text(Screen(), "str_heading"));
  EXPECT_EQ("Body", Text(Screen(), "str_message"));
  EXPECT_EQ("No", Text(Screen(), "butt_yes"));
  // The raw form shows "[HEAD]" as it stands, where the other form gave "Heading". The single
  // "true" after the button shows that record took the place of the first callback, which would
  // have added "old".
  ASSERT_EQ("", Run("open_yesno_menu_raw('[HEAD]', 'again', record, '', '')"));
  EXPECT_EQ("true", Eval("is_yesno_menu_open()"));
  EXPECT_EQ("[HEAD]", Text(Screen(), "str_heading"));
  Screen()->OnButton(0, 0, 0);
  EXPECT_EQ("true", Answers());
  // nil as callback: a button only closes.
  ASSERT_EQ("", Run("open_yesno_menu('h', 'm', nil, '', '')"));
  Screen()->OnButton(1, 0, 0);
  EXPECT_EQ("false", Eval("is_yesno_menu_open()"));
  EXPECT_EQ("true", Answers());
}

TEST_F(YesNoMenuScriptApiTest, ACallbackMayReopenAndMayRaise) {
  cDebugOutputCapture capture;
  ASSERT_EQ("", Run("open_yesno_menu_raw('first', 'm', function(yes)"
                    "   record(yes)"
                    "   open_yesno_menu_raw('second', 'm', function(yes) error('boom ' .. "
                    "tostring(yes)) end, '', '')"
                    " end, '', '')"));
  // The callback opens the second question while OnButton is still running, so closing the first
  // must not wipe the texts and callback just set.
  Screen()->OnButton(0, 0, 0);
  EXPECT_EQ("true", Eval("is_yesno_menu_open()"));
  EXPECT_EQ("second", Text(Screen(), "str_heading"));
  // The error raised in the callback must not keep the question from closing. It goes to the debug
  // output as "boom false", the false being button 1's answer.
  Screen()->OnButton(1, 0, 0);
  EXPECT_EQ("false", Eval("is_yesno_menu_open()"));
  EXPECT_EQ("true", Answers());
  EXPECT_NE(std::string::npos, capture.GetText().find("boom false")) << capture.GetText();
  // A call with four arguments instead of five, or with strings for the booleans, gives an error
  // text and leaves the question closed.
  EXPECT_NE("", Run("open_yesno_menu_raw('h', 'm', record, '')"));
  EXPECT_NE("", Run("close_yesno_menu('x', 'y')"));
  EXPECT_EQ("false", Eval("is_yesno_menu_open()"));
}

TEST_F(YesNoMenuScriptApiTest, TheShortMessageShowsKeysTranslatedAndSwallowsButtons) {
  cShortMessageMenu* notice = cShortMessageMenu::GetInstance();
  for (const char* opener : {"open_shortmessage_menu", "open_shortmessage_menu_raw"}) {
    // Closing first makes each opener start from a closed message; left open, the second would
    // pass on the "Body" still shown from the first. Here the raw form translates the key as well,
    // unlike the question's raw form.
    notice->Close();
    ASSERT_EQ("", Run(std::string(opener) + "('[BODY]')"));
    EXPECT_TRUE(notice->IsOpen());
    EXPECT_EQ("Body", Text(notice, "str_message")) << opener;
    EXPECT_EQ(1, notice->OnButton(0, 0, 0));
    EXPECT_TRUE(notice->IsOpen());
  }
  // While open a new text is stored and shown at the next refresh.
  ASSERT_EQ("", Run("open_shortmessage_menu_raw('Please wait')"));
  EXPECT_EQ("Please wait", notice->GetMessage().ToUTF8());
  EXPECT_EQ("Body", Text(notice, "str_message"));
  notice->OnRefresh();
  EXPECT_EQ("Please wait", Text(notice, "str_message"));
}

}  // namespace
