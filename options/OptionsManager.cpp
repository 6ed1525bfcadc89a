/*
 * Holds each option in two containers filled together by CreateOption: a vector that gives
 * creation order for indexing and saving, and a map that gives look-up by name. Operations lock
 * the weak handle and forward to the Option, so the rules on ranges and callbacks are kept there.
 * Save lets each option write its value, then saves the registry once.
 */
#include "options/OptionsManager.h"

#include "foundation/SettingsRegistry.h"

OptionHandle OptionsManager::CreateOption(const cString& name) {
  // One look-up serves both the test and the insertion: operator[] adds an empty pointer for a new
  // name, which is filled below through this reference. A pointer already set means the name is
  // taken.
  boost::shared_ptr<Option>& named = m_byName[name];
  if (named) return OptionHandle();
  named.reset(new Option(name));
  m_options.push_back(named);
  return named;
}

OptionHandle OptionsManager::GetOption(const cString& name) const {
  const auto found = m_byName.find(name);
  return found != m_byName.end() ? found->second : OptionHandle();
}

OptionHandle OptionsManager::GetOptionByIndex(unsigned index) const {
  // The index is unsigned, so a negative number passed in arrives as a huge one and is refused by
  // this same test.
  if (index >= m_options.size()) return OptionHandle();
  return m_options[index];
}

void OptionsManager::AddItem(const OptionHandle& option, const cString& label,
                             const OptionValue& value) {
  // The locked pointer lives until the call returns, so the option can not be destroyed while it
  // works.
  if (boost::shared_ptr<Option> locked = option.lock()) locked->AddItem(label, value);
}

void OptionsManager::SetSelectCallback(const OptionHandle& option,
                                       const Option::SelectCallback& callback) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->SetSelectCallback(callback);
}

void OptionsManager::SetValidCallback(const OptionHandle& option,
                                      const Option::ValidCallback& callback) {
  // Without this callback Option::IsValid answers false, so a save does not adopt a selection that
  // was never applied.
  if (boost::shared_ptr<Option> locked = option.lock()) locked->SetValidCallback(callback);
}

void OptionsManager::SetChoiceCallback(const OptionHandle& option,
                                       const Option::ChoiceCallback& callback) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->SetChoiceCallback(callback);
}

void OptionsManager::SetDefault(const OptionHandle& option, const OptionValue& value) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->SetDefault(value);
}

void OptionsManager::SelectOption(const OptionHandle& option, const cString& label) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->SelectByLabel(label);
}

void OptionsManager::ApplySelection(const OptionHandle& option) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->ApplySelection();
}

void OptionsManager::Restore(const OptionHandle& option) {
  if (boost::shared_ptr<Option> locked = option.lock()) locked->Restore();
}

OptionValue OptionsManager::GetDefault(const OptionHandle& option) const {
  if (boost::shared_ptr<Option> locked = option.lock()) return locked->GetDefault();
  // The same answer as for a saved integer 0, so it does not tell a caller whether the option
  // exists.
  return OptionValue(0);
}

bool OptionsManager::Save() {
  // A validity callback run by Option::Save may create further options: the walk covers
  // those present when the save began (held here, so none goes while it runs). One created
  // meanwhile is saved by the next save.
  const std::vector<boost::shared_ptr<Option>> options = m_options;
  for (const boost::shared_ptr<Option>& option : options) option->Save();
  if (m_options.empty()) return false;
  return SettingsRegistry::GetInstance()->Save();
}
