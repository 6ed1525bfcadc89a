// ConversationMenu's text and drawing: the speech paged into lines, and the frame drawn
// each frame (backdrops, bars, portraits, the bubble with its text, the arrow, the fade).
#include "menus/ConversationMenu.h"

#include <algorithm>
#include <cstdint>

#include "foundation/Debug.h"
#include "menus/Conversation.h"
#include "menus/ConversationMenuDefinition.h"
#include "menus/ConversationScreen.h"
#include "render2d/AssetBitmap.h"
#include "render2d/AssetFont.h"
#include "render2d/AssetSystem.h"
#include "render2d/Bitmap.h"
#include "render2d/ColorCode.h"
#include "render2d/Font.h"
#include "render2d/SpriteDrawInfo.h"
#include "ui/OrinInterface.h"

using namespace conversation_screen;

namespace {

// The arrow's blinking counter, shared by every conversation.
int s_arrowFrames = 0;

}  // namespace

// --- Text paging ---

void ConversationMenu::PrepareText() {
  // The old lines go first, so a missing font leaves no lines rather than those of the previous
  // speech. IsLineDone, IsPageDone and IsTextDone then all hold at once, and the text cannot get
  // stuck waiting for characters.
  m_lines.clear();
  const std::shared_ptr<AssetFont> fontAsset = m_speechFont.Get();
  if (const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr) {
    constexpr int kMaxLines = cFont::kMaxWrappedLines;
    // A true result is reported as a cut text; the paging below works with whatever m_lines then
    // holds.
    if (font->WrapText(m_lines, m_text, Layout().GetTextWidth(), kMaxLines, false))
      xReportWrappedTextCut("a line of conversation '" + m_conversationFile.ToUTF8() + "'");
  }
  m_revealCursor = m_line = m_page = 0;
  const int count = static_cast<int>(m_lines.size());
  // At least 1, since this is the divisor below. CurrentLine, NextPage and DrawText apply the same
  // minimum and must agree with it, or they would pick different lines.
  const int perPage = std::max(1, m_linesPerPage);
  // Rounds up: with 3 lines per page, 7 lines give 6 / 3 + 1 = 3 pages and 6 lines give 5 / 3 + 1
  // = 2.
  m_pageCount = (count - 1) / perPage + 1;
  m_linesOnPage = std::min(perPage, count);
}

const cString& ConversationMenu::CurrentLine() const {
  static const cString empty;
  const int index = m_page * std::max(1, m_linesPerPage) + m_line;
  return index >= 0 && index < static_cast<int>(m_lines.size()) ? m_lines[index] : empty;
}

// The cursor is a character index, so a line of 8 characters is done at 7. An empty line is done
// at once, as 0 >= -1.
bool ConversationMenu::IsLineDone() const {
  return m_lines.empty() || m_revealCursor >= CurrentLine().GetLength() - 1;
}

// Compared with m_linesOnPage and not the lines per page, because the last page may be shorter.
bool ConversationMenu::IsPageDone() const { return IsLineDone() && m_line >= m_linesOnPage - 1; }

bool ConversationMenu::IsTextDone() const { return IsPageDone() && m_page >= m_pageCount - 1; }

// A colour code is passed in one step, so typing does not pause on its characters. The cursor may
// end one past the last index, which IsLineDone accepts; from there further calls do nothing.
void ConversationMenu::RevealNextChar() {
  const cString& line = CurrentLine();
  if (m_revealCursor < 0 || m_revealCursor > line.GetLength() - 1) return;
  if (IsValidColorCode(line, m_revealCursor)) {
    m_revealCursor = SkipColorCode(line, m_revealCursor);
  } else {
    ++m_revealCursor;
  }
}

// m_line is set first because CurrentLine depends on it. With no lines, both m_line and the cursor
// become -1; CurrentLine, RevealNextChar and the loop in DrawText all cope with that.
void ConversationMenu::CompletePage() {
  m_line = m_linesOnPage - 1;
  m_revealCursor = CurrentLine().GetLength() - 1;
}

