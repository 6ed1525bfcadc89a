// Script family: sound (unit LuaSound). The table "Sound" plays sound assets by name,
// stops and fades effect channels, stops music and sets channel volume and pan; the
// globals PlaySound (the same function as Sound.PlaySound), PlayUserSound, LoadSound and
// UnloadSound. Name-based functions look the sound asset up at every call (nothing is
// kept, so a name whose asset went away simply finds none); channel functions go
// straight to the sound system, which ignores channels outside its table.
#include <luabind/luabind.hpp>

#include "audio/SoundSystem.h"
#include "foundation/Debug.h"
#include "render2d/AssetSystem.h"
#include "render2d/AudioAssets.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// The sound asset of that name; null for no asset, and (with the lookup's report) for
// an asset of another kind.
AssetSound* Find(const cString& name) {
  return AssetSystem::GetInstance()->GetAsset<AssetSound>(name);
}

SoundSystem* Sounds() { return SoundSystem::GetInstance(); }

int PlaySound(const cString& name) {
  AssetSound* sound = Find(name);
  return sound ? sound->Play() : -1;
}

int FadeInSound(const cString& name, int fade) {
  AssetSound* sound = Find(name);
  return sound ? sound->FadeIn(-1, fade, false) : -1;
}

int FadeInLoopSound(const cString& name, int fade) {
  AssetSound* sound = Find(name);
  return sound ? sound->FadeIn(-1, fade, true) : -1;
}

int PlayUserSound(const cString& name, int value) {
  AssetSound* sound = Find(name);
  return sound ? sound->PlayUserSound(value) : -1;
}

void LoadSound(const cString& name) {
  if (AssetSound* sound = Find(name)) sound->Load();
}

void UnloadSound(const cString& name) {
  if (AssetSound* sound = Find(name)) sound->Unload();
}

void StopSoundChannel(int channel) { Sounds()->StopSoundChannel(channel, 0); }

void FadeOutSoundChannel(int channel, int fade) { Sounds()->StopSoundChannel(channel, fade); }

// The fade arrives unsigned and goes on as an int, so -1 from a script is -1 here; the
// sound system counts a fade below 0 as 0.
void StopMusicFade(unsigned int fade) {
  xDebugTraceN(0, u"LuaSound::StopMusic( %d )\n", int(fade));
  Sounds()->StopMusic(int(fade));
}

void StopMusic() {
  xDebugTraceN(0, u"LuaSound::StopMusic( %d )\n", 0);
  Sounds()->StopMusic(0);
}

bool IsMusicPlaying() { return Sounds()->IsMusicPlaying(); }
void SetChannelVolume(int channel, float volume) { Sounds()->SetChannelVolume(channel, volume); }
float GetChannelVolume(int channel) { return Sounds()->GetChannelVolume(channel); }
void SetChannelPan(int channel, float pan) { Sounds()->SetChannelPan(channel, pan); }
float GetChannelPan(int channel) { return Sounds()->GetChannelPan(channel); }

}  // namespace

void RegisterSoundScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[namespace_("Sound")
                [def("GetChannelVolume", &GetChannelVolume),
                 def("SetChannelVolume", &SetChannelVolume), def("GetChannelPan", &GetChannelPan),
                 def("SetChannelPan", &SetChannelPan), def("UnloadSound", &UnloadSound),
                 def("LoadSound", &LoadSound), def("IsMusicPlaying", &IsMusicPlaying),
                 def("StopMusic", &StopMusicFade), def("StopMusic", &StopMusic),
                 def("StopSoundChannel", &StopSoundChannel), def("PlaySound", &PlaySound),
                 def("FadeOutSoundChannel", &FadeOutSoundChannel),
                 def("FadeInLoopSound", &FadeInLoopSound), def("FadeInSound", &FadeInSound)],
            def("PlayUserSound", &PlayUserSound), def("UnloadSound", &UnloadSound),
            def("LoadSound", &LoadSound)];
  globals(L)["PlaySound"] = globals(L)["Sound"]["PlaySound"];
}
