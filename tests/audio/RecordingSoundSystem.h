#pragma once
// A sound system that notes what the shell asks of it ("init sounds channels budget
// flags", "update", "pause", "resume") in the test's log, and opens no sound library.

#include <string>
#include <vector>

#include "audio/SoundSystem.h"

class RecordingSoundSystem : public SoundSystem {
 public:
  explicit RecordingSoundSystem(std::vector<std::string>* log) : m_log(log) {}
  bool Init(int maxSounds, int channels, int budgetKb, int flags) override {
    m_log->push_back("init " + std::to_string(maxSounds) + " " + std::to_string(channels) + " " +
                     std::to_string(budgetKb) + " " + std::to_string(flags));
    return true;
  }
  void Update() override { m_log->push_back("update"); }
  void PauseAll() override { m_log->push_back("pause"); }
  void ResumeAll() override { m_log->push_back("resume"); }

 private:
  std::vector<std::string>* m_log;
};
