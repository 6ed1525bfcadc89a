// The distortion view's part in the frame's post-process list: drawing a ring view hands
// its parameters to its effect and lists the effect once; a view not drawn, hidden,
// without owner, drawn from the light or of another kind lists nothing; a destroyed view
// takes its effect off the list.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "foundation/Debug.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "world/DistortionPostProcessView.h"
#include "zorn/camera.h"
#include "zorn/distortion_effect.h"
#include "zorn/postprocess.h"

namespace {

using orin::math::vector2f;
using orin::math::vector2s;
namespace postprocess = zorn::postprocess;

class DistortionPostProcessViewTest : public ::testing::Test {
 protected:
  void SetUp() override { postprocess::effects.clear(); }
  void TearDown() override {
    postprocess::effects.clear();
    m_owner.reset();
    worldtest::ShutDownGameServices();
  }

  boost::shared_ptr<DistortionPostProcessView> MakeRing(const char* kind = "ring") {
    boost::shared_ptr<DistortionPostProcessView> view =
        boost::make_shared<DistortionPostProcessView>(cString(kind));
    m_owner->SetView(view);
    return view;
  }
  static void Draw(GameObjectView& view, vector2s origin,
                   const boost::shared_ptr<zorn::camera>& camera = {}) {
    view.Draw(origin, FloatRect(0, 0, 200, 100), camera);
  }
  static bool Listed(const DistortionPostProcessView& view) {
    int count = 0;
    for (const auto& effect : postprocess::effects) count += effect == view.GetEffect();
    return count == 1;
  }

  // A virtual screen of 200 x 100: x pixel p is p / 100 - 1 on the device, y pixel q is
  // 1 - q / 50.
  spritetest::ScreenFacts m_facts{200, 100};
  boost::intrusive_ptr<worldtest::Owner> m_owner = worldtest::MakeOwner(30.0f, 20.0f);
};

TEST_F(DistortionPostProcessViewTest, DrawingHandsTheParametersToTheEffectAndListsItOnce) {
  boost::shared_ptr<DistortionPostProcessView> view = MakeRing();
  ASSERT_TRUE(view->GetEffect());
  view->SetSize(40.0f, 20.0f);
  view->SetScale(2.0f);
  view->SetCenterRadius(0.4f);
  view->SetRingWidth(0.25f);
  view->SetDistortionStrength(3.0f);
  const auto effect =
      boost::dynamic_pointer_cast<postprocess::distortion_effect>(view->GetEffect());
  ASSERT_TRUE(effect);
  // The setters stored the values only.
  EXPECT_EQ(effect->distance(), 0.2f);
  EXPECT_TRUE(postprocess::effects.empty());

  // World (0, 0) at (10, 90): the owner (30, 20) at (40, 70); 80 x 40 around it spans
  // x 0 to 80 and y 50 to 90.
  Draw(*view, vector2s(10, 90));
  EXPECT_TRUE(Listed(*view));
  EXPECT_EQ(postprocess::effects.size(), 1u);
  EXPECT_FLOAT_EQ(effect->first_corner().x, -1.0f);
  EXPECT_FLOAT_EQ(effect->first_corner().y, 0.0f);
  EXPECT_FLOAT_EQ(effect->second_corner().x, -0.2f);
  EXPECT_FLOAT_EQ(effect->second_corner().y, -0.8f);
  EXPECT_EQ(effect->distance(), 0.4f);
  EXPECT_EQ(effect->width(), 0.25f);
  EXPECT_EQ(effect->strength(), 3.0f);

  // Drawn again in the frame after the owner moved: still one entry, at the new place.
  m_owner->SetPos(130.0f, 20.0f);
  Draw(*view, vector2s(10, 90));
  EXPECT_EQ(postprocess::effects.size(), 1u);
  EXPECT_FLOAT_EQ(effect->first_corner().x, 0.0f);
  EXPECT_FLOAT_EQ(effect->second_corner().x, 0.8f);
}

TEST_F(DistortionPostProcessViewTest, OnlyTheViewsDrawnInTheFrameAreListed) {
  boost::shared_ptr<DistortionPostProcessView> drawn = MakeRing();
  boost::intrusive_ptr<worldtest::Owner> other = worldtest::MakeOwner(0.0f, 0.0f);
  auto idle = boost::make_shared<DistortionPostProcessView>(cString("ring"));
  other->SetView(idle);
  idle->Update(16);
  Draw(*drawn, vector2s(0, 100));
  ASSERT_EQ(postprocess::effects.size(), 1u);
  EXPECT_EQ(postprocess::effects[0], drawn->GetEffect());
  EXPECT_NE(drawn->GetEffect(), idle->GetEffect());
}

TEST_F(DistortionPostProcessViewTest, ViewsThatMustNotDistortListNothing) {
  const auto shadow = boost::make_shared<zorn::camera>(
      orin::math::vector3f(0, 0, -10), orin::math::vector3f(0, 0, 0), orin::math::vector3f(0, 1, 0),
      1.0f, 100.0f, true);
  shadow->set_shadow_camera(true);
  const struct {
    std::string name;
    const char* kind;
    bool hidden;
    bool owned;
    boost::shared_ptr<zorn::camera> camera;
  } cases[] = {
      {"kind \"Ring\"", "Ring", false, true, {}},
      {"hidden (alpha 0)", "ring", true, true, {}},
      {"no owner", "ring", false, false, {}},
      {"the light's pass", "ring", false, true, shadow},
  };
  for (const auto& c : cases) {
    postprocess::effects.clear();
    boost::shared_ptr<DistortionPostProcessView> view =
        c.owned ? MakeRing(c.kind) : boost::make_shared<DistortionPostProcessView>(cString(c.kind));
    if (c.hidden) view->SetAlpha(0.0f);
    cDebugOutputCapture quiet;  // the view without owner is reported
    Draw(*view, vector2s(0, 100), c.camera);
    EXPECT_TRUE(postprocess::effects.empty()) << c.name;
    if (c.owned) m_owner->SetView(boost::shared_ptr<GameObjectView>());
  }
}

TEST_F(DistortionPostProcessViewTest, ADestroyedViewTakesItsEffectOffTheList) {
  boost::shared_ptr<DistortionPostProcessView> view = MakeRing();
  auto keep = boost::make_shared<DistortionPostProcessView>(cString("ring"));
  boost::intrusive_ptr<worldtest::Owner> other = worldtest::MakeOwner(0.0f, 0.0f);
  other->SetView(keep);
  Draw(*view, vector2s(0, 100));
  Draw(*keep, vector2s(0, 100));
  ASSERT_EQ(postprocess::effects.size(), 2u);
  const boost::weak_ptr<postprocess::abstract_effect> effect = view->GetEffect();
  m_owner->SetView(boost::shared_ptr<GameObjectView>());
  view.reset();
  EXPECT_TRUE(effect.expired());
  ASSERT_EQ(postprocess::effects.size(), 1u);
  EXPECT_EQ(postprocess::effects[0], keep->GetEffect());
}

}  // namespace
