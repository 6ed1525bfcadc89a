// The committed dialog screens are what the generator makes (run tools/make_demo_assets
// after changing it), each holds the widgets its dialog looks up, and the texts they and
// the demo screen name are in the string file.

#include "tools/DemoDialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/DemoTestSupport.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoDialogsTest, TheCommittedFilesAreTheGeneratorsOutput) {
  const std::vector<demoassets::DemoFile> files = demoassets::MakeDemoDialogFiles();
  EXPECT_EQ(files.size(), 5u);
  for (const demoassets::DemoFile& file : files) {
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
  EXPECT_NE(CommittedDemoFile("Assets/Assets.xml").find(demoassets::DialogIndexEntries()),
            std::string::npos);
}

TEST(DemoDialogsTest, EachScreenHoldsItsWidgetsAndEveryTextKeyHasItsString) {
  const std::string strings = CommittedDemoFile("English_eu/GameText.xml");
  for (const demoassets::DemoFile& file : demoassets::MakeDemoDialogFiles()) {
    const std::string screen(file.bytes.begin(), file.bytes.end());
    for (const demoassets::DialogScreen& expected : demoassets::DemoDialogScreens()) {
      if (file.path != expected.path) continue;
      for (const char* widget : expected.widgets) {
        EXPECT_NE(screen.find(std::string("name=\"") + widget + "\""), std::string::npos)
            << file.path << ": " << widget;
      }
    }
    for (size_t at = screen.find("text=\"["); at != std::string::npos;
         at = screen.find("text=\"[", at + 1)) {
      const std::string key = screen.substr(at + 6, screen.find('"', at + 6) - at - 6);
      EXPECT_NE(strings.find("<Text tag=\"" + key + "\">"), std::string::npos)
          << file.path << ": " << key;
    }
  }
  for (const char* key : {"[YES]", "[NO]"})
    EXPECT_NE(strings.find(std::string("<Text tag=\"") + key + "\">"), std::string::npos) << key;
}

}  // namespace
