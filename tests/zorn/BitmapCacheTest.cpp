#include "zorn/BitmapCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "tests/zorn/ZornTestSupport.h"
#include "zorn/PlatformFacts.h"

namespace {

constexpr int32_t MB = 1048576;

uint32_t g_now = 5000;
uint32_t Now() { return g_now; }

// The first pixels of level 0, as A8R8G8B8 values.
std::vector<uint32_t> FirstPixels(IDirect3DTexture9* texture, int count) {
  std::vector<uint32_t> pixels;
  D3DLOCKED_RECT locked{};
  if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return pixels;
  const uint32_t* row = static_cast<const uint32_t*>(locked.pBits);
  pixels.assign(row, row + count);
  texture->UnlockRect(0);
  return pixels;
}

// A PNG of two pixels a row: magenta, then red.
zorntest::Bytes MagentaAndRed() {
  const uint8_t raw[] = {255, 0, 255, 255, 255, 0, 0, 255};
  zorntest::Bytes out;
  stbi_write_png_to_func(zorntest::AppendBytes, &out, 2, 1, 4, raw, 8);
  return out;
}

class BitmapCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cTimer::SetSystemTimeSource(&Now);
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    m_cache = BitmapCache::GetInstance();
    m_cache->Clear();
    m_cache->set_size(BitmapCache::kDefaultMegabytes);
  }
  void TearDown() override {
    m_cache->Clear();
    m_cache->set_size(BitmapCache::kDefaultMegabytes);
    xPublishPlatformFacts(m_previousFacts);
    cTimer::SetSystemTimeSource(nullptr);
  }
  // The frame renderer begins a frame.
  void NextFrame() { m_facts.BeginFrame(); }
  // Loads, then the clock moves on so the next load is more recent.
  BitmapEntry Load(const char16_t* name) {
    BitmapEntry entry = m_cache->load(name);
    g_now += 10;
    return entry;
  }
  // A PNG whose estimate is the MB given.
  void WriteMegabytes(const std::string& name, int megabytes) {
    zorntest::WriteFile(name, zorntest::Png(512, 512 * megabytes));
  }
  int32_t Used() const { return m_cache->GetCapacity() - m_cache->GetFreeSpace(); }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  OrinPlatformFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
  BitmapCache* m_cache = nullptr;
};

TEST_F(BitmapCacheTest, ImagesLoadWithMagentaTransparentAndTheirSourceSize) {
  zorntest::WriteFile("key.png", MagentaAndRed());
  zorntest::WriteFile("odd.png", zorntest::Png(640, 480));
  cDebugOutputCapture capture;
  BitmapEntry keyed = Load(u"key.png");
  ASSERT_TRUE(keyed.texture);
  EXPECT_EQ(FirstPixels(keyed.texture.get(), 2), (std::vector<uint32_t>{0x00000000u, 0xFFFF0000u}));
  EXPECT_EQ(keyed.width, 2);
  EXPECT_EQ(keyed.height, 1);
  EXPECT_EQ(keyed.size, 8);

  BitmapEntry odd = Load(u"odd.png");
  EXPECT_EQ(odd.size, 1228800);
  EXPECT_EQ(odd.width, 640);
  EXPECT_EQ(odd.height, 480);
  EXPECT_EQ(m_cache->size_of(u"odd.png"), 1228800);
  EXPECT_TRUE(capture.Contains("BitmapCache: added odd.png with size 1200 kb (cache: 1200 kb)"));
  EXPECT_FALSE(capture.Contains("nonstandard size")) << "a trace, which prints nothing";
  EXPECT_EQ(Used(), 1228808);
}

