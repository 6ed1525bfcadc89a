/*
 * Shows a scrolling list of text rows with one selected item and reports choices to its owner as
 * widget events. ListItems keeps the original texts beside the shown ones, which are translated
 * and cut to the width. The first visible item and the row count decide what is drawn, what a
 * point hits and what the scrollbar shows. A mouse press takes the capture and sets state 2; drags
 * then just record the pointer, and timer messages scroll and select from that record. Pad
 * directions move the selection silently until a button press reports it.
 */
#include "ui/ListBox.h"

#include <algorithm>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "ui/OrinInterface.h"
#include "ui/Scrollbar.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

namespace {

// Indices are 16-bit: a list holds no more items than they can name.
constexpr int32_t kMaxItems = INT16_MAX;

}  // namespace

// The other constructors delegate to this one, so the item limit and the starting state are set
// here alone.
ListBox::ListBox() : ListItems(kMaxItems) {
  SetId(0);
  Enable();
  SetActive(true);
}

ListBox::ListBox(int16_t x, int16_t y, int16_t width, int16_t height, int16_t topEdge,
                 int16_t leftEdge, int16_t lineHeight, const std::shared_ptr<AssetFont>& font,
                 const std::shared_ptr<AssetFont>& highlightFont,
                 const std::shared_ptr<GraphicAsset>& top,
                 const std::shared_ptr<GraphicAsset>& bottom,
                 const std::shared_ptr<GraphicAsset>& center,
                 const std::shared_ptr<GraphicAsset>& centerHighlight)
    : ListBox() {
  m_topEdge = topEdge;
  m_leftEdge = leftEdge;
  m_lineHeight = lineHeight;
  m_pFont = font;
  m_pHighlightFont = highlightFont;
  SetGraphics(top, bottom, center, centerHighlight);
  SetPosition(x, y);
  SetSize(width, height);
}

// The names are looked up once, here. The constructors take no disabled font; until one is set,
// disabled rows use the plain font at half alpha.
ListBox::ListBox(int16_t x, int16_t y, int16_t width, int16_t height, int16_t topEdge,
                 int16_t leftEdge, int16_t lineHeight, const cString& font,
                 const cString& highlightFont, const cString& top, const cString& bottom,
                 const cString& center, const cString& centerHighlight)
    : ListBox(x, y, width, height, topEdge, leftEdge, lineHeight, xFindFontAsset(font),
              xFindFontAsset(highlightFont), xFindGraphicAsset(top), xFindGraphicAsset(bottom),
              xFindGraphicAsset(center), xFindGraphicAsset(centerHighlight)) {}

void ListBox::SetFonts(const std::shared_ptr<AssetFont>& font,
                       const std::shared_ptr<AssetFont>& highlightFont,
                       const std::shared_ptr<AssetFont>& disabledFont) {
  // Shown texts are not fitted again here: items already in the list keep their old cut until
  // SetWidth or xSetItemText remakes it.
  m_pFont = font;
  m_pHighlightFont = highlightFont;
  m_pDisabledFont = disabledFont;
}

void ListBox::SetGraphics(const std::shared_ptr<GraphicAsset>& top,
                          const std::shared_ptr<GraphicAsset>& bottom,
                          const std::shared_ptr<GraphicAsset>& center,
                          const std::shared_ptr<GraphicAsset>& centerHighlight) {
  m_pTop = top;
  m_pBottom = bottom;
  m_pCenter = center;
  m_pCenterHighlight = centerHighlight;
}

void ListBox::SetEdges(int16_t topEdge, int16_t leftEdge) {
  m_topEdge = topEdge;
  m_leftEdge = leftEdge;
}

cString ListBox::MakeDisplayText(const cString& text) const {
  const cString translation = TextLibrary::GetInstance()->GetText(text);
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  // With no font nothing can be measured, so the translation stays uncut.
  if (!font) return translation;
  // The text gets the width inside both side edges: a list 200 wide with a left edge of 10 leaves
  // 180.
  return font->FitText(translation, GetWidth() - 2 * m_leftEdge, 1.0f, 1.0f, cString(u"..."));
}

