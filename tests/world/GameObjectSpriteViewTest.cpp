// The sprite view: frames taken from the sprite file as the animation's clock moves, the
// padded and turned bounds, the first advance of a new view, and a sheet or an animation
// that is missing.
#include "world/GameObjectSpriteView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Debug.h"
#include "render2d/SpriteData.h"
#include "tests/world/WorldTestSupport.h"
#include "world/GameObjectViewManager.h"

namespace {

using worldtest::MakeOwner;

// Two frames of 16 x 8 drawn from their origin (4, 6), padded by (2, 1); four directions
// along x.
const char* kSpin =
    "  <Animation name=\"spin\" directions=\"4\">\n"
    "    <Position x=\"0\" y=\"0\" width=\"16\" height=\"8\" spacex=\"16\" spacey=\"8\" "
    "originx=\"4\" originy=\"6\" boundpadx=\"2\" boundpady=\"1\"/>\n"
    "    <Frame index=\"0\" duration=\"100\"/>\n"
    "    <Frame index=\"1\" duration=\"100\" offx=\"1\"/>\n"
    "  </Animation>\n";

class GameObjectSpriteViewTest : public worldtest::ViewFixture {
 protected:
  boost::shared_ptr<GameObjectSpriteView> Sprite(const char* name) {
    return boost::dynamic_pointer_cast<GameObjectSpriteView>(
        GameObjectViewManager::GetInstance()->Construct(cString(u"Sprite"), cString(name)));
  }
  static bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }
};

TEST_F(GameObjectSpriteViewTest, FramesFollowTheClockAndTheScale) {
  worldtest::WriteSprite("Spin", 64, 16, kSpin);
  auto view = Sprite("Spin");
  ASSERT_TRUE(view);
  view->SetAnimation(cString(u"spin"));
  view->SetScale(2.0f);
  view->Update(0);
  EXPECT_EQ(0.0f, view->GetSource().y);
  // The cell (-4, -6) from the owner, 16 x 8, doubled; padded by (2, 1) doubled.
  EXPECT_EQ(-8.0f, view->GetDest().x);
  EXPECT_EQ(-12.0f, view->GetDest().y);
  EXPECT_EQ(32.0f, view->GetDest().width);
  EXPECT_EQ(-12.0f, view->GetBounds().x);
  EXPECT_EQ(-14.0f, view->GetBounds().y);
  EXPECT_EQ(40.0f, view->GetBounds().width);
  EXPECT_EQ(20.0f, view->GetBounds().height);
  view->Update(150);
  EXPECT_EQ(8.0f, view->GetSource().y);
  EXPECT_EQ(-6.0f, view->GetDest().x) << "the second frame's offset";
  // The direction picks the column of the sheet; it does not turn a sheet without "rotate".
  view->SetDir(1.5707964f);
  view->Update(0);
  EXPECT_EQ(48.0f, view->GetSource().x);
  EXPECT_EQ(0.0f, view->GetRotation());
}

TEST_F(GameObjectSpriteViewTest, ARotatingSheetTurnsTheFrameAndItsBounds) {
  worldtest::WriteSprite("Turn", 64, 16, kSpin, 0xFFFFFFFFu, "rotate=\"yes\"");
  auto view = Sprite("Turn");
  view->SetAnimation(cString(u"spin"));
  const float quarter = 1.5707964f;
  view->SetDir(quarter);
  view->Update(0);
  EXPECT_EQ(quarter, view->GetRotation());
  // The padded box (-6, -7, 20, 10) turned a quarter about the owner: (-7, -14, 10, 20)
  // give or take rounding.
  EXPECT_TRUE(Near(-7.0f, view->GetBounds().x)) << view->GetBounds().x;
  EXPECT_TRUE(Near(-14.0f, view->GetBounds().y)) << view->GetBounds().y;
  EXPECT_TRUE(Near(10.0f, view->GetBounds().width)) << view->GetBounds().width;
  EXPECT_TRUE(Near(20.0f, view->GetBounds().height)) << view->GetBounds().height;
}

