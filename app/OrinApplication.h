#pragma once
// OrinApplication: the engine's application base, the one object through which the
// platform layer reaches the game: it installs itself as the platform layer's
// ApplicationHooks while it lives. It carries the start-up settings, reacts to window
// activation and device loss, draws the desktop every frame, hands the window's input to
// the input service, chooses the interface language at start-up and releases the engine
// services at the end. Exactly one
// instance exists, built during static initialisation before the entry point runs.
// All slots run on the main thread.

#include "Platform/PC/Source/ApplicationHooks.h"
#include "foundation/ApplicationSettings.h"

class OrinApplication : public ApplicationHooks {
 public:
  explicit OrinApplication(const ApplicationSettings& settings);
  virtual ~OrinApplication();
  OrinApplication(const OrinApplication&) = delete;
  OrinApplication& operator=(const OrinApplication&) = delete;

  // The interface's current cursor is put away first, then the device objects of the
  // particles and beams; the reset brings it back first.
  void OnDeviceLost() override;
  void OnDeviceReset() override;
  void OnDeactivate() override;
  void OnActivate() override;
  // The frame render always passes false.
  void Draw(bool gcOnly) override;
  // The interface's draw (the desktop).
  void DrawInterface() override;
  // The cursors refresh their images while the mouse is active.
  void OnSceneEnded() override;
  // The desktop's answer for the frame just drawn (cDesktop::WasFrameCutShort).
  bool IsFrameCutShort() override;
  // The desktop's menus are laid out again at the new offset.
  void OnScreenOffsetChanged(const int16_t before[2], const int16_t after[2]) override;
  // A window that no longer fits gives way to one that does (DisplayOptions).
  void OnWindowFrameChanged() override;
  void OnDestroy() override {}
  // Hands a required load whose screen was closed early its result (the loading screen,
  // closed, has no tick of its own).
  void OnTick(int time) override;

  // The input the window procedure decoded, handed to the input service (OrinInterface),
  // the pads and the key translation.
  void PollInput(uint32_t time) override;
  KeyMessageInput TranslateKey(plat::MessageKind kind, uint32_t wParam, int32_t lParam) override;
  bool OnKey(uint32_t key) override;
  bool IsCursorActive() override;
  bool IsCursorVisible() override;
  bool OnMouse(MouseInput input, int x, int y) override;
  bool OnMouseWheel(int x, int y, int direction) override;
  bool OnInterfaceTimer(int32_t time) override;
  // Clock, language, Lua host; never fails.
  virtual int Initialize(void* module, int argc, const char16_t** argv);
  // The entry point's start of the sound system, just before Initialize: here at once
  // (StartSoundSystem); an application may start it later.
  virtual void StartSound();
  // Starts the sound system: 1024 sounds, 32 channels, the application's sound memory
  // budget (16384 KB when it names none).
  static void StartSoundSystem();
  // Beams, sound, Lua host, platform.
  virtual int Shutdown();
  // The display went away and the process is about to end without its shutdown (on the
  // main thread, in the middle of whatever it was doing): what the application's end keeps
  // that needs no display (nothing here).
  virtual void EndWithoutDisplay() {}
  virtual void OnFrame() {}

  void ChooseLanguage();
  void ParseLanguageOption(int argc, const char16_t** argv);

  // The system's interface language (a primary language id) that ChooseLanguage reads;
  // tests replace it, a negative value restores the system's.
  static void SetUserInterfaceLanguageOverride(int primaryLanguage);
};
