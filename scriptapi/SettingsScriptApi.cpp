// Script family: registry settings. Scripts reach the one settings store through
// the global "Settings" (class "SettingsRegistry"). Which Read and Write runs is
// decided by the Lua type of the second argument: a string takes the text
// overload, a number the integer one.
#include <luabind/luabind.hpp>

#include "foundation/SettingsRegistry.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterSettingsScriptApi(lua_State* L) {
  using namespace luabind;
  module(
      L)[class_<SettingsRegistry>("SettingsRegistry")
             .def("Reload", &SettingsRegistry::Reload)
             .def("Save", &SettingsRegistry::Save)
             .def("IsDirty", &SettingsRegistry::IsDirty)
             .def("ValueExists", &SettingsRegistry::ValueExists)
             .def("Read", static_cast<cString (SettingsRegistry::*)(
                              const cString&, const cString&)>(&SettingsRegistry::Read))
             .def("Read", static_cast<int (SettingsRegistry::*)(const cString&, int)>(
                              &SettingsRegistry::Read))
             .def("Write", static_cast<void (SettingsRegistry::*)(const cString&, const cString&)>(
                               &SettingsRegistry::Write))
             .def("Write", static_cast<void (SettingsRegistry::*)(const cString&, int)>(
                               &SettingsRegistry::Write))];
  // A plain pointer: the engine owns the store, and Lua never deletes it.
  globals(L)["Settings"] = SettingsRegistry::GetInstance();
}
