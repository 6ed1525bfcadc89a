/*
 * Draws and runs a drop-down list: a box showing the selected item and, while open, rows below it.
 * Opening takes the mouse capture and the key focus, so input reaches the list until it closes and
 * gives them back. Mouse and pad handlers move a hovered item, which is only a candidate; Commit
 * turns it into the selection and sends the event. The state number ties input to drawing: 0 at
 * rest, 1 highlighted, 2 open, and an enabled box picks its graphic by it.
 */
#include "ui/DropList.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/Debug.h"
#include "foundation/TextLibrary.h"
#include "render2d/Asset.h"
#include "render2d/AssetFont.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "ui/GamepadManager.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

// The other constructors delegate here, so each list begins with id 0, enabled and active, before
// its own values are set.
DropList::DropList() : ListItems(kMaxItems) {
  SetId(0);
  Enable();
  SetActive(true);
}

DropList::DropList(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                   int16_t leftEdge, int16_t topEdge, int16_t topHeight, int16_t lineHeight,
                   const std::shared_ptr<AssetFont>& font,
                   const std::shared_ptr<AssetFont>& highlightFont,
                   const std::shared_ptr<AssetFont>& disabledFont,
                   const std::shared_ptr<GraphicAsset> boxGraphics[4],
                   const std::shared_ptr<GraphicAsset> listGraphics[4])
    : DropList() {
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
  // The edges and the row heights are passed in the opposite order to this constructor's
  // parameters. All are int16_t, so the compiler does not notice a swap.
  SetEdges(topEdge, leftEdge);
  SetRowHeights(lineHeight, topHeight);
  SetFonts(font, highlightFont, disabledFont);
  for (int i = 0; i < 4; ++i) {
    // Either array may be null and its slots then stay unset; the constructor taking names relies
    // on this and fills them itself.
    if (boxGraphics) m_pBoxGraphics[i] = boxGraphics[i];
    if (listGraphics) m_pListGraphics[i] = listGraphics[i];
  }
}

// Looks the fonts and graphics up by name. Unlike the asset arrays above, both name arrays must be
// given, with four entries each.
DropList::DropList(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                   int16_t leftEdge, int16_t topEdge, int16_t topHeight, int16_t lineHeight,
                   const cString& font, const cString& highlightFont, const cString& disabledFont,
                   const cString boxGraphics[4], const cString listGraphics[4])
    : DropList(id, x, y, width, height, leftEdge, topEdge, topHeight, lineHeight,
               xFindFontAsset(font), xFindFontAsset(highlightFont), xFindFontAsset(disabledFont),
               nullptr, nullptr) {
  for (int i = 0; i < 4; ++i) {
    m_pBoxGraphics[i] = xFindGraphicAsset(boxGraphics[i]);
    m_pListGraphics[i] = xFindGraphicAsset(listGraphics[i]);
  }
}

void DropList::SetFonts(const std::shared_ptr<AssetFont>& font,
                        const std::shared_ptr<AssetFont>& highlightFont,
                        const std::shared_ptr<AssetFont>& disabledFont) {
  m_pFont = font;
  m_pHighlightFont = highlightFont;
  m_pDisabledFont = disabledFont;
}

// The order matters: xMessage_Draw uses the state, 0 to 2, as the index of the first three, and
// draws the fourth when the list is disabled.
void DropList::SetBoxGraphics(const std::shared_ptr<GraphicAsset>& active,
                              const std::shared_ptr<GraphicAsset>& highlight,
                              const std::shared_ptr<GraphicAsset>& pressed,
                              const std::shared_ptr<GraphicAsset>& grayed) {
  m_pBoxGraphics[0] = active;
  m_pBoxGraphics[1] = highlight;
  m_pBoxGraphics[2] = pressed;
  m_pBoxGraphics[3] = grayed;
}

// A list array given to a constructor is copied by plain index, so its entries must stand in the
// order of the LIST_ constants.
void DropList::SetListGraphics(const std::shared_ptr<GraphicAsset>& top,
                               const std::shared_ptr<GraphicAsset>& bottom,
                               const std::shared_ptr<GraphicAsset>& center,
                               const std::shared_ptr<GraphicAsset>& centerHighlight) {
  m_pListGraphics[LIST_TOP] = top;
  m_pListGraphics[LIST_BOTTOM] = bottom;
  m_pListGraphics[LIST_CENTER] = center;
  m_pListGraphics[LIST_CENTER_HIGHLIGHT] = centerHighlight;
}

