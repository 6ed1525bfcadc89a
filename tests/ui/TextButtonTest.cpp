#include "ui/TextButton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render2d/Font.h"
#include "tests/support/HostileFloats.h"
#include "tests/ui/WidgetTestSupport.h"

namespace {

using widgettest::Lines;
using widgettest::Quad;

// The runs of drawn glyphs (a new one at another top, or after a gap wider than a
// glyph): each run's left edge, top and glyph count.
struct Row {
  float x, y;
  int glyphs;
  bool operator==(const Row& other) const {
    return x == other.x && y == other.y && glyphs == other.glyphs;
  }
};
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "(" << row.x << ", " << row.y << ": " << row.glyphs << ")";
}
std::vector<Row> Rows(const std::vector<Quad>& glyphs) {
  std::vector<Row> rows;
  float lastX = 0;
  for (const Quad& glyph : glyphs) {
    if (rows.empty() || rows.back().y != glyph.y || glyph.x > lastX + 20) {
      rows.push_back({glyph.x, glyph.y, 0});
    }
    rows.back().x = std::min(rows.back().x, glyph.x);
    ++rows.back().glyphs;
    lastX = glyph.x;
  }
  return rows;
}

class TextButtonTest : public widgettest::WidgetTest {
 protected:
  cTextButton* MakeButton(int16_t width, int16_t height, const char16_t* text) {
    auto* button = new cTextButton(5, 100, 100, width, height, cString(text), m_font, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return Add(button);
  }
};

TEST_F(TextButtonTest, TooWideATextIsWrappedAndCentredWhenTwoLinesFit) {
  // Letters 10 wide, lines 20 high.
  struct Case {
    int16_t width, height;
    const char16_t* text;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      // Fits 90 % of the width: one line, centred both ways.
      {100, 30, u"abcd", {{130, 106, 4}}},
      // Wider, but the box is not twice the line high (45 % of 30 is 13): still one line.
      {100, 30, u"aaaa bbbb cccc", {{80, 106, 14}}},
      // Wider, and 45 % of 60 (27) holds the line: wrapped and centred.
      {100, 60, u"aaaa bbbb cccc", {{125, 111, 5}, {105, 131, 9}}},
      // More than the box holds: two lines, the last cut with an ellipsis.
      {100, 45, u"aaaa bbbb cccc dddd eeee ffff", {{100, 103, 10}, {100, 123, 10}}},
  };
  for (const Case& c : cases) {
    cTextButton* button = MakeButton(c.width, c.height, c.text);
    button->xMessage_Draw();
    EXPECT_EQ(Rows(Quads()), c.rows) << cString(c.text).ToUTF8() << " in " << c.height;
    m_menu->RemoveChild(button);
    delete button;
  }
}

TEST_F(TextButtonTest, AHighlightedTextGrowsAboutItsMiddleAndAPressedOneDrops) {
  cTextButton* button = MakeButton(200, 40, u"ab");
  button->SetTextFlags(0x801);  // one line, left: the glyphs start at the box's left edge
  button->SetTextEffects(0.5f, 1.2f);
  struct Case {
    int16_t state;
    float x, y, width, height;
    int alpha;
  };
  const Case cases[] = {
      {0, 100, 101, 8, 16, 255},
      // Scaled 1.2 about the middle: trunc (20 x 0.2 x 0.5) = 2 higher; the glyphs of
      // 8 x 16 drawn 9 x 19.
      {1, 100, 99, 9, 19, 255},
      {2, 100, 102, 8, 16, 255},
      // Grayed: the inactive factor on the alpha.
      {3, 100, 101, 8, 16, 127},
  };
  for (const Case& c : cases) {
    button->SetState(c.state);
    button->xMessage_Draw();
    const std::vector<Quad> glyphs = Quads();
    ASSERT_EQ(glyphs.size(), 2u) << "state " << c.state;
    EXPECT_FLOAT_EQ(glyphs[0].x, c.x) << "state " << c.state;
    EXPECT_FLOAT_EQ(glyphs[0].y, c.y) << "state " << c.state;
    EXPECT_FLOAT_EQ(glyphs[0].width, c.width) << "state " << c.state;
    EXPECT_FLOAT_EQ(glyphs[0].height, c.height) << "state " << c.state;
    EXPECT_EQ(glyphs[0].alpha, c.alpha) << "state " << c.state;
  }
  button->SetTextOffsetY(7);
  button->SetState(0);
  button->xMessage_Draw();
  EXPECT_FLOAT_EQ(Quads()[0].y, 108);
  button->SetText(cString());
  button->xMessage_Draw();
  EXPECT_TRUE(Quads().empty());
}

TEST_F(TextButtonTest, HostileTextEffectsDrawInEveryStateWithinTheScreensRange) {
  cTextButton* button = MakeButton(200, 40, u"ab");
  button->SetPosition(-32768, -32768);
  button->SetTextOffsetY(-32768);
  for (const hostile::Float& value : hostile::Floats()) {
    button->SetTextEffects(float(value.value), float(value.value));
    for (int16_t state = 0; state < 4; ++state) {
      button->SetState(state);
      button->xMessage_Draw();
      for (const Quad& glyph : Quads()) {
        EXPECT_TRUE(std::isfinite(glyph.y) && std::fabs(glyph.y) <= 65536.0f)
            << value.text << " state " << state << ": " << glyph.y;
        // Glyphs of 16 high, at most at the largest highlight scale.
        EXPECT_LE(std::fabs(glyph.height), 16.0f * float(cTextButton::kTextScaleLimit))
            << value.text << " state " << state;
      }
    }
  }
}

TEST_F(TextButtonTest, ADoubleTextButtonDrawsBothTextsAtTheirOffsets) {
  const auto second = Font("second", 1);
  auto* button = Add(new cDoubleTextButton());
  button->SetPosition(10, 20);
  button->SetSize(200, 40);
  button->SetFont(m_font);
  button->SetText(cString(u"left"));
  button->SetSecondFont(second);
  button->SetSecondText(cString(u"right"));
  button->SetTextOffset(0, 5, 3);
  button->SetTextOffset(1, 150, 3);
  button->SetState(cButton::BUTTON_PRESSED);
  button->xMessage_Draw();
  EXPECT_EQ(Rows(Quads()), (std::vector<Row>{{15, 25, 4}, {160, 25, 5}}));
  EXPECT_TRUE(button->UsesAsset(second.get()));
  EXPECT_FALSE(button->UsesAsset(m_font.get())) << "the first font is not among its assets";
  EXPECT_EQ(button->GetSecondText(), cString(u"right"));
}

}  // namespace
