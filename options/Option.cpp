/*
 * Keeps three indices into one item list and runs the callbacks that act on the items' values.
 * Choosing moves the selected index; applying and restoring pass a value to the select callback
 * and move indices only when it answers true. Indices start at 0 even with no items, so the range
 * is checked before an item is read.
 */
#include "options/Option.h"

#include "foundation/SettingsRegistry.h"

Option::Option(const cString& name) : m_name(name) {}

cString Option::GetItemLabel(int index) const {
  if (!InRange(index)) return cString();
  return m_items[index].label;
}

void Option::SetSelectionIndex(int index) {
  if (InRange(index)) m_selectedIndex = index;
}

void Option::SelectByLabel(const cString& label) {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_items[i].label == label.GetString()) {
      m_selectedIndex = i;
      return;
    }
  }
}

void Option::Choose(int index) {
  if (!InRange(index) || index == m_selectedIndex) return;
  // Moved before the callback runs, so a callback that reads the option sees the new choice, and
  // one that chooses the same index again returns at the check above.
  m_selectedIndex = index;
  if (!m_choiceCallback) return;
  // Copies: the callback may add items or replace itself while it runs.
  ChoiceCallback callback = m_choiceCallback;
  OptionValue value = m_items[index].value;
  callback(value);
}

void Option::AddItem(const cString& label, const OptionValue& value) {
  m_items.push_back(OptionItem{label, value});
}

int Option::FindValue(const OptionValue& value) const {
  // An integer never equals a string, even one that spells the same number.
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_items[i].value == value) return i;
  }
  return -1;
}

void Option::SetDefault(const OptionValue& value) {
  const int index = FindValue(value);
  if (index < 0) return;
  m_savedIndex = m_selectedIndex = m_appliedIndex = index;
}

OptionValue Option::GetDefault() const {
  if (!InRange(m_savedIndex)) return OptionValue(0);
  return m_items[m_savedIndex].value;
}

bool Option::IsValid(int index) const {
  if (!InRange(index) || !m_validCallback) return false;
  // The callback works on copies: it may add items or replace itself while it runs.
  ValidCallback callback = m_validCallback;
  OptionValue value = m_items[index].value;
  return callback(value);
}

bool Option::ApplySelection() {
  const int index = m_selectedIndex;
  if (!InRange(index) || !m_selectCallback) return false;
  SelectCallback callback = m_selectCallback;
  OptionValue value = m_items[index].value;
  const bool took = callback(value, true);
  // Uses the index read before the call: the callback may move the selection, and the applied
  // index must name the item whose value took effect.
  if (took) m_appliedIndex = index;
  return took;
}

bool Option::Restore() {
  const int index = m_savedIndex;
  if (!InRange(index) || !m_selectCallback) return false;
  SelectCallback callback = m_selectCallback;
  OptionValue value = m_items[index].value;
  const bool took = callback(value, false);
  if (took) m_selectedIndex = m_appliedIndex = index;
  return took;
}

void Option::Save() {
  // A valid selection that was never applied is adopted without the select callback.
  if (m_selectedIndex != m_appliedIndex && IsValid(m_selectedIndex))
    m_appliedIndex = m_selectedIndex;
  // With saved and applied at 0 and selected at 2, a valid item 2 becomes applied and is written;
  // an invalid one leaves item 0 to be written.
  if (!InRange(m_appliedIndex)) return;
  m_savedIndex = m_appliedIndex;
  // Taken only after IsValid, whose callback may add items and so move the vector's storage from
  // under a reference.
  const OptionValue& value = m_items[m_appliedIndex].value;
  SettingsRegistry* settings = SettingsRegistry::GetInstance();
  if (const int* number = boost::get<int>(&value)) {
    settings->Write(m_name, *number);
  } else {
    settings->Write(m_name, boost::get<cString>(value));
  }
}
