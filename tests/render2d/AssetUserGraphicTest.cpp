/*
 * Takes script-drawn graphics from their XML declaration to a finished Draw on the null device. A
 * test writes its asset files, has the registry read them, registers functions under the callback
 * names, then draws and checks the answer, the context handed over and the captured asserts. The
 * files must be written before they are added, while a function may come later, since an unbound
 * graphic looks for it when drawn.
 */
#include "render2d/AssetUserGraphic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Debug.h"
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
  // The declaration gives no size, so the rectangle comes back as four -1s.
  EXPECT_EQ(meter->GetRect(), (_xRECT{-1, -1, -1, -1}));

  // The fractions show how places and sizes become whole numbers: they are cut toward zero, so
  // 10.9 gives 10 and -3.7 gives -3, where rounding down would give -4.
  SpriteDrawInfo info = At(10.9f, -3.7f, 100.2f, 20.0f);
  info.SetRotation(0.5f);
  // The top byte of the colour is the alpha: 0x80 is 128, which the function receives as 128 /
  // 255.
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
  // Adding the function leaves this asset unbound. The Draw below finds it and calls it in the
  // same step, hence the answer 0 and a count of 1.
  EXPECT_FALSE(late->IsBound());
  EXPECT_EQ(late->Draw(At(0, 0, 1, 1)), 0);
  EXPECT_TRUE(late->IsBound());
  EXPECT_EQ(drawn, 1);
}

// A function that draws what draws it: its own graphic, or another graphic whose
// function draws the first, or an animation whose frame is the graphic. The nesting is cut
// where it passes kMaxAssetLinkDepth draws, once reported for the asset cut, and the draws
// that return give their answers.
TEST_F(AssetUserGraphicTest, AGraphicThatDrawsItselfIsCutAtTheDepthBoundAndReportedOnce) {
  Write("Assets/Index.xml",
        Index("<UserGraphic tag=\"self\" callback=\"draw_self\"/>"
              "<UserGraphic tag=\"ping\" callback=\"draw_ping\"/>"
              "<UserGraphic tag=\"pong\" callback=\"draw_pong\"/>"
              "<Animation tag=\"loop\" frames=\"1\">"
              "<Frame image=\"through\" sequence=\"0\" duration=\"100\"/></Animation>"
              "<UserGraphic tag=\"through\" callback=\"draw_through\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  ASSERT_TRUE(xResolveAllAssets());
  struct Chain {
    const char* first;
    const char* function;
    const char* draws;
  } chains[] = {
      {"self", "draw_self", "self"},
      {"ping", "draw_ping", "pong"},
      {"ping", "draw_pong", "ping"},
      {"through", "draw_through", "loop"},
  };
  int calls = 0;
  for (const Chain& chain : chains) {
    // Captured by value, because the function runs after this turn of the loop has ended, when a
    // reference to the string would dangle.
    const std::string draws = chain.draws;
    Assets()->AddUserFunction(
        cString(chain.function), [this, draws, &calls](int32_t, xUSERASSETCONTEXT*) {
          ++calls;
          Assets()->GetAsset<GraphicAsset>(cString(draws.c_str()))->Draw(At(0, 0, 10, 10));
        });
  }
  for (const char* first : {"self", "ping", "through"}) {
    SCOPED_TRACE(first);
    calls = 0;
    cDebugOutputCapture capture;
    // The outermost draw did call its function, so it answers 0. Only the innermost draw is cut,
    // and the functions ignore its answer.
    EXPECT_EQ(Assets()->GetAsset<GraphicAsset>(cString(first))->Draw(At(0, 0, 10, 10)), 0);
    // Each level is one call but for an animation's, which calls nothing of its own.
    EXPECT_GE(calls, std::string(first) == "through" ? kMaxAssetLinkDepth / 2 : kMaxAssetLinkDepth);
    // With the bound of 16 named in the report, "self" and "ping" make exactly 16 calls. "through"
    // may make as few as 8, as every other level is the animation.
    EXPECT_LE(calls, kMaxAssetLinkDepth);
    EXPECT_EQ(capture.CountAsserts(), 1) << capture.GetText();
    EXPECT_TRUE(capture.Contains("reaches itself or nests deeper than 16")) << capture.GetText();
    // Drawn again: cut again, not reported again.
    capture.Clear();
    // That an asset was reported outlasts the draw, so the emptied capture stays empty.
    EXPECT_EQ(Assets()->GetAsset<GraphicAsset>(cString(first))->Draw(At(0, 0, 10, 10)), 0);
    EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
  }
}

}  // namespace
