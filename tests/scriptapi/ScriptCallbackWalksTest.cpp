// Scripts that change anything from inside a callback the engine makes while it walks a
// list or holds a pointer: a user graphic drawn by a world screen's view, a map's tile, a
// menu's widget, menu handlers called by the desktop's walks, and beams' callbacks called
// by a world screen's effect pass. In each, the script removes the entry being drawn, the
// next entry, the owner of the whole list, or the screen that is drawing; the walk goes on
// with what is left and nothing freed is read. Walks whose callbacks add to what they
// walk call what was there when they began, and what was added from the next walk on.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <luabind/luabind.hpp>

#include "foundation/Debug.h"
#include "game/GameObjectManager.h"
#include "render2d/BeamList.h"
#include "script/LuaHost.h"
#include "tests/render2d/AssetTestSupport.h"
#include "tests/render2d/BeamTestSupport.h"
#include "tests/scriptapi/WorldScreenLuaSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/DropList.h"
#include "ui/ListBox.h"
#include "ui/Menu.h"
#include "ui/MenuAssetLibrary.h"

namespace {

const char* kPanel = R"(<Menu width="300" height="200" modal="no">
  <Icon name="first" graphic="HookP" x="0" y="0" width="20" height="20"/>
  <Icon name="second" graphic="HookQ" x="30" y="0" width="20" height="20"/>
</Menu>)";

// A list box linked to a scrollbar and a drop list, whose rows draw the user graphics of the
// skin "hooks": top "HookP" (8), rows "HookA" (1), bottom "HookQ" (9).
const char* kLists = R"(<Menu width="300" height="300" modal="no">
  <VScrollbar name="bar" x="200" width="20" height="100" min="0" max="10" page="1"/>
  <Listbox name="list" width="100" height="100" topedge="5" lineheight="20" list="hooks"
           scrollbar="bar"/>
  <Droplist name="drop" x="120" y="150" width="60" height="20" lineheight="20" topheight="5"
            list="hooks"/>
</Menu>)";
const char* kHookSkins = R"(<AssetGroups>
  <List name="hooks" top="HookP" bottom="HookQ" center="HookA" center_hi="HookB"/>
</AssetGroups>)";

// A script action run from inside a draw, and what the frame draws.
struct Case {
  const char* name;
  const char* action;
  const char* drawn;
};

