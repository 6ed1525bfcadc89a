#pragma once
// cFont: the font handle of a font asset, and the engine's text layout on top of the font
// system: measuring, breaking a text into lines that fit a width (Japanese line breaking,
// an ellipsis when the lines run out, a lone last word pulled down together with the
// word before it, colour codes carried from line to line), shortening a text to a width,
// and drawing single lines, wrapped blocks and prepared lines aligned in a box. Widgets,
// views, stock menus and script drawing lay their text out through it. It keeps nothing
// between calls; the font system serialises its own work.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Rect.h"
#include "foundation/String.h"

// Alignment flags of the layout; other bits (0x1 left, 0x8 top) are ignored.
enum eTextFlags : int32_t {
  TEXT_RIGHT = 0x2,              // lines end at the box's right edge
  TEXT_CENTRED = 0x4,            // lines centred (before right)
  TEXT_VERTICAL_CENTRED = 0x10,  // the block centred in the box
  TEXT_BOTTOM = 0x20,            // the block ends at the bottom edge (after centred)
  TEXT_ELLIPSIS = 0x40,          // a text cut at the last line ends in " ..."
  TEXT_SINGLE_LINE = 0x800,      // drawn as one line, not wrapped
};

class cFont {
 public:
  // The most lines a wrapped block is drawn or measured in, however tall its box.
  static constexpr int kMaxWrappedLines = 32;

  explicit cFont(int16_t fontIndex);

  // The index and its layout step: the font list's line height, or the face's height
  // for "Ay" and a quarter more when the list gives none.
  void SetFont(int16_t fontIndex);
  // Loads the font's face through the font system.
  bool Load();
  int16_t GetFontIndex() const { return m_fontIndex; }
  // The vertical step between laid-out lines.
  int16_t GetLineSpacing() const { return m_lineHeight; }

  int16_t GetStringWidth(const cString& text, float sx = 1.0f, float sy = 1.0f) const;
  // The face's height, times sy unless both scales are 1; the text is not used.
  int16_t GetLineHeight(const cString& text, float sx = 1.0f, float sy = 1.0f) const;
  void MeasureText(const cString& text, _xRECT& rect, float sx = 1.0f, float sy = 1.0f) const;
  // Wrapped into at most 32 lines: one line is as wide as the text, several as the width.
  // A text that wraps into more is told once for the font and the width (xReportWrappedTextCut,
  // named by its first words), then counted.
  void MeasureWrappedText(const cString& text, int maxWidth, _xRECT& rect, float sx = 1.0f,
                          float sy = 1.0f) const;
  bool IsLegalGlyph(char16_t character) const;

  // Appends the lines of the text that fit the width (max lines 0: no limit). Every line
  // keeps the space, line feed or hyphen it was broken after, except that a line feed
  // ends its line and is removed; a word wider than the line is broken where it must be.
  // Answers whether the lines ran out before the text did.
  bool WrapText(std::vector<cString>& lines, const cString& text, int maxWidth, int maxLines,
                bool ellipsis, float sx = 1.0f, float sy = 1.0f) const;
  // The text when it fits; else its longest beginning that fits with the ellipsis,
  // followed by the ellipsis.
  cString FitText(const cString& text, int maxWidth, float sx, float sy,
                  const cString& ellipsis) const;

  // One line queued at (x, y); centred: x is the middle; right: x is the end. Colours are
  // per-character alpha bytes (count of them) or none.
  int DrawText(int x, int y, const cString& text, uint8_t alpha = 255,
               const uint8_t* colours = nullptr, size_t colourCount = 0, float sx = 1.0f,
               float sy = 1.0f) const;
  int DrawTextCentred(int x, int y, const cString& text, uint8_t alpha = 255,
                      const uint8_t* colours = nullptr, size_t colourCount = 0, float sx = 1.0f,
                      float sy = 1.0f) const;
  int DrawTextRight(int x, int y, const cString& text, uint8_t alpha = 255,
                    const uint8_t* colours = nullptr, size_t colourCount = 0, float sx = 1.0f,
                    float sy = 1.0f) const;
  // The text wrapped into the box and aligned; the font system's result for the last line
  // drawn. extra reaches the font system as the texts' layer. A box taller than 32 lines
  // shows the first 32: when the text wraps into more, *cut is set, for the caller to tell
  // by its own name; without cut, the font tells it once, naming the text by its words.
  int DrawWrappedText(int x, int y, int width, int height, const cString& text, int32_t flags,
                      uint8_t alpha, const uint8_t* colours, size_t colourCount, float sx, float sy,
                      int extra, bool* cut = nullptr) const;
  int DrawWrappedTextInRect(const _xRECT& rect, const cString& text, int32_t flags, float sx = 1.0f,
                            float sy = 1.0f) const;
  // One line aligned in a 1600 x 1200 box at (x, y).
  void DrawTextAligned(int x, int y, const cString& text, int32_t flags, float sx = 1.0f,
                       float sy = 1.0f) const;
  // Prepared lines aligned in a box, drawn at once, unscaled; alpha 0 draws nothing.
  void DrawLines(int x, int y, int width, int height, const std::vector<cString>& lines,
                 int32_t flags, uint8_t alpha) const;

 private:
  // The line cut back until it fits the width with " ..." after it.
  void EndInEllipsis(cString& last, int maxWidth, float sx, float sy) const;
  // A lone last word is pulled down together with the last word of the line before, when
  // the two fit the width.
  void BalanceLastLine(std::vector<cString>& lines, int maxWidth, float sx, float sy) const;

  int16_t m_fontIndex = 0;
  int16_t m_lineHeight = 0;
};

// Tells once for each place (a widget, a conversation's file, a font and the width it wraps
// to) that a text there wraps into more lines than a wrapped block shows
// (cFont::kMaxWrappedLines), the rest unseen, naming the place and what was cut (one log
// line); later cuts at the same place are counted, and xTellWrappedTextCutCounts tells
// the counts. The name alone is its own place.
void xReportWrappedTextCut(const std::string& place, const std::string& name);
void xReportWrappedTextCut(const std::string& name);
// Tells, one line a place, how many more cuts each place told has had since it was told
// (or since the last call), then starts the counts again. The game calls it at its end.
void xTellWrappedTextCutCounts();

// Pages of a localised text wrapped to a width at scale 1, as many lines a page as the
// height holds (at least one); the text key goes through the text library. A missing
// font is reported ("get_num_pages could not get font from tag").
int xGetNumPages(const cString& textKey, const cFont* font, int width, int height);
// The page's lines joined by line feeds; empty past the last page.
cString xGetPage(const cString& textKey, const cFont* font, int width, int height, int page);
