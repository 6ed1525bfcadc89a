#pragma once
// Option: one user option (such as "screen" or "resolution"): labelled choices with
// values, a selected choice and an applied one, and a select callback that puts a
// value into effect. This is the part the shell needs: choices, selection by label and
// applying the selection.

#include <boost/function.hpp>
#include <vector>

#include "foundation/OptionValue.h"
#include "foundation/String.h"

class Option {
 public:
  // Called with the value and whether it is being applied; answers success.
  typedef boost::function<bool(const OptionValue&, bool)> SelectCallback;

  explicit Option(const cString& name) : m_name(name) {}

  const cString& GetName() const { return m_name; }
  void AddItem(const cString& label, const OptionValue& value);
  void SetSelectCallback(const SelectCallback& callback) { m_select = callback; }
  // Selects the first choice with that label; an unknown label changes nothing.
  void SelectByLabel(const cString& label);
  int GetSelectedIndex() const { return m_selected; }
  int GetAppliedIndex() const { return m_applied; }
  // Puts the selected choice into effect through the callback; false when nothing is
  // selected or the callback refuses.
  bool ApplySelection();

 private:
  struct Item {
    cString label;
    OptionValue value;
  };
  cString m_name;
  std::vector<Item> m_items;
  int m_selected = -1;
  int m_applied = -1;
  SelectCallback m_select;
};
