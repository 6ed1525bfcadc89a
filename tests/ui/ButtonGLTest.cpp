// A button on the OpenGL backend, headless: the pointer over it brings its highlight
// graphic, read back at the button's rectangle.

#include <gtest/gtest.h>

#include <memory>

#include "render2d/AssetSystem.h"
#include "render2d/OrinSprite.h"
#include "tests/render2d/SpriteGLFixture.h"
#include "tests/ui/RecordingWindows.h"
#include "tests/zorn/ZornTestSupport.h"
#include "ui/Button.h"
#include "ui/Desktop.h"
#include "ui/Menu.h"
#include "ui/OrinInterface.h"

namespace {

// The normal and lit colours differ by 0xA0 in two channels, and each differs from the clear
// colour by 0xC0 in one, so the tolerant comparisons below can tell all three apart.
constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kNormal = 0xFFC02020u;
constexpr uint32_t kLit = 0xFF20C020u;

class ButtonGLTest : public spritetest::SpriteGLFixture {
 protected:
  void SetUp() override {
    SpriteGLFixture::SetUp();
    // The scratch folder comes before the files, which are written under relative names, and the
    // files come before xAddAssetFile, which reads Assets.xml.
    m_folder.reset(new zorntest::ScratchFolder());
    zorntest::WriteFile("normal.png", zorntest::Png(8, 8, kNormal));
    zorntest::WriteFile("lit.png", zorntest::Png(8, 8, kLit));
    zorntest::WriteFile(
        "Assets.xml",
        std::string("<?xml version=\"1.0\"?>\n<Assets>\n"
                    "  <Bitmap tag=\"bmp_normal\" precache=\"1\">normal.png</Bitmap>\n"
                    "  <Bitmap tag=\"bmp_lit\" precache=\"1\">lit.png</Bitmap>\n"
                    "  <BitmapImage tag=\"btn_normal\" bitmap=\"bmp_normal\" x=\"0\" y=\"0\" "
                    "width=\"8\" height=\"8\"/>\n"
                    "  <BitmapImage tag=\"btn_lit\" bitmap=\"bmp_lit\" x=\"0\" y=\"0\" "
                    "width=\"8\" height=\"8\"/>\n"
                    "</Assets>\n"));
    xResetAssetSystem();
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets.xml")));
    xResolveAllAssets();
    AssetSystem::GetInstance()->PreloadAll();
    // The desktop and the input state outlive a single test, so both are reset before the menu is
    // made.
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(true);
  }
  void TearDown() override {
    // The menu goes first, while the desktop it was opened on still exists; the base fixture is
    // torn down last, mirroring SetUp.
    m_menu.reset();
    cDesktop::DestroyInstance();
    uitest::ResetInputService();
    OrinInterface::SetIsMouseActive(false);
    xResetAssetSystem();
    m_folder.reset();
    SpriteGLFixture::TearDown();
  }

  // One frame of the desktop, read back.
  std::vector<uint32_t> Frame() { return SpriteFrame(kClear, &OrinInterface::Draw); }

  std::unique_ptr<zorntest::ScratchFolder> m_folder;
  std::unique_ptr<Menu> m_menu;
};

TEST_F(ButtonGLTest, TheHoveredButtonShowsItsHighlightGraphicOverItsRectangle) {
  m_menu.reset(new uitest::WidgetStageMenu());
  // The menu's origin is added to the button's position: 4 + 12 = 16 across and 6 + 10 = 16 down.
  m_menu->Open(4, 6);
  auto* button = new cButton(1, 12, 10, 24, 16, cString(u"btn_normal"), cString(u"btn_lit"),
                             cString(), cString(), cString(), cString(), cString(), cString());
  m_menu->AddChild(button);

  std::vector<uint32_t> pixels = Frame();
  ASSERT_FALSE(pixels.empty());
  // The normal graphic is checked before the pointer moves, so that the lit pixels later can only
  // come from the move.
  EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, 16, 16), kNormal))
      << std::hex << Pixel(pixels, 16, 16);

  OrinInterface::OnMouseMove(20, 20);
  ASSERT_EQ(button->GetState(), cButton::BUTTON_HIGHLIGHTED);
  pixels = Frame();
  // The button covers (16, 16) to (39, 31).
  for (auto [x, y] : {std::pair<UINT, UINT>{16, 16}, {39, 16}, {16, 31}, {39, 31}, {28, 24}}) {
    // Four corners and a point near the middle: the 8 x 8 graphic has to be stretched over the
    // whole 24 x 16 rectangle to reach them.
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, x, y), kLit))
        << x << "," << y << " " << std::hex << Pixel(pixels, x, y);
  }
  for (auto [x, y] : {std::pair<UINT, UINT>{15, 16}, {40, 16}, {16, 15}, {16, 32}}) {
    // One pixel beyond each edge still has the clear colour, so a rectangle one pixel too wide,
    // too high or shifted fails here.
    EXPECT_TRUE(testing_d3d9::Near(Pixel(pixels, x, y), kClear))
        << x << "," << y << " " << std::hex << Pixel(pixels, x, y);
  }
}

}  // namespace
