#include "tests/scriptapi/OptionsScriptTestSupport.h"

#include <filesystem>

#include "compat/registry/SettingsStore.h"
#include "foundation/ApplicationSettings.h"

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

// Settings written until the store is at its bound: the next Write is a script error naming
// the bound, and everything written before it saves and reads back after a restart. The
// values are the longest the store takes (254 characters of a three-byte letter), about
// 1.5 KB a line, so the 16 MB bound is met after some 11,000 names.
TEST_F(SettingsScriptApiTest, AWritePastTheStoresBoundIsAScriptErrorAndTheRestSaves) {
  Run(R"(
    long = string.rep('\226\130\172', 249)  -- the euro sign, three bytes
    function name(i) return string.format('%05d', i) .. long end
    written, failure = 0, nil
    while written < 30000 do
      local ok, message = pcall(function()
        Settings:Write(name(written + 1), long .. '\226\130\172\226\130\172\226\130\172\226\130\172\226\130\172')
      end)
      if not ok then failure = message break end
      written = written + 1
    end
    -- A value already set may still change within the bound, and a shorter one always may.
    Settings:Write(name(1), 'short')
    saved = Settings:Save()
  )");
  const int written = std::stoi(Eval("written"));
  EXPECT_GT(written, 10000);
  EXPECT_LT(written, 30000);
  const std::string failure = Eval("failure");
  EXPECT_NE(failure.find("16777216"), std::string::npos) << failure;
  EXPECT_EQ(Eval("saved"), "true");
  EXPECT_EQ(Eval("Settings:IsDirty()"), "false");
  const std::string file =
      plat::SettingsStore::StoreFileFor((cString(u"Software\\") + xGetCompanyPath()).ToWide());
  ASSERT_FALSE(file.empty());
  const auto size = std::filesystem::file_size(file);
  EXPECT_LE(size, std::uintmax_t(plat::SettingsStore::kMaxFileBytes));
  EXPECT_GT(size, std::uintmax_t(plat::SettingsStore::kMaxFileBytes - 4000))
      << "filled to the bound";

  Restart();
  Run(R"(
    long = string.rep('\226\130\172', 249)
    function name(i) return string.format('%05d', i) .. long end
    first = Settings:Read(name(1), '')
  )");
  Run("written = " + std::to_string(written));
  Run(R"(
    read = 0
    for i = 2, written do
      if Settings:Read(name(i), '') == long .. string.rep('\226\130\172', 5) then read = read + 1 end
    end
  )");
  EXPECT_EQ(std::stoi(Eval("read")), written - 1);
  EXPECT_EQ(Eval("first"), "'short'");
  EXPECT_EQ(Eval("Settings:ValueExists(name(written + 1))"), "false");
}

}  // namespace
