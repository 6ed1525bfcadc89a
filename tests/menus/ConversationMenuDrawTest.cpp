// The conversation screen's frames read back from the null device: the panels growing
// under the fading bars during the opening, the right-hand portrait mirrored, and the
// bubble moved by the offset registered for the speaker's portrait.
#include <gtest/gtest.h>

#include <sstream>

#include "menus/ConversationMenu.h"
#include "tests/menus/ConversationTestSupport.h"

namespace {

using widgettest::Quad;

class ConversationMenuDrawTest : public convtest::ConversationFixture {
 protected:
  // The quads of one frame of the screen (its widgets draw nothing here).
  std::vector<Quad> Frame(uint32_t ms) {
    m_clock.Advance(ms);
    Quads();
    Screen()->xMessage_Draw();
    return Quads();
  }
  static std::string Describe(const std::vector<Quad>& quads) {
    std::ostringstream text;
    for (const Quad& q : quads)
      text << q.x << "," << q.y << " " << q.width << "x" << q.height << " a" << q.alpha << " u"
           << q.uLeft << "-" << q.uRight << "\n";
    return text.str();
  }
  static const Quad* Find(const std::vector<Quad>& quads, float x, float y, float w, float h) {
    for (const Quad& q : quads) {
      if (std::abs(q.x - x) < 1 && std::abs(q.y - y) < 1 && std::abs(q.width - w) < 1 &&
          std::abs(q.height - h) < 1)
        return &q;
    }
    return nullptr;
  }
};

// Without a bubble sheet the panels are the last thing of an opening frame (the null
// device's buffer keeps only what a frame drew last where draws overlap in it).
TEST_F(ConversationMenuDrawTest, PanelsGrowPortraitsMirrorAndTheBubbleTakesItsOffset) {
  Image("img_hall", 64, 64);
  Image("img_hero", 64, 64);
  Image("bmp_sage", 200, 200);
  RegisterConversationOffset(cString(u"sage"), 12, -4);
  WriteConversation("Conv.xml", R"(<Character index="0" type="player"/>
    <Character index="1" type="npc" portrait="[bmp_sage]"/>
    <Backdrop index="0" file="img_hall"/>
    <Actions><Action type="talk" character="1" text="Hello"/></Actions>)");
  auto open = [] {
    Screen()->OpenMenu(cString(u"Conv.xml"), cString(), cString(u"img_hero"), cString(u"male"),
                       cString(), cString(), cString(), {}, 0, 0);
  };
  open();
  ASSERT_TRUE(Screen()->GetPortrait(0));
  // Panel 0 at the layout's offset, growing from the zoom size (40 x 20) to 380 x 300.
  std::vector<Quad> quads = Frame(100);
  EXPECT_TRUE(Find(quads, 20, 30, 125, 90)) << Describe(quads);
  quads = Frame(100);
  EXPECT_TRUE(Find(quads, 20, 30, 210, 160)) << Describe(quads);
  EXPECT_FALSE(Find(quads, 700, 300, 256, 256));
  Frame(200);
  quads = Frame(10);
  EXPECT_TRUE(Find(quads, 700, 300, 256, 256)) << Describe(quads);
  Screen()->Cancel();

  // With the sheet: the big right-hand portrait mirrored, the left one not, and the
  // bubble of speaker 1 at "big_x1" less the registered x and "big_ymax" plus the
  // registered y, mirrored, at the full alpha once it has opened.
  BitmapAsset("bmp_reserved_for_voice0", 64, 64);
  open();
  Frame(400);
  quads = Frame(100);
  const Quad* portrait = Find(quads, 700, 300, 256, 256);
  ASSERT_TRUE(portrait) << Describe(quads);
  EXPECT_GT(portrait->uLeft, portrait->uRight);
  const Quad* left = Find(quads, 40, 400, 128, 128);
  ASSERT_TRUE(left) << Describe(quads);
  EXPECT_LT(left->uLeft, left->uRight);
  const Quad* bubble = Find(quads, 478, 326, 200, 100);
  ASSERT_TRUE(bubble) << Describe(quads);
  EXPECT_EQ(200, bubble->alpha);
  EXPECT_GT(bubble->uLeft, bubble->uRight);
}

}  // namespace
