// Numbers from scripts at the ends of their ranges, followed down to the draw: effect
// texts and world texts placed at the int limits, effect keys at the int limits of time,
// overlays far beyond the int range and a script's own text at the limits, drawn on a
// world screen frame after frame; worlds of script-drawn tiles as large as a screen holds;
// and a chain of objects as deep as a script cares to build, drawn, updated, saved, read back
// and destroyed.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Timer.h"
#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "game/SaveGameManager.h"
#include "render2d/OrinFontSystem.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/scriptapi/WorldScreenLuaSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "world/FXContainerManager.h"
#include "zorn/device.h"

namespace {

// The world screen of WorldScreenLuaTest, open on the world "world", with the effect and
// save families and a font "Title"; "text" hangs an object with a text view in "Title".
class ScriptBoundsTest : public WorldScreenLuaTest {
 protected:
  void SetUp() override {
    WorldScreenLuaTest::SetUp();
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    zorntest::WriteFile("Assets/Index.xml",
                        assettest::Index("<Font tag=\"Title\" index=\"0\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    AssetSystem::GetInstance()->FindAsset(cString(u"Title"))->Load();
    RegisterFXContainerScriptApi(m_L);
    RegisterSaveGameScriptApi(m_L);
    Run(R"(
      function text(parent, x, y, words)
        local t = thing(parent, 0, 0, 'Text')
        t:SetPos({x, y})
        local v = CastToTextView(t:GetView())
        v:SetFont('Title')
        v:SetString(words)
        return t
      end
      world = GameObjectManager:ConstructLocal('THNG')
      field = Field()
      field:SetWorld(world)
      field:Open(0, 0)
    )");
  }
  void TearDown() override {
    Run("field:Close() field = nil world = nil holder = nil top = nil");
    FXContainerManager::DestroyInstance();
    SaveGameManager::DestroyInstance();
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    WorldScreenLuaTest::TearDown();
  }
  // The game time ms on: the effects, the objects and the events updated, then a frame
  // of the desktop with the font system's texts drawn into the sprite batch.
  void Frame(std::int32_t ms) {
    m_now += ms;
    FXContainerManager::GetInstance()->Update(m_now);
    GameObjectManager::GetInstance()->Update(std::uint32_t(m_now));
    EventManager::GetInstance()->Update(std::uint32_t(m_now));
    WorldScreenLuaTest::Frame();
    xGetFontSystem()->DrawBatchText();
    xGetSpriteBatcher()->Flush();
  }
  std::int32_t m_now = xGetGameClock().GetTime();
};

// The effect texts at the int limits (one at 2147483647, one keyed from -2147483647 to
// 2147483647), keys at the int limits of time, world texts of scripts far off in every
// direction, an overlay at 1e30 and a script's own text at the limits: every frame draws
// them without overflow, and the keyed element is half way between its keys.
TEST_F(ScriptBoundsTest, TextsAndKeysAtTheIntLimitsAreDrawnFrameAfterFrame) {
  Run(R"(
    local c = fxc_create_container(5000, 0)
    fxc_add_text(c, 'Title', 'overflow', 2147483647, 0, 1, 0, 1, 0, 0)
    fxc_start(world, c, 10, 0)
    local c2 = fxc_create_container(5000, 0)
    local e2 = fxc_add_text(c2, 'Title', 'overflow2', -2147483647, 0, 1, 0, 1, 0, 0)
    fxc_add_key(c2, e2, 1000, 0, 2147483647, 0, 1, 0, 1, 1)
    fxc_start(world, c2, 0, 0)
    holder = thing(world, 0, 0)
    local c3 = fxc_create_container(100000, 0)
    local e3 = fxc_add_text(c3, 'Title', 'keytime', 0, 0, 1, 0, 1, 0, 0)
    fxc_add_key(c3, e3, -2147483647, 0, 0, 0, 1, 0, 1, 1)
    fxc_add_key(c3, e3, 2147483647, 0, 1000, 0, 1, 0, 1, 1)
    fxc_start(holder, c3, 0, 0)
    for _, at in ipairs({{2147483647, 2147483647}, {-2147483648, -2147483648}, {1e30, -1e30},
                         {0/0, 0}}) do
      local t = text(world, at[1], at[2], 'far')
      CastToTextView(t:GetView()):AlignRight()
    end
    local o = thing(world, 300, 0)
    o:AddOverlay('far', GameObjectViewManager:Construct('Text', ''), {1e30, 0})
    o:AddOverlay('low', GameObjectViewManager:Construct('Text', ''), {0, -1e30})
  )");
  for (int ms : {0, 16, 300, 700, 400, 1000, 3000}) {
    Run(R"(
      Graphics.DrawFont('Title', 2147483647, 2147483647, 2147483647, 2147483647, 1, 'mine')
      Graphics.DrawFont('Title', -2147483648, -2147483648, 2147483647, -2147483648, 1, 'mine')
    )");
    Frame(ms);
  }
  Run("local p = holder:GetChild(0):GetPos() keyed = p.x");
  EXPECT_NEAR(std::stod(GlobalText("keyed")), 500.0, 20.0);
}

// Worlds of script-drawn tiles as a real game makes them: a map of tiles that are user
// graphics, the world's view, drawn inside the world's own script-drawn image on a screen
// of the whole 1024 x 768, the second under a spotlight for its models' shadows (as the
// demo's world has one). Every tile is drawn once a frame, frame after frame, and draws
// its image.
TEST_F(ScriptBoundsTest, EveryScriptDrawnTileOfAWorldIsDrawnOnceAFrame) {
  worldtest::RecordingGraphic* ground =
      worldtest::AddGraphic("Ground", worldtest::Rect(0, 0, 12, 12));
  zorntest::WriteFile("Assets/Tiles.xml",
                      assettest::Index("<UserGraphic tag=\"Tile\" callback=\"tile\"/>\n"));
  ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Tiles.xml")));
  zorntest::WriteFile("Whole.xml", R"(<Menu width="1024" height="768" modal="no">
  <Icon name="WholeWorldIcon" x="0" y="0" width="1024" height="768"/>
  <Pad name="WholeWorldPad" id="3" x="0" y="0" width="1024" height="768"/>
</Menu>)");
  Run(R"(
    Graphics.AddUserFunction('tile', function(data, x, y, w, h)
      local at = x .. ',' .. y
      if not seen[at] then seen[at], tiles = true, tiles + 1 end
      calls = calls + 1
      Graphics.DrawImage('Ground', x, y, w, h, 1, 0)
    end)
    class 'Whole' (cGameMenu)
    function Whole:__init() cGameMenu.__init(self) self:Initialize('Whole.xml') end
  )");
  zorn::get_device(0).reset(new zorn::device());
  RegisterLightScriptApi(m_L);
  const struct {
    const char* name;
    int columns, rows, size;
    bool spotlight;
  } worlds[] = {
      {"100 x 100 tiles of 7 px", 100, 100, 7, false},
      {"40 x 60 tiles of 12 px under a spotlight", 40, 60, 12, true},
  };
  for (const auto& w : worlds) {
    SCOPED_TRACE(w.name);
    std::string segments;
    for (int i = 0; i < w.columns * w.rows; ++i) segments += "<Segment graphic=\"Tile\"/>";
    const std::string columns = std::to_string(w.columns), rows = std::to_string(w.rows);
    const std::string size = std::to_string(w.size);
    worldtest::WriteMap(
        "Tiles", "<Map width=\"" + std::to_string(w.columns * w.size) + "\" height=\"" +
                     std::to_string(w.rows * w.size) + "\"><Layer rows=\"" + rows +
                     "\" columns=\"" + columns + "\" width=\"" + size + "\" height=\"" + size +
                     "\" scroll_x=\"1\" scroll_y=\"1\">" + segments + "</Layer></Map>");
    Run(R"(
      land = GameObjectManager:ConstructLocal('THNG')
      land:SetView(GameObjectViewManager:Construct('Map', 'Tiles'))
      whole = Whole()
      whole:SetWorld(land)
      whole:Open(0, 0)
    )");
    if (w.spotlight) {
      Run(R"(
        whole:SetCameraPerspective(true)
        zorn.set_light_type(3, zorn.light_type.spotlight)
        zorn.set_light_position(3, 800, 600, -400)
        zorn.set_light_direction(3, 800, 250, 0)
        zorn.set_light_enabled(3, true)
      )");
    }
    const std::string all = std::to_string(w.columns * w.rows);
    for (int frame = 0; frame < 2; ++frame) {
      Run("seen, tiles, calls = {}, 0, 0");
      ground->m_draws.clear();
      Frame(16);
      EXPECT_EQ(GlobalText("calls"), all);
      EXPECT_EQ(GlobalText("tiles"), all);
      EXPECT_EQ(std::to_string(ground->m_draws.size()), all);
    }
    Run("whole:Close() whole = nil land = nil zorn.set_light_enabled(3, false)");
    lua_gc(m_L, LUA_GCCOLLECT, 0);
  }
  EXPECT_EQ(0, m_capture->CountAsserts()) << m_capture->GetText();
  zorn::get_device(0).reset();
}

// A chain of objects, each the only child of the one before, built by a script deeper
// than any call stack would hold a walk of it: drawn, updated, saved and read back, and
// destroyed, the read copy with it.
TEST_F(ScriptBoundsTest, AScriptsDeepChainOfObjectsIsDrawnSavedLoadedAndDestroyed) {
  Run(R"(
    depth = 100000
    top = GameObjectManager:ConstructLocal('FFXT')
    world:AddChild(top)
    local last = top
    for i = 2, depth do
      local next = GameObjectManager:ConstructLocal('FFXT')
      last:AddChild(next)
      last = next
    end
    last:SetView(GameObjectViewManager:Construct('Text', ''))
    CastToTextView(last:GetView()):SetFont('Title')
    CastToTextView(last:GetView()):SetString('deep')
  )");
  Frame(16);
  Frame(16);
  Run(R"(
    local slot = SaveGameManager:Create('Deep', 1)
    written = slot:Serialize({top})
    local objects = slot:Deserialize()
    loaded = #objects
    local levels, at = 1, objects[1]
    while at:GetNumChildren() == 1 do at = at:GetChild(0) levels = levels + 1 end
    loadedDepth = levels
    GameObjectManager:Destroy(objects[1])
    GameObjectManager:Destroy(top)
    top = nil
    left = world:GetNumChildren()
  )");
  EXPECT_EQ(GlobalText("written"), "true");
  EXPECT_EQ(GlobalText("loaded"), "100000");
  EXPECT_EQ(GlobalText("loadedDepth"), "100000");
  EXPECT_EQ(GlobalText("left"), "0");
  lua_gc(m_L, LUA_GCCOLLECT, 0);
  Frame(16);
  EXPECT_EQ(GameObjectManager::GetInstance()->GetNumObjects(), 1) << "the world alone";
}

}  // namespace
