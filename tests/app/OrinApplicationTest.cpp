/*
 * Checks how the application settles its language and what it does to the sound volumes when it
 * loses and regains activation. The tests call these steps directly on an application object and
 * read the outcome back from the process-wide text library and sound system. Because that state
 * outlives a single test, the fixture sets it up before each one and clears it afterwards.
 */
#include "app/OrinApplication.h"

#include <gtest/gtest.h>

#include "audio/SoundSystem.h"
#include "foundation/SettingsRegistry.h"
#include "foundation/TextLibrary.h"
#include "script/LuaHost.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/FreshPlatform.h"
#include "tests/audio/RecordingSoundSystem.h"
#include "tests/foundation/SingletonDouble.h"

using apptest::Arguments;

namespace {

class OrinApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextLibrary::GetInstance()->SetLanguageDirSuffix(cString(u"_eu"));
    // Pinned so that the language of the machine running the tests cannot decide a result.
    OrinApplication::SetUserInterfaceLanguageOverride(0x09);  // English
  }
  void TearDown() override {
    OrinApplication::SetUserInterfaceLanguageOverride(-1);
    TextLibrary::DestroyInstance();
    LuaHost::DestroyInstance();
  }
  // Declared before the application, so the world and the platform object exist when it is
  // constructed and are destroyed after it.
  apptest::ScratchWorld m_world;
  apptest::FreshPlatform m_platform;
  OrinApplication m_application{ApplicationSettings(cString(u"Vantrell"))};
};

}  // namespace

TEST_F(OrinApplicationTest, SystemLanguageThenStoredValueThenCommandLine) {
  OrinApplication::SetUserInterfaceLanguageOverride(0x07);  // German
  Arguments none{u"vantrell"};
  m_application.Initialize(nullptr, none.argc(), none.argv());
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_GERMAN);
  EXPECT_TRUE(LuaHost::HasInstance());

  // The system language is still German here, so French can only come from the stored value.
  SettingsRegistry::GetInstance()->Write(cString(u"language"), cString(u"-l French"));
  Arguments command{u"vantrell", u"-language", u"GERMAN"};
  m_application.ChooseLanguage();
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_FRENCH);
  m_application.ParseLanguageOption(command.argc(), command.argv());
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_GERMAN);
}

// The unusable value still counts as a choice: the result is English, not the German the system
// reports.
TEST_F(OrinApplicationTest, StoredValueWithoutTheBlankNamesNoLanguage) {
  SettingsRegistry::GetInstance()->Write(cString(u"language"), cString(u"-lFrench"));
  OrinApplication::SetUserInterfaceLanguageOverride(0x07);
  m_application.ChooseLanguage();
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_ENGLISH);
}

TEST_F(OrinApplicationTest, ChineseSystemWithoutChoicesIsEnglish) {
  OrinApplication::SetUserInterfaceLanguageOverride(0x04);
  Arguments none{u"vantrell"};
  m_application.Initialize(nullptr, none.argc(), none.argv());
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_ENGLISH);
}

TEST_F(OrinApplicationTest, UnknownLanguageNameChangesNothing) {
  Arguments none{u"vantrell"};
  m_application.Initialize(nullptr, none.argc(), none.argv());
  // The short form of the option; the language in force beforehand is the English that SetUp
  // pinned.
  Arguments command{u"vantrell", u"-l", u"Klingon"};
  m_application.ParseLanguageOption(command.argc(), command.argv());
  EXPECT_EQ(TextLibrary::GetInstance()->GetLanguage(), LANGUAGE_ENGLISH);
}

TEST_F(OrinApplicationTest, ReactivationRestoresTheVolumesOfBeforeTheDeactivation) {
  // Declared before the double, which writes to it through the pointer and so must be destroyed
  // first.
  std::vector<std::string> calls;
  testdouble::SingletonDouble<SoundSystem, RecordingSoundSystem> recording(&calls);
  SoundSystem* sound = SoundSystem::GetInstance();
  sound->SetSoundVolume(0.5f);
  sound->SetMusicVolume(0.25f);
  m_application.OnDeactivate();
  EXPECT_EQ(sound->GetSoundVolume(), 0.0f);
  sound->SetMusicVolume(0.9f);  // a script changes it meanwhile
  m_application.OnActivate();
  EXPECT_EQ(sound->GetSoundVolume(), 0.5f);
  // The 0.9 set while inactive is dropped for the 0.25 held at deactivation.
  EXPECT_EQ(sound->GetMusicVolume(), 0.25f);
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(OrinApplicationTest, ASecondDeactivationKeepsTheVolumesOfBeforeTheFirst) {
  // Ctrl+Escape deactivates, then the window itself loses activation.
  std::vector<std::string> calls;
  testdouble::SingletonDouble<SoundSystem, RecordingSoundSystem> recording(&calls);
  SoundSystem* sound = SoundSystem::GetInstance();
  sound->SetSoundVolume(0.5f);
  sound->SetMusicVolume(0.25f);
  m_application.OnDeactivate();
  // Saving again here would record the sound volume as the 0 left by the first call, and
  // activation would then restore silence.
  m_application.OnDeactivate();
  m_application.OnActivate();
  EXPECT_EQ(sound->GetSoundVolume(), 0.5f);
  EXPECT_EQ(sound->GetMusicVolume(), 0.25f);
  m_application.OnActivate();  // a second activation has nothing to restore
  EXPECT_EQ(sound->GetSoundVolume(), 0.5f);
  // Two calls each way, yet the sound system is paused and resumed just once.
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume"}));
}
