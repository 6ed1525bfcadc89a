/*
 * Turns presses, drags, timer messages, keys and wheel steps into a whole number kept inside a
 * range, and places a thumb to match. A press records the part, the point and the value it began
 * with; timer messages then repeat the step of a held button or track, while drags work out the
 * value from that record. Steps and pages run through MoveBy, drags and Home/End through SetValue
 * followed by Notify, which sends the event and scrolls the linked list. The base class does this
 * work and the derived bars supply GetPartAt and UpdateThumb. Hit test and drawing both read
 * m_thumbPosition, so a change of value, range or border has to be followed by UpdateThumb.
 */
#include "ui/Scrollbar.h"

#include <algorithm>

#include "render2d/Asset.h"
#include "ui/KeyTranslation.h"
#include "ui/ListBox.h"
#include "ui/OrinInterface.h"
#include "ui/WidgetSupport.h"
#include "ui/WindowEvent.h"

namespace {

constexpr uint16_t kKeyPageUp = 304;
constexpr uint16_t kKeyPageDown = 305;
constexpr uint16_t kKeyEnd = 309;
constexpr int32_t kRepeatMs = 150;

// Takes 64-bit values so that a sum past the 32-bit limits is cut to the bound instead of
// wrapping. The cast back loses nothing as long as both bounds fit in 32 bits, which the callers
// here keep to.
int32_t Clamp64(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::max(low, std::min(value, high)));
}

// a * b / c in 64 bits, truncated toward zero; 0 for c of 0.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return c == 0 ? 0 : a * b / c; }

}  // namespace

cScrollbar::cScrollbar() {
  SetId(0);
  Enable();
  SetActive(true);
}

cScrollbar::cScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                       int16_t buttonSize, int32_t minimum, int32_t maximum, int32_t page,
                       bool arrows, bool pageKeys, bool homeEndKeys,
                       const std::shared_ptr<GraphicAsset> graphics[GRAPHIC_COUNT])
    : cScrollbar() {
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
  m_buttonSize = buttonSize;
  SetKeyFlags(arrows, pageKeys, homeEndKeys);
  for (int i = 0; i < GRAPHIC_COUNT; ++i) {
    // The constructor that takes names passes null here and fills the slots in its own body.
    if (graphics) m_pGraphics[i] = graphics[i];
  }
  // While this base is being constructed, the UpdateThumb called by SetRange is the empty one of
  // cScrollbar, not the derived one. That is why cButtonScrollbar's constructor calls UpdateThumb
  // itself.
  SetRange(minimum, maximum, page);
  // SetRange only pulls the value into the range, so in -10 .. 10 the initial 0 would stay. This
  // moves it to the start, -10.
  cWindow::SetValue(m_minimum);
}

cScrollbar::cScrollbar(int16_t id, int16_t x, int16_t y, int16_t width, int16_t height,
                       int16_t buttonSize, int32_t minimum, int32_t maximum, int32_t page,
                       bool arrows, bool pageKeys, bool homeEndKeys,
                       const cString graphicNames[GRAPHIC_COUNT])
    : cScrollbar(id, x, y, width, height, buttonSize, minimum, maximum, page, arrows, pageKeys,
                 homeEndKeys, static_cast<const std::shared_ptr<GraphicAsset>*>(nullptr)) {
  for (int i = 0; i < GRAPHIC_COUNT; ++i) m_pGraphics[i] = xFindGraphicAsset(graphicNames[i]);
}

void cScrollbar::SetRange(int32_t minimum, int32_t maximum, int32_t page) {
  m_minimum = minimum;
  m_maximum = maximum;
  // An empty or reversed range is widened to one step, so 5 .. 5 becomes 5 .. 6. At INT32_MAX
  // there is no room for that and the range stays empty; MulDiv answers 0 for it, which keeps the
  // thumb at its start.
  if (minimum >= maximum) m_maximum = minimum < INT32_MAX ? minimum + 1 : INT32_MAX;
  // A page that is not positive would stop the track from paging: the default serves.
  m_page = page > 0 ? page : 0;
  // Called for its side effect: it stores the default page for the new range at once.
  GetPage();
  cWindow::SetValue(Clamp64(GetValue(), m_minimum, m_maximum));
  UpdateThumb();
}

