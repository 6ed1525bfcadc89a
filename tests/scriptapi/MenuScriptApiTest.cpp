// The script class "Menu": a Lua class derived from it reads a screen, receives the
// handler calls with their arguments, survives collections while open and is deleted
// when closed and dropped; the widget functions, key codes and MenuSystem from Lua.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/Timer.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinFontSystem.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/LuaMenu.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/script/LuaTestSupport.h"
#include "tests/ui/RecordingWindows.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "ui/WindowEvent.h"

namespace {

const char* kScreen = R"(<Menu width="300" height="200" modal="yes">
  <Button name="ok" id="5" width="40" height="20"/>
  <TextButton name="plain" id="6" y="30" width="40" height="20"/>
  <Pad name="pad" id="8" y="60" width="100" height="100"/>
  <Listbox name="list" x="150" width="100" height="60" lineheight="20"/>
  <String name="label" x="150" y="100" width="100" height="20"/>
  <ProgressBar name="bar" x="150" y="130" width="100" height="10" fill_max="10"/>
  <Animations name="open" totaltime="100"/>
</Menu>)";

class MenuScriptApiTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    cDesktop::DestroyInstance();
    OrinInterface::ClearGamepadWidget();
    OpenLuabindOnState(m_L);
    RegisterMenuScriptApi(m_L);
    WriteFile("Screen.xml", kScreen);
    Run(R"(
      calls = {}
      function note(text) calls[#calls + 1] = text end
      class 'Probe' (Menu)
      function Probe:__init() Menu.__init(self) self:Initialize('Screen.xml') end
      function Probe:OnButton(id, x, y) note('button ' .. id .. ' ' .. x .. ' ' .. y) return Menu.MESSAGE_HANDLED end
      function Probe:OnKey(key) note('key ' .. key) return Menu.MESSAGE_HANDLED end
      function Probe:OnEditor(id, text) note('editor ' .. id .. ' ' .. type(text) .. ' ' .. text) return 1 end
      function Probe:OnMouseLeftButton(id, x, y, up) note('left ' .. id .. ' ' .. tostring(up)) return 1 end
      function Probe:OnMouseMove(id, x, y, plain) note('move ' .. tostring(plain)) return 1 end
      function Probe:OnTimer(time) note('timer') return 0 end
      function Probe:OnGamepadButton(pad, input, pressed) note('pad ' .. pad .. ' ' .. input .. ' ' .. pressed) return 1 end
      function Probe:OnAnimOpen(completed) note('anim open ' .. completed .. ' ' .. tostring(self:IsActiveAnimation())) end
    )");
  }
  void TearDown() override {
    LuaHostTest::TearDown();
    cDesktop::DestroyInstance();
  }
  std::string Calls() {
    lua_getglobal(m_L, "table");
    lua_getfield(m_L, -1, "concat");
    lua_getglobal(m_L, "calls");
    lua_pushstring(m_L, "; ");
    lua_call(m_L, 2, 1);
    std::string text = lua_tostring(m_L, -1);
    lua_pop(m_L, 2);
    Run("calls = {}");
    return text;
  }
  std::string Global(const char* name) {
    lua_getglobal(m_L, name);
    const char* text = lua_tostring(m_L, -1);
    std::string value = text ? text : "(nil)";
    lua_pop(m_L, 1);
    return value;
  }
  Menu* Front() { return cDesktop::GetInstance()->GetCurrentMenu(); }
  int32_t Send(int16_t type, const char* widget, int32_t id, int32_t value = 0) {
    cWindowEvent event;
    event.Init(type, Front()->GetWidget(cString(widget)), id, value, 3, 4, 0, 0, 0);
    return Menu::MenuEventDispatcher(event);
  }
  void Collect() { lua_gc(m_L, LUA_GCCOLLECT, 0); }
  // The font asset "body": characters 10 wide on lines 20 high.
  static void LoadBodyFont() {
    fonttest::WriteFace("Fonts/Body", 20, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    auto* font = new AssetFont();
    font->Init(cString(u"body"), 0);
    AssetSystem::GetInstance()->AddAsset(font);
  }
};