int16_t ListBox::GetHeight() const {
  // Worked in 32 bits, since many items can exceed 16. The maximum is applied last and wins: a top
  // edge of 4 and 10 rows of 20 make 208, which a maximum of 120 cuts to 120.
  const int32_t content = 2 * m_topEdge + Count() * m_lineHeight;
  const int32_t height = m_minHeight < content ? content : m_minHeight;
  return static_cast<int16_t>(std::min<int32_t>(height, m_maxHeight));
}

int16_t ListBox::GetVisibleRows() {
  // Without a line height no row fits.
  if (m_lineHeight <= 0) return 0;
  // Only whole rows count: height 120 less two edges of 4 leaves 112, which holds 5 rows of 20.
  // With 10 items and a first visible item of 8, the result is 2.
  const int32_t rows = std::max(0, (GetHeight() - 2 * m_topEdge) / m_lineHeight);
  // A first visible item beyond the items gives the full number of rows.
  const int32_t left = Count() - m_firstVisible;
  return static_cast<int16_t>(left < 0 ? rows : std::min(rows, left));
}

void ListBox::xClearItems() {
  ClearItems();
  // Reset before the scrollbar is updated, because the row count depends on the first visible
  // item.
  m_firstVisible = 0;
  UpdateScrollbar();
}

void ListBox::xAddItem(const cString& text) {
  if (!AddItem(text, "ListBox", *this)) return;
  // The new item is the last one, so its index is Count() - 1. The untranslated text stays in the
  // item, which lets SetWidth fit it again later.
  SetShownText(Count() - 1, MakeDisplayText(text));
  UpdateScrollbar();
  // A pad user needs a starting point, so the first item is selected when nothing is. No event is
  // sent.
  if (OrinInterface::IsGamepadActive() && Selected() == -1) xSetCurrent(0);
}

void ListBox::xRemoveItem(int16_t index) {
  if (!RemoveItem(index)) return;
  UpdateScrollbar();
}

void ListBox::xSetItemText(int16_t index, const cString& text) {
  if (!InRange(index)) {
    xAssertFailed("idx < (xINT)m_items.size()", "Attempted to add text out of range in listbox");
    return;
  }
  SetItemText(index, text);
  // New text also enables the item again, so a caller who wants it disabled must do that
  // afterwards.
  ListItems::xSetItemDisabled(index, false);
  SetShownText(index, MakeDisplayText(text));
}

void ListBox::xSetCurrent(int16_t index) {
  // An index of -1 is refused too, so this cannot clear the selection.
  if (!InRange(index)) return;
  SetSelected(index);
  // An item out of view becomes the top row, not the nearest one: with 10 items, 5 rows and the
  // first at 0, selecting 5 scrolls to 5.
  if (index < m_firstVisible || index >= m_firstVisible + GetVisibleRows()) ScrollTo(index);
}

void ListBox::ScrollTo(int16_t first) {
  // Must be set before the rows are counted, as GetVisibleRows works from it.
  m_firstVisible = m_lineHeight > 0 ? first : 0;
  const int32_t rows = GetVisibleRows();
  // A start beyond the items is pulled back: with 10 items and 5 rows, 12 becomes 5. A start
  // inside the items is kept, so 8 stays 8 and two items are shown.
  if (rows + m_firstVisible > Count()) m_firstVisible = static_cast<int16_t>(Count() - rows);
  if (m_firstVisible < 0) m_firstVisible = 0;
  UpdateScrollbar();
}

void ListBox::SetScrollbar(cScrollbar* scrollbar) {
  // Only the link is stored; the scrollbar receives its range at the next UpdateScrollbar.
  m_pScrollbar = WindowLink<cScrollbar>(scrollbar);
}

void ListBox::UpdateScrollbar() {
  cScrollbar* scrollbar = m_pScrollbar.Get();
  // Without a scrollbar nothing below runs, including the reset of the first visible item.
  if (!scrollbar) return;
  const int16_t rows = GetVisibleRows();
  if (m_lineHeight > 0 && rows < Count()) {
    scrollbar->Enable();
    scrollbar->SetHeight(GetHeight());
    // For 10 items with 5 visible rows the range is 0 to 5 and the last argument 4.
    scrollbar->SetRange(0, Count() - rows, rows - 1);
    scrollbar->SetValue(m_firstVisible);
  } else {
    // This takes back a start left beyond a shortened list: with 3 items, a first visible item of
    // 5 and room for 5 rows, it returns to 0.
    m_firstVisible = 0;
    scrollbar->Disable();
  }
}

