// The script class "cGameMenu": a Lua class derived from it is a world menu whose
// handlers default to the world behaviour, whose world's objects hear the cursor events
// in their Lua handlers, and which skips OnMouseWheel; errors inside its handlers are
// reported, world handles outlive it, and one still alive when the host closes after the
// object manager has gone shuts down without making a new manager.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "game/EventManager.h"
#include "game/GameObjectManager.h"
#include "script/LuaHost.h"
#include "scriptapi/LuaGameMenu.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"
#include "ui/Desktop.h"
#include "ui/KeyTranslation.h"
#include "ui/OrinInterface.h"
#include "ui/StaticIcon.h"
#include "ui/WindowEvent.h"

// The script menus' handler macro stays inside their headers.
#ifdef VANTRELL_FORWARDED_MENU_HANDLER
#error "scriptapi/LuaGameMenu.h hands its includers VANTRELL_FORWARDED_MENU_HANDLER"
#endif

namespace {

// The pad and the icon cover the same rectangle, so a pad position plus (100, 50) is a screen
// position: pad (50, 150) is screen (150, 200). The button lies outside that rectangle and stands
// for a widget that is not the world's.
const char* kScreen = R"(<Menu width="600" height="400">
  <Icon name="FieldWorldIcon" x="100" y="50" width="400" height="200"/>
  <Pad name="FieldWorldPad" id="3" x="100" y="50" width="400" height="200"/>
  <Button name="other" id="9" x="550" y="50" width="40" height="40"/>
</Menu>)";

// Opens script-made world menus on the desktop and feeds them window events from C++. What the
// world's objects hear gathers in the Lua global "heard", which Heard() reads and empties.
class GameMenuScriptApiTest : public LuaWorldTest {
 protected:
  // The base runs first because the registrations below need its Lua state. The desktop and the
  // gamepad widget are then reset, so a test does not start with a menu left by an earlier one.
  void SetUp() override {
    LuaWorldTest::SetUp();
    cDesktop::DestroyInstance();
    OrinInterface::ClearGamepadWidget();
    RegisterMenuScriptApi(m_L);
    RegisterGameMenuScriptApi(m_L);
    WriteFile("Field.xml", kScreen);
    // ConstructFromClassID answers with a Thing whatever the id, so the code 'THNG' is not
    // checked. Field loads its screen in its constructor, so a class derived from it must call
    // Field.__init before it can be opened.
    Run(R"(
      heard = ''
      class 'Thing' (GameObject)
      function Thing:__init(id) GameObject.__init(self, id) end
      Thing.AttributeDescriptions = AttributeDescriptionList()
      function Thing:OnEventCursorEntered(e) heard = heard .. self.name .. ' entered ' .. e:GetAttribute('x') .. ',' .. e:GetAttribute('y') .. '; ' end
      function Thing:OnEventCursorExited(e) heard = heard .. self.name .. ' exited; ' end
      function Thing:OnEventCursorAction(e) heard = heard .. self.name .. ' action ' .. tostring(e:GetAttribute('up')) .. '; ' end
      function ConstructFromClassID(id) return Thing(id) end
      function MakeThing(name, x, y)
        local t = GameObjectManager:ConstructLocal('THNG')
        t.name = name
        t:SetPos({x, y})
        return t
      end
      class 'Field' (cGameMenu)
      function Field:__init() cGameMenu.__init(self) self:Initialize('Field.xml') end
    )");
  }
  void TearDown() override {
    cDesktop::DestroyInstance();
    LuaWorldTest::TearDown();
  }
  Menu* Front() { return cDesktop::GetInstance()->GetCurrentMenu(); }
  // Null when the front menu is not a world menu, which is why the tests assert on it before using
  // it.
  IGameMenu* FrontWorld() { return dynamic_cast<IGameMenu*>(Front()); }
  // Hands the event straight to the dispatcher and returns the handler's answer, 1 for handled and
  // 0 for not. The position is relative to the named widget and is narrowed to 16 bits. A menu
  // must be open and must own that widget, since its id is read without a check.
  int32_t Send(int32_t code, int x, int y, const char* widget = "FieldWorldPad") {
    cWindow* source = Front()->GetWidget(cString(widget));
    cWindowEvent event;
    event.Init(WINDOW_EVENT_MOUSE, source, source->GetId(), code, int16_t(x), int16_t(y), 0, 0, 0);
    return Menu::MenuEventDispatcher(event);
  }
  // Cursor events wait in the event manager's queue, so the queue is run up to the current time
  // before the text is read. Clearing "heard" afterwards makes each call return only what arrived
  // since the last one.
  std::string Heard() {
    EventManager::GetInstance()->Update(EventManager::GetInstance()->GetCurrentTime());
    std::string text = GlobalText("heard");
    Run("heard = ''");
    return text;
  }
};

