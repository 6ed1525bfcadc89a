#pragma once
// cOrinSprite: the sprite batcher that draws every 2D quad. What the graphics layer
// and the shell need until it arrives: its device objects (created at start-up,
// released at shutdown, dropped and rebuilt with a lost device) and the frame and
// batch brackets. Each call is recorded by name for tests of the orders.

#include <string>
#include <vector>

class cOrinSprite {
 public:
  static bool CreateDeviceObjects();
  static void ReleaseDeviceObjects();
  static void OnLostDevice();
  static void OnResetDevice();
  static void BeginFrame();
  static void BeginBatch();
  static void EndBatch();

  // Tests: the next CreateDeviceObjects fails.
  static void FailNextCreate();
  static const std::vector<std::string>& GetCalls();
  static void ClearCalls();
};