void ListBox::FitWidthToEntries() {
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  int widest = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    // The full translation replaces the cut text, since the width is about to follow the text.
    SetShownText(i, TextLibrary::GetInstance()->GetText(ItemText(i)));
    if (font) widest = std::max<int>(widest, font->GetStringWidth(ShownText(i), 1.0f, 1.0f));
  }
  // Without a font the widths are unknown: the width stays.
  if (font) cWindow::SetWidth(static_cast<int16_t>(2 * m_leftEdge + widest));
}

void ListBox::SetWidth(int16_t width) {
  if (width <= 0) return;
  // The lower bound keeps the text width that MakeDisplayText computes from going below 0.
  cWindow::SetWidth(std::max<int16_t>(width, static_cast<int16_t>(2 * m_leftEdge)));
  // Every item keeps a shown text, so that the shown texts stay beside their items.
  for (int32_t i = 0; i < Count(); ++i) SetShownText(i, MakeDisplayText(ItemText(i)));
}

void ListBox::SetHeight(int16_t height) {
  if (height <= 0) return;
  cWindow::SetHeight(height);
  // Equal limits make GetHeight return this height whatever the number of items.
  m_maxHeight = height;
  m_minHeight = height;
}

bool ListBox::HoldsCapture() const { return OrinInterface::GetMouseCapture() == this; }

int32_t ListBox::RowAt(int16_t x, int16_t y) const {
  if (m_lineHeight <= 0 || x < m_leftEdge || x > GetWidth() - m_leftEdge || y < m_topEdge) {
    return -1;
  }
  // Both ends of a row belong to it; the upper row wins a shared edge.
  const int32_t offset = y - m_topEdge;
  int32_t row = offset / m_lineHeight;
  // With a top edge of 4 and rows of 20, y = 24 is offset 20 and belongs to row 0, while y = 25
  // starts row 1.
  if (row > 0 && offset % m_lineHeight == 0) --row;
  // The row counts from the first visible item but is compared with the whole count, so callers
  // must add m_firstVisible and check the item again.
  return row < Count() ? row : -1;
}

int32_t ListBox::ReportSelection() {
  return xSendWidgetEvent(this, WINDOW_EVENT_LISTBOX, Selected());
}

int32_t ListBox::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  if (!HitTest(x, y) || !IsVisible() || !IsEnabled()) {
    // A press elsewhere ends a capture this list still holds.
    if (HoldsCapture()) OrinInterface::ReleaseMouseCapture();
    return 0;
  }
  if (OrinInterface::IsGamepadActive()) OrinInterface::SetGamepadWidget(this);
  if (y < m_topEdge || y >= GetHeight() + m_topEdge) return 0;
  const int32_t row = RowAt(x, y);
  // Taken before the item is checked, so a press on empty space is also followed to its release.
  OrinInterface::SetMouseCapture(this);
  // Below the last item, or beside the rows at the top: nothing changes.
  if (static_cast<uint32_t>(m_firstVisible + row) >= static_cast<uint32_t>(Count())) return 1;
  // Drags are ignored unless the state is 2, so a press that hit no item does not start one.
  SetState(2);
  m_lastX = x;
  m_lastY = y;
  if (row >= 0) {
    xSetCurrent(static_cast<int16_t>(m_firstVisible + row));
    ReportSelection();
  }
  return 1;
}

int32_t ListBox::OnMouseLeftUpMessage(int16_t, int16_t) {
  if (!HoldsCapture()) return 0;
  OrinInterface::ReleaseMouseCapture();
  SetState(0);
  // Cleared so that the next press does not begin with the scrolling of the last drag.
  m_autoscroll = 0;
  return 1;
}

int32_t ListBox::OnMouseLeftDragMessage(int16_t x, int16_t y) {
  if (!HoldsCapture() || !IsVisible() || !IsEnabled() || GetState() != 2) return 0;
  // Above the list scrolls up, below it scrolls down: with height 120 and a top edge of 4,
  // scrolling down starts at y = 124. The moving itself is left to OnTimerMessage, so it goes on
  // while the pointer rests.
  m_autoscroll = y < 0 ? 1 : (y >= m_topEdge + GetHeight() ? -1 : 0);
  m_lastX = x;
  m_lastY = y;
  return 1;
}

