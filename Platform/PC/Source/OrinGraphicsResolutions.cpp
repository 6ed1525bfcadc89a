// The resolution and screen-mode half of OrinGraphicsImpl: applying a new row,
// switching between windowed and full screen, and the screen offset's change with the
// aspect class, which the application hears (it moves the open menus). The start-up
// choice of a row and the adapter's support are the facade's (they need no object).

#include "Platform/PC/Source/ApplicationHooks.h"
#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "Platform/PC/Source/OrinWinProc.h"
#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/PlatformFacts.h"
#include "zorn/Resolutions.h"

namespace {
OrinPlatformFacts* Platform() { return xGetPlatformFacts(); }
}  // namespace

int16_t OrinGraphicsImpl::ApplyResolution() {
  if (Platform()->GetResolution() == m_resolution) return 0;
  const int previousClass = GetResolutionInfo(m_resolution).aspectClass;
  if (m_window) {
    plat::SetWindowSize(m_window, Platform()->GetWidth(), Platform()->GetHeight());
    // A window made larger where it stands may reach past the display's edge: it moves back.
    if (Platform()->IsWindowed()) {
      plat::KeepWindowInUsableArea(m_window);
      xUpdateWindowMetrics(1);
    }
  }
  OnDeviceLost();
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.BackBufferWidth = static_cast<UINT>(Platform()->GetWidth());
  parameters.BackBufferHeight = static_cast<UINT>(Platform()->GetHeight());
  xDebugPrintf("Attempting to set resolution to %d x %d\n", Platform()->GetWidth(),
               Platform()->GetHeight());
  xDebugPrintf("Currently %s \n", Platform()->IsWindowed() ? "Windowed" : "Fullscreen");
  const HRESULT hr = m_device ? m_device->Reset(&parameters) : E_FAIL;
  ASSERTF(hr == D3D_OK, "Unable to change resolution. =( (hr=%0X)", static_cast<unsigned>(hr));
  // The new parameters are kept either way: a failed reset is tried again by the next
  // frame with them, so the platform's row and the device agree once it succeeds.
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  OnResolutionChanged(previousClass);
  m_resolution = static_cast<int16_t>(Platform()->GetResolution());
  m_width = static_cast<int16_t>(Platform()->GetWidth());
  m_height = static_cast<int16_t>(Platform()->GetHeight());
  return hr == D3D_OK ? 0 : kResetFailed;
}

int16_t OrinGraphicsImpl::SetWindowed() {
  if (m_window) {
    plat::SetFullscreen(m_window, false);
    xUpdateWindowMetrics(0);
    const WindowMetrics& metrics = xGetWindowMetrics();
    // At the top left of the display's usable area: a window manager's frame (where it is
    // known) and the panels left out, the title bar on the display.
    const plat::FrameMetrics usable = plat::GetFrameMetrics(m_window);
    plat::SetWindowPosition(m_window, usable.usableLeft, usable.usableTop);
    plat::SetWindowSize(
        m_window, Platform()->GetWidth() + 2 * metrics.dialogFrameWidth,
        Platform()->GetHeight() + metrics.frameAndCaptionHeight + metrics.dialogFrameHeight);
    xGetWindowMetrics().left = static_cast<int16_t>(usable.usableLeft);
    xGetWindowMetrics().top = static_cast<int16_t>(usable.usableTop);
  }
  OnDeviceLost();
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.Windowed = TRUE;
  parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.BackBufferFormat = m_desktopMode.Format;
  parameters.EnableAutoDepthStencil = TRUE;
  parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  if (!m_device || FAILED(m_device->Reset(&parameters))) return kResetFailed;
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  return 0;
}

int16_t OrinGraphicsImpl::SetFullscreen() {
  if (m_window) {
    plat::SetWindowSize(m_window, Platform()->GetWidth(), Platform()->GetHeight());
    plat::SetFullscreen(m_window, true);
  }
  OnDeviceLost();
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.Windowed = FALSE;
  parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  if (!m_device || FAILED(m_device->Reset(&parameters))) return kResetFailed;
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  return 0;
}

void OrinGraphicsImpl::GetScreenOffset(int aspectClass, int16_t offset[2]) const {
  xScreenOffsetOfClass(aspectClass, Platform()->GetPlatformName(), offset);
}

void OrinGraphicsImpl::OnResolutionChanged(int previousAspectClass) {
  const int currentClass = GetResolutionInfo(Platform()->GetResolution()).aspectClass;
  if (currentClass == previousAspectClass) return;
  int16_t before[2];
  int16_t after[2];
  GetScreenOffset(previousAspectClass, before);
  GetScreenOffset(currentClass, after);
  if (before[0] == after[0] && before[1] == after[1]) return;
  if (ApplicationHooks* application = xGetApplicationHooks())
    application->OnScreenOffsetChanged(before, after);
}
