#pragma once
// The handler functions of the script menu classes ("Menu", "cGameMenu"): for each
// handler, Call<name> is what a script calls (the virtual handler, so a script class's
// own member runs) and Default<name> the behaviour of the engine class M that a script
// class reaches when it leaves the handler out. Flags are booleans on the script side;
// pointer positions are held at screen coordinates.
// DefineForwarded registers the handlers that both classes forward to their scripts.

#include <cstdint>

#include "foundation/CheckedMath.h"
#include "foundation/String.h"

template <class M>
struct MenuHandlerBindings {
  // A pointer position from a script, held at the 16-bit range of screen coordinates that
  // the menus compute with (a widget's place plus the position must not overflow).
  static int32_t Coordinate(int32_t value) { return checked::ClampToInt16(value); }

#define VANTRELL_MENU_HANDLER(name, params, args)                       \
  static int32_t Call##name(M& self params) { return self.name(args); } \
  static int32_t Default##name(M& self params) { return self.M::name(args); }
#define VANTRELL_ARGS(...) __VA_ARGS__

  VANTRELL_MENU_HANDLER(OnDraw, VANTRELL_ARGS(, int32_t time), VANTRELL_ARGS(time))
  VANTRELL_MENU_HANDLER(OnTimer, VANTRELL_ARGS(, int32_t time), VANTRELL_ARGS(time))
  VANTRELL_MENU_HANDLER(OnKey, VANTRELL_ARGS(, int32_t key), VANTRELL_ARGS(key))
  VANTRELL_MENU_HANDLER(OnMouseMove, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y, bool plain),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y), plain ? 1 : 0))
  VANTRELL_MENU_HANDLER(OnMouseEnter, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y)))
  VANTRELL_MENU_HANDLER(OnMouseLeave, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y)))
  VANTRELL_MENU_HANDLER(OnMouseDoubleClick, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y)))
  VANTRELL_MENU_HANDLER(OnMouseLeftButton,
                        VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y, bool up),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y), up ? 1 : 0))
  VANTRELL_MENU_HANDLER(OnMouseRightButton,
                        VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y, bool up),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y), up ? 1 : 0))
  VANTRELL_MENU_HANDLER(OnMouseCenterButton,
                        VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y, bool up),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y), up ? 1 : 0))
  VANTRELL_MENU_HANDLER(OnMouseWheel, VANTRELL_ARGS(, int32_t id, bool forward),
                        VANTRELL_ARGS(id, forward ? 1 : 0))
  VANTRELL_MENU_HANDLER(OnButton, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y)))
  VANTRELL_MENU_HANDLER(OnButtonHelp, VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y)))
  VANTRELL_MENU_HANDLER(OnButtonAvailable,
                        VANTRELL_ARGS(, int32_t id, int32_t x, int32_t y, bool available),
                        VANTRELL_ARGS(id, Coordinate(x), Coordinate(y), available))
  VANTRELL_MENU_HANDLER(OnEditor, VANTRELL_ARGS(, int32_t id, const cString& text),
                        VANTRELL_ARGS(id, text))
  VANTRELL_MENU_HANDLER(OnListbox, VANTRELL_ARGS(, int32_t id, int32_t value),
                        VANTRELL_ARGS(id, value))
  VANTRELL_MENU_HANDLER(OnListboxDoubleClick, VANTRELL_ARGS(, int32_t id, int32_t value),
                        VANTRELL_ARGS(id, value))
  VANTRELL_MENU_HANDLER(OnScrollbar, VANTRELL_ARGS(, int32_t id, int32_t value),
                        VANTRELL_ARGS(id, value))
  VANTRELL_MENU_HANDLER(OnDroplist, VANTRELL_ARGS(, int32_t id, int32_t value),
                        VANTRELL_ARGS(id, value))
  VANTRELL_MENU_HANDLER(OnOpen, VANTRELL_ARGS(), VANTRELL_ARGS())
  VANTRELL_MENU_HANDLER(OnClose, VANTRELL_ARGS(), VANTRELL_ARGS())
  VANTRELL_MENU_HANDLER(OnLoseFocus, VANTRELL_ARGS(), VANTRELL_ARGS())
  VANTRELL_MENU_HANDLER(OnGainFocus, VANTRELL_ARGS(), VANTRELL_ARGS())
  VANTRELL_MENU_HANDLER(OnGamepadButton, VANTRELL_ARGS(, int32_t a, int32_t b, int32_t c),
                        VANTRELL_ARGS(a, b, c))
  VANTRELL_MENU_HANDLER(OnGamepadSlider, VANTRELL_ARGS(, int32_t a, int32_t b, int32_t c),
                        VANTRELL_ARGS(a, b, c))
  VANTRELL_MENU_HANDLER(OnGamepadDPad, VANTRELL_ARGS(, int32_t a, int32_t b, int32_t c, int32_t d),
                        VANTRELL_ARGS(a, b, c, d))
  VANTRELL_MENU_HANDLER(OnGamepadJoystick,
                        VANTRELL_ARGS(, int32_t a, int32_t b, int32_t c, int32_t d),
                        VANTRELL_ARGS(a, b, c, d))
  VANTRELL_MENU_HANDLER(OnGamepadMotion, VANTRELL_ARGS(, int32_t a, int32_t b, int32_t c),
                        VANTRELL_ARGS(a, b, c))

