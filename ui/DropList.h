#pragma once
// DropList: a closed box showing the selected item that opens a list below itself. A
// press, a drag to an item and the release choose it; a click opens the list and a second
// click chooses the item under it (or closes the list off the items). While open it holds
// the mouse capture and the key focus, so that any key closes it; the pad opens it, moves
// through the items and confirms. Disabled items cannot be chosen: the pad's highlight
// passes over them, the pointer does not light them, a release on one chooses nothing and
// leaves the list open, and the pad's OK on one chooses nothing. A change of the selection is
// reported as WINDOW_EVENT_DROPLIST, the highlight as WINDOW_EVENT_BUTTON_AVAILABLE. It holds at
// most 24 items, text keys translated as they are drawn. State: 0 closed, 1 closed and highlighted,
// 2 open, 3 grayed. Created by the screen reader ("Droplist").

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/ListItems.h"
#include "ui/Window.h"

class AssetFont;

class DropList : public cWindow, public ListItems {
 public:
  static constexpr int kMaxItems = 24;

  // Enabled and active, id 0, nothing selected or hovered.
  DropList();
  DropList(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t leftEdge,
           int16_t topEdge, int16_t topHeight, int16_t lineHeight,
           const std::shared_ptr<AssetFont>& font, const std::shared_ptr<AssetFont>& highlightFont,
           const std::shared_ptr<AssetFont>& disabledFont,
           const std::shared_ptr<GraphicAsset> boxGraphics[4],
           const std::shared_ptr<GraphicAsset> listGraphics[4]);
  // The fonts and graphics looked up by asset name.
  DropList(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t leftEdge,
           int16_t topEdge, int16_t topHeight, int16_t lineHeight, const cString& font,
           const cString& highlightFont, const cString& disabledFont, const cString boxGraphics[4],
           const cString listGraphics[4]);

  // --- IListWidget (the rest is ListItems') ---
  void xClearItems() override;
  // Ignored once there are 24 items.
  void xAddItem(const cString& text) override;
  // Removes the item and its disabled flag; the selection and the hover move with their
  // items (none when it was the item). Indices outside the items change nothing.
  void xRemoveItem(int16_t index) override;
  // Keeps the item's disabled flag; an index outside the items is ignored.
  void xSetItemText(int16_t index, const cString& text) override;
  // An index outside the items is reported and ignored; no event.
  void xSetCurrent(int16_t index) override;

  // Takes the mouse capture, the key focus and the gamepad focus; the hover starts at the
  // selection.
  void Open();
  // Gives up what Open took; no choice is made.
  void Close();
  bool IsOpen() const { return GetState() == 2; }
  // Chooses the hovered item; a change is reported. A disabled item, or none, is not chosen.
  void Commit();
  // -2 inside the closed box, an item of the open list, or -1 (relative to the box).
  int16_t ItemAt(int16_t x, int16_t y);

  void SetFonts(const std::shared_ptr<AssetFont>& font,
                const std::shared_ptr<AssetFont>& highlightFont,
                const std::shared_ptr<AssetFont>& disabledFont);
  // Active, highlight, pressed, grayed.
  void SetBoxGraphics(const std::shared_ptr<GraphicAsset>& active,
                      const std::shared_ptr<GraphicAsset>& highlight,
                      const std::shared_ptr<GraphicAsset>& pressed,
                      const std::shared_ptr<GraphicAsset>& grayed);
  // Top, bottom, center, center_hi.
  void SetListGraphics(const std::shared_ptr<GraphicAsset>& top,
                       const std::shared_ptr<GraphicAsset>& bottom,
                       const std::shared_ptr<GraphicAsset>& center,
                       const std::shared_ptr<GraphicAsset>& centerHighlight);
  // Pressed (opening), released (closing), mouseenter and mouseleave (the highlight).
  void SetSounds(const std::shared_ptr<AudioAsset>& pressed,
                 const std::shared_ptr<AudioAsset>& released,
                 const std::shared_ptr<AudioAsset>& mouseEnter,
                 const std::shared_ptr<AudioAsset>& mouseLeave);
  void SetEdges(int16_t topEdge, int16_t leftEdge);
  void SetLowerTopEdge(int16_t edge) { m_lowerTopEdge = edge; }
  void SetRowHeights(int16_t lineHeight, int16_t topHeight);
  void SetGamepadGraphic(const std::shared_ptr<GraphicAsset>& graphic) {
    m_pGamepadGraphic = graphic;
  }
  void SetGamepadGraphicPosition(int32_t x, int32_t y);
  void SetGamepadGraphicWidth(int32_t width) { m_gamepadGraphicWidth = width; }
  void SetGamepadGraphicHeight(int32_t height) { m_gamepadGraphicHeight = height; }

  void OnRemovedFromDesktop() override;
  bool IsGamepadSelectable() override;
  int32_t OnMouseMoveMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  // Any key closes the open list.
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t xMessage_Draw() override;
  int32_t OnGamepadFocus(bool focused) override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  bool UsesAsset(Asset* asset) override;

 private:
  enum { SOUND_PRESSED, SOUND_RELEASED, SOUND_ENTER, SOUND_LEAVE };
  enum { LIST_TOP, LIST_BOTTOM, LIST_CENTER, LIST_CENTER_HIGHLIGHT };

  bool HoldsCapture() const;
  // The hover for a point of the open list: the item there when it can be chosen, or -1.
  int16_t HoverAt(int16_t x, int16_t y);
  // The hover a step (-1 up, 1 down) of the pad moves to from the item: the next item that
  // can be chosen that way; none there, the item itself when it can be chosen, else the
  // nearest one the other way; -1 when no item can be chosen.
  int16_t StepHover(int32_t from, int32_t step) const;
  int32_t Direction(int32_t direction);
  void DrawOpenList(int x, int y, float alpha, uint8_t alphaByte);

  KeptAsset<AssetFont> m_pFont;
  KeptAsset<AssetFont> m_pHighlightFont;
  // Rows of disabled items use it when it is set (gone or not), else half the alpha.
  KeptAsset<AssetFont> m_pDisabledFont;
  KeptAsset<GraphicAsset> m_pBoxGraphics[4];
  KeptAsset<GraphicAsset> m_pGamepadGraphic;
  int32_t m_gamepadGraphicX = 0;
  int32_t m_gamepadGraphicY = 0;
  int32_t m_gamepadGraphicWidth = 0;
  int32_t m_gamepadGraphicHeight = 0;
  KeptAsset<GraphicAsset> m_pListGraphics[4];
  KeptAsset<AudioAsset> m_pSounds[4];
  int16_t m_lineHeight = 0;
  int16_t m_topHeight = 0;
  int16_t m_leftEdge = 0;
  int16_t m_topEdge = 0;
  int16_t m_lowerTopEdge = 0;
  int16_t m_pressX = 0;
  int16_t m_pressY = 0;
  bool m_openedByPress = false;
  bool m_clickOpened = false;
  uint8_t m_lastHighlight = 0;
};