TEST_F(MenuScriptApiTest, ADerivedClassOpensItsScreenAndReceivesTheHandlerArguments) {
  Run("m = Probe() status = m:Open(10, 20)");
  EXPECT_EQ(Global("status"), "0");
  ASSERT_NE(Front(), nullptr);
  EXPECT_NE(dynamic_cast<LuaMenu*>(Front()), nullptr);
  EXPECT_EQ(Front()->GetX(), 10);
  EXPECT_EQ(Send(WINDOW_EVENT_BUTTON, "ok", 5), 1);
  EXPECT_EQ(Send(WINDOW_EVENT_KEY, "ok", 27), 1);
  EXPECT_EQ(Send(WINDOW_EVENT_MOUSE, "pad", 8, MOUSE_LEFT_DOWN), 1);
  EXPECT_EQ(Send(WINDOW_EVENT_MOUSE, "pad", 8, MOUSE_LEFT_UP), 1);
  EXPECT_EQ(Send(WINDOW_EVENT_MOUSE, "pad", 8, MOUSE_DRAG), 1);
  EXPECT_EQ(Send(WINDOW_EVENT_GAMEPAD_BUTTON, "ok", xPackGamepadValues(0, 15, 1)), 1);
  cDesktop::GetInstance()->BroadcastTimer(50);
  EXPECT_EQ(Calls(),
            "button 5 3 4; key 27; left 8 false; left 8 true; move false; pad 0 15 1; timer");
  // The open animation's end re-enables input before OnAnimOpen runs.
  EXPECT_FALSE(Front()->IsActive());
  xGetGameClock().Start();
  cDesktop::GetInstance()->BroadcastDraw(xGetGameClock().GetTime() + 1000);
  EXPECT_EQ(Calls(), "anim open 1 false");
  EXPECT_TRUE(Front()->IsActive());
  // An editor's text reaches the handler as a Lua string.
  EXPECT_EQ(Front()->OnEditor(7, cString("typed")), 1);
  EXPECT_EQ(Calls(), "editor 7 string typed");
  // Handlers the class leaves out answer the engine's behaviour.
  EXPECT_EQ(Send(WINDOW_EVENT_LISTBOX, "list", 0, 1), 0);
  Run("m:Close()");
  EXPECT_EQ(Front(), nullptr);
}

TEST_F(MenuScriptApiTest, RaisingAndSilentHandlersCountAsNotHandled) {
  Run(R"(
    class 'Faulty' (Probe)
    function Faulty:__init() Probe.__init(self) end
    function Faulty:OnButton(id) error('broken button') end
    function Faulty:OnKey(key) end
    f = Faulty()
    f:Open()
  )");
  m_capture->Clear();
  EXPECT_EQ(Send(WINDOW_EVENT_BUTTON, "ok", 5), 0);
  EXPECT_TRUE(m_capture->Contains("When calling function OnButton"));
  EXPECT_TRUE(m_capture->Contains("broken button"));
  EXPECT_EQ(Send(WINDOW_EVENT_KEY, "ok", 13), 0);
  EXPECT_TRUE(m_capture->Contains("When calling function OnKey"));
  // The inherited handlers of the Lua base still run.
  EXPECT_EQ(Send(WINDOW_EVENT_MOUSE, "pad", 8, MOUSE_LEFT_DOWN), 1);
  Run("f:Close()");

  Run(R"(
    class 'Forgetful' (Probe)
    function Forgetful:__init() Probe.__init(self) end
    function Forgetful:OnOpen() end
    g = Forgetful()
    status = g:Open()
    open = tostring(g:IsOpen())
    g:Close()
  )");
  EXPECT_EQ(Global("status"), "-1");
  EXPECT_EQ(Global("open"), "true");
}

TEST_F(MenuScriptApiTest, OpenMenusSurviveCollectionsAndClosedOnesAreDeleted) {
  cDesktop* desktop = cDesktop::GetInstance();
  Run("do local never = Probe() end");
  Collect();
  EXPECT_EQ(desktop->GetMenuCount(), 0) << "a menu never opened is collected";

  Run("do local open = Probe() open:Open() end");
  Collect();
  Collect();
  ASSERT_EQ(desktop->GetMenuCount(), 1);
  ASSERT_NE(Front(), nullptr);
  // Closed by the engine with no script reference left: deleted at the next collection,
  // not during the close.
  Front()->Close();
  EXPECT_EQ(desktop->GetMenuCount(), 1);
  Collect();
  EXPECT_EQ(desktop->GetMenuCount(), 0);

  // A handler that closes its own menu runs to its end.
  Run(R"(
    class 'SelfClosing' (Probe)
    function SelfClosing:__init() Probe.__init(self) end
    function SelfClosing:OnButton(id) self:Close() collectgarbage('collect') note('after ' .. id) return 1 end
    do local s = SelfClosing() s:Open() end
  )");
  Calls();
  EXPECT_EQ(Send(WINDOW_EVENT_BUTTON, "ok", 5), 1);
  // The close stops the open animation first.
  EXPECT_EQ(Calls(), "anim open 0 false; after 5");
  Collect();
  EXPECT_EQ(desktop->GetMenuCount(), 0);
}