int32_t cScrollbar::GetPage() {
  if (m_page <= 0) {
    // The range can be wider than 32 bits hold, hence the 64-bit subtraction. 0 .. 250 gives a
    // page of 25; 0 .. 5 gives 0, which the clamp raises to 1 so that paging still moves.
    const int64_t tenth = (int64_t(m_maximum) - m_minimum) / 10;
    m_page = static_cast<int32_t>(std::clamp<int64_t>(tenth, 1, INT32_MAX));
  }
  return m_page;
}

// The upper bound is raised to the minimum when it lies below it, as happens when the page is
// longer than the range: with 0 .. 10 and a page of 20 the last page would start at -10, and the
// value is held at 0. The thumb is placed before the event, so a handler sees the bar in its new
// state. The event is sent even if the value was already at the bound.
void cScrollbar::MoveBy(int64_t amount, int64_t upper) {
  cWindow::SetValue(
      Clamp64(int64_t(GetValue()) + amount, m_minimum, std::max<int64_t>(upper, m_minimum)));
  UpdateThumb();
  Notify();
}

void cScrollbar::StepForward() {
  if (!IsGrayed() && IsEnabled()) MoveBy(1, m_maximum);
}
void cScrollbar::StepBack() {
  if (!IsGrayed() && IsEnabled()) MoveBy(-1, m_maximum);
}
void cScrollbar::PageForward() {
  if (!IsGrayed() && IsEnabled()) MoveBy(GetPage(), m_maximum);
}
void cScrollbar::PageBack() {
  if (!IsGrayed() && IsEnabled()) MoveBy(-int64_t(GetPage()), m_maximum);
}

int32_t cScrollbar::Notify() {
  const int32_t answer = xSendWidgetEvent(this, WINDOW_EVENT_SCROLLBAR, GetValue());
  // Read after the event: its handler may have dropped the list.
  ListBox* list = m_pListBox.Get();
  if (!list) return answer;
  // The value is read again here, so if the event's handler changed it, the list follows the
  // handler's choice.
  list->ScrollTo(static_cast<int16_t>(GetValue()));
  return 0;
}

void cScrollbar::SetKeyFlags(bool arrows, bool pageKeys, bool homeEndKeys) {
  m_arrows = arrows;
  m_pageKeys = pageKeys;
  m_homeEndKeys = homeEndKeys;
}

void cScrollbar::SetGraphics(const std::shared_ptr<GraphicAsset>& background,
                             const std::shared_ptr<GraphicAsset>& thumb,
                             const std::shared_ptr<GraphicAsset>& decrementActive,
                             const std::shared_ptr<GraphicAsset>& decrementPressed,
                             const std::shared_ptr<GraphicAsset>& decrementGrayed,
                             const std::shared_ptr<GraphicAsset>& incrementActive,
                             const std::shared_ptr<GraphicAsset>& incrementPressed,
                             const std::shared_ptr<GraphicAsset>& incrementGrayed) {
  // The order has to match eGraphic, because the loop uses the position in this array as the slot
  // number.
  const std::shared_ptr<GraphicAsset>* const graphics[GRAPHIC_COUNT] = {
      &background,      &thumb,           &decrementActive,  &decrementPressed,
      &decrementGrayed, &incrementActive, &incrementPressed, &incrementGrayed};
  for (int i = 0; i < GRAPHIC_COUNT; ++i) m_pGraphics[i] = *graphics[i];
}

void cScrollbar::SetListBox(ListBox* list) {
  // A null list only unlinks; the range and the value stay as the last list left them.
  m_pListBox = WindowLink<ListBox>(list);
  if (list) list->UpdateScrollbar();
}

// Since this sends no event, the input paths that use it, DragThumb, the thumb drag of the
// proportional bar and Home/End, call Notify afterwards.
void cScrollbar::SetValue(int32_t value) {
  cWindow::SetValue(Clamp64(value, m_minimum, m_maximum));
  UpdateThumb();
}

// The capture marks a press in progress: the press takes it, the release gives it up, and the
// timer repeat and the button bars' drag do nothing without it.
bool cScrollbar::HoldsCapture() const { return OrinInterface::GetMouseCapture() == this; }

void cScrollbar::NotePointer(int16_t x, int16_t y) {
  // The point is kept because a timer message brings no pointer position, yet the repeat has to
  // know whether the pointer is still on the pressed part.
  m_lastX = x;
  m_lastY = y;
  m_currentPart = GetPartAt(x, y);
}

