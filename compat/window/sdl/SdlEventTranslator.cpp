/*
 * Turns SDL events into the window layer's messages, which follow the Windows model of virtual
 * keys, system keys, typed UTF-16 characters and wheel steps. Translate picks a handler by event
 * type, and the handler appends zero or more messages to the caller's vector. Modifier keys, mouse
 * buttons and the unfinished part of a wheel step are remembered between events, so events must be
 * passed in the order SDL delivers them. Losing the focus clears that memory. Keys go through
 * VirtualKeyFromSdl, which tries the character on the active layout first and the key's position
 * second, and typed text goes through AppendUtf16.
 */
#include "compat/window/sdl/SdlEventTranslator.h"

#include "compat/window/VirtualKeys.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {
namespace {

// Punctuation keys by the character they type on the active layout.
uint32_t VirtualKeyFromPunctuation(SDL_Keycode key) {
  switch (key) {
    case SDLK_SEMICOLON:
      return vk::Oem1;
    case SDLK_EQUALS:
      return vk::OemPlus;
    case SDLK_COMMA:
      return vk::OemComma;
    case SDLK_MINUS:
      return vk::OemMinus;
    case SDLK_PERIOD:
      return vk::OemPeriod;
    case SDLK_SLASH:
      return vk::Oem2;
    case SDLK_BACKQUOTE:
      return vk::Oem3;
    case SDLK_LEFTBRACKET:
      return vk::Oem4;
    case SDLK_BACKSLASH:
      return vk::Oem5;
    case SDLK_RIGHTBRACKET:
      return vk::Oem6;
    case SDLK_QUOTE:
      return vk::Oem7;
    default:
      // Zero tells VirtualKeyFromSdl to fall back to the key's position.
      return 0;
  }
}

// A virtualKey of 0 stands for a position with no known key.
struct ScancodeKey {
  uint32_t virtualKey;
  bool extended;
};

// Runs of keys whose codes follow the scancodes' order: letters, digits, function keys and
// the keypad's digits.
struct ScancodeRun {
  // Both ends are included, and a key's code is firstKey plus its distance from first:
  // SDL_SCANCODE_C is two after SDL_SCANCODE_A, giving 'A' + 2 = 'C'.
  SDL_Scancode first;
  SDL_Scancode last;
  uint32_t firstKey;
};
// SDL places 0 after 9 on both the digit row and the keypad, so the zeros can't join these runs
// and have rows of their own below. F13 doesn't directly follow F12 either, hence two runs of
// function keys.
constexpr ScancodeRun kScancodeRuns[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},
    {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, vk::F1},
    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, vk::F1 + 12},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, vk::Numpad0 + 1},
};

