#pragma once
// OrinGraphics: the one object through which the shell, the input service, the stock
// menus and the script API reach the screen. It owns the main window ("Orin8Window"),
// the Direct3D object and device, the antialiased line and the sky box's default
// camera. It is a thin facade: every operation forwards to the platform
// implementation OrinGraphicsImpl. Result codes: 0 success; 0xFFFF when the window,
// the Direct3D object or the device can not be created; 3 when the sprite batcher's
// device objects can not be created; 28 when the line can not be created; 23 when a
// screen-mode or resolution switch can not reset the device. Main thread only.

#include <cstdint>

class OrinGraphicsImpl;
class OrinPlatform;

class OrinGraphics {
 public:
  static constexpr int16_t kOk = 0;
  static constexpr int16_t kSpriteFailed = 3;
  static constexpr int16_t kResetFailed = 23;
  static constexpr int16_t kLineFailed = 28;
  static constexpr int16_t kCreateFailed = static_cast<int16_t>(0xFFFF);

  // Allocates the implementation for the platform.
  static OrinGraphics* Create(OrinPlatform* platform);
  ~OrinGraphics();
  OrinGraphics(const OrinGraphics&) = delete;
  OrinGraphics& operator=(const OrinGraphics&) = delete;

  int16_t Initialise(int resolution, int16_t iconId);
  int16_t Shutdown();
  void RenderFrame();

  int16_t ApplyResolution();
  int16_t SetWindowed();
  int16_t SetFullscreen();
  bool IsWindowed() const;
  int GetDesktopDepth() const;
  void SetShadowPass(bool on);
  void RequestScreenshot();
  void* LockBackBuffer(int* pitch);
  void* LockBackBufferRect(int x, int y, int width, int height, int* pitch);
  void UnlockBackBuffer();
  void Clear();
  // (x, y, width, height) 16-bit quadruples; at most 15.
  void ClearRects(int count, const int16_t* rects);
  void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, float width);
  void DrawLinePoints(uint32_t from, uint32_t to, uint32_t colour, float width);
  void DrawPoint(int x, int y, uint32_t colour);
  // (x, y) 16-bit pairs; at most 256 points.
  void DrawLines(const int16_t* points, int count, uint32_t colour, float width);
  void DrawRect(int x, int y, int width, int height, uint32_t colour, float lineWidth);
  void DrawRectLines(uint32_t corner, uint32_t size, uint32_t colour, float lineWidth);
  void GetScreenOffset(int aspectClass, int16_t offset[2]) const;
  void GetCurrentScreenOffset(int16_t offset[2]) const;
  void OnResolutionChanged(int previousAspectClass);
  void PulseFade(int) {}
  void FadeToBlack() {}
  void FadeFromBlack() {}
  bool IsFading() const { return false; }
  bool IsInTransition() const { return false; }

  // Usable before the graphics object exists.
  static bool IsResolutionSupported(int row);
  // -1: the desktop's aspect class.
  static int ChooseDefaultResolution(int aspectClass);

  OrinGraphicsImpl* GetImpl() const { return m_impl; }

 private:
  explicit OrinGraphics(OrinGraphicsImpl* impl) : m_impl(impl) {}
  OrinGraphicsImpl* m_impl;
};
