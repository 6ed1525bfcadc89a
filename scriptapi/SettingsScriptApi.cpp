// Script family: registry settings. Scripts reach the one settings store through
// the global "Settings" (class "SettingsRegistry"). Which Read and Write runs is
// decided by the Lua type of the second argument: a string takes the text
// overload, a number the integer one. A Write that would take the saved store past
// its bound is a script error.
#include <luabind/luabind.hpp>

#include <stdexcept>
#include <string>

#include "foundation/SettingsRegistry.h"
#include "script/LuaConverters.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// A value that would take the saved store past its bound is a script error, so a script
// learns at the Write, and every value written before it still saves.
template <class Value>
void Write(SettingsRegistry& settings, const cString& name, Value value) {
  if (settings.Write(name, value) != SettingsRegistry::WriteResult::PastBound) return;
  throw std::length_error("Settings:Write: " + name.ToUTF8() +
                          " not written: the settings store would be larger than its bound of " +
                          std::to_string(cRegistrySettings::MaxStoreBytes()) + " bytes");
}

}  // namespace

void RegisterSettingsScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<SettingsRegistry>("SettingsRegistry")
                .def("Reload", &SettingsRegistry::Reload)
                .def("Save", &SettingsRegistry::Save)
                .def("IsDirty", &SettingsRegistry::IsDirty)
                .def("ValueExists", &SettingsRegistry::ValueExists)
                .def("Read", static_cast<cString (SettingsRegistry::*)(
                                 const cString&, const cString&)>(&SettingsRegistry::Read))
                .def("Read", static_cast<int (SettingsRegistry::*)(const cString&, int)>(
                                 &SettingsRegistry::Read))
                .def("Write", &Write<cString>)
                .def("Write", &Write<int>)];
  // A plain pointer: the engine owns the store, and Lua never deletes it.
  globals(L)["Settings"] = SettingsRegistry::GetInstance();
}
