#pragma once
// The sound asset kinds: AssetSound (one sound file registered with the sound system,
// with its kind, priority, caching mode and fade time), AssetSoundBank and
// AssetSoundProject (containers of sounds named by file, which the sound system does
// not support: their operations reach it and do nothing), AssetUserSound (a placeholder
// that a script plays itself) and asset::sound::play, which plays a sound by name. The
// assets only decide what to ask for; loading and playing are the sound system's.
// The loader thread loads and preloads them (an index's or group's sounds, a background
// load's) while the main thread plays and unloads them.

#include <atomic>

#include "render2d/Asset.h"
#include "render2d/AssetUserGraphic.h"

class AssetSound : public AudioAsset {
 public:
  // The sound type codes.
  enum eSoundType : int32_t {
    SOUND_MUSIC = 0,
    SOUND_ATMOSPHERE = 1,
    SOUND_VOICE = 2,
    SOUND_SYSTEM_VOICE = 3,
    SOUND_INTERFACE = 4,
    SOUND_EFFECT = 5,
    SOUND_ENVIRONMENT = 6,
    SOUND_STREAMED_MUSIC = 7,
  };

  // Unloads the sound and gives its slot back to the sound system.
  ~AssetSound() override;

  // Stores the values and registers the file with the sound system at once (the bank
  // id is handed on, not kept).
  void Init(const cString& name, const cString& file, const cString& bankId, bool precache,
            int32_t soundType, int32_t cacheMode, int32_t priority, int32_t fade);
  void Load() override;
  void Unload() override;
  void Preload() override;
  // Loads when not loaded (a sound should have been preloaded); -1 (no bank sound).
  int32_t Acquire() override;
  // Music and atmosphere go to their channels with the sound's fade (-1); other types
  // load when needed and play once on an effect channel: the channel, or -1.
  int32_t Play() override;
  // Music (types 0 and 7) and atmosphere with the fade given (the fade-out of what
  // plays before), looping or not; other types on an effect channel, not loaded first.
  int32_t FadeIn(int32_t value, int32_t fade, bool loop);
  // -1, and music and atmosphere types, as Play; others start without fade and without
  // loading first.
  int32_t PlayUserSound(int32_t value);
  // Music types set the music volume first; every type then plays at that volume.
  int32_t PlayWithVolume(float volume);
  void Stop();
  // The volume of the first effect channel playing the sound.
  void SetVolume(float volume);

  bool IsLoaded() const { return m_loaded; }
  bool GetPrecache() const { return m_precache; }
  int32_t GetPriority() const { return m_priority; }
  int32_t GetFade() const { return m_fade; }
  const cString& GetFile() const { return m_file; }
  int32_t GetSoundType() const { return m_soundType; }
  int32_t GetCacheMode() const { return m_cacheMode; }
  int32_t GetSoundId() const { return m_soundId; }

 private:
  // Set by a load on the loader thread while the main thread plays and unloads the sound.
  std::atomic<bool> m_loaded{false};
  bool m_precache = false;
  int32_t m_priority = 0;
  int32_t m_fade = 0;
  cString m_file;
  int32_t m_soundType = SOUND_EFFECT;
  int32_t m_cacheMode = 0;
  int32_t m_soundId = -1;
};

class AssetSoundBank : public Asset {
 public:
  ~AssetSoundBank() override;
  void Init(const cString& name, const cString& file, bool precache, bool stream);
  bool IsAudio() const override { return true; }
  void Load() override;
  void Unload() override;
  void Preload() override;

  bool GetPrecache() const { return m_precache; }
  bool GetStream() const { return m_stream; }
  const cString& GetFile() const { return m_file; }

 private:
  bool m_precache = false;
  bool m_stream = false;
  cString m_file;
};

class AssetSoundProject : public Asset {
 public:
  ~AssetSoundProject() override;
  void Init(const cString& name, const cString& file, bool precache);
  bool IsAudio() const override { return true; }
  void Load() override;
  void Unload() override;
  void Preload() override;
  // Load when not loaded, then the sound system's answer for "<project>/<event>" (-1).
  int32_t AcquireEvent(const cString& event);
  int32_t PlayEvent(const cString& event);

  bool IsLoaded() const { return m_loaded; }
  bool GetPrecache() const { return m_precache; }
  const cString& GetProjectName() const { return m_projectName; }
  const cString& GetFile() const { return m_file; }

 private:
  cString EventName(const cString& event) const;

  std::atomic<bool> m_loaded{false};
  bool m_precache = false;
  cString m_projectName;
  cString m_file;
};

class AssetUserSound : public AudioAsset {
 public:
  // Binds the function currently registered for the tag (empty when none is).
  void Init(const cString& name, const cString& callbackTag, int32_t data);
  bool IsUser() const override { return true; }
  const cString* GetUserFunctionTag() const override { return &m_binding.GetCallbackTag(); }
  // Binds the function registered for the tag again; true.
  bool Resolve() override;
  int32_t Acquire() override { return 0; }
  // Calls the function (bound first when still unbound) with the data and a context of
  // -1 everywhere; without a function nothing plays. Always 0.
  int32_t Play() override;

  const cString& GetCallbackTag() const { return m_binding.GetCallbackTag(); }
  int32_t GetData() const { return m_binding.GetData(); }
  bool IsBound() const { return m_binding.IsBound(); }

 private:
  UserAssetBinding m_binding;
};

namespace asset {
namespace sound {

// Plays a sound by name: "<project>/<event>" through a sound project of that name when
// the sound system knows the event (it knows none), else the sound asset of the whole
// name. The channel, or -1 (no such sound, or music and atmosphere).
int32_t play(const cString& name);

}  // namespace sound
}  // namespace asset
