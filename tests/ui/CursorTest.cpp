/*
 * Checks how a cursor gets its image from the asset system, when that image reaches the device,
 * and how positions convert between window pixels and virtual units. The fixture supplies a null
 * window and a null device that records its calls, so the tests can see both what the cursor
 * reports and what the device was told. A cursor shows only when it is active and has an image.
 * Moving an active one moves the window's pointer and sends a mouse move to the open menu.
 */
#include "ui/Cursor.h"

#include <gtest/gtest.h>

#include <memory>

#include "compat/window/Window.h"
#include "compat/window/null/NullWindowBackend.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetCursor.h"
#include "render2d/AssetSystem.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Desktop.h"
#include "ui/OrinInterface.h"
#include "zorn/BitmapCache.h"
#include "zorn/PlatformFacts.h"

namespace {

// Platform facts of the test's own: a window, and sizes the test sets.
class CursorFacts : public OrinPlatformFacts {
 public:
  // The back buffer's size, which stands for the window's when the window has none.
  void SetClientSize(int16_t width, int16_t height) {
    m_width = width;
    m_height = height;
  }
  // Sets the units that cursor positions are given and reported in, apart from the window's pixel
  // size; the last test sets it to zero.
  void SetVirtualSize(int16_t width, int16_t height) {
    m_virtualWidth = width;
    m_virtualHeight = height;
  }
};

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::InstallNullWindowBackend();
    m_window = plat::CreateWindow("cursor", 640, 480, true, true);
    m_facts.SetWindow(m_window);
    // Here one virtual unit is 640 / 1024 = 0.625 client pixels, so the position tests can tell
    // converted values from unconverted ones.
    ASSERT_TRUE(m_facts.RecordResolution(5));  // 640 x 480 on a 1024 x 768 layout
    // The facts belong to this fixture, so the previous ones are kept for TearDown to publish
    // again.
    m_previousFacts = xPublishPlatformFacts(&m_facts);
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(true);
    m_menu = std::make_unique<uitest::RecordingMenu>("menu", &m_calls);
    m_menu->Open(0, 0);
    AssetSystem::DestroyInstance();
    zorntest::WriteFile("arrow.png", zorntest::Png(4, 4, 0xFF102030u));
    zorntest::WriteFile("hand.png", zorntest::Png(8, 2, 0xFF405060u));
    Bitmap("bmp_arrow", "arrow.png", true);
    Bitmap("bmp_hand", "hand.png", true);
    // The same file as bmp_arrow but not loaded, so a failure with this asset comes from the
    // missing load and not from the file.
    Bitmap("bmp_cold", "arrow.png", false);
    Image("img_arrow", "bmp_arrow");
    Image("img_hand", "bmp_hand");
    Image("img_orphan", "nothing");
    Image("img_cold", "bmp_cold");
    CursorAsset("cur_arrow", "img_arrow", 2, 3);
    CursorAsset("cur_hand", "img_hand", 7, 1);
    CursorAsset("cur_far", "img_arrow", 10, -50);
    CursorAsset("cur_direct", "bmp_arrow", 0, 0);
    CursorAsset("cur_missing", "nothing", 0, 0);
    auto* colour = new Asset();
    colour->Init(cString(u"colour"), Asset::ASSET_COLOR);
    AssetSystem::GetInstance()->AddAsset(colour);
    // Assets refer to each other by name, so they are resolved only after all of them have been
    // added.
    AssetSystem::GetInstance()->ResolveAll();
  }
  void TearDown() override {
    m_menu.reset();
    cDesktop::DestroyInstance();
    AssetSystem::DestroyInstance();
    BitmapCache::GetInstance()->Clear();
    OrinInterface::SetIsMouseActive(false);
    // The previous facts are published again before the window that these facts point to is
    // destroyed.
    xPublishPlatformFacts(m_previousFacts);
    plat::DestroyWindow(m_window);
    // The backend is shared by the whole process, so the SDL one is put back for the tests that
    // follow.
    plat::InstallSdlWindowBackend();
  }
  static void Bitmap(const char* name, const char* file, bool loaded) {
    auto* asset = new AssetBitmap();
    asset->Init(cString(name), cString(file), false);
    if (loaded) asset->Load();
    AssetSystem::GetInstance()->AddAsset(asset);
  }
  static void Image(const char* name, const char* bitmap) {
    auto* asset = new AssetBitmapImage();
    asset->Init(cString(name), cString(bitmap), _xRECT{0, 0, 4, 4}, 0.0f, 0.0f, 0xFFFFFFFFu, false);
    AssetSystem::GetInstance()->AddAsset(asset);
  }
  static void CursorAsset(const char* name, const char* image, int hotX, int hotY) {
    auto* asset = new AssetCursor();
    asset->Init(cString(name), cString(image), hotX, hotY);
    AssetSystem::GetInstance()->AddAsset(asset);
  }
  // Reads the cursor the device holds now: its size, hot spot, pixels and whether it is shown.
  plat::d3d9::DeviceCursor DeviceCursor() {
    plat::d3d9::DeviceCursor cursor;
    plat::d3d9::GetDeviceCursor(m_device.get(), &cursor);
    return cursor;
  }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  CursorFacts m_facts;
  OrinPlatformFacts* m_previousFacts = nullptr;
  plat::WindowHandle m_window = nullptr;
  uitest::CallList m_calls;
  std::unique_ptr<uitest::RecordingMenu> m_menu;
};