// Every other key the desktop system names, with the extended-key flag its messages carry
// (the keys of the navigation block, the right-hand modifiers, the keypad's Enter and
// divide, the media keys).
struct ScancodeRow {
  SDL_Scancode scancode;
  ScancodeKey key;
};
// Several positions may share a virtual key. The main Enter and the keypad's both give vk::Return,
// and only the extended flag tells them apart.
constexpr ScancodeRow kScancodeKeys[] = {
    {SDL_SCANCODE_0, {'0', false}},
    {SDL_SCANCODE_RETURN, {vk::Return, false}},
    {SDL_SCANCODE_ESCAPE, {vk::Escape, false}},
    {SDL_SCANCODE_BACKSPACE, {vk::Back, false}},
    {SDL_SCANCODE_TAB, {vk::Tab, false}},
    {SDL_SCANCODE_SPACE, {vk::Space, false}},
    {SDL_SCANCODE_MINUS, {vk::OemMinus, false}},
    {SDL_SCANCODE_EQUALS, {vk::OemPlus, false}},
    {SDL_SCANCODE_LEFTBRACKET, {vk::Oem4, false}},
    {SDL_SCANCODE_RIGHTBRACKET, {vk::Oem6, false}},
    {SDL_SCANCODE_BACKSLASH, {vk::Oem5, false}},
    {SDL_SCANCODE_NONUSHASH, {vk::Oem7, false}},
    {SDL_SCANCODE_SEMICOLON, {vk::Oem1, false}},
    {SDL_SCANCODE_APOSTROPHE, {vk::Oem7, false}},
    {SDL_SCANCODE_GRAVE, {vk::Oem3, false}},
    {SDL_SCANCODE_COMMA, {vk::OemComma, false}},
    {SDL_SCANCODE_PERIOD, {vk::OemPeriod, false}},
    {SDL_SCANCODE_SLASH, {vk::Oem2, false}},
    {SDL_SCANCODE_NONUSBACKSLASH, {vk::Oem102, false}},
    {SDL_SCANCODE_CAPSLOCK, {vk::Capital, false}},
    {SDL_SCANCODE_PRINTSCREEN, {vk::Snapshot, true}},
    {SDL_SCANCODE_SCROLLLOCK, {vk::Scroll, false}},
    {SDL_SCANCODE_PAUSE, {vk::Pause, false}},
    {SDL_SCANCODE_INSERT, {vk::Insert, true}},
    {SDL_SCANCODE_HOME, {vk::Home, true}},
    {SDL_SCANCODE_PAGEUP, {vk::Prior, true}},
    {SDL_SCANCODE_DELETE, {vk::Delete, true}},
    {SDL_SCANCODE_END, {vk::End, true}},
    {SDL_SCANCODE_PAGEDOWN, {vk::Next, true}},
    {SDL_SCANCODE_RIGHT, {vk::Right, true}},
    {SDL_SCANCODE_LEFT, {vk::Left, true}},
    {SDL_SCANCODE_DOWN, {vk::Down, true}},
    {SDL_SCANCODE_UP, {vk::Up, true}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {vk::NumLock, true}},
    {SDL_SCANCODE_KP_DIVIDE, {vk::Divide, true}},
    {SDL_SCANCODE_KP_MULTIPLY, {vk::Multiply, false}},
    {SDL_SCANCODE_KP_MINUS, {vk::Subtract, false}},
    {SDL_SCANCODE_KP_PLUS, {vk::Add, false}},
    {SDL_SCANCODE_KP_ENTER, {vk::Return, true}},
    {SDL_SCANCODE_KP_0, {vk::Numpad0, false}},
    {SDL_SCANCODE_KP_PERIOD, {vk::Decimal, false}},
    {SDL_SCANCODE_KP_COMMA, {vk::Separator, false}},
    {SDL_SCANCODE_APPLICATION, {vk::Apps, true}},
    {SDL_SCANCODE_LCTRL, {vk::LControl, false}},
    {SDL_SCANCODE_LSHIFT, {vk::LShift, false}},
    {SDL_SCANCODE_LALT, {vk::LMenu, false}},
    {SDL_SCANCODE_LGUI, {vk::LWin, true}},
    {SDL_SCANCODE_RCTRL, {vk::RControl, true}},
    {SDL_SCANCODE_RSHIFT, {vk::RShift, false}},
    {SDL_SCANCODE_RALT, {vk::RMenu, true}},
    {SDL_SCANCODE_RGUI, {vk::RWin, true}},
    {SDL_SCANCODE_MUTE, {vk::VolumeMute, true}},
    {SDL_SCANCODE_AUDIOMUTE, {vk::VolumeMute, true}},
    {SDL_SCANCODE_VOLUMEDOWN, {vk::VolumeDown, true}},
    {SDL_SCANCODE_VOLUMEUP, {vk::VolumeUp, true}},
    {SDL_SCANCODE_AUDIONEXT, {vk::MediaNextTrack, true}},
    {SDL_SCANCODE_AUDIOPREV, {vk::MediaPrevTrack, true}},
    {SDL_SCANCODE_AUDIOSTOP, {vk::MediaStop, true}},
    {SDL_SCANCODE_AUDIOPLAY, {vk::MediaPlayPause, true}},
};

// Every other key by its position.
ScancodeKey VirtualKeyFromScancode(SDL_Scancode scancode) {
  // Keys found in a run are never extended; those that need the flag must have a row in
  // kScancodeKeys.
  for (const ScancodeRun& run : kScancodeRuns) {
    if (scancode >= run.first && scancode <= run.last) {
      return {run.firstKey + static_cast<uint32_t>(scancode - run.first), false};
    }
  }
  for (const ScancodeRow& row : kScancodeKeys) {
    if (row.scancode == scancode) {
      return row.key;
    }
  }
  return {0, false};
}

}  // namespace

