/*
 * Turns the calls made on sound assets into requests to the one SoundSystem. AssetSound works
 * through the slot id that RegisterSound gives it in Init, so Init comes before loading, playing
 * or stopping. Banks are loaded and unloaded by file, while projects are loaded by file but
 * unloaded and searched by project name. The destructors first check that the sound system still
 * exists; the other methods take that for granted. AssetUserSound asks the sound system for
 * nothing and calls its bound script function instead.
 */
#include "render2d/AudioAssets.h"

#include "audio/SoundSystem.h"
#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"

namespace {

SoundPlayParams Params(bool loop, float volume, int32_t fade) {
  SoundPlayParams params;
  params.loop = loop;
  params.pan = 0.5f;
  params.volume = volume;
  params.fadeTime = fade;
  return params;
}

SoundSystem* Sounds() { return SoundSystem::GetInstance(); }

bool IsMusic(int32_t type) {
  return type == AssetSound::SOUND_MUSIC || type == AssetSound::SOUND_STREAMED_MUSIC;
}

}  // namespace

AssetSound::~AssetSound() {
  // The sound system goes after the assets at shutdown; without it there is nothing to
  // give back.
  if (!SoundSystem::HasInstance()) return;
  // Unloading needs the slot id, so it comes before the slot is given back.
  Unload();
  Sounds()->UnregisterSound(m_soundId);
}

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
  m_soundId = Sounds()->RegisterSound(file, bankId, soundType, priority, cacheMode, false);
}

void AssetSound::Load() { m_loaded = Sounds()->LoadSound(m_soundId); }

void AssetSound::Unload() {
  Sounds()->UnloadSound(m_soundId);
  m_loaded = false;
}

void AssetSound::Preload() {
  if (m_precache) Load();
}

int32_t AssetSound::Acquire() {
  if (!m_loaded) {
    xDebugTrace("AssetSound::Acquire - OnDemand Loading (%s) - Shouldn't you be preloading this?\n",
                GetName().ToUTF8().c_str());
    Load();
  }
  // The search goes by file name, not by slot id, so the load above affects only the sound's own
  // slot and flag.
  return Sounds()->FindBankSound(m_file);
}

int32_t AssetSound::Play() {
  // Atmosphere and music return before the loaded test below, so for them this method never calls
  // Load; they also carry the asset's own fade and do not loop.
  if (m_soundType == SOUND_ATMOSPHERE) return Sounds()->PlayAtmosphere(m_soundId, m_fade, false);
  if (m_soundType == SOUND_MUSIC) return Sounds()->PlayMusic(m_soundId, m_fade, false);
  if (!m_loaded) Load();
  return Sounds()->PlaySoundById(GetName(), m_soundId, -1, Params(false, 1.0f, m_fade));
}

int32_t AssetSound::FadeIn(int32_t value, int32_t fade, bool loop) {
  if (m_soundType == SOUND_ATMOSPHERE) return Sounds()->PlayAtmosphere(m_soundId, fade, loop);
  if (IsMusic(m_soundType)) return Sounds()->PlayMusic(m_soundId, fade, loop);
  return Sounds()->PlaySoundById(GetName(), m_soundId, value, Params(loop, 1.0f, fade));
}

int32_t AssetSound::PlayUserSound(int32_t value) {
  if (value == -1 || IsMusic(m_soundType) || m_soundType == SOUND_ATMOSPHERE) return Play();
  return Sounds()->PlaySoundById(GetName(), m_soundId, value, Params(false, 1.0f, 0));
}

int32_t AssetSound::PlayWithVolume(float volume) {
  // Nothing here puts the music volume back after the sound has been started.
  if (IsMusic(m_soundType)) Sounds()->SetMusicVolume(volume);
  return Sounds()->PlaySoundById(GetName(), m_soundId, -1, Params(false, volume, 0));
}

// The id is tested first, so a sound without a slot is stopped by its file name whatever its type.
// The atmosphere and music calls pass only the fade and cannot name this sound; only the last
// branch stops by slot id.
void AssetSound::Stop() {
  if (m_soundId == -1) {
    Sounds()->StopProjectEvent(m_file);
  } else if (m_soundType == SOUND_ATMOSPHERE) {
    Sounds()->StopAtmosphere(m_fade);
  } else if (IsMusic(m_soundType)) {
    Sounds()->StopMusic(m_fade);
  } else {
    Sounds()->StopSound(m_soundId, m_fade);
  }
}

