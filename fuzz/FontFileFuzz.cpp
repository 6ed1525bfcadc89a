// Reads arbitrary bytes, from memory, as a font list and as a face's FontData file, then
// looks glyphs up and measures and wraps texts in what was read. The faces a list names
// are read from files as the game reads them: the working folder holds two, written once
// ("Face", an ordinary face, and "Huge", one of outlandish metrics without an illegal
// character); any other name is a missing face. No device: the face images fail to load,
// as a missing image does.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "render2d/Face.h"
#include "render2d/OrinFontSystem.h"
#include "zorn/BitmapCache.h"

namespace {

void Write(const char* name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder("vantrell-font-fuzz");
  Write("Face.xml",
        "<FontData height=\"19\" lineheight=\"22\">"
        "<Glyph code=\"32\" x=\"2\" y=\"2\" width=\"0\" height=\"19\" trailing=\"5\"/>"
        "<Glyph code=\"42\" x=\"4\" y=\"2\" width=\"8\" height=\"19\" trailing=\"8\"/>"
        "<Glyph code=\"65\" x=\"14\" y=\"2\" width=\"11\" height=\"19\" trailing=\"12\" "
        "leading=\"-1\"/>"
        "<Glyph code=\"120\" x=\"27\" y=\"2\" width=\"9\" height=\"19\" trailing=\"10\" "
        "leading=\"1\"/></FontData>");
  Write("Huge.xml",
        "<FontData height=\"2147483647\" lineheight=\"-2147483648\">"
        "<Glyph code=\"65\" x=\"-1\" y=\"32767\" width=\"32767\" height=\"-32768\" "
        "trailing=\"2147483647\" leading=\"-2147483648\"/>"
        "<Glyph code=\"120\" width=\"-32768\" trailing=\"-2147483648\"/></FontData>");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const cString texts[] = {cString(u"Ay*{255,000,000,255}x\u00a0\n\u200b"),
                           cString(u"one two three-four\nfive {default}six")};
  BitmapCache::GetInstance()->Clear();  // no image or failure of an earlier run
  {
    cOrinFontSystem fonts;
    fonts.LoadFontFileFromMemory(data, size);
    for (int id = -1; id < 4; ++id) {
      // An unknown index reports: once is enough.
      if (id < 0 || fonts.GetFontInfo(id)) fonts.IsLegalGlyph(id, u'A');
      fonts.GetLineHeight(id, texts[0], 2.0f, 2.0f);
      for (const cString& text : texts) fonts.GetStringWidth(id, text, 1.5f, 0.5f);
      // Without a device a text draws nothing whatever it holds: one is queued per font.
      fonts.DrawText(id, texts[0], 0, 0);
    }
    fonts.DrawBatchText();
  }
  Face face;
  face.LoadFontDataFromMemory(data, size);
  for (const cString& text : texts) {
    face.GetStringWidth(text, 1.0f, 1.0f);
    face.GetStringWidth(text, -3.0f, 1e30f);
    face.HasGlyphs(text);
    for (int i = 0; i < text.GetLength(); ++i) face.GetGlyphMetrics(text[i], 0.75f, 1.25f);
  }
  return 0;
}
