/*
 * Holds the installed graphics object and the drawing and resolution rules shared by every
 * implementation. Lines, packed lines and points all pass through DrawLine, whose alpha test
 * guards the virtual DrawVisibleLine. The static functions pick a resolution row from the shared
 * window metrics and the adapter's mode list. ChooseDefaultResolution refreshes the desktop sizes
 * in those metrics; the fitting functions only read them, so their answers are as current as the
 * last write.
 */
#include "zorn/OrinGraphics.h"

#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/PlatformFacts.h"
#include "zorn/Resolutions.h"

namespace {
OrinGraphics* g_graphics = nullptr;
}  // namespace

OrinGraphics* xGetGraphics() { return g_graphics; }
void xSetGraphics(OrinGraphics* graphics) { g_graphics = graphics; }

OrinGraphics::~OrinGraphics() {
  // Only the installed object clears the pointer, so destroying an old object after its successor
  // was installed leaves the successor reachable.
  if (g_graphics == this) g_graphics = nullptr;
}

bool OrinGraphics::IsWindowed() const { return zorn::present_parameters().Windowed != FALSE; }

void OrinGraphics::DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) {
  if ((colour >> 24) == 0) return;
  DrawVisibleLine(x1, y1, x2, y2, colour, width);
}

void OrinGraphics::DrawLinePoints(uint32_t from, uint32_t to, uint32_t colour, float width) {
  // The casts to int16_t restore the sign of each half, so negative coordinates survive packing:
  // 0x0010FFFF gives x -1 and y 16.
  DrawLine(static_cast<int16_t>(from & 0xFFFF), static_cast<int16_t>(from >> 16),
           static_cast<int16_t>(to & 0xFFFF), static_cast<int16_t>(to >> 16), colour, width);
}

void OrinGraphics::DrawPoint(int x, int y, uint32_t colour) { DrawLine(x, y, x, y, colour, 1.0f); }

void OrinGraphics::DrawRectLines(uint32_t corner, uint32_t size, uint32_t colour, float lineWidth) {
  DrawRect(static_cast<int16_t>(corner & 0xFFFF), static_cast<int16_t>(corner >> 16),
           static_cast<int16_t>(size & 0xFFFF), static_cast<int16_t>(size >> 16), colour,
           lineWidth);
}

void OrinGraphics::GetCurrentScreenOffset(int16_t offset[2]) const {
  GetScreenOffset(GetResolutionInfo(GetResolution()).aspectClass, offset);
}

int OrinGraphics::LargestFittingResolution() {
  const WindowMetrics& metrics = xGetWindowMetrics();
  for (int row = kResolutionCount - 1; row >= 0; --row) {
    const ResolutionRow& info = GetResolutionInfo(row);
    if (info.width <= metrics.screenWidth && info.height <= metrics.screenHeight) return row;
  }
  return 5;
}

bool OrinGraphics::IsWindowFitting(int row) {
  const ResolutionRow& info = GetResolutionInfo(row);
  if (info.id < 0) return false;
  const WindowMetrics& metrics = xGetWindowMetrics();
  // A usable size of 0 or less is replaced by the full screen size, in each direction separately.
  const int usableWidth = metrics.usableWidth > 0 ? metrics.usableWidth : metrics.screenWidth;
  const int usableHeight = metrics.usableHeight > 0 ? metrics.usableHeight : metrics.screenHeight;
  // The side frame counts twice: with a dialogFrameWidth of 3, row 11 needs 1024 + 6 = 1030 usable
  // pixels across.
  return info.width + 2 * metrics.dialogFrameWidth <= usableWidth &&
         info.height + metrics.frameAndCaptionHeight + metrics.dialogFrameHeight <= usableHeight;
}

int OrinGraphics::LargestFittingWindow() {
  for (int row = kResolutionCount - 1; row >= 5; --row) {
    // Rows 6, 7 and 10 (and those below 5) are never offered: a window falls back on none.
    if (row == 6 || row == 7 || row == 10) continue;
    if (IsWindowFitting(row)) return row;
  }
  return 5;
}

bool OrinGraphics::IsResolutionSupported(int row) {
  IDirect3D9* direct3d = zorn::get_direct3d();
  // Set only when this function creates its own Direct3D object; the shared one is borrowed and
  // must not be released here.
  IDirect3D9* temporary = nullptr;
  if (!direct3d) {
    temporary = Direct3DCreate9(32);
    if (!temporary) return false;
    direct3d = temporary;
  }
  const ResolutionRow& info = GetResolutionInfo(row);
  // The unknown row has size 0 x 0, so 640 x 480 is looked up in its place.
  const UINT width = info.id < 0 ? 640 : static_cast<UINT>(info.width);
  const UINT height = info.id < 0 ? 480 : static_cast<UINT>(info.height);
  bool supported = false;
  const UINT modes = direct3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  for (UINT i = 0; i < modes && !supported; ++i) {
    D3DDISPLAYMODE mode{};
    if (SUCCEEDED(direct3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode))) {
      supported = mode.Width == width && mode.Height == height;
    }
  }
  if (temporary) temporary->Release();
  return supported;
}

int OrinGraphics::ChooseDefaultResolution(int aspectClass) {
  const plat::FrameMetrics frame = plat::GetFrameMetrics();
  if (frame.screenWidth <= 0 || frame.screenHeight <= 0) return 5;
  xDebugPrintf("width: %d, height: %d\n", frame.screenWidth, frame.screenHeight);
  WindowMetrics& metrics = xGetWindowMetrics();
  // Written before LargestFittingResolution runs, since that reads the desktop size from these
  // metrics.
  metrics.screenWidth = static_cast<int16_t>(frame.screenWidth);
  metrics.screenHeight = static_cast<int16_t>(frame.screenHeight);
  metrics.usableWidth = static_cast<int16_t>(frame.usableWidth);
  metrics.usableHeight = static_cast<int16_t>(frame.usableHeight);
  const int largest = LargestFittingResolution();
  const ResolutionRow& fitting = GetResolutionInfo(largest);
  if (fitting.id >= 0 && fitting.width == frame.screenWidth && fitting.height == frame.screenHeight)
    return largest;
  const int wanted =
      aspectClass == -1 ? xGetPlatformFacts()->GetAspectClass(frame.screenWidth, frame.screenHeight)
                        : aspectClass;
  // The unknown row's class of -1 never equals wanted, so the search in effect starts at row 23.
  // On a 1280 x 1024 desktop with aspectClass -1, wanted is 2 and row 16 is returned if the
  // adapter lists it.
  for (int row = kUnknownResolution; row >= 6; --row) {
    if (GetResolutionInfo(row).aspectClass == wanted && IsResolutionSupported(row)) return row;
  }
  return 5;
}
