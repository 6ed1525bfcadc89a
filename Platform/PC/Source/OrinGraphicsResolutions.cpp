// The resolution and screen-mode half of OrinGraphicsImpl: the start-up choice of a
// resolution row, adapter support, applying a new row and switching between windowed
// and full screen, and the shift of open menus when the aspect class changes.

#include "Platform/PC/Source/OrinGraphicsImpl.h"
#include "Platform/PC/Source/OrinWinProc.h"
#include "app/OrinPlatform.h"
#include "compat/window/Window.h"
#include "foundation/Debug.h"
#include "ui/Desktop.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/OrinGraphics.h"
#include "zorn/Resolutions.h"

int OrinGraphicsImpl::LargestFittingResolution() {
  const WindowMetrics& metrics = xGetWindowMetrics();
  for (int row = kResolutionCount - 1; row >= 0; --row) {
    const ResolutionRow& info = GetResolutionInfo(row);
    if (info.width <= metrics.screenWidth && info.height <= metrics.screenHeight) return row;
  }
  return 5;
}

bool OrinGraphicsImpl::IsResolutionSupported(int row) {
  IDirect3D9* direct3d = zorn::get_direct3d();
  IDirect3D9* temporary = nullptr;
  if (!direct3d) {
    temporary = Direct3DCreate9(32);
    if (!temporary) return false;
    direct3d = temporary;
  }
  const ResolutionRow& info = GetResolutionInfo(row);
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

int OrinGraphicsImpl::ChooseDefaultResolution(int aspectClass) {
  const plat::FrameMetrics frame = plat::GetFrameMetrics();
  if (frame.screenWidth <= 0 || frame.screenHeight <= 0) return 5;
  xDebugPrintf("width: %d, height: %d\n", frame.screenWidth, frame.screenHeight);
  WindowMetrics& metrics = xGetWindowMetrics();
  metrics.screenWidth = static_cast<int16_t>(frame.screenWidth);
  metrics.screenHeight = static_cast<int16_t>(frame.screenHeight);
  const int largest = LargestFittingResolution();
  const ResolutionRow& fitting = GetResolutionInfo(largest);
  if (fitting.id >= 0 && fitting.width == frame.screenWidth && fitting.height == frame.screenHeight)
    return largest;
  const int wanted = aspectClass == -1
                         ? xGetPlatform()->GetAspectClass(frame.screenWidth, frame.screenHeight)
                         : aspectClass;
  for (int row = kUnknownResolution; row >= 6; --row) {
    if (GetResolutionInfo(row).aspectClass == wanted && IsResolutionSupported(row)) return row;
  }
  return 5;
}

int16_t OrinGraphicsImpl::ApplyResolution() {
  if (m_platform->GetResolution() == m_resolution) return 0;
  const int previousClass = GetResolutionInfo(m_resolution).aspectClass;
  if (m_window) {
    plat::SetWindowSize(m_window, m_platform->GetWidth(), m_platform->GetHeight());
  }
  OnDeviceLost();
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.BackBufferWidth = static_cast<UINT>(m_platform->GetWidth());
  parameters.BackBufferHeight = static_cast<UINT>(m_platform->GetHeight());
  xDebugPrintf("Attempting to set resolution to %d x %d\n", m_platform->GetWidth(),
               m_platform->GetHeight());
  xDebugPrintf("Currently %s \n", m_platform->IsWindowed() ? "Windowed" : "Fullscreen");
  const HRESULT hr = m_device ? m_device->Reset(&parameters) : E_FAIL;
  ASSERTF(hr == D3D_OK, "Unable to change resolution. =( (hr=%0X)", static_cast<unsigned>(hr));
  // The new parameters are kept either way: a failed reset is tried again by the next
  // frame with them, so the platform's row and the device agree once it succeeds.
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  OnResolutionChanged(previousClass);
  m_resolution = static_cast<int16_t>(m_platform->GetResolution());
  m_width = static_cast<int16_t>(m_platform->GetWidth());
  m_height = static_cast<int16_t>(m_platform->GetHeight());
  return hr == D3D_OK ? 0 : OrinGraphics::kResetFailed;
}

int16_t OrinGraphicsImpl::SetWindowed() {
  if (m_window) {
    plat::SetFullscreen(m_window, false);
    xUpdateWindowMetrics(0);
    const WindowMetrics& metrics = xGetWindowMetrics();
    plat::SetWindowPosition(m_window, 0, 0);
    plat::SetWindowSize(
        m_window, m_platform->GetWidth() + 2 * metrics.dialogFrameWidth,
        m_platform->GetHeight() + metrics.frameAndCaptionHeight + metrics.dialogFrameHeight);
    xGetWindowMetrics().left = 0;
    xGetWindowMetrics().top = 0;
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
  if (!m_device || FAILED(m_device->Reset(&parameters))) return OrinGraphics::kResetFailed;
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  return 0;
}

int16_t OrinGraphicsImpl::SetFullscreen() {
  if (m_window) {
    plat::SetWindowSize(m_window, m_platform->GetWidth(), m_platform->GetHeight());
    plat::SetFullscreen(m_window, true);
  }
  OnDeviceLost();
  D3DPRESENT_PARAMETERS parameters = zorn::present_parameters();
  parameters.Windowed = FALSE;
  parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
  parameters.FullScreen_RefreshRateInHz = 0;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  if (!m_device || FAILED(m_device->Reset(&parameters))) return OrinGraphics::kResetFailed;
  zorn::present_parameters() = parameters;
  OnDeviceReset();
  return 0;
}

void OrinGraphicsImpl::GetScreenOffset(int aspectClass, int16_t offset[2]) const {
  xScreenOffsetOfClass(aspectClass, m_platform->GetPlatformName(), offset);
}

void OrinGraphicsImpl::OnResolutionChanged(int previousAspectClass) {
  const int currentClass = GetResolutionInfo(m_platform->GetResolution()).aspectClass;
  if (currentClass == previousAspectClass) return;
  int16_t before[2];
  int16_t after[2];
  GetScreenOffset(previousAspectClass, before);
  GetScreenOffset(currentClass, after);
  if (before[0] == after[0] && before[1] == after[1]) return;
  cDesktop* desktop = cDesktop::GetInstance();
  desktop->OffsetAllMenus(-before[0], 0);
  desktop->ReloadAllMenus();
  desktop->OffsetAllMenus(after[0], after[1]);
}
