#include "render2d/Asset.h"

#include <gtest/gtest.h>

namespace {

TEST(AssetTest, NameHashes) {
  struct Case {
    const char16_t* name;
    int32_t hash;
  } cases[] = {
      {u"", 0},        {u"a", 97},         {u"abc", 807794786}, {u"Abc", 543426626},
      {u"lagb7F", -1}, {u"\xFFFF", 65535},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(xHashAssetName(cString(test.name)), test.hash) << cString(test.name);
  }
}

TEST(AssetTest, InitSetsTagKindAndName) {
  Asset asset;
  EXPECT_EQ(asset.GetTag(), -1);
  EXPECT_EQ(asset.GetType(), Asset::ASSET_NONE);
  EXPECT_TRUE(asset.GetName().IsEmpty());
  EXPECT_TRUE(asset.Resolve());
  asset.Init(cString(u"abc"), Asset::ASSET_COLOR);
  EXPECT_EQ(asset.GetTag(), 807794786);
  EXPECT_EQ(asset.GetType(), Asset::ASSET_COLOR);
  EXPECT_EQ(asset.GetName(), cString(u"abc"));
  Asset nameless;
  nameless.Init(cString(), Asset::ASSET_COLOR);
  EXPECT_EQ(nameless.GetTag(), -1) << "not the empty name's hash";
  EXPECT_FALSE(asset.IsGraphic() || asset.IsAudio() || asset.IsFont() || asset.IsColor() ||
               asset.IsUser() || asset.IsKind5() || asset.IsKind8());
}

TEST(AssetTest, ArchiveRelativeNames) {
  struct Case {
    const char16_t* name;
    bool inside;
  } cases[] = {
      {u"", true},
      {u"a.png", true},
      {u"Assets/Art/a.png", true},
      {u"Assets\\Art\\a.png", true},
      {u"Assets/../a.png", true},
      {u"./a/./b/../c.png", true},
      {u"a..b/c.png", true},
      {u"/a.png", false},
      {u"\\a.png", false},
      {u"C:/a.png", false},
      {u"C:a.png", false},
      {u"../a.png", false},
      {u"a/../../b.png", false},
      {u"a\\..\\..\\b.png", false},
      {u"a/b/../../..", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(xIsArchiveRelativeName(cString(test.name)), test.inside) << cString(test.name);
  }
}

}  // namespace