// Gives 0 when neither the character nor the position is known. The extended pointer may be null.
// On a French layout the key in the Q position types "a" and so gives 'A', while a Cyrillic letter
// matches no character test and takes the code of its position.
uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool* extended) {
  if (extended) *extended = false;
  // Letters and digits follow the layout, like the desktop system's own codes.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>('A' + (key - SDLK_a));
  // SDL's digit keycodes are the ASCII digits, which are also the virtual keys. A layout whose
  // digit row types symbols unshifted, such as "&" on the French 1 key, reaches '1' through the
  // scancode instead.
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>(key);
  // SDL sets this bit in keycodes of keys that type no character, such as arrows and function
  // keys, so these go straight to the position lookup.
  const bool characterKey = !(key & SDLK_SCANCODE_MASK);
  if (characterKey) {
    // Returning here leaves the extended flag false, as set at the top.
    if (uint32_t punctuation = VirtualKeyFromPunctuation(key)) return punctuation;
  }
  const ScancodeKey byPosition = VirtualKeyFromScancode(scancode);
  if (extended) *extended = byPosition.extended;
  return byPosition.virtualKey;
}

// Decodes UTF-8 up to the terminating zero and appends it as UTF-16, leaving what the string
// already holds. Malformed input never stops the loop: each bad sequence becomes one U+FFFD and
// decoding goes on after it.
void AppendUtf16(const char* utf8, std::u16string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    const unsigned char lead = *p;
    uint32_t code = 0xFFFD;
    int length = 1;
    // The smallest code that needs this many bytes. Bytes C0 AF decode to 0x2F, below the two-byte
    // minimum of 0x80, so this overlong form is rejected.
    uint32_t minimum = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      length = 0;  // a stray continuation byte or an invalid lead
    }
    bool valid = length > 0;
    for (int i = 1; valid && i < length; ++i) {
      // The terminating zero isn't a continuation byte, so a sequence cut short at the end of the
      // string stops here and is not read past.
      if ((p[i] & 0xC0) != 0x80) {
        valid = false;
        length = i;  // resynchronise on the byte that broke the sequence
      } else {
        code = (code << 6) | (p[i] & 0x3F);
      }
    }
    // Besides overlong forms, this turns away codes beyond Unicode's last one and lone surrogate
    // values, which must not appear in UTF-8.
    if (valid && length > 1 &&
        (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      code = 0xFFFD;
      // At least one byte must be consumed, or the loop would stay on the same byte forever.
      if (length == 0) length = 1;
    }
    if (code >= 0x10000) {
      // Codes above 0xFFFF take a surrogate pair. U+1F600 leaves 0xF600, whose upper bits (0x3D)
      // give 0xD83D and lower ten bits (0x200) give 0xDE00.
      code -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(code));
    }
    p += length;
  }
}

SdlEventTranslator::SdlEventTranslator(WindowLookup lookup, WindowOrigin origin,
                                       WindowNative native)
    : m_lookup(std::move(lookup)), m_origin(std::move(origin)), m_native(std::move(native)) {}

// Forgets held keys, held buttons and the gathered wheel fraction, without queuing any release
// messages for them.
void SdlEventTranslator::Reset() {
  m_leftShift = m_rightShift = false;
  m_leftControl = m_rightControl = false;
  m_leftAlt = m_rightAlt = false;
  m_buttons = 0;
  m_wheelRest = 0;
}

// Left and right modifiers are tracked apart, so releasing one Shift while the other is still held
// keeps the flag.
uint32_t SdlEventTranslator::MouseKeys() const {
  uint32_t keys = m_buttons;
  if (m_leftShift || m_rightShift) keys |= MouseKeyShift;
  if (m_leftControl || m_rightControl) keys |= MouseKeyControl;
  return keys;
}

