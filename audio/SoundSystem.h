#pragma once
// SoundSystem: the engine's one sound service. Every other subsystem plays, stops and
// tunes sounds through it; each operation forwards to its SoundSystemImpl (the sound
// table, effect channels, music and atmosphere, see SoundSystemImpl.h). Sounds are known
// by their slot (sound id), effect channels by their index 0..31; -1 means none.
//
// Start-up calls Init once, the main loop Update on every turn, the application's
// deactivation and activation PauseAll and ResumeAll, shutdown Destroy. The platform's
// active flag reaches it through SetApplicationActive: while it is off, play requests
// are refused. Main thread only.
//
// Tests exchange it for a double of their own (Singleton<SoundSystem>::ExchangeInstance);
// Init, Update, PauseAll, ResumeAll and RegisterSound are virtual for that.

#include <cstdint>
#include <memory>

#include "audio/SoundSystemImpl.h"
#include "foundation/OptionValue.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"

class SoundSystem : public Singleton<SoundSystem> {
 public:
  SoundSystem();
  virtual ~SoundSystem();

  // Max sounds, effect channels (at most 32), memory budget in KB, an ignored value.
  virtual bool Init(int maxSounds, int channels, int budgetKb, int flags);
  virtual void Update();
  virtual void PauseAll();
  virtual void ResumeAll();
  static void Destroy() { DestroyInstance(); }

  void SetMaxSounds(int count) { m_impl->SetMaxSounds(count); }
  void SetMemoryBudget(int budgetKb) { m_impl->SetMemoryBudget(budgetKb); }
  int GetMemoryBudget() const { return m_impl->GetMemoryBudget(); }
  // Option 0 (always 1) and option 1 (positional sound); 0 for other numbers. Only
  // option 1 can be set.
  int GetOption(int option) const { return m_impl->GetOption(option); }
  void SetOption(int option, int value) { m_impl->SetOption(option, value); }
  bool IsAvailable() const { return true; }
  void SetApplicationActive(bool active) { m_impl->SetApplicationActive(active); }

  // The "music" and "sfx" options with their six choices; the stored choices are
  // applied at once. Registering again changes nothing.
  static void RegisterVolumeOptions();
  static void RegisterMusicVolumeOption();
  static void RegisterSfxVolumeOption();
  // An integer from 0 to 100.
  static bool IsMusicVolumeValid(OptionValue value);
  static bool IsSfxVolumeValid(OptionValue value);
  // The volume becomes the value / 100, applied or not; true.
  static bool OnMusicVolumeSelect(OptionValue value, bool apply);
  static bool OnSfxVolumeSelect(OptionValue value, bool apply);

  // The bank id is not used. The id, or -1 when the table is full.
  virtual int32_t RegisterSound(const cString& file, const cString& bankId, int32_t kind,
                                int32_t priority, int32_t cacheMode, bool positional);
  // Stops and unloads the sound and gives its slot back.
  void UnregisterSound(int id) { m_impl->UnregisterSound(id); }
  int FindSound(const cString& file) const { return m_impl->FindSound(file); }
  bool LoadSound(int id, const cString&, int, bool) { return m_impl->LoadSound(id); }
  bool LoadSound(int id) { return m_impl->LoadSound(id); }
  bool PreloadSound(int id) { return m_impl->LoadSound(id); }
  bool UnloadSound(int id, const cString&) { return m_impl->UnloadSound(id); }
  bool UnloadSound(int id) { return m_impl->UnloadSound(id); }
  bool ReleaseSound(int id) { return m_impl->UnloadSound(id); }

  int PlaySound(int id, const SoundPlayParams& params) { return m_impl->PlaySound(id, params); }
  int PlaySoundById(const cString&, int id, int, const SoundPlayParams& params) {
    return id == -1 ? -1 : m_impl->PlaySound(id, params);
  }
  int PlaySoundParams(int id, int, const SoundPlayParams& params) {
    return m_impl->PlaySound(id, params);
  }
  int PlaySoundSimple(int id, bool loop, float pan, float volume);
  void StopSound(int id, int fade) { m_impl->StopSound(id, fade); }
  void StopSoundChannel(int channel, int fade) { m_impl->StopSoundChannel(channel, fade); }
  void StopChannel(int channel, int fade) { m_impl->StopSoundChannel(channel, fade); }
  void StopAllChannels() { m_impl->StopAllChannels(); }
  void PauseChannel(int channel) { m_impl->PauseChannel(channel); }
  void ResumeChannel(int channel) { m_impl->ResumeChannel(channel); }
  void SetChannelVolume(int channel, float volume) { m_impl->SetChannelVolume(channel, volume); }
  void SetChannelPan(int channel, float pan) { m_impl->SetChannelPan(channel, pan); }
  float GetChannelVolume(int channel) const { return m_impl->GetChannelVolume(channel); }
  float GetChannelPan(int channel) const { return m_impl->GetChannelPan(channel); }
  void SetChannelPosition(int channel, float x, float y, float z) {
    m_impl->SetChannelPosition(channel, x, y, z);
  }
  void SetChannelVelocity(int channel, float x, float y, float z) {
    m_impl->SetChannelVelocity(channel, x, y, z);
  }
  bool IsSoundPlaying(int id) const { return m_impl->IsSoundPlaying(id); }
  int GetChannelOfSound(int id) const { return m_impl->GetChannelOfSound(id); }
  void SetSoundVolume(float volume) { m_impl->SetSoundVolume(volume); }
  float GetSoundVolume() const { return m_impl->GetSoundVolume(); }

  int PlayMusic(int id, int fade, bool loop) { return m_impl->PlayMusic(id, fade, loop); }
  int PlayAtmosphere(int id, int fade, bool loop) { return m_impl->PlayAtmosphere(id, fade, loop); }
  void StopMusic(int fade) { m_impl->StopMusic(fade); }
  void StopAtmosphere(int fade) { m_impl->StopAtmosphere(fade); }
  bool IsMusicPlaying() const { return m_impl->IsMusicPlaying(); }
  bool IsAtmospherePlaying() const { return m_impl->IsAtmospherePlaying(); }
  void SetMusicVolume(float volume) { m_impl->SetMusicVolume(volume); }
  float GetMusicVolume() const { return m_impl->GetMusicVolume(); }
  void SetListenerPosition(float x, float y, float z) { m_impl->SetListenerPosition(x, y, z); }
  void SetListenerVelocity(float x, float y, float z) { m_impl->SetListenerVelocity(x, y, z); }
  void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
    m_impl->SetListenerOrientation(atX, atY, atZ, upX, upY, upZ);
  }

  // Sound banks and projects are not supported: the finders answer -1, the rest do nothing.
  int FindBankSound(const cString&) const { return -1; }
  int FindProjectEvent(const cString&) const { return -1; }
  void LoadSoundBank(const cString&, bool) {}
  void UnloadSoundBank(const cString&) {}
  void LoadSoundProject(const cString&) {}
  void UnloadSoundProject(const cString&) {}
  void StopProjectEvent(const cString&) {}

  SoundSystemImpl& GetImpl() { return *m_impl; }
  const SoundSystemImpl& GetImpl() const { return *m_impl; }

 private:
  std::unique_ptr<SoundSystemImpl> m_impl;
};
