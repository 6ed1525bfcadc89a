// The line view: the end points placed from the owner in world orientation, cut at the
// visible area and handed to the graphics facade with the view's colour and scaled width.
#include "world/GameObjectLineView.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/world/WorldTestSupport.h"
#include "world/GameObjectViewManager.h"

namespace {

using worldtest::MakeOwner;
typedef std::vector<std::string> Lines;

class GameObjectLineViewTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    m_owner = MakeOwner(30.0f, 20.0f);
    m_view = boost::dynamic_pointer_cast<GameObjectLineView>(
        GameObjectViewManager::GetInstance()->Construct(cString(u"Line")));
    ASSERT_TRUE(m_view);
    m_owner->SetView(m_view);
  }
  Lines Draw(int ox, int oy, const FloatRect& clip) {
    m_graphics.m_lines.clear();
    m_view->Draw(orin::math::vector2s(int16_t(ox), int16_t(oy)), clip,
                 boost::shared_ptr<zorn::camera>());
    return m_graphics.m_lines;
  }

  worldtest::RecordingGraphics m_graphics;
  boost::intrusive_ptr<worldtest::Owner> m_owner;
  boost::shared_ptr<GameObjectLineView> m_view;
};

TEST_F(GameObjectLineViewTest, EndPointsAreMeasuredUpwardsFromTheOwner) {
  EXPECT_EQ(5.0f, m_view->GetWidth());
  m_view->SetStart(-10, 5);
  m_view->SetEnd(40, -15);
  EXPECT_EQ(orin::math::vector2s(-10, 5), m_view->GetStart());
  EXPECT_EQ(orin::math::vector2s(40, -15), m_view->GetEnd());
  // World (0, 0) at screen (100, 200): the owner at (130, 180).
  EXPECT_EQ(Lines({"120 175 170 195 FFFFFFFF 5"}), Draw(100, 200, FloatRect(0, 0, 640, 480)));
  m_view->SetColor(0x80, 1, 2, 3);
  m_view->SetWidth(4.0f);
  m_view->SetScale(0.5f);
  EXPECT_EQ(Lines({"120 175 170 195 80010203 2"}), Draw(100, 200, FloatRect(0, 0, 640, 480)));
  // The box of the segment, centred on the owner, whatever the segment's place or width.
  EXPECT_EQ(worldtest::Rect(-25, -10, 50, 20), m_view->GetBoundingRectLocal());
}

TEST_F(GameObjectLineViewTest, ALineIsCutAtTheVisibleAreaOrNotDrawn) {
  m_view->SetStart(-100, 0);
  m_view->SetEnd(100, 0);
  EXPECT_EQ(Lines({"100 180 150 180 FFFFFFFF 5"}), Draw(100, 200, FloatRect(100, 100, 50, 100)));
  EXPECT_TRUE(Draw(100, 200, FloatRect(0, 0, 50, 50)).empty());
  // Alpha 0 reaches the facade, which draws nothing.
  m_view->SetAlpha(0.0f);
  EXPECT_TRUE(Draw(100, 200, FloatRect(0, 0, 640, 480)).empty());
}

TEST_F(GameObjectLineViewTest, PositionsAre16BitValues) {
  m_owner->SetPos(70000.0f, 0.0f);  // 4464 in 16 bits
  m_view->SetStart(70001, 3);       // stored as 4465
  EXPECT_EQ(4465, m_view->GetStart().x);
  m_view->SetEnd(4465, 3);
  EXPECT_EQ(Lines({"8929 -3 8929 -3 FFFFFFFF 5"}),
            Draw(0, 0, FloatRect(-32768, -32768, 65535, 65535)));
}

TEST_F(GameObjectLineViewTest, WithoutOwnerOrFacadeNothingIsDrawn) {
  m_view->SetEnd(10, 10);
  m_owner->RemoveView();
  cDebugOutputCapture capture;
  EXPECT_TRUE(Draw(0, 0, FloatRect(0, 0, 640, 480)).empty());
  EXPECT_FALSE(m_view->Intersects(orin::math::vector2s(1, 1)));
  EXPECT_EQ(2, capture.CountAsserts());
}

}  // namespace
