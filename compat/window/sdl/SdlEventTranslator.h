#pragma once
// Turns SDL events into the window layer's message records: virtual-key codes with the
// extended-key bit, system keys while Alt is held, characters as UTF-16 units, mouse
// buttons with double clicks, the wheel in 120ths of a notch, activation, size, close.
// It keeps its own modifier and button state, because events pushed into SDL's queue do
// not update SDL's tables. Used by the SDL window backend; tests drive it directly.

#include "compat/window/Message.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Virtual-key code of an SDL key (0 for keys the desktop system has no code for);
// *extended receives the extended-key bit.
uint32_t VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode, bool* extended);

// Appends the UTF-16 units of a UTF-8 text; malformed bytes become U+FFFD.
void AppendUtf16(const char* utf8, std::u16string* out);

class SdlEventTranslator {
 public:
  // Finds the window of an SDL window id; 0 or an unknown id gives the main window.
  using WindowLookup = std::function<WindowHandle(uint32_t sdlWindowId)>;
  // Screen position of a window's client origin (for wheel messages).
  using WindowOrigin = std::function<void(WindowHandle, int* x, int* y)>;

  // The SDL window of a window (for its size and state flags); may be empty.
  using WindowNative = std::function<SDL_Window*(WindowHandle)>;

  SdlEventTranslator(WindowLookup lookup, WindowOrigin origin, WindowNative native = nullptr);

  void Translate(const SDL_Event& event, std::vector<Message>* out);

  // Forgets held keys and buttons (after the focus was lost).
  void Reset();

 private:
  void TranslateKey(const SDL_KeyboardEvent& key, bool down, std::vector<Message>* out);
  void TranslateText(const SDL_TextInputEvent& text, std::vector<Message>* out);
  void TranslateButton(const SDL_MouseButtonEvent& button, bool down, std::vector<Message>* out);
  void TranslateWheel(const SDL_MouseWheelEvent& wheel, std::vector<Message>* out);
  void TranslateWindow(const SDL_WindowEvent& window, std::vector<Message>* out);
  uint32_t MouseKeys() const;

  WindowLookup m_lookup;
  WindowOrigin m_origin;
  WindowNative m_native;
  bool m_leftShift = false, m_rightShift = false;
  bool m_leftControl = false, m_rightControl = false;
  bool m_leftAlt = false, m_rightAlt = false;
  uint32_t m_buttons = 0;  // MouseKeyLeft | MouseKeyRight | MouseKeyMiddle
  double m_wheelRest = 0;  // wheel movement not yet reported, in 120ths of a notch
};

}  // namespace plat
