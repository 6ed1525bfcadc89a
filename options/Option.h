#pragma once
// Option: one user-settable choice of the game (a volume, the resolution,
// windowed play): a named list of choices, each a label to show and a value to
// apply. It keeps three positions in that list: the choice held in the settings
// store (saved), the one the user points at in an options screen (selected) and
// the one last put into effect (applied). A select callback puts a value into
// effect; a valid callback says whether a value can be used on this machine.
//
// Options are created and owned by the OptionsManager; everyone else refers to
// them by a weak handle. Main thread only.

#include <vector>

#include <boost/function.hpp>

#include "foundation/OptionValue.h"
#include "foundation/String.h"

// One choice: the text shown for it (usually a text-library key such as
// "[VOL3]") and the value the select callback receives.
struct OptionItem {
  cString label;
  OptionValue value;
};

class Option {
 public:
  // Puts a value into effect; apply is true when the user tries a new choice and
  // false when the option returns to its stored one. True when it took.
  typedef boost::function<bool(OptionValue value, bool apply)> SelectCallback;
  // True when the value may be chosen.
  typedef boost::function<bool(OptionValue value)> ValidCallback;
  // Told the value an options screen chose in place of another, before anything puts
  // it into effect: the option's owner may bring the choices of related options in
  // line with it (the rows offered for a window mode, say).
  typedef boost::function<void(OptionValue value)> ChoiceCallback;

  explicit Option(const cString& name);
  Option(const Option&) = delete;
  Option& operator=(const Option&) = delete;

  cString GetName() const { return m_name; }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  // The label of that item; empty when the index is out of range.
  cString GetItemLabel(int index) const;

  int GetSelectionIndex() const { return m_selectedIndex; }
  int GetSavedIndex() const { return m_savedIndex; }
  int GetAppliedIndex() const { return m_appliedIndex; }

  // Moves the selection when the index is in range; no callback runs.
  void SetSelectionIndex(int index);
  // Selects the first item with exactly this label (case-sensitive); no callback runs.
  void SelectByLabel(const cString& label);
  // Moves the selection as an options screen does: when the index is in range and not
  // the one selected, it is selected and the choice callback is told its value.
  void Choose(int index);

  // Appends a choice; duplicate labels and values are kept, lookups find the first.
  void AddItem(const cString& label, const OptionValue& value);
  void SetSelectCallback(const SelectCallback& callback) { m_selectCallback = callback; }
  void SetValidCallback(const ValidCallback& callback) { m_validCallback = callback; }
  void SetChoiceCallback(const ChoiceCallback& callback) { m_choiceCallback = callback; }

  // Saved, selected and applied all move to the first item holding the value;
  // nothing changes when none does. No callback runs, nothing is written.
  void SetDefault(const OptionValue& value);
  // The value of the saved item; the integer 0 when there is none.
  OptionValue GetDefault() const;

  // The valid callback's answer for that item; false out of range or without one.
  bool IsValid(int index) const;
  // Puts the selected choice into effect (apply = true); true when it took.
  bool ApplySelection();
  // Puts the saved choice back into effect (apply = false); true when it took.
  bool Restore();
  // Adopts a valid but unapplied selection (without the select callback), makes
  // the applied choice the saved one and writes its value into the settings
  // store under the option's name.
  void Save();

 private:
  bool InRange(int index) const { return index >= 0 && index < GetItemCount(); }
  int FindValue(const OptionValue& value) const;

  cString m_name;
  int m_savedIndex = 0;
  int m_selectedIndex = 0;
  int m_appliedIndex = 0;
  SelectCallback m_selectCallback;
  ValidCallback m_validCallback;
  ChoiceCallback m_choiceCallback;
  std::vector<OptionItem> m_items;
};