TEST_F(BitmapCacheTest, AnExistingDdsIsLoadedInPlaceWithoutColourKeyAndChargedItsLength) {
  zorntest::WriteFile("menu.png", MagentaAndRed());
  const zorntest::Bytes dds = zorntest::Dds(4, 4, 0xFFFF00FFu);
  zorntest::WriteFile("menu.dds", dds);
  cDebugOutputCapture capture;
  BitmapEntry entry = Load(u"menu.png");
  EXPECT_TRUE(capture.Contains("using alternative file: menu.dds"));
  EXPECT_EQ(entry.size, int32_t(dds.size()));
  EXPECT_EQ(FirstPixels(entry.texture.get(), 1), std::vector<uint32_t>{0xFFFF00FFu});
  EXPECT_TRUE(m_cache->is_loaded(u"menu.png")) << "kept under the name asked for";
}

// Where an image is found (as spelt, in another letter case, through its "dds" twin,
// or only on the disk, as a symbolic link the search path does not show), and that a
// missing one is reported once, by its own name.
TEST_F(BitmapCacheTest, ImagesAreFoundWhereverAFileOpenFindsThem) {
  zorntest::WriteFile("plain.png", zorntest::Png(2, 2));
  zorntest::WriteFile("Mixed/Case.PNG", zorntest::Png(8, 4));
  zorntest::WriteFile("twin.dds", zorntest::Dds(4, 4, 0xFF00FF00u));
  zorntest::WriteFile("other/SHADE.dds", zorntest::Dds(8, 8, 0xFF00FF00u));
  zorntest::WriteFile("real/linked.png", zorntest::Png(4, 2));
  ASSERT_EQ(symlink((m_folder.root() + "/real/linked.png").c_str(), "Linked.png"), 0);
  const struct {
    const char16_t* name;
    int16_t width;  // 0: not loaded
  } cases[] = {
      {u"plain.png", 2},         {u"mixed/CASE.png", 8}, {u"twin.png", 4},
      {u"Other/Shade.png", 8},   {u"Linked.png", 4},     {u"vanished.png", 0},
      {u"Gone/vanished.png", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(cString(c.name).ToUTF8());
    cDebugOutputCapture capture;
    const BitmapEntry entry = Load(c.name);
    EXPECT_EQ(entry.width, c.width);
    EXPECT_EQ(bool(entry.texture), c.width != 0);
    const std::string name = cString(c.name).ToUTF8();
    EXPECT_EQ(capture.Contains("Could not read file " + name + "\n"), c.width == 0);
    EXPECT_FALSE(
        capture.Contains("Could not read file " + name.substr(0, name.size() - 3) + "dds"));
  }
}

// An image is charged its pixels: from its header (any JPEG frame, whatever segments come
// first), or once decoded where the header gives no estimate (another format D3DX reads).
TEST_F(BitmapCacheTest, ImagesAreChargedTheirPixelsWithOrWithoutAnEstimate) {
  zorntest::Bytes exif = zorntest::Jpeg(8, 8);
  exif[3] = 0xE1;  // no JFIF segment
  zorntest::WriteFile("photo.jpg", exif);
  zorntest::WriteFile("progressive.jpg", zorntest::ProgressiveJpeg(40, 24));
  zorntest::Bytes tga;
  const uint8_t raw[] = {10, 20, 30, 255, 10, 20, 30, 255};
  stbi_write_tga_to_func(zorntest::AppendBytes, &tga, 2, 1, 4, raw);
  zorntest::WriteFile("x.tga", tga);
  cDebugOutputCapture capture;
  const struct {
    const char16_t* name;
    int width, height;
  } cases[] = {{u"photo.jpg", 8, 8}, {u"progressive.jpg", 40, 24}, {u"x.tga", 2, 1}};
  int32_t charged = 0;
  for (const auto& c : cases) {
    BitmapEntry entry = Load(c.name);
    EXPECT_TRUE(entry.texture) << cString(c.name);
    EXPECT_EQ(entry.width, c.width) << cString(c.name);
    EXPECT_EQ(entry.size, c.width * c.height * 4) << cString(c.name);
    charged += c.width * c.height * 4;
  }
  const std::string text = capture.GetText();
  EXPECT_NE(text.find("Unknown image format"), std::string::npos);
  EXPECT_EQ(text.find("Unknown image format"), text.rfind("Unknown image format"))
      << "reported once, by the eviction estimate";
  EXPECT_EQ(Used(), charged);
}

// Progressive JPEGs stay within the budget: the oldest make room for the newest.
TEST_F(BitmapCacheTest, ProgressiveJpegsStayWithinTheBudget) {
  m_cache->set_size(1);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    zorntest::WriteFile(name, zorntest::ProgressiveJpeg(256, 256));
    ASSERT_TRUE(Load(cString(name.c_str()).GetString()).texture) << name;
    EXPECT_EQ(m_cache->size_of(cString(name.c_str())), 262144) << name;
    EXPECT_LE(Used(), 1 * MB);
  }
  EXPECT_FALSE(m_cache->is_loaded(u"p0.jpg"));
  EXPECT_FALSE(m_cache->is_loaded(u"p1.jpg"));
  EXPECT_TRUE(m_cache->is_loaded(u"p5.jpg"));
  EXPECT_EQ(Used(), 1 * MB);
}