int32_t cScrollbar::OnMouseLeftDownMessage(int16_t x, int16_t y) {
  if (!HitTest(x, y) || !IsVisible() || !IsEnabled()) return 0;
  if (OrinInterface::IsGamepadActive()) OrinInterface::SetGamepadWidget(this);
  NotePointer(x, y);
  // The press itself does not move the value; the first step comes with a timer message.
  // NotePointer has to run before this, as it works out the part under the pointer.
  m_pressedPart = m_currentPart;
  if (m_pressedPart != PART_NONE) OrinInterface::SetMouseCapture(this);
  m_pressX = x;
  m_pressY = y;
  // Drags are measured from this value and the press point, not from the previous drag message, so
  // truncation does not add up over a long drag.
  m_valueAtPress = GetValue();
  return 1;
}

int32_t cScrollbar::OnMouseLeftUpMessage(int16_t, int16_t) {
  if (!HoldsCapture()) return 0;
  m_pressedPart = PART_NONE;
  OrinInterface::ReleaseMouseCapture();
  return 1;
}

int32_t cScrollbar::OnTimerMessage(int32_t time) {
  if (!HoldsCapture() || !IsVisible() || !IsEnabled()) return 0;
  if (m_pressedPart == PART_NONE) return 1;
  // A last time of 0 means that nothing has repeated yet, so the first step is not delayed. After
  // a repeat at 1000, a message at 1149 waits and one at 1150 steps. The sum is 64-bit so that it
  // cannot overflow near the top of the clock's range.
  if (m_lastRepeatTime != 0 && int64_t(time) < int64_t(m_lastRepeatTime) + kRepeatMs) return 1;
  m_lastRepeatTime = time;
  // Off the part that was pressed the repeat waits, the capture kept.
  m_currentPart = GetPartAt(m_lastX, m_lastY);
  // The part is looked up anew because paging moves the thumb. Holding the track pages until the
  // thumb lies under the pointer; the part is then PART_THUMB, no longer the pressed one, and the
  // paging stops by itself.
  if (m_currentPart != m_pressedPart) return 1;
  switch (m_pressedPart) {
    case PART_DECREMENT:
      StepBack();
      break;
    case PART_TRACK_BEFORE:
      PageBack();
      break;
    case PART_TRACK_AFTER:
      PageForward();
      break;
    case PART_INCREMENT:
      StepForward();
      break;
    // A held thumb has nothing to repeat; it moves only with drag messages.
    default:
      break;
  }
  return 1;
}

void cScrollbar::DragThumb(int32_t offset, int32_t track) {
  // A track of no length has no positions to drag over.
  if (track <= 0) return;
  // The pointer's share of the track becomes the same share of the range, added to the value at
  // the press. With a range of 0 .. 200, a track of 120 and a press at value 50, a drag of 30 adds
  // 30 * 200 / 120 = 50 and gives 100. The clamp only makes the sum fit SetValue's 32-bit
  // parameter; SetValue then applies the range.
  SetValue(Clamp64(MulDiv(offset, int64_t(m_maximum) - m_minimum, track) + m_valueAtPress,
                   INT32_MIN, INT32_MAX));
  Notify();
}

int32_t cScrollbar::OnKeyMessage(uint32_t key) {
  if (!IsVisible() || !IsEnabled()) return 0;
  if (m_pageKeys) {
    if (xIsKeyCode(key, kKeyPageDown)) {
      PageForward();
      return 1;
    }
    if (xIsKeyCode(key, kKeyPageUp)) {
      PageBack();
      return 1;
    }
  }
  if (m_homeEndKeys && (xIsKeyCode(key, KEY_HOME) || xIsKeyCode(key, kKeyEnd))) {
    SetValue(xIsKeyCode(key, KEY_HOME) ? m_minimum : m_maximum);
    Notify();
    return 1;
  }
  return 0;
}

int32_t cScrollbar::OnMouseWheelMessage(int16_t, int16_t, int32_t step) {
  if (!IsVisible() || !IsEnabled() || !m_arrows || !m_pageKeys || !m_homeEndKeys) return 0;
  // Only the sign of the low 16 bits counts, so a larger step still moves the value by one. A step
  // of 65416 reads as -120 and goes back, while 65536 reads as 0 and is left unhandled.
  const int16_t direction = static_cast<int16_t>(step);
  if (direction > 0) {
    StepForward();
  } else if (direction < 0) {
    StepBack();
  } else {
    return 0;
  }
  return 1;
}

