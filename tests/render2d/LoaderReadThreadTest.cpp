// The sprite manager, the polysprite cache and the particle textures asked on the main
// thread while the loading screen's worker reads a file into one of them (a background
// load's sprite, polysprite or particle file): also under ThreadSanitizer. The worker is
// held inside its read, at a line the read writes there, while the main thread asks for
// what each holds already: before, each held its lock through its reads.

#include <gtest/gtest.h>

#include <functional>

#include "render2d/AssetBitmap.h"
#include "render2d/AssetSystem.h"
#include "render2d/PolyspriteLoader.h"
#include "render2d/SpriteManager.h"
#include "tests/render2d/ParticleTestSupport.h"
#include "tests/support/ReadGate.h"

namespace {

class LoaderReadThreadTest : public particletest::ParticleWorld {
 protected:
  void SetUp() override {
    ParticleWorld::SetUp();
    // The polysprites' pages.
    xResetAssetSystem();
    for (const char16_t* tag : {u"PageA", u"PageB"}) {
      AssetBitmap* bitmap = new AssetBitmap();
      bitmap->Init(cString(tag), cString(u"Assets/Bitmaps/page.png"), false);
      AssetSystem::GetInstance()->AddAsset(bitmap);
    }
  }
  void TearDown() override {
    SpriteManager::DestroyInstance();
    xShutdownAssetSystem();
    ParticleWorld::TearDown();
  }
};

TEST_F(LoaderReadThreadTest, TheMainThreadIsAnsweredWhileTheLoaderReadsAFile) {
  zorntest::WriteFile(
      "Assets/Sprites/Walker.xml",
      "<Sprite file=\"w.png\"><Animation name=\"walk\" directions=\"8\"/></Sprite>");
  zorntest::WriteFile("Assets/Polysprites/cached.xml",
                      "<Polysprite><Page bitmap_asset=\"PageA\" index=\"3\"/></Polysprite>");
  zorntest::WriteFile("Assets/Polysprites/gate.xml",
                      "<Polysprite><Page bitmap_asset=\"PageB\" index=\"3\"/></Polysprite>");
  // What the main thread holds already.
  const boost::shared_ptr<SpriteData> walker =
      SpriteManager::GetInstance()->GetSpriteData(cString(u"Walker"));
  const cString cachedPath = xMakePolyspritePath(cString(u"cached"));
  const boost::shared_ptr<polysprite::animation_data> cached = xGetPolyspriteData(cachedPath);
  ASSERT_TRUE(cached);
  const boost::shared_ptr<ParticleTexture> spark = Renderer()->LoadTexture(u"Particles/spark.png");
  ASSERT_TRUE(spark);

  testsupport::ReadGate gate;
  const testsupport::ReadGate::Read cases[] = {
      {"a sprite file", "Could not read file Assets/Sprites/Gate.xml",
       [] { SpriteManager::GetInstance()->GetSpriteData(cString(u"Gate")); }},
      {"a polysprite file", "Loading... (Assets\\Polysprites\\gate.xml)",
       [] { EXPECT_TRUE(xGetPolyspriteData(xMakePolyspritePath(cString(u"gate")))); }},
      {"a particle texture", "Could not read file Particles/gate.png",
       [this] { EXPECT_FALSE(Renderer()->LoadTexture(u"Particles/gate.png")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::ReadGate::Outcome outcome = gate.WhileHeld(c.line, c.load, [&] {
      return SpriteManager::GetInstance()->GetSpriteData(cString(u"Walker")) == walker &&
             xGetPolyspriteData(cachedPath) == cached &&
             Renderer()->LoadTexture(u"Particles/spark.png") == spark;
    });
    EXPECT_TRUE(outcome.held) << "the loader reached the read";
    EXPECT_TRUE(outcome.answered) << "the main thread waited for the loader's read";
    EXPECT_TRUE(outcome.result);
  }
}

}  // namespace
