/*
 * Exercises the settings singleton together with the file-backed store beneath it. Writes go into
 * an in-memory map, Save flushes that map to a text file under the test root, and Restarted
 * rebuilds the singleton so that later reads show what the file holds. Several tests also use the
 * store class or the cRegistrySettings functions directly, to plant data the registry would refuse
 * or to see what a save left behind. The flush hook is static state shared by all stores, so the
 * fixture clears it after each test. A test that checks messages has to create its
 * cDebugOutputCapture before the call that reports.
 */
#include "foundation/SettingsRegistry.h"

#include <sys/wait.h>

#include "compat/registry/SettingsStore.h"
#include "foundation/Debug.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

class SettingsRegistryTest : public filetest::World {
 protected:
  // Runs even when an ASSERT ended the test body early, so a hook that makes flushes fail cannot
  // leak into the next test.
  void TearDown() override {
    plat::SettingsStore::SetFlushHook(nullptr);
    World::TearDown();
  }
  // The key's path without its Software part becomes the directories below config, and the values
  // lie in one file named settings.
  std::string StoreFile() const { return m_root + "/config/Morvane/Vantrell/settings"; }
  static SettingsRegistry* Settings() { return SettingsRegistry::GetInstance(); }
  // The settings as a freshly started process sees them.
  static SettingsRegistry* Restarted() {
    // Pointers obtained before this call dangle after it. Tests go on with the returned pointer or
    // ask Settings() again.
    SettingsRegistry::DestroyInstance();
    return SettingsRegistry::GetInstance();
  }
};

TEST_F(SettingsRegistryTest, ANewStoreGivesDefaults) {
  EXPECT_EQ(Settings()->Read(u"language", cString(u"English")), cString(u"English"));
  EXPECT_EQ(Settings()->Read(u"music", 7), 7);
  // Reading a missing name with a default must not store that default, nor mark the map as
  // changed.
  EXPECT_FALSE(Settings()->ValueExists(u"music"));
  EXPECT_FALSE(Settings()->IsDirty());
  // The test never saves, yet the store file is already there.
  EXPECT_TRUE(filetest::Exists(StoreFile()));
  // A count of 0 means a key that exists without values, -1 a key that cannot be found.
  EXPECT_EQ(cRegistrySettings::GetValueCount(u"Software\\Morvane\\Vantrell"), 0);
  EXPECT_EQ(cRegistrySettings::GetValueCount(u"Software\\Nobody\\Nothing"), -1);
}

// The dirty flag follows the content and not the calls: writing an equal value again leaves it
// clear. Letter case counts in a text, although it does not in a name.
TEST_F(SettingsRegistryTest, DirtyOnlyOnChangeAndSaveWritesOnce) {
  Settings()->Write(u"language", cString(u"Deutsch"));
  EXPECT_TRUE(Settings()->IsDirty());
  ASSERT_TRUE(Settings()->Save());
  EXPECT_FALSE(Settings()->IsDirty());
  Settings()->Write(u"language", cString(u"Deutsch"));
  EXPECT_FALSE(Settings()->IsDirty());
  Settings()->Write(u"language", cString(u"deutsch"));  // letter case counts
  EXPECT_TRUE(Settings()->IsDirty());
  ASSERT_TRUE(Settings()->Save());

  // A second save has nothing to write: even a store that cannot be written is not touched.
  plat::SettingsStore::SetFlushHook([](plat::SettingsStore::FlushStage) { return false; });
  // The hook fails the flush at whatever stage it is asked, so true can only mean that Save
  // skipped the flush for a clean map.
  EXPECT_TRUE(Settings()->Save());
}

