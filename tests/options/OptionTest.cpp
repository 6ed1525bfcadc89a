#include "options/Option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "foundation/SettingsRegistry.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Every call of the select callback: the value it got and the apply flag.
struct SelectCall {
  OptionValue value;
  bool apply;
};

class OptionTest : public filetest::World {
 protected:
  static SettingsRegistry* Settings() { return SettingsRegistry::GetInstance(); }

  // A volume option with six integer choices "[VOL0]" to "[VOL5]".
  static void AddVolumes(Option& option) {
    const char16_t* labels[] = {u"[VOL0]", u"[VOL1]", u"[VOL2]", u"[VOL3]", u"[VOL4]", u"[VOL5]"};
    for (int i = 0; i < 6; ++i) option.AddItem(labels[i], i);
  }

  // A select callback that records its calls and answers `answer`.
  Option::SelectCallback Recording(bool answer = true) {
    return [this, answer](OptionValue value, bool apply) {
      m_calls.push_back(SelectCall{value, apply});
      return answer;
    };
  }
  static Option::ValidCallback Accepting(int index) {
    return [index](OptionValue value) { return boost::get<int>(value) == index; };
  }

  std::vector<SelectCall> m_calls;
};

TEST_F(OptionTest, AnOptionWithoutItemsAnswersAsForNoChoice) {
  Option option(u"music");
  EXPECT_EQ(option.GetName(), cString(u"music"));
  EXPECT_EQ(option.GetItemCount(), 0);
  EXPECT_EQ(option.GetItemLabel(0), cString());
  EXPECT_EQ(option.GetDefault(), OptionValue(0));
  option.SetSelectCallback(Recording());
  option.SetValidCallback([](OptionValue) { return true; });
  EXPECT_FALSE(option.IsValid(0));
  EXPECT_FALSE(option.ApplySelection());
  EXPECT_FALSE(option.Restore());
  option.Save();
  EXPECT_TRUE(m_calls.empty());
  EXPECT_FALSE(Settings()->ValueExists(u"music"));
  EXPECT_FALSE(Settings()->IsDirty());
}

TEST_F(OptionTest, OutOfRangeIndicesChangeNothing) {
  Option option(u"sfx");
  AddVolumes(option);
  option.SetValidCallback([](OptionValue) { return true; });
  for (int index : {-1, 6, 100}) {
    option.SetSelectionIndex(index);
    EXPECT_EQ(option.GetSelectionIndex(), 0);
    EXPECT_EQ(option.GetItemLabel(index), cString());
    EXPECT_FALSE(option.IsValid(index));
  }
  option.SetSelectionIndex(5);
  EXPECT_EQ(option.GetSelectionIndex(), 5);
  EXPECT_EQ(option.GetItemLabel(5), cString(u"[VOL5]"));
}

TEST_F(OptionTest, SetDefaultTakesTheFirstItemHoldingTheValue) {
  Option option(u"resolution");
  option.AddItem(u"one", 1);
  option.AddItem(u"text one", cString(u"1"));
  option.AddItem(u"two", 2);
  option.AddItem(u"two again", 2);

  option.SetDefault(7);  // nobody holds it
  EXPECT_EQ(option.GetSavedIndex(), 0);
  EXPECT_EQ(option.GetSelectionIndex(), 0);
  EXPECT_EQ(option.GetAppliedIndex(), 0);

  option.SetDefault(2);
  EXPECT_EQ(option.GetSavedIndex(), 2);
  EXPECT_EQ(option.GetSelectionIndex(), 2);
  EXPECT_EQ(option.GetAppliedIndex(), 2);
  EXPECT_EQ(option.GetDefault(), OptionValue(2));

  // A string never equals an integer, even one spelling the same number.
  option.SetDefault(cString(u"1"));
  EXPECT_EQ(option.GetSavedIndex(), 1);
  EXPECT_EQ(option.GetDefault(), OptionValue(cString(u"1")));
  EXPECT_FALSE(Settings()->ValueExists(u"resolution"));  // nothing is written
}