// The world screen of WorldScreenLuaTest with the user graphics "HookA" .. "HookC" (data
// 1 to 3) and "HookP", "HookQ" (8, 9), which all draw through the script function "hook":
// it notes the data and runs the global function "act" once, on the draw whose data is
// "actAt". "Panel" is a menu.
class ScriptCallbackWalksTest : public WorldScreenLuaTest {
 protected:
  void SetUp() override {
    WorldScreenLuaTest::SetUp();
    zorntest::WriteFile(
        "Assets/Index.xml",
        assettest::Index("<UserGraphic tag=\"HookA\" callback=\"hook\" data=\"1\"/>\n"
                         "<UserGraphic tag=\"HookB\" callback=\"hook\" data=\"2\"/>\n"
                         "<UserGraphic tag=\"HookC\" callback=\"hook\" data=\"3\"/>\n"
                         "<UserGraphic tag=\"HookP\" callback=\"hook\" data=\"8\"/>\n"
                         "<UserGraphic tag=\"HookQ\" callback=\"hook\" data=\"9\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    WriteFile("Panel.xml", kPanel);
    Run(R"(
      drawn = ''
      Graphics.AddUserFunction('hook', function(data)
        drawn = drawn .. data .. ';'
        if act and data == actAt then
          local once = act
          act = nil
          once()
          collectgarbage()
        end
      end)
      class 'Panel' (Menu)
      function Panel:__init(name) Menu.__init(self) self.name = name self:Initialize('Panel.xml') end
      function Panel:OnTimer(time)
        ticks = (ticks or '') .. self.name .. ';'
        if self.onTimer then local once = self.onTimer self.onTimer = nil once(self) collectgarbage() end
        return 0
      end
    )");
  }
  void TearDown() override {
    Run("act = nil world = nil f = nil a = nil b = nil c = nil p = nil q = nil sky = nil "
        "beams = nil spawned = nil");
    // The list's beams hold script functions: they go before the state.
    ClearBeamList();
    WorldScreenLuaTest::TearDown();
  }
  std::string Global(const char* name) const { return GlobalText(name); }
  // Opens the panels "q" and then "p" (in front of q) and runs the code.
  void OpenPanels(const std::string& code) {
    Run("q = Panel('q') q:Open(0, 0) p = Panel('p') p:Open(0, 0) " + code);
  }
  // Closes and lets go of the panels left; after a frame no menu is left.
  void ClosePanels() {
    Run("if p then p:Close() end if q then q:Close() end p, q = nil, nil");
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    Frame();
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
  // The beam family and the script class "Sky": a world screen as Field, with an effect
  // icon over the world icon.
  void DefineSky() {
    WriteFile("Assets/Shaders/Shared/beams.fx", beamtest::kBeamEffect);
    const zorntest::Bytes png = zorntest::Png(8, 8, 0xFFFFFFFFu);
    WriteFile("Beams/white.png", std::string(png.begin(), png.end()));
    RegisterBeamScriptApi(m_L);
    WriteFile("Sky.xml", R"(<Menu width="600" height="400" modal="no">
  <Icon name="SkyEffectIcon" x="100" y="50" width="400" height="200"/>
  <Icon name="SkyWorldIcon" x="100" y="50" width="400" height="200"/>
  <Pad name="SkyWorldPad" id="3" x="100" y="50" width="400" height="200"/>
</Menu>)");
    Run(R"(
      class 'Sky' (cGameMenu)
      function Sky:__init() cGameMenu.__init(self) self:Initialize('Sky.xml') end
    )");
  }
  // A Sky "sky" open on the world "world".
  void OpenSky() {
    Run(R"(
      world = GameObjectManager:ConstructLocal('THNG')
      sky = Sky()
      sky:SetWorld(world)
      sky:Open(0, 0)
    )");
  }
};

// A world screen draws its objects' views from the highest sorting value down: a, b, c,
// maps of one tile each. The first view's tile runs the action while the walk is at its
// first entry.
TEST_F(ScriptCallbackWalksTest, AWorldScreensViewMayRemoveAnyViewOrTheWorldOrTheScreen) {
  for (const char* tile : {"A", "B", "C"}) {
    worldtest::WriteMap(std::string("Tile") + tile,
                        std::string("<Map width=\"64\" height=\"64\"><L rows=\"1\" columns=\"1\" "
                                    "width=\"8\" height=\"8\" scroll_x=\"1\" scroll_y=\"1\">"
                                    "<Segment graphic=\"Hook") +
                            tile + "\"/></L></Map>");
  }
  const Case cases[] = {
      {"the entry drawing", "a:RemoveView()", "1;2;3;"},
      {"the next entry", "b:RemoveView()", "1;3;"},
      {"the next object", "GameObjectManager:Destroy(b) b = nil", "1;3;"},
      {"the world", "GameObjectManager:Destroy(world) world = nil a, b, c = nil, nil, nil", "1;"},
      {"the world's place", "f:SetWorld(nil) world = nil a, b, c = nil, nil, nil", "1;2;3;"},
      {"the screen", "f:Close() f = nil world = nil a, b, c = nil, nil, nil", "1;2;3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(R"(
      world = GameObjectManager:ConstructLocal('THNG')
      a = thing(world, 10, 3, 'Map', 'TileA')
      b = thing(world, 20, 2, 'Map', 'TileB')
      c = thing(world, 30, 1, 'Map', 'TileC')
      f = Field()
      f:SetWorld(world)
      f:Open(0, 0)
      collectgarbage()
      drawn = ''
      actAt = 1
      act = function() )" +
        std::string(c.action) + " end");
    Frame();
    EXPECT_EQ(Global("drawn"), c.drawn);
    // Once the screen is closed and let go, nothing draws and no menu is left.
    Run("drawn = '' if f then f:Close() end f = nil world = nil a, b, c = nil, nil, nil");
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    Frame();
    EXPECT_EQ(Global("drawn"), "");
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
}

// A map's tiles are user graphics; the first tile's function lets go of the map's own
// view. The world screen holds the view for its draw, so the map is drawn to its end;
// a draw with no holder at all stops at the tile that ended the view.
TEST_F(ScriptCallbackWalksTest, AMapTileMayEndItsOwnView) {
  worldtest::WriteMap("Hooks",
                      "<Map width=\"64\" height=\"64\"><L rows=\"1\" columns=\"3\" "
                      "width=\"8\" height=\"8\" scroll_x=\"1\" scroll_y=\"1\">"
                      "<Segment graphic=\"HookA\"/><Segment graphic=\"HookB\"/>"
                      "<Segment graphic=\"HookC\"/></L></Map>");
  Run(R"(
    world = GameObjectManager:ConstructLocal('THNG')
    a = thing(world, 0, 1, 'Map', 'Hooks')
    f = Field()
    f:SetWorld(world)
    f:Open(0, 0)
    collectgarbage()
    drawn = ''
    actAt = 1
    act = function() a:RemoveView() end
  )");
  Frame();
  EXPECT_EQ(Global("drawn"), "1;2;3;");

  Run(R"(
    a:SetView(GameObjectViewManager:Construct('Map', 'Hooks'))
    collectgarbage()
    drawn = ''
    act = function() a:RemoveView() end
  )");
  {
    GameObjectView* view = nullptr;
    {
      luabind::object value = luabind::globals(m_L)["a"];
      boost::optional<GameObject*> object = luabind::object_cast_nothrow<GameObject*>(value);
      ASSERT_TRUE(object && *object);
      view = (*object)->GetView().get();
    }
    ASSERT_NE(view, nullptr);
    view->Draw(orin::math::vector2s(0, 100), FloatRect(0, 0, 640, 480),
               boost::shared_ptr<zorn::camera>());
  }
  EXPECT_EQ(Global("drawn"), "1;");
}

// Menus drawn by the desktop: the first icon's user graphic closes and lets go of the
// menu drawing it, of the menu drawn next, or rereads the menu's screen under the walk
// over its widgets.
TEST_F(ScriptCallbackWalksTest, AWidgetsGraphicMayEndItsMenuTheNextMenuOrTheWidgets) {
  // Drawn from the back: q (opened first), then p. Each draws "second" (9) then
  // "first" (8): the widgets are drawn from the last to the first. A menu that leaves the
  // desktop while it draws leaves the menus in front their draw; one that leaves before
  // its turn is not drawn.
  const Case cases[] = {
      {"the screen drawing", "q:Close() q = nil", "9;8;9;8;"},
      {"the next screen", "p:Close() p = nil", "9;8;"},
      {"the widgets", "q:Parse()", "9;9;8;"},
      {"every screen", "q:Close() p:Close() p, q = nil, nil", "9;8;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPanels(std::string("drawn = '' actAt = 9 act = function() ") + c.action + " end");
    cDesktop::GetInstance()->Draw();
    EXPECT_EQ(Global("drawn"), c.drawn);
    ClosePanels();
  }
}

// A list's row graphic, drawn while the list walks its rows, empties the list, fills it
// with more items, reads the screen again (dropping the list and its scrollbar) or closes
// and lets go of the menu. The walk ends with the rows the list has then; nothing past
// the items, and nothing dropped, is read.
TEST_F(ScriptCallbackWalksTest, AListRowsGraphicMayEmptyRefillOrDropItsList) {
  WriteFile("HookSkins.xml", kHookSkins);
  ASSERT_TRUE(AddAssetGroupFile(cString(u"HookSkins.xml")));
  WriteFile("Lists.xml", kLists);
  Run(R"(
    class 'Lists' (Menu)
    function Lists:__init() Menu.__init(self) self:Initialize('Lists.xml') end
  )");
  // The list box is 100 high: top, its rows (at most 4), rows of filler, bottom: 5 rows in
  // all whatever it holds.
  // The open drop list draws top, its rows and bottom; it lies last in the file, so it is
  // drawn before the list box, which draws an empty box of filler rows when the drop list
  // holds the items.
  const std::string emptyBox = "8;1;1;1;1;1;9;";
  struct ListCase {
    const char* name;
    const char* action;
    const char* widget;
    std::string drawn;
    int count;  // the items the widget holds afterwards; -1 when it was dropped
  };
  const ListCase cases[] = {
      {"a list box emptied", "l:reset_list(w)", "list", emptyBox, 0},
      {"a list box refilled", "l:reset_list(w) for i = 1, 9 do l:set_list_option(w, 'n' .. i) end",
       "list", emptyBox, 9},
      {"a list box read again", "l:Parse()", "list", emptyBox, -1},
      {"a list box's menu let go", "l:Close() l = nil", "list", emptyBox, -1},
      {"a drop list emptied", "l:reset_list(w)", "drop", "8;1;9;" + emptyBox, 0},
      {"a drop list refilled", "l:reset_list(w) for i = 1, 9 do l:set_list_option(w, 'n' .. i) end",
       "drop", "8;1;1;1;1;1;1;1;1;1;9;" + emptyBox, 9},
      {"a drop list read again", "l:Parse()", "drop", "8;1;1;1;9;", -1},
      {"a drop list's menu let go", "l:Close() l = nil", "drop", "8;1;1;1;9;" + emptyBox, -1},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(std::string("l = Lists() l:Open(0, 0) w = '") + c.widget +
        "' for i = 1, 3 do l:set_list_option(w, 'item' .. i) end");
    Menu* menu = cDesktop::GetInstance()->GetCurrentMenu();
    ASSERT_NE(menu, nullptr);
    cWindow* widget = menu->GetWidget(cString(c.widget));
    ASSERT_NE(widget, nullptr);
    if (auto* drop = dynamic_cast<DropList*>(widget)) drop->Open();
    auto* list = dynamic_cast<ListBox*>(menu->GetWidget(cString(u"list")));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetScrollbar(), nullptr);
    Run(std::string("drawn = '' actAt = 1 act = function() ") + c.action + " end");
    cDesktop::GetInstance()->Draw();
    EXPECT_EQ(Global("act"), "nil") << "the action ran";
    EXPECT_EQ(Global("drawn"), c.drawn);
    if (c.count >= 0) {
      EXPECT_EQ(dynamic_cast<IListWidget*>(widget)->xGetItemCount(), c.count);
    } else if (std::string(c.action) == "l:Parse()") {
      EXPECT_EQ(list->GetScrollbar(), nullptr) << "the link to the dropped scrollbar is gone";
    }
    Run("if l then l:Close() end l = nil");
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    Frame();
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
}

// A beam's callback (interval 0) that makes a beam with the same callback each time, on a
// world screen that updates the beams in its effect pass: every beam is called once a
// frame and makes one, so the chain doubles from frame to frame; the beams a frame makes
// are first called in the next.
TEST_F(ScriptCallbackWalksTest, ABeamThatMakesABeamEachFrameMakesOneAFrame) {
  DefineSky();
  OpenSky();
  Run(R"(
    made = 0
    function spawn(beam)
      if made == 1000 then return end  -- a bound for the walk that would not end
      made = made + 1
      create_beam('Beams/white.png', 0, 100000, spawn, 0)
    end
    create_beam('Beams/white.png', 0, 100000, spawn, 0)
  )");
  for (const char* expected : {"1", "3", "7", "15"}) {
    Frame();
    EXPECT_EQ(Global("made"), expected);
  }
}

// Three beams on a world screen, each called by its effect pass; the first call runs an
// action: it draws the screen's effect image (the pass inside itself, which is cut and
// reported), draws the world image, lets go of every handle to the beams, ends the world,
// or closes and lets go of the screen whose pass is calling it. Each beam is called once
// in the frame, and in the next one while a screen still shows the effects.
TEST_F(ScriptCallbackWalksTest, ABeamsCallbackMayDrawTheEffectsOrEndTheirScreen) {
  struct EffectCase {
    const char* name;
    const char* action;
    const char* calls;      // after the frame
    const char* nextCalls;  // after the next
  };
  const EffectCase cases[] = {
      {"the effect pass inside itself", "Graphics.DrawImage('SkyEffectImg', 0, 0, 9, 9, 1, 0)", "3",
       "6"},
      {"the world pass", "Graphics.DrawImage('SkyWorldImg', 0, 0, 9, 9, 1, 0)", "3", "6"},
      {"every handle to the beams", "beams = nil", "3", "6"},
      {"the world", "GameObjectManager:Destroy(world) world = nil", "3", "6"},
      {"the screen", "sky:Close() sky = nil", "3", "3"},
  };
  DefineSky();
  for (const EffectCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSky();
    Run(std::string(R"(
      calls = 0
      function hit(beam)
        calls = calls + 1
        if act then
          local once = act
          act = nil
          once()
          collectgarbage()
        end
      end
      beams = {}
      for i = 1, 3 do beams[i] = create_beam('Beams/white.png', 0, 100000, hit, 0) end
      act = function() )") +
        c.action + " end");
    cDebugOutputCapture capture;
    Frame();
    EXPECT_EQ(Global("calls"), c.calls);
    EXPECT_EQ(capture.Contains("the inner pass is cut"),
              std::string(c.action).find("SkyEffectImg") != std::string::npos);
    Frame();
    EXPECT_EQ(Global("calls"), c.nextCalls);
    Run("if sky then sky:Close() end sky = nil world = nil beams = nil");
    ClearBeamList();
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    Frame();
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
}

// The desktop's walks call the menus on the stack when they begin: a menu's handler that
// opens a menu where the walk goes next (in front, for the draw from the back; behind,
// for the walks from the front) has it called from the next walk on, so a chain of menus
// each opening the next makes one a walk per menu. The routes of keys go the same way.
TEST_F(ScriptCallbackWalksTest, AMenuOpenedByAWalksHandlerIsCalledFromTheNextWalk) {
  Run(R"(
    class 'Spawner' (Menu)
    function Spawner:__init() Menu.__init(self) self:Initialize('Panel.xml') end
    function Spawner:Spawn()
      if #spawned == 1000 then return end  -- a bound for the walk that would not end
      local menu = Spawner()
      menu:Open(0, 0)
      if mode ~= 'paint' then menu:MoveToBack() end
      spawned[#spawned + 1] = menu
    end
    function Spawner:OnTimer(time) if mode == 'timer' then self:Spawn() end return 0 end
    function Spawner:OnDraw(time) if mode == 'draw' then self:Spawn() end return 0 end
    function Spawner:OnKey(key) if mode == 'key' then self:Spawn() end return 0 end
    -- Panel.xml's first icon draws "HookP" (8): the spawn runs each time a menu draws it.
    function spawnOnDraw() spawned[#spawned]:Spawn() act = spawnOnDraw end
  )");
  struct WalkCase {
    const char* mode;
    std::function<void()> walk;
  };
  const WalkCase cases[] = {
      {"paint", [] { cDesktop::GetInstance()->Draw(); }},
      {"draw", [] { cDesktop::GetInstance()->BroadcastDraw(0); }},
      {"timer", [] { cDesktop::GetInstance()->BroadcastTimer(0); }},
      {"key", [] { OrinInterface::OnKey(13); }},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.mode);
    Run(std::string("mode = '") + c.mode +
        "' spawned = {} local first = Spawner() first:Open(0, 0) spawned[1] = first"
        " actAt = 8 act = mode == 'paint' and spawnOnDraw or nil");
    for (const char* expected : {"2", "4", "8"}) {
      c.walk();
      EXPECT_EQ(Eval("#spawned"), expected);
    }
    Run("act = nil mode = nil for _, menu in ipairs(spawned) do menu:Close() end spawned = nil");
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    Frame();
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
}

// The desktop's timer walk from the front: p, then q. p's handler closes and lets go of
// itself, of q (the next menu), or of both; key input routed to p does the same.
TEST_F(ScriptCallbackWalksTest, AMenuHandlerMayEndItsMenuOrTheNextOne) {
  // The menus behind hear the tick whatever the front one's handler let go of, but for
  // one it closed before its turn.
  const struct {
    const char* action;
    const char* ticks;
  } timerCases[] = {
      {"p:Close() p = nil", "p;q;"},
      {"q:Close() q = nil", "p;"},
      {"p:Close() q:Close() p, q = nil, nil", "p;"},
  };
  for (const auto& c : timerCases) {
    SCOPED_TRACE(c.action);
    OpenPanels(std::string("ticks = '' p.onTimer = function() ") + c.action + " end");
    cDesktop::GetInstance()->BroadcastTimer(0);
    EXPECT_EQ(Global("ticks"), c.ticks);
    ClosePanels();
  }
  // Keys reach the front menu first: its handler closes and lets go of it.
  Run(R"(
    p = Panel('p') p:Open(0, 0)
    function Panel:OnKey(key) keys = (keys or '') .. self.name .. ';' p:Close() p = nil collectgarbage() return 0 end
  )");
  OrinInterface::OnKey(13);
  EXPECT_EQ(Global("keys"), "p;");
  lua_gc(m_L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
}

}  // namespace
