#include "render2d/Font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "foundation/CheckedMath.h"
#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/ColorCode.h"
#include "render2d/OrinFontSystem.h"

namespace {

constexpr char16_t kEllipsis[] = u" ...";

bool IsBreakCharacter(char16_t c) { return c == u' ' || c == u'\n' || c == u'-'; }

// The position after the first space, line feed or hyphen at or after p; the end of the
// text when there is none.
int NextBreak(const char16_t* text, int length, int p) {
  for (int i = p; i < length; ++i) {
    if (IsBreakCharacter(text[i])) return i + 1;
  }
  return length;
}

// Japanese: a space or line feed ends a word after it, and so does every character of
// U+2000 to U+9FFF but the ellipsis and the ideographic comma and full stop, which stay
// with the character after them.
int NextBreakJapanese(const char16_t* text, int length, int p) {
  for (int i = p; i < length; ++i) {
    const char16_t c = text[i];
    if (c == u' ' || c == u'\n') return i + 1;
    if (c >= 0x2000 && c <= 0x9FFF && c != 0x2026 && c != 0x3001 && c != 0x3002) return i + 1;
  }
  return length;
}

bool IsJapanese() { return TextLibrary::GetInstance()->GetLanguage() == LANGUAGE_JAPANESE; }

// Halving as the layout does it: an arithmetic shift of the 16-bit value.
int Half(int value) { return int16_t(value) >> 1; }

// Positions and box sizes reach the layout from scripts and data files. Held inside the
// range of positions the engine works with, the anchors, centres and line positions
// worked out from them stay far inside the int range.
int Held(int value) { return checked::ClampToCoordinate(value); }

// Where a block of lines goes in its box: the lines' horizontal anchor (left edge, middle
// or right edge) and the first line's top.
struct Placement {
  int anchor;
  int top;
  // The top of line i, held like the box.
  int LineTop(int64_t i, int lineHeight) const {
    return checked::ClampToCoordinate(top + i * lineHeight);
  }
  int LineStart(int32_t flags, int lineWidth) const {
    if (flags & TEXT_CENTRED) return anchor - Half(lineWidth);
    if (flags & TEXT_RIGHT) return anchor - lineWidth;
    return anchor;
  }
};

Placement Place(int x, int y, int width, int height, int32_t flags, int64_t lines, int lineHeight) {
  x = Held(x), y = Held(y), width = Held(width), height = Held(height);
  const int blockHeight = checked::ClampToCoordinate(lines * lineHeight);
  Placement place{x, y};
  if (flags & TEXT_CENTRED) {
    place.anchor = x + Half(width);
  } else if (flags & TEXT_RIGHT) {
    place.anchor = x + width - 1;
  }
  if (flags & TEXT_VERTICAL_CENTRED) {
    place.top = y + Half(height) - Half(blockHeight);
  } else if (flags & TEXT_BOTTOM) {
    place.top = y + height - blockHeight - 1;
  }
  return place;
}

// A text by its first words, on one line: its line breaks and other control characters
// read as a blank.
std::string NamedByWords(const cString& text) {
  constexpr int kShown = 40;
  const bool longer = text.GetLength() > kShown;
  std::u16string head = text.Left(longer ? kShown : text.GetLength()).ToWide();
  for (char16_t& unit : head) {
    if (unit < 0x20 || unit == 0x7F) unit = u' ';
  }
  return "the text \"" + cString(head.c_str(), int(head.size())).ToUTF8() +
         (longer ? "...\"" : "\"");
}

// The place of a wrapped text: its font and the width it is wrapped to (a box drawn into
// and the measuring of its text wrap alike).
std::string FontPlace(int fontIndex, int width) {
  return "font " + std::to_string(fontIndex) + ", " + std::to_string(width) + " wide";
}

// Each line from the first on starts in the colour in effect where it begins: the last
// valid colour code of the lines before it.
void CarryColourCodes(std::vector<cString>& lines, size_t first) {
  cString code;
  for (size_t i = first; i < lines.size(); ++i) {
    if (!code.IsEmpty()) lines[i] = code + lines[i];
    const cString& line = lines[i];
    for (int at = 0; at < line.GetLength();) {
      if (line[at] == u'{' && IsValidColorCode(line, at)) {
        const int after = SkipColorCode(line, at);
        code = line.Substring(at, after);
        at = after;
      } else {
        ++at;
      }
    }
  }
}

}  // namespace

