#include "audio/SoundSystem.h"

bool SoundSystem::Init(int, int, int budgetKb, int) {
  m_budgetKb = budgetKb;
  m_initialized = true;
  return true;
}

int32_t SoundSystem::RegisterSound(const cString&, const cString&, int32_t, int32_t, int32_t,
                                   bool) {
  return m_nextSoundId++;
}
