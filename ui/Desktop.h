#pragma once
// cDesktop: the stack of open menus. What the shell and the graphics layer need of
// it until the menus arrive: closing all menus, the per-frame draw broadcast, and the
// shift and reload of every open menu when the screen's aspect changes. With no menus
// yet each does nothing; tests exchange the desktop for a double of their own
// (Singleton<cDesktop>::ExchangeInstance) to see what the shell asks.

#include <cstdint>

#include "foundation/Singleton.h"

class cDesktop : public Singleton<cDesktop> {
 public:
  cDesktop() = default;
  virtual ~cDesktop() = default;

  virtual void CloseAllMenus() {}
  virtual void BroadcastDraw(int32_t /*time*/) {}
  virtual void OffsetAllMenus(int /*dx*/, int /*dy*/) {}
  virtual void ReloadAllMenus() {}
};
