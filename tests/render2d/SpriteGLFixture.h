#pragma once
// The sprite batcher on the OpenGL device of GLDeviceFixture, headless: the device
// installed as the 3D layer's, the bitmap cache emptied, the batcher's device objects made
// and the screen's size published. A derived fixture lets go of what it made before
// calling TearDown, which releases the batcher's objects and empties the cache before the
// device goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "render2d/OrinSprite.h"
#include "tests/compat/d3d9/GLDeviceFixture.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "zorn/BitmapCache.h"
#include "zorn/GraphicsGlobals.h"

namespace spritetest {

class SpriteGLFixture : public testing_d3d9::GLDeviceFixture {
 protected:
  void SetUp() override {
    GLDeviceFixture::SetUp();
    zorn::set_d3d_device(m_device);
    BitmapCache::GetInstance()->Clear();
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
  }
  void TearDown() override {
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    zorn::set_d3d_device(nullptr);
    GLDeviceFixture::TearDown();
  }

  // One frame as the frame renderer draws one: cleared and begun for 2D drawing, the
  // drawing in one batch of the batcher, read back.
  std::vector<std::uint32_t> SpriteFrame(std::uint32_t clear,
                                         const std::function<void()>& drawing) {
    Begin2DScene(clear);
    xGetSpriteBatcher()->BeginFrame();
    xGetSpriteBatcher()->BeginBatch();
    drawing();
    xGetSpriteBatcher()->EndBatch();
    m_device->EndScene();
    return ReadBackBuffer();
  }

  ScreenFacts m_facts{int(kWidth), int(kHeight)};
};

}  // namespace spritetest
