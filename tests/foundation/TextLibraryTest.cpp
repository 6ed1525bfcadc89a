/*
 * Tests the text library against small string files written for several languages. Each test
 * starts with a new library that has no language; SetLanguage picks the folder, AddStringFile
 * loads a file from it, and GetText looks a key up among everything loaded so far. The tests cover
 * which definition wins, what removing a file or switching the language does to the keys, and
 * reading on one thread while another loads.
 */
#include "foundation/TextLibrary.h"

#include "FileTestSupport.h"
#include "foundation/Debug.h"
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tags and texts go into the XML as they are, without escaping, so callers must pass strings that
// are already valid there.
std::string StringFile(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string xml = "<?xml version=\"1.0\"?>\n<TextLibrary>\n";
  for (const auto& [tag, text] : texts) {
    xml += "  <Text tag=\"" + tag + "\">" + text + "</Text>\n";
  }
  return xml + "</TextLibrary>\n";
}

class TextLibraryTest : public filetest::World {
 protected:
  void SetUp() override {
    filetest::World::SetUp();
    // A library left over from earlier would bring its texts and language along, so it is
    // destroyed before the files are written and a new one is fetched.
    TextLibrary::DestroyInstance();
    // Both files define "shared" with different texts, so a test can see which file's definition
    // is in force. Extra.xml exists for English alone, and French gets no folder at all; the
    // language switching tests depend on both gaps.
    Write("English/GameText.xml", {{"greeting", "Hello"}, {"shared", "from game"}});
    Write("English/Menu.xml", {{"play", "Play"}, {"shared", "from menu"}});
    Write("English/Extra.xml", {{"extra", "Extra"}});
    Write("German/GameText.xml", {{"greeting", "Hallo"}, {"shared", "aus Spiel"}});
    Write("German/Menu.xml", {{"play", "Spielen"}, {"shared", "aus Menu"}});
    Write("Japanese/GameText.xml", {{"greeting", "konnichiwa"}});
    m_library = TextLibrary::GetInstance();
  }

  void TearDown() override {
    TextLibrary::DestroyInstance();
    filetest::World::TearDown();
  }

  void Write(const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& texts) {
    filetest::WriteFile(Work(name), StringFile(texts));
  }

  // A missing key comes back as its own name, so a result equal to the key means that nothing is
  // loaded for it.
  std::string Text(const char* key) { return m_library->GetText(cString(key)).ToUTF8(); }

  TextLibrary* m_library = nullptr;
};

TEST_F(TextLibraryTest, MissingKeyYieldsTheKeyAndTheFirstDefinitionWins) {
  EXPECT_EQ(Text("no.such.key"), "no.such.key");
  m_library->AddString(cString("a"), cString("first"));
  m_library->AddString(cString("a"), cString("second"));
  EXPECT_EQ(Text("a"), "first");
  m_library->AddString(cString("lines"), cString("one\\ntwo\\n\\nthree"));
  m_library->AddString(cString("real"), cString("one\ntwo"));
  EXPECT_EQ(Text("lines"), "one\ntwo\n\nthree");
  EXPECT_EQ(Text("real"), "one\ntwo");
}

// A backslash followed by an n, in a file's text or one added, is a line break; the first
// of two backslashes before an n stays, and a backslash at the end or before anything else
// stays. A text of 100,000 such escapes (a file of 200 KB) becomes 100,000 line breaks.
TEST_F(TextLibraryTest, LineBreakEscapesBecomeLineBreaks) {
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"a\\nb", "a\nb"},  {"\\n\\n", "\n\n"}, {"\\\\n", "\\\n"}, {"end\\", "end\\"},
      {"\\x\\", "\\x\\"}, {"n\\", "n\\"},     {"", ""},          {"\\\\\\nn", "\\\\\nn"},
  };
  for (const auto& c : cases) {
    // Each text serves as its own key. Escapes are expanded in the value but not in the key, so
    // the lookup uses the unexpanded spelling.
    m_library->AddString(cString(c.text), cString(c.text));
    EXPECT_EQ(Text(c.text), c.expanded) << c.text;
  }
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "\\n";
  Write("English/Breaks.xml", {{"breaks", many}});
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  ASSERT_TRUE(m_library->AddStringFile(cString("Breaks.xml")));
  EXPECT_EQ(Text("breaks"), std::string(100000, '\n'));
}

TEST_F(TextLibraryTest, LanguageNamesAndFolders) {
  EXPECT_EQ(m_library->GetLanguage(), LANGUAGE_NONE);
  EXPECT_EQ(m_library->GetLanguageName().ToUTF8(), "undefined");
  m_library->SetLanguageDirSuffix(cString("_eu"));
  EXPECT_EQ(m_library->GetLanguageName().ToUTF8(), "undefined_eu");
  // The folder name is the language name plus the suffix. This file is written before the switch
  // because a language without its GameText.xml is not accepted.
  filetest::WriteFile(Work("German_eu/GameText.xml"), StringFile({{"greeting", "Hallo EU"}}));
  m_library->SetLanguage(LANGUAGE_GERMAN);
  EXPECT_EQ(m_library->GetLanguageName().ToUTF8(), "German_eu");
  EXPECT_TRUE(m_library->AddStringFile(cString("GameText.xml")));
  EXPECT_EQ(Text("greeting"), "Hallo EU");
  // Path resolution puts the language folder in place of "Language/".
  EXPECT_EQ(xResolvePlatformFileName(cString("Language/GameText.xml")).ToUTF8(),
            "German_eu/GameText.xml");
  cDebugOutputCapture capture;
  m_library->SetLanguageDirSuffix(cString());
  EXPECT_TRUE(capture.Contains("cant set language dir suffix after files have been loaded"));
}