cFont::cFont(int16_t fontIndex) { SetFont(fontIndex); }

void cFont::SetFont(int16_t fontIndex) {
  m_fontIndex = fontIndex;
  int lineHeight = xGetFontSystem()->GetLineSpacing(fontIndex);
  if (lineHeight <= 0) {
    const int h = xGetFontSystem()->GetLineHeight(fontIndex, cString(u"Ay"), 1.0f, 1.0f);
    lineHeight = h + h / 4;
  }
  m_lineHeight = int16_t(lineHeight);
}

bool cFont::Load() { return xGetFontSystem()->LoadFace(m_fontIndex); }

// A text wider or taller than 16 bits hold measures as the most they hold, not as the low
// bits of its size: a long text never measures as a short (or negative) one.
int16_t cFont::GetStringWidth(const cString& text, float sx, float sy) const {
  return checked::ClampToInt16(xGetFontSystem()->GetStringWidth(m_fontIndex, text, sx, sy));
}

int16_t cFont::GetLineHeight(const cString& text, float sx, float sy) const {
  return checked::ClampToInt16(xGetFontSystem()->GetLineHeight(m_fontIndex, text, sx, sy));
}

void cFont::MeasureText(const cString& text, _xRECT& rect, float sx, float sy) const {
  rect.x = 0;
  rect.y = 0;
  rect.w = GetStringWidth(text, sx, sy);
  rect.h = GetLineHeight(text, sx, sy);
}

void cFont::MeasureWrappedText(const cString& text, int maxWidth, _xRECT& rect, float sx,
                               float sy) const {
  std::vector<cString> lines;
  if (WrapText(lines, text, maxWidth, kMaxWrappedLines, false, sx, sy))
    xReportWrappedTextCut(FontPlace(m_fontIndex, maxWidth), NamedByWords(text));
  rect.x = 0;
  rect.y = 0;
  const int lineHeight = GetLineHeight(text, sx, sy);
  if (lines.empty()) {
    rect.w = 1;
    rect.h = 1;
  } else if (lines.size() == 1) {
    rect.w = GetStringWidth(text, sx, sy);
    rect.h = int16_t(lineHeight);
  } else {
    rect.w = int16_t(maxWidth);
    rect.h = int16_t(int(lines.size()) * (lineHeight + 1) - 1);
  }
}

bool cFont::IsLegalGlyph(char16_t character) const {
  return xGetFontSystem()->IsLegalGlyph(m_fontIndex, character);
}

namespace {

// One text's lines as they are laid out: the line being filled, the lines made, and
// whether the lines ran out.
class LineWrapper {
 public:
  LineWrapper(const cFont& font, std::vector<cString>& lines, int maxWidth, int maxLines, float sx,
              float sy)
      : m_font(font),
        m_lines(lines),
        m_first(lines.size()),
        m_maxWidth(maxWidth),
        m_maxLines(maxLines),
        m_sx(sx),
        m_sy(sy) {}

  int Produced() const { return int(m_lines.size() - m_first); }
  bool Stopped() const { return m_stopped; }
  bool Cut() const { return m_cut; }
  void CutIf(bool more) { m_cut = m_cut || more; }
  // Whether the line before the last was ended by a line feed: balancing never reaches
  // across one.
  bool LineBeforeLastEndedByLineFeed() const {
    return m_endedByLineFeed[m_endedByLineFeed.size() - 2];
  }

