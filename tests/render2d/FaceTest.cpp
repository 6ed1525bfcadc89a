#include "render2d/Face.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A face of every UTF-16 unit but the surrogates (a font for Chinese, Japanese and Korean
// together is tens of thousands of glyphs), written in the order its glyph sheet packs them,
// which is not the order of their codes: every glyph is found with its own metrics, and
// the first of a code listed twice is the one kept.
TEST(FaceTest, AFaceOfTensOfThousandsOfGlyphsInAnyOrderFindsEachOne) {
  auto isGlyph = [](int code) { return code >= 32 && (code < 0xD800 || code > 0xDFFF); };
  auto width = [](int code) { return 4 + code % 29; };
  std::string xml = "<FontData height=\"24\" lineheight=\"28\">\n";
  for (int n = 0; n <= 0xFFFF; ++n) {
    const int code = int((unsigned(n) * 40503u) & 0xFFFFu);  // every code once, scattered
    if (!isGlyph(code)) continue;
    xml += "<Glyph code=\"" + std::to_string(code) + "\" x=\"1\" y=\"2\" width=\"" +
           std::to_string(width(code)) + "\" height=\"24\" trailing=\"" +
           std::to_string(width(code) + 1) + "\" leading=\"0\"/>\n";
  }
  xml += "<Glyph code=\"65\" x=\"9\" y=\"9\" width=\"99\" height=\"9\" trailing=\"9\"/>\n";
  xml += "</FontData>\n";
  Face face;
  ASSERT_TRUE(face.LoadFontDataFromMemory(xml.data(), xml.size()));
  for (int code = 0; code <= 0xFFFF; ++code) {
    // A no-break space draws as a space.
    if (!isGlyph(code) || code == 0xA0) continue;
    const Glyph* glyph = face.GetGlyph(char16_t(code));
    ASSERT_NE(glyph, nullptr) << code;
    ASSERT_EQ(glyph->code, code);
    ASSERT_EQ(glyph->width, width(code)) << code;  // for 65 too: its second entry is not kept
  }
}

}  // namespace
