// The drawing family from Lua: images by tag (plain and modulated), wrapped text in a font,
// lines and rectangles through the graphics facade, the fades that do nothing here, and
// the Lua functions that draw user graphic assets.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "foundation/ArchiveSystem.h"
#include "loading/BackgroundLoader.h"
#include "loading/OrinLoadingScreen.h"
#include "render2d/Asset.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/SpriteDrawInfo.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/script/LuaChunks.h"
#include "tests/scriptapi/NullDrawLuaSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "ui/Desktop.h"
#include "zorn/BitmapCache.h"

namespace {

class GraphicsScriptApiTest : public NullDrawLuaTest {
 protected:
  void SetUp() override {
    NullDrawLuaTest::SetUp();
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    zorntest::WriteFile("Assets/Index.xml",
                        assettest::Index("<Font tag=\"Body\" index=\"0\"/>\n"
                                         "<Color tag=\"Ink\"/>\n"
                                         "<UserGraphic tag=\"Meter\" callback=\"meter\" "
                                         "data=\"42\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    AssetSystem::GetInstance()->FindAsset(cString(u"Body"))->Load();
    m_gem = worldtest::AddGraphic("Gem", worldtest::Rect(0, 0, 16, 16));
    OpenLuabindOnState(m_L);
    RegisterStencilScriptApi(m_L);
    RegisterGraphicsScriptApi(m_L);
    m_device->ClearCalls();
  }
  void TearDown() override {
    xGetFontSystem()->UnloadAllFonts();
    xShutdownAssetSystem();  // holds the Lua functions: before the Lua state goes
    LuaHostTest::TearDown();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    m_device.reset();
  }
  std::string Global(const char* name) const { return GlobalText(name); }
  // A frame's script that draws the three atlases side by side.
  static constexpr const char* kDrawAtlases = R"(
    Graphics.DrawImage('A', 0, 0, 200, 200, 1, 0)
    Graphics.DrawImage('B', 200, 0, 200, 200, 1, 0)
    Graphics.DrawImage('C', 400, 0, 200, 200, 1, 0)
  )";
  // Three atlases of 4096 x 4096 (64 MB each): the images "A", "B" and "C" of the bitmaps
  // "SheetA", "SheetB" and "SheetC".
  static bool AddAtlases() {
    std::vector<uint8_t> pixels(size_t(4096) * 4096 * 4, 0x40);
    zorntest::Bytes atlas;
    stbi_write_png_to_func(zorntest::AppendBytes, &atlas, 4096, 4096, 4, pixels.data(), 4096 * 4);
    pixels = std::vector<uint8_t>();
    std::string index;
    for (const char* name : {"A", "B", "C"}) {
      zorntest::WriteFile(std::string("Atlases/") + name + ".png", atlas);
      index += std::string("<Bitmap tag=\"Sheet") + name + "\">Atlases/" + name + ".png</Bitmap>" +
               "<BitmapImage tag=\"" + name + "\" bitmap=\"Sheet" + name +
               "\" x=\"0\" y=\"0\" width=\"4096\" height=\"4096\"/>\n";
    }
    zorntest::WriteFile("Assets/Atlases.xml", assettest::Index(index));
    return xAddAssetFile(cString(u"Assets/Atlases.xml"));
  }
  // The top-left corner on the screen of each quad the batcher drew since the last call
  // (its vertices are in pixels from the bottom, moved by half a pixel).
  std::vector<std::pair<float, float>> DrawnQuads() {
    std::vector<std::pair<float, float>> corners;
    for (const std::string& draw : m_device->Calls("DrawPrimitive(4,")) {
      const UINT start = UINT(std::stoul(draw.substr(16)));
      const UINT count = UINT(std::stoul(draw.substr(draw.rfind(',') + 1))) * 3;
      const std::vector<spritetest::Vertex> vertices =
          spritetest::ReadVertices(*xGetSpriteBatcher(), start, count);
      for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
        float x = vertices[i].x, y = vertices[i].y;
        for (size_t k = 1; k < 6; ++k) {
          x = std::min(x, vertices[i + k].x);
          y = std::max(y, vertices[i + k].y);
        }
        corners.emplace_back(x + 0.5f, 480.5f - y);
      }
    }
    m_device->ClearCalls();
    return corners;
  }