TEST_F(OptionTest, SelectByLabelIsExactAndFindsTheFirst) {
  Option option(u"music");
  AddVolumes(option);
  option.AddItem(u"[VOL3]", 30);
  option.SetSelectCallback(Recording());

  option.SelectByLabel(u"[vol1]");
  EXPECT_EQ(option.GetSelectionIndex(), 0);
  option.SelectByLabel(u"[VOL1");
  EXPECT_EQ(option.GetSelectionIndex(), 0);
  option.SelectByLabel(u"[VOL3]");
  EXPECT_EQ(option.GetSelectionIndex(), 3);
  EXPECT_TRUE(m_calls.empty());  // selecting runs no callback
  EXPECT_EQ(option.GetAppliedIndex(), 0);
}

TEST_F(OptionTest, ApplyAndRestoreTellTheCallbackWhichTheyAre) {
  Option option(u"music");
  AddVolumes(option);
  option.SetDefault(2);
  option.SetSelectCallback(Recording());

  option.SetSelectionIndex(4);
  EXPECT_TRUE(option.ApplySelection());
  EXPECT_EQ(option.GetAppliedIndex(), 4);
  EXPECT_EQ(option.GetSavedIndex(), 2);

  option.SetSelectionIndex(5);
  EXPECT_TRUE(option.Restore());
  EXPECT_EQ(option.GetSelectionIndex(), 2);
  EXPECT_EQ(option.GetAppliedIndex(), 2);

  ASSERT_EQ(m_calls.size(), 2u);
  EXPECT_EQ(m_calls[0].value, OptionValue(4));
  EXPECT_TRUE(m_calls[0].apply);
  EXPECT_EQ(m_calls[1].value, OptionValue(2));
  EXPECT_FALSE(m_calls[1].apply);
}

TEST_F(OptionTest, ACallbackThatRefusesLeavesEveryIndex) {
  Option option(u"music");
  AddVolumes(option);
  option.SetDefault(1);
  option.SetSelectCallback(Recording(false));
  option.SetSelectionIndex(3);
  EXPECT_FALSE(option.ApplySelection());
  EXPECT_EQ(option.GetAppliedIndex(), 1);
  EXPECT_FALSE(option.Restore());
  EXPECT_EQ(option.GetSelectionIndex(), 3);
  EXPECT_EQ(option.GetAppliedIndex(), 1);
  EXPECT_EQ(m_calls.size(), 2u);

  // Without a select callback nothing is tried at all.
  option.SetSelectCallback(Option::SelectCallback());
  EXPECT_FALSE(option.ApplySelection());
  EXPECT_FALSE(option.Restore());
  EXPECT_EQ(m_calls.size(), 2u);
}

// Selected 2 and applied 1: Save adopts the selection only when it is valid,
// never calls the select callback, and writes the applied choice.
TEST_F(OptionTest, SaveAdoptsAValidSelectionWithoutApplyingIt) {
  struct Case {
    bool validCallback;
    int accepted;
    int expectedSaved;
  };
  const Case cases[] = {{true, 2, 2}, {true, 1, 1}, {false, 2, 1}};
  for (const Case& c : cases) {
    SettingsRegistry::DestroyInstance();
    m_calls.clear();
    Option option(u"sfx");
    AddVolumes(option);
    option.SetDefault(1);
    option.SetSelectCallback(Recording());
    if (c.validCallback) option.SetValidCallback(Accepting(c.accepted));
    option.SetSelectionIndex(2);
    option.Save();
    EXPECT_EQ(option.GetSavedIndex(), c.expectedSaved);
    EXPECT_EQ(option.GetAppliedIndex(), c.expectedSaved);
    EXPECT_EQ(option.GetSelectionIndex(), 2);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(Settings()->Read(u"sfx", -1), c.expectedSaved);
  }
}

TEST_F(OptionTest, ARefusedApplyIsNotSavedUnlessTheSelectionIsValid) {
  Option option(u"music");
  AddVolumes(option);
  option.SetDefault(1);
  option.SetSelectCallback(Recording(false));
  option.SetValidCallback([](OptionValue) { return false; });
  option.SetSelectionIndex(4);
  EXPECT_FALSE(option.ApplySelection());
  option.Save();
  EXPECT_EQ(Settings()->Read(u"music", -1), 1);
  option.SetValidCallback([](OptionValue) { return true; });
  option.Save();
  EXPECT_EQ(Settings()->Read(u"music", -1), 4);
}

