/*
 * Finds options by a linear search through shared handles and forwards calls to them. An empty
 * handle is ignored, so the result of a failed lookup or a duplicate creation can be passed on
 * unchecked.
 */
#include "app/OptionsManager.h"

OptionsManager::Handle OptionsManager::CreateOption(const cString& name) {
  if (GetOption(name)) return Handle();
  Handle option(new Option(name));
  m_options.push_back(option);
  return option;
}

OptionsManager::Handle OptionsManager::GetOption(const cString& name) const {
  for (const Handle& option : m_options) {
    if (option->GetName() == name) return option;
  }
  return Handle();
}

void OptionsManager::AddItem(const Handle& option, const cString& label, const OptionValue& value) {
  if (option) option->AddItem(label, value);
}

void OptionsManager::SetSelectCallback(const Handle& option, const Option::SelectCallback& callback) {
  if (option) option->SetSelectCallback(callback);
}

void OptionsManager::SelectOption(const Handle& option, const cString& label) {
  if (option) option->SelectByLabel(label);
}

void OptionsManager::ApplySelection(const Handle& option) {
  // The answer is not passed on; a refusal shows only in the applied index staying put.
  if (option) option->ApplySelection();
}