  worldtest::RecordingGraphics m_graphics;
  worldtest::RecordingGraphic* m_gem = nullptr;
};

TEST_F(GraphicsScriptApiTest, ImagesAreDrawnByTagWithTheirAlphaColourAndTurn) {
  Run(R"(
    Graphics.DrawImage('Gem', 10, 20, 30, 40, 0.5, 1.25)
    Graphics.DrawModulatedImage('Gem', -5, 70000, 8, 8, 1.0, 0, 255, 0, 0)
    Graphics.DrawModulatedImage('Gem', 0, 0, 8, 8, 0.5, 0, 0x1FF, 0, 0x80)
    Graphics.DrawImage('Gem', 0, 0, 0, 10, 1, 0)        -- no width: nothing
    Graphics.DrawImage('Nowhere', 0, 0, 10, 10, 1, 0)   -- no asset: nothing
  )");
  ASSERT_EQ(3u, m_gem->m_draws.size());
  const SpriteDrawInfo& plain = m_gem->m_draws[0];
  EXPECT_EQ(10.0f, plain.GetDestRect().x);
  EXPECT_EQ(20.0f, plain.GetDestRect().y);
  EXPECT_EQ(30.0f, plain.GetDestRect().width);
  EXPECT_EQ(40.0f, plain.GetDestRect().height);
  EXPECT_EQ(1.25f, plain.GetRotation());
  EXPECT_EQ(0x7FFFFFFFu, plain.GetColor());
  // Positions are 16-bit values (one beyond them is held at the limit, not wrapped); the
  // colour is its bytes, alpha from the number.
  EXPECT_EQ(-5.0f, m_gem->m_draws[1].GetDestRect().x);
  EXPECT_EQ(32767.0f, m_gem->m_draws[1].GetDestRect().y);
  EXPECT_EQ(0xFFFF0000u, m_gem->m_draws[1].GetColor());
  EXPECT_EQ(0x7FFF0080u, m_gem->m_draws[2].GetColor());
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  // An asset of another kind is reported by the registry and not drawn as a graphic.
  Run("Graphics.DrawImage('Ink', 0, 0, 10, 10, 1, 0)");
  EXPECT_TRUE(m_capture->Contains("Tried to get an asset of the wrong type"));
  EXPECT_EQ(3u, m_gem->m_draws.size());
}

TEST_F(GraphicsScriptApiTest, TextIsWrappedIntoItsBoxInTheFontOfTheTag) {
  // Left-aligned from the box's top: one line when it fits.
  Run("Graphics.DrawFont('Body', 10, 10, 200, 100, 1.0, 'ab cd')");
  xGetFontSystem()->DrawBatchText();
  std::vector<std::pair<float, float>> quads = DrawnQuads();
  ASSERT_EQ(5u, quads.size());
  EXPECT_EQ(std::make_pair(10.0f, 10.0f), quads[0]);
  EXPECT_EQ(std::make_pair(50.0f, 10.0f), quads[4]);
  Run(R"(
    Graphics.DrawFont('Body', 10, 10, 200, 100, 0, 'ab')       -- alpha 0: nothing
    Graphics.DrawFont('Nothing', 10, 10, 200, 100, 1.0, 'ab')  -- no font: nothing
  )");
  xGetFontSystem()->DrawBatchText();
  EXPECT_TRUE(DrawnQuads().empty());
  // A box 30 wide holds "ab " on the first line and "cd" on the next, 20 lower.
  Run("Graphics.DrawFont('Body', 0, 0, 30, 100, 1.0, 'ab cd')");
  xGetFontSystem()->DrawBatchText();
  quads = DrawnQuads();
  ASSERT_EQ(5u, quads.size());
  EXPECT_EQ(std::make_pair(0.0f, 0.0f), quads[0]);
  EXPECT_EQ(std::make_pair(0.0f, 20.0f), quads[3]);
  EXPECT_EQ(std::make_pair(10.0f, 20.0f), quads[4]);
}

TEST_F(GraphicsScriptApiTest, LinesRectanglesAndFades) {
  Run(R"(
    Graphics.DrawLine(1, 2, 30, 40, 3, 255, 128, 0, 255)
    Graphics.DrawLine(1, 2, 30, 40, 3, 255, 128, 0, 0)      -- alpha 0: nothing
    Graphics.DrawRect(5, 6, 70, 80, 2, 0, 0, 255, 0x180)
    Graphics.FadeToBlack()
    fading = Graphics.IsFading()
    Graphics.FadeFromBlack()
    Graphics.PulseFade(500)
  )");
  EXPECT_EQ(std::vector<std::string>({"1 2 30 40 FFFF8000 3", "rect 5 6 70 80 800000FF 2"}),
            m_graphics.m_lines);
  EXPECT_EQ("false", Global("fading"));
}

// Places and sizes at the ends of the int range reach the drawing held at the 16-bit range
// of screen coordinates, so the drawing's own sums (a rectangle's far edges, a text's
// glyph positions) stay within its arithmetic.
TEST_F(GraphicsScriptApiTest, PlacesAndSizesAreHeldAtScreenCoordinates) {
  Run(R"(
    Graphics.DrawLine(2147483647, -2147483648, -2147483648, 2147483647, 1, 255, 255, 255, 255)
    Graphics.DrawRect(2147483647, 2147483647, 2147483647, 2147483647, 1, 255, 255, 255, 255)
    Graphics.DrawRect(-2147483648, -2147483648, -2147483648, -2147483648, 1, 0, 0, 0, 255)
    Graphics.DrawFont('Body', 2147483647, -2147483648, 2147483647, 2147483647, 1.0, 'ab cd')
  )");
  xGetFontSystem()->DrawBatchText();
  EXPECT_EQ(std::vector<std::string>({"32767 -32768 -32768 32767 FFFFFFFF 1",
                                      "rect 32767 32767 32767 32767 FFFFFFFF 1",
                                      "rect -32768 -32768 -32768 -32768 FF000000 1"}),
            m_graphics.m_lines);
}

TEST_F(GraphicsScriptApiTest, UserGraphicsAreDrawnByTheirScriptFunction) {
  Run(R"(
    calls = ''
    Graphics.AddUserFunction('meter', function(data, x, y, w, h, alpha, rotation)
      calls = calls .. string.format('%d %d %d %d %d %.2f %.2f;', data, x, y, w, h, alpha, rotation)
    end)
    Graphics.DrawImage('Meter', 3, 4, 50, 6, 0.5, 0.25)
    Graphics.AddUserFunction('meter', function(data) calls = calls .. 'second;' error('meter broke') end)
    Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)
  )");
  EXPECT_EQ("42 3 4 50 6 0.50 0.25;second;", Global("calls"));
  EXPECT_TRUE(m_capture->Contains("meter broke"));
  // Functions registered under the empty tag are reported and kept all the same.
  m_capture->Clear();
  Run("Graphics.AddUserFunction('', function() end)");
  EXPECT_TRUE(m_capture->Contains("Callback must have a tag"));
  EXPECT_TRUE(m_capture->Contains("!tag.IsEmpty()"));
}

