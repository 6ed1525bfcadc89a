#include "tests/scriptapi/OptionsScriptTestSupport.h"

namespace {

using SettingsScriptApiTest = OptionsScriptTest;

TEST_F(SettingsScriptApiTest, IntegersAreDirtyUntilSaved) {
  EXPECT_EQ(Eval("Settings:IsDirty()"), "false");
  Run("Settings:Write('volume', 5)");
  EXPECT_EQ(Eval("Settings:Read('volume', 0)"), "5");
  EXPECT_EQ(Eval("Settings:IsDirty()"), "true");
  EXPECT_EQ(Eval("Settings:ValueExists('volume')"), "true");
  EXPECT_EQ(Eval("Settings:Save()"), "true");
  EXPECT_EQ(Eval("Settings:IsDirty()"), "false");
  Run("Settings:Write('volume', 5)");  // the same value changes nothing
  EXPECT_EQ(Eval("Settings:IsDirty()"), "false");
}

TEST_F(SettingsScriptApiTest, TheSecondArgumentsTypeChoosesTheOverload) {
  Run("Settings:Write('name', 'Aster')");
  EXPECT_EQ(Eval("Settings:Read('name', 'nobody')"), "'Aster'");
  EXPECT_EQ(Eval("Settings:Read('missing', 'nobody')"), "'nobody'");
  EXPECT_EQ(Eval("Settings:Read('missing', -4)"), "-4");
  EXPECT_EQ(Eval("Settings:ValueExists('missing')"), "false");
  // A value of the other type is reported and the default comes back.
  EXPECT_EQ(Eval("Settings:Read('name', 7)"), "7");
  EXPECT_EQ(m_capture->CountAsserts(), 1);
  EXPECT_NE(Fail("Settings:Write('name', true)").find("No matching overload"), std::string::npos);
  EXPECT_NE(Fail("Settings:Read(3, 3)").find("No matching overload"), std::string::npos);
}

TEST_F(SettingsScriptApiTest, ValuesSurviveARestartAndReloadDropsUnsavedOnes) {
  Run("Settings:Write('language', 'Deutsch'); Settings:Write('sfx', 2); ok = Settings:Save()");
  EXPECT_EQ(Eval("ok"), "true");
  Restart();
  EXPECT_EQ(Eval("Settings:Read('language', '')"), "'Deutsch'");
  Run("Settings:Write('sfx', 4)");
  EXPECT_EQ(Eval("Settings:Reload()"), "true");
  EXPECT_EQ(Eval("Settings:Read('sfx', 0)"), "2");
  EXPECT_EQ(Eval("Settings:IsDirty()"), "false");
}

}  // namespace
