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

}  // namespace