TEST_F(SettingsRegistryTest, ValuesSurviveARestart) {
  Settings()->Write(u"language", cString(u"Fran\u00e7ais"));
  Settings()->Write(u"resolution", -3);
  Settings()->Write(u"ExpPackDirectory1", cString(u"/games/expansion"));
  ASSERT_TRUE(Settings()->Save());
  EXPECT_EQ(Restarted()->Read(u"language", cString()), cString(u"Fran\u00e7ais"));
  EXPECT_EQ(Settings()->Read(u"resolution", 0), -3);

  // Written by another process, read by this one.
  fflush(nullptr);
  // Stdio was flushed just before, so the child does not inherit buffered output that could be
  // printed twice.
  pid_t child = fork();
  if (child == 0) {
    SettingsRegistry::GetInstance()->Write(u"music", 55);
    // The child inherits the parent's instance and its loaded values, adds one and saves. Leaving
    // with _exit skips the exit handlers and static destructors copied from the parent, and the
    // exit code carries the result of Save.
    _exit(SettingsRegistry::GetInstance()->Save() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent's own map never saw the child's write, so it has to be built again from the file.
  EXPECT_EQ(Restarted()->Read(u"music", 0), 55);
  // The value saved before the fork must still be there after the child's save.
  EXPECT_EQ(Settings()->Read(u"ExpPackDirectory1", cString()), cString(u"/games/expansion"));
}

TEST_F(SettingsRegistryTest, AFailedSaveIsReportedAndKeepsTheOldStore) {
  Settings()->Write(u"language", cString(u"English"));
  ASSERT_TRUE(Settings()->Save());
  const std::string before = filetest::ReadFile(StoreFile());

  Settings()->Write(u"language", cString(u"Deutsch"));
  // Returning false at a stage makes the flush fail there. Earlier stages pass, so the flush gets
  // as far as the rename and stops while the old file is still in place.
  plat::SettingsStore::SetFlushHook([](plat::SettingsStore::FlushStage stage) {
    return stage != plat::SettingsStore::FlushStage::BeforeRename;
  });
  cDebugOutputCapture capture;
  EXPECT_FALSE(Settings()->Save());
  EXPECT_TRUE(capture.Contains("Couldnt write settings store"));
  // The flag has to stay set after a failure, because it is what makes the retry below write the
  // change without another Write.
  EXPECT_TRUE(Settings()->IsDirty());
  EXPECT_EQ(filetest::ReadFile(StoreFile()), before);

  plat::SettingsStore::SetFlushHook(nullptr);
  EXPECT_TRUE(Settings()->Save());
  EXPECT_EQ(Restarted()->Read(u"language", cString()), cString(u"Deutsch"));
}

// Names and texts may each have up to 254 units, so 254 and 255 test both sides of the limit. A
// value over the limit is refused whole and reported, never cut to fit.
TEST_F(SettingsRegistryTest, NamesAndTextsOverTheLimitAreRefusedAtTheWrite) {
  const cString longest(254, u'a');
  const cString tooLong(255, u'b');
  const cString longestName(254, u'n');
  const cString tooLongName(255, u'm');
  Settings()->Write(u"fits", longest);
  Settings()->Write(longestName, 7);
  ASSERT_TRUE(Settings()->Save());

  cDebugOutputCapture capture;
  Settings()->Write(u"too long", tooLong);
  EXPECT_TRUE(capture.Contains("Setting too long not written"));
  Settings()->Write(tooLongName, 1);
  Settings()->Write(tooLongName, cString(u"x"));
  EXPECT_TRUE(capture.Contains("not written: its name is longer than 254 characters"));
  // This relies on the Save above having cleared the flag: the three refused writes must not set
  // it again.
  EXPECT_FALSE(Settings()->IsDirty()) << "nothing entered the map";
  EXPECT_FALSE(Settings()->ValueExists(u"too long"));
  EXPECT_FALSE(Settings()->ValueExists(tooLongName));
  Settings()->Write(u"fits", tooLong);
  EXPECT_EQ(Settings()->Read(u"fits", cString()), longest) << "the stored value stays";

  // Later saves go on working, and clear the unsaved flag.
  Settings()->Write(u"number", 1);
  EXPECT_TRUE(Settings()->Save());
  EXPECT_FALSE(Settings()->IsDirty());
  SettingsRegistry* restarted = Restarted();
  EXPECT_EQ(restarted->Read(u"fits", cString()), longest);
  EXPECT_EQ(restarted->Read(longestName, 0), 7);
  EXPECT_EQ(restarted->Read(u"number", 0), 1);

  const cString path(u"Software\\Morvane\\Vantrell");
  // The direct functions report through their result: 255 for the refused text, a status constant
  // for a refused name, and 0 for success.
  EXPECT_EQ(cRegistrySettings::WriteString(path, u"direct", tooLong), 255);
  EXPECT_EQ(cRegistrySettings::WriteString(path, tooLongName, longest),
            int(cRegistrySettings::STATUS_INVALID_NAME));
  EXPECT_EQ(cRegistrySettings::WriteInt(path, tooLongName, 5),
            int(cRegistrySettings::STATUS_INVALID_NAME));
  EXPECT_EQ(cRegistrySettings::WriteString(path, u"direct", longest), 0);
  EXPECT_EQ(cRegistrySettings::WriteInt(path, u"count", 5), 0);
  // WriteInt does not create a missing key, it reports that the key cannot be opened.
  EXPECT_EQ(cRegistrySettings::WriteInt(u"Software\\Nobody", u"count", 5),
            int(cRegistrySettings::STATUS_CANNOT_OPEN));
  // The direct writes went past the singleton, so a fresh one is made to read them.
  EXPECT_EQ(Restarted()->Read(u"direct", cString()), longest);
  // The five are fits, the name of 254 units, number, direct and count. No refused write left an
  // entry behind.
  EXPECT_EQ(cRegistrySettings::GetValueCount(path), 5);
}

TEST_F(SettingsRegistryTest, AnOverLongTextInTheStoreNeverBlocksSaving) {
  // Written by hand or by an older program: the text is longer than the
  // store takes, so it is not read, and the values saved beside it are.
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(u"Software\\Morvane\\Vantrell", true));
  // The store's own SetText takes 300 units without applying the limit of 254. That lets the test
  // plant the text before its first use of the settings.
  store.SetText(u"motto", std::u16string(300, u'z'));
  ASSERT_TRUE(store.Flush());

  EXPECT_FALSE(Settings()->ValueExists(u"motto"));
  Settings()->Write(u"music", 4);
  EXPECT_TRUE(Settings()->Save());
  EXPECT_FALSE(Settings()->IsDirty());
  plat::SettingsStore after;
  ASSERT_TRUE(after.Open(u"Software\\Morvane\\Vantrell", false));
  // Save merges the map into the existing store instead of replacing its contents, so a value the
  // map never loaded survives.
  ASSERT_NE(after.Find(u"motto"), nullptr);
  EXPECT_EQ(after.Find(u"motto")->text.size(), 300u) << "left as it was";
  EXPECT_EQ(Restarted()->Read(u"music", 0), 4);
}

TEST_F(SettingsRegistryTest, NamesIgnoreLetterCaseInMemoryAsInTheStore) {
  Settings()->Write(u"Volume", 5);
  ASSERT_TRUE(Settings()->Save());

  SettingsRegistry* settings = Restarted();
  // The lower-case name finds the entry loaded as Volume and changes its 5 to 7, where a
  // case-sensitive map would have added a second entry.
  settings->Write(u"volume", 7);
  EXPECT_TRUE(settings->IsDirty());
  EXPECT_EQ(settings->Read(u"VOLUME", 0), 7);
  ASSERT_TRUE(settings->Save());

  settings = Restarted();
  EXPECT_EQ(settings->Read(u"volume", 0), 7);
  EXPECT_EQ(settings->Read(u"Volume", 0), 7);
  EXPECT_TRUE(settings->ValueExists(u"vOLUME"));
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(u"Software\\Morvane\\Vantrell", false));
  // One value and not two shows that the save matched the names as the map did. The ASSERT also
  // guards the index below.
  ASSERT_EQ(store.ValueCount(), 1);
  EXPECT_EQ(store.Values()[0].name, u"Volume") << "the first spelling stays";
  EXPECT_EQ(store.Values()[0].number, 7u);

  // Names that differ in more than ASCII letter case stay apart.
  settings->Write(u"\u00c9cran", 1);
  settings->Write(u"\u00e9cran", 2);
  EXPECT_EQ(settings->Read(u"\u00c9cran", 0), 1);
  EXPECT_EQ(settings->Read(u"\u00e9cran", 0), 2);
}