#undef VANTRELL_ARGS
#undef VANTRELL_MENU_HANDLER

  static void CallOnRefresh(M& self) { self.OnRefresh(); }
  static void DefaultOnRefresh(M& self) { self.M::OnRefresh(); }

  // The 26 handlers both script menu classes forward (all but the double click, the
  // centre button and the wheel).
  template <class Class>
  static void DefineForwarded(Class& c) {
    using H = MenuHandlerBindings;
    c.def("OnOpen", &H::CallOnOpen, &H::DefaultOnOpen)
        .def("OnClose", &H::CallOnClose, &H::DefaultOnClose)
        .def("OnGainFocus", &H::CallOnGainFocus, &H::DefaultOnGainFocus)
        .def("OnLoseFocus", &H::CallOnLoseFocus, &H::DefaultOnLoseFocus)
        .def("OnRefresh", &H::CallOnRefresh, &H::DefaultOnRefresh)
        .def("OnDraw", &H::CallOnDraw, &H::DefaultOnDraw)
        .def("OnTimer", &H::CallOnTimer, &H::DefaultOnTimer)
        .def("OnKey", &H::CallOnKey, &H::DefaultOnKey)
        .def("OnButton", &H::CallOnButton, &H::DefaultOnButton)
        .def("OnButtonHelp", &H::CallOnButtonHelp, &H::DefaultOnButtonHelp)
        .def("OnButtonAvailable", &H::CallOnButtonAvailable, &H::DefaultOnButtonAvailable)
        .def("OnEditor", &H::CallOnEditor, &H::DefaultOnEditor)
        .def("OnListbox", &H::CallOnListbox, &H::DefaultOnListbox)
        .def("OnListboxDoubleClick", &H::CallOnListboxDoubleClick, &H::DefaultOnListboxDoubleClick)
        .def("OnScrollbar", &H::CallOnScrollbar, &H::DefaultOnScrollbar)
        .def("OnDroplist", &H::CallOnDroplist, &H::DefaultOnDroplist)
        .def("OnMouseMove", &H::CallOnMouseMove, &H::DefaultOnMouseMove)
        .def("OnMouseEnter", &H::CallOnMouseEnter, &H::DefaultOnMouseEnter)
        .def("OnMouseLeave", &H::CallOnMouseLeave, &H::DefaultOnMouseLeave)
        .def("OnMouseLeftButton", &H::CallOnMouseLeftButton, &H::DefaultOnMouseLeftButton)
        .def("OnMouseRightButton", &H::CallOnMouseRightButton, &H::DefaultOnMouseRightButton)
        .def("OnGamepadButton", &H::CallOnGamepadButton, &H::DefaultOnGamepadButton)
        .def("OnGamepadDPad", &H::CallOnGamepadDPad, &H::DefaultOnGamepadDPad)
        .def("OnGamepadSlider", &H::CallOnGamepadSlider, &H::DefaultOnGamepadSlider)
        .def("OnGamepadJoystick", &H::CallOnGamepadJoystick, &H::DefaultOnGamepadJoystick)
        .def("OnGamepadMotion", &H::CallOnGamepadMotion, &H::DefaultOnGamepadMotion);
  }
};