void DropList::SetSounds(const std::shared_ptr<AudioAsset>& pressed,
                         const std::shared_ptr<AudioAsset>& released,
                         const std::shared_ptr<AudioAsset>& mouseEnter,
                         const std::shared_ptr<AudioAsset>& mouseLeave) {
  m_pSounds[SOUND_PRESSED] = pressed;
  m_pSounds[SOUND_RELEASED] = released;
  m_pSounds[SOUND_ENTER] = mouseEnter;
  m_pSounds[SOUND_LEAVE] = mouseLeave;
}

// Both are insets counted twice when the box text is placed: with a width of 100 and a left edge
// of 8, the text gets 84.
void DropList::SetEdges(int16_t topEdge, int16_t leftEdge) {
  m_topEdge = topEdge;
  m_leftEdge = leftEdge;
}

// The top height is used for the strip above the rows and again for the one below them. With a
// line height of 0 or less, ItemAt finds no row.
void DropList::SetRowHeights(int16_t lineHeight, int16_t topHeight) {
  m_lineHeight = lineHeight;
  m_topHeight = topHeight;
}

void DropList::SetGamepadGraphicPosition(int32_t x, int32_t y) {
  m_gamepadGraphicX = x;
  m_gamepadGraphicY = y;
}

// --- IListWidget ---

void DropList::xClearItems() { ClearItems(); }

// The stored text is passed through TextLibrary each time it is drawn, not when it is added.
void DropList::xAddItem(const cString& text) { AddItem(text, "DropList", *this); }

void DropList::xRemoveItem(int16_t index) { RemoveItem(index); }

void DropList::xSetItemText(int16_t index, const cString& text) { SetItemText(index, text); }

// An index out of range asserts and leaves the selection as it was, so -1 cannot be used here to
// clear it. The droplist event comes from Commit, not from here.
void DropList::xSetCurrent(int16_t index) {
  if (index < 0) {
    xAssertFailed("p_nCurrent >= 0", "invalid item index for droplist");
    return;
  }
  if (index >= Count()) {
    xAssertFailed("p_nCurrent < xGetItemCount()", "invalid item index for droplist");
    return;
  }
  SetSelected(index);
}

// --- Opening and choosing ---

bool DropList::HoldsCapture() const { return OrinInterface::GetMouseCapture() == this; }

void DropList::Open() {
  OrinInterface::SetMouseCapture(this);
  OrinInterface::SetKeyFocus(this);
  if (!HasGamepadFocus()) OrinInterface::SetGamepadWidget(this);
  xPlayWidgetSound(m_pSounds[SOUND_PRESSED]);
  // Set after the focus calls: OnGamepadFocus on a list not yet open would put the state at 1,
  // while on an open one it changes nothing.
  SetState(2);
  // Starting on the selected item means that confirming at once changes nothing, as Commit ignores
  // a hover equal to the selection.
  SetHovered(Selected());
}

void DropList::Close() {
  // Only what the list still holds is given up.
  if (HoldsCapture()) OrinInterface::ReleaseMouseCapture();
  if (OrinInterface::GetKeyFocus() == this) OrinInterface::ClearKeyFocus();
  // A flag left set would make OnMouseLeftDownMessage swallow the next press without opening the
  // list.
  m_openedByPress = false;
  m_clickOpened = false;
  SetState(0);
  xPlayWidgetSound(m_pSounds[SOUND_RELEASED]);
}

// Makes the hovered item the selection. The same item, none (-1) or a disabled one sends no event.
// The selection is stored first, so a handler of the event reads the new one.
void DropList::Commit() {
  if (Hovered() == Selected() || !InRange(Hovered()) || IsDisabled(Hovered())) return;
  SetSelected(Hovered());
  xSendWidgetEvent(this, WINDOW_EVENT_DROPLIST, Selected());
}

