/*
 * Keeps the selected choice apart from the applied one: selecting only moves an index, and
 * applying records it once the callback, if set, accepts.
 */
#include "app/Option.h"

void Option::AddItem(const cString& label, const OptionValue& value) { m_items.push_back({label, value}); }

void Option::SelectByLabel(const cString& label) {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i].label == label) {
      m_selected = static_cast<int>(i);
      return;
    }
  }
}

bool Option::ApplySelection() {
  if (m_selected < 0) return false;
  if (m_select && !m_select(m_items[m_selected].value, true)) return false;
  m_applied = m_selected;
  return true;
}
