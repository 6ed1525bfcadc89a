/*
 * Checks the defaults that settings derive from an application name, then that installed settings
 * are what the global getters return. The installed settings and the platform name are shared by
 * the whole process, so the tests that change them put neutral values back before they end.
 */
#include "foundation/ApplicationSettings.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"

namespace {

TEST(ApplicationSettingsTest, DefaultsComeFromTheName) {
  const ApplicationSettings settings(cString(u"Vantrell"));
  EXPECT_EQ(settings.GetApplicationName(), cString(u"Vantrell"));
  EXPECT_EQ(settings.GetWindowTitle(), cString(u"Vantrell"));
  EXPECT_EQ(settings.GetCompanyPath(), cString(u"Tolbrook\\Vantrell"));
  // The first three letters of the name go before "save"; the two-letter name below gets "save"
  // alone.
  EXPECT_EQ(settings.GetSaveExtension(), cString(u"Vansave"));
  EXPECT_TRUE(settings.GetModsEnabled());
  EXPECT_FALSE(settings.GetSpriteRenderFlag());
  EXPECT_EQ(settings.GetSoundMemoryBudget(), 0);
  EXPECT_EQ(ApplicationSettings(cString(u"ab")).GetSaveExtension(), cString(u"save"));
}

TEST(ApplicationSettingsTest, InstalledSettingsAreSeenProcessWide) {
  cDebugOutputCapture capture;
  ApplicationSettings settings(cString(u"Vantrell"));
  settings.SetCompanyPath(cString(u"Morvane\\Vantrell"))
      .SetSaveExtension(cString(u"vtrsave"))
      .SetSpriteRenderFlag(true)
      .SetSoundMemoryBudget(2048)
      .SetModsEnabled(false)
      .SetWindowTitle(cString(u"Title"));
  // This is only an address to compare: no OrinApplication lives there, so it must not be
  // dereferenced.
  auto* application = reinterpret_cast<OrinApplication*>(&settings);
  xSetApplicationSettings(application, settings);
  EXPECT_EQ(xGetApplication(), application);
  EXPECT_EQ(xGetApplicationName(), cString(u"Vantrell"));
  EXPECT_EQ(xGetCompanyPath(), cString(u"Morvane\\Vantrell"));
  EXPECT_EQ(xGetSaveExtension(), cString(u"vtrsave"));
  EXPECT_EQ(xGetWindowTitle(), cString(u"Title"));
  EXPECT_FALSE(xGetModsEnabled());
  EXPECT_EQ(xGetSoundMemoryBudget(), 2048);
  EXPECT_TRUE(GetApplicationSettings().GetSpriteRenderFlag());

  // Drops the pointer to the local settings before they go out of scope. An empty name must
  // install without any debug output.
  xSetApplicationSettings(nullptr, ApplicationSettings(cString()));
  EXPECT_EQ(xGetApplication(), nullptr);
  EXPECT_TRUE(xGetApplicationName().IsEmpty());
  EXPECT_EQ(capture.GetText(), "");
}

TEST(ApplicationSettingsTest, PlatformNameStartsAsPc) {
  EXPECT_EQ(xGetPlatformName(), cString(u"pc"));
  xSetPlatformName(cString(u"xbox360"));
  EXPECT_EQ(xGetPlatformName(), cString(u"xbox360"));
  // Restores the name, as the first check here needs it unchanged when tests repeat in one
  // process.
  xSetPlatformName(cString(u"pc"));
}

}  // namespace
