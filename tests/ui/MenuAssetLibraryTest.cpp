// Menu skins: read from "AssetGroups" files, buttons first, the first of a name kept.
#include "ui/MenuAssetLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

class MenuAssetLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { MenuAssetLibrary::DestroyInstance(); }
  void TearDown() override { MenuAssetLibrary::DestroyInstance(); }
  zorntest::ScratchFolder m_folder;
};

TEST_F(MenuAssetLibraryTest, SkinsAreFoundByNameAndKindInLoadOrder) {
  zorntest::WriteFile("Groups.xml", R"(<AssetGroups>
      <Sound name="same" pressed="snd"/>
      <Button name="same" active="a" pressed="p" grayed="g"/>
      <Scroll name="bar" thumb="t" dec_grayed="dg"/>
      <List name="lst" center_hi="hi"/>
    </AssetGroups>)");
  zorntest::WriteFile("More.xml",
                      R"(<AssetGroups><Button name="same" active="other"/></AssetGroups>)");
  MenuAssetLibrary* library = MenuAssetLibrary::GetInstance();
  EXPECT_TRUE(AddAssetGroupFile(cString(u"Groups.xml")));
  EXPECT_TRUE(AddAssetGroupFile(cString(u"More.xml")));
  EXPECT_EQ(library->GetCount(), 5);
  // Buttons are read first, so the button skin wins the shared name, also over the one
  // of the later file.
  const auto* button =
      library->FindOfKind<MenuAssetButton>(cString(u"same"), MenuAsset::KIND_BUTTON);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->active.ToUTF8(), "a");
  EXPECT_TRUE(button->highlight.IsEmpty());
  EXPECT_EQ(library->FindOfKind<MenuAssetSound>(cString(u"same"), MenuAsset::KIND_SOUND), nullptr);
  const auto* bar = library->FindOfKind<MenuAssetScroll>(cString(u"bar"), MenuAsset::KIND_SCROLL);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->dec_grayed.ToUTF8(), "dg");
  EXPECT_EQ(
      library->FindOfKind<MenuAssetList>(cString(u"lst"), MenuAsset::KIND_LIST)->center_hi.ToUTF8(),
      "hi");
  EXPECT_EQ(library->Find(cString(u"SAME")), nullptr);
  // Cleared, the library finds nothing; the later file read alone gives its own skin.
  library->Clear();
  EXPECT_EQ(library->Find(cString(u"same")), nullptr);
  EXPECT_TRUE(AddAssetGroupFile(cString(u"More.xml")));
  const auto* other =
      library->FindOfKind<MenuAssetButton>(cString(u"same"), MenuAsset::KIND_BUTTON);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->active.ToUTF8(), "other");
}

TEST_F(MenuAssetLibraryTest, UnreadableFilesGive25AndAddNothing) {
  zorntest::WriteFile("Broken.xml", "");
  zorntest::WriteFile("Other.xml", "<Skins><Button name=\"x\"/></Skins>");
  MenuAssetLibrary* library = MenuAssetLibrary::GetInstance();
  cDebugOutputCapture capture;
  EXPECT_EQ(library->LoadFile(cString(u"MissingGroups.xml")), MenuAssetLibrary::kUnreadable);
  EXPECT_FALSE(AddAssetGroupFile(cString(u"MissingGroups.xml")));
  EXPECT_EQ(library->LoadFile(cString(u"Broken.xml")), MenuAssetLibrary::kUnreadable);
  EXPECT_EQ(library->LoadFile(cString(u"Other.xml")), 0);
  EXPECT_EQ(library->GetCount(), 0);
  // The missing file is named in one line of the log; the empty one is there to read.
  const std::string log = capture.GetText();
  const std::string line = "Could not read file MissingGroups.xml\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  EXPECT_EQ(log.find("Broken.xml"), std::string::npos) << log;
}

}  // namespace
