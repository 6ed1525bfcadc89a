// The "music" and "sfx" options: their choices, the stored values applied at start-up,
// and the callbacks.

#include <gtest/gtest.h>

#include "SoundTestSupport.h"
#include "foundation/SettingsRegistry.h"

namespace {

// Checks how a percentage, stored or chosen, becomes the sound system's volume as a fraction of
// one. The tests register the two options or call their callbacks directly, then read the volume
// back from the sound system. The base set-up destroys the sound system and the options manager,
// so options must be registered before a test looks one up.
class SoundVolumeOptionsTest : public soundtest::SoundWorld {
 protected:
  void SetUp() override {
    SoundWorld::SetUp();
    plat::InstallNullFreeSLBackend();
  }
  static boost::shared_ptr<Option> Get(const char16_t* name) {
    // An expired weak pointer locks to an empty one, so callers check the result before using it.
    return OptionsManager::GetInstance()->GetOption(cString(name)).lock();
  }
};

TEST_F(SoundVolumeOptionsTest, AFirstStartGivesTheDefaultsBeforeAnySound) {
  SoundSystem::RegisterVolumeOptions();
  EXPECT_FLOAT_EQ(Sound()->GetMusicVolume(), 0.60f);
  EXPECT_FLOAT_EQ(Sound()->GetSoundVolume(), 0.80f);
  const boost::shared_ptr<Option> music = Get(u"music"), sfx = Get(u"sfx");
  ASSERT_TRUE(music && sfx);
  ASSERT_EQ(music->GetItemCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(music->GetItemLabel(i),
              cString((u"[VOL" + std::u16string(1, char16_t(u'0' + i)) + u"]").c_str()));
    EXPECT_TRUE(music->IsValid(i));
  }
  EXPECT_EQ(music->GetDefault(), OptionValue(60));
  EXPECT_EQ(sfx->GetDefault(), OptionValue(80));
  // The top choice of music is 75; of effects, 100.
  music->SetSelectionIndex(5);
  music->ApplySelection();
  sfx->SetSelectionIndex(5);
  sfx->ApplySelection();
  EXPECT_FLOAT_EQ(Sound()->GetMusicVolume(), 0.75f);
  EXPECT_FLOAT_EQ(Sound()->GetSoundVolume(), 1.0f);
}

TEST_F(SoundVolumeOptionsTest, StoredValuesApplyAndAValueOfNoChoiceGivesTheFirst) {
  // Written before registering, because registration is what applies them: 30 becomes 0.30.
  SettingsRegistry::GetInstance()->Write(cString(u"music"), 30);
  SettingsRegistry::GetInstance()->Write(cString(u"sfx"), 55);
  SoundSystem::RegisterVolumeOptions();
  EXPECT_FLOAT_EQ(Sound()->GetMusicVolume(), 0.30f);
  // 55 is within 0 to 100, but the list of choices decides here, and its first entry is 0.
  EXPECT_FLOAT_EQ(Sound()->GetSoundVolume(), 0.0f) << "55 matches no choice";
  // Registering again changes nothing.
  Sound()->SetMusicVolume(0.5f);
  // The volume now differs from the stored 30, so applying the store again would show as 0.30.
  SoundSystem::RegisterVolumeOptions();
  EXPECT_FLOAT_EQ(Sound()->GetMusicVolume(), 0.5f);
  EXPECT_EQ(OptionsManager::GetInstance()->GetOptionCount(), 2u);
}

TEST_F(SoundVolumeOptionsTest, CallbacksTakeIntegersFrom0To100) {
  // The numbers straddle both ends of the range; the text is refused for its type, though 50 would
  // fit.
  struct Case {
    OptionValue value;
    bool valid;
  } cases[] = {{OptionValue(0), true},
               {OptionValue(100), true},
               {OptionValue(101), false},
               {OptionValue(-1), false},
               {OptionValue(cString(u"50")), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(SoundSystem::IsMusicVolumeValid(c.value), c.valid);
    EXPECT_EQ(SoundSystem::IsSfxVolumeValid(c.value), c.valid);
  }
  // The flag differs between these two calls, and the volume is applied in both.
  EXPECT_TRUE(SoundSystem::OnMusicVolumeSelect(OptionValue(45), false));
  EXPECT_FLOAT_EQ(Sound()->GetMusicVolume(), 0.45f);
  EXPECT_TRUE(SoundSystem::OnSfxVolumeSelect(OptionValue(20), true));
  EXPECT_FLOAT_EQ(Sound()->GetSoundVolume(), 0.2f);
}

}  // namespace
