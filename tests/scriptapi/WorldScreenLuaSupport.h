#pragma once
// A world screen on the null device for tests from Lua: the Lua host with the object,
// view, drawing, menu and world-menu families over the asset registry and the sprite
// batcher of the null device; the script class "Thing" (any class code) and its maker
// "thing" (parent, x, sorting value, view type, view parameter), and the script class
// "Field", a world screen read from "Field.xml" (a world icon and pad at (100, 50), 400
// by 200). A derived fixture adds its families, assets and script after SetUp, and lets go
// of what its scripts hold before TearDown.
#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/scriptapi/LuaWorldTestSupport.h"
#include "tests/scriptapi/NullDrawLuaSupport.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"
#include "world/GameObjectViewManager.h"
#include "zorn/BitmapCache.h"

class WorldScreenLuaTest : public NullDrawLuaTest {
 protected:
  void SetUp() override {
    NullDrawLuaTest::SetUp();
    cDesktop::DestroyInstance();
    OrinInterface::ClearGamepadWidget();
    WriteFile("Field.xml", R"(<Menu width="600" height="400" modal="no">
  <Icon name="FieldWorldIcon" x="100" y="50" width="400" height="200"/>
  <Pad name="FieldWorldPad" id="3" x="100" y="50" width="400" height="200"/>
</Menu>)");
    OpenLuaWorld(m_L);
    RegisterGameObjectViewScriptApi(m_L);
    RegisterGraphicsScriptApi(m_L);
    RegisterMenuScriptApi(m_L);
    RegisterGameMenuScriptApi(m_L);
    Run(R"(
      class 'Thing' (GameObject)
      function Thing:__init(id) GameObject.__init(self, id) end
      Thing.AttributeDescriptions = AttributeDescriptionList()
      function ConstructFromClassID(id) return Thing(id) end
      function thing(parent, x, sorting, view, name)
        local t = GameObjectManager:ConstructLocal('THNG')
        t:SetPos({x, 10})
        if view then
          local v = GameObjectViewManager:Construct(view, name or '')
          v:SetSortingValue(sorting)
          t:SetView(v)
        end
        parent:AddChild(t)
        return t
      end
      class 'Field' (cGameMenu)
      function Field:__init() cGameMenu.__init(self) self:Initialize('Field.xml') end
    )");
  }
  void TearDown() override {
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    cDesktop::GetInstance()->CloseAllMenus();
    lua_gc(m_L, LUA_GCCOLLECT, 0);
    cDesktop::DestroyInstance();
    CloseLuaWorld();
    xShutdownAssetSystem();  // holds the Lua functions: before the Lua state goes
    LuaHostTest::TearDown();
    GameObjectViewManager::DestroyInstance();
    xGetSpriteBatcher()->ReleaseDeviceObjects();
    BitmapCache::GetInstance()->Clear();
    m_device.reset();
  }
  // One frame of the desktop: its handlers' draw pass, then every open menu drawn.
  void Frame() {
    cDesktop::GetInstance()->BroadcastDraw(0);
    cDesktop::GetInstance()->Draw();
  }
};