// A game that keeps a record per level, quest or item in its settings: thousands of values
// of the longest text a value takes come back after a restart, each as it was written.
TEST_F(SettingsRegistryTest, ThousandsOfTheLongestValuesSurviveARestart) {
  // A store this full must still stay under kMaxFileBytes, or the restart would refuse to read it.
  const int count = 6000;
  auto name = [](int i) { return cString(("record." + std::to_string(i)).c_str()); };
  auto text = [](int i) {
    // The number comes first and the padding letter changes with it: value 27 is "27:" filled up
    // with b, since 27 % 26 is 1. A text that was cut, or that landed under another name,
    // therefore compares unequal.
    std::string t = std::to_string(i) + ":";
    t.resize(cRegistrySettings::kMaxTextLength, char('a' + i % 26));
    return cString(t.c_str());
  };
  for (int i = 0; i < count; ++i) Settings()->Write(name(i), text(i));
  ASSERT_TRUE(Settings()->Save());
  cDebugOutputCapture capture;
  SettingsRegistry* settings = Restarted();
  for (int i = 0; i < count; ++i) ASSERT_EQ(settings->Read(name(i), cString()), text(i)) << i;
  // The capture starts after the save, so this speaks for the reload alone.
  EXPECT_FALSE(capture.Contains("Couldnt"));
}

