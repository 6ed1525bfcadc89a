// The bitmap cache from the loading thread and the main thread at once: past its budget,
// and while one of them decodes a picture (also run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "tests/zorn/HoldingDevice.h"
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
  // The search path is there before the loading thread starts, as the game's start-up makes
  // it: its singleton is not made from two threads at once.
  cArchiveSystem::GetInstance();

  std::atomic<bool> stop(false);
  std::atomic<int> loaded(0);
  cThread loader([&] {
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (int i = 0; !stop; ++i) loaded += cache->load(names[i % 3]).texture ? 1 : 0;
  });
  // At least 200 frames, and on until the loader has loaded each of its images a few times
  // beside them, however late it gets the processor on a loaded machine (a minute at the
  // most).
  int frames = 0;
  int drawn = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (; frames < 200 || (loaded < 9 && std::chrono::steady_clock::now() < end); ++frames) {
    facts.BeginFrame();
    const BitmapEntry picture = cache->load(u"picture.png");
    const BitmapEntry caption = cache->load(u"caption.png");
    drawn += picture.texture && caption.texture && picture.width == 1024 ? 1 : 0;
  }
  stop = true;
  loader.Join();
  EXPECT_EQ(drawn, frames);
  EXPECT_GE(loaded.load(), 9);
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

// Waits until the condition holds; false after a minute.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class BitmapCacheDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = xPublishPlatformFacts(&m_facts);
    m_cache->Clear();
    zorntest::WriteFile("picture.png", zorntest::Png(256, 128));
    zorntest::WriteFile("caption.png", zorntest::Png(16, 16));
    // The screen's own text was drawn before the load began.
    m_facts.BeginFrame();
    ASSERT_TRUE(m_cache->load(u"caption.png").texture);
    m_device->Hold(256);
  }
  void TearDown() override {
    m_device->LetGo();
    m_cache->Clear();
    xPublishPlatformFacts(m_previous);
  }
  // The loading thread loads the picture ahead of its draw; answers once its decode is
  // held.
  bool StartLoader() {
    m_loader.reset(new cThread([this] { m_loaded = m_cache->load_ahead(u"picture.png"); }));
    return m_device->WaitUntilHolding();
  }
  void JoinLoader() {
    m_device->LetGo();
    m_loader->Join();
  }

  zorntest::ScratchFolder m_folder;
  zorntest::HeldDevice m_device;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previous = nullptr;
  BitmapCache* m_cache = BitmapCache::GetInstance();
  std::unique_ptr<cThread> m_loader;
  BitmapEntry m_loaded;
  cDebugOutputCapture m_capture;
};

// While the loading thread decodes a picture, the main thread's frames look up the images
// they draw and find them (the cache's mutex is not held through the decode); a look-up of
// the picture itself, from a third thread, waits for that decode and shares its texture:
// the picture is decoded once.
TEST_F(BitmapCacheDecodeTest, FramesGoOnWhileAPictureDecodesAndItIsDecodedOnce) {
  ASSERT_TRUE(StartLoader());
  int drawnWhileDecoding = 0;
  for (int frame = 0; frame < 5; ++frame) {
    m_facts.BeginFrame();
    EXPECT_TRUE(m_cache->load(u"caption.png").texture);
    EXPECT_FALSE(m_cache->is_loaded(u"picture.png"));
    drawnWhileDecoding += m_device->IsHolding() ? 1 : 0;
  }
  EXPECT_EQ(drawnWhileDecoding, 5) << "the frames waited for the decode";

  BitmapEntry drawn;
  cThread drawer([&] { drawn = m_cache->load(u"picture.png"); });
  EXPECT_TRUE(WaitFor([&] { return m_cache->GetWaitingLookups() == 1; }));
  JoinLoader();
  drawer.Join();
  ASSERT_TRUE(m_loaded.texture);
  EXPECT_EQ(drawn.texture.get(), m_loaded.texture.get());
  EXPECT_EQ(drawn.width, 256);
  EXPECT_EQ(m_device->Creations(256), 1);
  EXPECT_EQ(zorntest::CountOf(m_capture.GetText(), "BitmapCache: added picture.png"), 1);
}

// A picture let go while it decodes (its handle unloaded, the cache cleared at a device
// loss) is not kept when its decode ends: the loader has its own copy for its call, and
// nothing stays charged or held for a draw.
TEST_F(BitmapCacheDecodeTest, APictureLetGoWhileItDecodesIsNotKept) {
  const struct {
    const char* how;
    std::function<void(BitmapCache&)> letGo;
  } cases[] = {
      {"remove", [](BitmapCache& cache) { cache.remove(u"picture.png"); }},
      {"Clear", [](BitmapCache& cache) { cache.Clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    m_device->Hold(256);
    ASSERT_TRUE(StartLoader());
    c.letGo(*m_cache);
    JoinLoader();
    EXPECT_TRUE(m_loaded.texture);
    EXPECT_FALSE(m_cache->is_loaded(u"picture.png"));
    EXPECT_EQ(m_cache->GetAheadBytes(), 0);
    EXPECT_EQ(m_cache->GetFreeSpace(), m_cache->GetCapacity() - m_cache->size_of(u"caption.png"));
    EXPECT_TRUE(m_cache->load(u"picture.png").texture) << "a draw loads it again";
    m_cache->remove(u"picture.png");
  }
}

}  // namespace