// m_page advances even when the result is false. It then lies past the last page and CurrentLine
// gives the empty string until PrepareText starts over.
bool ConversationMenu::NextPage() {
  ++m_page;
  m_revealCursor = 0;
  m_line = 0;
  if (m_page >= m_pageCount) return false;
  const int perPage = std::max(1, m_linesPerPage);
  // The last page gets what is left: 7 lines at 3 per page leave min(3, 7 - 6) = 1 for page 2.
  m_linesOnPage = std::min(perPage, static_cast<int>(m_lines.size()) - m_page * perPage);
  return true;
}

// On the page's last line this returns false and changes nothing; moving on from there is up to
// NextPage.
bool ConversationMenu::NextLine() {
  if (m_line >= m_linesOnPage - 1) return false;
  ++m_line;
  m_revealCursor = 0;
  return true;
}

// --- Drawing ---

void ConversationMenu::ApplySpeakerOffset(int& x, int& y) const {
  // The mask picks row 0 or 1 whatever m_speaker holds. The x offset is mirrored for the second
  // speaker: an offset of 10, 5 moves speaker 0 by +10, +5 and speaker 1 by -10, +5.
  const int16_t* offset = m_portraitOffsets[m_speaker & 1];
  x += m_speaker == 0 ? offset[0] : -offset[0];
  y += offset[1];
  // With a second backdrop its speaker's parts move down by the same amount as that backdrop does
  // in DrawBackdrops.
  if (m_speaker == 1 && m_backdrops[1].IsSet()) y += Layout().GetOffset1Y();
}

// lock() yields an owning pointer that keeps the bitmap alive while the caller draws. An empty
// result means there is no sheet, and callers have to test for it.
boost::shared_ptr<Bitmap> ConversationMenu::GetBubbleSheet() const {
  const std::shared_ptr<AssetBitmap> sheet = m_bubbleSheet.Get();
  return sheet ? sheet->GetBitmap().lock() : boost::shared_ptr<Bitmap>();
}

// The clock is read once so that the timer step and the frame agree on the time. The timer step
// comes first and may change the state that DrawFrame then draws. The base class draws last, which
// puts the widgets on top.
int32_t ConversationMenu::xMessage_Draw() {
  const int now = Now();
  OnTimerMessage(now);
  if (m_conversation) DrawFrame(now);
  return Menu::xMessage_Draw();
}

void ConversationMenu::DrawSheetPart(int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh,
                                     uint32_t color, bool mirror) {
  const boost::shared_ptr<Bitmap> sheet = GetBubbleSheet();
  if (!sheet) return;
  SpriteDrawInfo info;
  info.SetSourceRectF(float(sx), float(sy), float(sw), float(sh));
  // The destination is reduced to 16 bits, so values wrap instead of saturating: 40000 becomes
  // -25536.
  info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(int16_t(dw)), float(int16_t(dh)));
  info.SetColor(color);
  info.SetFlags(mirror);
  sheet->Draw(info);
}

// Needs m_conversation to be set, as DrawPortraits and DrawBubble dereference it unchecked;
// xMessage_Draw tests it beforehand.
void ConversationMenu::DrawFrame(int now) {
  // Back to front; the widgets of the screen are drawn over all of it afterwards.
  // While the conversation opens, a full-screen overlay from the bar graphic.
  if (m_state == State::kOpening && !m_mini) DrawOpeningOverlay();
  DrawBackdrops();
  if (!m_mini) DrawBars(now);
  if (m_state != State::kOpening) {
    // Once open: the portraits with their wipes, then the bubble and, over it, its text.
    DrawPortraits(now);
    if (DrawBubble()) DrawText();
  }
  ShowHelp();  // sets the help widgets' text and icon for the state
  // The "more" arrow once the page is out, and the fade over everything drawn here.
  if (m_state == State::kPageDone) DrawMoreArrow();
  if (m_state == State::kFadingOut || m_state == State::kFadingIn) DrawFade(now);
}

// Placed from the virtual screen's origin and not from GetX and GetY, so it covers the screen
// wherever the menu sits.
void ConversationMenu::DrawOpeningOverlay() {
  const ConversationMenuDefinition& layout = Layout();
  DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(), 0, 0,
                VirtualWidth(), VirtualHeight(), 0xFFFFFFFFu, false);
}

