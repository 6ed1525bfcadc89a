/*
 * Exercises the process-wide texture cache through its free functions: what a load is charged,
 * which entries give way when room is short, and how files that cannot be loaded are handled.
 * Images are written to a scratch folder, loaded through the fixture, and judged by the bytes
 * left, the handles returned or the debug log. Age is measured on a game clock fed by g_now, and
 * the fixture's Load moves that clock on after each load so that successive loads differ in age.
 * The cache outlives a single test, so the fixture empties it and resets its capacity before and
 * after.
 */
#include "zorn/texture_cache.h"

#include <gtest/gtest.h>

#include <atomic>

#include "foundation/Debug.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

using zorn::texture_kind;
using zorn::caching::clear_texture_cache;
using zorn::caching::is_texture_cached;
using zorn::caching::load_texture;
using zorn::caching::set_texture_cache_size;
using zorn::caching::texture_cache_size;
using zorn::caching::texture_cache_size_left;

constexpr uint32_t KB = 1024;

uint32_t g_now = 1000;
uint32_t Now() { return g_now; }

class TextureCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_texture_cache();
    set_texture_cache_size(4096);
    // The time source goes in before the clock starts, so that the clock begins at g_now.
    cTimer::SetSystemTimeSource(&Now);
    xGetGameClock().Start();
  }
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the cache lets go of its
    // textures while m_device still exists.
    clear_texture_cache();
    set_texture_cache_size(4096);
    cTimer::SetSystemTimeSource(nullptr);
  }
  // The game clock moves on, so the next load or lookup is the most recent.
  void Tick() {
    g_now += 10;
    xGetGameClock().Update();
  }
  // A PNG whose estimate is the KB given: 256 pixels a row.
  void WritePng(const std::string& name, uint32_t kilobytes) {
    // A row is 256 x 4 bytes = 1 KB, so the height in pixels equals the size in KB: 250 gives a
    // 256 x 250 image charged 250 KB.
    zorntest::WriteFile(name, zorntest::Png(256, int(kilobytes)));
  }
  boost::shared_ptr<zorn::abstract_texture> Load(const char16_t* name,
                                                 texture_kind kind = texture_kind::plain) {
    boost::shared_ptr<zorn::abstract_texture> texture = load_texture(name, kind);
    Tick();
    return texture;
  }
  // Division drops a remainder below 1024 bytes, so tests with uneven sizes compare bytes instead.
  uint32_t UsedKB() const { return (texture_cache_size() - texture_cache_size_left()) / KB; }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
};

// 1024 x 1024 x 4 bytes is 4096 KB, exactly the capacity: a perfect fit must be accepted and leave
// 0. With nothing free, even a 1 KB texture pushes the big one out.
TEST_F(TextureCacheTest, ALargeTextureFillsTheCacheAndTheNextEvictsIt) {
  zorntest::WriteFile("big.png", zorntest::Png(1024, 1024));
  WritePng("small.png", 1);
  cDebugOutputCapture capture;
  ASSERT_TRUE(Load(u"big.png"));
  EXPECT_EQ(texture_cache_size_left(), 0u);
  EXPECT_TRUE(capture.Contains(
      "zorn::caching::detail::texture_objecter::load_object: (4096kb) loaded file big.png, with "
      "size 4096kb"));
  ASSERT_TRUE(Load(u"small.png"));
  EXPECT_FALSE(is_texture_cached(u"big.png", texture_kind::plain));
  EXPECT_TRUE(
      capture.Contains("zorn::caching::detail::texture_objecter::unload_object: (4096kb) "
                       "big.png"));
  EXPECT_EQ(UsedKB(), 1u);
}

TEST_F(TextureCacheTest, KeysAreTheSimplifiedNameAndTheKind) {
  zorntest::WriteFile("a/b.png", zorntest::Png(4, 4));
  boost::shared_ptr<zorn::abstract_texture> first = Load(u"a/./b.png");
  ASSERT_TRUE(first);
  EXPECT_EQ(Load(u"a/b.png"), first);
  // Only a/b.png was written, yet this spelling must load too: finding the file ignores case while
  // the key does not, so the two spellings get separate entries.
  boost::shared_ptr<zorn::abstract_texture> other = Load(u"A/b.png");
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  // The kind is part of the key, so a caller wanting a cube is not handed the plain texture cached
  // under the same name.
  boost::shared_ptr<zorn::abstract_texture> cube = Load(u"a/b.png", texture_kind::cube);
  ASSERT_TRUE(cube);
  EXPECT_NE(cube, first);
  EXPECT_NE(boost::dynamic_pointer_cast<zorn::texture>(cube)->d3d_cube_texture(), nullptr);
}