  // Lays out the next word (its break included) of the text.
  void Add(cString word, const cString& text) {
    const int wordWidth = Width(word);
    if (wordWidth > m_maxWidth) {
      xDebugTrace("Word length %d of \"%s\" is greater than max line width %d\n", wordWidth,
                  text.ToUTF8().c_str(), m_maxWidth);
      AddTooWide(word);
    } else if (m_width + wordWidth <= m_maxWidth) {
      m_current += word;
      m_width += wordWidth;
      if (EndsInLineFeed(word)) {
        m_current.Delete(m_current.GetLength() - 1);
        FinishLine(cString(), true);
      }
    } else if (EndsInLineFeed(word)) {
      word.Delete(word.GetLength() - 1);
      FinishLine(word, false);
      if (!m_stopped) FinishLine(cString(), true);
    } else {
      FinishLine(word, false);
    }
  }

  // The line being filled is the last.
  void Finish() {
    if (!m_stopped && !m_current.IsEmpty()) {
      m_lines.push_back(m_current);
      m_endedByLineFeed.push_back(false);
    }
  }

 private:
  static bool EndsInLineFeed(const cString& word) {
    return !word.IsEmpty() && word[word.GetLength() - 1] == u'\n';
  }
  int Width(const cString& text) const { return m_font.GetStringWidth(text, m_sx, m_sy); }

  // Ends the current line; the pending word (possibly empty) starts the next.
  void FinishLine(const cString& pending, bool lineFeed) {
    if (!m_current.IsEmpty()) {
      m_lines.push_back(m_current);
      m_endedByLineFeed.push_back(lineFeed);
    }
    m_current.Empty();
    m_width = 0;
    if (m_maxLines > 0 && Produced() >= m_maxLines) {
      m_stopped = true;
      m_cut = m_cut || !pending.IsEmpty();
      return;
    }
    m_current = pending;
    m_width = pending.IsEmpty() ? 0 : Width(pending);
  }

  // A word wider than the line is broken where it must be, at least one character a line;
  // the last piece goes on as the current line.
  void AddTooWide(cString word) {
    const bool lineFeed = EndsInLineFeed(word);
    if (lineFeed) word.Delete(word.GetLength() - 1);
    FinishLine(cString(), false);
    const int wordLength = word.GetLength();
    int begin = 0;
    while (!m_stopped && begin < wordLength) {
      const int fits = PieceEnd(word, begin);
      // The rest fits on a line: it goes on as the current line.
      if (fits >= wordLength && Width(word.Substring(begin, wordLength)) <= m_maxWidth) break;
      m_current = word.Substring(begin, fits);
      begin = fits;
      FinishLine(cString(), false);
    }
    word = word.Substring(begin, wordLength);
    if (m_stopped) {
      m_cut = m_cut || !word.IsEmpty();
    } else {
      m_current = word;
      m_width = Width(word);
      if (lineFeed) FinishLine(cString(), true);
    }
  }

  // Where the piece of the word from `begin` that fits a line ends. A colour code is one
  // step: a piece never ends inside one. The piece is measured as it grows: the rest of the
  // word is neither copied nor measured whole at each piece, so a word of a million
  // characters breaks in time that grows with its length, not with its square. A code
  // shows nothing and adds no width where it ends a piece: a piece grown by one is not
  // measured again, however many codes a text strings together.
  int PieceEnd(const cString& word, int begin) const {
    const int wordLength = word.GetLength();
    auto isCode = [&word](int at) { return word[at] == u'{' && IsValidColorCode(word, at); };
    auto step = [&word, &isCode](int at) { return isCode(at) ? SkipColorCode(word, at) : at + 1; };
    // The width of the piece from begin to fits, once a character has been taken.
    int fitsWidth = 0;
    auto grown = [&](int at) {
      return isCode(at) ? fitsWidth : Width(word.Substring(begin, step(at)));
    };
    // At least one character that shows, with the codes before it.
    int fits = begin;
    do {
      fitsWidth = grown(fits);
      fits = step(fits);
    } while (fits < wordLength && fitsWidth == 0);
    while (fits < wordLength) {
      const int width = grown(fits);
      if (width > m_maxWidth) break;
      fitsWidth = width;
      fits = step(fits);
    }
    return fits;
  }

