// Script family: profiler switches. There is no profiler to switch on this
// platform: resetProfiler, profilerOff and profilerOn do nothing.
#include <luabind/luabind.hpp>

#include "scriptapi/FixedAnswers.h"
#include "scriptapi/ScriptApiRegistrations.h"

void RegisterProfilerScriptApi(lua_State* L) {
  using luabind::def;
  luabind::module(L)[def("resetProfiler", &DoNothing<>), def("profilerOff", &DoNothing<>),
                     def("profilerOn", &DoNothing<>)];
}
