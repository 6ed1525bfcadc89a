#pragma once
// OptionsManager: the one registry of the process's options. It creates
// options by name, hands out weak handles to them, forwards every operation on
// an option through such a handle, and saves all options to the settings store
// in one call. The graphics and sound services create the engine's options
// through it at start-up, the options screen edits them through it, and scripts
// reach it as the global "OptionsManager". Main thread only.
//
// The manager is the only owner of the options and never removes one, so a
// handle it gave out stays valid while the manager lives. The empty handle
// stands for no option: every operation given it (or an expired one) does nothing.

#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "foundation/Singleton.h"
#include "options/Option.h"

typedef boost::weak_ptr<Option> OptionHandle;

class OptionsManager : public Singleton<OptionsManager> {
 public:
  typedef OptionHandle Handle;

  OptionsManager() = default;

  // A new option of that name, appended; the empty handle (and nothing
  // created) when an option of that name exists.
  OptionHandle CreateOption(const cString& name);
  // The first option whose name matches exactly (case-sensitive); empty when none.
  OptionHandle GetOption(const cString& name) const;
  unsigned GetOptionCount() const { return static_cast<unsigned>(m_options.size()); }
  // The option at that position in creation order; empty when out of range.
  OptionHandle GetOptionByIndex(unsigned index) const;

  void AddItem(const OptionHandle& option, const cString& label, const OptionValue& value);
  void SetSelectCallback(const OptionHandle& option, const Option::SelectCallback& callback);
  void SetValidCallback(const OptionHandle& option, const Option::ValidCallback& callback);
  void SetChoiceCallback(const OptionHandle& option, const Option::ChoiceCallback& callback);
  void SetDefault(const OptionHandle& option, const OptionValue& value);
  // Option::SelectByLabel.
  void SelectOption(const OptionHandle& option, const cString& label);
  // Option::ApplySelection and Option::Restore, their answers dropped.
  void ApplySelection(const OptionHandle& option);
  void Restore(const OptionHandle& option);
  // The option's saved value; the integer 0 for an empty handle.
  OptionValue GetDefault(const OptionHandle& option) const;

  // Saves every option in creation order, then the settings store, and answers
  // the store's result. With no options at all: false, and nothing is written.
  bool Save();

 private:
  std::vector<boost::shared_ptr<Option>> m_options;
  // Each option by its name (names are unique: CreateOption refuses a taken one), so a
  // creation and a look-up cost the same however many options there are.
  std::unordered_map<cString, boost::shared_ptr<Option>> m_byName;
};
