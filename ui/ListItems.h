#pragma once
// IListWidget: how scripts and the stock menus fill and query any list widget (list boxes
// and drop lists): add, replace, find, remove and disable items, and read or set the
// selected and the hovered item. Indices are 0-based; -1 is none. Reached from a widget by
// a dynamic cast.
//
// ListItems: the item model that list boxes and drop lists share: one text and one disabled
// flag per item (with the text a widget shows for it, kept beside them), and the selected
// and the hovered item, at most a widget's own number of items. It answers the queries of
// IListWidget in the same way for both; each widget adds what it keeps beside its items (a
// list box's scrolling) and the changes that differ between them.

#include <cstdint>
#include <vector>

#include "foundation/String.h"

class cWindow;

class IListWidget {
 public:
  virtual ~IListWidget() = default;
  virtual void xClearItems() = 0;
  virtual void xAddItem(const cString& text) = 0;
  virtual void xRemoveItem(int16_t index) = 0;
  // The index removed; -1 when no item has the text.
  virtual int16_t xRemoveItemByText(const cString& text) = 0;
  // The first item whose text equals the text exactly; -1 for none.
  virtual int16_t xFindItem(const cString& text) = 0;
  virtual void xSetItemText(int16_t index, const cString& text) = 0;
  virtual int32_t xGetItemCount() = 0;
  virtual void xSetCurrent(int16_t index) = 0;
  virtual int16_t xGetCurrent() = 0;
  virtual cString xGetCurrentText() = 0;
  virtual void xSetHover(int16_t index) = 0;
  virtual int16_t xGetHover() = 0;
  virtual cString xGetHoverText() = 0;
  virtual void xSetItemDisabled(int16_t index, bool disabled) = 0;
  // True for an index outside the items.
  virtual bool xIsItemDisabled(int16_t index) = 0;
};

class ListItems : public IListWidget {
 public:
  int16_t xRemoveItemByText(const cString& text) override;
  int16_t xFindItem(const cString& text) override;
  int32_t xGetItemCount() override { return Count(); }
  int16_t xGetCurrent() override { return m_selected; }
  cString xGetCurrentText() override { return ItemText(m_selected); }
  // An index outside the items is ignored.
  void xSetHover(int16_t index) override;
  int16_t xGetHover() override { return m_hover; }
  cString xGetHoverText() override { return ItemText(m_hover); }
  // An index outside the items is ignored.
  void xSetItemDisabled(int16_t index, bool disabled) override;
  bool xIsItemDisabled(int16_t index) override;

 protected:
  explicit ListItems(int32_t maxItems) : m_maxItems(maxItems) {}

  int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
  bool InRange(int32_t index) const { return index >= 0 && index < Count(); }
  // The item's text; empty for an index outside the items.
  cString ItemText(int32_t index) const { return InRange(index) ? m_items[index].text : cString(); }
  // Whether an item of the list is disabled (the index must be one of the items).
  bool IsDisabled(int32_t index) const { return m_items[index].disabled; }
  // The text the widget shows for an item of the list, kept beside it by the widget (empty
  // until the widget sets it).
  const cString& ShownText(int32_t index) const { return m_items[index].shown; }
  void SetShownText(int32_t index, const cString& shown) { m_items[index].shown = shown; }
  // No items, nothing selected or hovered.
  void ClearItems();
  // Appends the item, not disabled, with no shown text; false (nothing added) once the list
  // is full, which is told once for the list's life, naming it (the widget's kind and
  // name).
  bool AddItem(const cString& text, const char* kind, cWindow& widget);
  // Replaces the item's text, keeping its flag and shown text; false for an index outside
  // the items.
  bool SetItemText(int32_t index, const cString& text);
  // Removes the item; the selection and the hover move with their items (none when it was
  // the item). False for an index outside the items.
  bool RemoveItem(int16_t index);

  // The selected and the hovered item as they are set, -1 or any other value included:
  // the widgets check what they set.
  int16_t Selected() const { return m_selected; }
  void SetSelected(int16_t index) { m_selected = index; }
  int16_t Hovered() const { return m_hover; }
  void SetHovered(int16_t index) { m_hover = index; }

 private:
  // One text and one disabled flag per item, and what the widget shows for it.
  struct Item {
    cString text;
    bool disabled = false;
    cString shown;
  };

  std::vector<Item> m_items;
  int16_t m_selected = -1;
  int16_t m_hover = -1;
  int32_t m_maxItems;
  // Whether an item refused by the full list has been told.
  bool m_fullTold = false;
};