void SdlEventTranslator::Translate(const SDL_Event& event, std::vector<Message>* out) {
  switch (event.type) {
    case SDL_KEYDOWN:
      TranslateKey(event.key, true, out);
      break;
    case SDL_KEYUP:
      TranslateKey(event.key, false, out);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text, out);
      break;
    case SDL_MOUSEMOTION: {
      Message cursor;
      // One motion gives two messages, the cursor request first, matching the order in which
      // Windows sends them.
      cursor.kind = MessageKind::SetCursor;
      cursor.window = m_lookup(event.motion.windowID);
      cursor.hitTest = HitTest::Client;
      out->push_back(cursor);
      Message move;
      move.kind = MessageKind::MouseMove;
      move.window = m_lookup(event.motion.windowID);
      move.x = event.motion.x;
      move.y = event.motion.y;
      move.mouseKeys = MouseKeys();
      out->push_back(move);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      TranslateButton(event.button, true, out);
      break;
    case SDL_MOUSEBUTTONUP:
      TranslateButton(event.button, false, out);
      break;
    case SDL_MOUSEWHEEL:
      TranslateWheel(event.wheel, out);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindow(event.window, out);
      break;
    case SDL_QUIT: {
      Message close;
      close.kind = MessageKind::Close;
      // SDL_QUIT names no window, so the lookup is given 0, an ID SDL never assigns to a window.
      close.window = m_lookup(0);
      out->push_back(close);
      break;
    }
    default:
      break;
  }
}

void SdlEventTranslator::TranslateKey(const SDL_KeyboardEvent& key, bool down,
                                      std::vector<Message>* out) {
  const SDL_Scancode scancode = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  // A release is judged with the modifiers as they were while the key was down.
  const auto altHeld = [&] { return m_leftAlt || m_rightAlt || (mod & KMOD_ALT); };
  // The tracked flags and SDL's modifier state are joined, so a modifier pressed before tracking
  // began, or before a Reset, still counts.
  const auto controlHeld = [&] { return m_leftControl || m_rightControl || (mod & KMOD_CTRL); };
  // Read before the switch below updates the flags. When left Alt is released, m_leftAlt is still
  // true here, so the release becomes SysKeyUp, matching the SysKeyDown of its press.
  bool alt = altHeld();
  bool control = controlHeld();
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
      m_leftShift = down;
      break;
    case SDL_SCANCODE_RSHIFT:
      m_rightShift = down;
      break;
    case SDL_SCANCODE_LCTRL:
      m_leftControl = down;
      break;
    case SDL_SCANCODE_RCTRL:
      m_rightControl = down;
      break;
    case SDL_SCANCODE_LALT:
      m_leftAlt = down;
      break;
    case SDL_SCANCODE_RALT:
      m_rightAlt = down;
      break;
    default:
      break;
  }
  // A press counts the key itself: pressing Alt sets its flag above, and reading again makes that
  // very press a system key.
  if (down) {
    alt = altHeld();
    control = controlHeld();
  }

  bool extended = false;
  const uint32_t virtualKey = VirtualKeyFromSdl(key.keysym.sym, scancode, &extended);
  // A key with no code sends nothing. The modifier flags are already updated by now, so dropping
  // it can't leave them stale.
  if (virtualKey == 0) return;

  // Keys pressed with Alt (but not AltGr's Ctrl+Alt) are system keys, and so is F10.
  const bool system = (alt && !control) || (virtualKey == vk::F10 && !control);
  Message message;
  message.kind = down ? (system ? MessageKind::SysKeyDown : MessageKind::KeyDown)
                      : (system ? MessageKind::SysKeyUp : MessageKind::KeyUp);
  message.window = m_lookup(key.windowID);
  message.virtualKey = virtualKey;
  message.extended = extended;
  // Only presses can be repeats; a release always carries false.
  message.repeat = down && key.repeat != 0;
  message.scanCode = static_cast<uint16_t>(scancode);
  out->push_back(message);

  // Backspace, Tab, Enter and Escape type control characters, as the desktop system's
  // translation does (Ctrl changes Backspace to DEL and Enter to LF, and drops Tab).
  // With Alt they type nothing, except Enter: Alt+Enter must reach the window procedure
  // as a typed Enter with Alt held, which is how it switches the screen mode.
  if (!down || (alt && virtualKey != vk::Return)) return;
  // Zero means nothing to type. Ordinary characters are left out because they arrive in their own
  // SDL_TEXTINPUT events, and sending them here too would double them.
  char16_t character = 0;
  switch (virtualKey) {
    case vk::Back:
      character = control ? 0x7F : 0x08;
      break;
    case vk::Tab:
      character = control ? 0 : 0x09;
      break;
    case vk::Return:
      character = control ? 0x0A : 0x0D;
      break;
    case vk::Escape:
      character = 0x1B;
      break;
    default:
      break;
  }
  if (character == 0) return;
  // The typed character follows its key-down message and repeats with it, so holding Backspace
  // keeps sending 0x08.
  Message typed;
  typed.kind = MessageKind::Char;
  typed.window = message.window;
  typed.character = character;
  typed.repeat = message.repeat;
  out->push_back(typed);
}