// Takes coordinates relative to the list. Returns the row, -2 for the box itself, or -1 for
// anything else; rows are found only while the list is open.
int16_t DropList::ItemAt(int16_t x, int16_t y) {
  if (!IsEnabled() || x < 0) return -1;
  if (x <= GetWidth() - 1 && y >= 0 && y <= GetHeight() - 1) return -2;
  if (x >= GetWidth() || y < 0 || !IsOpen() || m_lineHeight <= 0) return -1;
  // Rows start below the box and its top strip; both ends of a row belong to it, the upper
  // row winning a shared edge.
  const int32_t offset = y - (GetHeight() + m_topHeight);
  // With a box 24 high, a top strip of 4 and rows of 20, y from 28 to 48 is row 0 and 49 to 68 is
  // row 1. At 48 the offset of 20 divides to row 1 and is taken back to 0.
  if (offset < 0) return -1;
  int32_t row = offset / m_lineHeight;
  if (row > 0 && offset % m_lineHeight == 0) --row;
  return row < Count() ? static_cast<int16_t>(row) : -1;
}

// Folds the box (-2) and disabled rows into -1, so the pointer lights only what can be chosen.
int16_t DropList::HoverAt(int16_t x, int16_t y) {
  const int16_t item = ItemAt(x, y);
  return item < 0 || IsDisabled(item) ? -1 : item;
}

// Finds the next enabled item in the step's direction, without wrapping. With items 0 to 3 and 2
// disabled, a step down from 1 gives 3, and another stays at 3. Returns -1 when every item is
// disabled.
int16_t DropList::StepHover(int32_t from, int32_t step) const {
  // Also keeps the clamp below valid, whose upper bound would be -1 for an empty list.
  if (Count() == 0) return -1;
  for (int32_t item = from + step; InRange(item); item += step) {
    if (!IsDisabled(item)) return static_cast<int16_t>(item);
  }
  if (InRange(from) && !IsDisabled(from)) return static_cast<int16_t>(from);
  // From no item, or a disabled one, at the end: the nearest the other way.
  for (int32_t item = std::clamp(from, 0, Count() - 1); InRange(item); item -= step) {
    if (!IsDisabled(item)) return static_cast<int16_t>(item);
  }
  return -1;
}

void DropList::OnRemovedFromDesktop() {
  // An open list holds the capture and the key focus; without closing, input would still be sent
  // to a list no longer on the desktop.
  if (IsOpen()) Close();
}

bool DropList::IsGamepadSelectable() { return IsEnabled() && IsVisible() && IsGamepadEnabled(); }

int32_t DropList::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  // While the list holds the capture a press is only swallowed; its release makes the choice.
  if (HoldsCapture() || m_openedByPress) return 1;
  m_pressX = x;
  m_pressY = y;
  if (!HitTest(x, y) || !IsVisible() || !IsEnabled()) return 0;
  m_openedByPress = true;
  Open();
  return 1;
}

// Serves two ways of choosing: press, drag and release on a row, or one click to open and a second
// to choose. A release on the box after a drag, or outside the rows, closes without a choice.
int32_t DropList::OnMouseLeftUpMessage(int16_t x, int16_t y) {
  if (!HoldsCapture()) return 0;
  // Hidden or switched off while open: closed without a choice.
  if (!IsVisible() || !IsEnabled()) {
    Close();
    return 1;
  }
  if (m_openedByPress) {
    m_openedByPress = false;
    // Released on the spot: a click, and the list stays open for the second one.
    if (std::abs(x - m_pressX) <= 2 && std::abs(y - m_pressY) <= 2 && !m_clickOpened) {
      m_clickOpened = true;
      return 1;
    }
  }
  // Must be read before Close, as ItemAt finds no rows in a closed list.
  const int16_t item = ItemAt(x, y);
  // Released on a row that cannot be chosen: nothing is chosen, and the list stays open for
  // a choice (as after a click that opened it), the pointer lighting nothing there.
  if (item >= 0 && IsDisabled(item)) {
    // From here on OnMouseMoveMessage lights the rows, even if the list was opened by a drag or by
    // the pad.
    m_clickOpened = true;
    SetHovered(-1);
    return 1;
  }
  // Closed before the commit, so the event's handler runs with the capture already released.
  Close();
  if (item >= 0) {
    SetHovered(item);
    Commit();
  }
  return 1;
}

int32_t DropList::OnMouseLeftDragMessage(int16_t x, int16_t y) {
  if (!HoldsCapture()) return 0;
  // Lights rows only while the opening press is held; after a click has opened the list,
  // OnMouseMoveMessage does it.
  if (m_openedByPress && IsOpen()) SetHovered(HoverAt(x, y));
  return 1;
}

