#pragma once
// Fonts made by the tests: a face's FontData file with its image, and font lists, in the
// working folder (a scratch folder the archive search path serves).

#include <string>
#include <vector>

#include "tests/zorn/ZornTestSupport.h"

namespace fonttest {

struct GlyphSpec {
  int code;
  int x, y, width, height, trailing, leading;
};

// Every printable ASCII character (and so "*") with one size and advance, in cells of
// 8 x 8 pixels, 16 a row, of a 128 x 64 image.
inline std::vector<GlyphSpec> MonospaceGlyphs(int width, int height, int trailing,
                                              int leading = 0) {
  std::vector<GlyphSpec> glyphs;
  for (int code = 32; code < 127; ++code) {
    glyphs.push_back(
        {code, (code - 32) % 16 * 8, (code - 32) / 16 * 8, width, height, trailing, leading});
  }
  return glyphs;
}

// "<name>.xml" (FontData) and "<name>.png" (a white 128 x 64 image).
inline void WriteFace(const std::string& name, int height, int lineHeight,
                      const std::vector<GlyphSpec>& glyphs) {
  std::string xml = "<?xml version=\"1.0\"?>\n<FontData height=\"" + std::to_string(height) +
                    "\" lineheight=\"" + std::to_string(lineHeight) + "\">\n";
  for (const GlyphSpec& g : glyphs) {
    xml += "  <Glyph code=\"" + std::to_string(g.code) + "\" x=\"" + std::to_string(g.x) +
           "\" y=\"" + std::to_string(g.y) + "\" width=\"" + std::to_string(g.width) +
           "\" height=\"" + std::to_string(g.height) + "\" trailing=\"" +
           std::to_string(g.trailing) + "\" leading=\"" + std::to_string(g.leading) + "\"/>\n";
  }
  xml += "</FontData>\n";
  zorntest::WriteFile(name + ".xml", xml);
  zorntest::WriteFile(name + ".png", zorntest::Png(128, 64, 0xFFFFFFFFu));
}

// A font list of the entries given as attribute texts ("id=\"0\" file=\"Fonts/Body\" ...").
inline void WriteFontList(const std::string& path, const std::vector<std::string>& fonts) {
  std::string xml = "<?xml version=\"1.0\"?>\n<Fonts>\n";
  for (const std::string& font : fonts) xml += "  <Font " + font + "/>\n";
  xml += "</Fonts>\n";
  zorntest::WriteFile(path, xml);
}

}  // namespace fonttest
