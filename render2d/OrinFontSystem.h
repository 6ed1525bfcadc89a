#pragma once
// cOrinFontSystem: the bitmap fonts. What the graphics layer and the shell need until
// it arrives: the lost and reset device notifications and the unload at shutdown. Each
// forwards to the font system's implementation, the one cOrinFontSystemImpl, which does
// nothing yet (tests exchange it for a double of their own through
// Singleton<cOrinFontSystemImpl>::ExchangeInstance).

#include "foundation/Singleton.h"

class cOrinFontSystemImpl : public Singleton<cOrinFontSystemImpl> {
 public:
  cOrinFontSystemImpl() = default;
  virtual ~cOrinFontSystemImpl() = default;

  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  virtual void UnloadAllFonts() {}
};

class cOrinFontSystem {
 public:
  static void OnLostDevice() { cOrinFontSystemImpl::GetInstance()->OnLostDevice(); }
  static void OnResetDevice() { cOrinFontSystemImpl::GetInstance()->OnResetDevice(); }
  static void UnloadAllFonts() { cOrinFontSystemImpl::GetInstance()->UnloadAllFonts(); }
};
