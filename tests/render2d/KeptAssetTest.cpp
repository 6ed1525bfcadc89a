#include "render2d/KeptAsset.h"

#include <gtest/gtest.h>

#include <memory>

#include "render2d/AssetColor.h"
#include "render2d/AssetSystem.h"
#include "render2d/AssetUserGraphic.h"
#include "tests/render2d/AssetTestSupport.h"

namespace {

using assettest::Index;

class KeptAssetTest : public assettest::AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    Write("Assets/Index.xml", Index("<Group tag=\"G\"/><Color tag=\"red\" red=\"255\"/>"));
    Write("Assets/G.xml", Index("<Color tag=\"ink\" blue=\"255\"/>"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  }
  static std::shared_ptr<AssetColor> Color(const char16_t* name) {
    return Assets()->GetAssetRef<AssetColor>(cString(name));
  }
};

// A kept asset of a group is gone while its group is unloaded, and found again once the
// group is loaded again: the new asset, never the old one.
TEST_F(KeptAssetTest, GoneWithItsGroupAndFoundAgainWhenTheGroupComesBack) {
  KeptAsset<AssetColor> kept(Color(u"ink"));
  const Asset* first = kept.Get().get();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(kept.Is(first));

  ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"G")));
  EXPECT_EQ(kept.Get(), nullptr);
  EXPECT_FALSE(kept.Is(first));
  EXPECT_TRUE(kept.IsSet());
  EXPECT_EQ(kept.GetName(), cString(u"ink"));

  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  const std::shared_ptr<AssetColor> again = kept.Get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, Color(u"ink"));
  EXPECT_EQ(again->GetBlue(), 255);
}

// The strong reference of one use keeps the asset alive while its group unloads; the
// kept asset lets go with the use.
TEST_F(KeptAssetTest, AUseOutlivesAnUnloadDuringIt) {
  KeptAsset<AssetColor> kept(Color(u"ink"));
  {
    const std::shared_ptr<AssetColor> use = kept.Get();
    ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"G")));
    EXPECT_EQ(use->GetBlue(), 255);
    EXPECT_EQ(use.use_count(), 1) << "neither the table nor the kept asset holds it";
  }
  EXPECT_EQ(kept.Get(), nullptr);
}

// What a kept asset finds when its name is removed and comes back: an asset of another
// kind is none of its own; nothing set, or an unknown name, finds nothing later.
TEST_F(KeptAssetTest, ANameThatComesBackAsAnotherKindOrWasNeverFound) {
  KeptAsset<AssetColor> red(Color(u"red"));
  KeptAsset<GraphicAsset> nothing(nullptr);
  KeptAsset<AssetColor> unknown(Color(u"later"));
  Assets()->RemoveAsset(cString(u"red"));
  EXPECT_EQ(red.Get(), nullptr);

  auto* graphic = new AssetUserGraphic();
  graphic->Init(cString(u"red"), cString(u"draw"), 0);
  ASSERT_TRUE(Assets()->AddAsset(graphic));
  EXPECT_EQ(red.Get(), nullptr) << "a graphic is no colour";
  Assets()->RemoveAsset(cString(u"red"));
  auto* colour = new AssetColor();
  colour->Init(cString(u"red"), 1, 2, 3, 4);
  ASSERT_TRUE(Assets()->AddAsset(colour));
  EXPECT_EQ(red.Get().get(), colour);

  Assets()->RemoveAsset(cString(u"red"));
  auto* later = new AssetColor();
  later->Init(cString(u"later"), 0, 0, 0, 0);
  ASSERT_TRUE(Assets()->AddAsset(later));
  EXPECT_EQ(unknown.Get(), nullptr) << "never found: stays so until set";
  EXPECT_FALSE(unknown.IsSet());
  EXPECT_EQ(nothing.Get(), nullptr);
  EXPECT_TRUE(nothing.GetName().IsEmpty());
}

}  // namespace