// Functions handed over from inside coroutines that have ended and been collected draw
// their user graphics, one replacing itself from inside another such coroutine while it
// draws included; an asset system that outlives the Lua state lets them go untouched.
TEST_F(GraphicsScriptApiTest, UserFunctionsFromCollectedCoroutinesDrawAndOutliveTheState) {
  luatest::DefineCollectedCoroutine(m_L);
  Run(R"(
    calls = ''
    gone = in_collected_coroutine(Graphics.AddUserFunction, 'meter', function(data)
      calls = calls .. 'first ' .. data .. ';'
      in_collected_coroutine(Graphics.AddUserFunction, 'meter', function(d)
        calls = calls .. 'second ' .. d .. ';'
      end)
      calls = calls .. 'still;'
    end)
    Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)
    Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)
  )");
  EXPECT_EQ("true", Global("gone"));
  EXPECT_EQ("first 42;still;second 42;", Global("calls"));
  LuaHost::DestroyInstance();
  const std::shared_ptr<GraphicAsset> meter =
      AssetSystem::GetInstance()->GetAssetRef<GraphicAsset>(cString(u"Meter"));
  ASSERT_TRUE(meter);
  meter->Draw(SpriteDrawInfo());
  xShutdownAssetSystem();
}

// A script's drawing function that draws its own graphic: the nesting is cut at the depth
// bound and reported once for the graphic, the script's calls return, and drawing it again
// reports nothing more.
TEST_F(GraphicsScriptApiTest, AUserGraphicThatDrawsItselfIsCutAtTheDepthBoundAndReportedOnce) {
  Run(R"(
    depth, deepest, calls = 0, 0, 0
    Graphics.AddUserFunction('meter', function(data, x, y, w, h)
      depth = depth + 1
      calls = calls + 1
      if depth > deepest then deepest = depth end
      Graphics.DrawImage('Meter', x, y, w, h, 1, 0)
      depth = depth - 1
    end)
    Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)
  )");
  EXPECT_EQ("16", Global("deepest"));
  EXPECT_EQ("16", Global("calls"));
  EXPECT_EQ("0", Global("depth"));
  EXPECT_EQ(1, m_capture->CountAsserts()) << m_capture->GetText();
  EXPECT_TRUE(m_capture->Contains("Asset Meter: its draw reaches itself")) << m_capture->GetText();
  m_capture->Clear();
  Run("Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)");
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