// An image whose header says nothing of its size is refused once its pixels are found to
// cost more than the whole budget.
TEST_F(BitmapCacheTest, AnImageWithoutAnEstimateLargerThanTheBudgetIsRefusedOnceDecoded) {
  m_cache->set_size(1);
  std::vector<uint8_t> raw(size_t(1024) * 512 * 4, 200);
  zorntest::Bytes tga;
  stbi_write_tga_to_func(zorntest::AppendBytes, &tga, 1024, 512, 4, raw.data());
  zorntest::WriteFile("wide.tga", tga);
  cDebugOutputCapture capture;
  EXPECT_FALSE(Load(u"wide.tga").texture);
  EXPECT_TRUE(
      capture.Contains("Image file wide.tga needs 2097152 bytes, more than 1048576; refused"))
      << capture.GetText();
  EXPECT_EQ(Used(), 0);
}

TEST_F(BitmapCacheTest, UnreadableNamesGiveTheEmptyEntry) {
  zorntest::WriteFile("broken.png", std::string("\x89PNG and then no image at all, only words"));
  zorntest::WriteFile("old.dsf", std::string("DS"));
  cDebugOutputCapture capture;
  for (const char16_t* name : {u"", u"missing.png", u"broken.png"}) {
    BitmapEntry entry = Load(name);
    EXPECT_FALSE(entry.texture);
    EXPECT_EQ(entry.width, 0);
    EXPECT_FALSE(m_cache->is_loaded(name));
  }
  EXPECT_EQ(capture.CountAsserts(), 0);
  EXPECT_FALSE(Load(u"old.dsf").texture);
  EXPECT_TRUE(capture.Contains("DS files cannot be loaded on PC unless it is running the DS_EMU!"));
  EXPECT_EQ(Used(), 0);
}