TEST_F(TextureCacheTest, AnExistingDdsIsLoadedInPlaceAndChargedItsLength) {
  zorntest::WriteFile("x.png", zorntest::Png(64, 64));
  const zorntest::Bytes dds = zorntest::Dds(8, 8);
  zorntest::WriteFile("x.dds", dds);
  cDebugOutputCapture capture;
  boost::shared_ptr<zorn::abstract_texture> loaded = Load(u"x.png");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(capture.Contains(
      "zorn::caching::detail::texture_objecter::load_object: using alternative file: x.dds"));
  EXPECT_EQ(loaded->file_name(), cString(u"x.dds"));
  // The charge is the DDS file's length, not the 64 x 64 x 4 = 16384 bytes the PNG would be
  // estimated at.
  EXPECT_EQ(texture_cache_size() - texture_cache_size_left(), dds.size());
}

TEST_F(TextureCacheTest, UnreadableFilesGiveEmptyHandlesAndAreChargedNothing) {
  zorntest::WriteFile("x.tga", "not charged");
  // A PNG header that promises 16 x 16 pixels, and no image after it.
  zorntest::Bytes broken = zorntest::Png(16, 16);
  // The signature (8 bytes) and header chunk (25 bytes) survive within 40 bytes, so the dimensions
  // can be read but decoding fails. The failed load must leave no charge behind.
  broken.resize(40);
  zorntest::WriteFile("broken.png", broken);
  cDebugOutputCapture capture;
  EXPECT_FALSE(Load(u"x.tga"));
  // Equal first and last positions mean at most one report. They are also equal when the text is
  // absent, so the npos check below is needed as well.
  EXPECT_EQ(capture.GetText().find("Unknown image format"),
            capture.GetText().rfind("Unknown image format"))
      << "reported once: the file's size is estimated once for its load";
  EXPECT_NE(capture.GetText().find("Unknown image format"), std::string::npos);
  EXPECT_FALSE(Load(u"missing.png"));
  EXPECT_FALSE(Load(u"broken.png"));
  EXPECT_FALSE(is_texture_cached(u"broken.png", texture_kind::plain));
  EXPECT_EQ(texture_cache_size_left(), texture_cache_size());
}

TEST_F(TextureCacheTest, EvictionTakesTheOldestEntryThatAloneMakesRoomElseTheOldestTogether) {
  struct Case {
    uint32_t needKB;
    std::vector<const char16_t*> evicted;
    std::vector<const char16_t*> kept;
  };
  // 1000 + 2000 + 500 KB leave 100 of 3600 KB free. For 2500 KB no single entry is enough (e2
  // gives 2100), so the oldest go in turn: e1 makes 1100, e2 makes 3100. For 1500 KB, e1 alone
  // gives only 1100 but e2 gives 2100, so e2 goes although e1 is older.
  const Case cases[] = {
      {2500, {u"e1.png", u"e2.png"}, {u"e3.png"}},
      {1500, {u"e2.png"}, {u"e1.png", u"e3.png"}},
  };
  WritePng("e1.png", 1000);
  WritePng("e2.png", 2000);
  WritePng("e3.png", 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needKB);
    // This also drops need.png of the previous round, whose file is about to be rewritten at
    // another size.
    clear_texture_cache();
    set_texture_cache_size(3600);  // 100 KB free once the three are in
    ASSERT_TRUE(Load(u"e1.png"));
    ASSERT_TRUE(Load(u"e2.png"));
    ASSERT_TRUE(Load(u"e3.png"));
    EXPECT_EQ(texture_cache_size_left(), 100u * KB);
    WritePng("need.png", c.needKB);
    ASSERT_TRUE(Load(u"need.png"));
    for (const char16_t* name : c.evicted)
      EXPECT_FALSE(is_texture_cached(name, texture_kind::plain));
    for (const char16_t* name : c.kept) EXPECT_TRUE(is_texture_cached(name, texture_kind::plain));
  }
}

