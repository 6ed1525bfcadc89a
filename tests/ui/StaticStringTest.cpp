#include "ui/StaticString.h"

#include <gtest/gtest.h>

#include "render2d/Font.h"
#include "tests/ui/WidgetTestSupport.h"

namespace {

using widgettest::Lines;

Lines Show(const std::vector<cString>& lines) {
  Lines texts;
  for (const cString& line : lines) texts.push_back(line.ToUTF8());
  return texts;
}

class StaticStringTest : public widgettest::WidgetTest {};

TEST_F(StaticStringTest, TheTextIsLaidOutOnceAFontIsSetAndKeptUntilTheNextLayout) {
  auto* text = Add(new cStaticString());
  text->SetSize(200, 0);
  text->SetText(cString(u"aaa bbb ccc ddd eee fff ggg"));
  EXPECT_TRUE(text->GetLines().empty()) << "no font, no lines";
  text->SetFont(m_font);
  EXPECT_EQ(Show(text->GetLines()), (Lines{"aaa bbb ccc ddd eee ", "fff ggg"}));
  text->SetWidth(100);
  EXPECT_EQ(Show(text->GetLines()), (Lines{"aaa bbb ccc ddd eee ", "fff ggg"}));
  // Setting even the same text lays it out again, now for a width of 100. "fff" would still fit
  // after "eee ", yet the last line gets two words.
  text->SetText(text->GetText());
  EXPECT_EQ(Show(text->GetLines()), (Lines{"aaa bbb ", "ccc ddd ", "eee ", "fff ggg"}));
  text->SetTextFlags(TEXT_SINGLE_LINE);
  text->Layout();
  EXPECT_EQ(Show(text->GetLines()), (Lines{"aaa bbb ccc ddd eee fff ggg"}));
  EXPECT_EQ(text->GetFontAsset()->GetFont(), m_font->GetFont());
  EXPECT_EQ(text->GetFontAsset(), m_font);
}

TEST_F(StaticStringTest, TheHeightLimitsTheLinesByTheLineHeight) {
  // Lines of 20: the height holds its number of whole lines, at least one; no height, no
  // limit.
  struct Case {
    int16_t height;
    size_t lines;
  } cases[] = {{0, 4}, {-5, 4}, {10, 1}, {45, 2}, {60, 3}, {1000, 4}};
  for (const auto& c : cases) {
    // The constructor has the font and lays out at once. Seven words at width 80 need four lines,
    // so a height of 1000 adds none.
    auto* text = Add(
        new cStaticString(0, 0, 80, c.height, m_font, cString(u"aaa bbb ccc ddd eee fff ggg"), 0));
    EXPECT_EQ(text->GetLines().size(), c.lines) << "height " << c.height;
  }
}

TEST_F(StaticStringTest, DrawingNeedsTheTextOnScreenAndSomeAlpha) {
  auto* text = Add(new cStaticString(30, 0, 200, 20, cString(u"font"), cString(u"ab"), 0));
  struct Case {
    int16_t y;
    float alpha;
    std::vector<int> drawnAlphas;  // one per glyph
  } cases[] = {
      {100, 1.0f, {255, 255}}, {100, 0.9995f, {255, 255}}, {100, 0.5f, {127, 127}},
      {100, 0.001f, {}},       {768, 1.0f, {255, 255}},  // the screen's bottom edge is still drawn
      {769, 1.0f, {}},         {-20, 1.0f, {255, 255}},    {-21, 1.0f, {}},
  };
  // An alpha of 0.5 is cut to 127, while 0.9995 still counts as full. A text 20 high at y -20 just
  // touches the top edge and is drawn; one pixel higher it is not.
  for (const auto& c : cases) {
    text->SetPosition(30, c.y);
    text->SetAlpha(c.alpha);
    EXPECT_EQ(text->xMessage_Draw(), 0);
    std::vector<int> alphas;
    for (const widgettest::Quad& glyph : Quads()) {
      alphas.push_back(glyph.alpha);
      if (c.y == 100) {
        EXPECT_EQ(glyph.y, 100);
      }
    }
    EXPECT_EQ(alphas, c.drawnAlphas) << "y " << c.y << " alpha " << c.alpha;
  }
  text->Hide();
  // The place and alpha of the first case, which drew two glyphs, so only hiding can explain the
  // empty result.
  text->SetPosition(30, 100);
  text->SetAlpha(1.0f);
  text->xMessage_Draw();
  EXPECT_TRUE(Quads().empty());
}

}  // namespace