TEST_F(MenuScriptApiTest, AHandlerThatRereadsItsScreenOutlivesTheWidgetThatCalledIt) {
  Run(R"(
    class 'Rereading' (Probe)
    function Rereading:__init() Probe.__init(self) end
    function Rereading:OnButton(id) self:Parse() note('reread ' .. id) return Menu.MESSAGE_NOT_HANDLED end
    r = Rereading()
    r:Open(0, 0)
  )");
  Front()->CancelAnimations();
  Calls();
  OrinInterface::SetIsMouseActive(true);
  // A click on "ok": the button is still sending its event when its tree is dropped.
  OrinInterface::OnMouseMove(10, 10);
  OrinInterface::OnMouseLeftDown(10, 10);
  OrinInterface::OnMouseLeftUp(10, 10);
  OrinInterface::OnMouseMove(200, 150);
  OrinInterface::SetIsMouseActive(false);
  EXPECT_EQ(Calls(), "reread 5");
  cDesktop::GetInstance()->BroadcastDraw(0);  // the dropped widgets go now
  ASSERT_NE(Front(), nullptr);
  EXPECT_TRUE(Front()->IsInitialized());
  EXPECT_NE(Front()->GetWidget(cString(u"ok")), nullptr);
  Run("r:Close()");
}

// A screen of groups nested as deep as a window tree may be, its button "ok" at the
// deepest level, and another chain of groups longer than that (which stops at the bound,
// reported): opened from Lua, clicked through every group, read again by the button's
// handler while the button still sends its event (the dropped tree goes at the next
// frame), drawn, closed and let go of.
TEST_F(MenuScriptApiTest, AScreenNestedToTheBoundAndBeyondIsClickedRereadAndClosed) {
  auto group = [](const std::string& name, const std::string& member) {
    return "<Group name=\"" + name + "\" width=\"300\" height=\"200\"><Entry name=\"" + member +
           "\"/></Group>";
  };
  const int chain = cWindow::kMaxTreeLevels - 2;  // below the menu, above the button
  std::string screen = R"(<Menu width="300" height="200" modal="yes">)";
  for (int i = 0; i < chain; ++i)
    screen += group("g" + std::to_string(i), i + 1 < chain ? "g" + std::to_string(i + 1) : "ok");
  screen += R"(<Button name="ok" id="5" x="10" y="10" width="40" height="20"/>)";
  for (int i = 0; i < 300; ++i)
    screen += group("h" + std::to_string(i), "h" + std::to_string(i + 1));
  WriteFile("Deep.xml", screen + "</Menu>");

  m_capture->Clear();
  Run(R"(
    class 'Deep' (Probe)
    function Deep:__init() Probe.__init(self) self:Initialize('Deep.xml') end
    function Deep:OnButton(id) self:Parse() note('reread ' .. id) return 1 end
    d = Deep()
    d:Open(0, 0)
  )");
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(uitest::Level(Front()->GetWidget(cString(u"ok"))), cWindow::kMaxTreeLevels);
  EXPECT_EQ(uitest::Level(Front()->GetWidget(cString(u"h254"))), cWindow::kMaxTreeLevels);
  EXPECT_EQ(uitest::Level(Front()->GetWidget(cString(u"h255"))), 2);
  EXPECT_TRUE(m_capture->Contains("group \"h254\" does not take \"h255\""));
  EXPECT_FALSE(m_capture->Contains("does not take \"ok\""));
  Calls();
  OrinInterface::SetIsMouseActive(true);
  OrinInterface::OnMouseMove(20, 20);
  OrinInterface::OnMouseLeftDown(20, 20);
  OrinInterface::OnMouseLeftUp(20, 20);
  OrinInterface::OnMouseMove(290, 190);
  OrinInterface::SetIsMouseActive(false);
  EXPECT_EQ(Calls(), "reread 5");
  cDesktop::GetInstance()->BroadcastDraw(0);  // the dropped tree goes now
  ASSERT_NE(Front(), nullptr);
  EXPECT_EQ(uitest::Level(Front()->GetWidget(cString(u"ok"))), cWindow::kMaxTreeLevels);
  cDesktop::GetInstance()->BroadcastDraw(1);
  Run("d:Close() d = nil");
  Collect();
  EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
}

// Two animations: "slow" runs for a minute; "quick" has no length and moves "ok" at once.
// "Other.xml" is another screen with its own "ok" and a "quick" that moves it elsewhere.
const char* kAnimated = R"(<Menu width="300" height="200" modal="no">
  <Button name="ok" id="5" x="10" width="40" height="20"/>
  <String name="label" x="150" y="100" width="100" height="20"/>
  <Animations name="slow" totaltime="60000">
    <Animation id="label" start="0" end="60000" starty="-300" endy="100"/>
  </Animations>
  <Animations name="quick" totaltime="0">
    <Animation id="ok" start="0" end="0" startx="60" endx="60"/>
  </Animations>