// A name that could not be loaded is not searched for again on every draw: the file
// that appears afterwards is seen only once the failure is let go.
TEST_F(BitmapCacheTest, AFailedNameIsNotSearchedAgainUntilRemovedClearedOrResized) {
  const struct {
    const char* how;
    std::function<void(BitmapCache&)> forget;
  } cases[] = {
      {"remove", [](BitmapCache& cache) { cache.remove(u"late.png"); }},
      {"Clear", [](BitmapCache& cache) { cache.Clear(); }},
      {"set_size", [](BitmapCache& cache) { cache.set_size(BitmapCache::kDefaultMegabytes); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::remove("late.png");
    std::remove("late.dds");
    for (int draw = 0; draw < 3; ++draw) EXPECT_FALSE(Load(u"late.png").texture);
    EXPECT_TRUE(m_cache->has_failed(u"late.png"));
    zorntest::WriteFile("late.png", zorntest::Png(2, 2));
    EXPECT_FALSE(Load(u"late.png").texture) << "remembered as failed";
    c.forget(*m_cache);
    EXPECT_FALSE(m_cache->has_failed(u"late.png"));
    EXPECT_TRUE(Load(u"late.png").texture);
    m_cache->Clear();
  }
}

// A change of the search path may bring a failed name's file: every failure is forgotten
// when an entry is added or removed. Until then a failed name drawn on every frame is not
// looked for again.
TEST_F(BitmapCacheTest, FailuresAreForgottenWhenTheSearchPathChanges) {
  cArchiveSystem* archives = cArchiveSystem::GetInstance();
  const cString pack(m_folder.root() + "/pack");
  for (int draw = 0; draw < 3; ++draw) EXPECT_FALSE(Load(u"late.png").texture);
  zorntest::WriteFile("pack/late.png", zorntest::Png(2, 2));
  EXPECT_FALSE(Load(u"late.png").texture) << "remembered as failed";
  EXPECT_TRUE(m_cache->has_failed(u"late.png"));
  ASSERT_TRUE(archives->AddSearchPath(pack, false));
  EXPECT_FALSE(m_cache->has_failed(u"late.png"));
  EXPECT_TRUE(Load(u"late.png").texture) << "found in the folder added";

  m_cache->remove(u"late.png");
  EXPECT_FALSE(Load(u"other.png").texture);
  EXPECT_TRUE(m_cache->has_failed(u"other.png"));
  zorntest::WriteFile("other.png", zorntest::Png(2, 2));
  ASSERT_TRUE(archives->RemoveSearchPath(pack));
  EXPECT_FALSE(m_cache->has_failed(u"other.png"));
  EXPECT_TRUE(Load(u"other.png").texture);
  EXPECT_FALSE(Load(u"late.png").texture) << "gone with the folder";
}

// An image file longer than the whole budget is refused before it is read and named in
// the log, however small its image: a real image followed by megabytes of zeros was read
// whole. The failure is remembered.
TEST_F(BitmapCacheTest, AnImageFileLongerThanTheBudgetIsRefusedUnreadAndNamed) {
  m_cache->set_size(1);
  zorntest::Bytes padded = zorntest::Png(4, 4);
  padded.resize(size_t(MB) + 1, 0);
  zorntest::WriteFile("padded.png", padded);
  zorntest::Bytes fits = zorntest::Png(4, 4);
  fits.resize(size_t(MB), 0);
  zorntest::WriteFile("fits.png", fits);
  cDebugOutputCapture capture;
  EXPECT_FALSE(Load(u"padded.png").texture);
  EXPECT_TRUE(
      capture.Contains("Image file padded.png is 1048577 bytes, more than 1048576; refused"))
      << capture.GetText();
  EXPECT_TRUE(m_cache->has_failed(u"padded.png"));
  EXPECT_EQ(Used(), 0);
  EXPECT_TRUE(Load(u"fits.png").texture) << "a file as long as the budget is read";
}

// Images the device can not read and images over the whole budget (a small file whose
// pixels need more) are named once and remembered too; without a device nothing is, since
// the same file may load once there is one.
TEST_F(BitmapCacheTest, UnreadableAndOversizedImagesAreRememberedButNotWithoutADevice) {
  cDebugOutputCapture capture;
  zorntest::WriteFile("broken.png", std::string("\x89PNG and then no image at all, only words"));
  EXPECT_FALSE(Load(u"broken.png").texture);
  EXPECT_TRUE(m_cache->has_failed(u"broken.png"));
  zorntest::Bytes cut = zorntest::Png(4, 4);
  cut.resize(33);  // the signature and the header of a 4 x 4 image, then no image
  cut.insert(cut.end(), {'n', 'o', ' ', 'd', 'a', 't', 'a'});
  zorntest::WriteFile("cut.png", cut);
  EXPECT_FALSE(Load(u"cut.png").texture);
  EXPECT_TRUE(m_cache->has_failed(u"cut.png"));
  EXPECT_TRUE(capture.Contains("Could not read file cut.png")) << capture.GetText();
  m_cache->set_size(1);
  WriteMegabytes("huge.png", 3);
  EXPECT_FALSE(Load(u"huge.png").texture);
  EXPECT_TRUE(m_cache->has_failed(u"huge.png"));
  EXPECT_TRUE(
      capture.Contains("Image file huge.png needs 3145728 bytes, more than 1048576; "
                       "refused"))
      << capture.GetText();
  m_cache->set_size(BitmapCache::kDefaultMegabytes);
  m_cache->forget_failure(u"cut.png");
  capture.Clear();
  EXPECT_FALSE(Load(u"cut.png").texture);
  EXPECT_EQ(capture.GetText(), "") << "each is named once";

  zorntest::WriteFile("fine.png", zorntest::Png(2, 2));
  zorn::set_d3d_device(nullptr);
  EXPECT_FALSE(Load(u"fine.png").texture);
  EXPECT_FALSE(m_cache->has_failed(u"fine.png"));
  zorn::set_d3d_device(m_device.get());
  EXPECT_TRUE(Load(u"fine.png").texture);
}

TEST_F(BitmapCacheTest, EvictionTakesTheOldestUntilTheirSizesAloneReachTheNeed) {
  m_cache->set_size(4);
  WriteMegabytes("a.png", 1);
  WriteMegabytes("b.png", 1);
  WriteMegabytes("c.png", 1);
  WriteMegabytes("d.png", 2);
  Load(u"a.png");
  Load(u"b.png");
  Load(u"c.png");
  ASSERT_EQ(m_cache->GetFreeSpace(), 1 * MB);
  ASSERT_TRUE(Load(u"d.png").texture);
  EXPECT_FALSE(m_cache->is_loaded(u"a.png"));
  EXPECT_FALSE(m_cache->is_loaded(u"b.png")) << "evicted although 1 MB more would have done";
  EXPECT_TRUE(m_cache->is_loaded(u"c.png"));
  EXPECT_EQ(m_cache->GetFreeSpace(), 1 * MB);
}

TEST_F(BitmapCacheTest, EntryThatAloneCoversTheNeedIsTakenByItself) {
  m_cache->set_size(4);
  WriteMegabytes("a.png", 1);
  WriteMegabytes("b.png", 2);
  WriteMegabytes("c.png", 1);
  WriteMegabytes("d.png", 2);
  Load(u"a.png");
  Load(u"b.png");
  Load(u"c.png");
  ASSERT_TRUE(Load(u"d.png").texture);
  EXPECT_TRUE(m_cache->is_loaded(u"a.png"));
  EXPECT_FALSE(m_cache->is_loaded(u"b.png"));
  EXPECT_TRUE(m_cache->is_loaded(u"c.png"));
}

TEST_F(BitmapCacheTest, BitmapLargerThanTheBudgetIsRefusedWithoutEvictingAnything) {
  m_cache->set_size(2);
  WriteMegabytes("a.png", 1);
  WriteMegabytes("huge.png", 3);
  Load(u"a.png");
  EXPECT_FALSE(Load(u"huge.png").texture);
  EXPECT_TRUE(m_cache->is_loaded(u"a.png"));
  EXPECT_EQ(Used(), 1 * MB);
}

// A picture that fills the whole budget drawn in the same frames as a caption (a font's
// glyph page): neither evicts the other, each is decoded once, and the caption's load past
// the budget is reported once. When the picture is no longer drawn, the cache goes back
// within its budget; an image larger than the whole budget is still refused.
TEST_F(BitmapCacheTest, ImagesDrawnInTheSameFramesAreDecodedOnceThoughTheyPassTheBudget) {
  m_cache->set_size(2);
  zorntest::WriteFile("picture.png", zorntest::Png(1024, 512));  // 2 MB: the whole budget
  zorntest::WriteFile("caption.png", zorntest::Png(64, 64));
  WriteMegabytes("wide.png", 3);
  cDebugOutputCapture capture;
  for (int frame = 0; frame < 8; ++frame) {
    NextFrame();
    ASSERT_TRUE(Load(u"picture.png").texture);
    ASSERT_TRUE(Load(u"caption.png").texture);
  }
  const std::string log = capture.GetText();
  EXPECT_EQ(zorntest::CountOf(log, "BitmapCache: added picture.png"), 1) << log;
  EXPECT_EQ(zorntest::CountOf(log, "BitmapCache: added caption.png"), 1) << log;
  EXPECT_EQ(zorntest::CountOf(log,
                              "Image file caption.png needs 16 KB, and those in use hold 2048 KB "
                              "of the bitmap cache's budget of 2048 KB; loaded past it\n"),
            1)
      << log;
  EXPECT_EQ(Used(), 2 * MB + 16384);
  EXPECT_FALSE(Load(u"wide.png").texture);
  EXPECT_TRUE(capture.Contains("Image file wide.png needs 3145728 bytes, more than 2097152"));

  // The caption alone: two frames later the picture has gone idle, and goes.
  for (int frame = 0; frame < 3; ++frame) {
    NextFrame();
    Load(u"caption.png");
  }
  EXPECT_FALSE(m_cache->is_loaded(u"picture.png"));
  EXPECT_TRUE(m_cache->is_loaded(u"caption.png"));
  EXPECT_EQ(Used(), 16384);
}

// Room is made from the images the last two frames did not draw, least recently used
// first; with none left, the load goes past the budget, and the cache goes back within it
// at the first look-up of each later frame, giving up the idle images least recently used
// first and only as far as the budget needs. A smaller budget set while images are drawn
// waits for them to go idle in the same way.
TEST_F(BitmapCacheTest, OnlyImagesTheLastTwoFramesDrewStayPastTheBudget) {
  m_cache->set_size(3);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
    WriteMegabytes(name, 1);
  NextFrame();
  Load(u"a.png");
  Load(u"b.png");
  NextFrame();
  Load(u"c.png");
  NextFrame();
  Load(u"d.png");  // a and b are idle: a, the older, goes
  EXPECT_FALSE(m_cache->is_loaded(u"a.png"));
  EXPECT_TRUE(m_cache->is_loaded(u"b.png"));
  Load(u"c.png");
  Load(u"e.png");  // b goes
  EXPECT_FALSE(m_cache->is_loaded(u"b.png"));
  cDebugOutputCapture capture;
  ASSERT_TRUE(Load(u"f.png").texture);  // c, d and e are drawn in this frame
  EXPECT_EQ(Used(), 4 * MB);
  EXPECT_TRUE(
      capture.Contains("Image file f.png needs 1024 KB, and those in use hold 3072 KB of the "
                       "bitmap cache's budget of 3072 KB; loaded past it\n"));
  NextFrame();
  Load(u"f.png");
  EXPECT_EQ(Used(), 4 * MB) << "c, d and e were drawn in the frame before";
  NextFrame();
  Load(u"f.png");
  Load(u"e.png");
  EXPECT_EQ(Used(), 3 * MB);
  EXPECT_FALSE(m_cache->is_loaded(u"d.png")) << "the least recently used";
  for (const char16_t* name : {u"c.png", u"e.png", u"f.png"})
    EXPECT_TRUE(m_cache->is_loaded(name)) << cString(name).ToUTF8();

  m_cache->set_size(1);
  EXPECT_FALSE(m_cache->is_loaded(u"c.png"));
  EXPECT_EQ(m_cache->GetFreeSpace(), -1 * MB) << "e and f are drawn in this frame";
  NextFrame();
  Load(u"f.png");
  EXPECT_EQ(m_cache->GetFreeSpace(), -1 * MB) << "e was drawn in the frame before";
  NextFrame();
  Load(u"f.png");
  EXPECT_EQ(m_cache->GetFreeSpace(), 0);
  EXPECT_FALSE(m_cache->is_loaded(u"e.png"));
  EXPECT_EQ(zorntest::CountOf(capture.GetText(), "loaded past it"), 1) << capture.GetText();
}

// Images loaded ahead of their draw (a loader's jobs) stay however many frames pass before
// the draw, past the budget when they must (each reported once), and are not loaded
// again when drawn; once drawn they go idle as any other, and a handle's size query does
// not count as a draw. Their owner letting one go (remove) ends it at once.
TEST_F(BitmapCacheTest, ImagesLoadedAheadStayUntilDrawnThenGoIdleAsOthers) {
  m_cache->set_size(2);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) WriteMegabytes(name, 1);
  cDebugOutputCapture capture;
  for (const char16_t* name : {u"a.png", u"b.png", u"c.png"}) {
    NextFrame();
    ASSERT_TRUE(m_cache->load_ahead(name).texture);
    g_now += 10;
    NextFrame();
    NextFrame();
  }
  EXPECT_EQ(Used(), 3 * MB);
  EXPECT_EQ(m_cache->GetAheadBytes(), 3 * MB);
  EXPECT_EQ(zorntest::CountOf(capture.GetText(),
                              "c.png needs 1024 KB, and those in use hold 2048 KB of the "
                              "bitmap cache's budget of 2048 KB; loaded past it\n"),
            1)
      << capture.GetText();
  EXPECT_EQ(m_cache->find_loaded(u"a.png").width, 512);
  for (int frame = 0; frame < 3; ++frame) {
    NextFrame();
    Load(u"d.png");  // past the budget: the trims of these frames leave a, b and c alone
  }
  for (const char16_t* name : {u"a.png", u"b.png", u"c.png"})
    EXPECT_TRUE(m_cache->is_loaded(name)) << cString(name).ToUTF8();

  NextFrame();
  for (const char16_t* name : {u"a.png", u"b.png", u"c.png"}) Load(name);
  EXPECT_EQ(m_cache->GetAheadBytes(), 0);
  EXPECT_EQ(zorntest::CountOf(capture.GetText(), "BitmapCache: added"), 4) << capture.GetText();
  m_cache->load_ahead(u"a.png");
  m_cache->remove(u"a.png");
  EXPECT_EQ(m_cache->GetAheadBytes(), 0);
  for (int frame = 0; frame < 3; ++frame) {
    NextFrame();
    Load(u"d.png");
  }
  EXPECT_FALSE(m_cache->is_loaded(u"b.png"));
  EXPECT_TRUE(m_cache->is_loaded(u"d.png"));
  EXPECT_LE(Used(), 2 * MB);
}

// Images loaded ahead and not drawn hold at most four budgets together: past that, the
// least recently used of them are no longer kept for their draw, and go once idle.
TEST_F(BitmapCacheTest, ImagesLoadedAheadHoldAtMostFourBudgets) {
  m_cache->set_size(1);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "ahead" + std::to_string(i) + ".png";
    WriteMegabytes(name, 1);
    NextFrame();
    ASSERT_TRUE(m_cache->load_ahead(cString(name.c_str())).texture) << name;
    g_now += 10;
    NextFrame();
    NextFrame();
  }
  EXPECT_EQ(m_cache->GetAheadBytes(), 4 * MB);
  EXPECT_FALSE(m_cache->is_loaded(u"ahead0.png")) << "no longer held, and idle";
  EXPECT_FALSE(m_cache->is_loaded(u"ahead1.png"));
  for (int i = 2; i < 6; ++i) {
    const std::string name = "ahead" + std::to_string(i) + ".png";
    EXPECT_TRUE(m_cache->is_loaded(cString(name.c_str()))) << name;
  }
  EXPECT_EQ(Used(), 4 * MB);
}

