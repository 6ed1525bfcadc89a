#include "render2d/AssetUserGraphic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render2d/AssetTestSupport.h"

using assettest::DrawFixture;
using assettest::Index;

namespace {

class AssetUserGraphicTest : public DrawFixture {};

TEST_F(AssetUserGraphicTest, ScriptFunctionsDrawWithTheDescriptionsValues) {
  Write("Assets/Index.xml",
        Index("<UserGraphic tag=\"meter\" callback=\"draw_meter\" data=\"42\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  auto* meter = Assets()->GetAsset<GraphicAsset>(cString(u"meter"));
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->GetRect(), (_xRECT{-1, -1, -1, -1}));

  SpriteDrawInfo info = At(10.9f, -3.7f, 100.2f, 20.0f);
  info.SetRotation(0.5f);
  info.SetColor(0x80FFFFFFu);
  cDebugOutputCapture capture;
  EXPECT_EQ(meter->Draw(info), -1) << "nothing bound: nothing drawn";
  EXPECT_EQ(capture.CountAsserts(), 0);

  std::vector<std::string> calls;
  Assets()->AddUserFunction(cString(u"draw_meter"), [&calls](int32_t data, xUSERASSETCONTEXT* c) {
    calls.push_back(std::to_string(data) + " " + std::to_string(c->x) + " " + std::to_string(c->y) +
                    " " + std::to_string(c->width) + " " + std::to_string(c->height) + " " +
                    std::to_string(c->rotation) + " " + std::to_string(c->alpha) + " " +
                    (c->flag ? "1" : "0"));
  });
  EXPECT_EQ(meter->Draw(info), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "42 10 -3 100 20 0.500000 " + std::to_string(128.0f / 255.0f) + " 0");
  EXPECT_TRUE(DrawnQuads().empty()) << "the function draws what it likes; here nothing";
}

TEST_F(AssetUserGraphicTest, AnUnboundAssetBindsWhenDrawn) {
  // Registered with the group's assets: the registry re-resolves only its own table.
  Write("Assets/Index.xml", Index("<Group tag=\"G\"/>"));
  Write("Assets/G.xml", Index("<UserGraphic tag=\"late\" callback=\"fn\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(Assets()->LoadAssetGroup(cString(u"G")));
  auto* late = Assets()->GetAsset<AssetUserGraphic>(cString(u"late"));
  int drawn = 0;
  Assets()->AddUserFunction(cString(u"fn"), [&drawn](int32_t, xUSERASSETCONTEXT*) { ++drawn; });
  EXPECT_FALSE(late->IsBound());
  EXPECT_EQ(late->Draw(At(0, 0, 1, 1)), 0);
  EXPECT_TRUE(late->IsBound());
  EXPECT_EQ(drawn, 1);
}

}  // namespace
