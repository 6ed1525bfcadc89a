// Entry point of the game executable.
//
// Start-up so far: the game clock starts and the debug log opens in the user's
// "Debug Logs" folder, named after the application.

#include "foundation/ApplicationSettings.h"
#include "foundation/Logger.h"
#include "foundation/Timer.h"

int main(int, char**) {
  // The game's identity, until the application object installs it.
  ApplicationSettings settings(cString(u"Vantrell"));
  settings.SetCompanyPath(cString(u"Morvane\\Vantrell")).SetSaveExtension(cString(u"vtrsave")).SetSpriteRenderFlag(true);
  xSetApplicationSettings(nullptr, settings);

  xGetGameClock().Start();
  xGetLogger().Open(xGetApplicationName() + cString(u".txt"), 3, true);
  return 0;
}
