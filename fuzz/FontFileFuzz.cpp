// Reads arbitrary bytes as a font list and as a face's FontData file, then looks glyphs up
// and measures and wraps texts in what was read. No device: the face images fail to load,
// as a missing image does.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/ArchiveSystem.h"
#include "foundation/Debug.h"
#include "render2d/Face.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"

namespace {

void Write(const char* name, const uint8_t* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xSetDebugOutputSink([](const std::string&) {});
  char folder[] = "/tmp/vantrell-font-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  cArchiveSystem::Shutdown();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as the list, and as the data file of the face every entry of it may name.
  Write("List.xml", data, size);
  Write("Face.xml", data, size);
  const cString texts[] = {cString(u"Ay*{255,000,000,255}x\u00a0\n\u200b"),
                           cString(u"one two three-four\nfive {default}six")};
  {
    cOrinFontSystem fonts;
    fonts.LoadFontFile(cString(u"List.xml"));
    for (int id = -1; id < 4; ++id) {
      for (const cString& text : texts) {
        fonts.GetStringWidth(id, text, 1.5f, 0.5f);
        fonts.GetLineHeight(id, text, 2.0f, 2.0f);
        fonts.IsLegalGlyph(id, u'A');
        fonts.DrawText(id, text, 0, 0);
      }
    }
    fonts.DrawBatchText();
  }
  Face face;
  face.SetFileNames(cString(u"Face.xml"), cString(u"Face.png"));
  face.LoadFontData();
  // A face without an illegal character reports the same assertion for every unknown
  // glyph: one text measured covers that path, and the time goes to new inputs instead.
  const bool fallback = face.GetGlyph(u'\uffff') != nullptr;
  for (const cString& text : texts) {
    face.GetStringWidth(text, 1.0f, 1.0f);
    if (!fallback) break;
    face.GetStringWidth(text, -3.0f, 1e30f);
    face.HasGlyphs(text);
    for (int i = 0; i < text.GetLength(); ++i) face.GetGlyphMetrics(text[i], 0.75f, 1.25f);
  }
  return 0;
}