// Besides drawing, this updates the position in m_panelRect, which DrawFade uses later in the same
// frame, so it has to run before the fade.
void ConversationMenu::DrawBackdrops() {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  auto drawBackdrop = [&](const std::shared_ptr<AssetBitmapImage>& image, int dx, int dy) {
    SpriteDrawInfo info;
    info.SetSourceRect(m_panelSource);
    info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(m_panelRect.w),
                      float(m_panelRect.h));
    info.SetColor(0xFFFFFFFFu);
    image->Draw(info);
  };
  // A backdrop gone with its group is not drawn; the panel stays where it was.
  const std::shared_ptr<AssetBitmapImage> first = m_backdrops[0].Get();
  // Both images are held for the whole method, so neither can go away between its test and its
  // draw.
  const std::shared_ptr<AssetBitmapImage> second = m_backdrops[1].Get();
  if (first && m_portraits[0]) {
    m_panelRect.x = Clamp16(layout.GetOffset0X());
    m_panelRect.y = Clamp16(layout.GetOffset0Y());
    drawBackdrop(first, X + m_panelRect.x, Y + m_panelRect.y);
  }
  // The second backdrop is placed relative to the panel. If the first was not drawn, m_panelRect
  // still holds its earlier position.
  if (second && m_portraits[1]) {
    drawBackdrop(second, X + m_panelRect.x + layout.GetOffset1X(),
                 Y + m_panelRect.y + layout.GetOffset1Y());
  }
}

void ConversationMenu::DrawBars(int now) {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int span = m_stateEnd - m_stateStart;
  uint32_t alpha = 255;
  // Only the opening fades the bars in; a zero span leaves them opaque. The clamp matters because
  // now may lie beyond the state's end: an alpha of 256 shifted by 24 would drop out of the 32
  // bits and make the bars transparent.
  if (m_state == State::kOpening && span != 0)
    alpha = uint32_t(
        std::max<int64_t>(0, std::min<int64_t>(255, Between(0, 255, now - m_stateStart, span))));
  const uint32_t color = (alpha << 24) | 0xFFFFFFu;
  // Draws both bars from the same piece of the sheet; dy moves the pair down together.
  auto bars = [&](int dy) {
    DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(),
                  X + layout.GetBarDX0(), Y + layout.GetBarDY0() + dy, layout.GetBarDW0(),
                  layout.GetBarDH0(), color, false);
    DrawSheetPart(layout.GetBarSX(), layout.GetBarSY(), layout.GetBarSW(), layout.GetBarSH(),
                  X + layout.GetBarDX1(), Y + layout.GetBarDY1() + dy, layout.GetBarDW1(),
                  layout.GetBarDH1(), color, false);
  };
  bars(0);
  if (m_backdrops[1].IsSet() && layout.GetOffset0Y() != layout.GetOffset1Y())
    bars(layout.GetOffset1Y());
}