TEST_F(GameObjectSpriteViewTest, StartingANewViewsAnimationRaisesNothing) {
  worldtest::WriteSprite("Spin", 64, 16, kSpin);
  Wait(5000);
  auto owner = MakeOwner(0.0f, 0.0f);
  auto view = Sprite("Spin");
  // An element of a special effect starts before it has an owner.
  view->StartAnimation(cString(u"spin"));
  owner->SetView(view);
  auto shown = Sprite("Spin");
  owner->AddOverlay(cString(u"halo"), shown, 0.0f, 0.0f);
  shown->StartAnimation(cString(u"spin"));
  DeliverEvents();
  EXPECT_TRUE(owner->m_events.empty());
  EXPECT_EQ(0, view->GetAnimationTime());
  EXPECT_EQ(0, shown->GetAnimationTime());
  // The animation then runs from its start: it ends once per 200 ms.
  owner->Update(GameTime() + 150);
  owner->Update(GameTime() + 250);
  DeliverEvents();
  EXPECT_EQ(std::vector<std::string>({"AnimationFinished spin", "AnimationFinished spin"}),
            owner->m_events);
}

TEST_F(GameObjectSpriteViewTest, AnUnknownAnimationLeavesTheViewWithoutOne) {
  worldtest::WriteSprite("Spin", 64, 16, kSpin);
  auto owner = MakeOwner(0.0f, 0.0f);
  auto view = Sprite("Spin");
  owner->SetView(view);
  view->SetAnimation(cString(u"spin"));
  view->Update(0);
  cDebugOutputCapture capture;
  view->StartAnimation(cString(u"dance"));
  EXPECT_TRUE(capture.Contains("No animation found with name dance for sprite Spin"));
  EXPECT_EQ(nullptr, view->GetAnimation());
  EXPECT_EQ(cString(u"dance"), view->GetAnimationName());
  view->UpdateBounds();
  EXPECT_TRUE(capture.Contains("No animation set for sprite"));
  // Drawn every frame without an animation: said once for the view, again once an
  // animation set is missing again.
  capture.Clear();
  for (int frame = 0; frame < 100; ++frame) {
    view->Draw(orin::math::vector2s(0, 0), FloatRect(0, 0, 640, 480),
               boost::shared_ptr<zorn::camera>());
  }
  EXPECT_EQ(capture.GetText(), "ASSERT FAILED: m_pAnimation\n\t\n");
  EXPECT_TRUE(m_device.Calls("DrawPrimitive").empty());
  capture.Clear();
  view->StartAnimation(cString(u"dance"));
  for (int frame = 0; frame < 100; ++frame) {
    view->Draw(orin::math::vector2s(0, 0), FloatRect(0, 0, 640, 480),
               boost::shared_ptr<zorn::camera>());
  }
  EXPECT_EQ(capture.CountAsserts(), 2) << capture.GetText();  // the name, then the draw
}

TEST_F(GameObjectSpriteViewTest, ASheetWhoseBitmapHasGoneIsNotDrawn) {
  worldtest::WriteSprite("Spin", 64, 16, kSpin);
  auto owner = MakeOwner(100.0f, 100.0f);
  auto view = Sprite("Spin");
  owner->SetView(view);
  view->StartAnimation(cString(u"spin"));
  view->Draw(orin::math::vector2s(0, 400), FloatRect(0, 0, 640, 480),
             boost::shared_ptr<zorn::camera>());
  EXPECT_EQ(1u, DrawnQuads().size() / 6);
  {
    cDebugOutputCapture capture;
    view->CheckData();
    EXPECT_EQ(0, capture.CountAsserts());
  }
  // The sheet's bitmap asset leaves the registry: the view draws nothing and says why when
  // asked.
  AssetSystem::GetInstance()->RemoveAsset(cString(u"Assets/Sprites/Spin.png"));
  ASSERT_TRUE(view->GetData()->GetBM().expired());
  view->Draw(orin::math::vector2s(0, 400), FloatRect(0, 0, 640, 480),
             boost::shared_ptr<zorn::camera>());
  EXPECT_TRUE(DrawnQuads().empty());
  cDebugOutputCapture capture;
  view->CheckData();
  EXPECT_TRUE(capture.Contains("Invalid bitmap data"));
  // Alpha 0 draws nothing either.
  view->SetAlpha(0.0f);
  view->Draw(orin::math::vector2s(0, 400), FloatRect(0, 0, 640, 480),
             boost::shared_ptr<zorn::camera>());
  EXPECT_TRUE(DrawnQuads().empty());
}

}  // namespace
