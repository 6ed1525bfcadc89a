#pragma once
// The Lua host over the null device: the archive search shut down, a 640 x 480 null device
// with the sprite batcher's objects made and its frame begun, and an empty asset registry.
// A derived fixture's TearDown shuts the asset system down before LuaHostTest's (the
// registry holds Lua functions) and releases the batcher's objects and the device after.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/ArchiveSystem.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/SpriteTestSupport.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"

class NullDrawLuaTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cArchiveSystem::Shutdown();
    m_device.reset(new zorntest::NullDevice(640, 480));
    BitmapCache::GetInstance()->Clear();
    ASSERT_TRUE(xGetSpriteBatcher()->CreateDeviceObjects());
    xGetSpriteBatcher()->BeginFrame();
    xResetAssetSystem();
  }

  spritetest::ScreenFacts m_facts{640, 480};
  std::unique_ptr<zorntest::NullDevice> m_device;
};
