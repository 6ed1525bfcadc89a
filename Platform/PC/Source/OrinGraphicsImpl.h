#pragma once
// OrinGraphicsImpl: the platform implementation behind the graphics facade. It owns
// the main window, the Direct3D object and device, the antialiased line, the default
// camera of the sky box and the frame's state (rendering, screenshot request, saved
// depth-stencil surface, locked back buffer). Main thread only.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"

class OrinPlatform;
namespace zorn {
class camera;
}

class OrinGraphicsImpl {
 public:
  explicit OrinGraphicsImpl(OrinPlatform* platform);
  ~OrinGraphicsImpl();
  OrinGraphicsImpl(const OrinGraphicsImpl&) = delete;
  OrinGraphicsImpl& operator=(const OrinGraphicsImpl&) = delete;

  int16_t Initialise(int resolution, int16_t iconId);
  int16_t Shutdown();
  int16_t CreateAppWindow(int16_t iconId);
  int16_t CreateDirect3D();
  int16_t CreateDevice();
  void LogCaps(const D3DCAPS9& caps);
  void RegisterDisplayOptions();

  void RenderFrame();
  void OnDeviceLost();
  void OnDeviceReset();
  void SetShadowPass(bool on);
  void RequestScreenshot() { m_screenshotRequested = true; }
  // Writes the whole back buffer to the first free "Screen%03d.bmp"; false when no file
  // was written.
  bool SaveScreenshot();

  void* LockBackBuffer(int* pitch);
  void* LockBackBufferRect(int x, int y, int width, int height, int* pitch);
  void UnlockBackBuffer();
  void Clear();
  void ClearRects(int count, const int16_t* rects);
  void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, float width);
  void DrawLines(const int16_t* points, int count, uint32_t colour, float width);
  void DrawRect(int x, int y, int width, int height, uint32_t colour, float lineWidth);

  int16_t ApplyResolution();
  int16_t SetWindowed();
  int16_t SetFullscreen();
  // Rows 23 down to 0: the first that fits the desktop size of the window metrics; 5
  // when none fits.
  static int LargestFittingResolution();
  void OnResolutionChanged(int previousAspectClass);
  void GetScreenOffset(int aspectClass, int16_t offset[2]) const;
  int GetDesktopDepth() const;
  static bool IsResolutionSupported(int row);
  static int ChooseDefaultResolution(int aspectClass);

  bool IsInitialised() const { return m_initialised; }
  int GetResolution() const { return m_resolution; }
  const boost::shared_ptr<zorn::camera>& GetCamera() const { return m_camera; }
  ID3DXLine* GetLine() const { return m_line; }

 private:
  // The format of the locked back buffer, for reading its pixels.
  D3DFORMAT BackBufferFormat() const;

  OrinPlatform* m_platform;
  bool m_initialised = false;
  int16_t m_resolution = 0;
  int16_t m_width = 0;
  int16_t m_height = 0;
  plat::WindowHandle m_window = nullptr;
  IDirect3D9* m_direct3d = nullptr;
  IDirect3DDevice9* m_device = nullptr;
  D3DDISPLAYMODE m_desktopMode{};
  IDirect3DSurface9* m_savedDepthStencil = nullptr;
  ID3DXLine* m_line = nullptr;
  IDirect3DSurface9* m_lockedBackBuffer = nullptr;
  bool m_rendering = false;
  bool m_screenshotRequested = false;
  bool m_classRegistered = false;
  boost::shared_ptr<zorn::camera> m_camera;
};