// Draws up to two portraits, the second one mirrored. While a character is being added or removed,
// only its own portrait is wiped; the other is drawn whole.
void ConversationMenu::DrawPortraits(int now) {
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int span = m_stateEnd - m_stateStart;
  ConversationCharacter* characters = m_conversation->m_characters;
  for (int slot = 0; slot < 2; ++slot) {
    if (!m_portraits[slot] || !characters[slot].present) continue;
    const bool big = m_portraitBig[slot];
    int sw = big ? layout.GetBigCharWidth() : layout.GetCharWidth();
    int sh = big ? layout.GetBigCharHeight() : layout.GetCharHeight();
    int sx = 0;
    int dx = X + m_miniOffsets[slot][0] +
             (slot == 0 ? (big ? layout.GetBig0OffsetX() : layout.GetChar0OffsetX())
                        : (big ? layout.GetBig1OffsetX() : layout.GetChar1OffsetX()));
    int dy = Y + m_miniOffsets[slot][1] +
             (slot == 0 ? (big ? layout.GetBig0OffsetY() : layout.GetChar0OffsetY())
                        : (big ? layout.GetBig1OffsetY() : layout.GetChar1OffsetY()));
    int dw = big ? layout.GetBigCharDW() : layout.GetCharDW();
    const int dh = big ? layout.GetBigCharDH() : layout.GetCharDH();
    if ((m_state == State::kRemovingCharacter || m_state == State::kAddingCharacter) && span != 0 &&
        m_timedCharacter == slot) {
      // Held within the span so that a late frame cannot make the widths below negative.
      const int elapsed = std::max(0, std::min(span, now - m_stateStart));
      // a is the part cut from the source and b the matching part cut from the destination; taking
      // the same share of both keeps the scale. A quarter into a removal with sw 200 and dw 100, a
      // is 50 and b is 25, leaving 150 and 75.
      int a = int(Between(0, sw, elapsed, span));
      int b = int(Between(0, dw, elapsed, span));
      // Adding runs the wipe backwards: a quarter in, the cuts are 150 and 75, so 50 source
      // columns show in a width of 25.
      if (m_state == State::kAddingCharacter) {
        a = sw - a;
        b = dw - b;
      }
      sx += a;
      sw -= a;
      // The mirrored portrait keeps its right edge in place, so its left edge moves in by the
      // amount cut. Slot 0 keeps its left edge and needs no shift.
      if (slot == 1) dx += b;
      dw -= b;
    }
    if (slot == 1 && m_backdrops[1].IsSet()) dy += layout.GetOffset1Y();
    SpriteDrawInfo info;
    info.SetSourceRectF(float(sx), 0.0f, float(sw), float(sh));
    info.SetDestRectF(float(int16_t(dx)), float(int16_t(dy)), float(int16_t(dw)),
                      float(int16_t(dh)));
    info.SetColor(0xFFFFFFFFu);
    info.SetFlags(slot == 1);
    m_portraits[slot]->Draw(info);
  }
}

// The result tells DrawFrame whether to draw the text, so speech never appears without its bubble.
// One present character is enough, even if it is not the speaker.
bool ConversationMenu::DrawBubble() {
  ConversationCharacter* characters = m_conversation->m_characters;
  const bool bubbleAllowed =
      !(m_state == State::kFadingIn || m_state == State::kRemovingCharacter ||
        m_state == State::kAddingCharacter) &&
      (characters[0].present || characters[1].present);
  if (!(m_speaker == 0 || m_speaker == 1) || !bubbleAllowed || !GetBubbleSheet()) return false;
  const ConversationMenuDefinition& layout = Layout();
  int x = GetX() + m_bubbleX;
  int y = GetY() + m_bubbleY;
  ApplySpeakerOffset(x, y);
  // m_bubbleAlpha is clamped before it is shifted into the top byte, where a negative or larger
  // value would give a wrong opacity. The second speaker's bubble is mirrored.
  DrawSheetPart(layout.GetBubbleX(), layout.GetBubbleY(), layout.GetBubbleWidth(),
                layout.GetBubbleHeight(), x, y, layout.GetBubbleDW(), layout.GetBubbleDH(),
                (uint32_t(std::max(0, std::min(255, m_bubbleAlpha))) << 24) | 0xFFFFFFu,
                m_speaker == 1);
  return true;
}

