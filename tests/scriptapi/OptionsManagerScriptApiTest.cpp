#include "tests/scriptapi/OptionsScriptTestSupport.h"

namespace {

class OptionsManagerScriptApiTest : public OptionsScriptTest {
 protected:
  // A script-defined option the way the game sets one up: create, callbacks,
  // choices, the stored choice, then Restore. calls records every select call.
  static constexpr const char* kSetUp = R"(
    calls = {}
    difficulty = OptionsManager:CreateOption('difficulty')
    if difficulty then
      OptionsManager:SetValidCallback(difficulty, function(value) return value ~= 'nightmare' end)
      OptionsManager:SetSelectCallback(difficulty, function(value, apply)
        calls[#calls + 1] = tostring(value) .. (apply and ' apply' or ' restore')
        return true
      end)
      OptionsManager:AddItem(difficulty, '[EASY]', 1)
      OptionsManager:AddItem(difficulty, '[NORMAL]', 2)
      OptionsManager:AddItem(difficulty, '[HARD]', 'hard')
      OptionsManager:AddItem(difficulty, '[NIGHTMARE]', 'nightmare')
      OptionsManager:SetDefault(difficulty, Settings:Read('difficulty', 2))
      OptionsManager:Restore(difficulty)
    end
  )";
};

TEST_F(OptionsManagerScriptApiTest, AnOptionDefinedInScriptSurvivesARestart) {
  Run(kSetUp);
  EXPECT_EQ(Eval("table.concat(calls, ',')"), "'2 restore'");
  EXPECT_EQ(Eval("OptionsManager:GetDefault(difficulty)"), "2");
  Run("OptionsManager:SelectOption(difficulty, '[HARD]')");
  Run("OptionsManager:ApplySelection(difficulty)");
  EXPECT_EQ(Eval("table.concat(calls, ',')"), "'2 restore,hard apply'");
  EXPECT_EQ(Eval("OptionsManager:Save()"), "true");
  EXPECT_EQ(Eval("OptionsManager:GetDefault(difficulty)"), "'hard'");

  // The settings store holds it as text, so a numeric setting would not find it.
  Restart();
  EXPECT_EQ(Eval("Settings:Read('difficulty', '')"), "'hard'");
  Run("Settings:Write('difficulty', 'hard')");
  Run(kSetUp);  // reads the setting with an integer default: a mismatch, reported
  EXPECT_EQ(Eval("OptionsManager:GetDefault(difficulty)"), "2");
}

TEST_F(OptionsManagerScriptApiTest, IntegerChoicesComeBackAfterARestart) {
  Run(kSetUp);
  Run("OptionsManager:SelectOption(difficulty, '[EASY]'); "
      "OptionsManager:ApplySelection(difficulty)");
  EXPECT_EQ(Eval("OptionsManager:Save()"), "true");
  Restart();
  Run(kSetUp);
  EXPECT_EQ(Eval("table.concat(calls, ',')"), "'1 restore'");
  EXPECT_EQ(Eval("OptionsManager:GetDefault(difficulty)"), "1");
}

TEST_F(OptionsManagerScriptApiTest, SaveAdoptsAValidSelectionAndSkipsAnInvalidOne) {
  Run(kSetUp);
  Run("OptionsManager:SelectOption(difficulty, '[NIGHTMARE]'); ok = OptionsManager:Save()");
  EXPECT_EQ(Eval("ok"), "true");
  EXPECT_EQ(Eval("Settings:Read('difficulty', 0)"), "2");  // not valid: the applied choice stays
  Run("OptionsManager:SelectOption(difficulty, '[EASY]'); OptionsManager:Save()");
  EXPECT_EQ(Eval("Settings:Read('difficulty', 0)"), "1");  // adopted without the select callback
  EXPECT_EQ(Eval("#calls"), "1");
}

TEST_F(OptionsManagerScriptApiTest, NamesAreUniqueAndCaseSensitive) {
  Run("music = OptionsManager:CreateOption('music'); OptionsManager:AddItem(music, '[VOL0]', 0)");
  EXPECT_EQ(Eval("OptionsManager:CreateOption('music')"), "nil");
  EXPECT_EQ(Eval("OptionsManager:GetOption('music') ~= nil"), "true");
  EXPECT_EQ(Eval("OptionsManager:GetOption('Music')"), "nil");
  EXPECT_EQ(Eval("OptionsManager:CreateOption('Music') ~= nil"), "true");
  EXPECT_EQ(Eval("OptionsManager:GetOptionCount()"), "2");
  EXPECT_EQ(OptionsManager::GetInstance()->GetOption(u"music").lock()->GetItemCount(), 1);
}

TEST_F(OptionsManagerScriptApiTest, NoOptionMeansNothingHappens) {
  Run(R"(
    local none = OptionsManager:GetOption('nothing')
    OptionsManager:AddItem(none, '[A]', 1)
    OptionsManager:SetDefault(none, 1)
    OptionsManager:SelectOption(none, '[A]')
    OptionsManager:SetSelectCallback(none, function() error('never called') end)
    OptionsManager:ApplySelection(none)
    OptionsManager:Restore(none)
    default = OptionsManager:GetDefault(none)
  )");
  EXPECT_EQ(Eval("default"), "0");
  EXPECT_EQ(Eval("OptionsManager:GetOptionCount()"), "0");
  Run("Settings:Write('language', 'English')");
  EXPECT_EQ(Eval("OptionsManager:Save()"), "false");
  EXPECT_EQ(Eval("Settings:IsDirty()"), "true");  // the store was not touched
  EXPECT_EQ(m_capture->CountAsserts(), 0);
}

// An option handle holds the option (scripts receive the option itself, as a
// shared reference): kept past its manager, the option lives on, detached, and
// belongs to no manager scripts reach later.
TEST_F(OptionsManagerScriptApiTest, AHandleKeptPastItsManagerKeepsADetachedOption) {
  Run(kSetUp);
  OptionsManager::DestroyInstance();
  luabind::globals(m_L)["OptionsManager"] = OptionsManager::GetInstance();
  Run(R"(
    OptionsManager:AddItem(difficulty, '[EASY]', 1)
    OptionsManager:SelectOption(difficulty, '[EASY]')
    default = OptionsManager:GetDefault(difficulty)
  )");
  EXPECT_EQ(Eval("default"), "2");
  EXPECT_EQ(Eval("OptionsManager:GetOptionCount()"), "0");
  EXPECT_EQ(Eval("OptionsManager:GetOption('difficulty') == nil"), "true");
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

// A select callback that returns nothing, or fails, is reported and counts as
// "not taken": the option's indices stay as they were.
TEST_F(OptionsManagerScriptApiTest, CallbacksThatAnswerNoBooleanAreReportedAndRefuse) {
  Run(R"(
    screen = OptionsManager:CreateOption('screen')
    OptionsManager:AddItem(screen, '[SCREEN0]', 0)
    OptionsManager:AddItem(screen, '[SCREEN1]', 1)
    OptionsManager:SetSelectCallback(screen, function(value, apply) seen = value end)
    OptionsManager:SelectOption(screen, '[SCREEN1]')
    OptionsManager:ApplySelection(screen)
  )");
  EXPECT_EQ(Eval("seen"), "1");
  EXPECT_TRUE(m_capture->Contains("Couldnt convert return value")) << m_capture->GetText();
  const Option& screen = *OptionsManager::GetInstance()->GetOption(u"screen").lock();
  EXPECT_EQ(screen.GetAppliedIndex(), 0);
  EXPECT_EQ(screen.GetSelectionIndex(), 1);

  m_capture->Clear();
  Run(R"(
    OptionsManager:SetSelectCallback(screen, function(value, apply) error('no display') end)
    OptionsManager:SetValidCallback(screen, function(value) error('no display') end)
    OptionsManager:ApplySelection(screen)
    OptionsManager:Save()
  )");
  EXPECT_TRUE(m_capture->Contains("no display")) << m_capture->GetText();
  EXPECT_EQ(screen.GetAppliedIndex(), 0);
  EXPECT_EQ(screen.GetSavedIndex(), 0);

  // nil clears a callback.
  Run("OptionsManager:SetSelectCallback(screen, nil); OptionsManager:ApplySelection(screen)");
  EXPECT_EQ(screen.GetAppliedIndex(), 0);
}

// Callbacks set from inside coroutines that have ended and been collected are asked and
// told as any others; one replaced from inside its own call runs to its end.
TEST_F(OptionsManagerScriptApiTest, CallbacksFromCollectedCoroutinesAreCalled) {
  luatest::DefineCollectedCoroutine(m_L);
  Run(R"(
    seen = {}
    o = OptionsManager:CreateOption('o')
    OptionsManager:AddItem(o, '[ONE]', 1)
    OptionsManager:AddItem(o, '[TWO]', 2)
    gone = in_collected_coroutine(function()
      OptionsManager:SetValidCallback(o, function(value)
        seen[#seen + 1] = 'valid ' .. value
        return true
      end)
      OptionsManager:SetSelectCallback(o, function(value, apply)
        seen[#seen + 1] = 'select ' .. value
        in_collected_coroutine(function()
          OptionsManager:SetSelectCallback(o, function(v, a)
            seen[#seen + 1] = 'second ' .. v
            return true
          end)
        end)
        collectgarbage('collect')
        seen[#seen + 1] = 'still'
        return true
      end)
    end)
    OptionsManager:SelectOption(o, '[TWO]')
    OptionsManager:ApplySelection(o)
    OptionsManager:SelectOption(o, '[ONE]')
    OptionsManager:ApplySelection(o)
    OptionsManager:SelectOption(o, '[TWO]')
    OptionsManager:Save()
  )");
  EXPECT_EQ(Eval("gone"), "true");
  EXPECT_EQ(Eval("table.concat(seen, ',')"), "'select 2,still,second 1,valid 2'");
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

// A validity callback asked during a save that creates another option with a pending
// choice (and the same callback): the save asks the options there were when it began,
// and the next save takes up the one created meanwhile.
TEST_F(OptionsManagerScriptApiTest, ASaveAsksTheOptionsPresentWhenItBegan) {
  Run(R"(
    asked, n = 0, 0
    function chain(name)
      local o = OptionsManager:CreateOption(name)
      OptionsManager:AddItem(o, '[A]', 1)
      OptionsManager:AddItem(o, '[B]', 2)
      OptionsManager:SetValidCallback(o, function(value)
        asked = asked + 1
        n = n + 1
        chain('chain' .. n)
        return true
      end)
      OptionsManager:SelectOption(o, '[B]')
    end
    chain('chain0')
    ok = OptionsManager:Save()
  )");
  EXPECT_EQ(Eval("ok"), "true");
  EXPECT_EQ(Eval("asked"), "1");
  EXPECT_EQ(Eval("OptionsManager:GetOptionCount()"), "2");
  EXPECT_EQ(Eval("Settings:Read('chain0', 0)"), "2");
  EXPECT_EQ(Eval("Settings:Read('chain1', 0)"), "0");
  Run("OptionsManager:Save()");
  EXPECT_EQ(Eval("asked"), "2");
  EXPECT_EQ(Eval("OptionsManager:GetOptionCount()"), "3");
  EXPECT_EQ(Eval("Settings:Read('chain1', 0)"), "2");
  EXPECT_EQ(m_capture->CountAsserts(), 0) << m_capture->GetText();
}

TEST_F(OptionsManagerScriptApiTest, ValuesAreNumbersOrStrings) {
  Run(R"(
    o = OptionsManager:CreateOption('o')
    OptionsManager:AddItem(o, '[TWELVE]', '12')
    OptionsManager:AddItem(o, '[WORD]', 'twelve')
    OptionsManager:AddItem(o, '[HALF]', 7.9)
    OptionsManager:SetDefault(o, 12)
    a = OptionsManager:GetDefault(o)
    OptionsManager:SetDefault(o, 'twelve')
    b = OptionsManager:GetDefault(o)
    OptionsManager:SetDefault(o, 7)
    c = OptionsManager:GetDefault(o)
  )");
  // A numeral in a string becomes an integer; a fraction is cut.
  EXPECT_EQ(Eval("type(a) .. a"), "'number12'");
  EXPECT_EQ(Eval("type(b) .. b"), "'stringtwelve'");
  EXPECT_EQ(Eval("c"), "7");
  EXPECT_NE(Fail("OptionsManager:AddItem(o, '[YES]', true)").find("No matching overload"),
            std::string::npos);
  EXPECT_NE(Fail("OptionsManager:AddItem(o, '[T]', {})").find("No matching overload"),
            std::string::npos);
  EXPECT_EQ(OptionsManager::GetInstance()->GetOption(u"o").lock()->GetItemCount(), 3);
}

}  // namespace