TEST_F(TextureCacheTest, LookupsRefreshTheLastUse) {
  // Two 900 KB textures fit with 200 KB to spare; the third needs one of them gone.
  set_texture_cache_size(2000);
  WritePng("a.png", 900);
  WritePng("b.png", 900);
  WritePng("c.png", 900);
  Load(u"a.png");
  Load(u"b.png");
  Load(u"a.png");  // now b is the oldest
  ASSERT_TRUE(Load(u"c.png"));
  EXPECT_TRUE(is_texture_cached(u"a.png", texture_kind::plain));
  EXPECT_FALSE(is_texture_cached(u"b.png", texture_kind::plain));
}

TEST_F(TextureCacheTest, TextureLargerThanTheCapacityIsRefusedWithoutEvictingAnything) {
  WritePng("a.png", 1000);
  WritePng("b.png", 1000);
  WritePng("huge.png", 5000);
  ASSERT_TRUE(Load(u"a.png"));
  ASSERT_TRUE(Load(u"b.png"));
  // 5000 KB cannot fit in 4096 KB even when the cache is empty, so the refusal has to come before
  // any eviction, or a and b would be lost for nothing.
  EXPECT_FALSE(Load(u"huge.png"));
  EXPECT_TRUE(is_texture_cached(u"a.png", texture_kind::plain));
  EXPECT_TRUE(is_texture_cached(u"b.png", texture_kind::plain));
  EXPECT_EQ(UsedKB(), 2000u);
}

// A model texture of 2048 x 2048 (16384 KB) is past the default capacity: it is refused,
// and named once, with the capacity and the setting that raises it; with the capacity
// raised it loads.
TEST_F(TextureCacheTest, ATexturePastTheWholeCacheIsNamedOnceWithTheSettingThatRaisesIt) {
  zorntest::WriteFile("Large/skin.png", zorntest::Png(2048, 2048));
  cDebugOutputCapture capture;
  EXPECT_FALSE(Load(u"Large/skin.png"));
  // Both spellings simplify to one name, so the second refusal must not add another line to the
  // log.
  EXPECT_FALSE(Load(u"Large/./skin.png"));
  const std::string line =
      "Texture Large/skin.png needs 16384 KB, more than the whole texture cache of 4096 KB; it "
      "is not loaded (the setting \"TextureCacheSize\" sets the capacity in KB)\n";
  const std::string log = capture.GetText();
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  // Exactly the size needed. The load now succeeds, so an earlier refusal does not stick to the
  // name.
  set_texture_cache_size(16384);
  EXPECT_TRUE(Load(u"Large/skin.png"));
  EXPECT_EQ(UsedKB(), 16384u);
}

TEST_F(TextureCacheTest, ResizingACacheInUseKeepsItsAccountingAndEvictsTheOldestToFit) {
  WritePng("a.png", 1000);
  WritePng("b.png", 1000);
  WritePng("c.png", 1000);
  Load(u"a.png");
  Load(u"b.png");
  Load(u"c.png");
  set_texture_cache_size(8192);
  EXPECT_EQ(UsedKB(), 3000u);
  EXPECT_EQ(texture_cache_size_left(), (8192u - 3000u) * KB);
  // Entries go whole: 3000 KB is 500 too many, but dropping a.png frees 1000, leaving 2000 used
  // and 500 free.
  set_texture_cache_size(2500);
  EXPECT_FALSE(is_texture_cached(u"a.png", texture_kind::plain));
  EXPECT_TRUE(is_texture_cached(u"b.png", texture_kind::plain));
  EXPECT_TRUE(is_texture_cached(u"c.png", texture_kind::plain));
  EXPECT_EQ(UsedKB(), 2000u);
  EXPECT_EQ(texture_cache_size_left(), 500u * KB);
  clear_texture_cache();
  EXPECT_EQ(texture_cache_size_left(), texture_cache_size());
}