int32_t ListBox::OnTimerMessage(int32_t) {
  if (!HoldsCapture() || !IsVisible() || !IsEnabled()) return 0;
  if (m_autoscroll == 1 && Selected() > 0) {
    // Scrolling one row first keeps the new item in view. Going down from item 4 with rows 0-4
    // visible, the view becomes 1-5 and then 5 is selected; without this step xSetCurrent would
    // jump 5 to the top.
    ScrollTo(static_cast<int16_t>(m_firstVisible - 1));
    xSetCurrent(static_cast<int16_t>(Selected() - 1));
    ReportSelection();
  } else if (m_autoscroll == -1 && Selected() < Count() - 1) {
    ScrollTo(static_cast<int16_t>(m_firstVisible + 1));
    xSetCurrent(static_cast<int16_t>(Selected() + 1));
    ReportSelection();
  }
  if (GetState() == 2 && m_lastY >= m_topEdge && m_lastY < GetHeight() && m_lastX >= m_leftEdge &&
      m_lastX < GetWidth() - m_leftEdge) {
    const int32_t row = RowAt(m_lastX, m_lastY);
    const int32_t item = m_firstVisible + row;
    // An event is sent just when the item changes, so a pointer held still does not repeat it on
    // each timer message.
    if (row >= 0 && item < Count() && item != xGetCurrent()) {
      xSetCurrent(static_cast<int16_t>(item));
      ReportSelection();
    }
  }
  return 1;
}

int32_t ListBox::OnMouseMoveMessage(int16_t x, int16_t y) {
  const bool held = HoldsCapture();
  // Without hover highlighting, moves matter only while a press is being followed.
  if (!held && !m_hoverHighlight) return 0;
  const int32_t row = RowAt(x, y);
  if (row >= 0 && m_firstVisible + row < Count()) {
    SetHovered(static_cast<int16_t>(m_firstVisible + row));
    return 1;
  }
  SetHovered(-1);
  return held ? 1 : 0;
}

int32_t ListBox::OnMouseDoubleClickMessage(int16_t x, int16_t y) {
  if (!HitTest(x, y) || !IsVisible() || !IsEnabled() || !InRange(Selected()) ||
      y >= GetHeight() + m_topEdge) {
    return 0;
  }
  // The event names the selected item and not one looked up from the point, so the selection made
  // by the first press must still stand.
  xSendWidgetEvent(this, WINDOW_EVENT_LISTBOX_DOUBLE_CLICK, Selected());
  return 1;
}

bool ListBox::TakesPad() const {
  return IsVisible() && GetState() != 3 && OrinInterface::GetGamepadWidget() == this;
}

int32_t ListBox::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  if (!TakesPad()) return 0;
  // The releases of an accepted button are consumed too, but report nothing.
  if (!xIsWidgetPadInput(this, pad, input, GetState() == 1)) return 0;
  if (pressed != 0) {
    if (!HasGamepadFocus()) OrinInterface::SetGamepadWidget(this);
    ReportSelection();
  }
  return 1;
}

int32_t ListBox::MoveSelection(int32_t direction) {
  // The pad's press reports the choice; moving reports nothing.
  if (direction == GAMEPAD_DIRECTION_UP) {
    if (Selected() > 0) xSetCurrent(static_cast<int16_t>(Selected() - 1));
    // Answers 1 even at the ends of the list, so the direction counts as handled there. With
    // nothing selected (-1), down picks item 0 if there is one.
    return 1;
  }
  if (direction == GAMEPAD_DIRECTION_DOWN) {
    if (Selected() < Count() - 1) xSetCurrent(static_cast<int16_t>(Selected() + 1));
    return 1;
  }
  return 0;
}

int32_t ListBox::OnGamepadDPadMessage(int32_t, int32_t, int32_t x, int32_t y) {
  // The direction is read only by the list holding the focus: reading it starts the
  // process-wide auto-repeat.
  if (!TakesPad()) return 0;
  return MoveSelection(DPadToDirection(x, y));
}

int32_t ListBox::OnGamepadJoystickMessage(int32_t, int32_t, int32_t x, int32_t y) {
  // Unlike the D-pad, the stick needs menu mode. Both tests come before the stick is read, for the
  // same reason as above.
  if (!OrinInterface::IsMenuModeActive() || !TakesPad()) return 0;
  return MoveSelection(StickToDirection(x, y));
}

