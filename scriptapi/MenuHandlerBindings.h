#pragma once
// The handler functions of the script menu classes ("Menu", "cGameMenu"), one pair for each
// row of ui/MenuHandlers.def: Call<name> is what a script calls (the virtual handler, so a
// script class's own member runs) and Default<name> the behaviour of the engine class M
// that a script class reaches when it leaves the handler out. Flags are booleans on the
// script side; pointer positions are held at screen coordinates.
// DefineForwarded registers the handlers that both classes forward to their scripts,
// DefineForwardedByMenu those that only "Menu" forwards.

#include <cstdint>

#include "foundation/CheckedMath.h"
#include "foundation/String.h"
#include "ui/Menu.h"

template <class M>
struct MenuHandlerBindings {
  // The menu class a script calls the handlers on.
  using Self = M;

  // A pointer position from a script, held at the 16-bit range of screen coordinates that
  // the menus compute with (a widget's place plus the position must not overflow).
  static int32_t ScreenPosition(int32_t value) { return checked::ClampToInt16(value); }

#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, parameters, arguments, toScript, \
                              scriptParameters, fromScript)                                    \
  static result Call##name scriptParameters { return self.name fromScript; }                   \
  static result Default##name scriptParameters { return self.M::name fromScript; }
#include "ui/MenuHandlers.def"

  // The rows FORWARDED and FORWARDED_BY_EACH.
  template <class Class>
  static void DefineForwarded(Class& c) {
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, ...) VANTRELL_BIND_##scripted(name)
#define VANTRELL_BIND_FORWARDED(name) c.def(#name, &Call##name, &Default##name);
#define VANTRELL_BIND_FORWARDED_BY_EACH VANTRELL_BIND_FORWARDED
#define VANTRELL_BIND_FORWARDED_BY_MENU(name)
#include "ui/MenuHandlers.def"
#undef VANTRELL_BIND_FORWARDED
#undef VANTRELL_BIND_FORWARDED_BY_EACH
#undef VANTRELL_BIND_FORWARDED_BY_MENU
  }

  // The rows FORWARDED_BY_MENU.
  template <class Class>
  static void DefineForwardedByMenu(Class& c) {
#define VANTRELL_MENU_HANDLER(result, name, answer, scripted, ...) VANTRELL_BIND_##scripted(name)
#define VANTRELL_BIND_FORWARDED(name)
#define VANTRELL_BIND_FORWARDED_BY_EACH(name)
#define VANTRELL_BIND_FORWARDED_BY_MENU(name) c.def(#name, &Call##name, &Default##name);
#include "ui/MenuHandlers.def"
#undef VANTRELL_BIND_FORWARDED
#undef VANTRELL_BIND_FORWARDED_BY_EACH
#undef VANTRELL_BIND_FORWARDED_BY_MENU
  }
};
