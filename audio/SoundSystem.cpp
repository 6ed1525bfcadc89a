/*
 * Passes each call straight to the implementation object that the constructor makes and this class
 * owns, leaving out the arguments the implementation does not take.
 */
#include "audio/SoundSystem.h"

SoundSystem::SoundSystem() : m_impl(std::make_unique<SoundSystemImpl>()) {}

SoundSystem::~SoundSystem() = default;

bool SoundSystem::Init(int maxSounds, int channels, int budgetKb, int) {
  return m_impl->Init(maxSounds, channels, budgetKb);
}

void SoundSystem::Update() { m_impl->Update(); }

void SoundSystem::PauseAll() { m_impl->PauseAll(); }

void SoundSystem::ResumeAll() { m_impl->ResumeAll(); }

int32_t SoundSystem::RegisterSound(const cString& file, const cString&, int32_t kind,
                                   int32_t priority, int32_t cacheMode, bool positional) {
  return m_impl->RegisterSound(file, kind, priority, cacheMode, positional);
}

// An effect uses only the pan and volume set here; loop and the fade of 0 are handed on when the
// id is music or atmosphere.
int SoundSystem::PlaySoundSimple(int id, bool loop, float pan, float volume) {
  SoundPlayParams params;
  params.loop = loop;
  params.pan = pan;
  params.volume = volume;
  params.fadeTime = 0;
  return m_impl->PlaySound(id, params);
}
