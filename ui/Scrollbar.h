#pragma once
// Scrollbars choose an integer value (the window value) between a minimum and a maximum.
// cScrollbar holds the value, the range, the page step, the eight skin graphics and the
// mouse, key, wheel and auto-repeat behaviour; cVerticalScrollbar (decrement button on
// top, increment button at the bottom, a square thumb between), cHorizontalScrollbar
// (the same from left to right) and cVerticalPropScrollbar (no buttons; a thumb whose
// length shows the visible part of the content) lay it out. Every change made by input is
// reported as WINDOW_EVENT_SCROLLBAR and, when a list box is linked, scrolls it. Created
// by the screen reader ("VScrollbar", "HScrollbar", "VPropScrollbar"); scripts set the
// range and the value.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/String.h"
#include "render2d/KeptAsset.h"
#include "ui/Window.h"
class ListBox;

class cScrollbar : public cWindow {
 public:
  // The parts of the bar, as GetPartAt answers them.
  enum ePart : int16_t {
    PART_NONE = -1,
    PART_DECREMENT = 0,
    PART_TRACK_BEFORE = 1,
    PART_THUMB = 2,
    PART_TRACK_AFTER = 3,
    PART_INCREMENT = 4,
  };
  // The graphics, in the order SetGraphics takes them.
  enum eGraphic {
    GRAPHIC_BACKGROUND,
    GRAPHIC_THUMB,
    GRAPHIC_DECREMENT_ACTIVE,
    GRAPHIC_DECREMENT_PRESSED,
    GRAPHIC_DECREMENT_GRAYED,
    GRAPHIC_INCREMENT_ACTIVE,
    GRAPHIC_INCREMENT_PRESSED,
    GRAPHIC_INCREMENT_GRAYED,
    GRAPHIC_COUNT,
  };

  // Enabled and active, id 0, range [0, 1], page 1, value 0.
  cScrollbar();
  // The value starts at the minimum.
  cScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t buttonSize,
             int32_t minimum, int32_t maximum, int32_t page, bool arrows, bool pageKeys,
             bool homeEndKeys, const std::shared_ptr<GraphicAsset> graphics[GRAPHIC_COUNT]);
  // The graphics looked up by asset name.
  cScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height, int16_t buttonSize,
             int32_t minimum, int32_t maximum, int32_t page, bool arrows, bool pageKeys,
             bool homeEndKeys, const cString graphicNames[GRAPHIC_COUNT]);

  // The range (a minimum not below the maximum gives [minimum, minimum + 1]) and the page
  // step: a positive page is stored, any other becomes the default page, a tenth of the
  // range and at least 1. The value is kept inside the range; no event.
  void SetRange(int32_t minimum, int32_t maximum, int32_t page);
  int32_t GetMinimum() const { return m_minimum; }
  int32_t GetMaximum() const { return m_maximum; }
  // The page step in use (a page that is not positive is replaced by the default).
  int32_t GetPage();

  // Do nothing while grayed or disabled; otherwise move the value by one or by a page
  // within the range and report it.
  void StepForward();
  void StepBack();
  void PageForward();
  void PageBack();
  // Reports the value and scrolls the linked list box.
  int32_t Notify();

  void SetKeyFlags(bool arrows, bool pageKeys, bool homeEndKeys);
  bool HasArrows() const { return m_arrows; }
  void SetGraphics(const std::shared_ptr<GraphicAsset>& background,
                   const std::shared_ptr<GraphicAsset>& thumb,
                   const std::shared_ptr<GraphicAsset>& decrementActive,
                   const std::shared_ptr<GraphicAsset>& decrementPressed,
                   const std::shared_ptr<GraphicAsset>& decrementGrayed,
                   const std::shared_ptr<GraphicAsset>& incrementActive,
                   const std::shared_ptr<GraphicAsset>& incrementPressed,
                   const std::shared_ptr<GraphicAsset>& incrementGrayed);
  // Null while the graphic is gone.
  std::shared_ptr<GraphicAsset> GetGraphic(int graphic) const { return m_pGraphics[graphic].Get(); }
  void SetButtonSize(int16_t size) { m_buttonSize = size; }
  // Links the list box this scrollbar scrolls and fits the range to it.
  void SetListBox(ListBox* list);
  // Null without one or once it is gone.
  ListBox* GetListBox() const { return m_pListBox.Get(); }
  int16_t GetPressedPart() const { return m_pressedPart; }

  // Kept inside the range; no event.
  void SetValue(int32_t value) override;
  int32_t OnMouseLeftDownMessage(int16_t x, int16_t y) override;
  int32_t OnMouseLeftUpMessage(int16_t x, int16_t y) override;
  // Page Down, Page Up, Home and End, as the key flags allow.
  int32_t OnKeyMessage(uint32_t key) override;
  // Holding a button or the track repeats its step every 150 ms or more.
  int32_t OnTimerMessage(int32_t time) override;
  // Steps by the wheel when all three key flags are set.
  int32_t OnMouseWheelMessage(int16_t x, int16_t y, int32_t step) override;
  bool UsesAsset(Asset* asset) override;

  // The part at a point relative to the bar.
  virtual int16_t GetPartAt(int16_t /*x*/, int16_t /*y*/) { return PART_NONE; }
  // Places the thumb for the value.
  virtual void UpdateThumb() {}

 protected:
  bool IsGrayed() const { return GetState() == 3; }
  bool HoldsCapture() const;
  // Moves the value by an amount within [minimum, upper] and reports it.
  void MoveBy(int64_t amount, int64_t upper);
  // The thumb drag along one axis: `offset` from the press, `track` the length the thumb
  // travels over the whole range (nothing when it is not positive).
  void DragThumb(int32_t offset, int32_t track);
  // What every press, drag and repeat remembers.
  void NotePointer(int16_t x, int16_t y);
  // The bars with buttons at both ends, along their length (the y of a vertical bar, the
  // x of a horizontal one) and across their thickness.
  int16_t ButtonBarPartAt(int along, int across, int length, int thickness) const;
  void PlaceButtonBarThumb(int length, int thickness);
  int32_t DragButtonBar(int16_t x, int16_t y, bool vertical);
  void DrawButtonBar(bool vertical);
  // The arrow keys of a bar when the arrows flag is set, then the page and home/end keys.
  int32_t OnArrowKey(uint32_t key, uint16_t backKey, uint16_t forwardKey,
                     const std::function<void()>& back, const std::function<void()>& forward);

  int32_t m_minimum = 0;
  int32_t m_maximum = 1;
  int32_t m_page = 1;
  int16_t m_buttonSize = 0;
  int16_t m_pressedPart = PART_NONE;
  int16_t m_currentPart = PART_NONE;
  bool m_arrows = false;
  bool m_pageKeys = false;
  bool m_homeEndKeys = false;
  int32_t m_valueAtPress = 0;
  int16_t m_pressX = 0;
  int16_t m_pressY = 0;
  int16_t m_lastX = 0;
  int16_t m_lastY = 0;
  int32_t m_lastRepeatTime = 0;
  WindowLink<ListBox> m_pListBox;
  // From the bar's leading edge, so that the thumb moves with the bar.
  int16_t m_thumbPosition = 0;
  KeptAsset<GraphicAsset> m_pGraphics[GRAPHIC_COUNT];
};

