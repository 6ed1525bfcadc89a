#pragma once
// cOrinFontSystem: the bitmap fonts. What the graphics layer and the shell need until
// it arrives: the lost and reset device notifications and the unload at shutdown,
// counted for tests.

class cOrinFontSystem {
 public:
  static void OnLostDevice();
  static void OnResetDevice();
  static void UnloadAllFonts();

  static int GetLostCount();
  static int GetResetCount();
  static int GetUnloadCount();
};
