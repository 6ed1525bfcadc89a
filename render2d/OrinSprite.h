#pragma once
// cOrinSprite: the sprite batcher that draws every 2D quad. What the graphics layer
// and the shell need until it arrives: its device objects (created at start-up,
// released at shutdown, dropped and rebuilt with a lost device) and the frame and
// batch brackets. Each operation forwards to the batcher's implementation, the one
// cOrinSpriteImpl, which does nothing yet (tests exchange it for a double of their own
// through Singleton<cOrinSpriteImpl>::ExchangeInstance).

#include "foundation/Singleton.h"

class cOrinSpriteImpl : public Singleton<cOrinSpriteImpl> {
 public:
  cOrinSpriteImpl() = default;
  virtual ~cOrinSpriteImpl() = default;

  virtual bool CreateDeviceObjects() { return true; }
  virtual void ReleaseDeviceObjects() {}
  virtual void OnLostDevice() {}
  virtual void OnResetDevice() {}
  virtual void BeginFrame() {}
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
};

class cOrinSprite {
 public:
  static bool CreateDeviceObjects() {
    return cOrinSpriteImpl::GetInstance()->CreateDeviceObjects();
  }
  static void ReleaseDeviceObjects() { cOrinSpriteImpl::GetInstance()->ReleaseDeviceObjects(); }
  static void OnLostDevice() { cOrinSpriteImpl::GetInstance()->OnLostDevice(); }
  static void OnResetDevice() { cOrinSpriteImpl::GetInstance()->OnResetDevice(); }
  static void BeginFrame() { cOrinSpriteImpl::GetInstance()->BeginFrame(); }
  static void BeginBatch() { cOrinSpriteImpl::GetInstance()->BeginBatch(); }
  static void EndBatch() { cOrinSpriteImpl::GetInstance()->EndBatch(); }
};
