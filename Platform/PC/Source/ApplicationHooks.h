#pragma once
// ApplicationHooks: what the platform layer (the window procedure and the graphics
// implementation) asks of the application: window activation and destruction, the
// 50 ms tick, the frame's draw step and the device-loss notifications. The
// application object (OrinApplication, in app/) implements it and installs itself
// while it lives, so this layer reaches the game without linking the shell. Main
// thread only.

class ApplicationHooks {
 public:
  virtual void OnDeviceLost() = 0;
  virtual void OnDeviceReset() = 0;
  virtual void OnDeactivate() = 0;
  virtual void OnActivate() = 0;
  // The frame render always passes false.
  virtual void Draw(bool gcOnly) = 0;
  virtual void OnDestroy() = 0;
  virtual void OnTick(int time) = 0;

 protected:
  ~ApplicationHooks() = default;
};

// The installed application; null when none is installed.
ApplicationHooks* xGetApplicationHooks();
// Installs the application (null: none) and returns the previous one.
ApplicationHooks* xSetApplicationHooks(ApplicationHooks* hooks);