void AssetSound::SetVolume(float volume) {
  // When the sound is on no channel the volume is dropped: it is not kept for the next Play.
  const int channel = Sounds()->GetChannelOfSound(m_soundId);
  if (channel != -1) Sounds()->SetChannelVolume(channel, volume);
}

AssetSoundBank::~AssetSoundBank() {
  if (SoundSystem::HasInstance()) Sounds()->UnloadSoundBank(m_file);
}

void AssetSoundBank::Init(const cString& name, const cString& file, bool precache, bool stream) {
  Asset::Init(name, ASSET_SOUND);
  m_file = file;
  m_precache = precache;
  m_stream = stream;
}

void AssetSoundBank::Load() { Sounds()->LoadSoundBank(m_file, m_stream); }

void AssetSoundBank::Unload() { Sounds()->UnloadSoundBank(m_file); }

void AssetSoundBank::Preload() {
  if (m_precache) Load();
}

AssetSoundProject::~AssetSoundProject() {
  if (SoundSystem::HasInstance()) Sounds()->UnloadSoundProject(m_projectName);
}

void AssetSoundProject::Init(const cString& name, const cString& file, bool precache) {
  Asset::Init(name, ASSET_SOUND);
  m_file = file;
  m_precache = precache;
  // The asset's own name doubles as the project name, which Unload, the destructor and EventName
  // use; the file serves only for loading.
  m_projectName = name;
}

void AssetSoundProject::Load() {
  Sounds()->LoadSoundProject(m_file);
  // Set whatever came of the load, so AcquireEvent and PlayEvent ask for it once and not again
  // until Unload clears the flag.
  m_loaded = true;
}

void AssetSoundProject::Unload() {
  Sounds()->UnloadSoundProject(m_projectName);
  m_loaded = false;
}

void AssetSoundProject::Preload() {
  if (m_precache) Load();
}

// Project "ui" and event "click" give "ui/click", the same form that asset::sound::play takes
// apart.
cString AssetSoundProject::EventName(const cString& event) const {
  return m_projectName + cString(u"/") + event;
}

int32_t AssetSoundProject::AcquireEvent(const cString& event) {
  if (!m_loaded) Load();
  return Sounds()->FindBankSound(EventName(event));
}

int32_t AssetSoundProject::PlayEvent(const cString& event) {
  if (!m_loaded) Load();
  // Unlike AcquireEvent, which searches the bank sounds, this looks the same full name up among
  // the project events.
  return Sounds()->FindProjectEvent(EventName(event));
}

void AssetUserSound::Init(const cString& name, const cString& callbackTag, int32_t data) {
  Asset::Init(name, ASSET_USER_SOUND);
  m_binding.Init(callbackTag, data);
}

bool AssetUserSound::Resolve() {
  m_binding.Bind();
  return true;
}

int32_t AssetUserSound::Play() {
  const UserAssetFunction function = m_binding.Bound();
  if (function.empty()) return 0;
  xUSERASSETCONTEXT context;
  // A sound has no place on the screen, so position and size are all -1, where AssetUserGraphic
  // passes its destination rectangle.
  context.x = context.y = context.width = context.height = -1;
  context.flag = false;
  function(m_binding.GetData(), &context);
  return 0;
}

namespace asset {
namespace sound {

int32_t play(const cString& name) {
  AssetSystem* assets = AssetSystem::GetInstance();
  const int slash = name.Find(u'/');
  if (slash != cString::npos) {
    if (AssetSoundProject* project = assets->GetAsset<AssetSoundProject>(name.Left(slash))) {
      // For "ui/click" the slash is at 2: Left(2) gives the project "ui" and the rest from 3 on is
      // the event "click". When there is no such project, or the event answers -1, the search goes
      // on below with the whole name "ui/click" as a sound asset.
      const int32_t played = project->PlayEvent(name.Substring(slash + 1, name.GetLength()));
      if (played != -1) return played;
    }
  }
  AssetSound* sound = assets->GetAsset<AssetSound>(name);
  return sound ? sound->Play() : -1;
}

}  // namespace sound
}  // namespace asset
