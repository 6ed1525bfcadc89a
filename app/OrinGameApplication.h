#pragma once
// OrinGameApplication: the engine's game application. It runs the whole engine start-up,
// feeds the frame, tick and draw hooks to the FX containers, the game objects, the event
// queue and the scripts' Lua globals, and tears everything down in a fixed order. A game
// derives its own class from it and adds its script bindings and its reaction to the end
// of the load.
//
// The start-up, in the order scripts see: the window and the device (with every device
// object); the sound system; the script state and API; the start-up script; the network
// system and the sound options; the preload (what the loading screen is made of: its
// fonts, texts and pictures, read after the start-up script, so that a pack it mounts
// serves them); the menu openers, OnStart and the game's OnStarted; then the loading
// screen, the window's first frame, behind which the worker loads the rest (fonts, asset
// index, groups, texts, conversation definition, every asset's preload, particle files),
// the bar moving with each step. The window shows only with that first frame.
//
// Scripts see, in order: "Assets/Scripts/Startup.lua" (the sound system there, no menu
// open), the global OnStart (with the argument table: the program path first; the network
// system, the sound options and the start-up assets there, still no menu open), OnFrame,
// OnTick and OnDraw from the first frame on (only when they are functions), OnLoaded
// after the load, OnEnd at the end (after the game objects and events are gone; their
// globals are nil by then).
//
// For unattended runs (tests, benchmarks) environment values drive it; all count from
// the end of the start-up load, so a run always reaches the first screen:
// VANTRELL_SCREENSHOT_FRAME=n asks for a screenshot at frame n (written into the user's
// "Screenshots" folder, OrinGraphicsImpl::SaveScreenshot), and
// VANTRELL_FRAME_LIMIT=n closes the window after frame n, which ends the run as a
// closed window does. VANTRELL_SCREENSHOT_TIME=ms and VANTRELL_TIME_LIMIT=ms do the same
// at the first frame whose game time is that many milliseconds past the load, for runs
// that must show a state reached on the game clock whatever the frame rate.
// VANTRELL_SCREENSHOT_REQUEST=path asks for a screenshot at the first frame after a file
// appears at that path, and removes the file, so that each new one asks again: a driver
// that watches the log (another process) takes the screenshot once the state it wants is
// there, whenever that is.

#include <cstdint>
#include <string>

#include "app/OrinApplication.h"

struct lua_State;

class OrinGameApplication : public OrinApplication {
 public:
  explicit OrinGameApplication(const ApplicationSettings& settings);
  ~OrinGameApplication() override;

  // The desktop's menus, then the Lua global OnDraw with the game time.
  void Draw(bool gcOnly) override;
  // The Lua global OnTick with the time.
  void OnTick(int time) override;
  int Initialize(void* module, int argc, const char16_t** argv) override;
  // Nothing here: the sound system starts once the window is made (the first start-up step).
  void StartSound() override;
  int Shutdown() override;
  // OnEnd, unless the shutdown has begun (which calls it; after this one it does not): the
  // managers stay, as the game's state may be in the middle of a change, but the scripts
  // see them gone as they do at a shutdown's OnEnd. A loader's worker whose load has
  // finished is waited for.
  void EndWithoutDisplay() override;
  // FX containers, game objects and events to the game time, then the Lua global OnFrame.
  void OnFrame() override;
  // Called once the start-up load has finished (not when it was interrupted): 0.
  virtual int OnGameLoaded(int result, int argc, const char16_t** argv);
  // The game's own script bindings, after the engine's: none here.
  virtual void RegisterGameBindings(lua_State* L);
  // Called once the start-up has run the start-up script and OnStart, before the load:
  // what a game adds to the script state that those must not see yet (nothing here).
  virtual void OnStarted() {}

  void ParseCommandLine(int argc, const char16_t** argv);
  // The main thread's part of the start-up load: the start-up fonts, texts and assets.
  void Preload();
  // The worker's part: 0 when done, -1 when the platform began quitting.
  int Load();
  // The loading screen's completion of the start-up load (main thread).
  static void OnLoaded(int result, int argc, const char16_t** argv,
                       OrinGameApplication* application);
  // The Lua global OnEnd (the managers' globals nil). Once the start-up script has run it is
  // called whether or not a script defined it (a missing one is reported as a failed call);
  // before, only when it is a function.
  void CallOnEnd();

  int GetStartResolution() const { return m_startResolution; }
  bool IsLoaded() const { return m_loaded; }
  // Frames since the end of the start-up load.
  int GetFrameCount() const { return m_frames; }

 private:
  // A plain function a step (the undefined-behaviour sanitizer misreads the index into an
  // array of member function pointers).
  using Step = void (*)(OrinGameApplication&);
  static const Step kStartupSteps[];
  void ScriptStateStep();
  void StartupScriptStep();
  // The network system, the sound system's log line and the sound volume options.
  void ServicesStep();
  void PreloadStep();
  // The menu openers, OnStart and OnStarted.
  void StartGameStep();

  int16_t m_startResolution = -1;
  // The arguments OnStart gets.
  int m_argc = 0;
  const char16_t** m_argv = nullptr;
  bool m_loaded = false;
  int m_frames = 0;
  // The end has begun (Shutdown, or EndWithoutDisplay): OnEnd runs once.
  bool m_ending = false;
  // The start-up script has run (see CallOnEnd).
  bool m_startupScriptRun = false;
  int m_frameLimit = 0;
  int m_screenshotFrame = 0;
  // Game time at the end of the load; the time-driven screenshot and limit, each done
  // once (0 when not asked for).
  int32_t m_loadedAt = 0;
  int m_screenshotTime = 0;
  int m_timeLimit = 0;
  // The file whose appearance asks for a screenshot (empty when not asked for).
  std::string m_screenshotRequest;
};