// Script-drawn graphics drawn inside one draw of a script-drawn graphic, as many as a
// screen holds and more: a panel of 5,000 cells, and a graphic that draws itself three
// times at each of 9 levels (9,841 calls). Every one is drawn, down to the image each
// innermost cell draws, the next draw the same again, and nothing is reported: only the
// depth bound cuts a nesting (above).
TEST_F(GraphicsScriptApiTest, EveryScriptDrawnGraphicInsideOneDrawIsDrawn) {
  Run(R"(
    Graphics.AddUserFunction('meter', function(data, x, y, w, h)
      calls = calls + 1
      depth = depth + 1
      if depth > deepest then deepest = depth end
      local fan = fans[depth] or 0
      for i = 1, fan do Graphics.DrawImage('Meter', x + i % 64, y, w, h, 1, 0) end
      if fan == 0 then Graphics.DrawImage('Gem', x, y, 8, 8, 1, 0) end
      depth = depth - 1
    end)
    function draw(levels)
      fans, calls, deepest, depth = levels, 0, 0, 0
      Graphics.DrawImage('Meter', 3, 4, 50, 6, 1, 0)
    end
  )");
  const struct {
    const char* name;
    const char* fans;
    const char* calls;
    const char* deepest;
    size_t images;
  } cases[] = {
      {"a panel of 5,000 cells", "{5000}", "5001", "2", 5000},
      {"three at each of 9 levels", "{3, 3, 3, 3, 3, 3, 3, 3}", "9841", "9", 6561},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int draw = 0; draw < 2; ++draw) {
      m_gem->m_draws.clear();
      Run(std::string("draw(") + c.fans + ")");
      EXPECT_EQ(c.calls, Global("calls"));
      EXPECT_EQ(c.deepest, Global("deepest"));
      EXPECT_EQ(c.images, m_gem->m_draws.size());
    }
  }
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
}

// Assets that lead back to themselves, drawn from a script: each was reported once when
// it resolved, and draws nothing.
TEST_F(GraphicsScriptApiTest, ImagesThatLeadBackToThemselvesDrawNothing) {
  zorntest::WriteFile(
      "Assets/Cycles.xml",
      assettest::Index("<Cursor tag=\"C\" image=\"C\"/>\n"
                       "<Cursor tag=\"A\" image=\"B\"/><Cursor tag=\"B\" image=\"A\"/>\n"
                       "<Animation tag=\"S\" frames=\"2\">"
                       "<Frame image=\"Gem\" sequence=\"0\" duration=\"5\"/>"
                       "<Frame image=\"S\" sequence=\"1\" duration=\"5\"/></Animation>\n"
                       "<Cursor tag=\"Pointer\" image=\"Gem\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Cycles.xml")));
  xResolveAllAssets();
  EXPECT_EQ(3, m_capture->CountAsserts()) << m_capture->GetText();
  m_capture->Clear();
  Run(R"(
    for _, tag in ipairs({'C', 'A', 'B', 'S', 'C'}) do
      Graphics.DrawImage(tag, 10, 20, 30, 40, 1, 0)
    end
    Graphics.DrawImage('Pointer', 10, 20, 30, 40, 1, 0)
    done = true
  )");
  EXPECT_EQ("true", Global("done"));
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  ASSERT_EQ(1u, m_gem->m_draws.size()) << "the cursor of the image alone draws it";
}