TEST_F(GameMenuScriptApiTest, AClassWithoutHandlersBehavesAsTheWorldMenu) {
  Run(R"(
    world = MakeThing('world', 0, 0)
    crate = MakeThing('crate', 50, 50)
    world:AddChild(crate)
    f = Field()
    f:SetWorld(world)
    status = f:Open(0, 0)
    p = f:ConvertWorldCoordsToScreenCoords(10, 20)
    q = f:ConvertScreenCoordsToWorldCoords(110, 230)
    pad = f:get_widget_id('FieldWorldPad')
    same = f:GetWorld() == world
  )");
  EXPECT_EQ(GlobalText("status"), "0");
  // World y grows upward from the bottom edge of the icon, which is at 50 + 200 = 250. World (10,
  // 20) is therefore screen (100 + 10, 250 - 20) = (110, 230), and the next line takes the same
  // way back.
  EXPECT_EQ(Eval("p.x .. ',' .. p.y"), "110,230");
  EXPECT_EQ(Eval("q.x .. ',' .. q.y"), "10,20");
  EXPECT_EQ(GlobalText("pad"), "3");
  EXPECT_EQ(GlobalText("same"), "true");
  ASSERT_NE(FrontWorld(), nullptr);
  EXPECT_NE(FrontWorld()->GetWorldIcon(), nullptr);
  // Screen (0, 0) becomes world (0 - 100, 250 - 0), so the entered event carries -100,250 although
  // that point is outside the pad.
  EXPECT_EQ(Heard(), "world entered -100,250; ");

  // The pointer has not moved yet: its last position, screen (0, 0), in world coordinates.
  // Nothing accepts the cursor yet: the world is under the pointer.
  EXPECT_EQ(Eval("f:ConvertScreenCoordsToGameObject(150, 200) == world"), "true");
  Run("crate:SetView(nil) crate:SetCursorInteract(true)");
  EXPECT_EQ(Eval("f:GetSelectedObject() == world"), "true");
  // Pad (50, 150) is world (50, 50), the crate's own position. The crate has no view at this
  // point, and both halves of the click go to the world, with the attribute "up" false and then
  // true.
  EXPECT_EQ(Send(MOUSE_LEFT_DOWN, 50, 150), 1);
  EXPECT_EQ(Send(MOUSE_LEFT_UP, 50, 150), 1);
  EXPECT_EQ(Heard(), "world action false; world action true; ");
  // Another widget's click: nothing.
  EXPECT_EQ(Send(MOUSE_LEFT_DOWN, 1, 1, "other"), 0);
  EXPECT_EQ(Heard(), "");
  Run("f:Close()");
}

// Moody records its moves and then calls the base handler by name, while its wheel handler would
// answer 1 if it were reached.
TEST_F(GameMenuScriptApiTest, LuaHandlersReplaceTheWorldBehaviourAndOnMouseWheelIsNeverCalled) {
  Run(R"(
    calls = ''
    class 'Moody' (Field)
    function Moody:__init() Field.__init(self) end
    function Moody:OnMouseMove(id, x, y, plain)
      calls = calls .. 'move ' .. id .. ' ' .. x .. ' ' .. y .. ' ' .. tostring(plain) .. '; '
      return cGameMenu.OnMouseMove(self, id, x, y, plain)
    end
    function Moody:OnMouseWheel(id, forward) calls = calls .. 'wheel; ' return 1 end
    world = MakeThing('world', 0, 0)
    m = Moody()
    m:SetWorld(world)
    m:Open(0, 0)
  )");
  EXPECT_EQ(Heard(), "world entered -100,250; ");
  Send(MOUSE_MOVE, 10, 20);
  // The answer 0 and the missing 'wheel; ' in "calls" together show that the script's handler did
  // not run. The move line shows the pad's id 3 and the unchanged pad position.
  EXPECT_EQ(Send(MOUSE_WHEEL_UP, 10, 20), 0);
  EXPECT_EQ(GlobalText("calls"), "move 3 10 20 true; ");
  Run("m:Close()");

  // An OnOpen that skips the base leaves the world unbound: no icon, no cursor events.
  Run(R"(
    class 'Aloof' (Field)
    function Aloof:__init() Field.__init(self) end
    function Aloof:OnOpen() return Menu.MESSAGE_HANDLED end
    a = Aloof()
    a:SetWorld(MakeThing('other world', 0, 0))
    a:Open(0, 0)
  )");
  ASSERT_NE(FrontWorld(), nullptr);
  EXPECT_EQ(FrontWorld()->GetWorldIcon(), nullptr);
  EXPECT_EQ(Send(MOUSE_LEFT_DOWN, 10, 20), 0);
  EXPECT_EQ(Heard(), "");
  Run("a:Close()");
}

