/*
 * Checks on a null device how render targets and surface wrappers own Direct3D resources, and what
 * they report when one is missing. A target made by size owns a texture and shares that texture's
 * level surface; a target can also be built over a given surface. Wrappers drop their Direct3D
 * object on release_all but keep their description. Failures do not throw: they give empty handles
 * or zeros, and the tests read the messages through a debug output capture.
 */
#include "zorn/render_target.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "tests/compat/CountedRef.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/surface.h"
#include "zorn/texture.h"

namespace {

using testing_compat::CountedRef;
using zorn::color_format;

class RenderTargetTest : public ::testing::Test {
 protected:
  zorntest::NullDevice m_device;
};

TEST_F(RenderTargetTest, TargetOfASizeOwnsARenderTargetTextureAndItsLevelSurface) {
  // Started before the target is made, so that an assert raised during creation is counted too.
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::render_target> target =
      zorn::create_render_target(1024, 1024, color_format::r32f);
  EXPECT_EQ(target->width(), 1024u);
  EXPECT_EQ(target->height(), 1024u);
  EXPECT_EQ(target->format(), color_format::r32f);
  ASSERT_TRUE(target->texture());
  EXPECT_EQ(target->texture()->kind(), zorn::texture_kind::render_target);
  EXPECT_EQ(target->surface(), target->texture()->level_surface());
  EXPECT_EQ(capture.CountAsserts(), 0);
}

TEST_F(RenderTargetTest, SurfaceKeepsItsDescriptionAfterDeviceLoss) {
  boost::shared_ptr<zorn::render_target> target =
      zorn::create_render_target(64, 32, color_format::a8r8g8b8);
  // A reference to the target's own handle, valid only while the target lives.
  const boost::shared_ptr<zorn::surface>& surface = target->surface();
  ASSERT_NE(surface->d3d_surface(), nullptr);
  zorn::resource_holder::release_all();
  EXPECT_EQ(surface->d3d_surface(), nullptr);
  // After the release there is no Direct3D surface left to ask, so size and format must come from
  // values the wrapper stored earlier.
  EXPECT_EQ(surface->width(), 64u);
  EXPECT_EQ(surface->height(), 32u);
  EXPECT_EQ(surface->format(), color_format::a8r8g8b8);
  zorn::resource_holder::recreate_all();
  EXPECT_EQ(surface->d3d_surface(), nullptr) << "surfaces are never re-created";
}

TEST_F(RenderTargetTest, SurfaceWrapperHoldsExactlyOneReferenceUntilLossOrDestruction) {
  CountedRef<IDirect3DSurface9> back;
  ASSERT_EQ(m_device->GetRenderTarget(0, back.out()), D3D_OK);
  // The baseline includes the reference held by back. Wrapping adds one and release takes it away,
  // so the destructor that follows must not take another.
  const ULONG before = plat::d3d9::ReferenceCount(back.get());
  {
    boost::shared_ptr<zorn::surface> wrapped = zorn::create_surface(back.get());
    EXPECT_EQ(plat::d3d9::ReferenceCount(back.get()), before + 1);
    wrapped->release();
    EXPECT_EQ(plat::d3d9::ReferenceCount(back.get()), before);
  }
  EXPECT_EQ(plat::d3d9::ReferenceCount(back.get()), before) << "released once, not again";
  { boost::shared_ptr<zorn::surface> wrapped = zorn::create_surface(back.get()); }
  // Here release was not called, so the destructor has to give the reference back.
  EXPECT_EQ(plat::d3d9::ReferenceCount(back.get()), before);
}

TEST_F(RenderTargetTest, TargetOverAnEmptySurfaceReportsAtConstructionAndEveryQuery) {
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::render_target> target =
      zorn::create_render_target_from_surface(boost::shared_ptr<zorn::surface>());
  EXPECT_TRUE(capture.Contains("render_target::render_target: bad surface for render-target"));
  EXPECT_FALSE(target->texture());
  EXPECT_EQ(target->width(), 0u);
  EXPECT_EQ(target->height(), 0u);
  // With no surface to describe, each query reports and returns zero, which for the format is a
  // cast 0.
  EXPECT_EQ(target->format(), static_cast<color_format>(0));
  EXPECT_TRUE(zorntest::InOrder(
      capture.GetText(), {"render_target::width: accessing a non-existant render target!",
                          "render_target::height: accessing a non-existant render target!",
                          "render_target::format: accessing a non-existant render target!"}));
}

TEST_F(RenderTargetTest, TargetWhoseTextureCouldNotBeMadeKeepsItWithoutSurface) {
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::render_target> target =
      zorn::create_render_target(16, 16, color_format::d24fs8);
  // The texture handle stays set although no surface came of it, so the report names the bad
  // surface and not the texture.
  EXPECT_TRUE(target->texture());
  EXPECT_FALSE(target->surface());
  EXPECT_TRUE(capture.Contains("ERROR: bad surface for render-target"));
  EXPECT_FALSE(capture.Contains("ERROR: couldn't create texture for render-target"));
}

// A second kind of target, there only to give render_target_cast an object that is not a
// zorn::render_target.
class OtherTarget : public zorn::abstract_render_target {
 public:
  uint32_t width() const override { return 1; }
  uint32_t height() const override { return 1; }
  color_format format() const override { return color_format::r32f; }
};

TEST_F(RenderTargetTest, FailedDownCastReportsAndGivesAnEmptyHandle) {
  boost::shared_ptr<zorn::abstract_render_target> mine =
      zorn::create_render_target(8, 8, color_format::r32f);
  EXPECT_EQ(zorn::render_target_cast(mine), mine);
  // Started after the successful cast, so the two asserts counted belong to the wrong type and to
  // the empty handle, one each.
  cDebugOutputCapture capture;
  EXPECT_FALSE(
      zorn::render_target_cast(boost::shared_ptr<zorn::abstract_render_target>(new OtherTarget())));
  EXPECT_FALSE(zorn::render_target_cast(boost::shared_ptr<zorn::abstract_render_target>()));
  EXPECT_EQ(capture.CountAsserts(), 2);
}

}  // namespace
