#pragma once
// cOrinFontSystem: the bitmap fonts. What the graphics layer, the shell and the desktop
// need until it arrives: the lost and reset device notifications, the unload at
// shutdown, and the text queue and measures that the desktop uses. Each forwards to the
// font system's implementation, the one cOrinFontSystemImpl, which knows no font yet:
// nothing is queued or drawn, widths are 0 and no font has a description (tests
// exchange it for a double of their own through
// Singleton<cOrinFontSystemImpl>::ExchangeInstance).

#include <cstdint>

#include "foundation/Singleton.h"
#include "foundation/String.h"

// One font description: its index, nominal height in pixels, line spacing and the
// offset added to the y of every text drawn in it.
struct FontInfo {
  int32_t id = 0;
  int32_t pointSize = 0;
  int32_t lineHeight = 0;
  int32_t yOffset = 0;
};

class cOrinFontSystemImpl : public Singleton<cOrinFontSystemImpl> {
 public:
  cOrinFontSystemImpl() = default;
  virtual ~cOrinFontSystemImpl() = default;

  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  virtual void UnloadAllFonts() {}
  virtual int DrawText(int /*fontIndex*/, const cString& /*text*/, int /*x*/, int /*y*/,
                       float /*scaleX*/, float /*scaleY*/, const uint8_t* /*alphas*/,
                       uint8_t /*alpha*/, float /*rotation*/, int /*layer*/) {
    return -1;
  }
  virtual void DrawBatchText() {}
  virtual int GetStringWidth(int /*fontIndex*/, const cString& /*text*/, float /*scaleX*/,
                             float /*scaleY*/) {
    return 0;
  }
  virtual const FontInfo* GetFontInfo(int /*fontIndex*/) { return nullptr; }
};

class cOrinFontSystem {
 public:
  static void OnLostDevice() { cOrinFontSystemImpl::GetInstance()->OnLostDevice(); }
  static void OnResetDevice() { cOrinFontSystemImpl::GetInstance()->OnResetDevice(); }
  static void UnloadAllFonts() { cOrinFontSystemImpl::GetInstance()->UnloadAllFonts(); }
  // Queues a text: 0 when queued (also for an empty text), -1 for an unknown font.
  static int DrawText(int fontIndex, const cString& text, int x, int y, float scaleX = 1.0f,
                      float scaleY = 1.0f, const uint8_t* alphas = nullptr, uint8_t alpha = 255,
                      float rotation = 0.0f, int layer = 0) {
    return cOrinFontSystemImpl::GetInstance()->DrawText(fontIndex, text, x, y, scaleX, scaleY,
                                                        alphas, alpha, rotation, layer);
  }
  // Draws and empties the queue.
  static void DrawBatchText() { cOrinFontSystemImpl::GetInstance()->DrawBatchText(); }
  // The width in pixels; 0 for an unknown font.
  static int GetStringWidth(int fontIndex, const cString& text, float scaleX = 1.0f,
                            float scaleY = 1.0f) {
    return cOrinFontSystemImpl::GetInstance()->GetStringWidth(fontIndex, text, scaleX, scaleY);
  }
  // Null when the index names no font.
  static const FontInfo* GetFontInfo(int fontIndex) {
    return cOrinFontSystemImpl::GetInstance()->GetFontInfo(fontIndex);
  }
};
