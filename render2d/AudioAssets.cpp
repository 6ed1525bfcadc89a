#include "render2d/AudioAssets.h"

#include "audio/SoundSystem.h"

void AssetSound::Init(const cString& name, const cString& file, const cString& bankId,
                      bool precache, int32_t soundType, int32_t cacheMode, int32_t priority,
                      int32_t fade) {
  Asset::Init(name, ASSET_SOUND);
  m_file = file;
  m_precache = precache;
  m_soundType = soundType;
  m_cacheMode = cacheMode;
  m_priority = priority;
  m_fade = fade;
  m_soundId = SoundSystem::GetInstance()->RegisterSound(file, bankId, soundType, priority,
                                                        cacheMode, false);
}

void AssetSound::Preload() {
  if (m_precache) Load();
}

void AssetSoundBank::Init(const cString& name, const cString& file, bool precache, bool stream) {
  Asset::Init(name, ASSET_SOUND);
  m_file = file;
  m_precache = precache;
  m_stream = stream;
}

void AssetSoundProject::Init(const cString& name, const cString& file, bool precache) {
  Asset::Init(name, ASSET_SOUND);
  m_file = file;
  m_precache = precache;
  m_projectName = name;
}

void AssetUserSound::Init(const cString& name, const cString& callbackTag, int32_t data) {
  Asset::Init(name, ASSET_USER_SOUND);
  m_binding.Init(callbackTag, data);
}

bool AssetUserSound::Resolve() {
  m_binding.Bind();
  return true;
}