void SdlEventTranslator::TranslateText(const SDL_TextInputEvent& text, std::vector<Message>* out) {
  // The event's text is a fixed array: never read past it, even without a terminator.
  char bounded[sizeof(text.text) + 1];
  std::copy(std::begin(text.text), std::end(text.text), bounded);
  bounded[sizeof(text.text)] = '\0';
  // Left Alt with a key is a shortcut, never typing (right Alt is AltGr on many layouts).
  const bool shortcut = m_leftAlt && !m_leftControl && !m_rightControl;
  // Left Alt with Ctrl held still types, because some layouts report AltGr as that pair.
  if (shortcut) return;
  std::u16string units;
  AppendUtf16(bounded, &units);
  const WindowHandle window = m_lookup(text.windowID);
  // A character outside the basic plane arrives as two Char messages, high surrogate first, and
  // the receiver has to join them.
  for (char16_t unit : units) {
    Message typed;
    typed.kind = MessageKind::Char;
    typed.window = window;
    typed.character = unit;
    out->push_back(typed);
  }
}

// Keeps m_buttons in step with the events and sends one message for each press or release of the
// three main buttons.
void SdlEventTranslator::TranslateButton(const SDL_MouseButtonEvent& button, bool down,
                                         std::vector<Message>* out) {
  uint32_t flag = 0;
  MessageKind press = MessageKind::None, release = MessageKind::None, twice = MessageKind::None;
  switch (button.button) {
    case SDL_BUTTON_LEFT:
      flag = MouseKeyLeft;
      press = MessageKind::LButtonDown, release = MessageKind::LButtonUp,
      twice = MessageKind::LButtonDoubleClick;
      break;
    case SDL_BUTTON_RIGHT:
      flag = MouseKeyRight;
      press = MessageKind::RButtonDown, release = MessageKind::RButtonUp,
      twice = MessageKind::RButtonDoubleClick;
      break;
    case SDL_BUTTON_MIDDLE:
      flag = MouseKeyMiddle;
      press = MessageKind::MButtonDown, release = MessageKind::MButtonUp,
      twice = MessageKind::MButtonDoubleClick;
      break;
    default:
      return;  // side buttons have no message here
  }
  // Updated before MouseKeys is read, so a press includes its own button in the message's flags
  // and a release doesn't.
  if (down) {
    m_buttons |= flag;
  } else {
    m_buttons &= ~flag;
  }
  Message message;
  // Every second click of a series is a double click; the third starts a new pair.
  const bool doubleClick = down && button.clicks >= 2 && button.clicks % 2 == 0;
  // In a quick series of four clicks, the presses go out as press, double click, press, double
  // click. A double click replaces the press message, and each release is an ordinary one.
  message.kind = down ? (doubleClick ? twice : press) : release;
  message.window = m_lookup(button.windowID);
  message.x = button.x;
  message.y = button.y;
  message.mouseKeys = MouseKeys();
  out->push_back(message);
}