int32_t DropList::OnMouseMoveMessage(int16_t x, int16_t y) {
  if (HoldsCapture()) {
    if (m_clickOpened && IsOpen()) SetHovered(HoverAt(x, y));
    return 1;
  }
  if (HitTest(x, y)) {
    if (GetState() == 0 && IsVisible()) {
      SetState(1);
      // Plays the enter sound and sends the highlight event, so pointer and pad share one path.
      OnGamepadFocus(true);
      if (OrinInterface::IsGamepadActive()) OrinInterface::SetGamepadWidgetOncePerFrame(this);
    }
  } else if (GetState() == 1) {
    SetState(0);
    OnGamepadFocus(false);
  }
  return 0;
}

// Any key closes an open list without choosing, and is consumed.
int32_t DropList::OnKeyMessage(uint32_t) {
  if (!IsOpen()) return 0;
  Close();
  return 1;
}

int32_t DropList::OnGamepadFocus(bool focused) {
  if (!IsEnabled() || IsOpen()) return 0;
  SetState(focused ? 1 : 0);
  const uint8_t highlight = focused ? 1 : 0;
  // The state is set on every call, but the sound and the event follow only a change. Pad focus
  // arriving on a list the pointer has already highlighted is silent.
  if (highlight == m_lastHighlight) return 1;
  m_lastHighlight = highlight;
  xPlayWidgetSound(m_pSounds[focused ? SOUND_ENTER : SOUND_LEAVE]);
  xSendHighlightEvent(
      this, focused,
      xHighlightPosition(static_cast<int16_t>(GetAbsoluteX() + GetWidth() / 2), GetAbsoluteY()));
  return 1;
}

int32_t DropList::OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) {
  if (IsOpen()) {
    // Releases are ignored while open; otherwise letting go of the button that opened the list
    // would close it again.
    if (pressed == 0) return 0;
    if (input == GamepadManager::GetInstance()->MapGenericInput(pad, GAMEPAD_BUTTON_OKAY)) {
      Commit();
    }
    // Any pressed button closes the list, but only the okay button commits first. Unlike the mouse
    // path, the event is then sent while the list is still open.
    Close();
    // Close has put the state at 0; the highlight is restored for a pad user.
    if (OrinInterface::IsGamepadActive() && IsGamepadSelectable()) SetState(1);
    return 1;
  }
  // A hidden, disabled or grayed list does not open.
  if (!IsVisible() || !IsEnabled() || GetState() == 3) return 0;
  if (!xIsWidgetPadInput(this, pad, input, GetState() == 1)) return 0;
  // The release is consumed too, but only the press opens.
  if (pressed != 0) Open();
  return 1;
}

int32_t DropList::Direction(int32_t direction) {
  if (direction == GAMEPAD_DIRECTION_NONE) return 0;
  if (IsOpen()) {
    // Up and down pass over the items that cannot be chosen and stop at the last that can.
    if (direction == GAMEPAD_DIRECTION_UP) SetHovered(StepHover(Hovered(), -1));
    if (direction == GAMEPAD_DIRECTION_DOWN) SetHovered(StepHover(Hovered(), 1));
    // Left and right are consumed as well, so the focus cannot move off an open list.
    return 1;
  }
  return xMoveGamepadFocus(this, direction, 0);
}

int32_t DropList::OnGamepadDPadMessage(int32_t, int32_t, int32_t x, int32_t y) {
  return Direction(DPadToDirection(x, y));
}

int32_t DropList::OnGamepadJoystickMessage(int32_t, int32_t, int32_t x, int32_t y) {
  // The stick counts only in menu mode; the D-pad has no such condition.
  if (!OrinInterface::IsMenuModeActive()) return 0;
  return Direction(StickToDirection(x, y));
}

// --- Drawing ---

