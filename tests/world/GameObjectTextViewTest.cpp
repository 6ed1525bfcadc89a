// The text view: the text looked up once when it is set, measured at the next update (at
// once when the scale changes), and nothing measured or drawn without its font.
#include "world/GameObjectTextView.h"

#include <gtest/gtest.h>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/OrinFontSystem.h"
#include "tests/render2d/FontTestSupport.h"
#include "tests/world/WorldTestSupport.h"
#include "world/GameObjectViewManager.h"

namespace {

class GameObjectTextViewTest : public worldtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // Every character 10 pixels on, 16 high.
    fonttest::WriteFace("Fonts/Body", 16, 20, fonttest::MonospaceGlyphs(8, 16, 10));
    fonttest::WriteFontList("Fonts.xml", {"id=\"0\" file=\"Fonts/Body\" lineheight=\"20\""});
    ASSERT_TRUE(xGetFontSystem()->LoadFontFile(cString(u"Fonts.xml")));
    Write("Assets/Index.xml", assettest::Index("<Font tag=\"font_system\" index=\"0\"/>\n"
                                               "<Font tag=\"Other\" index=\"0\"/>\n"));
    ASSERT_TRUE(xAddAssetFile(cString(u"Assets/Index.xml")));
    AssetSystem::GetInstance()->FindAsset(cString(u"font_system"))->Load();
  }
  void TearDown() override {
    xGetFontSystem()->DrawBatchText();
    xGetFontSystem()->UnloadAllFonts();
    TextLibrary::DestroyInstance();
    ViewFixture::TearDown();
  }
  boost::shared_ptr<GameObjectTextView> Text() {
    return boost::dynamic_pointer_cast<GameObjectTextView>(
        GameObjectViewManager::GetInstance()->Construct(cString(u"Text"), cString(u"ignored")));
  }
};

TEST_F(GameObjectTextViewTest, TheTextIsMeasuredAtTheNextUpdateAndCentredOnTheOwner) {
  auto view = Text();
  ASSERT_TRUE(view);
  EXPECT_EQ(cString(u"font_system"), view->GetFontName());
  EXPECT_EQ(20, view->GetAlignment());
  view->Update(0);
  EXPECT_EQ(worldtest::Rect(0, -8, 0, 16), view->GetBoundingRectLocal())
      << "an empty text has no width; the line keeps the face's height";
  view->AlignLeft();

  TextLibrary::GetInstance()->AddString(cString(u"[HELLO]"), cString(u"Hello"));
  view->SetString(cString(u"[HELLO]"));
  EXPECT_EQ(cString(u"Hello"), view->GetText());
  EXPECT_TRUE(view->IsDirty());
  EXPECT_EQ(0, view->GetBoundingRectLocal().w) << "not measured before the update";
  view->Update(0);
  EXPECT_FALSE(view->IsDirty());
  EXPECT_EQ(worldtest::Rect(-25, -8, 50, 16), view->GetBoundingRectLocal());
  // A new scale measures at once.
  view->SetScale(2.0f);
  EXPECT_EQ(worldtest::Rect(-50, -16, 100, 32), view->GetBoundingRectLocal());
  // The text is looked up when it is set, not when it is drawn.
  TextLibrary::GetInstance()->AddString(cString(u"[BYE]"), cString(u"Bye"));
  view->SetString(cString(u"plain words"));
  EXPECT_EQ(cString(u"plain words"), view->GetText());
}

TEST_F(GameObjectTextViewTest, WithoutAFontNothingIsMeasuredOrDrawn) {
  auto view = Text();
  cDebugOutputCapture capture;
  view->SetFont(cString(u"NoSuchFont"));
  EXPECT_TRUE(capture.Contains("Text View couldnt find font NoSuchFont"));
  view->SetString(cString(u"Hello"));
  view->Update(0);
  EXPECT_EQ(_xRECT(), view->GetBoundingRectLocal());
  auto owner = worldtest::MakeOwner(10.0f, 10.0f);
  owner->SetView(view);
  view->Draw(orin::math::vector2s(0, 100), FloatRect(0, 0, 640, 480),
             boost::shared_ptr<zorn::camera>());
  xGetFontSystem()->DrawBatchText();
  EXPECT_TRUE(DrawnQuads().empty());
  // Another font asset of the font list serves.
  view->SetFont(cString(u"Other"));
  view->Update(0);
  EXPECT_EQ(50, view->GetBoundingRectLocal().w);
}

}  // namespace