  const cFont& m_font;
  std::vector<cString>& m_lines;
  const size_t m_first;
  const int m_maxWidth, m_maxLines;
  const float m_sx, m_sy;
  // Whether each line of this text was ended by a line feed.
  std::vector<bool> m_endedByLineFeed;
  cString m_current;
  int m_width = 0;
  bool m_stopped = false;
  // Set when the lines ran out with some of the text not laid out.
  bool m_cut = false;
};

}  // namespace

bool cFont::WrapText(std::vector<cString>& lines, const cString& text, int maxWidth, int maxLines,
                     bool ellipsis, float sx, float sy) const {
  const char16_t* characters = text.GetString();
  const int length = text.GetLength();
  if (length == 0 || maxWidth <= 0) return false;
  const bool japanese = IsJapanese();
  auto nextBreak = japanese ? NextBreakJapanese : NextBreak;
  const size_t first = lines.size();
  LineWrapper wrapper(*this, lines, maxWidth, maxLines, sx, sy);
  int p = 0;
  while (p < length && !wrapper.Stopped()) {
    if (maxLines != 0 && wrapper.Produced() > maxLines) break;
    const int end = nextBreak(characters, length, p);
    wrapper.Add(text.Substring(p, end), text);
    p = end;
  }
  wrapper.CutIf(p < length);
  wrapper.Finish();

  if (wrapper.Stopped() && ellipsis && wrapper.Produced() > 0) {
    EndInEllipsis(lines.back(), maxWidth, sx, sy);
  } else if (!japanese && wrapper.Produced() >= 2 && !wrapper.LineBeforeLastEndedByLineFeed()) {
    BalanceLastLine(lines, maxWidth, sx, sy);
  }
  CarryColourCodes(lines, first);
  return wrapper.Cut();
}

void cFont::EndInEllipsis(cString& last, int maxWidth, float sx, float sy) const {
  const int ellipsisWidth = GetStringWidth(cString(kEllipsis), sx, sy);
  for (int n = last.GetLength(); n >= 1; --n) {
    if (ellipsisWidth + GetStringWidth(last.Left(n), sx, sy) <= maxWidth) {
      last = last.Left(n) + cString(kEllipsis);
      return;
    }
  }
}

void cFont::BalanceLastLine(std::vector<cString>& lines, int maxWidth, float sx, float sy) const {
  cString& last = lines.back();
  cString& before = lines[lines.size() - 2];
  if (last.IsEmpty() || last.FindOneOf(u" \n-") >= 0) return;
  // The line before hands down its last word: the text after its second-to-last break.
  int breaks = 0;
  int start = 0;
  for (int i = before.GetLength() - 1; i >= 0; --i) {
    if (IsBreakCharacter(before[i]) && ++breaks == 2) {
      start = i + 1;
      break;
    }
  }
  const cString joined = before.Right(before.GetLength() - start) + last;
  if (GetStringWidth(joined, sx, sy) >= maxWidth) return;
  before = before.Left(start);
  last = joined;
  // A line handed down whole leaves no empty line behind.
  if (before.IsEmpty()) lines.erase(lines.end() - 2);
}

cString cFont::FitText(const cString& text, int maxWidth, float sx, float sy,
                       const cString& ellipsis) const {
  const int ellipsisWidth = GetStringWidth(ellipsis, sx, sy);
  const char16_t* characters = text.GetString();
  const int length = text.GetLength();
  int64_t sum = 0;
  int remembered = -1;
  for (int i = 0; i < length;) {
    if (characters[i] == u'{' && IsValidColorCode(characters, length, i)) {
      i = SkipColorCode(characters, length, i);
      continue;
    }
    sum += xGetFontSystem()->GetCharWidth(m_fontIndex, characters[i], sx, sy);
    if (ellipsisWidth > 0 && remembered < 0 && ellipsisWidth + sum > maxWidth) remembered = i;
    if (sum > maxWidth) {
      const int cut = remembered >= 0 ? std::min(i, remembered) : i;
      return text.Left(cut) + ellipsis;
    }
    ++i;
  }
  return text;
}

