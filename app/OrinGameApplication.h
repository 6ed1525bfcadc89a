#pragma once
// OrinGameApplication: the engine's game application. It runs the whole engine start-up,
// feeds the frame, tick and draw hooks to the FX containers, the game objects, the event
// queue and the scripts' Lua globals, and tears everything down in a fixed order. A game
// derives its own class from it and adds its script bindings and its reaction to the end
// of the load.
//
// The start-up: the window and the device, the preload (what the loading screen is made
// of) and the loading screen come first, so that the window shows with the loading screen
// as its first frame, however long the rest takes on a busy machine; the rest runs behind
// the screen, its bar moving with each step: on the main thread a step a frame (the sound
// system; the device objects the first frames need not; the script state and API; the
// start-up script, the network system and the sound options, the menu openers, OnStart and
// the game's OnStarted), then the load on the screen's worker thread (fonts, asset index,
// groups, texts, conversation definition, every asset's preload, particle files).
//
// Scripts see, in order: "Assets/Scripts/Startup.lua", the global OnStart (with the
// argument table: the program path first), OnFrame, OnTick and OnDraw from the first
// frame on (only when they are functions), OnLoaded after the load, OnEnd at the end
// (after the game objects and events are gone; their globals are nil by then).
//
// For unattended runs (tests, benchmarks) environment values drive it; all count from
// the end of the start-up load, so a run always reaches the first screen:
// VANTRELL_SCREENSHOT_FRAME=n asks for a screenshot at frame n (written into the user's
// "Screenshots" folder, OrinGraphicsImpl::SaveScreenshot), and
// VANTRELL_FRAME_LIMIT=n closes the window after frame n, which ends the run as a
// closed window does. VANTRELL_SCREENSHOT_TIME=ms and VANTRELL_TIME_LIMIT=ms do the same
// at the first frame whose game time is that many milliseconds past the load, for runs
// that must show a state reached on the game clock whatever the frame rate.

#include <cstdint>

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
  // Nothing here: the sound system starts behind the loading screen.
  void StartSound() override;
  int Shutdown() override;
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
  // The start-up's next main-thread step behind the loading screen (the screen's prelude);
  // true once all have run.
  bool StartupStep();
  // The worker's part: 0 when done, -1 when the platform began quitting.
  int Load();
  // The loading screen's completion of the start-up load (main thread).
  static void OnLoaded(int result, int argc, const char16_t** argv,
                       OrinGameApplication* application);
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
  // The steps of the worker's load, which the loading screen's bar counts after the
  // main thread's.
  static constexpr int kLoadSteps = 8;
  void StartSoundStep();
  void CreateDeviceObjectsStep();
  void ScriptStateStep();
  // The start-up script, the services, the menu openers, OnStart and OnStarted in one
  // step: no frame sees a script state part way through them.
  void StartGameStep();

  int16_t m_startResolution = -1;
  // The arguments OnStart gets, and the start-up steps that have run.
  int m_argc = 0;
  const char16_t** m_argv = nullptr;
  int m_startupStep = 0;
  bool m_startingUp = false;
  bool m_loaded = false;
  int m_frames = 0;
  int m_frameLimit = 0;
  int m_screenshotFrame = 0;
  // Game time at the end of the load; the time-driven screenshot and limit, each done
  // once (0 when not asked for).
  int32_t m_loadedAt = 0;
  int m_screenshotTime = 0;
  int m_timeLimit = 0;
};