// The largest atlases a game draws each frame, from a script: three of 4096 x 4096 (64 MB
// each, 192 MB together, past the 128 MB bitmap budget) drawn in every frame are each
// decoded once, each that passes the budget is reported once, and every frame draws all
// three. (The fixture's font page, loaded with its font and not drawn, is kept for its
// draw beside them.) When only one is drawn, the cache goes back within its budget.
TEST_F(GraphicsScriptApiTest, ThreeAtlasesPastTheBitmapBudgetDrawnEachFrameAreDecodedOnce) {
  ASSERT_TRUE(AddAtlases());
  m_device->ClearCalls();
  BitmapCache* cache = BitmapCache::GetInstance();
  const int32_t page = cache->GetCapacity() - cache->GetFreeSpace();
  for (int frame = 0; frame < 6; ++frame) {
    m_facts.BeginFrame();
    if (frame == 0) {  // loaded as a loading screen's frame loads them
      for (const char16_t* name : {u"A", u"B", u"C"})
        AssetSystem::GetInstance()->FindAsset(cString(name))->Load();
    }
    Run(kDrawAtlases);
    EXPECT_EQ(DrawnQuads().size(), 3u) << "frame " << frame;
  }
  const std::string log = m_capture->GetText();
  EXPECT_EQ(zorntest::CountOf(log, "BitmapCache: added Atlases/"), 3) << log;
  // The font page, of some KB, is lost in the MB.
  ASSERT_LT(page, 512 * 1024);
  EXPECT_TRUE(m_capture->Contains(
      "Image file Atlases/C.png needs 64 MB, and those in use hold 128 MB of the bitmap "
      "cache's budget of 128 MB; loaded past it\n"))
      << log;
  EXPECT_EQ(zorntest::CountOf(log, "Atlases/C.png needs"), 1) << log;
  EXPECT_EQ(cache->GetFreeSpace(), -64 * 1048576 - page);
  for (int frame = 0; frame < 3; ++frame) {
    m_facts.BeginFrame();
    Run("Graphics.DrawImage('A', 0, 0, 200, 200, 1, 0)");
    EXPECT_EQ(DrawnQuads().size(), 1u);
  }
  EXPECT_GE(cache->GetFreeSpace(), 0);
  EXPECT_TRUE(cache->is_loaded(u"Atlases/A.png"));
  EXPECT_EQ(0, m_capture->CountAsserts()) << log;
  cache->Clear();
}

// The same atlases loaded by a script's background loader behind a loading screen whose
// frames go on while each decodes, then drawn from the script: the worker's decodes are
// the only ones, although the screen's frames left the first atlas idle long before the
// third was loaded.
TEST_F(GraphicsScriptApiTest, ThreeAtlasesTheLoaderTookPastTheBitmapBudgetAreDecodedOnceWhenDrawn) {
  ASSERT_TRUE(AddAtlases());
  zorntest::WriteFile("Loading.xml",
                      std::string("<Menu x=\"-1\" y=\"-1\" width=\"200\" height=\"100\"/>\n"));
  OrinLoadingScreen::DestroyInstance();
  BackgroundLoader::DestroyInstance();
  cDesktop::DestroyInstance();
  RegisterBackgroundLoaderScriptApi(m_L);
  Run(R"(
    for _, atlas in ipairs({'A', 'B', 'C'}) do BackgroundLoader:AddAsset(atlas) end
    loaded = nil
    BackgroundLoader:Run('Loading.xml', function(jobs) loaded = jobs end)
  )");
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  int frames = 0;
  while (Global("loaded") == "nil" && std::chrono::steady_clock::now() < end) {
    m_facts.BeginFrame();
    cDesktop::GetInstance()->BroadcastDraw(0);
    cDesktop::GetInstance()->BroadcastTimer(0);
    ++frames;
  }
  ASSERT_EQ(Global("loaded"), "3");
  for (int frame = 0; frame < 4; ++frame) {
    m_facts.BeginFrame();
    Run(kDrawAtlases);
    EXPECT_EQ(DrawnQuads().size(), 3u) << "frame " << frame;
  }
  const std::string log = m_capture->GetText();
  EXPECT_EQ(zorntest::CountOf(log, "BitmapCache: added Atlases/"), 3) << log;
  EXPECT_EQ(zorntest::CountOf(log, "Atlases/C.png needs"), 1) << log;
  EXPECT_GT(frames, 3) << "the screen's frames went on while the atlases decoded";
  for (int frame = 0; frame < 3; ++frame) {
    m_facts.BeginFrame();
    Run("Graphics.DrawImage('A', 0, 0, 200, 200, 1, 0)");
  }
  EXPECT_GE(BitmapCache::GetInstance()->GetFreeSpace(), 0);
  EXPECT_EQ(0, m_capture->CountAsserts()) << log;
  OrinLoadingScreen::DestroyInstance();
  BackgroundLoader::DestroyInstance();
  cDesktop::DestroyInstance();
  BitmapCache::GetInstance()->Clear();
}

}  // namespace
