// The committed demo data is what the generator makes: run tools/make_demo_assets after
// changing it.

#include "tools/DemoAssets.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/DemoTestSupport.h"
#include "tools/DemoMap.h"
#include "tools/DemoMenus.h"

namespace {

using demotest::CommittedDemoFile;

TEST(DemoAssetsTest, TheCommittedFilesAreTheGeneratorsOutput) {
  std::vector<demoassets::DemoFile> files = demoassets::MakeDemoFiles();
  for (demoassets::DemoFile& file : demoassets::MakeDemoMapFiles())
    files.push_back(std::move(file));
  for (demoassets::DemoFile& file : demoassets::MakeDemoMenuFiles())
    files.push_back(std::move(file));
  for (const demoassets::DemoFile& file : files) {
    // A committed file that is missing reads as an empty string, so it shows up here as a mismatch
    // under its path.
    EXPECT_EQ(CommittedDemoFile(file.path), std::string(file.bytes.begin(), file.bytes.end()))
        << file.path;
  }
  const std::string index = CommittedDemoFile("Assets/Assets.xml");
  EXPECT_NE(index.find(demoassets::IndexBlock()), std::string::npos);
  // Running the generator again on an index that is up to date must leave its bytes as they are.
  EXPECT_EQ(demoassets::WithIndexBlock(index), index);
}

TEST(DemoAssetsTest, TheIndexBlockIsReplacedOrAdded) {
  const std::string block = demoassets::IndexBlock();
  // With no block in the index yet, it goes in just before the closing tag, after the entries
  // already there.
  EXPECT_EQ(demoassets::WithIndexBlock("<Assets>\n  <Color tag=\"x\"/>\n</Assets>\n"),
            "<Assets>\n  <Color tag=\"x\"/>\n" + block + "</Assets>\n");
  // The stale block has the real first line and closing comment with an outdated entry between
  // them; that entry must go, while Kept, outside the block, stays.
  const std::string stale = "<Assets>\n" + block.substr(0, block.find('\n') + 1) + "  <Old/>\n" +
                            block.substr(block.rfind("  <!--")) + "  <Kept/>\n</Assets>\n";
  EXPECT_EQ(demoassets::WithIndexBlock(stale), "<Assets>\n" + block + "  <Kept/>\n</Assets>\n");
}

}  // namespace
