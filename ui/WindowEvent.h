#pragma once
// cWindowEvent: the record through which a widget reports to its menu. The widget fills
// one on its stack, hands it to cWindow::SendEvent, which passes it to the event
// callback of the nearest window up the parent chain that has one (the menu's
// dispatcher); the record lives only for that call.
//
// The edit box's text travels in a field of its own (GetText), never in the 32-bit
// value. Gamepad events pack up to four small signed values into the id
// (xPackGamepadValues).

#include <cstdint>

class cWindow;

// The type of a record, and the Menu handler the menu's dispatcher
// (Menu::MenuEventDispatcher) calls for it.
enum eWindowEventType : int16_t {
  // A button (text button, check box, radio button) clicked or pressed on the pad:
  // Menu::OnButton.
  WINDOW_EVENT_BUTTON = 3,
  // A key no widget took, sent by the menu itself (id: the key number): Menu::OnKey.
  WINDOW_EVENT_KEY = 5,
  // A key an edit box took (id: the box; the text in GetText): Menu::OnEditor.
  WINDOW_EVENT_EDITOR = 6,
  // A list box row selected (value: the row): Menu::OnListbox.
  WINDOW_EVENT_LISTBOX = 7,
  // A scrollbar moved (value: its position): Menu::OnScrollbar.
  WINDOW_EVENT_SCROLLBAR = 8,
  // A double click on a list box's selected row (value: the row):
  // Menu::OnListboxDoubleClick.
  WINDOW_EVENT_LISTBOX_DOUBLE_CLICK = 9,
  // The menu's tick, sent by the menu itself (id: the time); no handler is called for it
  // (the desktop calls Menu::OnTimer directly).
  WINDOW_EVENT_TIMER = 10,
  // A button or drop list gained (value 1) or lost (0) the highlight, at a position:
  // Menu::OnButtonAvailable.
  WINDOW_EVENT_BUTTON_AVAILABLE = 16,
  // A drop list's entry chosen (value: the entry): Menu::OnDroplist.
  WINDOW_EVENT_DROPLIST = 22,
  // Raw mouse input over a pad (value: an eMouseEventCode; position relative to the pad):
  // the Menu::OnMouse... handler of the code.
  WINDOW_EVENT_MOUSE = 24,
  // A right click on a button: Menu::OnButtonHelp.
  WINDOW_EVENT_BUTTON_HELP = 25,
  // The menu's own pad events, sent when no widget took them, with the pad, the input and
  // the values packed in the id (xPackGamepadValues): a button pressed or released
  // (Menu::OnGamepadButton), a d-pad direction (OnGamepadDPad), a stick position
  // (OnGamepadJoystick), a slider's value (OnGamepadSlider), a motion reading
  // (OnGamepadMotion).
  WINDOW_EVENT_GAMEPAD_BUTTON = 26,
  WINDOW_EVENT_GAMEPAD_DPAD = 27,
  WINDOW_EVENT_GAMEPAD_JOYSTICK = 28,
  WINDOW_EVENT_GAMEPAD_SLIDER = 29,
  WINDOW_EVENT_GAMEPAD_MOTION = 30,
};

// The value of a WINDOW_EVENT_MOUSE record.
enum eMouseEventCode : int32_t {
  MOUSE_LEFT_DOWN = 0,
  MOUSE_LEFT_UP = 1,
  MOUSE_RIGHT_DOWN = 2,
  MOUSE_RIGHT_UP = 3,
  MOUSE_CENTER_DOWN = 4,
  MOUSE_CENTER_UP = 5,
  MOUSE_WHEEL_DOWN = 6,
  MOUSE_WHEEL_UP = 7,
  MOUSE_MOVE = 8,
  MOUSE_DRAG = 9,
  MOUSE_DOUBLE_CLICK = 10,
  MOUSE_ENTER = 11,
  MOUSE_LEAVE = 12,
};

class cWindowEvent {
 public:
  // Type, positions, extra and source 0; id and value are set by Init.
  cWindowEvent() = default;

  // Stores all nine fields (type and the four positions truncated to 16 bits) and
  // forgets any text.
  void Init(int32_t type, cWindow* source, int32_t id, int32_t value, int32_t x, int32_t y,
            int32_t localX, int32_t localY, int32_t extra);
  void SetSource(cWindow* source) { m_source = source; }
  // The edit box's current text, valid during the call only (a handler that keeps it
  // copies it); null for every other event.
  void SetText(const char16_t* text) { m_text = text; }

  int16_t GetType() const { return m_type; }
  int32_t GetId() const { return m_id; }
  int32_t GetValue() const { return m_value; }
  int32_t GetExtra() const { return m_extra; }
  int32_t GetX() const { return m_x; }
  int32_t GetY() const { return m_y; }
  int32_t GetLocalX() const { return m_localX; }
  int32_t GetLocalY() const { return m_localY; }
  cWindow* GetSource() const { return m_source; }
  const char16_t* GetText() const { return m_text; }

 private:
  int16_t m_type = 0;
  int32_t m_id = 0;
  int32_t m_value = 0;
  int16_t m_x = 0;
  int16_t m_y = 0;
  int16_t m_localX = 0;
  int16_t m_localY = 0;
  int32_t m_extra = 0;
  cWindow* m_source = nullptr;
  const char16_t* m_text = nullptr;
};

// Packs up to four signed values into one id, the first in the lowest byte: each byte
// holds the magnitude limited to 127 in its low seven bits and the sign in bit 7.
int32_t xPackGamepadValues(int32_t first, int32_t second, int32_t third, int32_t fourth = 0);
// Byte `index` (0-3) of a packed id: minus the low seven bits when bit 7 is set.
int32_t xUnpackGamepadValue(int32_t packed, int index);
