#pragma once
// VantrellApplication: the game's identity (name "Vantrell", company path
// "Morvane\Vantrell", save extension "vtrsave", sprite rendering) over the engine's
// application base, running the engine start-up that the game application will take
// over: the language folders, the "resolution" and "screen" settings, the game's
// command-line options, "PlatformText.xml", the window and device, the Lua state with
// the script registrations and "Assets/Scripts/Startup.lua". Shutdown closes the
// menus, releases the text library and the network system, then the base's services.
//
// For unattended runs (tests, benchmarks) two environment values drive it:
// VANTRELL_SCREENSHOT_FRAME=n asks for a screenshot at frame n, and
// VANTRELL_FRAME_LIMIT=n closes the window after frame n, which ends the run as a
// closed window does.

#include <cstdint>

#include "app/OrinApplication.h"

class VantrellApplication : public OrinApplication {
 public:
  VantrellApplication();
  ~VantrellApplication() override;

  static ApplicationSettings MakeSettings();

  int Initialize(void* module, int argc, const char16_t** argv) override;
  int Shutdown() override;
  void OnFrame() override;

  void ParseCommandLine(int argc, const char16_t** argv);
  int GetStartResolution() const { return m_startResolution; }
  int GetFrameCount() const { return m_frames; }

 private:
  int16_t m_startResolution = -1;
  int m_frames = 0;
  int m_frameLimit = 0;
  int m_screenshotFrame = 0;
};
