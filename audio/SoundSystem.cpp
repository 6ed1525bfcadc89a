#include "audio/SoundSystem.h"

bool SoundSystem::Init(int, int, int budgetKb, int) {
  m_budgetKb = budgetKb;
  m_initialized = true;
  return true;
}
