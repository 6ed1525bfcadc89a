#include "render2d/Asset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render2d/AssetBitmap.h"
#include "render2d/AssetCursor.h"
#include "tests/render2d/AssetTestSupport.h"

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

// Links between assets: images, cursors and animations draw through the assets they name.
namespace {

using assettest::DrawFixture;
using assettest::Index;

class AssetLinkTest : public DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    zorntest::WriteFile("sheet.png", zorntest::Png(64, 32));
    zorntest::WriteFile("other.png", zorntest::Png(32, 32));
  }
  GraphicAsset* Graphic(const char16_t* name) {
    return Assets()->GetAsset<GraphicAsset>(cString(name));
  }
  // Draws the graphic of that name at (10, 10) and answers how many quads came out.
  size_t QuadsOf(const char16_t* name) {
    GraphicAsset* graphic = Graphic(name);
    EXPECT_NE(graphic, nullptr) << cString(name);
    if (graphic) graphic->Draw(At(10, 10, 16, 16));
    return DrawnQuads().size() / 6;
  }
};

// A cursor or animation that leads back to itself is reported once, when it resolves,
// and draws nothing; the assets beside it draw as before.
TEST_F(AssetLinkTest, ACycleIsReportedOnceAtResolveAndDrawsNothing) {
  struct Case {
    const char* declarations;
    std::vector<const char16_t*> cyclic;
  } cases[] = {
      {"<Cursor tag=\"C\" image=\"C\"/>", {u"C"}},
      {"<Cursor tag=\"A\" image=\"B\"/><Cursor tag=\"B\" image=\"A\"/>", {u"A", u"B"}},
      {"<Animation tag=\"S\" frames=\"2\"><Frame image=\"img\" sequence=\"0\" duration=\"5\"/>"
       "<Frame image=\"S\" sequence=\"1\" duration=\"5\"/></Animation>",
       {u"S"}},
      {"<Cursor tag=\"R\" image=\"L\"/><Animation tag=\"L\" frames=\"1\">"
       "<Frame image=\"M\" sequence=\"0\" duration=\"5\"/></Animation>"
       "<Cursor tag=\"M\" image=\"R\"/>",
       {u"R", u"L", u"M"}},
  };
  for (const Case& test : cases) {
    xResetAssetSystem();
    Write("Assets/Index.xml",
          Index(std::string("<Bitmap tag=\"sheet\">sheet.png</Bitmap>"
                            "<BitmapImage tag=\"img\" bitmap=\"sheet\" width=\"8\" height=\"8\"/>"
                            "<Cursor tag=\"fine\" image=\"img\"/>") +
                test.declarations));
    cDebugOutputCapture capture;
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    xResolveAllAssets();
    xResolveAllAssets();
    EXPECT_EQ(capture.CountAsserts(), 1) << test.declarations << "\n" << capture.GetText();
    EXPECT_TRUE(capture.Contains("draws itself through its links")) << capture.GetText();
    capture.Clear();
    for (const char16_t* name : test.cyclic) {
      EXPECT_EQ(QuadsOf(name), 0u) << cString(name);
      EXPECT_FALSE(Graphic(name)->Resolve()) << cString(name);
    }
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
    EXPECT_EQ(QuadsOf(u"fine"), 1u) << test.declarations;
  }
}

// Links nest a bounded depth: a chain of 40 cursors resolves without walking it again and
// again without end, and the cursors at its far end are refused.
TEST_F(AssetLinkTest, LinksNestABoundedDepth) {
  std::string declarations =
      "<Bitmap tag=\"sheet\">sheet.png</Bitmap>"
      "<BitmapImage tag=\"c40\" bitmap=\"sheet\" width=\"8\" height=\"8\"/>";
  for (int i = 0; i < 40; ++i) {
    declarations +=
        "<Cursor tag=\"c" + std::to_string(i) + "\" image=\"c" + std::to_string(i + 1) + "\"/>";
  }
  Write("Assets/Index.xml", Index(declarations));
  cDebugOutputCapture capture;
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  EXPECT_TRUE(capture.Contains("nest deeper than 16")) << capture.GetText();
  EXPECT_EQ(QuadsOf(u"c39"), 1u);
  EXPECT_EQ(QuadsOf(u"c30"), 1u);
  EXPECT_EQ(QuadsOf(u"c0"), 0u);
}

// An animation of many frames, each an image over the sheet, resolves and draws without
// a report: the links its check walks follow its own frames, up to the 65,536 a
// declaration may have.
TEST_F(AssetLinkTest, AnAnimationOfManyFramesResolvesAndDraws) {
  struct Case {
    const char16_t* name;
    int frames;
    int images;
  } cases[] = {{u"many_of_few", 65536, 3}, {u"many_of_many", 3000, 3000}};
  std::string declarations = "<Bitmap tag=\"sheet\">sheet.png</Bitmap>";
  for (int i = 0; i < 3000; ++i) {
    declarations += "<BitmapImage tag=\"i" + std::to_string(i) +
                    "\" bitmap=\"sheet\" width=\"8\" height=\"8\"/>";
  }
  for (const Case& test : cases) {
    declarations += "<Animation tag=\"" + cString(test.name).ToUTF8() + "\" frames=\"" +
                    std::to_string(test.frames) + "\">";
    for (int i = 0; i < test.frames; ++i) {
      declarations += "<Frame image=\"i" + std::to_string(i % test.images) + "\" sequence=\"" +
                      std::to_string(i) + "\" duration=\"5\"/>";
    }
    declarations += "</Animation>";
  }
  Write("Assets/Index.xml", Index(declarations));
  cDebugOutputCapture capture;
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  for (const Case& test : cases) {
    EXPECT_TRUE(Graphic(test.name)->Resolve()) << cString(test.name);
    EXPECT_EQ(QuadsOf(test.name), 1u) << cString(test.name);
  }
}