void SdlEventTranslator::TranslateWheel(const SDL_MouseWheelEvent& wheel,
                                        std::vector<Message>* out) {
  // The precise value carries fractions of a notch; the whole-number field is used when it is
  // zero.
  double notches =
      wheel.preciseY != 0.0f ? static_cast<double>(wheel.preciseY) : static_cast<double>(wheel.y);
  // SDL reports flipped ("natural") scrolling with the sign reversed, so this restores the usual
  // direction.
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  if (notches == 0.0) return;
  // Smooth wheels and touch pads send fractions of a notch; the engine takes every
  // message as a whole step, so fractions gather until they make one.
  if ((notches > 0) != (m_wheelRest > 0)) m_wheelRest = 0;
  // The line above drops the rest when the direction changes, so old upward fractions don't hold
  // back a downward scroll. Four events of 0.25 notch add up to one kWheelDelta; the first three
  // send nothing.
  m_wheelRest += notches * kWheelDelta;
  // The half-unit margin lets fractions whose sum falls just short of a step through rounding
  // still count as one.
  if (std::abs(m_wheelRest) < kWheelDelta - 0.5) return;
  // The sum is sent whole, not cut to a multiple of kWheelDelta: a single event of 1.5 notches
  // goes out as one message of 1.5 steps. The clamp keeps it within a signed 16-bit range.
  const long delta = std::lround(std::clamp(m_wheelRest, -32768.0, 32767.0));
  // The message took the full sum, so nothing is carried over to the next one.
  m_wheelRest = 0;
  Message message;
  message.kind = MessageKind::MouseWheel;
  message.window = m_lookup(wheel.windowID);
  message.wheelDelta = static_cast<int32_t>(delta);
  int left = 0, top = 0;
  // SDL gives the pointer relative to the window, and adding the window's origin makes it a screen
  // position: (20, 30) in a window at (100, 50) becomes (120, 80). With no window or no origin
  // callback the position stays relative.
  if (message.window && m_origin) m_origin(message.window, &left, &top);
  message.x = wheel.mouseX + left;
  message.y = wheel.mouseY + top;
  message.mouseKeys = MouseKeys();
  out->push_back(message);
}

void SdlEventTranslator::TranslateWindow(const SDL_WindowEvent& event, std::vector<Message>* out) {
  Message message;
  message.window = m_lookup(event.windowID);
  // Null when no native callback was given or the window isn't known; cases that query SDL must
  // check it first.
  SDL_Window* native = m_native && message.window ? m_native(message.window) : nullptr;
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      message.kind = MessageKind::Paint;
      break;
    case SDL_WINDOWEVENT_MOVED:
      message.kind = MessageKind::Move;
      message.x = event.data1;
      message.y = event.data2;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      message.kind = MessageKind::Size;
      message.width = event.data1;
      message.height = event.data2;
      // The size event doesn't say why the size changed, so the window's flags tell a maximized
      // window from a plain resize.
      if (native && (SDL_GetWindowFlags(native) & SDL_WINDOW_MAXIMIZED)) {
        message.sizeKind = SizeKind::Maximized;
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      message.kind = MessageKind::Size;
      // Width and height keep their defaults here, so receivers should go by sizeKind.
      message.sizeKind = SizeKind::Minimized;
      break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
      // The desktop system asks the window procedure before maximising; here the window
      // manager has done it already, so the request follows the new size.
      if (!native) return;
      message.kind = MessageKind::Size;
      message.sizeKind = SizeKind::Maximized;
      SDL_GetWindowSize(native, &message.width, &message.height);
      // Both messages are queued here in order, and the return below skips the shared push at the
      // end, which would send the Size twice.
      out->push_back(message);
      Message command;
      command.kind = MessageKind::SysCommand;
      command.window = message.window;
      command.sysCommand = SysCommand::Maximize;
      out->push_back(command);
      return;
    }
    case SDL_WINDOWEVENT_RESTORED:
      // The event carries no size, so without a native window to ask there is nothing to report.
      if (!native) return;
      message.kind = MessageKind::Size;
      SDL_GetWindowSize(native, &message.width, &message.height);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      message.kind = MessageKind::Activate;
      message.active = true;
      message.minimized = native && (SDL_GetWindowFlags(native) & SDL_WINDOW_MINIMIZED);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      message.kind = MessageKind::Activate;
      message.active = false;
      message.minimized = native && (SDL_GetWindowFlags(native) & SDL_WINDOW_MINIMIZED);
      // Releases that happen while another window has the focus don't arrive here. After Alt+Tab,
      // m_leftAlt would stay set and TranslateText would drop typed text as shortcuts.
      Reset();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      message.kind = MessageKind::Close;
      break;
    default:
      // Other window events send nothing; breaking instead would queue a message whose kind was
      // never set.
      return;
  }
  out->push_back(message);
}

}  // namespace plat