int cFont::DrawText(int x, int y, const cString& text, uint8_t alpha, const uint8_t* colours,
                    size_t colourCount, float sx, float sy) const {
  return xGetFontSystem()->DrawText(m_fontIndex, text, x, y, sx, sy, colours, colourCount, alpha);
}

int cFont::DrawTextCentred(int x, int y, const cString& text, uint8_t alpha, const uint8_t* colours,
                           size_t colourCount, float sx, float sy) const {
  return DrawText(Held(x) - Half(GetStringWidth(text, sx, sy)), y, text, alpha, colours,
                  colourCount, sx, sy);
}

int cFont::DrawTextRight(int x, int y, const cString& text, uint8_t alpha, const uint8_t* colours,
                         size_t colourCount, float sx, float sy) const {
  return DrawText(Held(x) - GetStringWidth(text, sx, sy), y, text, alpha, colours, colourCount, sx,
                  sy);
}

int cFont::DrawWrappedText(int x, int y, int width, int height, const cString& text, int32_t flags,
                           uint8_t alpha, const uint8_t* colours, size_t colourCount, float sx,
                           float sy, int extra, bool* cut) const {
  if (cut) *cut = false;
  if (alpha == 0 && !colours) return 0;
  const int lineHeight = std::max<int>(m_lineHeight, 1);
  bool single = (flags & TEXT_SINGLE_LINE) != 0;
  std::vector<cString> lines;
  bool cutAtBound = false;
  if (!single) {
    const int boxLines = height / lineHeight;
    const int maxLines = std::min(boxLines, kMaxWrappedLines);
    if (maxLines <= 1) single = true;
    if (!single) {
      const bool ranOut =
          WrapText(lines, text, width, maxLines, (flags & TEXT_ELLIPSIS) != 0, sx, sy);
      cutAtBound = ranOut && boxLines > kMaxWrappedLines;
    }
  }
  if (cut) {
    *cut = cutAtBound;
  } else if (cutAtBound) {
    xReportWrappedTextCut(FontPlace(m_fontIndex, width), NamedByWords(text));
  }
  if (single) lines.assign(1, text);
  const int count = int(lines.size());
  const Placement place = Place(x, y, width, height, flags, count, lineHeight);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const int lineX = place.LineStart(flags, GetStringWidth(lines[size_t(i)], sx, sy));
    result = xGetFontSystem()->DrawText(m_fontIndex, lines[size_t(i)], lineX,
                                        place.LineTop(i, lineHeight), sx, sy, colours, colourCount,
                                        alpha, 0.0f, extra);
  }
  return result;
}

int cFont::DrawWrappedTextInRect(const _xRECT& rect, const cString& text, int32_t flags, float sx,
                                 float sy) const {
  DrawWrappedText(rect.x, rect.y, rect.w, rect.h, text, flags, 255, nullptr, 0, sx, sy, 0);
  return 0;
}

void cFont::DrawTextAligned(int x, int y, const cString& text, int32_t flags, float sx,
                            float sy) const {
  x = Held(x), y = Held(y);
  if (flags & TEXT_CENTRED) {
    x += 800;
  } else if (flags & TEXT_RIGHT) {
    x += 1599;
  }
  if (flags & TEXT_VERTICAL_CENTRED) {
    y += 600 - Half(m_lineHeight);
  } else if (flags & TEXT_BOTTOM) {
    y += 1199 - m_lineHeight;
  }
  if (flags & TEXT_CENTRED) {
    DrawTextCentred(x, y, text, 255, nullptr, 0, sx, sy);
  } else if (flags & TEXT_RIGHT) {
    DrawTextRight(x, y, text, 255, nullptr, 0, sx, sy);
  } else {
    DrawText(x, y, text, 255, nullptr, 0, sx, sy);
  }
}

