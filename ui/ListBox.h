#pragma once
// ListBox: the always-open list of menu screens: rows of one line height between a top
// and a bottom strip, as high as its content between a minimum and a maximum height, with
// an optional linked scrollbar. A click selects a row (WINDOW_EVENT_LISTBOX), a double
// click on the selection reports WINDOW_EVENT_LISTBOX_DOUBLE_CLICK, dragging keeps
// selecting and scrolls beyond the ends, and the pad moves the selection. Item texts are
// text keys, translated and shortened with "..." to the row when they are added. Created
// by the screen reader ("Listbox").

#include <cstdint>
#include <memory>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/ListItems.h"
#include "ui/Window.h"

class AssetFont;
class cScrollbar;

class ListBox : public cWindow, public ListItems {
 public:
  // Enabled and active, id 0, nothing selected or hovered.
  ListBox();
  ListBox(int16_t x, int16_t y, int16_t width, int16_t height, int16_t topEdge, int16_t leftEdge,
          int16_t lineHeight, const std::shared_ptr<AssetFont>& font,
          const std::shared_ptr<AssetFont>& highlightFont, const std::shared_ptr<GraphicAsset>& top,
          const std::shared_ptr<GraphicAsset>& bottom, const std::shared_ptr<GraphicAsset>& center,
          const std::shared_ptr<GraphicAsset>& centerHighlight);
  // The fonts and graphics looked up by asset name.
  ListBox(int16_t x, int16_t y, int16_t width, int16_t height, int16_t topEdge, int16_t leftEdge,
          int16_t lineHeight, const cString& font, const cString& highlightFont, const cString& top,
          const cString& bottom, const cString& center, const cString& centerHighlight);

  // --- IListWidget (the rest is ListItems') ---
  // Removing an item moves the selection and the hover with their items: one down after
  // it, none when it was the item. Indices outside the items change nothing.
  void xClearItems() override;
  void xAddItem(const cString& text) override;
  void xRemoveItem(int16_t index) override;
  // Also enables the item.
  void xSetItemText(int16_t index, const cString& text) override;
  // Scrolls the item into view; no event.
  void xSetCurrent(int16_t index) override;

  // Makes an item the first visible one, as far as the rows allow.
  void ScrollTo(int16_t first);
  int16_t GetFirstVisible() const { return m_firstVisible; }
  // Fits the linked scrollbar to the rows: enabled with the range of first items while
  // the items do not all fit, else disabled.
  void UpdateScrollbar();
  void SetScrollbar(cScrollbar* scrollbar);
  // Null without one or once it is gone.
  cScrollbar* GetScrollbar() const { return m_pScrollbar.Get(); }
  // The hovered row is highlighted instead of the selected one and follows the mouse.
  void SetHoverHighlight(bool on) { m_hoverHighlight = on; }
  void SetMaxHeight(int16_t height) { m_maxHeight = height; }
  void SetMinHeight(int16_t height) { m_minHeight = height; }
  // The items shown whole and the width made to hold the widest.
  void FitWidthToEntries();
  void SetFonts(const std::shared_ptr<AssetFont>& font,
                const std::shared_ptr<AssetFont>& highlightFont,
                const std::shared_ptr<AssetFont>& disabledFont);
  void SetGraphics(const std::shared_ptr<GraphicAsset>& top,
                   const std::shared_ptr<GraphicAsset>& bottom,
                   const std::shared_ptr<GraphicAsset>& center,
                   const std::shared_ptr<GraphicAsset>& centerHighlight);
  void SetEdges(int16_t topEdge, int16_t leftEdge);
  void SetLineHeight(int16_t lineHeight) { m_lineHeight = lineHeight; }
  // The number of rows shown (none while the line height is 0 or less).
  int16_t GetVisibleRows();
  // The text shown for an item: translated and, with a font, shortened to the row.
  const cString& GetDisplayText(int16_t index) const { return ShownText(index); }

  // The width never below the two edges; the shown texts follow it.
  void SetWidth(int16_t width) override;
  // The height, the maximum and the minimum height at once.
  void SetHeight(int16_t height) override;
  // The visible height: the content between the minimum and the maximum height.
  int16_t GetHeight() const override;
  int32_t OnMouseMoveMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  int32_t OnMouseDoubleClickMessage(int16_t x, int16_t y) override;
  int32_t OnTimerMessage(int32_t time) override;
  int32_t xMessage_Draw() override;
  int32_t OnGamepadButtonMessage(int32_t pad, int32_t input, int32_t pressed) override;
  int32_t OnGamepadDPadMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  int32_t OnGamepadJoystickMessage(int32_t pad, int32_t input, int32_t x, int32_t y) override;
  bool UsesAsset(Asset* asset) override;

 private:
  cString MakeDisplayText(const cString& text) const;
  // The row (counted from the first visible item) at a point; -1 for none.
  int32_t RowAt(int16_t x, int16_t y) const;
  int32_t ReportSelection();
  // Visible, not grayed and holding the gamepad focus: the pad is the list's.
  bool TakesPad() const;
  int32_t MoveSelection(int32_t direction);
  bool HoldsCapture() const;

  KeptAsset<AssetFont> m_pFont;
  KeptAsset<AssetFont> m_pHighlightFont;
  // Rows of disabled items use it when it is set (gone or not), else half the alpha.
  KeptAsset<AssetFont> m_pDisabledFont;
  KeptAsset<GraphicAsset> m_pTop;
  KeptAsset<GraphicAsset> m_pBottom;
  KeptAsset<GraphicAsset> m_pCenter;
  KeptAsset<GraphicAsset> m_pCenterHighlight;
  WindowLink<cScrollbar> m_pScrollbar;
  bool m_hoverHighlight = false;
  int16_t m_firstVisible = 0;
  int16_t m_topEdge = 0;
  int16_t m_leftEdge = 0;
  int16_t m_lineHeight = 0;
  int16_t m_maxHeight = 0;
  int16_t m_minHeight = 0;
  int16_t m_autoscroll = 0;
  int16_t m_lastX = 0;
  int16_t m_lastY = 0;
};
