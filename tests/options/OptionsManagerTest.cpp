#include "options/OptionsManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "compat/registry/SettingsStore.h"
#include "foundation/SettingsRegistry.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

class OptionsManagerTest : public filetest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    OptionsManager::DestroyInstance();
  }
  void TearDown() override {
    OptionsManager::DestroyInstance();
    plat::SettingsStore::SetFlushHook(nullptr);
    World::TearDown();
  }
  static OptionsManager* Options() { return OptionsManager::GetInstance(); }
  static SettingsRegistry* Settings() { return SettingsRegistry::GetInstance(); }

  // Sets a volume option up the way the sound service does at start-up:
  // create, callbacks, six choices, the stored value, then Restore.
  OptionHandle CreateVolume(const cString& name, int fallback) {
    OptionHandle option = Options()->CreateOption(name);
    if (option.expired()) return option;
    Options()->SetValidCallback(option, [](OptionValue) { return true; });
    Options()->SetSelectCallback(option, [this](OptionValue value, bool apply) {
      m_volumes.push_back(boost::get<int>(value));
      m_applies.push_back(apply);
      return true;
    });
    const char16_t* labels[] = {u"[VOL0]", u"[VOL1]", u"[VOL2]", u"[VOL3]", u"[VOL4]", u"[VOL5]"};
    for (int i = 0; i < 6; ++i) Options()->AddItem(option, labels[i], i);
    Options()->SetDefault(option, Settings()->Read(name, fallback));
    Options()->Restore(option);
    return option;
  }

  std::vector<int> m_volumes;
  std::vector<bool> m_applies;
};

TEST_F(OptionsManagerTest, ASecondOptionOfTheSameNameIsRefused) {
  OptionHandle music = Options()->CreateOption(u"music");
  ASSERT_FALSE(music.expired());
  Options()->AddItem(music, u"[VOL0]", 0);
  EXPECT_TRUE(Options()->CreateOption(u"music").expired());
  EXPECT_EQ(Options()->GetOptionCount(), 1u);
  EXPECT_EQ(music.lock()->GetItemCount(), 1);
  EXPECT_EQ(Options()->GetOption(u"music").lock(), music.lock());
}

TEST_F(OptionsManagerTest, NamesAreCaseSensitive) {
  OptionHandle music = Options()->CreateOption(u"music");
  EXPECT_TRUE(Options()->GetOption(u"Music").expired());
  OptionHandle capital = Options()->CreateOption(u"Music");
  ASSERT_FALSE(capital.expired());
  EXPECT_NE(capital.lock(), music.lock());
  EXPECT_EQ(Options()->GetOptionCount(), 2u);
  EXPECT_EQ(Options()->GetOptionByIndex(0).lock(), music.lock());
  EXPECT_EQ(Options()->GetOptionByIndex(1).lock(), capital.lock());
  EXPECT_TRUE(Options()->GetOptionByIndex(2).expired());
  EXPECT_TRUE(Options()->GetOptionByIndex(3000000000u).expired());
  EXPECT_TRUE(Options()->GetOption(u"sfx").expired());
}

TEST_F(OptionsManagerTest, AnEmptyHandleDoesNothing) {
  const OptionHandle none;
  int calls = 0;
  Options()->AddItem(none, u"[VOL0]", 0);
  Options()->SetSelectCallback(none, [&](OptionValue, bool) { return ++calls > 0; });
  Options()->SetValidCallback(none, [&](OptionValue) { return ++calls > 0; });
  Options()->SetDefault(none, 0);
  Options()->SelectOption(none, u"[VOL0]");
  Options()->ApplySelection(none);
  Options()->Restore(none);
  EXPECT_EQ(Options()->GetDefault(none), OptionValue(0));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Options()->GetOptionCount(), 0u);
}

TEST_F(OptionsManagerTest, StartUpPutsTheStoredChoiceIntoEffect) {
  Settings()->Write(u"sfx", 4);
  ASSERT_TRUE(Settings()->Save());
  OptionHandle sfx = CreateVolume(u"sfx", 3);
  OptionHandle music = CreateVolume(u"music", 3);
  EXPECT_EQ(m_volumes, (std::vector<int>{4, 3}));
  EXPECT_EQ(m_applies, (std::vector<bool>{false, false}));
  EXPECT_EQ(Options()->GetDefault(sfx), OptionValue(4));
  EXPECT_EQ(Options()->GetDefault(music), OptionValue(3));
  EXPECT_TRUE(CreateVolume(u"music", 0).expired());  // the owner skips the set-up
  EXPECT_EQ(m_volumes.size(), 2u);
}

TEST_F(OptionsManagerTest, SelectApplySaveAndRestart) {
  OptionHandle music = CreateVolume(u"music", 3);
  Options()->SelectOption(music, u"[VOL5]");
  Options()->ApplySelection(music);
  EXPECT_EQ(m_volumes.back(), 5);
  EXPECT_TRUE(m_applies.back());
  EXPECT_TRUE(Options()->Save());
  EXPECT_FALSE(Settings()->IsDirty());

  // A new process: new settings, new manager, same start-up.
  OptionsManager::DestroyInstance();
  SettingsRegistry::DestroyInstance();
  m_volumes.clear();
  music = CreateVolume(u"music", 3);
  EXPECT_EQ(m_volumes, std::vector<int>{5});
  EXPECT_EQ(Options()->GetDefault(music), OptionValue(5));
}

TEST_F(OptionsManagerTest, SaveWithoutOptionsWritesNothing) {
  Settings()->Write(u"language", cString(u"English"));
  EXPECT_FALSE(Options()->Save());
  EXPECT_TRUE(Settings()->IsDirty());  // the store was not saved
}

TEST_F(OptionsManagerTest, SaveAnswersTheStoreEvenWhenNoOptionHasAChoice) {
  Options()->CreateOption(u"empty");
  Options()->CreateOption(u"also empty");
  Settings()->Write(u"language", cString(u"English"));
  EXPECT_TRUE(Options()->Save());
  EXPECT_FALSE(Settings()->IsDirty());
  EXPECT_FALSE(Settings()->ValueExists(u"empty"));

  // A store that cannot be written: false, while the saved indices moved all the same.
  OptionHandle music = CreateVolume(u"music", 1);
  Options()->SelectOption(music, u"[VOL2]");
  Options()->ApplySelection(music);
  plat::SettingsStore::SetFlushHook([](plat::SettingsStore::FlushStage) { return false; });
  EXPECT_FALSE(Options()->Save());
  EXPECT_EQ(Options()->GetDefault(music), OptionValue(2));
}

}  // namespace
