// The bitmap cache from the loading thread and the main thread at once, past its budget
// (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/BitmapCache.h"
#include "zorn/PlatformFacts.h"

namespace {

// The main thread draws a picture that fills the whole budget under a caption, frame after
// frame, while the loading thread loads three more images over and over (an asset
// precache): the picture is decoded once and every frame finds both, the loader's images
// staying beside them past the budget while it uses them. Once the loader stops and two
// frames draw the caption alone, the cache is back within its budget.
TEST(BitmapCacheThreadTest, TheLoaderLoadsWhileFramesDrawPastTheBudget) {
  zorntest::ScratchFolder folder;
  zorntest::NullDevice device;
  OrinPlatformFacts facts;
  OrinPlatformFacts* previous = xPublishPlatformFacts(&facts);
  BitmapCache* cache = BitmapCache::GetInstance();
  cache->Clear();
  cache->set_size(2);
  zorntest::WriteFile("picture.png", zorntest::Png(1024, 512));  // the whole budget
  zorntest::WriteFile("caption.png", zorntest::Png(64, 64));
  for (const char* name : {"a.png", "b.png", "c.png"})
    zorntest::WriteFile(name, zorntest::Png(256, 320));
  cDebugOutputCapture capture;

  std::atomic<bool> stop(false);
  std::atomic<int> loaded(0);
  cThread loader([&] {
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (int i = 0; !stop; ++i) loaded += cache->load(names[i % 3]).texture ? 1 : 0;
  });
  int drawn = 0;
  for (int frame = 0; frame < 200; ++frame) {
    facts.BeginFrame();
    const BitmapEntry picture = cache->load(u"picture.png");
    const BitmapEntry caption = cache->load(u"caption.png");
    drawn += picture.texture && caption.texture && picture.width == 1024 ? 1 : 0;
  }
  stop = true;
  loader.Join();
  EXPECT_EQ(drawn, 200);
  EXPECT_GT(loaded.load(), 0);
  EXPECT_EQ(zorntest::CountOf(capture.GetText(), "BitmapCache: added picture.png"), 1);

  for (int frame = 0; frame < 3; ++frame) {
    facts.BeginFrame();
    EXPECT_TRUE(cache->load(u"caption.png").texture);
  }
  EXPECT_GE(cache->GetFreeSpace(), 0);
  EXPECT_FALSE(cache->is_loaded(u"picture.png"));
  cache->Clear();
  cache->set_size(BitmapCache::kDefaultMegabytes);
  xPublishPlatformFacts(previous);
}

}  // namespace
