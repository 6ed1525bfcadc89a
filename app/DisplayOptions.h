#pragma once
// DisplayOptions: the display options of the platform "pc", the options "screen" (full
// screen or windowed) and "resolution" (the offered rows) in the options manager. Their
// callbacks decide which choices the machine can use and apply a choice through the
// platform object (which switches the window and the device through the graphics
// facade); a change made from the options menu is confirmed through the timed message
// menu within 15 seconds or undone; a window the window manager's frame leaves no room
// for gives way to one that fits. The platform object registers them once the device is
// up, and refuses a confirmation still open when the main loop ends. Main thread only.

#include "foundation/OptionValue.h"

class DisplayOptions {
 public:
  // On the platform "pc": the option "screen", then "resolution". Applying a choice that
  // changes neither the mode nor the row asks nothing; applying a row that is not valid
  // in the mode in effect keeps the row in effect (and selects it again) and answers
  // false. Restoring (not applying) a row whose window would not fit gives way at once, as
  // KeepWindowFitting does, and answers false.
  static void RegisterDisplayOptions();
  static void RegisterScreenOption();
  static void RegisterResolutionOption();
  // The option callbacks. A value that is not an integer is reported and answers false.
  static bool ResolutionOptionValid(const OptionValue& value);
  static bool ResolutionOptionSelect(const OptionValue& value, bool apply);
  static bool ScreenOptionValid(const OptionValue& value);
  static bool ScreenOptionSelect(const OptionValue& value, bool apply);
  static void ShowResolutionConfirmation(int previousRow, bool previousWindowed);
  // Keeps the new mode (saves both options and the settings store) or brings the
  // previous row and mode back (and writes those two settings alone); a window of the row
  // brought back that no longer fits the window manager's frame of now gives way
  // (KeepWindowFitting).
  static void ConfirmResolutionChange(bool confirmed, int previousRow, bool previousWindowed);
  // A confirmation still open when the game quits counts as refused: it closes, and the
  // options and the settings (those two alone) take the row and mode from before the
  // change, which the next start opens. The display itself is left as it is. Nothing
  // happens when no confirmation is open.
  static void RefuseOpenConfirmation();
  // A window that does not fit the desktop's usable area with the window manager's frame
  // round it (a frame that became known only after the window showed, or left full
  // screen) gives way to the largest that fits: "resolution" takes that row as its choice
  // in effect and the platform applies it. A confirmation still open keeps the row and
  // mode it restores. Nothing in full screen, or for a window that fits.
  static void KeepWindowFitting();

 private:
  // In a window: a row whose window does not fit the usable area with the frame gives way
  // to the largest that fits ("resolution" takes it as its choice in effect, and the
  // platform applies it); answers whether it gave way.
  static bool GiveWayToFittingWindow(int row);
  // Saves the options "resolution" and "screen" and writes those two settings alone.
  static void WriteBackDisplayOptions();
};