bool cScrollbar::UsesAsset(Asset* asset) {
  return std::any_of(m_pGraphics, m_pGraphics + GRAPHIC_COUNT,
                     [asset](const KeptAsset<GraphicAsset>& graphic) { return graphic.Is(asset); });
}

// --- Buttons at both ends: the layout along one axis ---

int16_t cScrollbar::ButtonBarPartAt(int along, int across, int length, int thickness) const {
  // The tests run from the leading edge onwards, each relying on the ones before it. With length
  // 100, thickness 10 and the thumb at 40, 0-9 is the decrement button, 10-39 the track before,
  // 40-49 the thumb, 50-89 the track after and 90-99 the increment button.
  if (along < 0 || along >= length || across < 0 || across >= thickness) return PART_NONE;
  if (along < thickness) return PART_DECREMENT;
  // The hit test takes the bar's thickness as the size of the buttons and of the thumb.
  if (along < m_thumbPosition) return PART_TRACK_BEFORE;
  if (along < thickness + m_thumbPosition) return PART_THUMB;
  if (along < length - thickness) return PART_TRACK_AFTER;
  return PART_INCREMENT;
}

void cScrollbar::PlaceButtonBarThumb(int length, int thickness) {
  // Three thicknesses come off the length: two for the buttons and one for the thumb itself. With
  // length 100, thickness 10 and a range of 0 .. 10, value 0 puts the thumb at 10, value 5 at 10 +
  // 70 * 5 / 10 = 45 and value 10 at 80, right against the increment button.
  m_thumbPosition = static_cast<int16_t>(thickness + MulDiv(length - 3 * thickness,
                                                            int64_t(GetValue()) - m_minimum,
                                                            int64_t(m_maximum) - m_minimum));
}

int32_t cScrollbar::DragButtonBar(int16_t x, int16_t y, bool vertical) {
  if (!HoldsCapture() || !IsVisible() || !IsEnabled()) return 0;
  // Noted whichever part was pressed, so that a held button stops repeating once the pointer
  // slides off it.
  NotePointer(x, y);
  if (m_pressedPart == PART_THUMB) {
    const int length = vertical ? GetHeight() : GetWidth();
    const int thickness = vertical ? GetWidth() : GetHeight();
    // With buttons as large as the bar is thick, this is the same travel that PlaceButtonBarThumb
    // uses, and the thumb keeps pace with the pointer.
    DragThumb(vertical ? y - m_pressY : x - m_pressX, length - 2 * thickness - m_buttonSize);
  }
  return 1;
}

void cScrollbar::DrawButtonBar(bool vertical) {
  const int x = GetAbsoluteX();
  const int y = GetAbsoluteY();
  const int w = GetWidth();
  const int h = GetHeight();
  const int s = m_buttonSize;
  const uint32_t colour = GetColor();
  const float alpha = GetAbsoluteAlpha();
  if (vertical) {
    xDrawWidgetGraphic(m_pGraphics[GRAPHIC_BACKGROUND], x, y + s, w, h - 2 * s, colour, alpha);
  } else {
    xDrawWidgetGraphic(m_pGraphics[GRAPHIC_BACKGROUND], x + s, y, w - 2 * s, h, colour, alpha);
  }
  // The pressed look comes first and lasts until the release, even if the pointer has left the
  // button. Otherwise the button is gray when the value cannot go further down or the bar is
  // disabled.
  const KeptAsset<GraphicAsset>& decrement =
      m_pressedPart == PART_DECREMENT         ? m_pGraphics[GRAPHIC_DECREMENT_PRESSED]
      : GetValue() > m_minimum && IsEnabled() ? m_pGraphics[GRAPHIC_DECREMENT_ACTIVE]
                                              : m_pGraphics[GRAPHIC_DECREMENT_GRAYED];
  xDrawWidgetGraphic(decrement, x, y, s, s, colour, alpha);
  const KeptAsset<GraphicAsset>& increment =
      m_pressedPart == PART_INCREMENT           ? m_pGraphics[GRAPHIC_INCREMENT_PRESSED]
      : GetValue() >= m_maximum || !IsEnabled() ? m_pGraphics[GRAPHIC_INCREMENT_GRAYED]
                                                : m_pGraphics[GRAPHIC_INCREMENT_ACTIVE];
  xDrawWidgetGraphic(increment, vertical ? x : x + w - s, vertical ? y + h - s : y, s, s, colour,
                     alpha);
  // Drawn after the background so that it lies on top; a grayed or disabled bar shows no thumb.
  if (!IsGrayed() && IsEnabled()) {
    xDrawWidgetGraphic(m_pGraphics[GRAPHIC_THUMB], vertical ? x : x + m_thumbPosition,
                       vertical ? y + m_thumbPosition : y, s, s, colour, alpha);
  }
}

