#include "ui/ListItems.h"

#include "ui/WidgetSupport.h"

int16_t ListItems::xRemoveItemByText(const cString& text) {
  const int16_t index = xFindItem(text);
  if (index >= 0) xRemoveItem(index);
  return index;
}

int16_t ListItems::xFindItem(const cString& text) { return xFindListItem(m_items, text); }

void ListItems::xSetHover(int16_t index) {
  if (InRange(index)) m_hover = index;
}

void ListItems::xSetItemDisabled(int16_t index, bool disabled) {
  if (InRange(index)) m_disabled[index] = disabled;
}

bool ListItems::xIsItemDisabled(int16_t index) {
  return InRange(index) ? bool(m_disabled[index]) : true;
}

void ListItems::ClearItems() {
  m_items.clear();
  m_disabled.clear();
  m_selected = -1;
  m_hover = -1;
}

bool ListItems::AddItem(const cString& text) {
  if (Count() >= m_maxItems) return false;
  m_items.push_back(text);
  m_disabled.push_back(false);
  return true;
}

bool ListItems::RemoveItem(int16_t index) {
  if (!InRange(index)) return false;
  m_items.erase(m_items.begin() + index);
  m_disabled.erase(m_disabled.begin() + index);
  m_selected = xIndexAfterRemoval(m_selected, index);
  m_hover = xIndexAfterRemoval(m_hover, index);
  return true;
}
