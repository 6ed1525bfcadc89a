#pragma once
// SoundSystem: the game's sounds and music. What the shell needs until the audio
// library arrives: start-up with its limits, the per-turn update, pausing and resuming
// everything with the window, and the two volumes (1.0 each at start). The calls are
// recorded so the shell's order can be checked.

#include <string>
#include <vector>

#include "foundation/Singleton.h"

class SoundSystem : public Singleton<SoundSystem> {
 public:
  SoundSystem() = default;

  // The number of sounds, effect channels, the memory budget in KB and flags.
  bool Init(int maxSounds, int channels, int budgetKb, int flags);
  void Update();
  void PauseAll();
  void ResumeAll();
  float GetSoundVolume() const { return m_soundVolume; }
  void SetSoundVolume(float volume) { m_soundVolume = volume; }
  float GetMusicVolume() const { return m_musicVolume; }
  void SetMusicVolume(float volume) { m_musicVolume = volume; }
  static void Destroy() { DestroyInstance(); }

  bool IsInitialized() const { return m_initialized; }
  int GetBudget() const { return m_budgetKb; }
  int GetUpdateCount() const { return m_updates; }
  const std::vector<std::string>& GetCalls() const { return m_calls; }

 private:
  bool m_initialized = false;
  int m_budgetKb = 0;
  int m_updates = 0;
  float m_soundVolume = 1.0f;
  float m_musicVolume = 1.0f;
  std::vector<std::string> m_calls;
};
