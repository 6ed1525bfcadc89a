// The one report of a named data file that cannot be read, through the XML reader.

#include "foundation/UnreadableFile.h"

#include <gtest/gtest.h>

#include <string>

#include "FileTestSupport.h"
#include "foundation/Debug.h"
#include "foundation/XMLFile.h"

namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool LoadXML(const char16_t* name) {
  cXMLFile file;
  file.SetFileName(cString(name));
  return file.Load();
}

class UnreadableFile : public filetest::World {};

TEST_F(UnreadableFile, AMissingFileIsReportedOnceByNameHowEverOftenItIsTried) {
  cDebugOutputCapture capture;
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(LoadXML(u"Data/GoneOnce.xml"));
  EXPECT_EQ(Occurrences(capture.GetText(), "Could not read file Data/GoneOnce.xml\n"), 1)
      << capture.GetText();
  // Another name gets its own line; a file that is there gets none.
  filetest::WriteFile(Work("Data/Here.xml"), "<Root/>");
  EXPECT_TRUE(LoadXML(u"Data/Here.xml"));
  EXPECT_FALSE(LoadXML(u"Data/GoneToo.xml"));
  EXPECT_EQ(Occurrences(capture.GetText(), "Could not read file"), 2) << capture.GetText();
  EXPECT_TRUE(capture.Contains("Could not read file Data/GoneToo.xml\n"));
  // An empty file can be read: it is broken, not missing.
  filetest::WriteFile(Work("Data/Empty.xml"), "");
  EXPECT_FALSE(LoadXML(u"Data/Empty.xml"));
  EXPECT_FALSE(capture.Contains("Data/Empty.xml"));
}

TEST_F(UnreadableFile, ACallerThatReportsItselfHoldsTheLineBackWithoutUsingItUp) {
  cDebugOutputCapture capture;
  {
    const cOwnFileReport own;
    EXPECT_FALSE(LoadXML(u"Data/ReportedByCaller.xml"));
  }
  EXPECT_FALSE(capture.Contains("Could not read file")) << capture.GetText();
  EXPECT_FALSE(LoadXML(u"Data/ReportedByCaller.xml"));
  EXPECT_EQ(Occurrences(capture.GetText(), "Could not read file Data/ReportedByCaller.xml\n"), 1);
}

// What is remembered of the reports made is bounded in bytes too, not only in names: long
// names (an archive's directory gives up to 64 KiB each) are reported each time once the
// bytes are spent, and an archive's names forgotten at its unmount give their bytes back.
TEST_F(UnreadableFile, LongNamesAreRememberedUpToABoundInBytes) {
  const std::string archive = "Data/LongNames.zip";
  auto name = [](int i) { return std::to_string(i) + std::string(3000, 'n'); };
  auto lines = [&](const cDebugOutputCapture& capture, int i) {
    return Occurrences(capture.GetText(), "Archived file " + name(i) + " in " + archive);
  };
  {
    cDebugOutputCapture capture;
    // 2,000 names of 3 KB: 6 MB, far past the bytes kept, and under 4,096 names.
    for (int i = 0; i < 2000; ++i) xReportDamagedArchivedFile(name(i), archive, "cut", true);
    xReportDamagedArchivedFile(name(0), archive, "cut", true);
    xReportDamagedArchivedFile(name(1999), archive, "cut", true);
    EXPECT_EQ(lines(capture, 0), 1);
    EXPECT_EQ(lines(capture, 1999), 2);
  }
  xForgetDamagedArchive(archive);
  cDebugOutputCapture capture;
  for (int round = 0; round < 2; ++round)
    xReportDamagedArchivedFile(name(1999), archive, "cut", true);
  EXPECT_EQ(lines(capture, 1999), 1);
  xForgetDamagedArchive(archive);
}

}  // namespace
