#include "foundation/DataFileName.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/Debug.h"
#include "foundation/FileSystem.h"
#include "foundation/UnreadableFile.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

class DataFileName : public filetest::World {};

// A prepared name answers what the string helpers answer of the name it was given: the
// name xResolvePlatformFileName makes (its slashes normalised), xIsRelativePath of it,
// xGetFileExtension of the name given, and whether the language or platform folder made
// another name of it.
TEST_F(DataFileName, AnswersWhatTheStringHelpersAnswer) {
  using namespace std::string_view_literals;
  filetest::WriteFile(Work("Shaders/pc/Glow.fx"), "pc");
  xSetLanguageFolderSource([] { return cString(u"Eng.lish\\UK"); });
  const struct {
    std::u16string_view given;
    bool substituted;
  } cases[] = {
      {u"Art/Title.png", false},
      {u"Art\\Sub\\Title.PNG", false},
      {u"/abs/olute.txt", false},
      {u"\\abs\\olute.txt", false},
      {u"C:\\Games\\x.dds", false},
      {u"Données/Crème brûlée.txt", false},
      {u"./Art//x.png", false},
      {u"no_extension", false},
      {u"folder.d/no_extension", false},
      {u"Shaders\\Glow.fx", true},
      {u"Shaders/Other.fx", false},
      {u"Language/GameText.xml", true},
      {u"\\Language\\noext", true},
      {u"Language/Glow.fx", true},
      {u"", false},
      // Names a script may give: a zero unit inside, lone surrogates, dots, drive-like and
      // climbing names.
      {u"Art\\x\0\\y.png"sv, false},
      {u"Art/x.png\0"sv, false},
      {u"\0"sv, false},
      {u"Art/\xD800.png", false},
      {u"Art/\xDC00\xD800", false},
      {u"..", false},
      {u"../../etc/passwd", false},
      {u"C:", false},
      {u"::/", false},
      {u"xLanguage/a.txt", true},
      {u"LANGUAGE/a.txt", false},
  };
  for (const auto& c : cases) {
    const cString given(c.given.data(), static_cast<int>(c.given.size()));
    SCOPED_TRACE(given.ToUTF8());
    const cDataFileName name(given);
    const cString resolved = xNormalizePathSlash(xResolvePlatformFileName(given));
    EXPECT_EQ(name.GetName(), resolved);
    EXPECT_EQ(name.GetUTF8(), resolved.ToUTF8());
    EXPECT_EQ(name.IsEmpty(), resolved.IsEmpty());
    EXPECT_EQ(name.IsRelative(), xIsRelativePath(resolved));
    EXPECT_EQ(name.IsSubstituted(), c.substituted);
    EXPECT_EQ(name.GetExtension(), xGetFileExtension(given));
    EXPECT_EQ(name.GetGiven(), given);
    EXPECT_EQ(name.GetGivenUTF8(), given.ToUTF8());
    EXPECT_EQ(xToDiskPath(name), xToDiskPath(resolved));
  }
  xSetLanguageFolderSource(nullptr);
  const cDataFileName empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.GetUTF8().empty());
}

// The reports name a file as it was given, whatever name the layers opened.
TEST_F(DataFileName, ReportsNameTheFileAsGiven) {
  xSetLanguageFolderSource([] { return cString(u"English"); });
  cDebugOutputCapture capture;
  xReportUnreadableFile(cDataFileName(cString(u"Language\\Gone.png")));
  xReportOversizedFile("Image", cDataFileName(cString(u"Art\\Long.png")), 20, 10);
  xReportOversizedImage(cDataFileName(cString(u"Art\\Wide.png")), 40, 30);
  // Memory in KB, from 16 MB on in MB, and the budget by its owner.
  xReportPastBudget("Image", cDataFileName(cString(u"Art\\Big.png")), 134217728, 557056, 134217728,
                    "bitmap cache's");
  xReportPastBudget("Image", cDataFileName(cString(u"Art\\Odd.png")), 16777215, 1, 16777216,
                    "bitmap cache's");
  xSetLanguageFolderSource(nullptr);
  EXPECT_TRUE(capture.Contains("Could not read file Language\\Gone.png\n")) << capture.GetText();
  EXPECT_TRUE(capture.Contains("Image file Art\\Long.png is 20 bytes, more than 10; refused\n"));
  EXPECT_TRUE(capture.Contains("Image file Art\\Wide.png needs 40 bytes, more than 30; refused\n"));
  EXPECT_TRUE(capture.Contains(
      "Image file Art\\Big.png needs 128 MB, and those in use hold 544 KB of the bitmap cache's "
      "budget of 128 MB; loaded past it\n"))
      << capture.GetText();
  EXPECT_TRUE(capture.Contains(
      "Image file Art\\Odd.png needs 16384 KB, and those in use hold 1 KB of the bitmap cache's "
      "budget of 16 MB; loaded past it\n"))
      << capture.GetText();
}

}  // namespace