</Menu>)";
const char* kOther = R"(<Menu width="300" height="200" modal="no">
  <Button name="ok" id="5" x="0" width="40" height="20"/>
  <Animations name="quick" totaltime="0">
    <Animation id="ok" start="0" end="0" startx="90" endx="90"/>
  </Animations>
</Menu>)";

// The end of "slow" is reported to its handler, which reads the screen again, gives the
// menu another file, or closes and lets go of the menu; the end comes from another
// animation's start (which finishes it first), from a cancel, and from a frame. Whatever
// the handler did, nothing reads the widgets or the animations it dropped, and a start
// goes on with the animation of its name the screen has after the handler.
TEST_F(MenuScriptApiTest, AnAnimationsEndHandlerMayRereadReplaceOrCloseItsScreen) {
  WriteFile("Animated.xml", kAnimated);
  WriteFile("Other.xml", kOther);
  Run(R"(
    class 'Animated' (Menu)
    function Animated:__init() Menu.__init(self) self:Initialize('Animated.xml') end
    function Animated:OnAnimSlow(finished)
      note('slow ' .. finished)
      if self.onSlow then local once = self.onSlow self.onSlow = nil once(self) collectgarbage() end
    end
    function Animated:OnAnimQuick(finished) note('quick ' .. finished) end
  )");
  struct Case {
    const char* action;   // what slow's handler does (s is the menu)
    const char* trigger;  // how slow ends: a start of "quick", a cancel or a frame
    const char* calls;
    int okX;  // where "ok" of the front menu's screen is afterwards; -1: no menu is open
  };
  const Case cases[] = {
      {"s:Parse()", "a:StartAnimation('quick')", "slow 1; quick 1", 60},
      {"s:Close() s:Initialize('Other.xml') s:Parse() s:Open(0, 0)", "a:StartAnimation('quick')",
       "slow 1; quick 1", 90},
      {"s:Close() a = nil", "a:StartAnimation('quick')", "slow 1; quick 1", -1},
      {"s:Parse()", "cancel", "slow 0", 10},
      {"s:Close() a = nil", "cancel", "slow 0", -1},
      {"s:Parse()", "a:Close()", "slow 0", -1},
      {"s:Close() a = nil", "a:Close()", "slow 0", -1},
      {"s:Parse()", "frame", "slow 1", 10},
      {"s:Parse() s:StartAnimation('quick')", "frame", "slow 1; quick 1", 60},
      {"s:Close() a = nil", "frame", "slow 1", -1},
  };
  xGetGameClock().Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " / " + c.trigger);
    Run("a = Animated() a:Open(0, 0) a:StartAnimation('slow')");
    Calls();
    Run(std::string("a.onSlow = function(s) ") + c.action + " end");
    const std::string trigger = c.trigger;
    if (trigger == "frame") {
      cDesktop::GetInstance()->BroadcastDraw(xGetGameClock().GetTime() + 100000);
    } else if (trigger == "cancel") {
      // The engine cancels, as an open or a close does.
      Front()->CancelAnimations();
    } else {
      Run(trigger);
    }
    EXPECT_EQ(Calls(), c.calls);
    Collect();
    cDesktop::GetInstance()->BroadcastDraw(xGetGameClock().GetTime());  // dropped trees go
    if (c.okX < 0) {
      EXPECT_EQ(Front(), nullptr);
    } else {
      ASSERT_NE(Front(), nullptr);
      cWindow* ok = Front()->GetWidget(cString(u"ok"));
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->GetX(), c.okX);
    }
    Run("if a then a:Close() end a = nil");
    Collect();
    EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
  }
}

// Thirty menus whose timer starts a zero-length animation, and whose end handler starts it
// twice again (a tree without end), while the handlers close themselves and others and
// replace menus the walk holds: the starts of each frame stay bounded, whatever the ticks,
// the next frame starts them afresh, and nothing reads a menu that went.
TEST_F(MenuScriptApiTest, EndHandlersThatRestartTheirAnimationAreBoundedAFrame) {
  WriteFile("Animated.xml", kAnimated);
  Run(R"(
    class 'Restarting' (Menu)
    function Restarting:__init() Menu.__init(self) self:Initialize('Animated.xml') end
    function Restarting:OnTimer(time) self:StartAnimation('quick') return 0 end
    ends = 0
    function Restarting:OnAnimQuick(finished)
      ends = ends + 1
      if ends % 4999 == 0 then self:Close() end
      if ends % 1999 == 0 then
        local i = ends % #menus + 1
        menus[i]:Close()
        menus[i] = Restarting()
        menus[i]:Open(0, 0)
        collectgarbage()
      end
      self:StartAnimation('quick')
      self:StartAnimation('quick')
    end
    menus = {}
    for i = 1, 30 do menus[i] = Restarting() menus[i]:Open(0, 0) end
  )");
  const int ticks = 20;  // a frame's catch-up ticks after a slow frame
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Menu::BeginAnimationFrame();
    Run("ends = 0");
    for (int tick = 0; tick < ticks; ++tick) cDesktop::GetInstance()->BroadcastTimer(tick);
    const int ends = std::stoi(Global("ends"));
    EXPECT_GT(ends, Menu::kMaxNestedAnimationStarts);
    EXPECT_LT(ends, Menu::kMaxNestedAnimationStartsAFrame + 2 * 30 * ticks);
  }
  Run("for i, m in ipairs(menus) do m:Close() end menus = nil");
  Collect();
  EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 0);
}

