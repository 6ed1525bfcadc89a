#pragma once
// OrinGraphics: the one object through which the shell, the input service, the stock
// menus, the world views and the script API reach the screen. It owns the main window
// ("Orin8Window"), the Direct3D object and device, the antialiased line and the sky
// box's default camera. This is its interface: the platform implementation
// (OrinGraphicsImpl, under Platform/PC/Source) is created by the platform object at
// start-up and installed here (xSetGraphics), so every library at or above zorn/
// draws through xGetGraphics without linking the shell. The rules the facade adds of
// its own (the alpha test of lines and points, the packed forms, the screen offset of
// the current row, the fades) are here; everything else is the implementation's.
//
// Result codes: 0 success; 0xFFFF when the window, the Direct3D object or the device
// can not be created; 3 when the sprite batcher's device objects can not be created;
// 28 when the line can not be created; 23 when a screen-mode or resolution switch
// can not reset the device. Main thread only.

#include <cstdint>

class OrinGraphics {
 public:
  static constexpr int16_t kOk = 0;
  static constexpr int16_t kSpriteFailed = 3;
  static constexpr int16_t kResetFailed = 23;
  static constexpr int16_t kLineFailed = 28;
  static constexpr int16_t kCreateFailed = static_cast<int16_t>(0xFFFF);

  OrinGraphics() = default;
  virtual ~OrinGraphics();
  OrinGraphics(const OrinGraphics&) = delete;
  OrinGraphics& operator=(const OrinGraphics&) = delete;

  virtual int16_t Initialise(int resolution, int16_t iconId) = 0;
  virtual int16_t Shutdown() = 0;
  virtual void RenderFrame() = 0;

  virtual int16_t ApplyResolution() = 0;
  virtual int16_t SetWindowed() = 0;
  virtual int16_t SetFullscreen() = 0;
  virtual int GetDesktopDepth() const = 0;
  virtual void SetShadowPass(bool on) = 0;
  virtual void RequestScreenshot() = 0;
  virtual void* LockBackBuffer(int* pitch) = 0;
  virtual void* LockBackBufferRect(int x, int y, int width, int height, int* pitch) = 0;
  virtual void UnlockBackBuffer() = 0;
  virtual void Clear() = 0;
  // (x, y, width, height) 16-bit quadruples; at most 15.
  virtual void ClearRects(int count, const int16_t* rects) = 0;
  // (x, y) 16-bit pairs; at most 256 points; no alpha test.
  virtual void DrawLines(const int16_t* points, int count, uint32_t colour, float width) = 0;
  // The outline as four lines; no alpha test.
  virtual void DrawRect(int x, int y, int width, int height, uint32_t colour, float lineWidth) = 0;
  virtual void GetScreenOffset(int aspectClass, int16_t offset[2]) const = 0;
  virtual void OnResolutionChanged(int previousAspectClass) = 0;
  // The resolution row the window and device were last set up for.
  virtual int GetResolution() const = 0;

  // The process-wide windowed flag of the presentation parameters.
  bool IsWindowed() const;
  // A line in virtual-screen coordinates; nothing is drawn when the colour's alpha
  // byte is 0.
  void DrawLine(int x1, int y1, int x2, int y2, uint32_t colour, float width);
  // Points packed as 16-bit x in the low half and 16-bit y in the high half.
  void DrawLinePoints(uint32_t from, uint32_t to, uint32_t colour, float width);
  void DrawPoint(int x, int y, uint32_t colour);
  void DrawRectLines(uint32_t corner, uint32_t size, uint32_t colour, float lineWidth);
  void GetCurrentScreenOffset(int16_t offset[2]) const;
  // No fades on this platform.
  void PulseFade(int) {}
  void FadeToBlack() {}
  void FadeFromBlack() {}
  bool IsFading() const { return false; }
  bool IsInTransition() const { return false; }

  // Usable before the graphics object exists.
  static bool IsResolutionSupported(int row);
  // -1: the desktop's aspect class.
  static int ChooseDefaultResolution(int aspectClass);
  // Rows 23 down to 0: the first that fits the desktop size of the window metrics; 5
  // when none fits.
  static int LargestFittingResolution();
  // Whether a window of the row fits the desktop's usable area of the window metrics in
  // both directions, its frame included: a window larger than that area has parts off the
  // screen. Rows not of the table (the unknown row) never fit.
  static bool IsWindowFitting(int row);
  // Of the rows a window is offered at (5, 8, 9 and 11 to 23), the last whose window fits;
  // 5 when none does.
  static int LargestFittingWindow();

 protected:
  // A line in virtual-screen coordinates that passed the alpha test.
  virtual void DrawVisibleLine(int x1, int y1, int x2, int y2, uint32_t colour, float width) = 0;
};

// The installed graphics object; null before start-up and after shutdown.
OrinGraphics* xGetGraphics();
void xSetGraphics(OrinGraphics* graphics);