// The steps are passed in because the bars differ in how far an arrow key may go: the button bars
// step up to the maximum, the proportional bar up to the start of the last page.
int32_t cScrollbar::OnArrowKey(uint32_t key, uint16_t backKey, uint16_t forwardKey,
                               const std::function<void()>& back,
                               const std::function<void()>& forward) {
  if (!IsVisible() || !IsEnabled()) return 0;
  if (m_arrows && xIsKeyCode(key, backKey)) {
    back();
    return 1;
  }
  if (m_arrows && xIsKeyCode(key, forwardKey)) {
    forward();
    return 1;
  }
  // The class name makes this a direct call. A virtual call would land in the derived
  // OnKeyMessage, which calls this method, and would recurse without end.
  return cScrollbar::OnKeyMessage(key);
}

// --- Vertical and horizontal ---

template <bool kVertical>
int16_t cButtonScrollbar<kVertical>::GetPartAt(int16_t x, int16_t y) {
  return kVertical ? ButtonBarPartAt(y, x, GetHeight(), GetWidth())
                   : ButtonBarPartAt(x, y, GetWidth(), GetHeight());
}

template <bool kVertical>
void cButtonScrollbar<kVertical>::UpdateThumb() {
  if (kVertical) {
    PlaceButtonBarThumb(GetHeight(), GetWidth());
  } else {
    PlaceButtonBarThumb(GetWidth(), GetHeight());
  }
}

template <bool kVertical>
int32_t cButtonScrollbar<kVertical>::OnMouseLeftDragMessage(int16_t x, int16_t y) {
  return DragButtonBar(x, y, kVertical);
}

template <bool kVertical>
int32_t cButtonScrollbar<kVertical>::OnKeyMessage(uint32_t key) {
  return OnArrowKey(
      key, kVertical ? KEY_UP : KEY_LEFT, kVertical ? KEY_DOWN : KEY_RIGHT, [this] { StepBack(); },
      [this] { StepForward(); });
}

template <bool kVertical>
int32_t cButtonScrollbar<kVertical>::xMessage_Draw() {
  // A bar set without a background draws nothing; one whose background is gone draws
  // the rest.
  if (IsVisible() && m_pGraphics[GRAPHIC_BACKGROUND].IsSet()) DrawButtonBar(kVertical);
  return 0;
}

// The members are defined in this source file and not in the header, so both forms have to be
// instantiated here for other files to link against them.
template class cButtonScrollbar<true>;
template class cButtonScrollbar<false>;

// --- Proportional ---

cVerticalPropScrollbar::cVerticalPropScrollbar(int16_t id, int16_t x, int16_t y, int16_t width,
                                               int16_t height, int16_t horizontalBorder,
                                               int16_t verticalBorder, int32_t minimum,
                                               int32_t maximum, int32_t page, bool arrows,
                                               bool pageKeys, bool homeEndKeys,
                                               const std::shared_ptr<GraphicAsset>& background,
                                               const std::shared_ptr<GraphicAsset>& thumb) {
  SetId(id);
  SetPosition(x, y);
  SetSize(width, height);
  SetKeyFlags(arrows, pageKeys, homeEndKeys);
  m_pGraphics[GRAPHIC_BACKGROUND] = background;
  m_pGraphics[GRAPHIC_THUMB] = thumb;
  // Size, borders and range all enter the thumb's layout, and SetBorders already triggers one with
  // the default range. The UpdateThumb at the end is the one that counts, as cWindow::SetValue
  // does not move the thumb.
  SetBorders(horizontalBorder, verticalBorder);
  SetRange(minimum, maximum, page);
  cWindow::SetValue(m_minimum);
  UpdateThumb();
}

void cVerticalPropScrollbar::SetBorders(int16_t horizontalBorder, int16_t verticalBorder) {
  m_horizontalBorder = horizontalBorder;
  m_verticalBorder = verticalBorder;
  // The thumb is laid out again in the narrower track: the screen reader sets the borders
  // after the range.
  UpdateThumb();
}

