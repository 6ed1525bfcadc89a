#pragma once
// The window procedure of the one game window (class "Orin8Window") and the single
// message-pump step of the main loop. The procedure turns window messages into calls
// on the application object's hooks (activation, destruction, the 50 ms tick, and the
// keys, mouse, wheel, timer and pads it hands on to the input service), on the "screen"
// option (full screen and windowed) and on the graphics layer (a locked session is
// handled as a lost device).

#include <cstdint>

#include "compat/window/Window.h"
#include "zorn/GraphicsGlobals.h"

plat::MessageResult OrinWinProc(const plat::Message& message);

// 0: one message dispatched, 1: idle (no message waiting), 2: quit received (which also
// raises the platform's quit flag, so the main loop ends whoever took the quit).
int xPumpMessage();
void xCaptureMouse();
// Mode 1: the window's left and top and the platform's windowed flag (only with a
// window); any other mode: the frame, caption and screen sizes.
void xUpdateWindowMetrics(int mode);
// The next Destroy message only clears this request.
void xIgnoreNextWindowDestroy();
// A point of the window's client area made a point of the virtual screen, by the client
// area's size (the frame is stretched over it).
void xScaleMouseToVirtual(int* x, int* y);
// The millisecond counter the pad update is given (the window layer's clock).
uint32_t xTimeGetTime();
