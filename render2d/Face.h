#pragma once
// Face: one bitmap font face: an image whose rectangles are the glyphs, and the glyph
// table read from its FontData file (root "FontData" with "height" and "lineheight";
// one "Glyph" child per UTF-16 code with x, y, width, height, trailing and leading).
// Several font descriptions may share a face. A character the face lacks is drawn as its
// illegal character "*". The font system creates faces and calls them under its mutex;
// a face's image and glyph table are read without it (the image through the bitmap cache,
// which guards itself; the table into a FontData that the face then takes under it).

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/String.h"
#include "render2d/ColorCode.h"
#include "zorn/BitmapCache.h"

class Bitmap;
class cXMLFile;

struct Glyph {
  uint16_t code = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
  int32_t trailing = 0;  // how far the pen moves after the glyph
  int32_t leading = 0;   // how far the glyph is drawn left of the pen
};

// A glyph's size and spacing at a scale; all 0 for a character that draws nothing.
struct GlyphMetrics {
  int16_t width = 0;
  int16_t height = 0;
  int32_t leading = 0;
  int32_t trailing = 0;
};

// Per-character alpha bytes: one per UTF-16 unit of a text (colour codes included);
// characters past the end take 255.
struct CharacterAlphas {
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  uint8_t At(size_t index) const { return index < count ? bytes[index] : 255; }
};

class Face {
 public:
  static constexpr uint16_t kIllegalCharacter = 42;  // "*"

  // A FontData file's content.
  struct FontData {
    int32_t height = 0;
    int32_t lineHeight = 0;
    std::vector<Glyph> glyphs;  // sorted by code, codes unique
  };
  // Reads a FontData file, or its whole content already in memory; false when it can not
  // be read or has no root "FontData".
  static bool ReadFontData(const cString& dataFile, FontData& data);
  static bool ReadFontDataFromMemory(const void* bytes, std::size_t length, FontData& data);

  Face() = default;
  virtual ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Once, before the face is shared: its bitmap is made then (not loaded).
  void SetFileNames(const cString& dataFile, const cString& imageFile);
  const cString& GetDataFileName() const { return m_dataFile; }
  const cString& GetImageFileName() const { return m_imageFile; }

  // Loads the face's bitmap. True.
  bool LoadBitmap();
  // Reads the FontData file unless the table holds glyphs already; false when it can not
  // be read or has no root "FontData".
  bool LoadFontData();
  // The same from the FontData file's whole content, already in memory.
  bool LoadFontDataFromMemory(const void* bytes, std::size_t length);
  bool HasFontData() const { return !m_glyphs.empty(); }
  // Takes a table read, unless the face holds glyphs already.
  void SetFontData(FontData data);

  // The glyph of the character: a no-break space as a space; nothing (null) for a line
  // feed or a zero-width space; else the illegal character, or nothing when the face
  // lacks that too. That is reported once per face: a text of unknown characters would
  // otherwise report every character of every frame it is measured and drawn.
  const Glyph* GetGlyph(char16_t character) const;
  // Whether every character has a glyph of exactly its code.
  bool HasGlyphs(const cString& text) const;
  // Whether the character has a glyph of exactly its code.
  bool HasGlyph(char16_t character) const;
  GlyphMetrics GetGlyphMetrics(char16_t character, float sx, float sy) const;
  int GetStringWidth(const cString& text, float sx, float sy) const;
  int32_t GetHeight() const { return m_height; }
  int32_t GetLineHeight() const { return m_lineHeight; }

  // Queues one quad per glyph; colour codes change the colour on the way.
  void DrawString(int x, int y, const cString& text, const TextColor& color,
                  const CharacterAlphas* alphas, float sx, float sy, int layer) const;

 private:
  // Queues the glyph at the pen with the face image looked up before; returns the pen's
  // next position.
  int DrawGlyph(const BitmapEntry& image, int pen, int y, char16_t character, float sx, float sy,
                uint32_t color, bool first, int layer) const;
  const Glyph* Find(uint16_t code) const;
  // Reads the glyph table from a parsed FontData file.
  static bool ReadFontData(cXMLFile& file, FontData& data);

  cString m_dataFile;
  cString m_imageFile;
  boost::shared_ptr<Bitmap> m_bitmap;
  // Set once LoadBitmap has run: a face draws nothing before.
  std::atomic<bool> m_bitmapLoaded{false};
  int32_t m_height = 0;
  int32_t m_lineHeight = 0;
  std::vector<Glyph> m_glyphs;  // sorted by code, codes unique
  uint16_t m_illegalCharacter = kIllegalCharacter;
  mutable std::atomic<bool> m_reportedNoIllegalCharacter{false};
};