int32_t ListBox::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const int x = GetAbsoluteX();
  const int top = GetAbsoluteY();
  const int width = GetWidth();
  const int height = GetHeight();
  const uint32_t colour = GetColor();
  const float alpha = GetAbsoluteAlpha();
  const uint8_t alphaByte = xAlphaByte(alpha);
  // The fonts are held for the length of the drawing.
  const std::shared_ptr<AssetFont> plainFont = m_pFont.Get();
  const std::shared_ptr<AssetFont> highlightFont = m_pHighlightFont.Get();
  const std::shared_ptr<AssetFont> disabledFont = m_pDisabledFont.Get();
  xDrawWidgetGraphic(m_pTop, x, top, width, m_topEdge, colour, alpha);
  int y = top + m_topEdge;
  // A row's graphic may run a script that empties, refills or scrolls the list: each row
  // is read whole before its graphic is drawn, and the rows left are counted again after
  // it, so the walk ends with the items the list has now.
  const int16_t lineHeight = m_lineHeight;
  for (int32_t i = m_firstVisible;
       i < std::min<int32_t>(m_firstVisible + GetVisibleRows(), Count()); ++i) {
    // With hover highlighting on, the hovered row is lit and the selected one is not.
    const bool lit = m_hoverHighlight ? i == Hovered() : i == Selected();
    const AssetFont* font = plainFont.get();
    uint8_t textAlpha = alphaByte;
    // Being lit comes before being disabled: a lit disabled row gets the highlight font at full
    // alpha.
    if (lit) {
      font = highlightFont.get();
    } else if (IsDisabled(i)) {
      if (m_pDisabledFont.IsSet()) {
        font = disabledFont.get();
      } else {
        // Half alpha marks the row when there is no font for it: 255 becomes 127.
        textAlpha = static_cast<uint8_t>(alphaByte / 2);
      }
    }
    const cString text = ShownText(i);
    xDrawWidgetGraphic(lit ? m_pCenterHighlight : m_pCenter, x, y, width, lineHeight, colour,
                       alpha);
    // A row without a font still has its graphic, but no text.
    if (const cFont* handle = xFontOf(font)) {
      handle->DrawWrappedText(x + m_leftEdge, y + 1, width - 2 * m_leftEdge, lineHeight, text,
                              0x811, textAlpha, nullptr, 0, 1.0f, 1.0f, 0);
    }
    y += lineHeight;
  }
  // The empty rows below the items; a row of no height fills nothing. The height and
  // edges are those the drawing began with, so that a script changing them cannot keep
  // the filler going.
  const int16_t topEdge = m_topEdge;
  if (lineHeight > 0) {
    // The last filler row is drawn whole and may pass the height. With height 120, edges of 4,
    // rows of 20 and 2 items, filling starts at 44 and stops at 124, so the list ends at 128.
    while (y - top < height - topEdge) {
      xDrawWidgetGraphic(m_pCenter, x, y, width, lineHeight, colour, alpha);
      y += lineHeight;
    }
  }
  xDrawWidgetGraphic(m_pBottom, x, y, width, topEdge, colour, alpha);
  y += topEdge;
  // The scrollbar matches the list as drawn (read after the graphics: a script may have
  // dropped it).
  cScrollbar* scrollbar = m_pScrollbar.Get();
  // The drawn height can differ from GetHeight, which UpdateScrollbar uses, so it is corrected
  // here: in the case above, 128 instead of 120. The thumb is updated after the height it depends
  // on.
  if (scrollbar && scrollbar->GetHeight() != y - top) {
    scrollbar->SetHeight(static_cast<int16_t>(y - top));
    scrollbar->UpdateThumb();
  }
  return 0;
}

bool ListBox::UsesAsset(Asset* asset) {
  // Covers the fonts and graphics this list holds itself; the linked scrollbar is not asked.
  return m_pFont.Is(asset) || m_pHighlightFont.Is(asset) || m_pDisabledFont.Is(asset) ||
         m_pTop.Is(asset) || m_pBottom.Is(asset) || m_pCenter.Is(asset) ||
         m_pCenterHighlight.Is(asset);
}
