// The demo's widget gallery opened by a Lua menu class on the OpenGL backend, headless:
// its panel is read back at its rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "foundation/ArchiveSystem.h"
#include "foundation/MemoryArenas.h"
#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "script/LuaCallbacks.h"
#include "script/LuaHost.h"
#include "scriptapi/ScriptApiRegistrations.h"
#include "tests/render2d/SpriteGLFixture.h"
#include "tests/support/Paths.h"
#include "tests/zorn/ZornTestSupport.h"
#include "tools/DemoMenus.h"
#include "ui/Desktop.h"
#include "ui/Menu.h"
#include "ui/MenuAssetLibrary.h"
#include "ui/OrinInterface.h"

namespace {

// Adapts xLuaAlloc to the signature the host expects, leaving out the last argument.
void* Allocate(void* userData, void* block, size_t oldSize, size_t newSize, const char*) {
  return xLuaAlloc(userData, block, oldSize, newSize);
}

// Opaque black: the frame is cleared to it, and pixels outside the panel must still show it.
constexpr uint32_t kClear = 0xFF000000u;

// Brings up the sprite renderer, the demo's assets, a Lua host and the menu API, so a menu opened
// by a script can be drawn and its pixels read.
class MenuScriptApiGLTest : public spritetest::SpriteGLFixture {
 protected:
  void SetUp() override {
    SpriteGLFixture::SetUp();
    m_folder.reset(new zorntest::ScratchFolder());
    // The demo's data, read where it is committed.
    ASSERT_TRUE(cArchiveSystem::GetInstance()->AddSearchPath(
        cString(vantrelltest::SourceDir()) + cString(u"/demo"), true));
    // Order matters: old assets go first, then the asset file is added and resolved before the
    // groups are read.
    xResetAssetSystem();
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Assets.xml")));
    xResolveAllAssets();
    ASSERT_TRUE(AddAssetGroupFile(cString(u"Assets/AssetGroups.xml")));
    cDesktop::DestroyInstance();
    // The allocator has to be in place before GetInstance below creates the state.
    LuaHost::SetAllocator(&Allocate);
    LuaHost::GetInstance();
    m_L = s_luaState;
    OpenLuabindOnState(m_L);
    RegisterMenuScriptApi(m_L);
  }
  void TearDown() override {
    // Menus are closed while the Lua state still lives, since closing can call script handlers;
    // the host goes next, and the desktop only after it.
    cDesktop::GetInstance()->CloseAllMenus();
    LuaHost::DestroyInstance();
    cDesktop::DestroyInstance();
    MenuAssetLibrary::DestroyInstance();
    xResetAssetSystem();
    m_folder.reset();
    SpriteGLFixture::TearDown();
  }
  void Run(const std::string& code) {
    ASSERT_EQ(luaL_dostring(m_L, code.c_str()), 0) << lua_tostring(m_L, -1);
  }
  std::vector<uint32_t> Frame() { return SpriteFrame(kClear, &OrinInterface::Draw); }

  std::unique_ptr<zorntest::ScratchFolder> m_folder;
  // Borrowed from LuaHost, which closes it in TearDown.
  lua_State* m_L = nullptr;
};

TEST_F(MenuScriptApiGLTest, TheGalleryOpenedFromLuaShowsItsPanelAtItsRectangle) {
  // The panel's bottom-right corner lands at (40, 40) of the 64 x 48 window, clear of
  // the widgets near it.
  const int left = 40 - demoassets::kGalleryWidth, top = 40 - demoassets::kGalleryHeight;
  // The first literal ends inside the call, after "gallery:Open(", the two numbers are spliced in,
  // and the last literal supplies the closing bracket.
  Run(R"(
    class 'Gallery' (Menu)
    function Gallery:__init() Menu.__init(self) self:Initialize('Assets/Screens/Widgets.xml') end
    gallery = Gallery()
    status = gallery:Open()" +
      std::to_string(left) + ", " + std::to_string(top) + R"()
  )");
  lua_getglobal(m_L, "status");
  EXPECT_EQ(lua_tointeger(m_L, -1), 0);
  lua_pop(m_L, 1);
  Menu* front = cDesktop::GetInstance()->GetCurrentMenu();
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(cString(front->GetName()).ToUTF8(), "Widgets");
  EXPECT_NE(front->GetWidget(cString(u"list_items")), nullptr);

  const std::vector<uint32_t> pixels = Frame();
  ASSERT_FALSE(pixels.empty());
  // All three points have x and y below 40, so they lie inside the panel.
  for (auto [x, y] : {std::pair<UINT, UINT>{25, 25}, {5, 30}, {28, 2}}) {
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, x, y), demoassets::kMenuPanelFill))
        << x << "," << y << " " << std::hex << Pixel(pixels, x, y);
  }
  // One point to the right of the corner at (40, 40), one below it and one beyond it both ways: a
  // panel drawn too large or shifted would cover one of them.
  for (auto [x, y] : {std::pair<UINT, UINT>{45, 20}, {20, 45}, {50, 44}}) {
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, x, y), kClear))
        << x << "," << y << " " << std::hex << Pixel(pixels, x, y);
  }
}

}  // namespace