// An image of one group drawing a bitmap of another: the other group unloads, the image
// draws nothing (and reports nothing); the group loads again, the image draws its new
// bitmap.
TEST_F(AssetLinkTest, AGroupUnloadedUnderAnotherGroupsLinks) {
  Write("Assets/Index.xml", Index("<Group tag=\"A\"/><Group tag=\"B\"/>"));
  Write("Assets/A.xml",
        Index("<BitmapImage tag=\"img\" bitmap=\"bmp\" width=\"8\" height=\"8\"/>"
              "<Cursor tag=\"cur\" image=\"bimg\"/>"
              "<Animation tag=\"anim\" frames=\"1\">"
              "<Frame image=\"bimg\" sequence=\"0\" duration=\"10\"/></Animation>"));
  Write("Assets/B.xml",
        Index("<Bitmap tag=\"bmp\">sheet.png</Bitmap>"
              "<BitmapImage tag=\"bimg\" bitmap=\"bmp\" width=\"8\" height=\"8\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"B")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"A")));
  const char16_t* linked[] = {u"img", u"cur", u"anim"};
  for (const char16_t* name : linked) EXPECT_EQ(QuadsOf(name), 1u) << cString(name);

  cDebugOutputCapture capture;
  ASSERT_TRUE(Assets()->UnloadAssetGroup(cString(u"B")));
  for (const char16_t* name : linked) EXPECT_EQ(QuadsOf(name), 0u) << cString(name);
  EXPECT_FALSE(static_cast<AssetBitmapImage*>(Graphic(u"img"))->GetBitmap().lock());
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();

  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"B")));
  for (const char16_t* name : linked) EXPECT_EQ(QuadsOf(name), 1u) << cString(name);
  EXPECT_EQ(static_cast<AssetBitmapImage*>(Graphic(u"img"))->GetBitmapAsset().get(),
            Assets()->FindAsset(cString(u"bmp")));
}

// A name removed and registered again: links find the new asset, never the old one.
TEST_F(AssetLinkTest, ANameRemovedAndRegisteredAgain) {
  Write("Assets/Index.xml",
        Index("<Bitmap tag=\"bmp\">sheet.png</Bitmap>"
              "<BitmapImage tag=\"img\" bitmap=\"bmp\" x=\"16\" width=\"16\" height=\"16\"/>"
              "<Cursor tag=\"cur\" image=\"img\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  xResolveAllAssets();
  EXPECT_EQ(QuadsOf(u"cur"), 1u);

  Assets()->RemoveAsset(cString(u"bmp"));
  Assets()->RemoveAsset(cString(u"img"));
  EXPECT_EQ(QuadsOf(u"cur"), 0u);

  auto* bitmap = new AssetBitmap();
  bitmap->Init(cString(u"bmp"), cString(u"other.png"), false);
  ASSERT_TRUE(Assets()->AddAsset(bitmap));
  auto* image = new AssetBitmapImage();
  image->Init(cString(u"img"), cString(u"bmp"), _xRECT{0, 0, 16, 16}, 8, 8, 0xFFFFFFFFu, false);
  ASSERT_TRUE(Assets()->AddAsset(image));
  image->Resolve();
  // The cursor links to the new image, which draws the new bitmap (32 wide: u runs to 0.5).
  Graphic(u"cur")->Draw(At(10, 10, 16, 16));
  const std::vector<spritetest::Vertex> quad = DrawnQuads();
  ASSERT_EQ(quad.size(), 6u);
  EXPECT_FLOAT_EQ(quad[0].u, 0.0f);
  EXPECT_EQ(static_cast<AssetCursor*>(Graphic(u"cur"))->GetImage().get(), image);
}

// A script's graphic, drawn through a cursor and an animation of its group, unloads that
// group while it draws: the assets of the draw stay alive until it ends.
TEST_F(AssetLinkTest, AScriptGraphicUnloadingItsGroupWhileItDraws) {
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/>"));
  Write("Assets/G.xml", Index("<UserGraphic tag=\"ug\" callback=\"unload\" data=\"0\"/>"
                              "<Cursor tag=\"cur\" image=\"ug\"/>"
                              "<Animation tag=\"anim\" frames=\"1\">"
                              "<Frame image=\"cur\" sequence=\"0\" duration=\"10\"/></Animation>"));
  int calls = 0;
  Assets()->AddUserFunction(cString(u"unload"), [&calls](int32_t, xUSERASSETCONTEXT*) {
    ++calls;
    AssetSystem::GetInstance()->UnloadAssetGroup(cString(u"G"));
  });
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  for (const char16_t* name : {u"anim", u"cur", u"ug"}) {
    ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
    const std::shared_ptr<GraphicAsset> graphic =
        Assets()->GetAssetRef<GraphicAsset>(cString(name));
    ASSERT_TRUE(graphic);
    EXPECT_EQ(graphic->Draw(At(0, 0, 8, 8)), 0) << cString(name);
    EXPECT_EQ(Assets()->FindAsset(cString(name)), nullptr);
  }
  EXPECT_EQ(calls, 3);
}

}  // namespace
