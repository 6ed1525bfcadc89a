/*
 * Turns FontData XML into a sorted glyph table, then measures text with it and queues a sprite per
 * drawn glyph. The static readers fill a separate FontData and touch no face, and SetFontData then
 * moves the result in. Measuring and drawing both resolve characters through GetGlyph and scale
 * them through GetGlyphMetrics, so they share the same substitutions and rounding. Drawing needs
 * SetFileNames and then LoadBitmap to have run first; measuring needs only the table.
 */
#include "render2d/Face.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/XMLFile.h"
#include "render2d/Bitmap.h"
#include "render2d/SpriteDrawInfo.h"

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kZeroWidthSpace = 0x200B;

// Truncated toward zero and held inside the type's range (NaN gives 0): glyph tables are
// data, and a huge advance at a scale must not overflow.
template <class Integer>
Integer Truncate(double value) {
  return checked::FloatToInteger<Integer>(value);
}

// Callers add in 64 bits and narrow here, so a sum past INT32_MAX stays at INT32_MAX instead of
// turning negative.
int32_t Saturate(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

Face::~Face() {
  // The flag is set only where m_bitmap exists, so the pointer is not null here, and a bitmap this
  // face never loaded is not unloaded.
  if (m_bitmapLoaded) m_bitmap->Unload();
}

// A second call would change the names but not the bitmap, which keeps the first image file.
void Face::SetFileNames(const cString& dataFile, const cString& imageFile) {
  m_dataFile = dataFile;
  m_imageFile = imageFile;
  // Made here, before the face is shared: draws on one thread read it while a load on
  // another loads it.
  if (!m_bitmap) {
    m_bitmap.reset(new Bitmap());
    m_bitmap->SetFile(m_imageFile, false);
  }
}

bool Face::LoadBitmap() {
  if (!m_bitmap) return true;
  m_bitmap->Load();
  // Set after Load, not before: DrawString takes the flag as leave to use the bitmap, possibly on
  // another thread. It stays false when there is no bitmap, although the result is still true.
  m_bitmapLoaded = true;
  return true;
}

bool Face::LoadFontData() {
  if (HasFontData()) return true;
  // Read into a local first, so a failed read leaves the face as it was.
  FontData data;
  if (!ReadFontData(m_dataFile, data)) return false;
  SetFontData(std::move(data));
  return true;
}

bool Face::LoadFontDataFromMemory(const void* bytes, std::size_t length) {
  if (HasFontData()) return true;
  FontData data;
  if (!ReadFontDataFromMemory(bytes, length, data)) return false;
  SetFontData(std::move(data));
  return true;
}

void Face::SetFontData(FontData data) {
  // The first table taken stays. Find hands out pointers into m_glyphs, and replacing a filled
  // table would leave them dangling.
  if (HasFontData()) return;
  m_height = data.height;
  m_lineHeight = data.lineHeight;
  m_glyphs = std::move(data.glyphs);
}

bool Face::ReadFontData(const cString& dataFile, FontData& data) {
  cXMLFile file;
  return file.SetFileName(dataFile) && file.Load() && ReadFontData(file, data);
}

bool Face::ReadFontDataFromMemory(const void* bytes, std::size_t length, FontData& data) {
  cXMLFile file;
  return file.LoadFromMemory(bytes, length) && ReadFontData(file, data);
}

// The insertion below relies on data.glyphs being sorted on entry, as an empty vector is.
bool Face::ReadFontData(cXMLFile& file, FontData& data) {
  XMLElement* root = file.FindElement(u"FontData");
  if (!root) return false;
  data.height = file.GetAttributeInt(root, u"height");
  data.lineHeight = file.GetAttributeInt(root, u"lineheight");
  for (XMLElement* element = file.GetFirstChildNamed(root, u"Glyph"); element;
       element = file.GetNextChildNamed()) {
    const int code = file.GetAttributeInt(element, u"code");
    // A code outside the UTF-16 unit range names no character.
    if (code < 0 || code > 0xFFFF) continue;
    Glyph glyph;
    glyph.code = uint16_t(code);
    glyph.x = int16_t(file.GetAttributeInt(element, u"x"));
    glyph.y = int16_t(file.GetAttributeInt(element, u"y"));
    glyph.width = int16_t(file.GetAttributeInt(element, u"width"));
    glyph.height = int16_t(file.GetAttributeInt(element, u"height"));
    glyph.trailing = file.GetAttributeInt(element, u"trailing");
    glyph.leading = file.GetAttributeInt(element, u"leading");
    // Keeps the table sorted while the file may list glyphs in any order; Find's binary search
    // depends on it. The first glyph of a code wins: codes 66, 65, 66 give 65 and the first 66.
    auto at = std::lower_bound(data.glyphs.begin(), data.glyphs.end(), glyph.code,
                               [](const Glyph& g, uint16_t c) { return g.code < c; });
    if (at == data.glyphs.end() || at->code != glyph.code) data.glyphs.insert(at, glyph);
  }
  return true;
}

const Glyph* Face::Find(uint16_t code) const {
  auto at = std::lower_bound(m_glyphs.begin(), m_glyphs.end(), code,
                             [](const Glyph& g, uint16_t c) { return g.code < c; });
  // lower_bound stops at the first code not below the one sought, so equality must still be
  // checked: with 65 and 67 in the table, 66 lands on 67 and gives null.
  return at != m_glyphs.end() && at->code == code ? &*at : nullptr;
}

const Glyph* Face::GetGlyph(char16_t character) const {
  // Replaced before the look-up, so a glyph listed under U+00A0 itself is not used here, while
  // HasGlyph, which calls Find directly, does see it.
  if (character == kNoBreakSpace) character = u' ';
  if (const Glyph* glyph = Find(character)) return glyph;
  // Tested after the table, so a line feed or zero-width space that has its own glyph still gets
  // it; without one it must not show the illegal character.
  if (character == kLineFeed || character == kZeroWidthSpace) return nullptr;
  const Glyph* illegal = Find(m_illegalCharacter);
  // exchange returns the old value, so just one of several threads reports. Relaxed order is
  // enough because no other data depends on the flag.
  if (!illegal && !m_reportedNoIllegalCharacter.exchange(true, std::memory_order_relaxed)) {
    xAssertFailed("glyphIt != m_Glyphs.end()",
                  "Could not find character in font bitmap and illegal character doesn't exist "
                  "either. You really should define an illegal character to appear in place of "
                  "invalid characters so you can see on screen what characters aren't being "
                  "drawn properly. The symbol * is a good choice, code=\"42\" in the FontData "
                  "xml");
  }
  return illegal;
}

bool Face::HasGlyph(char16_t character) const { return Find(character) != nullptr; }

// Looks at raw UTF-16 units: the characters of a colour code need glyphs too, and no substitution
// counts. An empty text gives true.
bool Face::HasGlyphs(const cString& text) const {
  const char16_t* characters = text.GetString();
  for (int i = 0, length = text.GetLength(); i < length; ++i) {
    if (!Find(characters[i])) return false;
  }
  return true;
}

GlyphMetrics Face::GetGlyphMetrics(char16_t character, float sx, float sy) const {
  GlyphMetrics metrics;
  const Glyph* glyph = GetGlyph(character);
  if (!glyph) return metrics;
  // At scale 1 the table's values pass through unchanged. Sizes are cut toward zero: a width of 7
  // at 0.5 is 3.5 and gives 3.
  if (sx != 1.0f || sy != 1.0f) {
    metrics.width = Truncate<int16_t>(double(glyph->width) * double(sx));
    metrics.height = Truncate<int16_t>(double(glyph->height) * double(sy));
  } else {
    metrics.width = glyph->width;
    metrics.height = glyph->height;
  }
  // Spacing is horizontal, so only sx counts. The added half rounds positive values to nearest: a
  // trailing of 7 at 0.5 is 3.5, plus 0.5 gives 4.
  if (sx != 1.0f) {
    metrics.leading = Truncate<int32_t>(double(float(glyph->leading) * sx) + 0.5);
    metrics.trailing = Truncate<int32_t>(double(float(glyph->trailing) * sx) + 0.5);
  } else {
    metrics.leading = glyph->leading;
    metrics.trailing = glyph->trailing;
  }
  return metrics;
}

int Face::GetStringWidth(const cString& text, float sx, float sy) const {
  const char16_t* characters = text.GetString();
  const int length = text.GetLength();
  int64_t width = 0;
  for (int i = 0; i < length;) {
    // A valid colour code adds no width; a brace that starts no valid code is measured as an
    // ordinary character.
    if (characters[i] == u'{' && IsValidColorCode(characters, length, i)) {
      i = SkipColorCode(characters, length, i);
      continue;
    }
    const GlyphMetrics metrics = GetGlyphMetrics(characters[i], sx, sy);
    if (i == 0) width = metrics.leading;
    width = Saturate(width + metrics.trailing);
    ++i;
  }
  return int(width);
}

void Face::DrawString(int x, int y, const cString& text, const TextColor& color,
                      const CharacterAlphas* alphas, float sx, float sy, int layer) const {
  if (!m_bitmapLoaded) return;
  // One look-up of the face image for the whole text.
  const BitmapEntry entry = m_bitmap->Lookup();
  if (!entry.texture) return;
  const char16_t* characters = text.GetString();
  const int length = text.GetLength();
  TextColor current = color;
  int pen = x;
  bool first = true;
  for (int i = 0; i < length;) {
    if (characters[i] == u'{' && IsValidColorCode(characters, length, i)) {
      // This branch has no other step, so the loop relies on the parser moving i past the code.
      xParseColorCode(characters, length, color, current, i);
      continue;
    }
    uint32_t argb = current.ToARGB();
    if (alphas) {
      // The per-character alpha scales the colour's own: 128 with 128 gives 16384 / 255 = 64. The
      // index is the position in the whole text, so colour codes use up entries as well.
      const uint32_t alpha = uint32_t(alphas->At(size_t(i))) * current.a / 255u;
      argb = (argb & 0x00FFFFFFu) | alpha << 24;
    }
    pen = DrawGlyph(entry, pen, y, characters[i], sx, sy, argb, first, layer);
    first = false;
    ++i;
    // Glyphs are placed in 16-bit screen coordinates: past their right end the line's
    // glyphs would wrap round onto the screen. The line ends there, so that drawing a
    // text takes work bounded by the screen's coordinates, not by the text's length.
    if (pen > INT16_MAX) break;
  }
}

int Face::DrawGlyph(const BitmapEntry& image, int pen, int y, char16_t character, float sx,
                    float sy, uint32_t color, bool first, int layer) const {
  const Glyph* glyph = GetGlyph(character);
  if (!glyph) return pen;
  const GlyphMetrics metrics = GetGlyphMetrics(character, sx, sy);
  if (metrics.width == 0 && metrics.height == 0) return pen;
  // The first glyph is not shifted left by its leading, so the pen moves further by that amount
  // instead. With leading 2 and trailing 10, a first glyph at pen 100 is drawn at 100 and the pen
  // goes to 112; the next is drawn at 110 and the pen goes to 122.
  const int next = Saturate(int64_t(pen) + metrics.trailing + (first ? metrics.leading : 0));
  // Outside the 16-bit range (left of it, a long line centred or right-aligned) a glyph
  // moves the pen and is not drawn: its place would wrap round onto the screen.
  if (pen < INT16_MIN || pen > INT16_MAX) return next;
  SpriteDrawInfo info;
  float sourceWidth = glyph->width;
  // The range check above means this cast keeps the pen's value.
  float destX = float(int16_t(pen));
  if (glyph->width == 0) {
    sourceWidth = 1.0f;
    destX -= 1.0f;
  }
  if (!first) destX -= float(metrics.leading);
  // The source rectangle is in unscaled image pixels from the table; only the destination takes
  // the scaled metrics.
  info.SetSourceRectF(glyph->x, glyph->y, sourceWidth, glyph->height);
  info.SetDestRectF(destX, float(int16_t(y)), metrics.width, metrics.height);
  info.SetColor(color);
  info.SetLayer(int16_t(layer));
  info.SetKeepEdges(false);
  Bitmap::Draw(image, info);
  return next;
}
