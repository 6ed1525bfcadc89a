#pragma once
// The sound asset kinds: AssetSound (one sound file registered with the sound system),
// AssetSoundBank and AssetSoundProject (containers of sounds named by file) and
// AssetUserSound (a placeholder that a script plays). They hold what their declarations
// give; the sound system plays nothing yet, so playing answers -1.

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

  // Stores the values and registers the file with the sound system at once.
  void Init(const cString& name, const cString& file, const cString& bankId, bool precache,
            int32_t soundType, int32_t cacheMode, int32_t priority, int32_t fade);
  void Preload() override;
  int32_t Acquire() override { return -1; }
  int32_t Play() override { return -1; }

  bool IsLoaded() const { return m_loaded; }
  bool GetPrecache() const { return m_precache; }
  int32_t GetPriority() const { return m_priority; }
  int32_t GetFade() const { return m_fade; }
  const cString& GetFile() const { return m_file; }
  int32_t GetSoundType() const { return m_soundType; }
  int32_t GetCacheMode() const { return m_cacheMode; }
  int32_t GetSoundId() const { return m_soundId; }

 private:
  bool m_loaded = false;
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
  void Init(const cString& name, const cString& file, bool precache, bool stream);
  bool IsAudio() const override { return true; }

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
  void Init(const cString& name, const cString& file, bool precache);
  bool IsAudio() const override { return true; }

  bool IsLoaded() const { return m_loaded; }
  bool GetPrecache() const { return m_precache; }
  const cString& GetProjectName() const { return m_projectName; }
  const cString& GetFile() const { return m_file; }

 private:
  bool m_loaded = false;
  bool m_precache = false;
  cString m_projectName;
  cString m_file;
};

class AssetUserSound : public AudioAsset {
 public:
  // Binds the function currently registered for the tag (empty when none is).
  void Init(const cString& name, const cString& callbackTag, int32_t data);
  bool IsUser() const override { return true; }
  // Binds the function registered for the tag again; true.
  bool Resolve() override;
  int32_t Acquire() override { return -1; }
  int32_t Play() override { return -1; }

  const cString& GetCallbackTag() const { return m_binding.GetCallbackTag(); }
  int32_t GetData() const { return m_binding.GetData(); }
  bool IsBound() const { return m_binding.IsBound(); }

 private:
  UserAssetBinding m_binding;
};