int32_t DropList::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const int x = GetAbsoluteX();
  const int y = GetAbsoluteY();
  const int width = GetWidth();
  const int height = GetHeight();
  const float alpha = GetAbsoluteAlpha();
  const uint8_t alphaByte = xAlphaByte(alpha);
  if (IsEnabled()) {
    const int16_t state = GetState();
    xDrawWidgetGraphic(state >= 0 && state <= 2 ? m_pBoxGraphics[state].Get() : nullptr, x, y,
                       width, height, GetColor(), alpha);
    if (OrinInterface::IsGamepadActive() && GetGamepadButton() != 0) {
      xDrawWidgetGraphic(m_pGamepadGraphic, x + m_gamepadGraphicX, y + m_gamepadGraphicY,
                         m_gamepadGraphicWidth, m_gamepadGraphicHeight, 0xFFFFFFFFu, alpha);
    }
  } else {
    xDrawWidgetGraphic(m_pBoxGraphics[3], x, y, width, height, GetColor(), alpha);
  }
  const std::shared_ptr<AssetFont> fontAsset = m_pFont.Get();
  const cFont* font = xFontOf(fontAsset.get());
  // With nothing selected the box is drawn without text.
  if (InRange(Selected()) && font) {
    const int lineHeight = font->GetLineHeight(cString(u"A"), 1.0f, 1.0f);
    const std::optional<FontInfo> info = xGetFontSystem()->GetFontInfo(font->GetFontIndex());
    const int yOffset = info ? info->yOffset : 0;
    // Centres one line in the box: with a height of 40, a top edge of 5 and a line of 20, the text
    // starts 10 below the top, less the font's own offset.
    font->DrawWrappedText(
        x + m_leftEdge, y + m_topEdge + (height - 2 * m_topEdge - lineHeight) / 2 - yOffset,
        width - 2 * m_leftEdge, height, TextLibrary::GetInstance()->GetText(ItemText(Selected())),
        0x801, alphaByte, nullptr, 0, 1.0f, 1.0f, 0);
  }
  if (IsOpen()) DrawOpenList(x, y + height, alpha, alphaByte);
  return 0;
}

void DropList::DrawOpenList(int x, int y, float alpha, uint8_t alphaByte) {
  // The text queued so far goes first, so that the list covers it.
  xGetFontSystem()->DrawBatchText();
  const int width = GetWidth();
  const uint32_t colour = GetColor();
  // The fonts are held for the length of the drawing.
  const std::shared_ptr<AssetFont> plainFont = m_pFont.Get();
  const std::shared_ptr<AssetFont> highlightFont = m_pHighlightFont.Get();
  const std::shared_ptr<AssetFont> disabledFont = m_pDisabledFont.Get();
  // Copied, so the rows keep one height through this drawing even if a script changes it midway.
  const int16_t topHeight = m_topHeight;
  const int16_t lineHeight = m_lineHeight;
  xDrawWidgetGraphic(m_pListGraphics[LIST_TOP], x, y, width, topHeight, colour, alpha);
  // Rows begin at the box height plus the top strip, as ItemAt assumes; change both together, or
  // clicks land on the wrong row.
  y += topHeight;
  // A row's graphic may run a script that empties or refills the list: each row is read
  // whole before its graphic is drawn, and the count is read again for the next row.
  for (int32_t i = 0; i < Count(); ++i) {
    const bool lit = i == Hovered();
    const AssetFont* font = lit ? highlightFont.get() : plainFont.get();
    uint8_t textAlpha = alphaByte;
    // The highlight wins over the disabled look. Without a disabled font the text is drawn at half
    // alpha, 255 becoming 127.
    if (!lit && IsDisabled(i)) {
      if (m_pDisabledFont.IsSet()) {
        font = disabledFont.get();
      } else {
        textAlpha = static_cast<uint8_t>(alphaByte / 2);
      }
    }
    const cString text = TextLibrary::GetInstance()->GetText(ItemText(i));
    xDrawWidgetGraphic(m_pListGraphics[lit ? LIST_CENTER_HIGHLIGHT : LIST_CENTER], x, y, width,
                       lineHeight, colour, alpha);
    if (const cFont* handle = xFontOf(font)) {
      handle->DrawWrappedText(x + m_leftEdge, y + m_lowerTopEdge + 1, width - 2 * m_leftEdge,
                              lineHeight, text, 0x811, textAlpha, nullptr, 0, 1.0f, 1.0f, 0);
    }
    y += lineHeight;
  }
  xDrawWidgetGraphic(m_pListGraphics[LIST_BOTTOM], x, y, width, topHeight, colour, alpha);
}

bool DropList::UsesAsset(Asset* asset) {
  // Null is answered here, so it is never compared with slots that hold nothing.
  if (!asset) return false;
  for (int i = 0; i < 4; ++i) {
    if (m_pBoxGraphics[i].Is(asset) || m_pListGraphics[i].Is(asset) || m_pSounds[i].Is(asset)) {
      return true;
    }
  }
  return m_pGamepadGraphic.Is(asset);
}