TEST_F(TextLibraryTest, AddingAFileTwiceLoadsItOnceAndBadFilesAreNotRemembered) {
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  EXPECT_TRUE(m_library->AddStringFile(cString("Menu.xml")));
  // The second call succeeds without loading anything: the list still holds one entry.
  EXPECT_TRUE(m_library->AddStringFile(cString("Menu.xml")));
  EXPECT_EQ(m_library->GetStringFiles().size(), 1u);
  EXPECT_EQ(Text("play"), "Play");
  EXPECT_FALSE(m_library->AddStringFile(cString("Missing.xml")));
  // The end tag does not match, so the load fails as a whole. The key x, read before the error, is
  // not kept, and the file does not enter the list.
  filetest::WriteFile(Work("English/Broken.xml"), "<TextLibrary><Text tag=\"x\">y</Other>");
  EXPECT_FALSE(m_library->AddStringFile(cString("Broken.xml")));
  EXPECT_EQ(Text("x"), "x");
  EXPECT_EQ(m_library->GetStringFiles().size(), 1u);
}

TEST_F(TextLibraryTest, RemovingAFileErasesItsKeysWhoeverDefinedThem) {
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  ASSERT_TRUE(m_library->AddStringFile(cString("GameText.xml")));
  ASSERT_TRUE(m_library->AddStringFile(cString("Menu.xml")));
  EXPECT_EQ(Text("shared"), "from game");
  // The text of "shared" came from GameText.xml, but Menu.xml defines the same key, so removing
  // Menu.xml erases it. GameText.xml is not read again to bring its definition back.
  EXPECT_TRUE(m_library->RemoveStringFile(cString("Menu.xml")));
  EXPECT_EQ(Text("play"), "play");
  EXPECT_EQ(Text("shared"), "shared");
  EXPECT_EQ(Text("greeting"), "Hello");
  EXPECT_FALSE(m_library->RemoveStringFile(cString("Menu.xml")));
}

TEST_F(TextLibraryTest, SwitchingLanguageReloadsEveryFileInLoadOrder) {
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  ASSERT_TRUE(m_library->AddStringFile(cString("Menu.xml")));
  ASSERT_TRUE(m_library->AddStringFile(cString("GameText.xml")));
  ASSERT_TRUE(m_library->AddStringFile(cString("Extra.xml")));
  EXPECT_EQ(Text("shared"), "from menu");
  // The switch loads the listed files again from the German folder, in their old order. Extra.xml
  // is not there and drops out of the list, which shrinks from three to two.
  m_library->SetLanguage(LANGUAGE_GERMAN);
  EXPECT_EQ(m_library->GetLanguage(), LANGUAGE_GERMAN);
  EXPECT_EQ(Text("greeting"), "Hallo");
  EXPECT_EQ(Text("play"), "Spielen");
  EXPECT_EQ(Text("shared"), "aus Menu");  // Menu.xml was loaded first, and still is
  EXPECT_EQ(Text("extra"), "extra");      // the German folder lacks it
  std::vector<cString> files = m_library->GetStringFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].ToUTF8(), "Menu.xml");
  EXPECT_EQ(files[1].ToUTF8(), "GameText.xml");
  EXPECT_FALSE(m_library->IsAsian());
  m_library->SetLanguage(LANGUAGE_JAPANESE);
  EXPECT_TRUE(m_library->IsAsian());
}

TEST_F(TextLibraryTest, ALanguageWithoutGameTextChangesNothing) {
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  ASSERT_TRUE(m_library->AddStringFile(cString("GameText.xml")));
  // The refused switch keeps the old language, its texts and its file list, so the library is not
  // left half changed.
  m_library->SetLanguage(LANGUAGE_FRENCH);
  EXPECT_EQ(m_library->GetLanguage(), LANGUAGE_ENGLISH);
  EXPECT_EQ(Text("greeting"), "Hello");
  EXPECT_EQ(m_library->GetStringFiles().size(), 1u);
}

TEST_F(TextLibraryTest, LanguageByName) {
  m_library->SetLanguageByName(cString("german"));
  EXPECT_EQ(m_library->GetLanguage(), LANGUAGE_GERMAN);
  // An unknown name selects English; it does not keep the German set just before.
  m_library->SetLanguageByName(cString("Portuguese"));  // the table spells it Portugese
  EXPECT_EQ(m_library->GetLanguage(), LANGUAGE_ENGLISH);
}

TEST_F(TextLibraryTest, TheLoaderThreadAddsFilesWhileTheMainThreadReads) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (int i = 0; i < 300; ++i) {
    texts.emplace_back("key" + std::to_string(i), "value" + std::to_string(i));
  }
  Write("English/Big.xml", texts);
  m_library->SetLanguage(LANGUAGE_ENGLISH);
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int round = 0; round < 20; ++round) {
      m_library->AddStringFile(cString("Big.xml"));
      m_library->RemoveStringFile(cString("Big.xml"));
    }
    // The rounds end with a removal, so one last load leaves the keys in place for the check after
    // the join.
    m_library->AddStringFile(cString("Big.xml"));
    done = true;
  });
  int reads = 0;
  // Reads go on until the loader is done, but for at least 1000 turns, so a quick loader still
  // leaves a meaningful number of lookups. Each one must give the key or its full value, whichever
  // state the loader has reached.
  while (!done || reads < 1000) {
    std::string key = "key" + std::to_string(reads % 300);
    std::string text = Text(key.c_str());
    ASSERT_TRUE(text == key || text == "value" + std::to_string(reads % 300)) << text;
    ++reads;
  }
  loader.join();
  EXPECT_EQ(Text("key299"), "value299");
}

}  // namespace
