#include "audio/SoundSystem.h"

bool SoundSystem::Init(int maxSounds, int channels, int budgetKb, int flags) {
  m_calls.push_back("init " + std::to_string(maxSounds) + " " + std::to_string(channels) + " " +
                    std::to_string(budgetKb) + " " + std::to_string(flags));
  m_budgetKb = budgetKb;
  m_initialized = true;
  return true;
}

void SoundSystem::Update() { ++m_updates; }

void SoundSystem::PauseAll() { m_calls.push_back("pause"); }

void SoundSystem::ResumeAll() { m_calls.push_back("resume"); }