TEST_F(MenuScriptApiTest, TheStateClosingLeavesOpenMenusToTheDesktop) {
  Run("a = Probe() a:Open() do local b = Probe() b:Open() end");
  ASSERT_EQ(cDesktop::GetInstance()->GetMenuCount(), 2);
  // One of them lost its widgets while open.
  Front()->DeleteWidgets();
  LuaHost::DestroyInstance();
  EXPECT_EQ(cDesktop::GetInstance()->GetMenuCount(), 2) << "no open menu is deleted by the state";
  ASSERT_NE(Front(), nullptr);
  // Without its script a menu answers the engine's behaviour.
  EXPECT_EQ(Send(WINDOW_EVENT_BUTTON, "ok", 5), 0);
  cDesktop::GetInstance()->CloseAllMenus();
  EXPECT_EQ(Front(), nullptr);
  cDesktop::DestroyInstance();
  LuaHost::GetInstance();  // the fixture's tear-down closes a state
}

// Two script menus whose close handlers open each other: close_all_menus returns once
// each has been closed as often as one menu may be, with one of them open, named in the
// log; once the handlers stop reopening, the next call empties the desktop.
TEST_F(MenuScriptApiTest, CloseAllMenusReturnsWhenCloseHandlersKeepReopening) {
  Run(R"(
    class 'Reopening' (Menu)
    function Reopening:__init(name) Menu.__init(self) self:Initialize('Screen.xml') self.label = name end
    function Reopening:OnClose()
      note('close ' .. self.label)
      if self.other then self.other:Open() end
      return 0
    end
    a = Reopening('a') b = Reopening('b')
    a.other = b b.other = a
    a:Open() b:Open()
    MenuSystem.close_all_menus()
    open = (a:IsOpen() and 1 or 0) + (b:IsOpen() and 1 or 0)
  )");
  EXPECT_EQ(Global("open"), "1");
  std::string closes;
  for (int i = 0; i < cDesktop::kMaxClosesOfOneMenu; ++i)
    closes += std::string(i ? "; " : "") + "close b; close a";
  EXPECT_EQ(Calls(), closes);
  EXPECT_TRUE(m_capture->Contains("close handlers still open 1 menu(s)")) << m_capture->GetText();
  Run("a.other = nil b.other = nil MenuSystem.close_all_menus()");
  EXPECT_EQ(Front(), nullptr);
  EXPECT_EQ(Calls(), "close b");
}

// close_all_menus closes the front menu each time, so a menu a close handler opens is
// closed next; a long chain of handlers each opening the next menu is followed to its
// end; a menu that its own handler opens again and closes every menu from there ends at
// the bound, with the menu behind it closed.
TEST_F(MenuScriptApiTest, CloseAllMenusFollowsCloseHandlersFrontMenuByFrontMenu) {
  Run(R"(
    class 'Opening' (Menu)
    function Opening:__init(name) Menu.__init(self) self:Initialize('Screen.xml') self.label = name end
    function Opening:OnClose()
      note(self.label)
      if self.next then self.next:Open() end
      if self.closeAll then MenuSystem.close_all_menus() end
      return 0
    end
    local c, b, a = Opening('C'), Opening('B'), Opening('A')
    a.next = Opening('X')
    c:Open() b:Open() a:Open()
    MenuSystem.close_all_menus()
  )");
  EXPECT_EQ(Calls(), "A; X; B; C");
  EXPECT_EQ(Front(), nullptr);
  Run(R"(
    chain = {}
    for i = 1, 500 do chain[i] = Opening('K' .. i) end
    for i = 1, 499 do chain[i].next = chain[i + 1] end
    chain[1]:Open()
    MenuSystem.close_all_menus()
    chain = nil
  )");
  std::string chain;
  for (int i = 1; i <= 500; ++i) chain += (i > 1 ? "; K" : "K") + std::to_string(i);
  EXPECT_EQ(Calls(), chain);
  EXPECT_EQ(Front(), nullptr);
  EXPECT_FALSE(m_capture->Contains("close handlers still open")) << m_capture->GetText();
  Run(R"(
    behind = Opening('behind') behind:Open()
    loop = Opening('loop') loop.next = loop loop.closeAll = true loop:Open()
    MenuSystem.close_all_menus()
    loopOpen = tostring(loop:IsOpen()) behindOpen = tostring(behind:IsOpen())
  )");
  EXPECT_EQ(Global("loopOpen"), "true");
  EXPECT_EQ(Global("behindOpen"), "false");
  EXPECT_TRUE(m_capture->Contains("close handlers still open 1 menu(s): Screen"))
      << m_capture->GetText();
  EXPECT_FALSE(m_capture->Contains("When calling function")) << m_capture->GetText();
  Run("loop.next = nil loop.closeAll = nil MenuSystem.close_all_menus()");
  EXPECT_EQ(Front(), nullptr);
}

