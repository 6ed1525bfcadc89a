/*
 * Draws static icons and compares the recorded draws with the expected place, size, alpha, colour,
 * rotation and mirroring, then checks what an icon does without a graphic.
 */
#include "ui/StaticIcon.h"

#include <gtest/gtest.h>

#include "tests/ui/WidgetTestSupport.h"

namespace {

class StaticIconTest : public widgettest::WidgetTest {};

TEST_F(StaticIconTest, DrawsItsGraphicOverItsRectangleRotatedAndMirrored) {
  const auto logo = Graphic("logo");
  auto* icon = Add(new cStaticIcon(10, 20, 64, 32, cString(u"logo")));
  EXPECT_EQ(icon->GetGraphic(), logo);
  EXPECT_FALSE(icon->IsEnabled());
  EXPECT_FALSE(icon->IsActive());
  // The icon's place counts from its menu: 100 + 10 and 50 + 20 give 110,70. The menu's alpha
  // reaches it too, 127.5 cut to 127.
  m_menu->Move(100, 50);
  m_menu->SetAlpha(0.5f);
  icon->SetColor(0x10, 0x20, 0x30);
  icon->SetRotation(1.5f);
  struct Case {
    int32_t flip;
    const char* drawn;
  } cases[] = {{0, "logo 110,70 64x32 a127"},
               {1, "logo 110,70 64x32 a127 flip"},
               // Only the low byte mirrors.
               {0x100, "logo 110,70 64x32 a127"}};
  for (const auto& c : cases) {
    icon->SetFlip(c.flip);
    EXPECT_EQ(icon->xMessage_Draw(), 0);
    // The raw draw is read before Draws(), which empties the record, so each case finds exactly
    // one entry.
    ASSERT_EQ(m_draws.size(), 1u) << c.flip;
    EXPECT_FLOAT_EQ(m_draws[0].info.GetRotation(), 1.5f);
    EXPECT_EQ(m_draws[0].info.GetColor() & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(Draws(), (widgettest::Lines{c.drawn}));
  }
}

TEST_F(StaticIconTest, HiddenOrWithoutGraphicDrawsNothing) {
  const auto logo = Graphic("logo");
  const auto other = Graphic("other");
  auto* icon = Add(new cStaticIcon(0, 0, 8, 8, logo));
  icon->Hide();
  icon->xMessage_Draw();
  icon->Show();
  // Shown again but without a graphic, so hiding cannot be what keeps this second draw empty.
  icon->SetGraphic(nullptr);
  icon->xMessage_Draw();
  EXPECT_TRUE(Draws().empty());
  EXPECT_FALSE(icon->UsesAsset(logo.get()));
  icon->SetGraphic(logo);
  EXPECT_TRUE(icon->UsesAsset(logo.get()));
  EXPECT_FALSE(icon->UsesAsset(other.get()));
  // A name that no graphic has gives an icon without one.
  EXPECT_EQ(Add(new cStaticIcon(0, 0, 8, 8, cString(u"unknown")))->GetGraphic(), nullptr);
}

}  // namespace