// The text: lines above the current one whole, the current one as far as typed (whole
// once it is done, so a line of one character shows too).
void ConversationMenu::DrawText() {
  // Nothing is drawn while the cursor is still at the start of a page's first line, unless that
  // line is already done.
  if (!(m_revealCursor > 0 || m_line > 0 || (!m_lines.empty() && IsLineDone()))) return;
  const ConversationMenuDefinition& layout = Layout();
  const int X = GetX();
  const int Y = GetY();
  const int perPage = std::max(1, m_linesPerPage);
  // Centres the page's lines vertically in the text box: a height of 100 with two lines at a pitch
  // of 30 starts (100 - 60) / 2 = 20 below the padding.
  int top = Y + m_bubbleY + layout.GetTextPadY() +
            (layout.GetTextHeight() - m_linesOnPage * layout.GetTextSpacingY()) / 2;
  const int left = X + layout.GetTextPadX() + m_bubbleX;
  const std::shared_ptr<AssetFont> fontAsset = m_speechFont.Get();
  const cFont* font = fontAsset ? fontAsset->GetFont() : nullptr;
  for (int L = 0; L <= m_line; ++L) {
    const int index = m_page * perPage + L;
    if (index < 0 || index >= static_cast<int>(m_lines.size())) break;
    const cString& full = m_lines[index];
    cString part = full;
    if (L == m_line && !IsLineDone()) {
      // The cursor is an index, so the count is one more: cursor 4 shows 5 characters. The minimum
      // covers a cursor that has reached the line's length.
      part = m_revealCursor > 0 ? full.Left(std::min(full.GetLength(), m_revealCursor + 1))
                                : cString();
    }
    int x = left + (font ? (layout.GetTextWidth() - font->GetStringWidth(full)) / 2 : 0);
    // y is a fresh copy for each line because ApplySpeakerOffset adds to it; applied to top
    // itself, the offset would pile up from line to line.
    int y = top;
    ApplySpeakerOffset(x, y);
    if (font && part.GetLength() > 0) {
      font->DrawLines(x, y, layout.GetTextWidth(), layout.GetTextHeight(), {part}, 0x801, 255);
    }
    top += layout.GetTextSpacingY();
  }
}

// Runs each frame, so the help follows the state without any hook on state changes. The icon is
// activated only while a gamepad is in use.
void ConversationMenu::ShowHelp() {
  if (m_state == State::kReady || m_state == State::kPageDone) {
    set_text(Names().help, Names().helpText);
    if (OrinInterface::IsGamepadActive()) activate_widget(Names().helpIcon);
  } else {
    set_text_raw(Names().help, cString());
    hide_widget(Names().helpIcon);
  }
}

// Blinks by counting draws, not time: the arrow shows for counts 0 to 23, is hidden for 24 to 39,
// and then the count restarts. The count goes on even when there is no sheet to draw from.
void ConversationMenu::DrawMoreArrow() {
  const ConversationMenuDefinition& layout = Layout();
  const int before = s_arrowFrames++;
  if (before < 24 && GetBubbleSheet()) {
    int x = GetX() + layout.GetNextDX() + m_bubbleX;
    int y = GetY() + layout.GetNextDY() + m_bubbleY;
    ApplySpeakerOffset(x, y);
    DrawSheetPart(layout.GetNextSX(), layout.GetNextSY(), layout.GetNextSW(), layout.GetNextSH(), x,
                  y, layout.GetNextDW(), layout.GetNextDH(), 0xFFFFFFFFu, false);
  }
  if (s_arrowFrames >= 40) s_arrowFrames = 0;
}

// Covers the panel's rectangle, not the whole screen, using the position DrawBackdrops left in
// m_panelRect.
void ConversationMenu::DrawFade(int now) {
  AssetBitmapImage* image =
      AssetSystem::GetInstance()->GetAsset<AssetBitmapImage>(Names().fadeImage);
  if (!image) {
    // Said once for the menu: a fade draws every frame.
    if (xFirstTelling(m_toldNoFadeImage)) {
      xAssertFailed("img",
                    "You need to have img_reserved_for_convfade in your Assets.xml if youre "
                    "going to use fades");
    }
    return;
  }
  const int span = m_stateEnd - m_stateStart;
  // The elapsed share of the state; a zero span counts as finished, which also avoids dividing by
  // zero. The clamp below holds it to 0..1 for frames outside the span.
  float p = span != 0 ? float(now - m_stateStart) / float(span) : 1.0f;
  p = std::max(0.0f, std::min(1.0f, p));
  SpriteDrawInfo info;
  info.SetDestRectF(float(int16_t(GetX() + m_panelRect.x)), float(int16_t(GetY() + m_panelRect.y)),
                    float(m_panelRect.w), float(m_panelRect.h));
  info.SetColor(0xFFFFFFFFu);
  // The image grows opaque while fading out and clears while fading in: 100 into a span of 400
  // gives an alpha of 0.25 going out and 0.75 coming in.
  info.SetAlpha(m_state == State::kFadingOut ? p : 1.0f - p);
  image->Draw(info);
}