TEST_F(OptionTest, SavedValuesKeepTheirTypeAndSurviveARestart) {
  Option language(u"voice");
  language.AddItem(u"[EN]", cString(u"English"));
  language.AddItem(u"[DE]", cString(u"Deutsch"));
  language.SetValidCallback([](OptionValue) { return true; });
  language.SetSelectionIndex(1);
  language.Save();
  Option screen(u"screen");
  screen.AddItem(u"[SCREEN0]", 0);
  screen.AddItem(u"[SCREEN1]", 1);
  screen.SetDefault(1);
  screen.Save();
  ASSERT_TRUE(Settings()->Save());

  SettingsRegistry::DestroyInstance();
  EXPECT_EQ(Settings()->Read(u"voice", cString()), cString(u"Deutsch"));
  EXPECT_EQ(Settings()->Read(u"screen", -1), 1);
}

// Callbacks may change the option they belong to while they run (a script
// adding choices or replacing its own callback): the option works on copies.
// Choose is the options screen's selection: the choice callback hears of a new choice, with
// its value, before anything applies it; the other ways of selecting tell it nothing. The
// callback may add items and replace itself while it runs.
TEST_F(OptionTest, TheChoiceCallbackHearsOfANewChoiceOnly) {
  Option option(u"music");
  AddVolumes(option);
  option.SetSelectCallback(Recording());
  std::vector<OptionValue> chosen;
  option.SetChoiceCallback([&](OptionValue value) {
    chosen.push_back(value);
    for (int i = 0; i < 64; ++i) option.AddItem(u"[MORE]", 100 + i);
    if (chosen.size() == 2) option.SetChoiceCallback(Option::ChoiceCallback());
  });
  option.SetSelectionIndex(2);
  option.SelectByLabel(u"[VOL1]");
  option.SetDefault(OptionValue(0));
  option.Choose(0);    // the one selected
  option.Choose(-1);   // out of range
  option.Choose(300);  // out of range
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(option.GetSelectionIndex(), 0);

  option.Choose(3);
  EXPECT_EQ(chosen, std::vector<OptionValue>{OptionValue(3)});
  EXPECT_EQ(option.GetSelectionIndex(), 3);
  EXPECT_EQ(option.GetAppliedIndex(), 0) << "chosen, not applied";
  EXPECT_TRUE(m_calls.empty());
  option.Choose(5);
  option.Choose(4);  // the callback removed itself
  EXPECT_EQ(chosen, (std::vector<OptionValue>{OptionValue(3), OptionValue(5)}));
  EXPECT_EQ(option.GetSelectionIndex(), 4);
  EXPECT_EQ(option.GetItemCount(), 6 + 128);
}

TEST_F(OptionTest, CallbacksMayChangeTheirOptionWhileTheyRun) {
  Option option(u"music");
  option.AddItem(u"[VOL0]", 0);
  option.AddItem(u"[VOL1]", 1);
  int calls = 0;
  option.SetSelectCallback([&](OptionValue value, bool) {
    ++calls;
    for (int i = 0; i < 64; ++i) option.AddItem(u"[MORE]", 100 + i);
    option.SetSelectCallback(Option::SelectCallback());
    return boost::get<int>(value) == 1;
  });
  option.SetValidCallback([&](OptionValue value) {
    for (int i = 0; i < 64; ++i) option.AddItem(u"[EVEN MORE]", 200 + i);
    option.SetValidCallback(Option::ValidCallback());
    return boost::get<int>(value) == 1;
  });
  option.SetSelectionIndex(1);
  EXPECT_TRUE(option.IsValid(1));
  EXPECT_TRUE(option.ApplySelection());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(option.GetAppliedIndex(), 1);
  EXPECT_EQ(option.GetItemCount(), 2 + 128);
  EXPECT_FALSE(option.ApplySelection());  // the callback removed itself
}

}  // namespace