TEST_F(BitmapCacheTest, ResizingInUseKeepsTheAccountingAndEvictsTheOldestToFit) {
  WriteMegabytes("a.png", 1);
  WriteMegabytes("b.png", 1);
  Load(u"a.png");
  Load(u"b.png");
  m_cache->set_size(1);
  EXPECT_FALSE(m_cache->is_loaded(u"a.png"));
  EXPECT_TRUE(m_cache->is_loaded(u"b.png"));
  EXPECT_EQ(m_cache->GetCapacity(), 1 * MB);
  EXPECT_EQ(m_cache->GetFreeSpace(), 0);
  m_cache->set_size(8);
  EXPECT_EQ(m_cache->GetFreeSpace(), 7 * MB);
}

TEST_F(BitmapCacheTest, NamesAreKeysAsGivenAndRemovalOfAnAbsentNameOnlyLogs) {
  zorntest::WriteFile("a.png", zorntest::Png(2, 2));
  BitmapEntry lower = Load(u"a.png");
  BitmapEntry upper = Load(u"A.png");
  ASSERT_TRUE(lower.texture && upper.texture);
  EXPECT_NE(lower.texture.get(), upper.texture.get());
  EXPECT_EQ(Used(), 32);
  cDebugOutputCapture capture;
  m_cache->remove(u"nothing.png");
  EXPECT_TRUE(capture.Contains("BitmapCache removed nothing.png (cache holds 0 KB)"));
  EXPECT_EQ(Used(), 32);
  m_cache->remove(u"A.png");
  EXPECT_TRUE(m_cache->is_loaded(u"a.png"));
  EXPECT_FALSE(m_cache->is_loaded(u"A.png"));
  EXPECT_EQ(Used(), 16);
}

