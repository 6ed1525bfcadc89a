#include "render2d/SpriteManager.h"

#include <gtest/gtest.h>

#include "tests/render2d/AssetTestSupport.h"

using assettest::AssetFixture;

namespace {

class SpriteManagerTest : public AssetFixture {
 protected:
  void SetUp() override {
    AssetFixture::SetUp();
    SpriteManager::DestroyInstance();
    Write("Assets/Sprites/Walker.xml",
          "<Sprite file=\"w.png\"><Animation name=\"walk\" directions=\"8\"/></Sprite>");
  }
  void TearDown() override {
    SpriteManager::DestroyInstance();
    AssetFixture::TearDown();
  }
  static SpriteManager* Sprites() { return SpriteManager::GetInstance(); }
};

TEST_F(SpriteManagerTest, HandlesShareTheDataWhichIsKeptAfterTheLastOne) {
  boost::shared_ptr<SpriteData> first = Sprites()->GetSpriteData(cString(u"Walker"));
  boost::shared_ptr<SpriteData> second = Sprites()->GetSpriteData(cString(u"Walker"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_NE(first->FindAnimation(cString(u"walk")), nullptr);
  SpriteData* data = first.get();
  first.reset();
  EXPECT_EQ(Sprites()->GetLoadedCount(), 1);
  second.reset();
  EXPECT_EQ(Sprites()->GetLoadedCount(), 0);
  EXPECT_EQ(Sprites()->GetReleasedCount(), 1);
  // Served from memory: the file is not read again.
  std::remove("Assets/Sprites/Walker.xml");
  boost::shared_ptr<SpriteData> again = Sprites()->GetSpriteData(cString(u"Walker"));
  EXPECT_EQ(again.get(), data);
  EXPECT_NE(again->FindAnimation(cString(u"walk")), nullptr);
  EXPECT_EQ(Sprites()->GetReleasedCount(), 0);
}

TEST_F(SpriteManagerTest, AnUnreadableSpriteIsEmptyAndNeverReadAgain) {
  cDebugOutputCapture capture;
  boost::shared_ptr<SpriteData> missing = Sprites()->GetSpriteData(cString(u"Nobody"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetAnimationCount(), 0);
  EXPECT_EQ(capture.CountAsserts(), 1);
  missing.reset();
  Write("Assets/Sprites/Nobody.xml",
        "<Sprite file=\"n.png\"><Animation name=\"a\" directions=\"1\"/></Sprite>");
  EXPECT_EQ(Sprites()->GetSpriteData(cString(u"Nobody"))->GetAnimationCount(), 0);
  EXPECT_EQ(capture.CountAsserts(), 1);
}

// A script may ask for as many names as it likes: the released cache keeps the names
// parked last, up to its bound, and reads a name it dropped again when asked for it.
TEST_F(SpriteManagerTest, TheReleasedCacheKeepsTheNamesParkedLastUpToItsBound) {
  cDebugOutputCapture capture;
  constexpr int kAsked = SpriteManager::kMaxParkedSprites + 100;
  for (int i = 0; i < kAsked; ++i) Sprites()->GetSpriteData(cString(std::to_string(i).c_str()));
  EXPECT_EQ(Sprites()->GetReleasedCount(), SpriteManager::kMaxParkedSprites);
  // The last one parked is served from memory; the first one is read again.
  const int reads = capture.CountAsserts();
  Sprites()->GetSpriteData(cString(std::to_string(kAsked - 1).c_str()));
  EXPECT_EQ(capture.CountAsserts(), reads);
  Sprites()->GetSpriteData(cString(u"0"));
  EXPECT_EQ(capture.CountAsserts(), reads + 1);
  EXPECT_EQ(Sprites()->GetReleasedCount(), SpriteManager::kMaxParkedSprites);
}

TEST_F(SpriteManagerTest, DestroyingTheManagerReportsHandlesStillOut) {
  boost::shared_ptr<SpriteData> kept = Sprites()->GetSpriteData(cString(u"Walker"));
  Sprites()->GetSpriteData(cString(u"Other"));  // released at once
  cDebugOutputCapture capture;
  SpriteManager::DestroyInstance();
  EXPECT_TRUE(capture.Contains("Failing to destroy sprite manager\n"));
  EXPECT_TRUE(capture.Contains("There are 1 sprites still allocate:\n"));
  EXPECT_TRUE(capture.Contains("    Walker\n"));
  EXPECT_TRUE(capture.Contains("Cant destroy sprite manager. Sprites still in use"));
  // The handle outlives the manager and deletes its data itself.
  EXPECT_NE(kept->FindAnimation(cString(u"walk")), nullptr);
  kept.reset();
}

}  // namespace
