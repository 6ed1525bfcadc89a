// Script family: options. Scripts reach the one options manager through the
// global "OptionsManager"; an option travels as a handle of class "Option"
// (nil for no option), which every method accepts and ignores when empty.
// Script callbacks are kept as Lua functions (LuaRef) and called back with the option
// value (a number or a string) and, for the select callback, the apply flag.
// A failing callback, or one that does not answer a boolean, is reported and
// counts as false.
#include <luabind/luabind.hpp>

#include "options/OptionsManager.h"
#include "script/LuaCallbacks.h"
#include "script/LuaConverters.h"
#include "scriptapi/AttributeValueConverter.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

void SetSelectCallback(OptionsManager& manager, const OptionHandle& option,
                       const luabind::object& function) {
  Option::SelectCallback callback;
  if (function.is_valid() && luabind::type(function) != LUA_TNIL) {
    callback = [kept = LuaRef(function)](OptionValue value, bool apply) {
      return LuaPredicateCallback(kept, value, apply);
    };
  }
  manager.SetSelectCallback(option, callback);
}

void SetValidCallback(OptionsManager& manager, const OptionHandle& option,
                      const luabind::object& function) {
  Option::ValidCallback callback;
  if (function.is_valid() && luabind::type(function) != LUA_TNIL) {
    callback = [kept = LuaRef(function)](OptionValue value) {
      return LuaPredicateCallback(kept, value);
    };
  }
  manager.SetValidCallback(option, callback);
}

}  // namespace

void RegisterOptionsManagerScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<Option>("Option"), class_<OptionsManager>("OptionsManager")
                                          .def("CreateOption", &OptionsManager::CreateOption)
                                          .def("GetOption", &OptionsManager::GetOption)
                                          .def("GetDefault", &OptionsManager::GetDefault)
                                          .def("GetOptionCount", &OptionsManager::GetOptionCount)
                                          .def("ApplySelection", &OptionsManager::ApplySelection)
                                          .def("SelectOption", &OptionsManager::SelectOption)
                                          .def("SetSelectCallback", &SetSelectCallback)
                                          .def("SetValidCallback", &SetValidCallback)
                                          .def("AddItem", &OptionsManager::AddItem)
                                          .def("SetDefault", &OptionsManager::SetDefault)
                                          .def("Restore", &OptionsManager::Restore)
                                          .def("Save", &OptionsManager::Save)];
  // A plain pointer: the engine owns the manager, and Lua never deletes it.
  globals(L)["OptionsManager"] = OptionsManager::GetInstance();
}