void cFont::DrawLines(int x, int y, int width, int height, const std::vector<cString>& lines,
                      int32_t flags, uint8_t alpha) const {
  if (alpha == 0) return;
  const int lineHeight = std::max<int>(m_lineHeight, 1);
  const int count = int(lines.size());
  const Placement place = Place(x, y, width, height, flags, count, lineHeight);
  for (int i = 0; i < count; ++i) {
    const int lineX = place.LineStart(flags, GetStringWidth(lines[size_t(i)]));
    xGetFontSystem()->DrawTextFast(m_fontIndex, lines[size_t(i)], lineX,
                                   place.LineTop(i, lineHeight), alpha);
  }
}

namespace {

// The wrapped lines of a page count and their number a page; nothing without a font.
bool PageLines(const cString& textKey, const cFont* font, int width, int height,
               std::vector<cString>* lines, int* perPage) {
  if (!font) {
    xAssertFailed("pFont", "get_num_pages could not get font from tag");
    return false;
  }
  font->WrapText(*lines, TextLibrary::GetInstance()->GetText(textKey), width, 0, false);
  const int lineHeight = font->GetLineSpacing();
  // A height or line height of 0 divides nothing: one page holds every line.
  *perPage = lineHeight > 0 && height > 0
                 ? std::max(1, checked::FloatToInt32(std::floor(float(height) / float(lineHeight))))
                 : std::max<int>(1, int(lines->size()));
  return true;
}

}  // namespace

int xGetNumPages(const cString& textKey, const cFont* font, int width, int height) {
  std::vector<cString> lines;
  int perPage = 1;
  if (!PageLines(textKey, font, width, height, &lines, &perPage)) return 0;
  return (int(lines.size()) + perPage - 1) / perPage;
}

cString xGetPage(const cString& textKey, const cFont* font, int width, int height, int page) {
  std::vector<cString> lines;
  int perPage = 1;
  if (!PageLines(textKey, font, width, height, &lines, &perPage) || page < 0) return cString();
  cString result;
  const int64_t begin = int64_t(page) * perPage;
  for (int64_t i = begin; i < begin + perPage && i < int64_t(lines.size()); ++i) {
    if (i > begin) result += cString(u"\n");
    result += lines[size_t(i)];
  }
  return result;
}

namespace {

// The places told, each with the cuts there since; past the bound they are forgotten and
// told again once each.
struct WrappedTextCuts {
  static constexpr size_t kRememberedPlaces = 4096;
  std::mutex mutex;
  std::map<std::string, uint64_t> since;
};

WrappedTextCuts& TheWrappedTextCuts() {
  static WrappedTextCuts cuts;
  return cuts;
}

}  // namespace

void xReportWrappedTextCut(const std::string& place, const std::string& name) {
  WrappedTextCuts& cuts = TheWrappedTextCuts();
  {
    std::lock_guard<std::mutex> lock(cuts.mutex);
    const auto known = cuts.since.find(place);
    if (known != cuts.since.end()) {
      ++known->second;
      return;
    }
    if (cuts.since.size() >= WrappedTextCuts::kRememberedPlaces) cuts.since.clear();
    cuts.since.emplace(place, 0);
  }
  const std::string where = place == name ? name : name + " (" + place + ")";
  xDebugPrintf(
      "cFont: %s wraps into more than %d lines; the rest is not shown (later cuts there are "
      "counted, and told at the end)\n",
      where.c_str(), cFont::kMaxWrappedLines);
}

void xReportWrappedTextCut(const std::string& name) { xReportWrappedTextCut(name, name); }

void xTellWrappedTextCutCounts() {
  std::map<std::string, uint64_t> counts;
  {
    WrappedTextCuts& cuts = TheWrappedTextCuts();
    std::lock_guard<std::mutex> lock(cuts.mutex);
    for (auto& [place, since] : cuts.since) {
      if (since > 0) counts.emplace(place, since);
      since = 0;
    }
  }
  for (const auto& [place, count] : counts) {
    xDebugPrintf("cFont: %llu more texts wrapped past %d lines at %s\n",
                 static_cast<unsigned long long>(count), cFont::kMaxWrappedLines, place.c_str());
  }
}
