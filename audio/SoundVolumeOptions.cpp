// The "music" and "sfx" options of the sound system.
#include "audio/SoundSystem.h"
#include "foundation/SettingsRegistry.h"
#include "options/OptionsManager.h"

namespace {

// Offers the music and sfx volumes as options of six steps each and passes a chosen step to the
// sound system as a fraction of one. Both options go through one helper, which creates the option,
// attaches its callbacks, adds the items and only then sets the default and restores the option.
// Values travel as int percentages; a value of another type is refused by the validity and select
// callbacks alike.
void RegisterVolumeOption(const char16_t* name, const int (&values)[6], int defaultValue,
                          const Option::ValidCallback& valid,
                          const Option::SelectCallback& select) {
  OptionsManager* options = OptionsManager::GetInstance();
  const OptionHandle option = options->CreateOption(cString(name));
  if (option.expired()) return;  // registered before
  options->SetValidCallback(option, valid);
  options->SetSelectCallback(option, select);
  static const char16_t* const kLabels[6] = {u"[VOL0]", u"[VOL1]", u"[VOL2]",
                                             u"[VOL3]", u"[VOL4]", u"[VOL5]"};
  for (int i = 0; i < 6; ++i) options->AddItem(option, cString(kLabels[i]), OptionValue(values[i]));
  const int stored = SettingsRegistry::GetInstance()->Read(cString(name), defaultValue);
  // The value read from the registry becomes the default; defaultValue is only handed to that
  // read.
  options->SetDefault(option, OptionValue(stored));
  options->Restore(option);
}

bool IsPercent(const OptionValue& value) {
  const int* number = boost::get<int>(&value);
  // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails, while 0 and 100
  // pass.
  return number && unsigned(*number) <= 100u;
}

}  // namespace

void SoundSystem::RegisterVolumeOptions() {
  RegisterMusicVolumeOption();
  RegisterSfxVolumeOption();
}

void SoundSystem::RegisterMusicVolumeOption() {
  static const int kValues[6] = {0, 15, 30, 45, 60, 75};
  RegisterVolumeOption(u"music", kValues, 60, &SoundSystem::IsMusicVolumeValid,
                       &SoundSystem::OnMusicVolumeSelect);
}

void SoundSystem::RegisterSfxVolumeOption() {
  static const int kValues[6] = {0, 20, 40, 60, 80, 100};
  RegisterVolumeOption(u"sfx", kValues, 80, &SoundSystem::IsSfxVolumeValid,
                       &SoundSystem::OnSfxVolumeSelect);
}

// Accepts percentages that are not among the listed steps, such as 50 or 100.
bool SoundSystem::IsMusicVolumeValid(OptionValue value) { return IsPercent(value); }

bool SoundSystem::IsSfxVolumeValid(OptionValue value) { return IsPercent(value); }

bool SoundSystem::OnMusicVolumeSelect(OptionValue value, bool) {
  const int* number = boost::get<int>(&value);
  if (!number) return false;
  // A step of 45 arrives as 0.45.
  GetInstance()->SetMusicVolume(float(*number) / 100.0f);
  return true;
}

bool SoundSystem::OnSfxVolumeSelect(OptionValue value, bool) {
  const int* number = boost::get<int>(&value);
  if (!number) return false;
  GetInstance()->SetSoundVolume(float(*number) / 100.0f);
  return true;
}