// A script lists child menus as it likes: twice, and menus it then lets go of, which the
// collector deletes. Closing the children reaches each menu that exists once and nothing
// that has gone; the same holds when the parent loses the focus.
TEST_F(MenuScriptApiTest, ChildMenusListedTwiceOrCollectedCloseOnceAndOnlyWhileTheyExist) {
  Run(R"(
    class 'Child' (Menu)
    function Child:__init(name) Menu.__init(self) self:Initialize('Screen.xml') self.label = name end
    function Child:OnClose() note('close ' .. self.label) return 1 end
    function listChildren(parent)
      local kept = Child('kept') kept:Open()
      parent:Open()
      do
        local gone = Child('gone')
        parent:AddChildMenu(gone) parent:AddChildMenu(kept)
        parent:AddChildMenu(gone) parent:AddChildMenu(kept)
      end
      for _ = 1, 4 do collectgarbage('collect') end
      -- New menus, some of which may take the place the collected one had.
      spare = {}
      for i = 1, 20 do spare[i] = Child('spare') end
      return kept
    end
  )");
  // (what closes the children, the calls it makes)
  const struct {
    const char* close;
    const char* calls;
  } cases[] = {
      {"parent:CloseChildMenus()", "close kept"},
      {"Child('other'):Open()", "close kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.close);
    Run("parent = Probe() kept = listChildren(parent)");
    Calls();
    Run(c.close);
    EXPECT_EQ(Calls(), c.calls);
    Run("keptOpen = tostring(kept:IsOpen())");
    EXPECT_EQ(Global("keptOpen"), "false");
    Run("MenuSystem.close_all_menus() parent = nil kept = nil spare = nil "
        "collectgarbage('collect')");
  }
}

// The front menu reaches a script as a handle it may keep. A menu the engine owns is read
// through it while the menu exists; once the engine has destroyed the menu, every use of
// the handle is a script error, also when a new menu has taken the old one's place.
TEST_F(MenuScriptApiTest, AKeptHandleToAnEngineMenuErrsOnceTheMenuHasGone) {
  auto engineMenu = std::make_unique<Menu>(cString("Screen.xml"));
  engineMenu->Open();
  Run(R"(
    held = MenuSystem.GetFrontMenu()
    name = held:GetName() open = tostring(held:IsOpen())
    function uses(parent)
      return {
        function() return held:GetName() end,
        function() return held:IsOpen() end,
        function() held:Close() end,
        function() held:Open() end,
        function() return held:get_widget_id('ok') end,
        function() parent:AddChildMenu(held) end,
        function() MenuSystem.SetGamepadWidget(held, 'ok') end,
        function() return MenuSystem.GetGamepadWidget(held) end,
      }
    end
  )");
  EXPECT_EQ(Global("name"), "Screen");
  EXPECT_EQ(Global("open"), "true");
  // A script's own menu comes back as its script instance.
  Run("p = Probe() p:Open() same = tostring(rawequal(MenuSystem.GetFrontMenu(), p)) p:Close()");
  EXPECT_EQ(Global("same"), "true");
  engineMenu.reset();
  // Menus made afterwards may take the place the destroyed one had.
  std::vector<std::unique_ptr<Menu>> later;
  for (int i = 0; i < 20; ++i) later.push_back(std::make_unique<Menu>(cString("Screen.xml")));
  Run(R"(
    local parent = Probe()
    failed = 0
    for _, use in ipairs(uses(parent)) do
      if not pcall(use) then failed = failed + 1 end
    end
    allFailed = tostring(failed == #uses(parent))
  )");
  EXPECT_EQ(Global("allFailed"), "true");
  for (const std::unique_ptr<Menu>& menu : later) EXPECT_FALSE(menu->IsOpen());
}

TEST_F(MenuScriptApiTest, WidgetFunctionsFromLua) {
  Run(R"(
    m = Probe()
    m:Open()
    m:set_list_option('list', 'one') m:set_list_option('list', 'two') m:set_list_option('list', 'three')
    m:set_list_value('list', 2)
    results = {}
    function check(name, value) results[#results + 1] = name .. '=' .. tostring(value) end
    check('value', m:get_list_value('list'))
    m:set_list_value('list', 4) check('value4', m:get_list_value('list'))
    m:set_list_value('list', 0) check('value0', m:get_list_value('list'))
    check('button', m:get_list_value('ok'))
    check('count', m:get_list_option_count('list'))
    check('option', m:get_list_option('list'))
    m:reset_list('list') check('reset', m:get_list_value('list'))
    m:set_color('label', 300, 0, 0) check('red', m:get_red('label'))
    check('id', m:get_widget_id('ok')) check('missing', m:get_widget_id('nothing'))
    check('x', m:get_widget_x('nothing'))
    check('gray', m:gray_widget('ok')) check('activate', m:activate_widget('ok'))
    m:set_text_raw('label', 'hello') check('text', m:get_text('label'))
    m:set_progress('bar', 7) check('progress', m:get_progress('bar'))
    check('progress_button', m:get_progress('ok'))
    m:set_alpha('label', 0.5) check('alpha', m:get_alpha('label'))
    check('name', m:GetName())
    m:Move(-1, 50) check('moved', m:GetX() .. ',' .. m:GetY())
    check('keys', Keys.SK_UP .. ',' .. Keys.SK_F12 .. ',' .. Keys.SK_PAUSE .. ',' .. Keys.SK_CTRL_Z .. ',' .. Keys.SK_CTRL_0)
    check('status', Menu.MESSAGE_HANDLED .. ',' .. MessageStatus.MESSAGE_NOT_HANDLED)
    check('front', MenuSystem.GetFrontMenu() == m)
    MenuSystem.SetGamepadWidget(m, 'ok') check('pad', MenuSystem.GetGamepadWidget(m))
    check('pad_elsewhere', MenuSystem.GetGamepadWidget(Probe()))
    MenuSystem.SetGamepadWidget(m, 'plain')
    MenuSystem.close_all_menus()
    check('closed', MenuSystem.GetFrontMenu())
    result = table.concat(results, ' ')
  )");
  EXPECT_EQ(Global("result"),
            "value=2 value4=2 value0=2 button=1 count=3 option=two reset=0 red=44 id=5 "
            "missing=-1 x=0 gray=3 activate=0 text=hello progress=7 progress_button=0 "
            "alpha=0.5 name=Screen moved=0,50 keys=300,321,323,490,448 status=1,0 front=true "
            "pad=ok pad_elsewhere= closed=nil");
  lua_getglobal(m_L, "Keys");
  int count = 0;
  for (lua_pushnil(m_L); lua_next(m_L, -2); lua_pop(m_L, 1)) ++count;
  lua_pop(m_L, 1);
  EXPECT_EQ(count, 69);
}

}  // namespace

namespace {

// What made an edit box report: the last key it took while typing, read in OnEditor (Tab
// keeps the typing, Enter ends it); 0 before any key and for a widget that is no edit box.
TEST_F(MenuScriptApiTest, AnEditBoxTellsTheLastKeyItTook) {
  WriteFile("Typing.xml", R"(<Menu width="300" height="200">
      <Editor name="edit" id="9" width="100" height="20"/>
      <Button name="ok" id="5" y="30" width="40" height="20"/>
    </Menu>)");
  Run(R"(
    class 'Typing' (Menu)
    function Typing:__init() Menu.__init(self) self:Initialize('Typing.xml') end
    function Typing:OnEditor(id, text)
      note('editor ' .. id .. ' last ' .. self:get_editor_last_key('edit'))
      return 1
    end
    t = Typing()
    t:Open()
    t:activate_editor('edit')
    note('before ' .. t:get_editor_last_key('edit') .. ' ' .. t:get_editor_last_key('ok') .. ' ' ..
         t:get_editor_last_key('nothing'))
  )");
  EXPECT_EQ(Calls(), "before 0 0 0");
  struct Press {
    uint32_t key;
    const char* reported;
    bool typing;  // after the key
  };
  for (const Press press :
       {Press{KEY_TAB, "editor 9 last 9", true}, Press{KEY_ENTER, "editor 9 last 13", false}}) {
    SCOPED_TRACE(press.key);
    EXPECT_TRUE(OrinInterface::OnKey(press.key));
    EXPECT_EQ(Calls(), press.reported);
    EXPECT_EQ(OrinInterface::GetKeyFocus() != nullptr, press.typing);
  }
  Run("t:Close()");
}

TEST_F(MenuScriptApiTest, ListPositionsAtTheIntegerLimitsChangeNothing) {
  Run(R"(
    m = Probe()
    m:Open()
    m:set_list_option('list', 'one') m:set_list_option('list', 'two')
    m:set_list_value('list', 2)
    values = {}
    for _, position in ipairs({-2^31, 2^31 - 1, -2^31 + 1}) do
      m:set_list_value('list', position)
      values[#values + 1] = m:get_list_value('list')
    end
    refused = {}
    for _, position in ipairs({-2^31 - 1, 2^31, 2^53, 1e308, 1/0, -1/0, 0/0}) do
      refused[#refused + 1] = tostring(pcall(m.set_list_value, m, 'list', position))
    end
    result = table.concat(values, ' ') .. ' / ' .. table.concat(refused, ' ') .. ' / ' .. m:get_list_value('list')
    MenuSystem.close_all_menus()
  )");
  EXPECT_EQ(Global("result"), "2 2 2 / false false false false false false false / 2");
}

TEST_F(MenuScriptApiTest, PagesOfAWrappedTextFromTheClass) {
  // A text of five lines.
  LoadBodyFont();
  Run(R"(
    pages = Menu.get_num_pages('one\ntwo\nthree\nfour\nfive', 'body', 100, 45)
    second = Menu.get_page('one\ntwo\nthree\nfour\nfive', 'body', 100, 45, 2)
    first = Menu.get_page('one\ntwo\nthree\nfour\nfive', 'body', 100, 45, 0)
    beyond = Menu.get_page('one\ntwo\nthree\nfour\nfive', 'body', 100, 45, 3)
    missing = Menu.get_num_pages('one', 'nofont', 45, 45)
  )");
  EXPECT_EQ(Global("pages"), "3");
  EXPECT_EQ(Global("first"), "one\ntwo");
  EXPECT_EQ(Global("second"), "five");
  EXPECT_EQ(Global("beyond"), "");
  EXPECT_EQ(Global("missing"), "0");
  xResetAssetSystem();
  xGetFontSystem()->UnloadAllFonts();
}

// The counts the widgets hold from Lua: a list box keeps 32,767 rows (they are numbered in
// 16 bits: selection, hover, first row shown, the scrollbar's range), a drop list 24 items,
// and a wrapped text shows 32 lines; what goes past is left out, and each cut is told once,
// by the widget's name and its menu's, however often a script fills or draws past it.
TEST_F(MenuScriptApiTest, CountsCutAtTheirBoundsAreToldOnceByName) {
  LoadBodyFont();
  // The story's box holds 50 lines of 20; its text wraps into 200 lines of two words.
  WriteFile("Cuts.xml", R"(<Menu width="300" height="1200">
      <Listbox name="scores" width="100" height="60" lineheight="20" font="body"/>
      <Droplist name="choice" y="70" width="100" height="20" lineheight="20" font="body"/>
      <TextButton name="story" y="100" width="100" height="1000" font="body"/>
    </Menu>)");
  Run(R"(
    class 'Cuts' (Menu)
    function Cuts:__init() Menu.__init(self) self:Initialize('Cuts.xml') end
    c = Cuts()
    c:Open()
    counts = {}
    for fill = 1, 2 do
      c:reset_list('scores')
      for i = 1, 40000 do c:set_list_option('scores', 'score ' .. i) end
      counts[#counts + 1] = c:get_list_option_count('scores')
      for i = 1, 30 do c:set_list_option('choice', 'item ' .. i) end
      counts[#counts + 1] = c:get_list_option_count('choice')
    end
    c:set_list_value('scores', 32767)
    last = c:get_list_value('scores') .. ' ' .. c:get_list_option('scores')
    c:set_text_raw('story', string.rep('word ', 400))
    result = table.concat(counts, ' ')
  )");
  EXPECT_EQ(Global("result"), "32767 24 32767 24");
  EXPECT_EQ(Global("last"), "32767 score 32767");
  for (int frame = 0; frame < 3; ++frame) Front()->xMessage_Draw();
  const std::string log = ReadLog();
  const auto count = [&log](const std::string& line) {
    size_t found = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count("ListBox: more than 32767 items in 'scores' of menu 'Cuts'; the rest are "
                  "ignored"),
            1u)
      << log;
  EXPECT_EQ(count("DropList: more than 24 items in 'choice' of menu 'Cuts'; the rest are ignored"),
            1u);
  EXPECT_EQ(count("cFont: 'story' of menu 'Cuts' wraps into more than 32 lines; the rest is not "
                  "shown"),
            1u);
  Run("c:Close()");
  xGetFontSystem()->DrawBatchText();
  xResetAssetSystem();
  xGetFontSystem()->UnloadAllFonts();
}

}  // namespace