TEST_F(BitmapCacheTest, ClearRemovesEveryEntryAndCopiesKeepTheirTexture) {
  zorntest::WriteFile("a.png", zorntest::Png(2, 2));
  zorntest::WriteFile("b.png", zorntest::Png(2, 2));
  BitmapEntry held = Load(u"a.png");
  Load(u"b.png");
  cDebugOutputCapture capture;
  m_cache->Clear();
  EXPECT_TRUE(zorntest::InOrder(capture.GetText(), {"BitmapCache removed", "BitmapCache removed"}));
  EXPECT_FALSE(m_cache->is_loaded(u"a.png"));
  EXPECT_EQ(Used(), 0);
  ASSERT_TRUE(held.texture);
  EXPECT_EQ(plat::d3d9::ReferenceCount(held.texture.get()), 1u) << "the copy's own reference";
  EXPECT_EQ(FirstPixels(held.texture.get(), 1).size(), 1u);
  EXPECT_TRUE(Load(u"a.png").texture) << "loaded again on the next use";
}

TEST_F(BitmapCacheTest, CopiesStayValidWhileAnotherThreadEvicts) {
  m_cache->set_size(1);
  for (const char* name : {"a.png", "b.png", "c.png"})
    zorntest::WriteFile(name, zorntest::Png(256, 320));  // 320 KB each: three do not fit
  cArchiveSystem::GetInstance();  // before the second thread, as at the game's start-up
  std::atomic<bool> stop(false);
  cThread loader([&] {
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (int i = 0; !stop; ++i) m_cache->load(names[i % 3]);
  });
  int drawn = 0;
  for (int i = 0; i < 300; ++i) {
    BitmapEntry entry = m_cache->load(i % 2 ? u"a.png" : u"c.png");
    if (entry.texture) {
      D3DSURFACE_DESC desc{};
      entry.texture->GetLevelDesc(0, &desc);
      EXPECT_EQ(desc.Width, 256u);
      ++drawn;
    }
  }
  stop = true;
  loader.Join();
  EXPECT_EQ(drawn, 300);
  EXPECT_LE(Used(), 1 * MB);
}

}  // namespace