TEST_F(CursorTest, GraphicComesFromACursorAssetAnImageOrABitmap) {
  struct Case {
    const char* name;
    int16_t result;
    const char* applied;  // the device call that shows it, or null
  } cases[] = {
      {"cur_arrow", 0, "SetCursorProperties(2,3,obj)"},
      {"cur_hand", 0, "SetCursorProperties(7,1,obj)"},
      {"cur_far", 0, "SetCursorProperties(3,0,obj)"},  // kept inside the 4 x 4 image
      {"img_arrow", 0, "SetCursorProperties(0,0,obj)"},
      {"bmp_arrow", 0, "SetCursorProperties(0,0,obj)"},
      {"cur_direct", -1, nullptr},   // a cursor's image must be a bitmap image
      {"cur_missing", -1, nullptr},  // whose image is not there
      {"img_orphan", -1, nullptr},   // an image without its bitmap asset
      {"img_cold", -1, nullptr},     // a bitmap that was never loaded
      {"bmp_cold", -1, nullptr},
      {"colour", -1, nullptr},  // another kind
      {"unknown", -1, nullptr},
      {"", -1, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh cursor for each case, so that a failed graphic cannot fall back on the image of the
    // case before.
    Cursor cursor;
    cursor.SetActive(true);
    EXPECT_EQ(cursor.SetGraphic(cString(c.name)), c.result) << c.name;
    // Clearing after SetGraphic leaves only the device calls made by Show to be compared.
    m_device.ClearCalls();
    cursor.Show();
    const std::vector<std::string> applied = m_device.Calls("SetCursorProperties");
    if (c.applied) {
      EXPECT_EQ(applied, (std::vector<std::string>{c.applied})) << c.name;
      EXPECT_TRUE(cursor.IsVisible()) << c.name;
    } else {
      EXPECT_TRUE(applied.empty()) << c.name;
      EXPECT_FALSE(cursor.IsVisible()) << c.name << ": nothing to show";
    }
  }
  // The failed cases left the device alone, so it still holds the 4 x 4 arrow at 4 bytes a pixel,
  // 64 bytes.
  EXPECT_EQ(DeviceCursor().rgba.size(), 4u * 4u * 4u);
}

TEST_F(CursorTest, FailedGraphicKeepsTheImageAndAShownCursorTakesANewOneAtOnce) {
  Cursor cursor;
  ASSERT_EQ(cursor.SetGraphic(cString(u"cur_hand")), 0);
  cursor.SetActive(true);
  // The image was set while the cursor was inactive; activating it is enough to show the 8-wide
  // hand, without a call to Show.
  EXPECT_EQ(DeviceCursor().width, 8u);
  EXPECT_TRUE(DeviceCursor().shown);
  EXPECT_EQ(cursor.SetGraphic(cString(u"colour")), -1);
  ASSERT_EQ(cursor.SetGraphic(cString(u"cur_arrow")), 0);
  EXPECT_EQ(DeviceCursor().width, 4u) << "applied at once while shown";
  EXPECT_EQ(DeviceCursor().hotSpotX, 2u);
  // After this failure, hiding and showing again must still bring the arrow, with its width of 4
  // and hot spot y of 3.
  EXPECT_EQ(cursor.SetGraphic(cString(u"img_orphan")), -1);
  cursor.Hide();
  cursor.Show();
  EXPECT_EQ(DeviceCursor().width, 4u);
  EXPECT_EQ(DeviceCursor().hotSpotY, 3u);
}

TEST_F(CursorTest, ShowingNeedsAnImageAndAnActiveCursor) {
  Cursor cursor;
  // Show is tried without either condition, then active but without an image, and below with an
  // image but inactive; none of them makes the cursor visible.
  cursor.Show();
  cursor.SetActive(true);
  cursor.Show();
  EXPECT_FALSE(cursor.IsVisible()) << "no image to show";
  cursor.SetActive(false);
  ASSERT_EQ(cursor.SetGraphic(cString(u"cur_arrow")), 0);
  m_device.ClearCalls();
  cursor.Show();
  cursor.Hide();
  EXPECT_FALSE(cursor.IsVisible());
  EXPECT_TRUE(m_device.Calls().empty()) << "an inactive cursor changes nothing";
  cursor.SetActive(true);
  EXPECT_TRUE(cursor.IsVisible());
  EXPECT_EQ(m_device.Calls("SetCursorProperties").size(), 1u);
  // Activation shows the cursor with one image call and one show call; repeated calls would fail
  // here.
  EXPECT_EQ(m_device.Calls("ShowCursor"), (std::vector<std::string>{"ShowCursor(1)"}));
  cursor.SetActive(false);
  EXPECT_FALSE(cursor.IsVisible());
  EXPECT_FALSE(DeviceCursor().shown);
  m_device.ClearCalls();
  cursor.SetActive(true);
  EXPECT_TRUE(cursor.IsVisible());
  EXPECT_EQ(m_device.Calls("SetCursorProperties").size(), 1u) << "applied again";
}

TEST_F(CursorTest, LostDeviceTakesTheImageOnTheFirstRefreshAfterItsReset) {
  Cursor cursor;
  ASSERT_EQ(cursor.SetGraphic(cString(u"cur_arrow")), 0);
  cursor.SetActive(true);
  cursor.SetActive(false);
  // The cursor is hidden when the device is lost, so activating it has to apply the image to a
  // device that cannot take it.
  plat::d3d9::LoseDevice(m_device.get(), 1);
  cursor.SetActive(true);
  cursor.Refresh();
  // The cursor counts as visible although the device shows nothing; that wish is what a later
  // Refresh acts on.
  EXPECT_TRUE(cursor.IsVisible());
  EXPECT_FALSE(DeviceCursor().shown);
  // With the bitmap cache emptied as well, the refresh after the reset still has to supply the
  // image.
  BitmapCache::GetInstance()->Clear();
  ASSERT_EQ(m_device->Reset(&zorn::present_parameters()), D3D_OK);
  m_device.ClearCalls();
  cursor.Refresh();
  EXPECT_EQ(m_device.Calls("SetCursorProperties"),
            (std::vector<std::string>{"SetCursorProperties(2,3,obj)"}));
  EXPECT_TRUE(DeviceCursor().shown);
  m_device.ClearCalls();
  cursor.Refresh();
  // Refresh can therefore be called repeatedly: once the image is on the device, it does not send
  // it again.
  EXPECT_TRUE(m_device.Calls("SetCursorProperties").empty()) << "only while it is not set";
}

TEST_F(CursorTest, PositionIsClampedToTheVirtualScreenAndMovesRouteToTheMenus) {
  Cursor cursor;
  cursor.SetPosition(100, 100);
  EXPECT_EQ(cursor.GetPosition(), orin::math::vector2s(0, 0)) << "inactive";
  EXPECT_TRUE(m_calls.empty());
  cursor.SetActive(true);
  // Both coordinates are out of range: 2000 is cut to the virtual width of 1024, and -5 to 0.
  cursor.SetPosition(2000, -5);
  int32_t x = 0, y = 0;
  plat::GetCursorPosition(m_window, &x, &y);
  // The far edge itself is allowed: virtual 1024 maps to 1024 * 640 / 1024 = 640, one past the
  // last pixel column.
  EXPECT_EQ(x, 640);  // the right edge, in client pixels
  EXPECT_EQ(y, 0);
  EXPECT_EQ(cursor.GetPosition(), orin::math::vector2s(1024, 0));
  cursor.SetPosition(1024, 0);  // where it is: nothing moves
  cursor.SetPosition(512, 0);   // x only
  plat::GetCursorPosition(m_window, &x, &y);
  // 512 * 640 / 1024 = 320.
  EXPECT_EQ(x, 320);
  // The menus get virtual units, not pixels. The move made while inactive and the one to the same
  // place send nothing, which leaves two.
  EXPECT_EQ(m_calls, (uitest::CallList{"menu: move 1024 0", "menu: move 512 0"}));
}

TEST_F(CursorTest, ConversionsSurviveSizesOfZero) {
  Cursor cursor;
  cursor.SetActive(true);
  plat::WarpCursor(m_window, 30, 40);
  // A window and a back buffer of no size.
  plat::Message size;
  // The message carries no width or height, so handling it leaves the window with a client area of
  // zero.
  size.kind = plat::MessageKind::Size;
  size.window = m_window;
  plat::PostMessage(size);
  // The posted size takes effect only when it is dispatched, so the queue is drained before the
  // client area is checked.
  while (plat::PumpMessage() == plat::PumpResult::Dispatched) {
  }
  ASSERT_EQ(plat::GetClientRect(m_window).right, 0);
  m_facts.SetClientSize(0, 0);
  // With no size to scale by, the pixel position comes back unchanged rather than being divided by
  // zero.
  EXPECT_EQ(cursor.GetPosition(), orin::math::vector2s(30, 40));
  m_facts.SetVirtualSize(0, 0);
  cursor.SetPosition(100, 100);
  // A virtual screen of no size leaves (0, 0) as the only position, so 100 is cut to 0 on both
  // axes.
  EXPECT_EQ(cursor.GetPosition(), orin::math::vector2s(0, 0));
}

}  // namespace
