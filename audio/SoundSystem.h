#pragma once
// SoundSystem: the game's sounds and music. What the shell needs until the audio
// library arrives: start-up with its limits, the per-turn update, pausing and resuming
// everything with the window, and the two volumes (1.0 each at start). Tests exchange
// it for a double of their own (Singleton<SoundSystem>::ExchangeInstance) to see what
// the shell asks.

#include "foundation/Singleton.h"

class SoundSystem : public Singleton<SoundSystem> {
 public:
  SoundSystem() = default;
  virtual ~SoundSystem() = default;

  // The number of sounds, effect channels, the memory budget in KB and flags.
  virtual bool Init(int maxSounds, int channels, int budgetKb, int flags);
  virtual void Update() {}
  virtual void PauseAll() {}
  virtual void ResumeAll() {}
  float GetSoundVolume() const { return m_soundVolume; }
  void SetSoundVolume(float volume) { m_soundVolume = volume; }
  float GetMusicVolume() const { return m_musicVolume; }
  void SetMusicVolume(float volume) { m_musicVolume = volume; }
  static void Destroy() { DestroyInstance(); }

  bool IsInitialized() const { return m_initialized; }
  int GetBudget() const { return m_budgetKb; }

 private:
  bool m_initialized = false;
  int m_budgetKb = 0;
  float m_soundVolume = 1.0f;
  float m_musicVolume = 1.0f;
};