// The bars with an arrow button at each end and a square thumb between, along one axis:
// the arrow keys along it step, when the arrows flag is set; then the page and home/end
// keys.
template <bool kVertical>
class cButtonScrollbar : public cScrollbar {
 public:
  cButtonScrollbar() = default;
  // As cScrollbar's, the thumb placed for the first value.
  template <class Graphics>
  cButtonScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                   int16_t buttonSize, int32_t minimum, int32_t maximum, int32_t page, bool arrows,
                   bool pageKeys, bool homeEndKeys, const Graphics graphics)
      : cScrollbar(id, x, y, width, height, buttonSize, minimum, maximum, page, arrows, pageKeys,
                   homeEndKeys, graphics) {
    UpdateThumb();
  }

  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t xMessage_Draw() override;
  int16_t GetPartAt(int16_t x, int16_t y) override;
  void UpdateThumb() override;
  // The thumb's leading edge in the parent's coordinates.
  int16_t GetThumbPosition() const {
    return static_cast<int16_t>((kVertical ? GetY() : GetX()) + m_thumbPosition);
  }
};

// Buttons at the top and bottom, the value growing downwards.
class cVerticalScrollbar : public cButtonScrollbar<true> {
 public:
  cVerticalScrollbar() = default;
  using cButtonScrollbar::cButtonScrollbar;
};

// Buttons at the left and right, the value growing to the right.
class cHorizontalScrollbar : public cButtonScrollbar<false> {
 public:
  cHorizontalScrollbar() = default;
  using cButtonScrollbar::cButtonScrollbar;
};

// A vertical bar without buttons whose thumb is as long as the page is of the range; the
// arrow keys stop where the last page begins.
class cVerticalPropScrollbar : public cScrollbar {
 public:
  cVerticalPropScrollbar() = default;
  cVerticalPropScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                         int16_t horizontalBorder, int16_t verticalBorder, int32_t minimum,
                         int32_t maximum, int32_t page, bool arrows, bool pageKeys,
                         bool homeEndKeys, const std::shared_ptr<GraphicAsset>& background,
                         const std::shared_ptr<GraphicAsset>& thumb);

  // The thumb's inset from the bar's sides and from its ends.
  void SetBorders(int16_t horizontalBorder, int16_t verticalBorder);
  int16_t GetThumbLength() const { return m_thumbLength; }
  // The thumb's offset from the bar's top.
  int16_t GetThumbPosition() const { return m_thumbPosition; }

  // Steps within [minimum, maximum - page], whatever the state, and report.
  void StepForwardLimited();
  void StepBackLimited();
  void PageBackLimited();
  void PageForwardLimited();

  int32_t OnMouseLeftDragMessage(int16_t x, int16_t y) override;
  // Up and Down step within the last page, when the arrows flag is set; then the page
  // and home/end keys.
  int32_t OnKeyMessage(uint32_t key) override;
  int32_t xMessage_Draw() override;
  int16_t GetPartAt(int16_t x, int16_t y) override;
  void UpdateThumb() override;

 private:
  // Where the last page begins: the limited steps stop there.
  int64_t LastPageStart();

  int16_t m_horizontalBorder = 0;
  int16_t m_verticalBorder = 0;
  int16_t m_thumbLength = 0;
};