// With 0 .. 100 and a page of 25 this is 75. It falls below the minimum when the page is longer
// than the range, so callers have to bound it from below: MoveBy does so itself, the drag through
// SetValue.
int64_t cVerticalPropScrollbar::LastPageStart() { return int64_t(m_maximum) - GetPage(); }

void cVerticalPropScrollbar::StepForwardLimited() { MoveBy(1, LastPageStart()); }
void cVerticalPropScrollbar::StepBackLimited() { MoveBy(-1, LastPageStart()); }
void cVerticalPropScrollbar::PageBackLimited() { MoveBy(-int64_t(GetPage()), LastPageStart()); }
void cVerticalPropScrollbar::PageForwardLimited() { MoveBy(GetPage(), LastPageStart()); }

void cVerticalPropScrollbar::UpdateThumb() {
  const int64_t range = int64_t(m_maximum) - m_minimum;
  // Limited to the range so that an oversized page gives a thumb as long as the track and no
  // longer.
  const int64_t shown = std::min<int64_t>(GetPage(), range);
  const int64_t track = GetHeight() - 2 * m_verticalBorder;
  m_thumbLength = static_cast<int16_t>(MulDiv(shown, track, range));
  m_thumbPosition = m_verticalBorder;
  // The value runs over the range less one page while the thumb runs over the track less its own
  // length. With height 220, border 10, range 0 .. 100 and page 25, the track is 200 and the thumb
  // 50; value 30 puts it at 10 + 30 * 150 / 75 = 70, and value 75 at 160, where it ends at the
  // lower border. If everything is shown, the thumb stays at the top border.
  if (range - shown > 0) {
    m_thumbPosition =
        static_cast<int16_t>(m_verticalBorder + MulDiv(int64_t(GetValue()) - m_minimum,
                                                       track - m_thumbLength, range - shown));
  }
}

int16_t cVerticalPropScrollbar::GetPartAt(int16_t x, int16_t y) {
  if (x < 0 || x >= GetWidth() || y < 0 || y >= GetHeight()) return PART_NONE;
  // The border strips at both ends count as track, so a press there pages too.
  if (y < m_thumbPosition) return PART_TRACK_BEFORE;
  if (y >= m_thumbPosition + m_thumbLength) return PART_TRACK_AFTER;
  return PART_THUMB;
}

int32_t cVerticalPropScrollbar::OnMouseLeftDragMessage(int16_t x, int16_t y) {
  if (!IsVisible() || !IsEnabled()) return 0;
  NotePointer(x, y);
  if (m_pressedPart != PART_THUMB) return 0;
  const int32_t track = GetHeight() - 2 * m_verticalBorder - m_thumbLength;
  if (track <= 0) return 0;
  // The inverse of the layout in UpdateThumb: with a travel of 150 and values 0 .. 75, dragging by
  // 30 adds 30 * 75 / 150 = 15. The result is held at the start of the last page here, and at the
  // minimum by SetValue.
  const int64_t step = MulDiv(y - m_pressY, LastPageStart() - m_minimum, track);
  SetValue(
      Clamp64(std::min<int64_t>(m_valueAtPress + step, LastPageStart()), INT32_MIN, INT32_MAX));
  Notify();
  return 0;
}

int32_t cVerticalPropScrollbar::OnKeyMessage(uint32_t key) {
  return OnArrowKey(
      key, KEY_UP, KEY_DOWN, [this] { StepBackLimited(); }, [this] { StepForwardLimited(); });
}

int32_t cVerticalPropScrollbar::xMessage_Draw() {
  if (!IsVisible()) return 0;
  const int x = GetAbsoluteX();
  const int y = GetAbsoluteY();
  const uint32_t colour = GetColor();
  const float alpha = GetAbsoluteAlpha();
  xDrawWidgetGraphic(m_pGraphics[GRAPHIC_BACKGROUND], x, y, GetWidth(), GetHeight(), colour, alpha);
  // m_thumbPosition already includes the vertical border, so only the horizontal one is applied
  // here.
  xDrawWidgetGraphic(m_pGraphics[GRAPHIC_THUMB], x + m_horizontalBorder, y + m_thumbPosition,
                     GetWidth() - 2 * m_horizontalBorder, m_thumbLength, colour, alpha);
  return 0;
}