TEST_F(SettingsRegistryTest, AStoreOverTheSizeLimitIsRefusedAndTheDefaultsKept) {
  Settings()->Write(u"music", 9);
  ASSERT_TRUE(Settings()->Save());
  // One value with a name longer than the whole store may be, as a broken writer once left.
  const std::string huge = filetest::ReadFile(StoreFile()) + "number \"" +
                           std::string(plat::SettingsStore::kMaxFileBytes, 'n') + "\" 1\n";
  // The registry would refuse such a name, so the line is added to the file by hand. The valid
  // music value of 9 still stands in front of it and must not be read either.
  filetest::WriteFile(StoreFile(), huge);

  cDebugOutputCapture capture;
  SettingsRegistry* settings = Restarted();
  // Two different defaults for one name show that each call returns its own default: neither the 9
  // in the file nor the first default was kept.
  EXPECT_EQ(settings->Read(u"music", 1), 1);
  EXPECT_EQ(settings->Read(u"music", 2), 2);
  EXPECT_FALSE(settings->ValueExists(u"music"));
  EXPECT_TRUE(capture.Contains("Couldnt read settings store"));
  EXPECT_TRUE(capture.Contains(
      "is larger than " + std::to_string(plat::SettingsStore::kMaxFileBytes) + " bytes: not read"));
  const std::string text = capture.GetText();
  // The first and the last occurrence are at the same place only if there is just one, although
  // several reads came before.
  EXPECT_EQ(text.find("Couldnt read"), text.rfind("Couldnt read")) << "reported once";

  // Saving does not replace the refused file either.
  settings->Write(u"music", 3);
  // A successful save here would replace the whole file with a store holding little more than
  // music, and lose what the refused file still contains.
  EXPECT_FALSE(settings->Save());
  EXPECT_EQ(filetest::ReadFile(StoreFile()), huge);
}

TEST_F(SettingsRegistryTest, AValueOfTheOtherTypeGivesTheDefault) {
  Settings()->Write(u"language", cString(u"English"));
  {
    // The inner scope ends this capture, so the assert counted further down comes from the Write
    // alone.
    cDebugOutputCapture capture;
    EXPECT_EQ(Settings()->Read(u"language", 4), 4);
    EXPECT_TRUE(capture.Contains("value retrieved and default value are different types"));
  }
  cDebugOutputCapture capture;
  Settings()->Write(u"language", 2);  // replaces the text, after the report
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_EQ(Settings()->Read(u"language", 0), 2);
}

// An empty text under a new name counts as no change and leaves no entry, while a zero is a real
// value and is stored.
TEST_F(SettingsRegistryTest, EmptyTextAndZeroUnderNewNames) {
  Settings()->Write(u"empty", cString());
  EXPECT_FALSE(Settings()->ValueExists(u"empty"));
  EXPECT_FALSE(Settings()->IsDirty());
  Settings()->Write(u"zero", 0);
  EXPECT_TRUE(Settings()->ValueExists(u"zero"));
  EXPECT_TRUE(Settings()->IsDirty());
}

// Reload goes back to the file: the unsaved 90 is dropped for the saved 10, and the flag is
// cleared although nothing was written.
TEST_F(SettingsRegistryTest, ReloadDropsUnsavedChanges) {
  Settings()->Write(u"music", 10);
  ASSERT_TRUE(Settings()->Save());
  Settings()->Write(u"music", 90);
  EXPECT_TRUE(Settings()->Reload());
  EXPECT_FALSE(Settings()->IsDirty());
  EXPECT_EQ(Settings()->Read(u"music", 0), 10);
}

TEST_F(SettingsRegistryTest, OtherKindsAndLongNamesAreSkippedOnLoad) {
  plat::SettingsStore store;
  ASSERT_TRUE(store.Open(u"Software\\Morvane\\Vantrell", true));
  // The map holds texts and numbers, so binary data is passed over on load, while an expandable
  // text is taken as plain text.
  store.SetRaw(u"blob", plat::SETTING_BINARY, {1, 2, 3});
  store.SetText(u"path", u"%HOME%/games", plat::SETTING_EXPAND_TEXT);
  // Names of 255 and 254 units show that loading applies the same limit as writing.
  store.SetNumber(std::u16string(255, u'n'), 1);
  store.SetNumber(std::u16string(254, u'n'), 2);
  ASSERT_TRUE(store.Flush());

  EXPECT_FALSE(Settings()->ValueExists(u"blob"));
  EXPECT_EQ(Settings()->Read(u"path", cString()), cString(u"%HOME%/games"));  // not expanded
  EXPECT_EQ(Settings()->Read(cString(std::u16string(254, u'n')), 0), 2);
  EXPECT_FALSE(Settings()->ValueExists(cString(std::u16string(255, u'n'))));

  // Saving the map leaves values it does not hold as they are.
  Settings()->Write(u"music", 3);
  ASSERT_TRUE(Settings()->Save());
  plat::SettingsStore after;
  ASSERT_TRUE(after.Open(u"Software\\Morvane\\Vantrell", false));
  ASSERT_NE(after.Find(u"blob"), nullptr);
  EXPECT_EQ(after.Find(u"blob")->bytes, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
