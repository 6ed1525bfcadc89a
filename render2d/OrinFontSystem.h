#pragma once
// cOrinFontSystem: every font of the game, reached through xGetFontSystem. Fonts are
// known by a small index (the one font assets, widgets and scripts name); each index has
// a description (FontInfo) read from a font list file, and each description uses one
// Face (image and glyph table) that several descriptions can share. The application
// loads the start-up font list before the loading screen and the full list on the
// loading worker while the main thread draws, so one recursive mutex guards the tables:
// every operation takes it, but none holds it through a file read or an image decode: a
// new face is read before it joins the tables, and a face's glyph table read again is
// taken into it under the mutex (font mutex first, then the bitmap cache's, where a draw
// takes both).
//
// Texts are queued (DrawText, 100 at most) and drawn together in one sprite batch by
// DrawBatchText; DrawTextFast draws one text at once. Colour codes in a text change its
// colour and take no room.
//
// Font list file: root "Fonts"; every child, whatever its name, is one font with the
// attributes "id", "file", "pointsize", "baseline", "r", "g", "b", "a", "lineheight",
// "yoffset", "scale" and "imgfileextension" (integers 0 and texts empty when missing).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "render2d/ColorCode.h"
#include "render2d/Face.h"

class cXMLFile;

// One font description.
struct FontInfo {
  int32_t id = 0;
  cString file;            // the face files' name without extension
  int32_t pointSize = 0;   // nominal height in pixels, scaled at load when scale is set
  int32_t baseline = 0;    // kept; nothing uses it
  TextColor color;         // the default text colour
  int32_t faceIndex = 0;   // position of the face in the face list
  int32_t lineHeight = 0;  // line spacing for the text layout
  int32_t yOffset = 0;     // added to the y of every text drawn in this font
  bool scale = false;
  cString imageExtension;  // appended to the file for the face image; ".png" when empty
};

class cOrinFontSystem {
 public:
  static constexpr int kQueueSize = 100;

  cOrinFontSystem();
  virtual ~cOrinFontSystem();
  cOrinFontSystem(const cOrinFontSystem&) = delete;
  cOrinFontSystem& operator=(const cOrinFontSystem&) = delete;

  // Adds the fonts of a list whose indices are not known yet (an index keeps its first
  // definition across lists; within one list the last wins). A face is shared by the
  // descriptions of the same file. True when a font was added.
  bool LoadFontFile(const cString& listFile);
  // The same from the list file's whole content, already in memory (the faces it names
  // are read from their files).
  bool LoadFontFileFromMemory(const void* bytes, size_t length);
  // A copy of the index's description; nothing when the index is unknown.
  std::optional<FontInfo> GetFontInfo(int fontIndex) const;
  // Loads the index's face (bitmap and glyph table) again; false for an unknown index
  // or when either part fails.
  bool LoadFace(int fontIndex);
  // Whether the index's face has a glyph of exactly the character ("Undefined font" is
  // reported for an unknown index).
  bool IsLegalGlyph(int fontIndex, char16_t character);
  // Forgets every font and face. True.
  bool UnloadAllFonts();
  // The face images live in the bitmap cache: nothing to do.
  void OnLostDevice() {}
  void OnResetDevice() {}

  // Queues a text at (x, y) in virtual-screen pixels, scaled (sx, sy), in the font's
  // colour with the alpha byte given; per-character alpha bytes (count of them, the rest
  // 255) scale each character's alpha. 0 when queued or when the text is empty; -1 for
  // an unknown font or when the queue stays full. The float is accepted and not used.
  int DrawText(int fontIndex, const cString& text, int x, int y, float sx = 1.0f, float sy = 1.0f,
               const uint8_t* alphas = nullptr, size_t alphaCount = 0, uint8_t alpha = 255,
               float unused = 0.0f, int layer = 0);
  // Draws every queued text, in one sprite batch (the open batch, when there is one),
  // and empties the queue.
  void DrawBatchText();
  // Draws one text at once in the font's colour with the alpha given, unscaled; 0 when
  // drawn, -1 for an unknown font.
  int DrawTextFast(int fontIndex, const cString& text, int x, int y, uint8_t alpha);
  // Widths skip colour codes; 0 for an unknown font.
  int GetStringWidth(int fontIndex, const cString& text, float sx = 1.0f, float sy = 1.0f);
  // The face's height, times sy unless both scales are 1; the text is not used.
  int GetLineHeight(int fontIndex, const cString& text, float sx = 1.0f, float sy = 1.0f);
  // The font list's line height, unscaled.
  int GetLineSpacing(int fontIndex);
  // The character's advance.
  int GetCharWidth(int fontIndex, char16_t character, float sx = 1.0f, float sy = 1.0f);

  // The mutex every operation holds.
  static cMutex& GetMutex();

 private:
  struct QueuedText {
    cString text;
    int16_t fontIndex = 0;
    int32_t x = 0;
    int32_t y = 0;
    TextColor color;
    float sx = 1.0f;
    float sy = 1.0f;
    bool hasAlphas = false;
    std::vector<uint8_t> alphas;
    int32_t layer = 0;
  };

  // Adds the fonts of a parsed list file.
  bool AddFonts(cXMLFile& file);
  const FontInfo* Find(int fontIndex) const;
  Face* FaceOf(const FontInfo& info) const;

  std::vector<std::pair<int32_t, FontInfo>> m_fonts;  // sorted by id
  std::vector<boost::shared_ptr<Face>> m_faces;
  int16_t m_queued = 0;
  QueuedText m_queue[kQueueSize];
};

// The one font system, made on first use and destroyed at exit.
cOrinFontSystem* xGetFontSystem();
