#pragma once
// SoundSystem: the game's sounds and music. What the shell and the sound assets need
// until the audio library arrives: start-up with its limits, the per-turn update,
// pausing and resuming everything with the window, the two volumes (1.0 each at start)
// and the registration of sound files, which hands out ids and plays nothing. Tests
// exchange it for a double of their own (Singleton<SoundSystem>::ExchangeInstance) to
// see what the shell asks.

#include <cstdint>

#include "foundation/Singleton.h"
#include "foundation/String.h"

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

  // Registers a sound file: kind is the sound's type code, the bank id is not used.
  // Answers the sound's id (0, 1, 2, ... in order of registration).
  virtual int32_t RegisterSound(const cString& file, const cString& bankId, int32_t kind,
                                int32_t priority, int32_t cacheMode, bool flag);

  bool IsInitialized() const { return m_initialized; }
  int GetBudget() const { return m_budgetKb; }

 private:
  bool m_initialized = false;
  int m_budgetKb = 0;
  int32_t m_nextSoundId = 0;
  float m_soundVolume = 1.0f;
  float m_musicVolume = 1.0f;
};