TEST_F(TextureCacheTest, TexturesHeldElsewhereOutliveTheirEntry) {
  WritePng("a.png", 10);
  boost::shared_ptr<zorn::abstract_texture> held = Load(u"a.png");
  clear_texture_cache();
  ASSERT_TRUE(held);
  EXPECT_NE(boost::dynamic_pointer_cast<zorn::texture>(held)->d3d_texture(), nullptr);
  // The old texture is still held here, so its address cannot be reused and different pointers
  // prove a new object.
  EXPECT_NE(Load(u"a.png"), held) << "a new load makes a new texture";
}

TEST_F(TextureCacheTest, JpegDdsAndCubeTexturesLoadAndAreChargedTheirEstimates) {
  zorntest::WriteFile("photo.jpg", zorntest::Jpeg(64, 32));
  // A DDS cube: one 4 x 4 level for each of the six faces.
  zorntest::Bytes face(4 * 4 * 4, 0x80);
  zorntest::Bytes cube = plat::d3dx9::WriteDds(D3DFMT_A8R8G8B8, 4, 4, {face});
  // WriteDds is given one face; five more copies make six, 6 x 64 = 384 bytes of pixels.
  for (int extra = 0; extra < 5; ++extra) cube.insert(cube.end(), face.begin(), face.end());
  // This little-endian field starts at byte 112, so byte 113 holds bits 8 to 15: 0x200 | 0xFC00 =
  // 0xFE00, giving 0xFE.
  cube[112 + 1] = 0xFE;  // the cube-map flag (0x200) and all six faces (0xFC00)
  zorntest::WriteFile("sky.dds", cube);
  struct Case {
    const char16_t* name;
    texture_kind kind;
    uint32_t charged;
  };
  // The JPEG is charged its decoded size, 64 x 32 x 4 = 8192 bytes, and the DDS its file length.
  const Case cases[] = {
      {u"photo.jpg", texture_kind::plain, 64u * 32u * 4u},
      {u"sky.dds", texture_kind::cube, uint32_t(cube.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cString(c.name));
    const uint32_t before = texture_cache_size_left();
    boost::shared_ptr<zorn::texture> loaded =
        boost::dynamic_pointer_cast<zorn::texture>(Load(c.name, c.kind));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->kind() == texture_kind::cube, loaded->d3d_cube_texture() != nullptr);
    EXPECT_EQ(loaded->kind() != texture_kind::cube, loaded->d3d_texture() != nullptr);
    EXPECT_EQ(before - texture_cache_size_left(), c.charged);
  }
}

TEST_F(TextureCacheTest, CapacityOfTwentyFourBitsOfKilobytesIsHeldNotWrapped) {
  set_texture_cache_size(0xFFFFFFu);
  // 0xFFFFFF KB is 0x3FFFFFC00 bytes, too large for 32 bits, so the reported size stops at the
  // largest value instead of wrapping.
  EXPECT_EQ(texture_cache_size(), 0xFFFFFFFFu);
  set_texture_cache_size(0x1000000u + 4096u);  // only the low 24 bits count
  EXPECT_EQ(texture_cache_size(), 4096u * KB);
}

TEST_F(TextureCacheTest, LoaderAndMainThreadShareTheCache) {
  // Two of the three 250 KB textures fit, so the threads keep evicting each other's entries while
  // both hold handles.
  set_texture_cache_size(600);
  WritePng("a.png", 250);
  WritePng("b.png", 250);
  WritePng("c.png", 250);
  std::atomic<bool> stop(false);
  cThread loader([&] {
    const char16_t* names[] = {u"a.png", u"b.png", u"c.png"};
    for (int i = 0; !stop; ++i) {
      boost::shared_ptr<zorn::abstract_texture> texture =
          load_texture(names[i % 3], texture_kind::plain);
      if (texture) {
        EXPECT_EQ(texture->width(), 256u);
      }
    }
  });
  // load_texture is called directly because the fixture's Load would write g_now, a plain
  // variable, while the loader runs.
  for (int i = 0; i < 200; ++i) {
    boost::shared_ptr<zorn::abstract_texture> texture =
        load_texture(i % 2 ? u"a.png" : u"c.png", texture_kind::plain);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->height(), 250u);
    if (i % 50 == 0) clear_texture_cache();
  }
  // The loader's loop ends only on this flag, so it must be set before Join.
  stop = true;
  loader.Join();
  EXPECT_LE(UsedKB(), 600u);
}

}  // namespace