TEST_F(GameMenuScriptApiTest, TypedKeysReachTheScriptAsKeyNumbersAndTheAnswersAreOnTheInstance) {
  Run(R"(
    keys = ''
    class 'Keen' (Field)
    function Keen:__init() Field.__init(self) end
    function Keen:OnKey(key)
      keys = keys .. key .. ' '
      if key == 27 then return self.MESSAGE_HANDLED end
      return self.MESSAGE_NOT_HANDLED
    end
    k = Keen()
    k:SetWorld(MakeThing('world', 0, 0))
    k:Open(0, 0)
    handled = k.MESSAGE_HANDLED
    unhandled = k.MESSAGE_NOT_HANDLED
  )");
  EXPECT_EQ(GlobalText("handled"), "1");
  EXPECT_EQ(GlobalText("unhandled"), "0");
  // Sends a character through the same translation as a typed key message, then through the
  // interface to the open menu. The result is true when the script answered MESSAGE_HANDLED, as
  // Keen does for 27 only.
  const auto type = [](char16_t character) {
    return OrinInterface::OnKey(TranslateKeyMessage(plat::MessageKind::Char, character, 0));
  };
  EXPECT_TRUE(type(27));
  type(u'a');
  EXPECT_EQ(GlobalText("keys"), "27 97 ");
  Run("k:Close()");
}

TEST_F(GameMenuScriptApiTest, ErrorsInsideHandlersAreReportedAndCountAsNotHandled) {
  Run(R"(
    class 'Broken' (Field)
    function Broken:__init() Field.__init(self) end
    function Broken:OnMouseLeftButton(id, x, y, up) error('broken click') end
    function Broken:OnDraw(time) error('broken draw') end
    b = Broken()
    b:SetWorld(MakeThing('world', 0, 0))
    b:Open(0, 0)
  )");
  // Emptied after opening, so the texts found below can only come from the two failing handlers.
  m_capture->Clear();
  EXPECT_EQ(Send(MOUSE_LEFT_DOWN, 10, 20), 0);
  EXPECT_TRUE(m_capture->Contains("broken click"));
  // Called directly from C++: the virtual call still lands in the Lua override, and its error
  // comes back as 0 instead of passing through the caller.
  EXPECT_EQ(Front()->OnDraw(5), 0);
  EXPECT_TRUE(m_capture->Contains("broken draw"));
  Run("b:Close()");
}

TEST_F(GameMenuScriptApiTest, WorldHandlesOutliveTheCollectedMenu) {
  // Dropping "f" leaves the menu to the collector, and a second pass frees what the finalizers of
  // the first let go. The globals "world" and "child" still hold their handles, yet both objects
  // have been destroyed along with the menu.
  Run(R"(
    world = MakeThing('world', 0, 0)
    child = MakeThing('child', 0, 0)
    world:AddChild(child)
    f = Field()
    f:SetWorld(world)
    f:Open(0, 0)
    f:Close()
    f = nil
    collectgarbage('collect')
    collectgarbage('collect')
    goids = world:GetGOID() .. ' ' .. child:GetGOID()
    count = world:GetNumChildren()
  )");
  EXPECT_EQ(GlobalText("goids"), "-1 -1");
  EXPECT_EQ(GlobalText("count"), "0");
  EXPECT_EQ(GameObjectManager::GetInstance()->GetNumObjects(), 0);
}

TEST_F(GameMenuScriptApiTest, AWorldMenuAliveWhenTheHostClosesEndsWithoutTheManager) {
  // The world is a local of this chunk, so afterwards the global "f" is the script's only hold on
  // it. The menu is therefore still alive when the host closes the state.
  Run(R"(
    f = Field()
    local world = MakeThing('world', 0, 0)
    world:AddChild(MakeThing('child', 0, 0))
    f:SetWorld(world)
    f:Open(0, 0)
  )");
  // The shutdown order: menus, the managers, then the host.
  cDesktop::GetInstance()->CloseAllMenus();
  EventManager::DestroyInstance();
  GameObjectManager::DestroyInstance();
  LuaHost::DestroyInstance();
  // The state went with the host, so the fixture's pointer must not be used again. The checks
  // below would fail if the menu's end had asked for either manager and so created it.
  m_L = nullptr;
  EXPECT_FALSE(Singleton<GameObjectManager>::HasInstance());
  EXPECT_FALSE(Singleton<EventManager>::HasInstance());
}

// The world menu's pointer handlers called by a script with positions at the ends of the
// int range: the position is held at screen coordinates before the pad's place is added.
TEST_F(GameMenuScriptApiTest, PointerPositionsFromScriptsAreHeldAtScreenCoordinates) {
  // For each extreme x, the value -x - 1 is the opposite extreme and still fits an int. Adding the
  // pad's 100 to 2147483647 would overflow, so the handlers must limit the position first. "ran"
  // reaches 2 only if no call raised an error.
  Run(R"(
    world = MakeThing('world', 0, 0)
    f = Field()
    f:SetWorld(world)
    f:Open(0, 0)
    ran = 0
    for _, x in ipairs({2147483647, -2147483648}) do
      cGameMenu.OnMouseEnter(f, 3, x, x)
      cGameMenu.OnMouseMove(f, 3, x, -x - 1, true)
      cGameMenu.OnMouseLeftButton(f, 3, x, x, false)
      f:OnMouseLeave(3, x, x)
      ran = ran + 1
    end
    f:Close()
  )");
  EXPECT_EQ(GlobalText("ran"), "2");
}

}  // namespace
