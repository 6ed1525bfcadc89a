#pragma once
// OptionsManager: the user options by name ("screen", "resolution", "music", "sfx"),
// created by the services that own them. The shell looks options up, selects a choice
// by label and applies it.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "app/Option.h"
#include "foundation/Singleton.h"

class OptionsManager : public Singleton<OptionsManager> {
 public:
  typedef boost::shared_ptr<Option> Handle;

  OptionsManager() = default;

  // The empty handle, and nothing created, when an option of that name exists.
  Handle CreateOption(const cString& name);
  // Exact, case-sensitive name; the empty handle when none.
  Handle GetOption(const cString& name) const;
  void AddItem(const Handle& option, const cString& label, const OptionValue& value);
  void SetSelectCallback(const Handle& option, const Option::SelectCallback& callback);
  void SelectOption(const Handle& option, const cString& label);
  void ApplySelection(const Handle& option);

 private:
  std::vector<Handle> m_options;
};
