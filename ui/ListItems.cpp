/*
 * Keeps a list widget's items in one vector and the selected and hovered items as plain indices
 * into it, so a removal must correct both. Adding, retexting and removing return false when
 * nothing changed, which tells the widget whether its own state needs updating.
 */
#include "ui/ListItems.h"

#include "foundation/Debug.h"
#include "ui/WidgetSupport.h"

namespace {

// An index kept over the removal of an item: one down after it, -1 for the item itself.
int16_t IndexAfterRemoval(int16_t index, int16_t removed) {
  if (index == removed) return -1;
  // With item 2 removed, 5 becomes 4, while 1 and the -1 of no selection stay as they are.
  return index > removed ? static_cast<int16_t>(index - 1) : index;
}

}  // namespace

int16_t ListItems::xRemoveItemByText(const cString& text) {
  const int16_t index = xFindItem(text);
  // Goes through the virtual call, so the widget's own removal work runs too; the index returned
  // is the one before the removal.
  if (index >= 0) xRemoveItem(index);
  return index;
}

int16_t ListItems::xFindItem(const cString& text) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_items[i].text == text) return static_cast<int16_t>(i);
  }
  return -1;
}

void ListItems::xSetHover(int16_t index) {
  // -1 is out of range as well, so this call cannot clear the hover.
  if (InRange(index)) m_hover = index;
}

void ListItems::xSetItemDisabled(int16_t index, bool disabled) {
  if (InRange(index)) m_items[index].disabled = disabled;
}

bool ListItems::xIsItemDisabled(int16_t index) {
  return InRange(index) ? m_items[index].disabled : true;
}

void ListItems::ClearItems() {
  m_items.clear();
  m_selected = -1;
  m_hover = -1;
}

bool ListItems::AddItem(const cString& text, const char* kind, cWindow& widget) {
  if (Count() >= m_maxItems) {
    if (!m_fullTold) {
      m_fullTold = true;
      xDebugPrintf("%s: more than %d items in %s; the rest are ignored\n", kind, int(m_maxItems),
                   xDescribeWidget(widget).c_str());
    }
    return false;
  }
  m_items.push_back(Item{text, false, cString()});
  return true;
}

bool ListItems::SetItemText(int32_t index, const cString& text) {
  if (!InRange(index)) return false;
  m_items[index].text = text;
  return true;
}

bool ListItems::RemoveItem(int16_t index) {
  if (!InRange(index)) return false;
  m_items.erase(m_items.begin() + index);
  m_selected = IndexAfterRemoval(m_selected, index);
  m_hover = IndexAfterRemoval(m_hover, index);
  return true;
}
