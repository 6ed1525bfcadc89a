#pragma once
// OrinGraphicsImpl: the platform implementation of the graphics facade. It owns the
// main window, the Direct3D object and device, the antialiased line, the default
// camera of the sky box and the frame's state (rendering, screenshot request, saved
// depth-stencil surface, locked back buffer). It reads the platform object through
// its published facts and reaches the application through its hooks. Main thread
// only.

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "compat/d3d9/D3D9.h"
#include "compat/d3dx9/D3DX9.h"
#include "zorn/OrinGraphics.h"

namespace zorn {
class camera;
}

class OrinGraphicsImpl : public OrinGraphics {
 public:
  OrinGraphicsImpl();
  ~OrinGraphicsImpl() override;
  OrinGraphicsImpl(const OrinGraphicsImpl&) = delete;
  OrinGraphicsImpl& operator=(const OrinGraphicsImpl&) = delete;

  int16_t Initialise(int resolution, int16_t iconId) override;
  // With deferred true (before Initialise), Initialise leaves out the scene device (the
  // device object of the graphics layer: its render targets and the shadow and
  // post-process effects, which take long to compile): the window shows its first frame
  // sooner, and CreateSceneDevice makes it later. Nothing that frame draws needs it.
  void DeferSceneDevice(bool deferred) { m_sceneDeviceDeferred = deferred; }
  // Makes the graphics layer's device object (device 0) anew, and readies the default
  // camera for the screen the frame is drawn at.
  void CreateSceneDevice();
  int16_t Shutdown() override;
  int16_t CreateAppWindow(int16_t iconId);
  int16_t CreateDirect3D();
  int16_t CreateDevice();
  void LogCaps(const D3DCAPS9& caps);
  void RenderFrame() override;
  void OnDeviceLost();
  void OnDeviceReset();
  void SetShadowPass(bool on) override;
  void RequestScreenshot() override { m_screenshotRequested = true; }
  // Writes the whole back buffer to the first free "Screen%03d.bmp" of the user's
  // "Screenshots" folder (<documents>/<application>/Screenshots); false when no file was
  // written.
  bool SaveScreenshot();

  void* LockBackBuffer(int* pitch) override;
  void* LockBackBufferRect(int x, int y, int width, int height, int* pitch) override;
  void UnlockBackBuffer() override;
  void Clear() override;
  void ClearRects(int count, const int16_t* rects) override;
  void DrawLines(const int16_t* points, int count, uint32_t colour, float width) override;
  void DrawRect(int x, int y, int width, int height, uint32_t colour, float lineWidth) override;

  int16_t ApplyResolution() override;
  int16_t SetWindowed() override;
  int16_t SetFullscreen() override;
  void OnResolutionChanged(int previousAspectClass) override;
  void GetScreenOffset(int aspectClass, int16_t offset[2]) const override;
  int GetDesktopDepth() const override;

  bool IsInitialised() const { return m_initialised; }
  int GetResolution() const override { return m_resolution; }
  const boost::shared_ptr<zorn::camera>& GetCamera() const { return m_camera; }
  ID3DXLine* GetLine() const { return m_line; }

 protected:
  // The line scaled from the virtual screen to the back buffer.
  void DrawVisibleLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) override;

 private:
  // The format of the locked back buffer, for reading its pixels.
  D3DFORMAT BackBufferFormat() const;
  // Locks the back buffer (the whole of it without a rectangle) with the lock flags;
  // UnlockBackBuffer ends the lock.
  void* LockBackBufferArea(const RECT* rect, DWORD flags, int* pitch);

  bool m_initialised = false;
  bool m_sceneDeviceDeferred = false;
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
  // The window is made hidden and shown with its first frame (see CreateAppWindow).
  bool m_windowShown = false;
  bool m_screenshotRequested = false;
  bool m_classRegistered = false;
  boost::shared_ptr<zorn::camera> m_camera;
};
