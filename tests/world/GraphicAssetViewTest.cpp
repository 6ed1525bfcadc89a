// The graphic-asset view: where and how it hands its asset to the sprite batcher, and what
// it does without an asset, or after its asset has left the registry.
#include "world/GraphicAssetView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/world/WorldTestSupport.h"

namespace {

using worldtest::AddGraphic;
using worldtest::MakeOwner;
using worldtest::Rect;

class GraphicAssetViewTest : public worldtest::ViewFixture {};

TEST_F(GraphicAssetViewTest, DrawsTheWholeAssetCentredOnTheOwnersScreenPosition) {
  worldtest::RecordingGraphic* gem = AddGraphic("Gem", Rect(3, 4, 32, 16));
  auto owner = MakeOwner(100.0f, 40.0f);
  auto view = boost::make_shared<GraphicAssetView>(cString(u"Gem"));
  owner->SetView(view);
  view->SetScale(2.0f);
  view->SetDir(0.5f);
  view->SetFlip(true);
  view->SetColor(128, 10, 20, 30);
  view->SetSortingValue(7);
  view->SetStencilWriteOps(stencil_op::Replace, stencil_op::Keep, stencil_op::Replace, 0xFF);
  view->SetStencilRefValue(3);
  // World (0, 0) on screen at (10, 300): the owner at (110, 260).
  view->Draw(orin::math::vector2s(10, 300), FloatRect(0, 0, 64, 48),
             boost::shared_ptr<zorn::camera>());
  ASSERT_EQ(1u, gem->m_draws.size());
  const SpriteDrawInfo& info = gem->m_draws[0];
  EXPECT_EQ(110.0f - 32.0f, info.GetDestRect().x);
  EXPECT_EQ(260.0f - 16.0f, info.GetDestRect().y);
  EXPECT_EQ(64.0f, info.GetDestRect().width);
  EXPECT_EQ(32.0f, info.GetDestRect().height);
  // The whole asset: the asset's own rectangle, filled in by the asset's Draw.
  EXPECT_EQ(3.0f, info.GetSourceRect().x);
  EXPECT_EQ(32.0f, info.GetSourceRect().width);
  EXPECT_EQ(0.5f, info.GetRotation());
  EXPECT_TRUE(info.GetFlipHorizontal());
  // Alpha only: the view's red, green and blue are not used, and the draw is not clipped.
  EXPECT_EQ(0x80FFFFFFu, info.GetColor());
  EXPECT_EQ(7, info.GetLayer());
  EXPECT_EQ(stencil_op::Replace, info.GetRenderState().passOp);
  EXPECT_EQ(0xFFu, info.GetRenderState().writeMask);
  EXPECT_EQ(3, info.GetRenderState().refValue);
}

TEST_F(GraphicAssetViewTest, AlphaZeroStillDrawsAndADefaultViewLeavesTheStencilOff) {
  worldtest::RecordingGraphic* gem = AddGraphic("Gem", Rect(0, 0, 8, 8));
  auto owner = MakeOwner(0.0f, 0.0f);
  auto view = boost::make_shared<GraphicAssetView>(cString(u"Gem"));
  owner->SetView(view);
  view->Draw(orin::math::vector2s(0, 0), FloatRect(), boost::shared_ptr<zorn::camera>());
  view->SetAlpha(0.0f);
  view->Draw(orin::math::vector2s(0, 0), FloatRect(), boost::shared_ptr<zorn::camera>());
  ASSERT_EQ(2u, gem->m_draws.size());
  EXPECT_TRUE(gem->m_draws[0].GetRenderState().IsSwitchedOff());
  EXPECT_EQ(0u, gem->m_draws[0].GetRenderState().readMask);
  EXPECT_EQ(0u, gem->m_draws[1].GetColor() >> 24);
}

// A user graphic has no rectangle of its own (-1 each): the view gives it a square of
// its scale in pixels, centred on the owner, which its function is given to draw into and
// which the pointer finds it in.
TEST_F(GraphicAssetViewTest, AUserGraphicDrawsIntoASquareOfTheScaleCentredOnTheOwner) {
  zorntest::WriteFile("Assets/Index.xml",
                      assettest::Index("<UserGraphic tag=\"Glow\" callback=\"glow\"/>"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
  std::vector<std::string> calls;
  AssetSystem::GetInstance()->AddUserFunction(
      cString(u"glow"), [&calls](int32_t, xUSERASSETCONTEXT* c) {
        calls.push_back(std::to_string(c->x) + " " + std::to_string(c->y) + " " +
                        std::to_string(c->width) + " " + std::to_string(c->height) + " " +
                        std::to_string(c->rotation));
      });
  auto owner = MakeOwner(100.0f, 40.0f);
  auto view = boost::make_shared<GraphicAssetView>(cString(u"Glow"));
  owner->SetView(view);
  view->SetDir(0.5f);
  const struct {
    float scale;
    const char* drawn;
  } cases[] = {
      {64.0f, "78 228 64 64 0.500000"},
      {10.0f, "105 255 10 10 0.500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    calls.clear();
    view->SetScale(c.scale);
    // World (0, 0) on screen at (10, 300): the owner at (110, 260).
    view->Draw(orin::math::vector2s(10, 300), FloatRect(0, 0, 640, 480),
               boost::shared_ptr<zorn::camera>());
    EXPECT_EQ(calls, std::vector<std::string>{c.drawn});
    const int16_t half = int16_t(c.scale / 2.0f);
    EXPECT_EQ(view->GetBoundingRectLocal(), Rect(-half, -half, int(c.scale), int(c.scale)));
    EXPECT_TRUE(view->Intersects(orin::math::vector2s(100, 40)));
  }
}

TEST_F(GraphicAssetViewTest, WithoutItsAssetTheViewHasNoSizeAndDrawsNothing) {
  auto owner = MakeOwner(0.0f, 0.0f);
  cDebugOutputCapture capture;
  auto missing = boost::make_shared<GraphicAssetView>(cString(u"Nowhere"));
  EXPECT_TRUE(capture.Contains("Couldnt find graphic asset Nowhere for GraphicAssetView"));
  owner->SetView(missing);
  missing->SetScale(3.0f);
  missing->Draw(orin::math::vector2s(0, 0), FloatRect(), boost::shared_ptr<zorn::camera>());
  EXPECT_EQ(_xRECT(), missing->GetBoundingRectLocal());

  // An asset that leaves the registry (its group unloaded, here removed) is not drawn
  // through; the view finds it again when one of that name comes back.
  AddGraphic("Gem", Rect(0, 0, 8, 8));
  auto view = boost::make_shared<GraphicAssetView>(cString(u"Gem"));
  AssetSystem::GetInstance()->RemoveAsset(cString(u"Gem"));
  view->SetScale(2.0f);
  EXPECT_EQ(_xRECT(), view->GetBoundingRectLocal());
  owner->SetView(view);
  view->Draw(orin::math::vector2s(0, 0), FloatRect(), boost::shared_ptr<zorn::camera>());
  worldtest::RecordingGraphic* again = AddGraphic("Gem", Rect(0, 0, 10, 10));
  view->Draw(orin::math::vector2s(0, 0), FloatRect(), boost::shared_ptr<zorn::camera>());
  EXPECT_EQ(1u, again->m_draws.size());
  // A graphic asset of that name of another kind is not drawn as one.
  AssetSystem::GetInstance()->RemoveAsset(cString(u"Gem"));
  EXPECT_EQ(nullptr, view->GetAsset());
}

}  // namespace
